#pragma once
// The chat window: stays on top, shows the conversation's history in a web view that runs only our
// own script (every text in it is escaped by the history), the participants' field until the
// conversation starts, and the input, where Return sends and Shift+Return starts a new line.
#include "Client/Chat/ChatController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CApplicationDelegate;
class CSafeWebPage;
class QLineEdit;
class QPlainTextEdit;
class QWebEngineView;

class CChatWindow : public QWidget, public IChatView
{
    Q_OBJECT
public:
    // The users of the server among the typed participants, in a new list of the session.
    using Resolver = std::function<std::unique_ptr<CApiAddresses>(const QString& typed)>;

    CChatWindow(CChatController* controller, Resolver resolver, QWidget* parent = nullptr);
    ~CChatWindow() override;

    QPlainTextEdit* input() const { return m_input; }
    QLineEdit* addressField() const { return m_field; }
    CSafeWebPage* historyPage() const { return m_page; }
    // The history's body as last handed to the web view.
    const QString& shownBody() const { return m_body; }

    // IChatView
    void showHistory(const QString& bodyHtml, bool scrollToEnd) override;
    QString inputText() const override;
    void setInputText(const QString& text) override;
    void setReadOnly(bool readOnly) override;
    void setAddressFieldHidden(bool hidden) override;
    void setCaption(const QString& caption) override;
    std::unique_ptr<CApiAddresses> addressFieldContacts() override;
    void sendFailed() override;

Q_SIGNALS:
    // The history's document is on screen (and scrolled when asked).
    void historyShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();

    QPointer<CChatController> m_controller;
    Resolver m_resolver;
    QLineEdit* m_field;
    QWebEngineView* m_history;
    CSafeWebPage* m_page;
    QPlainTextEdit* m_input;
    QString m_body;
    bool m_scrollPending = false;
};

// Chat in the running program: the session's notifier (registered with the account at logon), the
// "newChatConversation:" command and the main view's chat with a user open chat windows.
void InstallChatWindows(CApplicationDelegate& app);

// A new chat window of the session: with a conversation, its participants as caption; without one,
// the address field filled with `to` (may be empty). Registered with the session's notifier.
std::shared_ptr<CChatController> OpenChatWindow(CAccount& session, std::shared_ptr<CApiChatThread> thread,
                                                const QString& to = {});
