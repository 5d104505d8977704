#include "Client/WebViews/SafeWebPage.h"

#include "Client/ApplicationCommands.h"

#include <QFont>
#include <QFontInfo>
#include <QMetaMethod>
#include <QWebEngineSettings>

#include <QCoreApplication>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <malloc.h>

namespace {

// A closed page frees many megabytes in small blocks that the C library keeps for itself; one trim
// a moment after the last page of a burst went gives them back to the system.
void trimHeapSoon()
{
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1500);
        QObject::connect(timer, &QTimer::timeout, [] { ::malloc_trim(0); });
    }
    timer->start();
}

}  // namespace

CGuardedWebPage::CGuardedWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_rendererGone = true;
        const std::shared_ptr<const bool> alive = aliveToken();
        rendererEnded();
        if (*alive)
            answerWaiting();
    });
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_rendererGone = false; });
}

CGuardedWebPage::~CGuardedWebPage()
{
    retire();
    if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread())
        trimHeapSoon();
}

void CGuardedWebPage::retire()
{
    if (!*m_alive)
        return;
    *m_alive = false;
    // The engine's own signals (names starting "_q_") and QObject's stay: Qt unbinds the view and
    // clears its guards through them.
    const QMetaObject* type = metaObject();
    for (int i = QObject::staticMetaObject.methodCount(); i < type->methodCount(); ++i) {
        const QMetaMethod signal = type->method(i);
        if (signal.methodType() == QMetaMethod::Signal && !signal.name().startsWith("_q_"))
            QObject::disconnect(this, signal, nullptr, QMetaMethod());
    }
}

void CGuardedWebPage::runScript(const QString& code, quint32 worldId, std::function<void(const QVariant&)> done)
{
    if (!*m_alive)
        return;
    if (const std::optional<uint64_t> call = awaitAnswer(std::move(done)))
        runJavaScript(code, worldId, [this, alive = aliveToken(), call = *call](const QVariant& result) {
            // Alive means the page is whole: it retires first thing in its destructor.
            if (*alive)
                answer(call, result);
        });
}

void CGuardedWebPage::toHtml(std::function<void(const QString&)> done) const
{
    if (!*m_alive)
        return;
    auto html = [done = std::move(done)](const QVariant& text) {
        if (done)
            done(text.toString());
    };
    if (const std::optional<uint64_t> call = awaitAnswer(std::move(html)))
        QWebEnginePage::toHtml([this, alive = aliveToken(), call = *call](const QString& text) {
            if (*alive)
                answer(call, text);
        });
}

std::optional<uint64_t> CGuardedWebPage::awaitAnswer(std::function<void(const QVariant&)> done) const
{
    const uint64_t call = ++m_calls;
    if (done)
        m_waiting.emplace(call, std::move(done));
    if (!m_rendererGone)
        return call;
    QMetaObject::invokeMethod(const_cast<CGuardedWebPage*>(this), [this] { answerWaiting(); }, Qt::QueuedConnection);
    return std::nullopt;
}

void CGuardedWebPage::answer(uint64_t call, const QVariant& result) const
{
    const auto waiting = m_waiting.find(call);
    if (waiting == m_waiting.end())
        return;
    const std::function<void(const QVariant&)> done = std::move(waiting->second);
    m_waiting.erase(waiting);
    done(result);
}

void CGuardedWebPage::answerWaiting() const
{
    // An answer may end the page's owner, and the page with it.
    const std::shared_ptr<const bool> alive = aliveToken();
    for (const auto& [call, done] : std::exchange(m_waiting, {})) {
        if (!*alive)
            return;
        done(QVariant());
    }
}

void UseDesktopSansAsStandardFont(QWebEnginePage& page)
{
    QFont sans;
    sans.setStyleHint(QFont::SansSerif);
    sans.setFamilies({QStringLiteral("sans-serif")});
    page.settings()->setFontFamily(QWebEngineSettings::StandardFont, QFontInfo(sans).family());
}

void RetireWebPages(QObject* owner)
{
    if (!owner)
        return;
    if (auto* page = qobject_cast<CGuardedWebPage*>(owner))
        page->retire();
    for (CGuardedWebPage* page : owner->findChildren<CGuardedWebPage*>())
        page->retire();
}

CSafeWebPage::CSafeWebPage(ViewRole role, QObject* parent)
    : CGuardedWebPage(WebProfile(), parent)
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

CSafeWebPage::~CSafeWebPage()
{
    // Before the members go: nothing of the page may answer from here on.
    retire();
    WebSchemes()->remove(m_token);
    WebGuard()->allowRemotePictures(m_token, false);
}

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

namespace {

// How long the rest of a long body waits at most for the pictures of its first screens.
constexpr int kRestOfBodyWaitMs = 400;

// Puts a body into a view that shows received content. A long body is laid out in two steps: first
// the nodes that fill two heights of the view, then, once their pictures are in and drawn, the rest.
// Laying out all of a long body first would hold the pictures of the first screen back for as long.
// An element too large to go in whole is entered: a shallow copy of it takes its children in the
// same way. Our timers do not run while page scripts are off, so the rest waits for pictures and
// frames, or for the view to ask for it (`qvWholeBody`).
const char kShowBodyScript[] = R"JS(
((html) => {
  const root = document.documentElement;
  const parsed = new DOMParser().parseFromString('<!DOCTYPE html>' + html, 'text/html');
  const show = window.qvShowing = { path: [], done: false };
  root.replaceChildren(parsed.head, parsed.body.cloneNode(false));
  const enter = (node) => node.nodeType === 1 && node.namespaceURI === 'http://www.w3.org/1999/xhtml' &&
    node.firstChild && !/^(svg|math|select|textarea|picture|video|audio|object|template|style|script)$/.test(node.localName) &&
    node.textContent.length > 4096;
  // The height is looked at after every few nodes, and a bounded number of times, so that a body of
  // countless tiny nodes costs no more than a few layouts.
  let moved = 0, looks = 0;
  const full = (node) => {
    moved += node.textContent.length + 64;
    if (moved < 512) return false;
    moved = 0;
    return ++looks > 64 || root.scrollHeight > 2 * Math.max(window.innerHeight, 1);
  };
  const fill = (source, target) => {
    show.path.push([source, target]);
    while (source.firstChild) {
      const node = source.firstChild;
      if (enter(node)) {
        if (fill(node, target.appendChild(node.cloneNode(false)))) return true;
        node.remove();
        continue;
      }
      target.appendChild(node);
      if (full(node)) return true;
    }
    show.path.pop();
    return false;
  };
  if (!fill(parsed.body, document.body)) {
    show.done = true;
    return 1;
  }
  const finish = window.qvWholeBody = () => {
    if (show.done || window.qvShowing !== show) return;
    show.done = true;
    for (let i = show.path.length - 1; i >= 0; --i) {
      const [source, target] = show.path[i];
      if (i < show.path.length - 1) source.firstChild.remove();
      // All the children in one move: as the arguments of one call, a long body's were too many.
      const rest = source.ownerDocument.createRange();
      rest.selectNodeContents(source);
      target.append(rest.extractContents());
    }
    show.path = [];
  };
  const afterPaint = () => requestAnimationFrame(() => requestAnimationFrame(finish));
  const waiting = [...document.images].filter((i) => !i.complete && i.loading !== 'lazy');
  let left = waiting.length;
  if (!left) afterPaint();
  const settled = () => { if (--left === 0) afterPaint(); };
  for (const image of waiting) {
    image.addEventListener('load', settled, { once: true });
    image.addEventListener('error', settled, { once: true });
  }
  return 2;
})
)JS";

// The text as a script's string literal, made in one pass (as JSON, a long body took seconds).
QString scriptString(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case 0x2028: out += QLatin1String("\\u2028"); break;
        case 0x2029: out += QLatin1String("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

}  // namespace

void CSafeWebPage::putPendingHtml()
{
    if (!m_pending)
        return;
    QByteArray html = *std::exchange(m_pending, std::nullopt);
    if (html.isEmpty())
        html = QByteArrayLiteral("<head></head><body></body>");
    // innerHTML and the parser of our script run no script of the content, and the page's own world
    // has scripts off.
    const QString text = scriptString(QString::fromUtf8(html));
    const uint64_t show = ++m_shows;
    QString code;
    code.reserve(text.size() + qsizetype(sizeof kShowBodyScript) + 40);
    if (role() == ViewRole::Display)
        code.append(QLatin1String(kShowBodyScript)).append(QLatin1Char('(')).append(text).append(QLatin1Char(')'));
    else
        code.append(QLatin1String("document.documentElement.innerHTML = ")).append(text).append(QLatin1String("; 1"));
    runOwnScript(code, [this, show](const QVariant& done) {
        if (show != m_shows)
            return;
        // The rest of a long body goes in at the latest after the wait, also in a hidden view.
        if (done.toInt() == 2)
            QTimer::singleShot(kRestOfBodyWaitMs, this, [this, show] {
                if (show == m_shows)
                    runOwnScript(QLatin1String(kWholeBodyScript));
            });
        Q_EMIT shown(done.toInt() > 0);
    });
}

void CSafeWebPage::rendererEnded()
{
    // The document went with the renderer: the next body loads the page anew. A body that waited
    // for the page is told as not shown, as is the one going in (its script gets no answer).
    m_pageReady = false;
    m_pageLoading = false;
    if (m_pending) {
        m_pending.reset();
        Q_EMIT shown(false);
    }
}

void CSafeWebPage::triggerAction(WebAction action, bool checked)
{
    // The body waits for the view's own empty document. A stop of its load just after it began ended
    // it with no news at all (the body then never came), and a later one as failed, the body dropped.
    // A view's owners stop before each new body, to end the pictures of the one before.
    if (action == Stop && m_pageLoading)
        return;
    CGuardedWebPage::triggerAction(action, checked);
}

void CSafeWebPage::allowLocalFile(const QString& path) { WebSchemes()->allowLocalFile(m_token, path); }
void CSafeWebPage::allowItemPictures(const QString& itemStem) { WebSchemes()->allowItemPictures(m_token, itemStem); }
InsertedPictures CSafeWebPage::insertedPictures() const { return WebSchemes()->insertedPictures(m_token); }

void CSafeWebPage::runOwnScript(const QString& code, std::function<void(const QVariant&)> done)
{
    runScript(code, QWebEngineScript::ApplicationWorld, std::move(done));
}

std::function<void(const LinkAction&)>& CSafeWebPage::defaultLinkHandler()
{
    return ProgramLinkHandler();
}

bool CSafeWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    if (IsLinkScheme(SchemeOf(text))) {
        if (const std::optional<LinkAction> action = ParseLink(text)) {
            // A view that does not take its links itself leaves them to the program's handler.
            if (isSignalConnected(QMetaMethod::fromSignal(&CSafeWebPage::linkActivated)))
                Q_EMIT linkActivated(*action);
            else if (const auto& handler = defaultLinkHandler())
                handler(*action);
        }
        return false;
    }
    if (url.scheme() == QLatin1String(kViewScheme))
        return isMainFrame && m_pageLoading && url.host() == m_token && type != NavigationTypeLinkClicked;
    // A web address the user clicks opens in the desktop's browser; the page stays.
    if (type == NavigationTypeLinkClicked && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
        !CApplicationCommands::webSiteOpener()(url)) {
        // Told once the engine's navigation step is over; the box has its own loop.
        QTimer::singleShot(0, this, [address = url.toString()] { CApplicationCommands::tellNoBrowser(nullptr, address); });
    }
    return false;
}

QWebEnginePage* CSafeWebPage::createWindow(WebWindowType) { return nullptr; }
