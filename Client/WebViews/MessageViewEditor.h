#pragma once
// The message composer: the header view with recipients, subject and type, the body editor and the
// attachment list, in an editor window. Opening reads the edited message on the session's worker;
// sending and saving take the body from the editor once, and the item is written on the worker
// while the window keeps painting. A send or save that fails keeps the composer as it was and says
// why; a reply marks its original only once the reply went out.
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/ClientEditorViews/MessageEditDetailView.h"
#include "Client/ClientEditorViews/MessageEditorWindow.h"
#include "QVAPI/remote/SendRec.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CAccount;
class CApiArchive;
class CApiAttachments;
class CApiMailItem;
class CAttachmentListView;
class CComposerFormattingBar;
class CContentDisplayText;
class CSessionWorker;
class CTemplateInfo;
class QLabel;
class QAction;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolButton;

// Places where the composer hands over to dialogs that live elsewhere. Each starts its dialog and
// answers through the callback; an empty one leaves the composer's simple stand-in in place.
struct ComposerSeams
{
    // The attachments dialog: the composer's attachments go in, the confirmed list comes back in its
    // order (nothing on Cancel).
    std::function<void(QWidget* composer, const std::shared_ptr<CApiAttachments>& attachments,
                       std::function<void(const std::shared_ptr<CApiAttachments>& edited)> done)>
        attachmentsDialog;
    // The text-module dialog: the text to insert at the caret (plain, or HTML with `html`).
    std::function<void(QWidget* composer, bool html, std::function<void(const QString& text)> done)> insertTextModule;
    // The e-form chooser: the form's text to insert at the caret (plain, or HTML with `html`).
    std::function<void(QWidget* composer, bool html, std::function<void(const QString& text)> done)> chooseEForm;
    static ComposerSeams& installed();
};

class CMessageViewEditor : public QWidget, public IDocumentEditorComposer, public IMessageEditDetailActions
{
    Q_OBJECT
public:
    // The session the composer reads and writes through; `embedded` in the main window.
    CMessageViewEditor(CAccount* session, bool embedded, QWidget* parent = nullptr);
    ~CMessageViewEditor() override;

    // ---- starting an edit ----
    QWidget* widget() override { return this; }
    void startEditorNew() override;
    void startEditor(const TSendRec& record, uint32_t type, const QString& path) override;
    bool startEditorReply(const TSendRec& record, uint32_t type, const QString& path, bool replyAll) override;
    void startEditorForward(const TSendRec& record, uint32_t type, const QString& path) override;
    void startEditorForwardFax(const TSendRec& record, const QString& path) override;
    void startEditorForwardVoice(const TSendRec& record, const QString& path) override;
    // A new mail reporting the task's status to whoever sent the task.
    void startEditorStatus(const TSendRec& task, const QString& path) override;
    void addFaxAttachment(int32_t recordNo, const QString& path, const TSendRec& record) override;
    void addVoiceAttachment(int32_t recordNo, const QString& path, const TSendRec& record) override;
    // Prepared content of a new message: HTML put at the caret once the body has loaded.
    void setStrPostHtml(const QString& html) { m_strPostHtml = html; }
    // A new message's whole body in place of the e-mail template (a quotation).
    void setInitialBody(const QString& html) { m_strInitialBody = html; }
    void addAttachmentFiles(const QStringList& files);

    // ---- sending, saving, closing ----
    // These start the work and answer false: the composer asks its owner to close (finished) once
    // the work succeeded, and stays with a message when it failed.
    bool sendMessage() override;
    bool onFileSave() override;
    bool onClose() override;
    // At the program's end: without `ask` a changed message goes into the drafts without a question.
    void closeAtEnd(bool ask, std::function<void(bool)> done) override;
    // Whether to go on with the subject: asks about an empty one while the preference wants it.
    bool checkSubject(const QString& subject);
    // Called once a send or save went through; the owner then closes the composer.
    void setFinished(std::function<void()> finished) override { m_Finished = std::move(finished); }
    bool isBusy() const { return m_Busy; }

    // ---- the editor window's wishes ----
    QString getSubjectOfItem() const override;
    bool isFormatHtml() const override;
    void setExternalMessageParameter(const QString& address, const QString& subject, int32_t type) override;
    void changeEditorForType(int32_t code) override;
    void onAttachmentsAdd() override;
    bool onOpenTextModules() override;
    void onInsertEForm();
    void toggleEditMargin() override;
    void onUndo() override;
    void onRedo() override;
    void updateToolbarItems() override;
    void setDocumentDelegate(std::function<void()> reinitializeToolbar) override;
    // The rows of Cc and Bcc shown or hidden, and kept for the next composer.
    void toggleCc();
    void toggleBcc();
    // The body switched between HTML and plain text after the user agreed.
    void changeEditorToHtmlText();
    void changeEditorToPlainText();
    // The checked marks of the composer's menu follow the body's format and the rows.
    void updateMenu();
    // The user's initials, or the text of the signature file, at the caret (Control+I).
    void onInsertInitials();
    // Prints the message as it stands in the window (the viewers' print road, with its dialog).
    void doPrint();
    // A copy of the message as the window shows it (subject, recipients, body, attachments), once the
    // body has given its text.
    void printableItem(std::function<void(std::shared_ptr<CApiMailItem>)> done);

    // ---- the header view and the body ----
    void onModified() override;
    void onMessageEditorChangeType() override;
    bool onAttachmentsDrop(const QStringList& files);
    void onAttachmentsDelete(const CMessageEditActions::Attachments& attachments);
    // The attachment list's Open (also its double click), Save and Properties.
    void onAttachmentsOpen(const CMessageEditActions::Attachments& attachments);
    void onAttachmentsSave(const CMessageEditActions::Attachments& attachments);
    void onAttachmentsProperties(const CMessageEditActions::Attachments& attachments);
    void onMessageEditorHtmlComplete();
    std::optional<bool> onMessageEditorChangeKeyView();
    void onMessageEditorEnableFormatingToolbar(bool enable);
    void contentEditorWebViewDidChangeSelection();
    void contentEditorWebViewDidChange();
    // Moves the focus from the view with the tag one step round the ring; whether a view took it.
    bool changeKeyView(int32_t fromTag, int direction);
    // The e-mail template at the caret (Control+1).
    void onInsertTemplateFile();
    CComposerFormattingBar* formattingBar() const { return m_ButtonBar; }
    // The composer's menu (format and rows); its items carry their menu tags.
    QToolButton* menuButton() const { return m_MenuButton; }
    QAction* menuItem(int tag) const;

    CMessageEditDetailView* detailView() const { return m_DetailView; }
    CContentDisplayText* editorView() const { return m_Editor; }
    CAttachmentListView* attachmentList() const { return m_AttachmentList; }
    std::shared_ptr<CApiMailItem> currentMessage() const { return m_CurrentMessage; }
    int32_t editType() const { return m_EditType; }
    bool isModified() const { return m_fModified; }
    // The message type code the send uses: the window's pop-up, else the header view's.
    int32_t messageTypeCode() const;

Q_SIGNALS:
    // The body and header are filled (after the message was read on the worker).
    void contentReady();
    // A send or save ended: ok, and the reason shown when not.
    void workEnded(bool ok, const QString& reason);

private:
    class BodyActions;
    struct Loaded;
    struct Outgoing;
    enum class Work { Send, Save, DraftAndClose };

    void resetEditorStates();
    void startFromArchive(int32_t editType, const TSendRec& record, uint32_t type, const QString& path, bool replyAll);
    void initializeContent(const Loaded& loaded);
    void loadNewTemplate();
    void showAttachments();
    void setBusy(bool busy, const QString& what);
    // `done` gets whether the send or save going on succeeded (the composer then closes).
    void whenWorkEnds(std::function<void(bool)> done);
    void initializeButtonBar();
    void initializeMenu();
    // Runs a script on the body after giving it the focus, then shows the state at the caret.
    void formatBody(const QString& script);
    void setRows(bool cc, bool bcc);
    void checkShowButtonBar();
    void enableFormattingButtons(bool enable);
    QWidget* keyView(int32_t tag) const;
    void finishWith(bool ok, const QString& reason);
    void fail(const QString& reason);
    // Takes the body from the editor once and runs the work.
    void takeBodyAndRun(Work work, QString senderLine, uint32_t sendFlags, QString targetPath = QString());
    // Saves into the archive at the path (empty: the item's own place, or the drafts folder on
    // closing); with `choose`, and for replies and forwards, the user picks the archive first.
    void doFileSaveInArchive(Work work, const QString& path, bool choose);
    void runOutgoing(Work work, std::shared_ptr<Outgoing> out);

    CAccount* m_Session = nullptr;
    CSessionWorker* m_Worker = nullptr;
    CMessageEditDetailView* m_DetailView = nullptr;
    CContentDisplayText* m_Editor = nullptr;
    CAttachmentListView* m_AttachmentList = nullptr;
    QSplitter* m_SplitView = nullptr;
    CComposerFormattingBar* m_ButtonBar = nullptr;
    QToolButton* m_MenuButton = nullptr;
    bool mEnabledFormatingButtons = false;
    QProgressBar* m_Progress = nullptr;
    // How far the work has written its attachments, in percent; -1 while unknown. Written by the
    // worker, read by the timer that shows it.
    std::shared_ptr<std::atomic<int>> m_WorkPercent;
    QTimer* m_ProgressTimer = nullptr;
    QLabel* m_Status = nullptr;
    std::unique_ptr<CTemplateInfo> m_pTemplateInfo;
    // What the body editor and the attachment list report, passed on to the composer.
    std::unique_ptr<BodyActions> m_BodyActions;
    std::function<void()> m_ReinitializeToolbar;
    std::function<void()> m_Finished;

    std::shared_ptr<CApiArchive> m_CurrentArchive;
    std::shared_ptr<CApiMailItem> m_CurrentMessage;
    TSendRec m_OrigSendRec{};
    QString m_strOrigArchive;
    QString m_strPostHtml;
    QString m_strInitialBody;
    int32_t m_EditType = -1;
    int32_t m_WindowType = -1;  // the editor window's type code; -1 while it has chosen none
    int32_t m_lOrigAttachCount = 0;
    bool m_IsEmbedded = true;
    bool m_ShouldAddHeaderOnReplyOrForward = false;
    bool m_fIsReply = false;
    bool m_fIsForward = false;
    bool m_fIsNewMessage = false;
    bool m_fModified = false;
    bool m_Busy = false;
    bool m_Loading = false;
    bool m_Closing = false;
};

// The main view's message commands and the program's "mailto:", "sms:" and "fax:" links open
// composer windows of the session.
void InstallMessageComposer(std::function<CAccount*()> session);
// A new composer window for the link's message (type 1 e-mail, 2 fax, 4 SMS) to the target.
void OpenComposerForLink(int32_t messageType, const QString& target);
