/*
 * Shows a received fax page by page, with a control bar above it and a grid of thumbnails on
 * request. A load copies the content from a stream into a spool file on a pool of one thread,
 * opens it there and decodes the first page; results return to the GUI thread through postTo. The
 * page cache and the thumbnails are touched only on the GUI thread. A load raises m_generation,
 * and results that carry an older number are dropped. The control bar and the overview call the
 * viewer as their delegate, and their page choices end in displayPage.
 */
#include "Client/ClientContentViews/FaxPageViewer.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/FaxPageThumbs.h"
#include "Client/CustomControls/CustomControls.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Platform/PrivateFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The content file is read in blocks of this size, each one stream read of the server.
constexpr uint32_t kReadChunk = 8192;
// A content file larger than this is no fax of ours; reading stops there.
constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
// Thumbnails fit this box: the cell less its one-point frame.
constexpr int kThumbBox = CContentDisplayFaxThumbsView::kThumbSize - 2;

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// A view that is itself the window is not closed. The key is accepted either way, so it does not
// travel on to the parent widget.
void closeWindowOnEscape(QWidget* view, QKeyEvent* event)
{
    if (QWidget* w = view->window(); w && w != view)
        w->close();
    event->accept();
}

// Runs `done` on the GUI thread while the viewer lives.
template <class F>
void postTo(const QPointer<CContentDisplayFax>& viewer, F done)
{
    // The call is queued on qApp, not on the viewer, because the viewer may be destroyed while a
    // worker is still running. The pointer is tested on the GUI thread, where widgets are
    // destroyed, so the viewer cannot vanish between the test and the call.
    QMetaObject::invokeMethod(
        qApp,
        [viewer, done = std::move(done)]() mutable {
            if (viewer)
                done(viewer.data());
        },
        Qt::QueuedConnection);
}

}  // namespace

// ---- control bar ------------------------------------------------------------------------------------

CContentDisplayFaxControlView::CContentDisplayFaxControlView(QWidget* parent) : QWidget(parent)
{
    initializeControls();
}

void CContentDisplayFaxControlView::initializeControls()
{
    using namespace FaxViewer;
    const int y = (kControlBarHeight - 20) / 2;
    int x = 5;
    // Places controls from left to right with 5 points between them: one 80 wide at 5 puts the
    // next at 90. With `fit`, a longer translated title widens its button. The parent set here
    // takes over the ownership that release() gives up.
    const auto place = [&](QWidget* control, int width, bool fit) {
        control->setParent(this);
        if (fit)
            width = std::max(width, control->sizeHint().width());
        control->setGeometry(x, y, width, 20);
        x += width + 5;
    };
    m_previous = CCustomControls::newEditButtonWithFrame(QRect(0, 0, 80, 20), PreviousPage, text("IDS_PREVPAGE")).release();
    place(m_previous, 80, true);
    m_next = CCustomControls::newEditButtonWithFrame(QRect(0, 0, 80, 20), NextPage, text("IDS_NEXTPAGE")).release();
    place(m_next, 80, true);
    m_zoom = CCustomControls::newEditPulldownWithFrame(QRect(0, 0, 60, 20), Zoom, {QStringLiteral("Zoom")}).release();
    place(m_zoom, 60, false);
    m_pages = CCustomControls::newEditPopupWithFrame(QRect(0, 0, 40, 20), Page, {}).release();
    place(m_pages, 40, false);
    m_thumbnails = CCustomControls::newEditButtonWithFrame(QRect(0, 0, 80, 20), Thumbnails,
                                                            text("ID_FAX_DISPLAYTHUMBNAILS"))
                       .release();
    place(m_thumbnails, 80, true);

    connect(m_previous, &QPushButton::clicked, this, [this] { buttonClicked(PreviousPage, 0); });
    connect(m_next, &QPushButton::clicked, this, [this] { buttonClicked(NextPage, 0); });
    connect(m_thumbnails, &QPushButton::clicked, this, [this] { buttonClicked(Thumbnails, 0); });
    // activated is sent only for a choice by the user, so setting the index in code does not come
    // back as a page request.
    connect(m_pages, &QComboBox::activated, this, [this](int item) { buttonClicked(Page, item); });
    initializeZoomButtonMenu();
}

void CContentDisplayFaxControlView::initializeZoomButtonMenu()
{
    QMenu* menu = m_zoom->menu();
    if (!menu)
        return;
    // The menu is rebuilt for each fax, which leaves no value checked until setSelectedZoomValue
    // is called. Items are numbered from 1, and buttonClicked subtracts that 1 again to index
    // kZoomValues.
    menu->clear();
    for (size_t i = 0; i < std::size(FaxViewer::kZoomValues); ++i) {
        const int32_t value = FaxViewer::kZoomValues[i];
        const QString title = value == FaxViewer::kFitWidth ? StringCustom::newWithResourceKey(QStringLiteral("IDS_ZOOM_FITWIDTH"))
                                                             : QStringLiteral("%1%").arg(value);
        QAction* action = menu->addAction(title);
        action->setCheckable(true);
        action->setData(value);
        const int item = int(i) + 1;
        connect(action, &QAction::triggered, this, [this, item] { buttonClicked(FaxViewer::Zoom, item); });
    }
}

void CContentDisplayFaxControlView::initializePageButtonMenu()
{
    // Filling the list would otherwise send index changes. The entries read from 1 while their
    // indexes start at 0; index -1 shows no number until a page is on screen.
    const QSignalBlocker block(m_pages);
    m_pages->clear();
    for (uint32_t i = 1; i <= m_PageCount; ++i)
        m_pages->addItem(QString::number(i));
    m_pages->setCurrentIndex(-1);
}

void CContentDisplayFaxControlView::initializeControlsWithFax(uint32_t pageCount)
{
    m_previous->setEnabled(false);
    m_next->setEnabled(true);
    // The count has to be stored before initializePageButtonMenu, which reads it.
    m_PageCount = pageCount;
    initializeZoomButtonMenu();
    initializePageButtonMenu();
}

// Leaves at most the matching value checked, and none when the menu does not offer `percent`.
// setChecked does not send triggered, so this does not call the delegate again.
void CContentDisplayFaxControlView::setSelectedZoomValue(int32_t percent)
{
    if (QMenu* menu = m_zoom->menu())
        for (QAction* action : menu->actions())
            action->setChecked(action->data().toInt() == percent);
}

int32_t CContentDisplayFaxControlView::checkedZoomValue() const
{
    if (QMenu* menu = m_zoom->menu())
        for (QAction* action : menu->actions())
            if (action->isChecked())
                return action->data().toInt();
    return 0;
}

// Sets the number and both arrow buttons without telling the delegate. With 3 pages, index 2
// disables the next button because 2 < 2 is false. The test for a count above 0 is needed because
// the count is unsigned: 0 - 1 would wrap to a huge number and enable the button.
void CContentDisplayFaxControlView::setSelectedPageNumber(uint32_t index)
{
    if (index < uint32_t(m_pages->count())) {
        const QSignalBlocker block(m_pages);
        m_pages->setCurrentIndex(int(index));
    }
    m_previous->setEnabled(index != 0);
    m_next->setEnabled(m_PageCount > 0 && index < m_PageCount - 1);
}

// Turns a control's tag and item into one delegate call. For Zoom the item counts from 1, for Page
// from 0; values out of range are ignored.
void CContentDisplayFaxControlView::buttonClicked(int tag, int item)
{
    if (!m_Delegate)
        return;
    switch (tag) {
    case FaxViewer::PreviousPage: m_Delegate->onPreviousPage(); break;
    case FaxViewer::NextPage: m_Delegate->onNextPage(); break;
    case FaxViewer::RotateLeft: m_Delegate->onRotateLeft(); break;
    case FaxViewer::RotateRight: m_Delegate->onRotateRight(); break;
    case FaxViewer::Zoom:
        if (item >= 1 && item <= int(std::size(FaxViewer::kZoomValues)))
            m_Delegate->onZoom(FaxViewer::kZoomValues[item - 1]);
        break;
    case FaxViewer::Page:
        if (item >= 0)
            m_Delegate->onPageSelect(uint32_t(item));
        break;
    case FaxViewer::Thumbnails: m_Delegate->onShowThumbnails(true); break;
    default: break;
    }
}

void CContentDisplayFaxControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.87f, 0.87f, 0.87f));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgbF(0.77f, 0.77f, 0.77f));
}

void CContentDisplayFaxControlView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return closeWindowOnEscape(this, event);
    QWidget::keyPressEvent(event);
}

// ---- page view --------------------------------------------------------------------------------------

CContentDisplayFaxImageView::CContentDisplayFaxImageView(QScrollArea* scroll) : QWidget(nullptr), m_scroll(scroll)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void CContentDisplayFaxImageView::setImage(const QImage& page, const QSizeF& displaySize, float factor)
{
    m_image = page;
    m_displaySize = displaySize;
    // paintEvent compares only the size of the reduced image, so without this a new page of the
    // same size would show the previous page's picture.
    m_reduced = QImage();
    m_ZoomValue = factor;
    layoutForZoom();
}

void CContentDisplayFaxImageView::setZoomValue(float factor)
{
    m_ZoomValue = factor;
    layoutForZoom();
}

// Sizes the widget, which in turn sets what can be scrolled. A negative factor fits the width: in
// an area of 800 by 600, a page of 1728 by 2200 would be 1019 high, so a vertical bar of, say, 15
// is taken off and the page becomes 785 by 999. A factor of 0.5 gives 864 by 1100. The height is
// at least that of the area, so white fills the space below a short page.
void CContentDisplayFaxImageView::layoutForZoom()
{
    const double w = m_displaySize.width(), h = m_displaySize.height();
    if (w <= 0 || h <= 0)
        return;
    // The area without scroll bars; a page taller than it leaves room for the vertical one.
    const QSize frame = m_scroll->maximumViewportSize();
    int sw = frame.width();
    const int sh = frame.height();
    // Fitted to the width there is nothing to scroll across; a horizontal bar left from a zoom would
    // take height, bring the vertical bar and so make the page too wide for the view.
    m_scroll->setHorizontalScrollBarPolicy(m_ZoomValue < 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (m_ZoomValue < 0) {
        if (h / w * sw > sh)
            sw = std::max(1, sw - m_scroll->verticalScrollBar()->sizeHint().width());
        resize(sw, std::max(sh, int(std::lround(h / w * sw))));
    } else
        resize(int(std::lround(w * m_ZoomValue)), std::max(sh, int(std::lround(h * m_ZoomValue))));
    // A new page, a new zoom and a resized window all start at the top of the page.
    m_scroll->verticalScrollBar()->setValue(0);
    update();
}

void CContentDisplayFaxImageView::paintEvent(QPaintEvent* event)
{
    if (m_image.isNull() || m_displaySize.isEmpty())
        return;
    QPainter painter(this);
    // Points per page pixel across and down.
    const double scale = m_ZoomValue < 0 ? width() / m_displaySize.width() : double(m_ZoomValue);
    // Image rows and columns can differ in scale. An image of 1100 rows with a display height of
    // 2200 gives 2 points per row at scale 1, while a column takes 1 point.
    const double down = scale * m_displaySize.height() / m_image.height();
    const QSize target(int(std::lround(m_displaySize.width() * scale)), int(std::lround(m_displaySize.height() * scale)));
    if (scale < 1) {
        // Reduced once per size by averaging, so that thin strokes stay visible.
        if (m_reduced.size() != target)
            m_reduced = FaxImages::reduced(m_image, m_displaySize, target);
        painter.drawImage(QPoint(0, 0), m_reduced);
        return;
    }
    // Enlarged: only the part in sight is taken from the page.
    const QRect exposed = event->rect().intersected(QRect(QPoint(0, 0), target));
    if (exposed.isEmpty())
        return;
    // Rounds outward to whole page pixels, so one that is partly exposed is drawn in full. At
    // scale 1.5, exposed points 100 to 199 need columns 66 up to but not including 134, drawn from
    // 99 to 201. The added 1 is there because right() and bottom() name the last point inside.
    // Positions are multiples of the scale, so pieces painted at different times line up.
    const int sx = std::max(0, int(std::floor(exposed.left() / scale)));
    const int sy = std::max(0, int(std::floor(exposed.top() / down)));
    const int ex = std::min(m_image.width(), int(std::ceil((exposed.right() + 1) / scale)));
    const int ey = std::min(m_image.height(), int(std::ceil((exposed.bottom() + 1) / down)));
    if (ex <= sx || ey <= sy)
        return;
    const QImage part = m_image.copy(sx, sy, ex - sx, ey - sy);
    painter.drawImage(QRectF(sx * scale, sy * down, (ex - sx) * scale, (ey - sy) * down), part);
}

void CContentDisplayFaxImageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return closeWindowOnEscape(this, event);
    QWidget::keyPressEvent(event);
}

// ---- the viewer -------------------------------------------------------------------------------------

CContentDisplayFax::CContentDisplayFax(QWidget* parent)
    : CContentDisplayBase(parent)
    , m_ControlView(new CContentDisplayFaxControlView(this))
    , m_scroll(CCustomControls::newDefaultScrollViewWithFrame(QRect()).release())
    , m_ImageView(new CContentDisplayFaxImageView(m_scroll))
    , m_message(new QLabel(this))
    , m_pool(std::make_unique<QThreadPool>())
{
    // One thread runs the tasks one after another, in the order they were queued.
    m_pool->setMaxThreadCount(1);
    m_ControlView->setDelegate(this);
    m_scroll->setParent(this);
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_ImageView);
    m_ImageView->setGeometry(0, 0, 2560, 1440);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->hide();
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
}

CContentDisplayFax::~CContentDisplayFax()
{
    ++m_generation;
    // A read that hangs on the server is abandoned with its thread rather than waited for.
    m_pool->clear();
    // The destructor of QThreadPool waits without limit, so after 2 seconds the pool is let go
    // without being destroyed. The tasks hold values and a QPointer, not `this`, so they can
    // outlive the viewer.
    if (!m_pool->waitForDone(2000))
        (void)m_pool.release();
}

QRect CContentDisplayFax::controlFrame(const QRect& bounds)
{
    return QRect(0, 0, bounds.width(), FaxViewer::kControlBarHeight);
}

QRect CContentDisplayFax::contentFrame(const QRect& bounds)
{
    // The height stays at 0 when the viewer is lower than the control bar.
    return QRect(0, FaxViewer::kControlBarHeight, bounds.width(), std::max(0, bounds.height() - FaxViewer::kControlBarHeight));
}

void CContentDisplayFax::resizeEvent(QResizeEvent* event)
{
    CContentDisplayBase::resizeEvent(event);
    m_ControlView->setGeometry(controlFrame(rect()));
    m_scroll->setGeometry(contentFrame(rect()));
    m_message->setGeometry(contentFrame(rect()).adjusted(10, 10, -10, -10));
    if (m_ThumbView)
        m_ThumbView->setGeometry(rect());
    // Setting the same zoom again refits the page. It must follow the scroll area's new geometry,
    // from which layoutForZoom takes the available size.
    m_ImageView->setZoomValue(m_ImageView->zoomValue());
}

void CContentDisplayFax::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        return closeWindowOnEscape(this, event);
    CContentDisplayBase::keyPressEvent(event);
}

bool CContentDisplayFax::loadPage(const QString& path)
{
    CAccount* session = GetCurrentAccount();
    std::shared_ptr<CApiAccount> account = session ? session->getApiAccount() : nullptr;
    // The function runs later on the worker thread, so opening the stream does not hold up the
    // GUI; the captured pointer keeps the account alive until then. Without an account a stream is
    // opened on the path alone. The return value says only that the load was started; the `loaded`
    // signal gives the page count.
    loadFromStream([account, path]() -> std::unique_ptr<CApiFileStream> {
        if (account)
            return account->newFileStream(path, 0);
        auto local = std::make_unique<CApiFileStream>(nullptr, path);
        local->open(0, 64, 0);
        return local;
    });
    return true;
}

void CContentDisplayFax::loadFromStream(std::function<std::unique_ptr<CApiFileStream>()> makeStream)
{
    // Work of an earlier load is not stopped. It finishes first on the single thread, and its
    // results are then dropped because their number no longer matches.
    const uint64_t generation = ++m_generation;
    m_document.reset();
    m_pageCache.clear();
    m_thumbs.clear();
    m_thumbsRequested = false;
    m_PageIndex = -1;
    m_wanted = -1;
    m_ahead = -1;
    m_loading = true;
    m_ImageView->setImage(QImage(), QSizeF(), m_ImageView->zoomValue());
    m_message->hide();
    if (m_ThumbView)
        showThumbnailView(false);
    m_ControlView->initializeControlsWithFax(0);

    QPointer<CContentDisplayFax> viewer(this);
    m_pool->start([viewer, generation, makeStream = std::move(makeStream)] {
        // The file goes into a spool file of our own, so that a long fax is not held in memory; into
        // memory only when no such file can be made.
        std::shared_ptr<PrivateFolder> folder = PrivateFolder::create(PrivateFolder::defaultRoot(), QStringLiteral("qorvel-fax-"));
        std::unique_ptr<QFile> spool = folder ? folder->createFile(QStringLiteral("pages.tif")) : nullptr;
        QByteArray bytes;
        bool complete = true;
        std::unique_ptr<CApiFileStream> stream = makeStream();
        if (stream && stream->isOpen()) {
            QByteArray chunk(kReadChunk, Qt::Uninitialized);
            qint64 total = 0;
            for (;;) {
                uint32_t got = 0;
                const int result = stream->read(chunk.data(), kReadChunk, &got);
                // Bytes are stored before the result is tested, so a last read that brings both
                // data and a nonzero result loses nothing. After one failed write `complete` stays
                // false and no more is written. The size test comes after the block is added, so
                // the total can pass the limit by one block.
                if (spool)
                    complete = complete && spool->write(chunk.constData(), qint64(got)) == qint64(got);
                else
                    bytes.append(chunk.constData(), qsizetype(got));
                total += got;
                if (result != 0 || got == 0 || total > kMaxFileBytes)
                    break;
            }
        }
        stream.reset();
        std::shared_ptr<const CFaxPageDocument> document;
        if (spool) {
            const QString path = folder->filePath(QStringLiteral("pages.tif"));
            // The buffered bytes must reach the file, and the file be closed, before the document
            // opens it by path.
            complete = spool->flush() && complete;
            spool.reset();
            // A spool file that could not be written whole shows no pages rather than some.
            if (complete)
                document = CFaxPageDocument::openFile(path, folder);
        } else {
            document = CFaxPageDocument::open(bytes);
        }
        bytes = QByteArray();
        QImage first = document ? document->decodePage(0) : QImage();
        postTo(viewer, [generation, document, first](CContentDisplayFax* v) { v->documentRead(generation, document, first); });
    });
}

void CContentDisplayFax::documentRead(uint64_t generation, std::shared_ptr<const CFaxPageDocument> document, QImage first)
{
    // Another load has begun since this one was queued; its state must not be overwritten.
    if (generation != m_generation)
        return;
    m_loading = false;
    m_document = std::move(document);
    const int count = pageCount();
    m_ControlView->initializeControlsWithFax(uint32_t(count));
    m_thumbs.assign(size_t(count), QImage());
    if (count == 0) {
        m_message->setText(text("IDS_FAX_NO_PAGES"));
        m_message->show();
        m_message->raise();
        Q_EMIT loaded(0);
        return;
    }
    if (!first.isNull())
        m_pageCache[0] = first;
    // Listeners learn the page count before the first pageShown.
    Q_EMIT loaded(count);
    displayPage(0);
}

void CContentDisplayFax::displayPage(uint32_t index)
{
    if (index >= uint32_t(pageCount()))
        return;
    // The latest request wins: if page 7 is asked for while page 3 is still being decoded, page 3
    // goes to the cache at most and only page 7 is shown.
    m_wanted = int(index);
    const auto cached = m_pageCache.find(int(index));
    if (cached != m_pageCache.end())
        showPageNow(int(index), cached->second);
    else
        requestPage(int(index));
}

void CContentDisplayFax::showPageNow(int index, const QImage& page)
{
    m_ImageView->setImage(page, m_document->displaySize(index), float(m_ZoomValue) / 100.0f);
    m_ControlView->setSelectedZoomValue(m_ZoomValue);
    m_ControlView->setSelectedPageNumber(uint32_t(index));
    m_PageIndex = index;
    // Cleared before keepAround, which spares the wanted page from removal.
    m_wanted = -1;
    update();
    keepAround(index);
    Q_EMIT pageShown(index);
}

void CContentDisplayFax::requestPage(int index)
{
    if (!m_document)
        return;
    QPointer<CContentDisplayFax> viewer(this);
    // The task shares ownership of the document, so a new load can replace m_document while this
    // page is being decoded.
    m_pool->start([viewer, generation = m_generation, document = m_document, index] {
        QImage page = document->decodePage(index);
        postTo(viewer, [generation, index, page](CContentDisplayFax* v) { v->pageDecoded(generation, index, page); });
    });
}

void CContentDisplayFax::pageDecoded(uint64_t generation, int index, QImage page)
{
    // A page that cannot be decoded leaves the view as it is. m_ahead is then not cleared, which
    // keeps keepAround from queueing that same page again.
    if (generation != m_generation || page.isNull())
        return;
    if (m_ahead == index)
        m_ahead = -1;
    m_pageCache[index] = page;
    if (m_wanted == index)
        showPageNow(index, page);
    else
        keepAround(m_PageIndex);
}

void CContentDisplayFax::keepAround(int index)
{
    // The page on screen and its neighbours stay decoded; the next one is decoded ahead.
    for (auto it = m_pageCache.begin(); it != m_pageCache.end();)
        it = std::abs(it->first - index) > 1 && it->first != m_wanted ? m_pageCache.erase(it) : std::next(it);
    // With page 5 of 10 on screen, pages 4 to 6 stay and 6 is requested if it is missing. m_ahead
    // marks that request as under way, so further calls do not repeat it. When the page arrives,
    // pageDecoded comes back here, finds it in the cache and stops.
    if (index >= 0 && index + 1 < pageCount() && !m_pageCache.count(index + 1) && m_ahead != index + 1) {
        m_ahead = index + 1;
        requestPage(index + 1);
    }
}

QImage CContentDisplayFax::thumbnail(uint32_t index) const
{
    return index < m_thumbs.size() ? m_thumbs[index] : QImage();
}

void CContentDisplayFax::requestThumbnails()
{
    if (!m_document || m_thumbsRequested)
        return;
    // The pages are queued once per load, however often the overview is opened.
    m_thumbsRequested = true;
    QPointer<CContentDisplayFax> viewer(this);
    const uint64_t generation = m_generation;
    const std::shared_ptr<const CFaxPageDocument> document = m_document;
    for (int i = 0; i < document->pageCount(); ++i) {
        if (!m_thumbs[size_t(i)].isNull())
            continue;
        m_pool->start([viewer, generation, document, i] {
            const QImage thumb = FaxImages::reduced(document->decodePage(i), document->displaySize(i),
                                                    QSize(kThumbBox, kThumbBox));
            postTo(viewer, [generation, i, thumb](CContentDisplayFax* v) {
                // The check runs on the GUI thread when the thumbnail arrives, because a new load
                // may have emptied or resized the list by then.
                if (generation != v->m_generation || size_t(i) >= v->m_thumbs.size())
                    return;
                v->m_thumbs[size_t(i)] = thumb;
                if (v->m_ThumbView)
                    v->m_ThumbView->grid()->setThumbnail(i, thumb);
                if (std::none_of(v->m_thumbs.begin(), v->m_thumbs.end(), [](const QImage& t) { return t.isNull(); }))
                    Q_EMIT v->thumbnailsReady();
            });
        });
    }
}

void CContentDisplayFax::showThumbnailView(bool show)
{
    if (show) {
        m_ControlView->hide();
        m_scroll->hide();
        delete m_ThumbView;
        m_ThumbView = new CContentDisplayFaxThumbs(this);
        m_ThumbView->setDelegate(this);
        m_ThumbView->setGeometry(rect());
        std::vector<QSizeF> sizes;
        for (int i = 0; i < pageCount(); ++i)
            sizes.push_back(m_document->displaySize(i));
        // Qt holds back the resize event of a hidden widget, so the overview is shown first;
        // setPageCount then lays out the grid for the real viewport size.
        m_ThumbView->show();
        m_ThumbView->grid()->setPageCount(pageCount(), sizes);
        for (size_t i = 0; i < m_thumbs.size(); ++i)
            if (!m_thumbs[i].isNull())
                m_ThumbView->grid()->setThumbnail(int(i), m_thumbs[i]);
        requestThumbnails();
        m_ThumbView->setFocus();
    } else {
        m_ControlView->show();
        m_scroll->show();
        if (m_ThumbView) {
            m_ThumbView->hide();
            // This can be called from the grid's own mouse handler, so the overview must outlive
            // the call. The pointer is cleared at once so that thumbnails arriving later do not go
            // to it.
            m_ThumbView->deleteLater();
            m_ThumbView = nullptr;
        }
    }
}

void CContentDisplayFax::onPreviousPage()
{
    // Stays at the first page when there is none before it.
    displayPage(uint32_t(std::max(0, m_PageIndex - 1)));
}

void CContentDisplayFax::onNextPage()
{
    // Counts from the page on screen, not from one still being decoded. With no pages the minimum
    // is -1, which becomes 4294967295 as unsigned, and displayPage rejects it as out of range.
    displayPage(uint32_t(std::min(pageCount() - 1, m_PageIndex + 1)));
}

void CContentDisplayFax::onZoom(int32_t percent)
{
    m_ControlView->setSelectedZoomValue(percent);
    m_ImageView->setZoomValue(float(percent) / 100.0f);
}

void CContentDisplayFax::onPageSelect(uint32_t index)
{
    displayPage(index);
}

void CContentDisplayFax::onShowThumbnails(bool show)
{
    showThumbnailView(show);
}

void CContentDisplayFax::onThumbnailSelected(uint32_t index)
{
    // If the page is not in the cache, the overview closes before it is decoded, and the page
    // shown before stays in view until pageDecoded replaces it.
    displayPage(index);
    showThumbnailView(false);
}
