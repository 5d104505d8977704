#include "Client/WebViews/SafeWebPage.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineSettings>

CSafeWebPage::CSafeWebPage(ViewRole role, QObject* parent)
    : QWebEnginePage(WebProfile(), parent)
{
    m_source.role = role;
    m_token = WebSchemes()->add(m_source);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!m_pageLoading)
            return;
        m_pageLoading = false;
        m_pageReady = ok && url().host() == m_token;
        if (m_pageReady)
            putPendingHtml();
        else if (m_pending) {
            m_pending.reset();
            Q_EMIT shown(false);
        }
    });
}

CSafeWebPage::~CSafeWebPage() { WebSchemes()->remove(m_token); }

void CSafeWebPage::setSource(WebViewSource source)
{
    source.role = m_source.role;
    m_source = std::move(source);
    WebSchemes()->update(m_token, m_source);
}

void CSafeWebPage::showHtml(const QByteArray& html)
{
    m_pending = html;
    if (m_pageReady && url().host() == m_token) {
        putPendingHtml();
        return;
    }
    if (!m_pageLoading) {
        m_pageReady = false;
        m_pageLoading = true;
        load(QUrl(QStringLiteral("%1://%2/").arg(QLatin1String(kViewScheme), m_token)));
    }
}

void CSafeWebPage::putPendingHtml()
{
    if (!m_pending)
        return;
    QByteArray html = *std::exchange(m_pending, std::nullopt);
    if (html.isEmpty())
        html = QByteArrayLiteral("<head></head><body></body>");
    // innerHTML runs no script of the content, and the page's own world has scripts off.
    const QByteArray text = QJsonDocument(QJsonArray{QString::fromUtf8(html)}).toJson(QJsonDocument::Compact);
    const uint64_t show = ++m_shows;
    runOwnScript(QStringLiteral("document.documentElement.innerHTML = %1[0]; true").arg(QString::fromUtf8(text)),
                 [this, show](const QVariant& done) {
                     if (show == m_shows)
                         Q_EMIT shown(done.toBool());
                 });
}

void CSafeWebPage::allowLocalFile(const QString& path) { WebSchemes()->allowLocalFile(m_token, path); }

void CSafeWebPage::runOwnScript(const QString& code, std::function<void(const QVariant&)> done)
{
    const QPointer<CSafeWebPage> self(this);
    runJavaScript(code, QWebEngineScript::ApplicationWorld, [self, done = std::move(done)](const QVariant& result) {
        if (self && done)
            done(result);
    });
}

bool CSafeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (IsLinkScheme(SchemeOf(text))) {
        if (const std::optional<LinkAction> action = ParseLink(text))
            Q_EMIT linkActivated(*action);
        return false;
    }
    if (url.scheme() == QLatin1String(kViewScheme))
        return isMainFrame && m_pageLoading && url.host() == m_token && type != NavigationTypeLinkClicked;
    // A web address the user clicks opens in the desktop's browser; the page stays.
    if (type == NavigationTypeLinkClicked && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* CSafeWebPage::createWindow(WebWindowType) { return nullptr; }
