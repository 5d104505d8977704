#pragma once
// A web page that shows received content safely: page scripts never run, nothing is loaded from the
// network, no window opens, and the program's link schemes ("mailto:", "sms:", "fax:", "phone:")
// become one action each instead of a navigation. What we do through the DOM runs in our own
// JavaScript world, which the page cannot reach.
#include "Client/WebViews/WebSchemes.h"

#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebEngineProfile;

// Run in our own world before a script that needs all of the body.
inline constexpr char kWholeBodyScript[] = "window.qvWholeBody && qvWholeBody()";

// How a web page ends. Qt WebEngine 6.4 answers a page's pending script callbacks (runJavaScript,
// toHtml) inside ~QWebEnginePage, with an invalid result, after the destructors of the classes
// derived from it have run and while a QPointer to the page is still set (it clears only in
// ~QObject). Signals the page emits then still reach receivers whose own destructors have finished:
// a widget deletes its children, the web views among them, in ~QWidget, after its members are gone.
// So every owner of a web view follows one pattern:
// - the first thing its destructor does is `RetireWebPages(this)` (or `retire()` on a page it holds
//   outside its children): every signal of the page is disconnected and its alive token turns false,
//   so that nothing of the page reaches anyone from then on, whenever the page itself goes;
// - script callbacks go through `runScript` / `toHtml` here, which check the alive token, never a
//   QPointer to the page;
// - a window that owns a web view is deleted once it closed, and its pages with it, so that their
//   renderer processes end; every page of received content shares the one profile of `WebProfile()`.
class CGuardedWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    CGuardedWebPage(QWebEngineProfile* profile, QObject* parent);
    ~CGuardedWebPage() override;

    // Disconnects every signal of the page and turns its alive token false. Idempotent.
    void retire();
    bool isRetired() const { return !*m_alive; }
    // True until the page retires; callbacks hold a copy and look at it before they touch anything.
    std::shared_ptr<const bool> aliveToken() const { return m_alive; }

    // `done` gets the result on the GUI thread, unless the page retired first. When the page's
    // renderer process ends, a script it did not answer, and one run before a new document of the
    // page loads, gets an invalid result: a dead renderer answers nothing.
    void runScript(const QString& code, quint32 worldId, std::function<void(const QVariant&)> done = {});
    void toHtml(std::function<void(const QString&)> done) const;
    // True from the end of the renderer process until a new document of the page starts to load.
    bool rendererGone() const { return m_rendererGone; }

protected:
    // Told first when the renderer process ended, before the scripts waiting are answered.
    virtual void rendererEnded() {}

private:
    // Notes who waits for a script's answer; nullopt when the renderer has gone and the answer
    // comes at once.
    std::optional<uint64_t> awaitAnswer(std::function<void(const QVariant&)> done) const;
    void answer(uint64_t call, const QVariant& result) const;
    void answerWaiting() const;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_rendererGone = false;
    mutable uint64_t m_calls = 0;
    mutable std::map<uint64_t, std::function<void(const QVariant&)>> m_waiting;
};

// Retires every guarded web page among the object's descendants (and the object itself when it is
// one): the first statement of the destructor of every owner of a web view.
void RetireWebPages(QObject* owner);

// Our own markup names families this system may lack ("Lucida Grande" of the chat's messages,
// "Courier New" of the editor's default style); on the page text in them falls back to the desktop's
// sans-serif face, as the rest of the program shows, not to the engine's serif default.
void UseDesktopSansAsStandardFont(QWebEnginePage& page);

class CSafeWebPage : public CGuardedWebPage
{
    Q_OBJECT
public:
    explicit CSafeWebPage(ViewRole role, QObject* parent = nullptr);
    ~CSafeWebPage() override;

    ViewRole role() const { return m_source.role; }
    // The token of the view's origin ("qvview://<token>").
    QString token() const { return m_token; }

    // What the view's own requests are answered with ("cid:" pictures, the shown item, the worker).
    void setSource(WebViewSource source);
    // Shows the HTML as the view's content under its own origin; `shown` follows once it is in the
    // document (its pictures load on from there). A display view gets a long body in two steps: what
    // fills its first screens, then the rest; our own scripts that read or change the body first put
    // the rest in (`kWholeBodyScript`).
    void showHtml(const QByteArray& html);
    // Lets an editor show a local picture its user inserted; it may leave with the editor's message.
    void allowLocalFile(const QString& path);
    // The attachment pictures of a stored item the user brought into the editor may leave with it.
    void allowItemPictures(const QString& itemStem);
    InsertedPictures insertedPictures() const;
    // Runs a script in our own world; `done` gets its result on the GUI thread, unless the page retired.
    void runOwnScript(const QString& code, std::function<void(const QVariant&)> done = {});
    // What a "mailto:", "sms:", "fax:" or "phone:" link does in a view that takes none itself.
    static std::function<void(const LinkAction&)>& defaultLinkHandler();
    // A stop leaves the view's own empty document to load: the body waits for it.
    void triggerAction(WebAction action, bool checked = false) override;

Q_SIGNALS:
    void linkActivated(const LinkAction& action);
    void shown(bool ok);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void rendererEnded() override;

private:
    void putPendingHtml();

    WebViewSource m_source;
    QString m_token;
    // The view's document is an empty page of its origin, loaded once; what it shows is put into it
    // by our own script, which the engine takes far faster than a large document of a scheme.
    bool m_pageLoading = false;
    bool m_pageReady = false;
    std::optional<QByteArray> m_pending;
    uint64_t m_shows = 0;
};
