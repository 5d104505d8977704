#include "Client/WebViews/SafeWebPage.h"

#include <QDesktopServices>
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
}

CSafeWebPage::~CSafeWebPage() { WebSchemes()->remove(m_token); }

void CSafeWebPage::setSource(WebViewSource source)
{
    source.role = m_source.role;
    source.html = m_source.html;
    m_source = std::move(source);
    WebSchemes()->update(m_token, m_source);
}

void CSafeWebPage::showHtml(const QByteArray& html)
{
    m_source.html = html;
    WebSchemes()->update(m_token, m_source);
    // A new path for every load, so that no cache answers with an older document.
    load(QUrl(QStringLiteral("%1://%2/%3").arg(QLatin1String(kViewScheme), m_token).arg(++m_loads)));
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
        return isMainFrame && url.host() == m_token && type != NavigationTypeLinkClicked;
    // A web address the user clicks opens in the desktop's browser; the page stays.
    if (type == NavigationTypeLinkClicked && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* CSafeWebPage::createWindow(WebWindowType) { return nullptr; }
