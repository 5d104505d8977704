#pragma once
// The chat window: stays on top until its pin is clicked, shows the conversation's history in a web view that runs only our
// own script (every text in it is escaped by the history), the participants' field until the
// conversation starts, and the input, where Return sends and Shift+Return starts a new line.
#include "Client/Chat/ChatController.h"
#include "Client/CustomControls/CustomWindows.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CApplicationDelegate;
class CSafeWebPage;
class CContactUsersTokenField;
class QPlainTextEdit;
class QToolButton;
class QWebEngineView;

class CChatWindow : public CStayOnTopWindow, public IChatView
{
    Q_OBJECT
public:
    // The participants are chosen among the users of the session's server.
    CChatWindow(CChatController* controller, CAccount* session, QWidget* parent = nullptr);
    ~CChatWindow() override;

    QPlainTextEdit* input() const { return m_input; }
    CContactUsersTokenField* addressField() const { return m_field; }
    QToolButton* contactButton() const { return m_button; }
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
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();
    // At the place of the last chat window closed, on a screen.
    void placeWindow();

    QPointer<CChatController> m_controller;
    CWindowContentView* m_content;
    CContactUsersTokenField* m_field;
    QToolButton* m_button;
    QWebEngineView* m_history;
    CSafeWebPage* m_page;
    QPlainTextEdit* m_input;
    bool m_settingInput = false;
    QString m_body;
    bool m_scrollPending = false;
};

// Chat in the running program: the session's notifier (registered with the account at logon), the
// "newChatConversation:" command and the main view's chat with a user open chat windows.
void InstallChatWindows(CApplicationDelegate& app);

// A new chat window of the session: with a conversation, its participants as caption; without one,
// the address field filled with the address `to` (may be empty). Registered with the session's notifier.
std::shared_ptr<CChatController> OpenChatWindow(CAccount& session, std::shared_ptr<CApiChatThread> thread,
                                                const QString& to = {});
