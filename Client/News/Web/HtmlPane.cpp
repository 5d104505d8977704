#include "Client/News/Web/HtmlPane.h"

#include "Client/Account.h"
#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/CustomControls/TabPages.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/CustomControls/TabViewClient.h"
#include "Client/Dialogs/DialogRSSFeed.h"
#include "Client/MainViewWindows.h"
#include "Client/News/CatalogueDownload.h"
#include "Client/News/HtmlPaneText.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

#ifndef QORVEL_CLIENT_VINTERN
#define QORVEL_CLIENT_VINTERN 0
#endif

namespace {

constexpr int kReadPriority = 1;
constexpr qint64 kMaxIconBytes = 1024 * 1024;
constexpr int kTagPrint = 2007;
constexpr int kTagForward = 2003;
constexpr int kTagQuote = 2014;
constexpr int kTagLiveComment = 2005;
// The address an "Original" view loads once its blank page is in.
constexpr char kPendingLoad[] = "qorvelPendingLoad";
// Forwarding the page for a live comment: HTML, and the editor out of editing mode.
constexpr uint32_t kLiveCommentFlags = 0x94;
constexpr int kTagClose = 2016;
const QString kContent = QString::fromLatin1(HtmlPaneText::kContentTab);
const QString kOriginal = QString::fromLatin1(HtmlPaneText::kOriginalTab);

QString resourceText(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

bool webAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The profile of the "Original" views: kept in memory only, with none of the program's schemes, so
// that a remote page reaches nothing of the program.
QWebEngineProfile* remoteProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return profile;
}

// The entry's own page: from the network, without page scripts, windows or the program's schemes.
class CRemotePage : public CGuardedWebPage
{
public:
    explicit CRemotePage(QObject* parent) : CGuardedWebPage(remoteProfile(), parent)
    {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return webAddress(url) || url.scheme() == QLatin1String("about");
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// Keeps a child covering the whole of its parent.
class CCoverParent : public QObject
{
public:
    explicit CCoverParent(QWidget* child) : QObject(child), m_child(child) { child->parentWidget()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_child->parentWidget())
            m_child->setGeometry(m_child->parentWidget()->rect());
        return false;
    }

private:
    QWidget* m_child;
};

}  // namespace

// ---- Caption ----------------------------------------------------------------------------------------

CHtmlPaneCaption::CHtmlPaneCaption(QWidget* parent)
    : QWidget(parent),
      mLabelTitle(plainLabel(this)),
      mLabelDuration(plainLabel(this)),
      mLabelFeedName(plainLabel(this)),
      mImageView(new QLabel(this))
{
    if (const std::optional<QFont> font = FontCustom::getPreviewSubjectFont())
        mLabelTitle->setFont(*font);
    mImageView->setAlignment(Qt::AlignCenter);
}

CHtmlPaneCaption::~CHtmlPaneCaption()
{
    if (m_imageReply)
        m_imageReply->abort();
}

void CHtmlPaneCaption::resizeEvent(QResizeEvent*)
{
    const int W = width(), H = height();
    const auto place = [H](QWidget* w, const QRect& bottomLeft) { w->setGeometry(BottomLeft::toTopLeft(bottomLeft, H)); };
    const int T = H;
    place(mLabelTitle, QRect(5, T - 26, std::max(0, W - 130), 24));
    place(mLabelDuration, QRect(5, T - 52, std::max(0, W - 130), 18));
    place(mLabelFeedName, QRect(5, T - 72, std::max(0, W - 130), 18));
    place(mImageView, QRect(W - 130, T - 75, 120, 70));
}

void CHtmlPaneCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(248, 248, 248));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgbF(0.77f, 0.77f, 0.77f));
}

void CHtmlPaneCaption::setItem(const std::shared_ptr<CItem>& item)
{
    if (!item)
        return;
    mLabelTitle->setText(item->getText(1));
    const RSSItemPtr rss = std::dynamic_pointer_cast<CRSSItem>(item);
    if (!rss)
        return;
    m_oItem = rss;
    mLabelDuration->setText(rss->getDurationText(true));
    mLabelFeedName->setText(QStringLiteral("%1 %2").arg(resourceText("IDS_FROM"), rss->getFeed()));
    if (m_fRSSDone || m_threadrunning)
        loadImage();
    else
        startDownload();
}

void CHtmlPaneCaption::startDownload()
{
    m_threadrunning = true;
    m_network = new QNetworkAccessManager(this);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QUrl url = RSSCatalogue::requestUrl(CDialogRSSFeed::catalogueServer(), GetCurrentLocale(), uint32_t(QORVEL_CLIENT_VINTERN));
    if (!webAddress(url)) {
        QMetaObject::invokeMethod(this, [this] { rssLoaded(); }, Qt::QueuedConnection);
        return;
    }
    CatalogueDownload::start(url, this, [this](std::optional<QByteArray> answer) {
        if (answer)
            m_config = RSSCatalogue::parse(*answer).value_or(QList<CatalogueFeed>());
        rssLoaded();
    });
}

void CHtmlPaneCaption::rssLoaded()
{
    m_fRSSDone = true;
    m_threadrunning = false;
    loadImage();
}

void CHtmlPaneCaption::loadImage()
{
    mImageView->clear();
    if (m_imageReply)
        m_imageReply->abort();
    if (!m_oItem || !m_network)
        return;
    const QString feed = m_oItem->getFeed();
    QUrl address;
    for (const CatalogueFeed& entry : std::as_const(m_config)) {
        if (entry.name.compare(feed, Qt::CaseInsensitive) == 0 && !entry.imageUrl.isEmpty()) {
            address = QUrl(entry.imageUrl);
            break;
        }
    }
    if (!webAddress(address))
        return;
    QNetworkReply* reply = m_network->get(QNetworkRequest(address));
    m_imageReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxIconBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply != m_imageReply || reply->error() != QNetworkReply::NoError)
            return;
        // A picture that came at once is whole before its progress is told: the abort came too late.
        const QByteArray data = reply->read(kMaxIconBytes + 1);
        QImage image;
        if (data.size() > kMaxIconBytes || !image.loadFromData(data) || image.isNull())
            return;
        mImageView->setPixmap(QPixmap::fromImage(image.scaled(mImageView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        Q_EMIT iconShown();
    });
}

// ---- Pane -------------------------------------------------------------------------------------------

CHtmlPane::CHtmlPane(CAccount* session, QWidget* parent) : CMainClientSubView(parent), m_worker(new CSessionWorker(this))
{
    setObjectName(QStringLiteral("htmlPane"));
    m_worker->setSession(session);
    m_ButtonBar2->setResizingMask(ViewCustom::Autoresizing::MinXMargin | ViewCustom::Autoresizing::MinYMargin);
    initializeContentViews();
    initializeButtonBar();
}

CHtmlPane::~CHtmlPane()
{
    RetireWebPages(this);
    // The views stop before the pane's worker and schemes go. Only a page that loads has anything to
    // stop: a stop starts a page that never loaded, whose view then takes a widget of its own, which
    // crashed while a window that goes takes the pane with it.
    for (const QString& id : {kContent, kOriginal})
        if (QWebEngineView* view = browser(id); view && view->page() && view->page()->isLoading())
            view->stop();
}

void CHtmlPane::initializeContentViews()
{
    mTabView = new CTabViewClient(this);
    mTabView->setObjectName(QStringLiteral("htmlPane:tabs"));
    mTabView->setSegmentPosition(CTabViewClient::Top);
    mTabView->setDelegate(this);
    m_caption = new CHtmlPaneCaption(this);
    m_caption->hide();
    m_LabelInfo = plainLabel(this);
    m_LabelInfo->setObjectName(QStringLiteral("htmlPane:title"));
    resetFrame();
}

void CHtmlPane::initializeButtonBar()
{
    m_ButtonBar2->createBarWithIdentifier(CButtonBarController::identifierHtmlPane());
    const QRect strip = getDetailFrame();
    const QSize needed = m_ButtonBar2->neededSize();
    m_ButtonBar2->insertBarAtPoint(QPoint(strip.x() + strip.width() - needed.width(),
                                          strip.y() + int(std::floor((kStripHeight - needed.height()) / 2.0))));
    // Without a message editor there is nothing to forward or quote into.
    const bool editor = bool(MainViewWindows::installed().startMessageEx);
    for (const int tag : {kTagForward, kTagLiveComment, kTagQuote})
        if (QWidget* button = m_ButtonBar2->buttonWithTag(tag))
            button->setEnabled(editor);
    viewFrameChanged();
}

QRect CHtmlPane::getDetailFrame() const
{
    return QRect(0, height() - kStripHeight, width(), kStripHeight);
}

QRect CHtmlPane::getCaptionFrame() const
{
    return QRect(0, height() - kStripHeight - CHtmlPaneCaption::kHeight, width(), CHtmlPaneCaption::kHeight);
}

QRect CHtmlPane::getWebViewFrame() const
{
    QRect frame(0, 0, width(), height() - kStripHeight);
    if (mShowCaption)
        frame.setHeight(frame.height() - CHtmlPaneCaption::kHeight);
    if (favoritesBarAtBottom()) {
        frame.moveTop(4);
        frame.setHeight(frame.height() - 4);
    }
    frame.setHeight(std::max(0, frame.height()));
    return frame;
}

void CHtmlPane::resetFrame()
{
    mTabView->setGeometry(toQt(getWebViewFrame()));
    m_caption->setGeometry(toQt(getCaptionFrame()));
    viewFrameChanged();
}

void CHtmlPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resetFrame();
}

void CHtmlPane::viewFrameChanged()
{
    const QRect strip = getDetailFrame();
    const int c = (kStripHeight - 19) / 2;
    const QSize needed = m_ButtonBar2->neededSize();
    const int labelWidth = std::max(0, width() - 10 - (m_ButtonBar2->buttonCount() > 0 ? needed.width() : 0));
    m_LabelInfo->setGeometry(toQt(QRect(2 * c + 5, strip.y() + c - 2, std::max(0, labelWidth - (2 * c + 5)), 19)));
    if (m_ButtonBar2->buttonCount() == 0)
        return;
    m_ButtonBar2->setStartPoint(QPoint(strip.x() + strip.width() - needed.width(),
                                       strip.y() + int(std::floor((kStripHeight - needed.height()) / 2.0))));
    if (needed.width() > strip.width())
        m_ButtonBar2->setVisibleFrame(QRect(5, strip.y(), strip.width() - 5, strip.height()));
    else
        m_ButtonBar2->setVisibleFrame(QRect(strip.width() - needed.width(), strip.y(), needed.width(), strip.height()));
}

void CHtmlPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawDetailStrip(p, getDetailFrame());
    drawShadowRows(p, favoritesBarAtBottom());
}

// ---- Tabs -------------------------------------------------------------------------------------------

void CHtmlPane::setPaneOptions(uint32_t options)
{
    if ((options & kWithTabs) && !(m_PaneOptions & kWithTabs) && mTabView->tabViewItems().isEmpty()) {
        addTab(resourceText("IDS_PERVIEW_CONTENT"), kContent);
        addTab(kOriginal, kOriginal);
        m_pCurrentBrowser = browser(kContent);
        mTabView->selectTabViewItemWithIdentifier(kContent);
    } else if (!(options & kWithTabs) && (m_PaneOptions & kWithTabs)) {
        // The tabs stay once added.
        removeCaption();
    }
    m_PaneOptions = options;
}

void CHtmlPane::addTab(const QString& label, const QString& identifier)
{
    auto* view = new QWebEngineView(mTabView);
    view->setObjectName(QStringLiteral("htmlPane:") + identifier);
    if (identifier == kContent) {
        auto* page = new CSafeWebPage(ViewRole::Display, view);
        view->setPage(page);
        connect(page, &CSafeWebPage::shown, this, [this](bool ok) { Q_EMIT readerShown(ok); });
    } else {
        view->setPage(new CRemotePage(view));
        connect(view->page(), &QWebEnginePage::loadFinished, view, [view] {
            const QUrl next = view->property(kPendingLoad).toUrl();
            if (next.isEmpty() || view->page()->requestedUrl().scheme() != QLatin1String("about"))
                return;
            view->setProperty(kPendingLoad, QVariant());
            view->load(next);
        });
        // Why a page could not be loaded, over the engine's error page (which needs scripts and shows
        // nothing here).
        QLabel* failure = plainLabel(view);
        failure->setObjectName(QStringLiteral("htmlPane:failure"));
        failure->setWordWrap(true);
        failure->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        failure->setMargin(24);
        failure->setAutoFillBackground(true);
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        failure->hide();
        new CCoverParent(failure);
        m_failure = failure;
        connect(view->page(), &QWebEnginePage::loadingChanged, this, [this, view, failure](const QWebEngineLoadingInfo& info) {
            if (info.url().scheme() == QLatin1String("about"))
                return;
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                failure->hide();
                return;
            }
            // A load stopped for the next one is no failure.
            constexpr int kAborted = -3;
            if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || view != browser(kOriginal) ||
                (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain && info.errorCode() == kAborted))
                return;
            using HtmlPaneText::LoadFailure;
            const LoadFailure kind = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? LoadFailure::HttpStatus
                                     : info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain ? LoadFailure::Network
                                                                                                         : LoadFailure::Other;
            failure->setText(HtmlPaneText::loadFailureText(info.url().toDisplayString(), kind, info.errorCode(), info.errorString()));
            failure->setGeometry(view->rect());
            m_LabelInfo->clear();
            failure->show();
            failure->raise();
        });
        // Titles of the main frame only: the page's title follows its main frame.
        connect(view->page(), &QWebEnginePage::titleChanged, this, [this, view](const QString& title) {
            if (view == m_pCurrentBrowser && getActiveTab() == kOriginal && !view->url().isEmpty() &&
                view->url().scheme() != QLatin1String("about"))
                m_LabelInfo->setText(title);
        });
    }
    // A view out of sight (the other tab, or the pane hidden) keeps its page frozen: a remote page's
    // animations would otherwise keep the engine drawing frames nobody sees.
    QWebEnginePage* page = view->page();
    connect(page, &QWebEnginePage::visibleChanged, page, [page](bool visible) {
        page->setLifecycleState(visible ? QWebEnginePage::LifecycleState::Active : QWebEnginePage::LifecycleState::Frozen);
    });
    mTabView->addTabViewItem(view, label, identifier);
}

QWebEngineView* CHtmlPane::browser(const QString& identifier) const
{
    return qobject_cast<QWebEngineView*>(mTabView->tabViewItemWithIdentifier(identifier));
}

QString CHtmlPane::getActiveTab() const
{
    QWidget* page = mTabView->selectedTabViewItem();
    if (page == browser(kContent) && page)
        return kContent;
    if (page == browser(kOriginal) && page)
        return kOriginal;
    return {};
}

void CHtmlPane::setActiveTab(const QString& identifier)
{
    mTabView->selectTabViewItemWithIdentifier(identifier);
}

void CHtmlPane::disableTab(const QString& identifier, bool disable)
{
    mTabView->setTabitemEnabled(!disable, identifier);
}

bool CHtmlPane::isTabEnabled(const QString& identifier) const
{
    const auto element = mTabView->segmentView()->copySegmentAtIndex(mTabView->tabView()->indexOfTabViewItemWithIdentifier(identifier));
    return element && element->enabled();
}

void CHtmlPane::tabViewDidSelectTabViewItem(QWidget* page)
{
    if (page && page == browser(kContent))
        switchTab(kContent);
    else if (page && page == browser(kOriginal))
        switchTab(kOriginal);
}

void CHtmlPane::switchTab(const QString& identifier)
{
    const QString address = m_item ? m_originalUrl : (m_pCurrentBrowser ? m_pCurrentBrowser->url().toString() : QString());
    if (identifier == kContent) {
        m_LabelInfo->clear();
        if (m_pCurrentBrowser)
            m_pCurrentBrowser->load(QUrl(QStringLiteral("about:blank")));
        m_pCurrentBrowser = browser(kContent);
        // An entry's reader text is known once the server has said which file holds it.
        if (m_pCurrentBrowser && (!m_item || !m_readerFile.isEmpty()))
            loadUrl(m_pCurrentBrowser, m_item ? readerAddress() : address);
        setCaption();
    } else if (identifier == kOriginal) {
        m_LabelInfo->clear();
        m_pCurrentBrowser = browser(kOriginal);
        if (m_pCurrentBrowser) {
            m_pCurrentBrowser->load(QUrl(QStringLiteral("about:blank")));
            loadUrl(m_pCurrentBrowser, address);
        }
        removeCaption();
    }
}

void CHtmlPane::setCaption()
{
    m_LabelInfo->clear();
    m_caption->setItem(m_item);
    m_caption->show();
    mShowCaption = true;
    resetFrame();
}

void CHtmlPane::removeCaption()
{
    mShowCaption = false;
    m_caption->hide();
    resetFrame();
}

// ---- Showing ----------------------------------------------------------------------------------------

void CHtmlPane::setDestination(const QString& url, uint32_t paneOptions, const std::shared_ptr<void>& item)
{
    // The main view hands over the ticker's entries only.
    showEntry(url, paneOptions, std::static_pointer_cast<CRSSItem>(item));
}

QString CHtmlPane::readerAddress() const
{
    return HtmlPaneText::readerAddress(m_readerFile);
}

void CHtmlPane::showEntry(const QString& url, uint32_t paneOptions, const std::shared_ptr<CItem>& item)
{
    const uint64_t ticket = ++m_destinations;
    m_item = item;
    m_originalUrl = url;
    m_readerFile.clear();
    setPaneOptions(paneOptions);
    if (m_item && (paneOptions & kWithTabs)) {
        // Nothing of the previous entry stays in sight while the server is asked.
        if (m_pCurrentBrowser)
            m_pCurrentBrowser->load(QUrl(QStringLiteral("about:blank")));
        QPointer<CHtmlPane> self(this);
        const auto decide = [self, ticket](HtmlPaneText::Reader reader) {
            if (!self || ticket != self->m_destinations)
                return;
            self->m_readerFile = reader.fileName;
            if (reader.exists) {
                self->disableTab(kContent, false);
                if (self->getActiveTab() != kContent) {
                    self->setActiveTab(kContent);
                } else {
                    self->loadUrl(self->m_pCurrentBrowser, self->readerAddress());
                    self->setCaption();
                }
            } else {
                self->disableTab(kContent, true);
                if (self->getActiveTab() != kOriginal)
                    self->setActiveTab(kOriginal);
                else
                    self->loadUrl(self->m_pCurrentBrowser, self->m_originalUrl);
            }
        };
        const std::shared_ptr<CItem> shown = m_item;
        if (!m_worker->run<HtmlPaneText::Reader>(
                kReadPriority, [shown](CAccount& session) { return HtmlPaneText::readReader(session, *shown); }, decide,
                [decide] { decide({}); }))
            decide({});
        return;
    }
    if (QWidget* page = mTabView->selectedTabViewItem()) {
        if (auto* view = qobject_cast<QWebEngineView*>(page)) {
            view->load(QUrl(QStringLiteral("about:blank")));
            loadUrl(view, url);
        }
    }
}

void CHtmlPane::loadUrl(QWebEngineView* view, const QString& address)
{
    if (!view)
        return;
    if (m_failure && m_failure->parentWidget() == view)
        m_failure->hide();
    if (view == m_pCurrentBrowser)
        m_loadedAddress = address;
    if (HtmlPaneText::isReaderAddress(address)) {
        view->stop();
        loadReaderText(view, address);
        return;
    }
    // A remote page follows the blank page asked for before it: loaded while the blank page is
    // still on its way, the engine at times dropped it and the view stayed blank.
    auto* page = view->page();
    if (view == browser(kOriginal) && page && page->isLoading() && page->requestedUrl().scheme() == QLatin1String("about")) {
        view->setProperty(kPendingLoad, QUrl(address));
        return;
    }
    view->setProperty(kPendingLoad, QVariant());
    view->stop();
    view->load(QUrl(address));
}

void CHtmlPane::loadReaderText(QWebEngineView* view, const QString& address)
{
    auto* page = qobject_cast<CSafeWebPage*>(view->page());
    const QviseRequest request = ParseQvise0tx(HtmlPaneText::loadAddress(address));
    if (!page || request.kind != QviseRequest::Property) {
        Q_EMIT readerShown(false);
        return;
    }
    QString path = request.path;
    path.replace(u'/', u'\\');
    WebViewSource source;
    source.itemStem = path;
    source.worker = m_worker;
    page->setSource(source);
    const QPointer<CSafeWebPage> guard(page);
    const uint64_t ticket = m_destinations;
    QPointer<CHtmlPane> self(this);
    const int32_t property = request.property;
    const bool started = m_worker->run<QByteArray>(
        kReadPriority,
        [path, property](CAccount& session) {
            const CApiHandlePtr handle = session.getApiHandle();
            return handle ? ReadServedProperty(handle.get(), path, property) : QByteArray();
        },
        [self, guard, ticket](QByteArray text) {
            if (self && guard && ticket == self->m_destinations)
                guard->showHtml(text);
        },
        [self] {
            if (self)
                Q_EMIT self->readerShown(false);
        });
    if (!started)
        Q_EMIT readerShown(false);
}

// ---- Commands ---------------------------------------------------------------------------------------

void CHtmlPane::onButtonBar(QWidget* button)
{
    switch (button ? ViewCustom::tag(button) : 0) {
    case kTagForward: forward(); break;
    case kTagPrint: printView(); break;
    case kTagQuote: onQuote(); break;
    case kTagLiveComment: onLiveComment(); break;
    case kTagClose: onClose(); break;
    default: break;
    }
}

void CHtmlPane::getText(std::function<void(QString)> done)
{
    QWebEngineView* view = m_pCurrentBrowser;
    if (!view) {
        done({});
        return;
    }
    // The content view's own address is the program's; its page is the entry's reader text.
    const QString address = view == browser(kContent) && m_item ? m_originalUrl : view->url().toString();
    auto* page = qobject_cast<CGuardedWebPage*>(view->page());
    if (!page) {
        done({});
        return;
    }
    page->toHtml([done = std::move(done), address](const QString& html) {
        done(html.isEmpty() ? QString() : HtmlPaneText::pageWithBase(html, address));
    });
}

void CHtmlPane::forward()
{
    sendPage(getActiveTab() == kContent ? 0x44 : 0x14);
}

void CHtmlPane::sendPage(uint32_t flags)
{
    const auto& start = MainViewWindows::installed().startMessageEx;
    if (!start)
        return;
    const RSSItemPtr rss = std::dynamic_pointer_cast<CRSSItem>(m_item);
    const QString title = rss ? rss->getTitle() : QString();
    const QString feed = rss ? rss->getFeed() : QString();
    const int32_t time = rss ? rss->statusTime() : 0;
    QPointer<CHtmlPane> self(this);
    getText([self, start, title, feed, time, flags](QString body) {
        if (!self)
            return;
        NewMessageStart request = HtmlPaneText::forwardRequest(title, feed, time, body, flags & 0x40);
        request.flags = flags;
        start(request);
    });
}

void CHtmlPane::onQuote()
{
    const auto& start = MainViewWindows::installed().startMessageEx;
    QWebEngineView* view = m_pCurrentBrowser;
    auto* page = view ? qobject_cast<CGuardedWebPage*>(view->page()) : nullptr;
    if (!start || !page || !m_worker)
        return;
    // The reader text's own address is the program's: the entry's page is the one quoted.
    const QString entryAddress = view == browser(kContent) && m_item ? m_originalUrl : QString();
    QPointer<CHtmlPane> self(this);
    const QString script = QStringLiteral(
        "(() => { const s = window.getSelection(); if (!s || s.rangeCount === 0 || s.isCollapsed) return null;"
        " const d = document.createElement('div'); for (let i = 0; i < s.rangeCount; ++i)"
        " d.appendChild(s.getRangeAt(i).cloneContents());"
        " return [d.innerHTML, s.toString(), document.title || '', document.URL || '']; })()");
    page->runScript(script, QWebEngineScript::ApplicationWorld, [self, entryAddress](const QVariant& result) {
        const QVariantList parts = result.toList();
        if (!self || parts.size() != 4 || parts.at(0).toString().isEmpty())
            return;
        QuoteRequest request;
        request.isHtml = true;
        request.text = HtmlPaneText::quotedSelection(parts.at(0).toString());
        request.plainText = parts.at(1).toString();
        request.pageTitle = parts.at(2).toString();
        request.pageAddress = entryAddress.isEmpty() ? parts.at(3).toString() : entryAddress;
        const QuoteSettings settings = CurrentQuoteSettings();
        request.templateName = settings.templateName;
        request.genericSubject = settings.genericSubject;
        struct Quoted
        {
            bool done = false;
            bool html = false;
            QString text;
            QString subject;
        };
        // The quote template is read from the server.
        self->m_worker->run<Quoted>(
            kReadPriority,
            [request, settings](CAccount&) {
                Quoted quoted;
                tag_PARSETEMPLATE_STRUCT record;
                quoted.done = DoQuoting(request, quoted.text, record, AccountTemplateLoader(settings.account), settings.htmlDefault,
                                        [](const QString& body) {
                                            QString page;
                                            GetHtmlNewBodyText(page, body);
                                            return page;
                                        });
                quoted.html = record.flags & kParseTemplateHtml;
                quoted.subject = record.setSubject.value_or(QString());
                return quoted;
            },
            [self](Quoted quoted) {
                const auto& start = MainViewWindows::installed().startMessageEx;
                if (!self || !quoted.done || !start)
                    return;
                NewMessageStart message;
                message.flags = 0x002 | (quoted.html ? 0x004 : 0);
                message.html = quoted.text;
                message.subject = quoted.subject;
                start(message);
            },
            [] {});
    });
}

void CHtmlPane::onLiveComment()
{
    // The composer has nothing to share in a chat yet: the page goes to it as forwarded.
    sendPage(kLiveCommentFlags);
}

void CHtmlPane::onClose()
{
    if (m_closeAction)
        m_closeAction();
}

void CHtmlPane::printView()
{
    QWebEngineView* view = m_pCurrentBrowser;
    if (!view)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    QPointer<QWebEngineView> target(view);
    connect(dialog, &QDialog::accepted, this, [target, printer] {
        if (!target)
            return;
        // The printer stays until the view has printed.
        auto* context = new QObject(target);
        QObject::connect(target, &QWebEngineView::printFinished, context, [printer, context](bool) { context->deleteLater(); });
        target->print(printer.get());
    });
    dialog->open();
}

void CHtmlPane::printToPdf(const QString& path, std::function<void(bool)> done)
{
    QWebEngineView* view = m_pCurrentBrowser;
    if (!view) {
        done(false);
        return;
    }
    auto* context = new QObject(this);
    connect(view->page(), &QWebEnginePage::pdfPrintingFinished, context, [context, done](const QString&, bool ok) {
        context->deleteLater();
        done(ok);
    });
    view->page()->printToPdf(path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)));
}

// ---- Installation -----------------------------------------------------------------------------------

void InstallHtmlPane(std::function<CAccount*()> session)
{
    MainViewPaneFactories::installed().htmlPane = [session](QWidget* parent) -> IHtmlPane* {
        return new CHtmlPane(session ? session() : nullptr, parent);
    };
}
