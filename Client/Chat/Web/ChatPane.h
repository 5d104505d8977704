#pragma once
// The live-comment pane of the reading pane: the comments on the shown mail in a web view that runs
// only our script (every text in it escaped by the history), newest on top, and an input above them
// that grows with its text, where Return sends. The pane's conversation is started when the reading
// pane first opens it; a comment that arrives while it is closed opens it.
#include "Client/Chat/ChatController.h"
#include "Client/ClientContentViews/MessageViewPreview.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CSafeWebPage;
class QPlainTextEdit;
class QWebEngineView;

class CChatPane : public QWidget, public IChatView, public PreviewChat::IPane
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    CChatPane(CAccount& session, CMessageViewPreview* preview);
    ~CChatPane() override;

    CChatController* controller() const { return m_controller.get(); }
    QPlainTextEdit* input() const { return m_input; }
    CSafeWebPage* historyPage() const { return m_page; }
    const QString& shownBody() const { return m_body; }

    // PreviewChat::IPane
    QWidget* widget() override { return this; }
    bool hasThread() const override;
    void startChat(const std::shared_ptr<CApiMessageItem>& item) override;

    // IChatView
    void showHistory(const QString& bodyHtml, bool scrollToEnd) override;
    QString inputText() const override;
    void setInputText(const QString& text) override;
    void setReadOnly(bool readOnly) override;
    void setAddressFieldHidden(bool) override {}
    void setCaption(const QString&) override {}
    std::unique_ptr<CApiAddresses> addressFieldContacts() override;
    void sendFailed() override;

Q_SIGNALS:
    void historyShown();
    // The mail's conversation and its stored comments are in (false: none could be started).
    void chatStarted(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    CAccount& m_session;
    QPointer<CMessageViewPreview> m_preview;
    std::shared_ptr<CChatController> m_controller;
    QWebEngineView* m_history;
    CSafeWebPage* m_page;
    QPlainTextEdit* m_input;
    bool m_settingInput = false;
    QString m_body;
    bool m_starting = false;
};

// The reading panes of the program get their live-comment panes, and ask the server for topics.
void InstallChatPanes();
