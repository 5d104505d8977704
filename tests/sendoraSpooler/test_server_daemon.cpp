// The printer daemon on printed PDFs made in the test: fax pages with the command areas erased, the
// job list with the commands' graphic positions, the fax program started with it, the private job
// folder, the refusals, and the call over the local link.
#include "PcxReader.h"
#include "PdfFixture.h"
#include "Platform/BottomLeft.h"
#include "Platform/KeyedArchive.h"
#include "Platform/RequestLink.h"
#include "Toolkit/WaitFor.h"
#include "support/OtherUser.h"
#include "Platform/PrivateFolder.h"
#include "sendoraSpooler/FaxJob.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/FaxProgramLauncher.h"
#include "sendoraSpooler/PdfPages.h"
#include "sendoraSpooler/ServerDaemon.h"

#include <QDir>
#include <QLinearGradient>
#include <QPen>
#include <poppler-qt6.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/splash/SplashBitmap.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace sendora;

// Stands in for the fax program's start: each call is recorded and no process runs. Tests take
// calls[0].arguments[0] as the path of the job list that the daemon has written.
class FakeLauncher : public FaxProgramLauncher
{
public:
    bool start(const QString& program, const QStringList& arguments) override
    {
        // The call is recorded whatever works says, so a start that fails still counts as one
        // call.
        calls.push_back({program, arguments});
        return works;
    }
    struct Call
    {
        QString program;
        QStringList arguments;
    };
    std::vector<Call> calls;
    // Set to false, start() answers that the program did not start, which drives the daemon into
    // its refusal after the job files have been made.
    bool works = true;
};

// The job list as read back from its file, with the archived commands decoded, in the order of the
// file.
struct JobList
{
    int copies = 0;
    QString title;
    QStringList pictures;
    std::vector<PrintCommand> commands;
};

// Reads a job list with EXPECT checks, since gtest's ASSERT macros cannot be used in a function
// that returns a value. A file that cannot be parsed gives a failed check and an empty list, so a
// caller that indexes into the result should assert its size first.
JobList readJobList(const QString& path)
{
    JobList list;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const std::optional<QVariant> value = PropertyList::read(file.readAll());
    EXPECT_TRUE(value.has_value());
    if (!value)
        return list;
    const QVariantMap map = value->toMap();
    // QVariantMap hands out its keys in ascending order, so the expected names must stand in that
    // order too. The comparison also fails on a key too many, not just on a missing one.
    EXPECT_EQ(map.keys(), QStringList({kCommands, kNumberOfCopies, kPictureList, kTitle}));
    list.copies = map.value(kNumberOfCopies).toInt();
    list.title = map.value(kTitle).toString();
    for (const QVariant& v : map.value(kPictureList).toList())
        list.pictures += v.toString();
    // Each command is a byte array holding an archive of its own inside the list. One that does
    // not decode fails the check and is left out, which moves the later commands forward by one
    // index.
    for (const QVariant& v : map.value(kCommands).toList()) {
        EXPECT_EQ(v.typeId(), QMetaType::QByteArray);
        const std::optional<PrintCommand> command = PrintCommand::unarchive(v.toByteArray());
        EXPECT_TRUE(command.has_value());
        if (command)
            list.commands.push_back(*command);
    }
    return list;
}

// A page that cannot be read fails the checks here, and the caller still gets whatever image
// readPcx returned. A null image has no black pixels, so tests that expect white depend on these
// checks.
QImage readPage(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const PcxPage page = readPcx(file.readAll());
    EXPECT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    return page.image;
}

// Counts the pixels darker than mid grey in the part of the area that lies on the image. An area
// wholly outside gives 0, the same answer as a white one.
int blackPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=.
    // For an empty intersection they lie before top() and left(), so the loops do not run.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// A printed line's ink on the 1728-pixel image of a 612-unit-wide page.
QRect inkOnImage(const PrintedLine& line)
{
    // 1728 / 612 is about 2.8235 pixels per unit: x 100 lands at 282.35. The helper is therefore
    // wrong for pages of another width, such as the 595-unit ones, where the tests count over the
    // whole page instead.
    const qreal scale = 1728.0 / 612.0;
    const QRectF box = printedBox(line);
    // toAlignedRect rounds outwards to whole pixels, so the rectangle can take in border pixels
    // that the ink does not touch.
    return QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale).toAlignedRect();
}

class DaemonTest : public ::testing::Test
{
protected:
    // The settings for a daemon that the test process itself may call: its own user id is the one
    // admitted caller, and job folders go into the fixture's temporary folder, where jobFolders()
    // looks.
    DaemonSettings settings()
    {
        DaemonSettings s;
        // The process id keeps test programs that run at the same time from taking each other's
        // link.
        s.linkName = QStringLiteral("qvtest-daemon.%1").arg(::getpid());
        s.callerUids = {uint32_t(::geteuid())};
        s.jobRoot = m_root.path();
        s.userName = QStringLiteral("anna");
        s.faxProgram = QStringLiteral("/opt/pelquin/pelquin-sendora");
        return s;
    }
    // A request that the daemon of settings() accepts, since both name the user anna. The job id
    // turns up again in the names of the job folder, the list and the page files, so tests that
    // check those names pass their own.
    FaxJobRequest job(const QByteArray& pdf, int64_t id = 4711)
    {
        FaxJobRequest r;
        r.pdf = pdf;
        r.userName = QStringLiteral("anna");
        r.title = QStringLiteral("Offer.pdf");
        r.copies = 2;
        r.jobId = id;
        return r;
    }
    // Lists files as well as folders, so a stray file beside the job folders is noticed too. Names
    // that begin with a dot are not listed.
    QStringList jobFolders() const { return QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Removed with the fixture. The daemons are local to the test bodies, so they are gone before
    // their job root is.
    QTemporaryDir m_root;
    FakeLauncher m_launcher;
};

// The "@@" makes this line a command. kTextLine has none and lies 60 units lower, about 169 pixels
// at fax width, far enough to stay clear of the erased area.
const PrintedLine kCommandLine{QPointF(100, 100), QStringLiteral("@@NUMMER 0123")};
const PrintedLine kTextLine{QPointF(100, 160), QStringLiteral("Dear Sir or Madam, our offer follows.")};

}  // namespace

TEST(FaxPages, CommandAreaOnTheImage)
{
    // 792 * 1728 / 612 = 2236.235: the height keeps its fraction here and is rounded only for the
    // image.
    EXPECT_NEAR(faxHeight(QSizeF(612, 792)), 2236.235, 0.001);
    // Scaled: x 282.35 to 423.53, y 1976.47 to 2010.35; every touched pixel and one more around.
    const CommandArea area = commandArea(QRectF(100, 700, 50, 12), QSizeF(612, 792));
    // Left is 282 - 1 = 281 and the last column 423 + 1 = 424, so the width is 424 - 281 + 1 =
    // 144. Likewise the rows run from 1975 to 2011, which makes 37. Rows are counted from the
    // lower edge here, as in the printed rectangle.
    EXPECT_EQ(area.erase, QRect(281, 1975, 144, 37));
    EXPECT_EQ(area.graphicPos.x(), 281);
    // graphicPos counts from the top of the page instead: 2236.235 - (1975 + 37) = 224.235. The
    // fraction comes from the unrounded page height.
    EXPECT_NEAR(area.graphicPos.y(), 224.235, 0.001);
    EXPECT_EQ(area.graphicPos.width(), 144);
    EXPECT_EQ(area.graphicPos.height(), 37);
    // A page without width has no scale; the height must come out as 0 and not as the result of a
    // division by zero.
    EXPECT_EQ(faxHeight(QSizeF(0, 792)), 0);

    // Fractions of the height and of the position that add up past a pixel still reach the top row.
    const double s = 612.0 / 1728;
    // With s as one pixel in page units, the area runs from 10.6 up to 10.6 + 10.6 = 21.2 pixels.
    // Cutting position and height to whole pixels separately gives 10 + 10 = 20 and falls short of
    // row 21. With one row more around it, the area has to cover rows 9 to 22, so its end is at
    // least 23.
    const CommandArea rounding = commandArea(QRectF(10 * s, 10.6 * s, 5 * s, 10.6 * s), QSizeF(612, 792));
    EXPECT_EQ(rounding.erase.top(), 9);
    EXPECT_GE(rounding.erase.top() + rounding.erase.height(), 23);  // past the row 21.2 reaches into, and one
}

TEST(FaxPages, ATextPageHasTheInkOfTheColourRenderingThresholded)
{
    // The reference: the page drawn in 32-bit colour at the same scale, each pixel black or white by
    // the lightness threshold (192 of 255).
    QList<PrintedLine> lines;
    // The steps of 13.3 and the shifts in x put the lines at varying fractions of a pixel. The
    // last baseline, 60 + 13.3 * 39 = 578.7, still fits the lowest page, which is 612 units high.
    for (int i = 0; i < 40; ++i)
        lines.push_back({QPointF(40 + i % 3, 60 + 13.3 * i),
                         QStringLiteral("Line %1: delivery terms, invoice \u00c4\u00d6\u00dc 0123-456789 / Offer").arg(i)});
    for (const QSizeF size : {QSizeF(612, 792), QSizeF(595, 842), QSizeF(792, 612)}) {
        SCOPED_TRACE(size.width());
        const QByteArray pdf = makePdf({lines}, size);
        const std::unique_ptr<PdfPages> pages = PdfPages::load(pdf);
        ASSERT_TRUE(pages);
        const QImage ours = renderFaxPage(*pages, 0, {});
        ASSERT_EQ(ours.width(), 1728);
        ASSERT_EQ(ours.height(), int(std::lround(faxHeight(size))));

        const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
        // A page unit is 1/72 inch, so this resolution makes the page 1728 pixels wide: about
        // 203.3 dpi at 612 units.
        const double dpi = 72.0 * 1728 / size.width();
        const QImage colour = document->page(0)->renderToImage(dpi, dpi).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(colour.width(), 1728);
        const auto referenceBlack = [&](int x, int y) {
            // The search below also looks one pixel past the borders, and the two images may
            // differ in height by a row. Points outside count as not black.
            if (!colour.rect().contains(x, y))
                return false;
            const QRgb c = colour.pixel(x, y);
            // Lightness is (min + max) / 2, so a lightness below 192 is the same as a sum below
            // 384, without losing a half to integer division.
            return std::min({qRed(c), qGreen(c), qBlue(c)}) + std::max({qRed(c), qGreen(c), qBlue(c)}) < 384;
        };
        const auto oursBlack = [&](int x, int y) { return ours.rect().contains(x, y) && qGray(ours.pixel(x, y)) < 128; };
        // Black pixels of one with no black pixel of the other within one pixel.
        const auto alone = [](auto black, auto other, int width, int height) {
            int n = 0, total = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (!black(x, y))
                        continue;
                    ++total;
                    bool near = false;
                    // Looks at the pixel itself and its eight neighbours and stops at the first
                    // black one. A glyph edge that lies one pixel off thus counts as matched.
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = other(x + dx, y + dy);
                    n += !near;
                }
            return std::pair(n, total);
        };
        // Both directions are needed: ink that we draw too much shows up in the first count, ink
        // that we lose in the second.
        const auto [oursAlone, oursTotal] = alone(oursBlack, referenceBlack, ours.width(), ours.height());
        const auto [referenceAlone, referenceTotal] = alone(referenceBlack, oursBlack, colour.width(), colour.height());
        EXPECT_GT(referenceTotal, 40 * 2000);  // every line has its ink
        // The matching alone would accept strokes that are a pixel too thick or too thin
        // throughout; the total amount of ink keeps that within a tenth.
        EXPECT_NEAR(double(oursTotal) / referenceTotal, 1.0, 0.1);
        EXPECT_LT(oursAlone, oursTotal / 100);
        EXPECT_LT(referenceAlone, referenceTotal / 100);
    }
}

TEST(FaxPages, PagesRenderedOneAfterAnotherAreThoseOfAFreshDocument)
{
    // One document draws all its pages with one device; nothing of a page may reach the next, and an
    // image handed out stays as it was while later pages are drawn.
    QList<QList<PrintedLine>> lines(3);
    // Page 0 is densely printed, page 1 has ten short lines and page 2 a single one, so leftovers
    // of a full page would show on a sparse one drawn after it.
    for (int i = 0; i < 30; ++i) {
        lines[0].push_back({QPointF(40, 60 + 20 * i), QStringLiteral("Invoice %1 delivery terms").arg(i)});
        if (i % 3 == 0)
            lines[1].push_back({QPointF(300, 80 + 24 * i), QStringLiteral("\u00c4\u00d6\u00dc %1").arg(i * 7)});
    }
    lines[2].push_back({QPointF(50, 700), QStringLiteral("Last page, one line")});
    const QByteArray pdf = makePdf(lines);
    const double dpi = 72.0 * 1728 / 612;
    // Loads a document of its own for one page. That document is already destroyed when the image
    // is returned, so the image must not lean on the document's memory.
    const auto fresh = [&](int page) { return PdfPages::load(pdf)->render(page, dpi); };
    const std::unique_ptr<PdfPages> pages = PdfPages::load(pdf);
    ASSERT_TRUE(pages);
    std::vector<QImage> drawn;
    // The order puts a full page before a sparse one and the reverse, and draws pages 0 and 1 a
    // second time after others.
    for (const int page : {1, 0, 2, 0, 1})
        drawn.push_back(pages->render(page, dpi));
    // The pairs are the place in drawn and the page drawn there. Comparing starts only after the
    // last page is drawn, so drawn[0] has had four later renderings that could have overwritten
    // it.
    for (const auto& [at, page] : {std::pair(0, 1), std::pair(1, 0), std::pair(2, 2), std::pair(3, 0), std::pair(4, 1)}) {
        SCOPED_TRACE(at);
        ASSERT_FALSE(drawn[size_t(at)].isNull());
        EXPECT_EQ(drawn[size_t(at)], fresh(page));
    }
    EXPECT_NE(drawn[0], drawn[1]);  // the pages differ, so the comparison sees a page drawn over another
}

// Text of every kind a printed page may hold, drawn with Qt's PDF writer: black text at fractional
// places in several sizes, faces and angles; text cut by a clip and by every edge of the page; grey,
// white, half transparent and gradient text.
namespace {
QByteArray makeVariedTextPdf()
{
    return drawPdf(QSizeF(612, 792), [](QPdfWriter&, QPainter& painter) {
        const QString text = QStringLiteral("Offer \u00c4\u00d6\u00dc gjpqy 0123-456789 / WMW @@NUMMER");
        qreal y = 20;
        for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")}) {
            for (const qreal size : {5.5, 9.0, 10.3, 17.0, 40.0}) {
                QFont font(family);
                font.setPointSizeF(size);
                // Italic applies to 10.3 and 17 points, bold to 40, and the others stay upright
                // and regular, so several faces of both families are embedded.
                font.setItalic(size > 10 && size < 20);
                font.setBold(size > 30);
                painter.setFont(font);
                // One family takes 81.8 * 1.3 = 106.34 units, so the two blocks end near y 233,
                // well above the rotated text around y 560.
                y += size * 1.3;
                // The odd fractions and the share of the size give the lines different positions
                // within a pixel, where rounding differences between two ways of drawing glyphs
                // would show.
                painter.drawText(QPointF(20.37 + size / 7, y + 0.29), text);
            }
        }
        painter.setFont(printFont());
        for (const qreal angle : {30.0, 90.0, 180.0}) {
            painter.save();
            // The pivot for the turned lines; each begins 10 units away from it. save() and
            // restore() keep a turn from adding to the next one.
            painter.translate(300, 560);
            painter.rotate(angle);
            painter.drawText(QPointF(10, 0), text);
            painter.restore();
        }
        // Off every edge of the page.
        painter.drawText(QPointF(-20.5, 600), text);
        // This line runs out over the right edge, the one before it begins left of the page. The
        // next two cross the top, with a baseline 5.5 units down, and the bottom, with a baseline
        // 3.5 units below the page's 792.
        painter.drawText(QPointF(400.2, 620), text);
        painter.drawText(QPointF(200, 5.5), text);
        painter.drawText(QPointF(200, 795.5), text);
        // Cut by a clip through the glyphs.
        painter.save();
        // The clip runs from y 640 to 646.3 while the baseline is at 650, so the lower parts of
        // the letters are cut away. Its left and right edges fall inside the line as well.
        painter.setClipRect(QRectF(100.5, 640, 140.25, 6.3));
        painter.drawText(QPointF(90, 650), text);
        painter.restore();
        // From here on the text is no longer plain opaque black. These lines check that such text,
        // too, ends up with the library's pixels.
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(QPointF(20, 680), text);
        // White text needs a dark ground: on the white page it would leave no pixel to compare.
        painter.fillRect(QRectF(15, 690, 400, 20), Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(20, 704), text);
        painter.setPen(Qt::black);
        painter.setOpacity(0.5);
        painter.drawText(QPointF(20, 730), text);
        // Opacity stays set on the painter, so it must go back to 1 or the gradient text would be
        // half transparent as well.
        painter.setOpacity(1);
        QLinearGradient gradient(QPointF(20, 0), QPointF(400, 0));
        gradient.setColorAt(0, Qt::black);
        gradient.setColorAt(1, Qt::lightGray);
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.drawText(QPointF(20, 760), text);
    });
}
}  // namespace

TEST(FaxPages, TextHasThePixelsOfTheLibrarysOwnDrawing)
{
    // Plain black text is drawn by the daemon itself; every pixel must be what the library's device,
    // set up the same way, draws.
    const QByteArray pdf = makeVariedTextPdf();
    const std::unique_ptr<PdfPages> pages = PdfPages::load(pdf);
    ASSERT_TRUE(pages);
    // Poppler's core classes use global parameters that this object sets up. It has to be made
    // before the document and, being declared first, is destroyed after it.
    const GlobalParamsIniter params(nullptr);
    // The document takes over the stream, and the stream reads from pdf's bytes without copying
    // them, so pdf has to outlive the document.
    PDFDoc document(new MemStream(pdf.constData(), 0, pdf.size(), Object(objNull)));
    ASSERT_TRUE(document.isOk());
    SplashColor paper = {0xFF, 0xFF, 0xFF, 0xFF};
    // One bit per pixel, with rows padded to a multiple of 4 bytes; the loop below depends on
    // both.
    SplashOutputDev library(splashModeMono1, 4, false, paper);
    // Smoothing and hinting would change which pixels a glyph covers, so the reference has them
    // switched off as part of the same setup.
    library.setFontAntialias(false);
    library.setFreeTypeHinting(false, false);
    library.setVectorAntialias(false);
    library.startDoc(&document);
    // The fax width, then a coarser and a finer scale, so that glyphs are compared at several
    // pixel sizes.
    for (const int width : {1728, 1000, 2500}) {
        SCOPED_TRACE(width);
        const double dpi = 72.0 * width / 612;
        const QImage ours = pages->render(0, dpi);
        ASSERT_EQ(ours.width(), width);
        // The library counts pages from 1, PdfPages::render from 0. The slice takes its size from
        // our image, so both bitmaps cover the same pixels.
        document.displayPageSlice(&library, 1, dpi, dpi, 0, false, true, false, 0, 0, ours.width(), ours.height());
        // takeBitmap passes ownership to the caller, so the bitmap is freed here at the end of
        // each round.
        const std::unique_ptr<SplashBitmap> theirs(library.takeBitmap());
        ASSERT_EQ(theirs->getWidth(), ours.width());
        ASSERT_EQ(theirs->getHeight(), ours.height());
        int differing = 0, black = 0;
        for (int y = 0; y < ours.height(); ++y) {
            // Rows are found by the row size and not by the width: 1000 pixels need 125 bytes, but
            // the padding makes the row 128.
            const uchar* row = theirs->getDataPtr() + qsizetype(y) * theirs->getRowSize();
            for (int x = 0; x < ours.width(); ++x) {
                // A cleared bit is black, and the leftmost pixel is the highest bit of its byte.
                // Pixel 10, for example, is in byte 1 under the mask 0x20.
                const bool theirsBlack = !(row[x / 8] & (0x80 >> (x % 8)));
                black += theirsBlack;
                // Compares palette indexes, with 0 as black in our image.
                differing += theirsBlack != (ours.pixelIndex(x, y) == 0);
            }
        }
        // Two blank pages would have no differing pixels either, so the test first makes sure that
        // there is ink: more than 86400 black pixels at width 1728.
        EXPECT_GT(black, width * 50);  // the text is there
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(DaemonTest, NoInkOfACommandStaysOnThePage)
{
    // Umlauts' dots and capitals stand highest; the lines sit at fractional places.
    ServerDaemon daemon(settings(), m_launcher);
    const QList<PrintedLine> lines{{QPointF(72, 100.3), QStringLiteral("@@BETREFF \u00c4rger \u00dcber \u00d6l")},
                                   {QPointF(72, 200.7), QStringLiteral("@@NUMMER 0123 \u00c4\u00d6\u00dc")},
                                   {QPointF(72, 300.5), QStringLiteral("@@BETREFF Gr\u00fc\u00dfe \u00e4\u00f6\u00fc")}};
    ASSERT_TRUE(daemon.openFaxDialog(job(makePdf({lines}))));
    // The first argument is the path of the job list, and the list in turn names the page files.
    const QImage page = readPage(readJobList(m_launcher.calls[0].arguments[0]).pictures[0]);
    for (const PrintedLine& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        // The line's neighbourhood, well beyond its ink, holds no black pixel.
        const QRect around = inkOnImage(line).adjusted(-6, -10, 6, 10);
        EXPECT_EQ(blackPixels(page, around), 0);
    }
}

TEST_F(DaemonTest, CommandAreaErasedAndPlacedInTheJobList)
{
    ServerDaemon daemon(settings(), m_launcher);
    ASSERT_TRUE(daemon.openFaxDialog(job(makePdf({{kCommandLine, kTextLine}}))));

    // One folder for the job: private, named after it.
    const QStringList folders = jobFolders();
    ASSERT_EQ(folders.size(), 1);
    // What follows the id is chosen when the folder is made, so only the beginning can be checked.
    EXPECT_TRUE(folders[0].startsWith(QStringLiteral("sendora-4711-")));
    const QString folder = m_root.filePath(folders[0]);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The fax program was started with the list.
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    EXPECT_EQ(m_launcher.calls[0].program, QStringLiteral("/opt/pelquin/pelquin-sendora"));
    EXPECT_EQ(m_launcher.calls[0].arguments, QStringList(folder + QStringLiteral("/4711.plist")));

    const JobList list = readJobList(m_launcher.calls[0].arguments[0]);
    EXPECT_EQ(list.copies, 2);
    EXPECT_EQ(list.title, QStringLiteral("Offer.pdf"));
    EXPECT_EQ(list.pictures, QStringList(folder + QStringLiteral("/newTiff4711-0.pcx")));
    ASSERT_EQ(list.commands.size(), 1u);
    const PrintCommand& command = list.commands[0];
    // The leading "@@" marks a command and is not part of its text.
    EXPECT_EQ(command.cmdStr(), QStringLiteral("NUMMER 0123"));
    EXPECT_EQ(command.cmdType(), 5);
    EXPECT_EQ(command.cmdPage(), 0);

    // Its rectangle holds the printed text, from the lower left corner, within the font's line.
    const QRectF printed = BottomLeft::fromTopLeft(printedBox(kCommandLine), 792);
    const QRectF rect = command.cmdPosRect();
    EXPECT_NEAR(rect.left(), printed.left(), 1.5);
    EXPECT_NEAR(rect.right(), printed.right(), 1.5);
    // (Here y grows upwards: top() is the lower edge, bottom() the upper one.)
    EXPECT_LE(rect.top(), printed.top() + 1);
    EXPECT_GE(rect.bottom(), printed.bottom() - 1);
    EXPECT_LT(rect.height(), 18);
    // The list's graphic position must be the one that commandArea gives for the same rectangle
    // and page size; this ties the job list to the area erased on the image.
    EXPECT_EQ(command.graphicPos(), commandArea(rect, QSizeF(612, 792)).graphicPos);

    // On the page, the command's area is white; the ink was there before, and the other line stays.
    const QImage page = readPage(list.pictures[0]);
    ASSERT_EQ(page.width(), 1728);
    EXPECT_NEAR(page.height(), 2236, 1);
    const QRect area = command.graphicPos().toRect();
    // One pixel is taken off each side because inkOnImage rounds outwards and may claim a border
    // pixel that has no ink.
    EXPECT_TRUE(area.contains(inkOnImage(kCommandLine).adjusted(1, 1, -1, -1)));
    EXPECT_EQ(blackPixels(page, area), 0);
    EXPECT_GT(blackPixels(page, inkOnImage(kTextLine)), 500);
    // The same command rendered without erasing. It shows that the area was really over the ink,
    // and not white because it lay somewhere else.
    const QImage unerased = PdfPages::load(makePdf({{kCommandLine}}))->render(0, 72.0 * 1728 / 612);
    EXPECT_GT(blackPixels(unerased, area), 200);
}

TEST_F(DaemonTest, TwoCommandsOnOneLine)
{
    // Both commands come from one printed line. It is put on the second page, which is page 1
    // since pages are counted from 0.
    const PrintedLine line{QPointF(72, 300), QStringLiteral("@@NUMMER 0123 @@BETREFF Angebot")};
    ServerDaemon daemon(settings(), m_launcher);
    ASSERT_TRUE(daemon.openFaxDialog(job(makePdf({{kTextLine}, {line}}))));
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    const JobList list = readJobList(m_launcher.calls[0].arguments[0]);
    ASSERT_EQ(list.pictures.size(), 2);
    ASSERT_EQ(list.commands.size(), 2u);
    // The first command's text runs up to the next "@@", so the blank before it is kept.
    EXPECT_EQ(list.commands[0].cmdStr(), QStringLiteral("NUMMER 0123 "));
    EXPECT_EQ(list.commands[0].cmdType(), 5);
    EXPECT_EQ(list.commands[1].cmdStr(), QStringLiteral("BETREFF Angebot"));
    EXPECT_EQ(list.commands[1].cmdType(), 17);
    for (const PrintCommand& c : list.commands)
        EXPECT_EQ(c.cmdPage(), 1);
    // The first area reaches over the second "@@"; together they cover the whole line.
    EXPECT_GT(list.commands[0].cmdPosRect().right(), list.commands[1].cmdPosRect().left() + 10);
    const QImage page = readPage(list.pictures[1]);
    EXPECT_EQ(blackPixels(page, inkOnImage(line)), 0);
    EXPECT_GT(blackPixels(readPage(list.pictures[0]), inkOnImage(kTextLine)), 500);
}

TEST_F(DaemonTest, PagesWithoutCommands)
{
    ServerDaemon daemon(settings(), m_launcher);
    // The middle page is empty: it must still get its file and its place in the list.
    ASSERT_TRUE(daemon.openFaxDialog(job(makePdf({{kTextLine}, {}, {kTextLine}}, QSizeF(595, 842)), 12)));
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    const JobList list = readJobList(m_launcher.calls[0].arguments[0]);
    EXPECT_TRUE(list.commands.empty());
    ASSERT_EQ(list.pictures.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(list.pictures[i].endsWith(QStringLiteral("/newTiff12-%1.pcx").arg(i)));
        const QImage page = readPage(list.pictures[i]);
        EXPECT_EQ(page.width(), 1728);
        // 842 * 1728 / 595 is about 2445.3; the tolerance leaves the direction of rounding open.
        EXPECT_NEAR(page.height(), 842 * 1728 / 595.0, 1);
        // Checks both ways at once: page 1 has to be white, and pages 0 and 2 must not be.
        EXPECT_EQ(blackPixels(page, page.rect()) == 0, i == 1);
    }
}

TEST_F(DaemonTest, PagesMadeSideBySideKeepTheirOrderAndCommands)
{
    // More pages than render threads, with commands on some of them only.
    QList<QList<PrintedLine>> printed;
    for (int i = 0; i < 9; ++i) {
        // Pages 1, 4 and 7 get a command with the page number in its text, so a command assigned
        // to the wrong page can be told apart.
        if (i % 3 == 1)
            printed.push_back({PrintedLine{QPointF(100, 100), QStringLiteral("@@BETREFF Seite%1").arg(i)}});
        else
            printed.push_back({kTextLine});
    }
    ServerDaemon daemon(settings(), m_launcher);
    ASSERT_TRUE(daemon.openFaxDialog(job(makePdf(printed), 77)));
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    const JobList list = readJobList(m_launcher.calls[0].arguments[0]);
    ASSERT_EQ(list.pictures.size(), 9);
    ASSERT_EQ(list.commands.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        // The place in the list gives the page: 0, 1 and 2 stand for pages 1, 4 and 7. The
        // commands thus have to be in page order, whichever page was finished first.
        const int page = 3 * c + 1;
        EXPECT_EQ(list.commands[size_t(c)].cmdPage(), page);
        EXPECT_EQ(list.commands[size_t(c)].cmdStr(), QStringLiteral("BETREFF Seite%1").arg(page));
        EXPECT_EQ(list.commands[size_t(c)].graphicPos(),
                  commandArea(list.commands[size_t(c)].cmdPosRect(), QSizeF(612, 792)).graphicPos);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(list.pictures[i].endsWith(QStringLiteral("/newTiff77-%1.pcx").arg(i)));
        // Each file holds its own page: the text pages have their ink, the command pages are white.
        const QImage page = readPage(list.pictures[i]);
        EXPECT_EQ(blackPixels(page, page.rect()) == 0, i % 3 == 1) << "page " << i;
    }
}

TEST_F(DaemonTest, RefusedJobsLeaveNothingBehind)
{
    const QByteArray pdf = makePdf({{kCommandLine}});
    // A PDF keeps its cross-reference table at the end, so the first third of the file lacks it.
    QByteArray truncated = pdf.left(pdf.size() / 3);
    using Result = FaxJobAnswer::Result;
    const struct
    {
        const char* what;
        QByteArray pdf;
        QString user;
        bool launcherWorks;
        // How often the launcher is called: 0 where the job is refused earlier, 1 where the start
        // itself fails.
        size_t launched;
        // DocumentRefused is expected where the printed data is at fault, Refused where the user
        // or the fax program is.
        Result result;
        const char* reason;
    } rows[] = {
        {"another user's job", pdf, QStringLiteral("bert"), true, 0, Result::Refused, "not of the daemon's user"},
        {"an empty user name", pdf, QString(), true, 0, Result::Refused, "not of the daemon's user"},
        {"no PDF", QByteArray("%!PS-Adobe-3.0\nshowpage\n"), QStringLiteral("anna"), true, 0, Result::DocumentRefused,
         "not a readable PDF"},
        {"nothing printed", QByteArray(), QStringLiteral("anna"), true, 0, Result::DocumentRefused, "not a readable PDF"},
        {"a PDF cut short", truncated, QStringLiteral("anna"), true, 0, Result::DocumentRefused, "not a readable PDF"},
        {"a fax program that does not start", pdf, QStringLiteral("anna"), false, 1, Result::Refused,
         "fax program does not start"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A launcher of its own for each row, so that the count starts at 0 and a failing start
        // does not carry over.
        FakeLauncher launcher;
        launcher.works = row.launcherWorks;
        ServerDaemon daemon(settings(), launcher);
        FaxJobRequest request = job(row.pdf);
        request.userName = row.user;
        const FaxJobAnswer answer = daemon.takeJob(request);
        EXPECT_EQ(answer.result, row.result);
        EXPECT_TRUE(answer.reason.contains(QLatin1String(row.reason))) << answer.reason.toStdString();
        EXPECT_EQ(launcher.calls.size(), row.launched);
        // Matters most for the last row: there the job had come as far as starting the program,
        // and its files have to be removed again.
        EXPECT_EQ(jobFolders(), QStringList());
    }
    // Nor is a job folder made where the job root does not exist.
    DaemonSettings s = settings();
    s.jobRoot = m_root.filePath(QStringLiteral("missing"));
    ServerDaemon daemon(s, m_launcher);
    EXPECT_EQ(daemon.takeJob(job(pdf)).result, FaxJobAnswer::Result::Refused);
    // The rows above used their own launchers, so this one can only have been called by the daemon
    // with the missing job root.
    EXPECT_TRUE(m_launcher.calls.empty());
}

TEST_F(DaemonTest, TooTallPageIsRefused)
{
    ServerDaemon daemon(settings(), m_launcher);
    // Both pages are too tall. The refusal names the first, counted from 1 as a reader would.
    const FaxJobAnswer answer = daemon.takeJob(job(makePdf({{kTextLine}, {kTextLine}}, QSizeF(100, 1000))));
    EXPECT_EQ(answer.result, FaxJobAnswer::Result::DocumentRefused);
    // 1000 units tall at 100 wide: 17280 pixels at fax width.
    EXPECT_EQ(answer.reason, QStringLiteral("page 1 of the printed document is too tall for a fax page: 17280 pixels at "
                                            "fax width, the limit is 16384"));
    EXPECT_EQ(jobFolders(), QStringList());
}

TEST_F(DaemonTest, APageTooTallIsRefusedBeforeAnyPageIsRendered)
{
    // A sound first page, then one 6000 units tall: not even the first page is made.
    const QByteArray pdf = drawPdf(QSizeF(612, 792), [](QPdfWriter& writer, QPainter& painter) {
        painter.drawText(kTextLine.baseline, kTextLine.text);
        // The new size takes effect with the next newPage(), so the page already begun keeps its
        // 792 units.
        writer.setPageSize(QPageSize(QSizeF(612, 6000), QPageSize::Point));
        writer.newPage();
        painter.drawText(kTextLine.baseline, kTextLine.text);
    });
    // Converting straight into a folder of the test's own lets it look for page files afterwards;
    // the daemon would have removed the folder with the refused job.
    const std::unique_ptr<PrivateFolder> folder = PrivateFolder::create(m_root.path(), QStringLiteral("tall-"));
    ASSERT_TRUE(folder);
    QString fault;
    EXPECT_FALSE(convertToFaxPages(pdf, 5, *folder, &fault));
    // 6000 * 1728 / 612 is about 16941.2. Leaving out the last digit allows for small roundings of
    // the page size in the PDF.
    EXPECT_TRUE(fault.startsWith(QStringLiteral("page 2 of the printed document is too tall for a fax page: 1694")))
        << fault.toStdString();
    EXPECT_TRUE(fault.endsWith(QStringLiteral("the limit is 16384"))) << fault.toStdString();
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files), QStringList());
}

TEST_F(DaemonTest, ADocumentOverThePageLimitIsRefusedBeforeAnyPageIsRendered)
{
    // Pages well past the limit: the refusal comes from the text of the first blocks, and not one
    // page file is written.
    const QList<QList<PrintedLine>> longDocument(kMaxFaxPages + 600, QList<PrintedLine>{kTextLine});
    {
        // Lives in the job root, so it must be gone at the end of this block: jobFolders() at the
        // end of the test would otherwise count it as something left behind.
        const std::unique_ptr<PrivateFolder> folder = PrivateFolder::create(m_root.path(), QStringLiteral("long-"));
        ASSERT_TRUE(folder);
        QString fault;
        EXPECT_FALSE(convertToFaxPages(makePdf(longDocument), 6, *folder, &fault));
        // The message names the first page over the limit and not the document's length of 855
        // pages.
        EXPECT_EQ(fault, QStringLiteral("the printed document has more than 255 pages for one fax (page 256); a fax "
                                        "takes at most 255 pages"));
        EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files), QStringList());
    }

    // Through the daemon: the document is refused (the backend cancels the job), nothing is left.
    ServerDaemon daemon(settings(), m_launcher);
    // One page over the limit, the smallest document that has to be refused.
    const FaxJobAnswer answer = daemon.takeJob(job(makePdf(QList<QList<PrintedLine>>(kMaxFaxPages + 1, {kTextLine}))));
    EXPECT_EQ(answer.result, FaxJobAnswer::Result::DocumentRefused);
    EXPECT_TRUE(answer.reason.contains(QStringLiteral("page 256"))) << answer.reason.toStdString();
    EXPECT_TRUE(m_launcher.calls.empty());
    EXPECT_EQ(jobFolders(), QStringList());
}

TEST_F(DaemonTest, TheLimitCountsTheFaxesOfASeriesEachOnItsOwn)
{
    // Each page with a series command but the first begins another fax, as the fax program sends
    // them. Low pages, so that rendering the ones that fit is quick.
    const PrintedLine series{QPointF(10, 30), QStringLiteral("@@SERIENFAX")};
    // Makes count pages of one line each and puts a series command in place of the text on the
    // pages listed, counted from 0. At 50 units high a page has about 141 pixel rows.
    const auto document = [&](const QList<int>& seriesStarts, int count) {
        QList<QList<PrintedLine>> pages(count, QList<PrintedLine>{{QPointF(10, 30), QStringLiteral("Text")}});
        for (const int at : seriesStarts)
            pages[at] = {series};
        return makePdf(pages, QSizeF(612, 50));
    };
    // The first series command begins no new fax. Starts at 100 and 200 in 400 pages thus make
    // faxes of 200 and 200 pages, which fit, while 0 and 256 in 300 pages make 256 and 44, which
    // do not. A single start at 100 leaves all 356 pages in one fax.
    const struct
    {
        const char* what;
        QByteArray pdf;
        bool fits;
    } rows[] = {
        {"255 pages", document({}, kMaxFaxPages), true},
        {"256 pages", document({}, kMaxFaxPages + 1), false},
        {"a series of two faxes of 150 pages", document({0, 150}, 300), true},
        {"a series whose first fax has 256 pages", document({0, 256}, 300), false},
        {"a series from page 100: its first fax has pages 1 to 200", document({100, 200}, 400), true},
        {"one series command only, on page 100, in 356 pages", document({100}, 356), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::unique_ptr<PrivateFolder> folder = PrivateFolder::create(m_root.path(), QStringLiteral("series-"));
        ASSERT_TRUE(folder);
        QString fault;
        const std::optional<FaxJobFiles> files = convertToFaxPages(row.pdf, 7, *folder, &fault);
        EXPECT_EQ(files.has_value(), row.fits) << fault.toStdString();
        // A refusal has to be the one about the page count, so that a conversion failing for
        // another reason does not pass as the limit at work.
        EXPECT_EQ(fault.contains(QStringLiteral("more than 255 pages")), !row.fits) << fault.toStdString();
    }
}

TEST_F(DaemonTest, CallOverTheLocalLink)
{
    ServerDaemon daemon(settings(), m_launcher);
    ASSERT_TRUE(daemon.startServer());
    const QString name = settings().linkName;

    // Sends one request over the link and returns the daemon's verdict. The call has a thread of
    // its own, so it does not block the test's thread, which started the daemon and now waits in
    // waitFor.
    const auto call = [name](const QByteArray& request) {
        // Stays empty if no answer came or it could not be decoded. That keeps a lost connection
        // apart from a refusal, which is false.
        std::optional<bool> answer;
        std::atomic<bool> done{false};
        std::thread caller([&] {
            QByteArray reply;
            if (LinkClient::call(name, request, reply, kMaxAnswer, {}) == LinkClient::Outcome::Answered)
                if (const std::optional<FaxJobAnswer> decoded = decodeAnswer(reply))
                    answer = decoded->result == FaxJobAnswer::Result::Accepted;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done.load(); }, 20000));
        // Joined even when the wait has run out: destroying a thread that is still joinable ends
        // the program, and the thread writes to locals of this function.
        caller.join();
        return answer;
    };
    FaxJobRequest request = job(makePdf({{kCommandLine}}), 99);
    EXPECT_EQ(call(encodeRequest(request)), std::optional<bool>(true));
    ASSERT_EQ(m_launcher.calls.size(), 1u);
    EXPECT_TRUE(m_launcher.calls[0].arguments[0].endsWith(QStringLiteral("/99.plist")));

    request.userName = QStringLiteral("bert");
    EXPECT_EQ(call(encodeRequest(request)), std::optional<bool>(false));
    // Bytes that are no request still get a proper answer with a refusal; a connection closed
    // without one would leave the optional empty.
    EXPECT_EQ(call(QByteArray("not a request")), std::optional<bool>(false));
    EXPECT_EQ(m_launcher.calls.size(), 1u);
}

TEST_F(DaemonTest, AnotherUsersJobIsRefusedUnread)
{
    // Connecting under another user id takes root's rights, so an ordinary test run skips this
    // case.
    if (!OtherUser::available())
        GTEST_SKIP() << "acting as another user needs root";
    ServerDaemon daemon(settings(), m_launcher);
    ASSERT_TRUE(daemon.startServer());
    // A whole request in the daemon user's name, sent at once.
    const auto other = OtherUser::connectTo(settings().linkName, 1,
                                            RequestLink::frame(encodeRequest(job(makePdf({{kCommandLine}}), 98))));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->report(1), QByteArray("D"));
    // Gives a job taken by mistake time to show itself; checked at once, the empty lists would
    // prove little.
    spinFor(200);
    EXPECT_TRUE(m_launcher.calls.empty());
    EXPECT_EQ(jobFolders(), QStringList());
}

TEST(DaemonSettingsTest, CallersAreRootTheBackendUserAndTheOwner)
{
    const DaemonSettings settings = DaemonSettings::defaults(QStringLiteral("nobody"));
    // The three ids can coincide: under root the first two are both 0. Order and repetitions carry
    // no meaning, so both lists are sorted and cleared of duplicates before comparing.
    QList<uint32_t> expected{0, uint32_t(::geteuid()), OtherUser::nobody()};
    QList<uint32_t> callers = settings.callerUids;
    std::sort(expected.begin(), expected.end());
    std::sort(callers.begin(), callers.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    callers.erase(std::unique(callers.begin(), callers.end()), callers.end());
    EXPECT_EQ(callers, expected);
    // Nobody else is taken for the print system's user.
    EXPECT_EQ(DaemonSettings::defaults(QStringLiteral("no-such-user-here")).callerUids.size(), 2);
}

// Sets XDG_RUNTIME_DIR for the object's life.
struct RuntimeFolderSet
{
    // The old state is read in the initialisers, before the body changes the variable. A null
    // array unsets the variable, while an empty one that is not null sets it to nothing.
    explicit RuntimeFolderSet(const QByteArray& folder) : m_had(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
                                                         m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (folder.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", folder);
    }
    // The environment belongs to the whole process, so later tests need the earlier state back.
    // m_had tells a variable that was not set from one that was set but empty.
    ~RuntimeFolderSet()
    {
        if (m_had)
            qputenv("XDG_RUNTIME_DIR", m_old);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    bool m_had;
    QByteArray m_old;
};

TEST(DaemonSettingsTest, TheLinkIsASocketFileInTheUsersOwnRuntimeFolder)
{
    QTemporaryDir runtime;
    // Mode 0700: the owner alone may enter the folder, as the first half of the test needs.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray path = QFile::encodeName(runtime.path());
    {
        RuntimeFolderSet set(path);
        EXPECT_EQ(DaemonSettings::defaults().linkName, runtime.path() + QStringLiteral("/sendoraSpooler.%1").arg(::getpid()));
    }
    // A folder that others may enter, none, or not a folder: no name is taken there.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::Permissions(0x7711)));
    // By now path has mode 0711, so group and others may pass through it. The null array stands
    // for an unset variable, the next for one set to nothing, and the last for a path that is not
    // absolute.
    for (const QByteArray& folder : {path, QByteArray(), QByteArray(""), QByteArray("relative/folder")}) {
        RuntimeFolderSet set(folder);
        // An empty name is the expected answer, and startServer then falls back to a private
        // folder, as the next test shows.
        EXPECT_EQ(DaemonSettings::defaults().linkName, QString()) << folder.constData();
    }
}

TEST(DaemonSettingsTest, WithoutALinkNameTheDaemonListensInAPrivateFolderAndRemovesItAtTheEnd)
{
    DaemonSettings settings = DaemonSettings::defaults();
    // Cleared by hand, because defaults() finds a name wherever the tests run with a proper
    // runtime folder.
    settings.linkName.clear();
    FakeLauncher launcher;
    QString folder;
    {
        ServerDaemon daemon(settings, launcher);
        ASSERT_TRUE(daemon.startServer());
        const QFileInfo link(daemon.linkName());
        EXPECT_EQ(link.fileName(), linkName(::getpid()));
        // Kept outside the block, since the folder is looked for again once the daemon is gone.
        folder = link.path();
        EXPECT_TRUE(folder.startsWith(QDir::tempPath() + QStringLiteral("/sendoraSpooler-"))) << folder.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }
    // The daemon's destructor has run by now and must have removed the socket file together with
    // its folder.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DaemonSettingsTest, ASocketFileLeftByAnEarlierProcessOfTheSameIdIsReplaced)
{
    QTemporaryDir runtime;
    DaemonSettings settings = DaemonSettings::defaults();
    // The very path that a process with this id would use, so the leftover file stands exactly
    // where the daemon wants to listen.
    settings.linkName = linkPath(runtime.path(), ::getpid());
    FakeLauncher launcher;
    {
        // A daemon that ended without removing its file.
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(settings.linkName);
        // Strictly less, so that at least one of the zeroes from the initialisation remains behind
        // the copied path and ends it.
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the file, and closing the socket does not delete it. What remains is a
        // socket file that nobody listens on, and binding to that path again fails until it is
        // removed.
        ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(left);
    }
    // Without the leftover file the start below would succeed anyway and show nothing.
    ASSERT_TRUE(QFileInfo::exists(settings.linkName));
    ServerDaemon daemon(settings, launcher);
    QString error;
    EXPECT_TRUE(daemon.startServer(&error)) << error.toStdString();
    // The daemon has to take over the name it was given; moving to a private folder would also
    // count as started, but callers would not find it there.
    EXPECT_EQ(daemon.linkName(), settings.linkName);
}
