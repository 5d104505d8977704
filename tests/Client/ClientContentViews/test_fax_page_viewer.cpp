// The fax page viewer: pages of multi-page TIFF files written here with libtiff (Group 3 and 4, fine
// and normal resolution) read from local files and, through the reading pane, from the development
// server; the bar's buttons and lists as the user steps and zooms, the thumbnail grid's geometry and
// clicks, files that hold no page, the private spool file, and a page written by our own PCX to TIFF
// conversion, read back bit for bit and checked with libtiff's own tiffinfo.
#include "AccountFixture.h"
#include "Client/ClientContentViews/FaxPageDocument.h"
#include "Client/ClientContentViews/FaxPageThumbs.h"
#include "Client/ClientContentViews/FaxPageViewer.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/VoiceView.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <cstring>

namespace {

struct PageSpec
{
    int width;
    int height;
    float xDpi;
    float yDpi;
    uint16_t compression;
    int bars;  // black bars across the page, one row band each, so that pages differ
};

// A multi-page bilevel TIFF written by libtiff itself (0 is white).
QByteArray writeFax(const QString& path, const std::vector<PageSpec>& pages)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return {};
    for (const PageSpec& p : pages) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, p.xDpi);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, p.yDpi);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        std::vector<uint8_t> row(size_t((p.width + 7) / 8));
        for (int y = 0; y < p.height; ++y) {
            const bool bar = (y / 10) % 2 == 1 && (y / 20) < p.bars;
            std::fill(row.begin(), row.end(), bar ? 0xFF : 0x00);
            if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) {
                TIFFClose(tiff);
                return {};
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Black bars in the page's left column.
int barsOf(const QImage& page)
{
    int bars = 0;
    bool inBar = false;
    for (int y = 0; y < page.height(); ++y) {
        const bool black = qGray(page.pixel(0, y)) < 128;
        if (black && !inBar)
            ++bars;
        inBar = black;
    }
    return bars;
}

const std::vector<PageSpec> kThreePages = {
    {1728, 400, 204, 196, COMPRESSION_CCITTFAX3, 1},
    {1728, 200, 204, 98, COMPRESSION_CCITTFAX3, 2},  // normal resolution: twice as tall on screen
    {1728, 400, 204, 196, COMPRESSION_CCITTFAX3, 3},
};

// The same pages in Group 4.
std::vector<PageSpec> group4(std::vector<PageSpec> pages)
{
    for (PageSpec& p : pages)
        p.compression = COMPRESSION_CCITTFAX4;
    return pages;
}

struct Viewer
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CContentDisplayFax> view = std::make_unique<CContentDisplayFax>();

    explicit Viewer(const std::vector<PageSpec>& pages, const QByteArray& raw = QByteArray("<none>"))
    {
        path = dir.filePath(QStringLiteral("i0000001.001"));
        if (raw == "<none>")
            writeFax(path, pages);
        else {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(raw);
        }
        view->resize(700, 520);
        view->show();
        view->loadPage(path);
    }
    bool waitLoaded() { return waitFor([&] { return !view->isLoading(); }); }
    bool waitPage(int index)
    {
        return waitFor([&] { return view->pageIndex() == index && !view->imageView()->image().isNull(); });
    }
    CContentDisplayFaxControlView* bar() const { return view->controlView(); }
    void chooseZoom(int32_t percent)
    {
        for (QAction* a : bar()->zoomButton()->menu()->actions())
            if (a->data().toInt() == percent)
                a->trigger();
    }
};

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

}  // namespace

TEST(FaxPageViewer, ThreePagesStepWithTheRightButtons)
{
    Viewer v(kThreePages);
    ASSERT_TRUE(v.waitLoaded());
    ASSERT_TRUE(v.waitPage(0));
    EXPECT_EQ(v.view->pageCount(), 3);
    EXPECT_EQ(v.bar()->pageList()->count(), 3);
    EXPECT_EQ(v.bar()->pageList()->itemText(2), QStringLiteral("3"));
    EXPECT_EQ(v.bar()->previousButton()->text(), text("IDS_PREVPAGE"));

    struct Step
    {
        const char* action;
        int page;
        bool previous, next;
    };
    const Step steps[] = {{"load", 0, false, true}, {"next", 1, true, true}, {"next", 2, true, false},
                          {"next", 2, true, false}, {"previous", 1, true, true}, {"previous", 0, false, true},
                          {"previous", 0, false, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        if (std::strcmp(s.action, "next") == 0)
            v.view->onNextPage();
        else if (std::strcmp(s.action, "previous") == 0)
            v.view->onPreviousPage();
        ASSERT_TRUE(v.waitPage(s.page));
        EXPECT_EQ(v.bar()->previousButton()->isEnabled(), s.previous);
        EXPECT_EQ(v.bar()->nextButton()->isEnabled(), s.next);
        EXPECT_EQ(v.bar()->pageList()->currentIndex(), s.page);
        // The page on screen is that page of the file, fitted to the width.
        EXPECT_EQ(barsOf(v.view->imageView()->image()), kThreePages[size_t(s.page)].bars);
        EXPECT_EQ(v.bar()->checkedZoomValue(), FaxViewer::kFitWidth);
        // The scroll area settles its bars in the event loop.
        EXPECT_TRUE(waitFor([&] { return v.view->imageView()->width() == v.view->pageScrollArea()->viewport()->width(); }, 1000))
            << v.view->imageView()->width() << " in " << v.view->pageScrollArea()->viewport()->width();
    }
    // Clicking the bar's buttons reaches the viewer.
    QTest::mouseClick(v.bar()->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(v.waitPage(1));
    // Only the pages around the one on screen stay decoded.
    EXPECT_LE(v.view->cachedPageCount(), 3);
}

TEST(FaxPageViewer, ZoomHoldsUntilAnotherPageIsShownAndNormalResolutionKeepsItsAspect)
{
    Viewer v(kThreePages);
    ASSERT_TRUE(v.waitPage(0));
    v.chooseZoom(200);
    EXPECT_EQ(v.bar()->checkedZoomValue(), 200);
    // 400 rows at 196 dpi down against 204 across: 416 points tall at 100 %.
    EXPECT_EQ(v.view->imageView()->size(), QSize(2 * 1728, 2 * 416));
    EXPECT_EQ(v.view->zoomValue(), FaxViewer::kFitWidth);

    // The page list's second item: fitted to the width again.
    v.bar()->pageList()->activated(1);
    ASSERT_TRUE(v.waitPage(1));
    EXPECT_EQ(v.bar()->checkedZoomValue(), FaxViewer::kFitWidth);
    EXPECT_TRUE(waitFor([&] { return v.view->imageView()->width() == v.view->pageScrollArea()->viewport()->width(); }, 1000));

    // 200 rows at 98 dpi down are as tall on paper as 400 at 196: 416 points.
    v.chooseZoom(100);
    EXPECT_EQ(v.view->imageView()->size(), QSize(1728, std::max(416, v.view->pageScrollArea()->viewport()->height())));
    v.chooseZoom(50);
    EXPECT_EQ(v.view->imageView()->width(), 864);
    // The drawn page is that tall too: its last row band is on screen at the bottom.
    QImage shot(v.view->imageView()->size(), QImage::Format_RGB32);
    v.view->imageView()->render(&shot);
    EXPECT_LT(qGray(shot.pixel(10, 36)), 128);  // row 35, in the second bar (rows 30 to 39)
    EXPECT_GT(qGray(shot.pixel(10, 47)), 128);  // row 45, below it
}

TEST(FaxPageViewer, ThumbnailGridFillsTheWidth)
{
    QScrollArea scroll;
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(640, 400);
    auto* grid = new CContentDisplayFaxThumbsView(&scroll);
    scroll.setWidget(grid);
    scroll.show();
    ASSERT_EQ(scroll.viewport()->width(), 640);

    // A portrait, a landscape and a normal-resolution page, then more portrait pages.
    std::vector<QSizeF> sizes = {{1728, 2200}, {2200, 1728}, {1728, 2200}, {1728, 2200}, {1728, 2200}};
    grid->setPageCount(5, sizes);
    const auto& items = grid->items();
    const int xs[] = {8, 166, 324, 482, 8};
    const int ys[] = {5, 5, 5, 5, 160};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].frame(), QRect(xs[i], ys[i], 150, 150));
    }
    // A portrait page keeps the full height and is centred across, a landscape one the full width.
    auto copy = items;
    EXPECT_EQ(copy[0].imageFrame(), QRect(8 + (150 - 117) / 2, 5, 117, 150));
    EXPECT_EQ(copy[1].imageFrame(), QRect(166, 5 + (150 - 117) / 2, 150, 117));
    EXPECT_EQ(grid->size(), QSize(640, 400));

    // Wider: the spare room is shared among the five gaps, (700 - 625) / 5 = 15.
    scroll.resize(700, 400);
    grid->reorderItemFrames();
    const int wideXs[] = {20, 190, 360, 530};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(grid->items()[size_t(i)].frame().left(), wideXs[i]) << i;

    // A narrow area still has one column.
    scroll.resize(100, 400);
    grid->reorderItemFrames();
    EXPECT_EQ(grid->items()[1].frame().topLeft(), QPoint(5, 160));
}

TEST(FaxPageViewer, ThumbnailClickShowsThePageAndClosesTheOverview)
{
    Viewer v(kThreePages);
    ASSERT_TRUE(v.waitPage(0));
    QTest::mouseClick(v.bar()->thumbnailsButton(), Qt::LeftButton);
    ASSERT_NE(v.view->thumbnailView(), nullptr);
    EXPECT_FALSE(v.bar()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !v.view->thumbnail(2).isNull(); }));
    // Made once: the same image when the overview opens again.
    const qint64 key = v.view->thumbnail(2).cacheKey();
    CContentDisplayFaxThumbsView* grid = v.view->thumbnailView()->grid();

    // Between thumbnails nothing happens.
    const QRect third = grid->items()[2].frame();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(third.left() - 2, third.center().y()));
    EXPECT_NE(v.view->thumbnailView(), nullptr);
    EXPECT_EQ(v.view->pageIndex(), 0);

    QTest::mouseClick(grid, Qt::LeftButton, {}, third.center());
    ASSERT_TRUE(v.waitPage(2));
    EXPECT_EQ(v.view->thumbnailView(), nullptr);
    EXPECT_TRUE(v.bar()->isVisible());
    EXPECT_FALSE(v.bar()->nextButton()->isEnabled());

    v.view->onShowThumbnails(true);
    EXPECT_EQ(v.view->thumbnail(2).cacheKey(), key);
    EXPECT_EQ(v.view->thumbnailView()->grid()->items()[2].image().cacheKey(), key);

    // Pictures for a person to look at, by the platform they were drawn on.
    QDir().mkpath(qorvelArtefactDir());
    const QString artefact = qorvelArtefactDir() + QStringLiteral("/fax_viewer_%1_") + QGuiApplication::platformName();
    v.view->grab().save(artefact.arg(QStringLiteral("thumbnails")) + QStringLiteral(".png"));
    v.view->onThumbnailSelected(1);
    ASSERT_TRUE(v.waitPage(1));
    v.view->grab().save(artefact.arg(QStringLiteral("page")) + QStringLiteral(".png"));
}

TEST(FaxPageViewer, FileWithoutPagesShowsAnEmptyViewerWithAMessage)
{
    QTemporaryDir dir;
    const QByteArray valid = writeFax(dir.filePath(QStringLiteral("valid.tif")), {kThreePages[0]});
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"text", QByteArray("Dear customer, this is no fax.")},
        {"TIFF header only", valid.left(8)},
        {"cut in the first page", valid.left(valid.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Viewer v({}, c.bytes);
        ASSERT_TRUE(v.waitLoaded());
        EXPECT_EQ(v.view->pageCount(), 0);
        EXPECT_EQ(v.view->pageIndex(), -1);
        EXPECT_TRUE(v.view->messageLabel()->isVisible());
        EXPECT_EQ(v.view->messageLabel()->text(), text("IDS_FAX_NO_PAGES"));
        EXPECT_EQ(v.bar()->pageList()->count(), 0);
        // Commands to show a page do nothing.
        v.view->onNextPage();
        v.view->onPageSelect(0);
        v.view->onShowThumbnails(true);
        spinFor(20);
        EXPECT_EQ(v.view->pageIndex(), -1);
    }
    // A missing file is the same.
    CContentDisplayFax view;
    view.loadPage(dir.filePath(QStringLiteral("missing.001")));
    ASSERT_TRUE(waitFor([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.pageCount(), 0);
}

TEST(FaxPageViewer, PageFromOurPcxConversionReadsBackBitForBit)
{
    // A PCX page of 1725 pixels (not a whole number of bytes) with a pattern in every row.
    const int width = 1725, height = 60, bytesPerLine = 216;
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[2] = 1;
    pcx[3] = 1;
    pcx[8] = char((width - 1) & 0xFF);
    pcx[9] = char((width - 1) >> 8);
    pcx[10] = char(height - 1);
    pcx[65] = 1;
    pcx[66] = char(bytesPerLine & 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bytesPerLine; ++x) {
            const uint8_t b = uint8_t((x * 7 + y * 13) % 256);
            if (b > 0xC0)
                pcx.append(char(0xC1));
            pcx.append(char(b));
        }
    const std::optional<PCXTiff::BwBitmap> bitmap = PCXTiff::decodeBwPcx(pcx);
    ASSERT_TRUE(bitmap);
    const QByteArray tiff = PCXTiff::convertBwPcxDataToTiff(pcx, PCXTiff::FaxResolution::Normal);
    ASSERT_FALSE(tiff.isEmpty());

    const auto document = CFaxPageDocument::open(tiff);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->displaySize(0), QSizeF(width, std::round(height * 204.0 / 98.0)));
    const QImage page = document->decodePage(0);
    ASSERT_EQ(page.size(), QSize(width, height));
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += (qGray(page.pixel(x, y)) > 128) != bitmap->pixel(x, y);
    EXPECT_EQ(differing, 0);

    // libtiff's own reader sees a Group 3 page of that size and resolution.
    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tiff);
    f.close();
    QProcess info;
    info.start(tiffinfo, {QStringLiteral("-D"), path});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput() + info.readAllStandardError());
    EXPECT_EQ(info.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Image Width: 1725 Image Length: 60"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("CCITT Group 3"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Resolution: 204, 98 pixels/inch"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Error"), Qt::CaseInsensitive)) << out.toStdString();
}

TEST(FaxPageViewer, ReducedPageKeepsThinStrokesAndTheAspect)
{
    // One black line a pixel high on a white page of normal resolution.
    QImage mono(1728, 100, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int x = 0; x < 1728; ++x)
        mono.setPixel(x, 50, 1);
    const QImage small = FaxImages::reduced(mono, QSizeF(1728, 200), QSize(148, 148));
    ASSERT_EQ(small.size(), QSize(148, 17));
    int darkest = 255;
    for (int y = 0; y < small.height(); ++y)
        darkest = std::min(darkest, qGray(small.pixel(70, y)));
    EXPECT_LT(darkest, 250);  // the line is still there, grey
    EXPECT_EQ(qGray(small.pixel(70, 0)), 255);
}

TEST(FaxPageViewer, ContentFileIsSpooledPrivatelyAndRemovedWithTheViewer)
{
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto spools = [&] {
        return QDir(runtime.path()).entryInfoList({QStringLiteral("qorvel-fax-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    {
        Viewer v(kThreePages);
        ASSERT_TRUE(v.waitPage(0));
        const QFileInfoList found = spools();
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front().permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
        // Reading another file drops the first one's spool.
        v.view->loadPage(v.path);
        ASSERT_TRUE(v.waitLoaded());
        ASSERT_TRUE(v.waitPage(0));
        EXPECT_EQ(spools().size(), 1);
    }
    EXPECT_TRUE(waitFor([&] { return spools().isEmpty(); }));
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(FaxPageViewer, ReadingPaneShowsFaxAndVoiceItemsOfTheServer)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("Faxes"));
    QTemporaryDir dir;
    const QByteArray tiff = writeFax(dir.filePath(QStringLiteral("fax.tif")), group4(kThreePages));
    DevMail fax;
    fax.record.setKind(SR_KIND_FAX);
    fax.subject = QStringLiteral("Order");
    fax.plainBodyBytes = tiff;
    const auto storedFax = DevMailFixture::storeMail(s.store(), folder, fax);
    DevMail voice;
    voice.record.setKind(SR_KIND_SOUND);
    voice.subject = QStringLiteral("Call");
    QFile mp3(qorvelSourceDir() + QStringLiteral("/tests/Client/ClientContentViews/fixtures/voice-short.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    voice.plainBodyBytes = mp3.readAll();
    const auto storedVoice = DevMailFixture::storeMail(s.store(), folder, voice);
    ASSERT_TRUE(storedFax && storedVoice);

    const std::shared_ptr<CApiAccount> api = s.account.getApiAccount();
    const std::shared_ptr<CApiArchive> archive = api->copyArchiveFromID(folder);
    ASSERT_TRUE(archive);
    const auto recordOf = [&](int32_t recno) {
        const std::shared_ptr<CApiMessageItem> item = archive->newItemFromID(QVariant(recno), 34);
        return item && item->sendRec() ? *item->sendRec() : TSendRec();
    };
    CMessageViewPreview pane;
    pane.resize(700, 600);
    static_cast<QWidget&>(pane).show();
    pane.startPreview(recordOf(storedFax->recno), folder, api, 34);
    // The view comes with the item's header, read on the pane's worker.
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<CContentDisplayFax*>(pane.contentView()) != nullptr; }));
    auto* faxView = dynamic_cast<CContentDisplayFax*>(pane.contentView());
    ASSERT_TRUE(waitFor([&] { return faxView->pageIndex() == 0; }));
    EXPECT_EQ(faxView->pageCount(), 3);
    faxView->onPageSelect(2);
    ASSERT_TRUE(waitFor([&] { return faxView->pageIndex() == 2; }));
    EXPECT_EQ(barsOf(faxView->imageView()->image()), 3);

    // Another item: the fax view goes, the voice view comes.
    QPointer<CContentDisplayFax> gone(faxView);
    pane.startPreview(recordOf(storedVoice->recno), folder, api, 34);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<CContentDisplayVoice*>(pane.contentView()) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    auto* voiceView = dynamic_cast<CContentDisplayVoice*>(pane.contentView());
    // Its playing is the voice player's own tests' matter (they install an output; this one has none).
    EXPECT_NE(voiceView->startButton(), nullptr);

    pane.clearContent();
    EXPECT_EQ(pane.contentView(), nullptr);
}
