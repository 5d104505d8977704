#pragma once
// A web page that shows received content safely: page scripts never run, nothing is loaded from the
// network, no window opens, and the program's link schemes ("mailto:", "sms:", "fax:", "phone:")
// become one action each instead of a navigation. What we do through the DOM runs in our own
// JavaScript world, which the page cannot reach.
#include "Client/WebViews/WebSchemes.h"

#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <optional>

// Run in our own world before a script that needs all of the body.
inline constexpr char kWholeBodyScript[] = "window.qvWholeBody && qvWholeBody()";

class CSafeWebPage : public QWebEnginePage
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
    // Runs a script in our own world; `done` gets its result on the GUI thread, unless the page is gone.
    void runOwnScript(const QString& code, std::function<void(const QVariant&)> done = {});
    // What a "mailto:", "sms:", "fax:" or "phone:" link does in a view that takes none itself.
    static std::function<void(const LinkAction&)>& defaultLinkHandler();

Q_SIGNALS:
    void linkActivated(const LinkAction& action);
    void shown(bool ok);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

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
