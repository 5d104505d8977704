#pragma once
// The message composer's window: the formatting bar, the header view with recipients, subject and
// type, the body and the attachment list, the status line with the composer's menu, in an editor
// window. Opening reads the edited message on the session's worker. The body with its formatting
// (CComposerBody) and the road of send and save (CComposerSendRoad) are parts of it, which share the
// edited message through the window's ComposerDocument; a reply marks its original only once the
// reply went out.
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/Composer/ComposerDocument.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/Composer/MessageEditorWindow.h"
#include "QVAPI/remote/SendRec.h"

#include <QWidget>

#include <functional>
#include <memory>

class CApiAttachments;
class CApiMailItem;
class CComposerBody;
class CComposerFormattingBar;
class CComposerSendRoad;
class QAction;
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

    CComposerBody& body() const { return *m_Body; }
    CComposerSendRoad& sendRoad() const { return *m_Road; }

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
    // A new message's whole body in place of the e-mail template (a quotation).
    void setInitialBody(const QString& html) { m_strInitialBody = html; }
    void addAttachmentFiles(const QStringList& files);

    // ---- sending, saving, closing (the send road) ----
    // These start the work and answer false: the composer asks its owner to close (finished) once
    // the work succeeded, and stays with a message when it failed.
    bool sendMessage() override;
    bool onFileSave() override;
    bool onClose() override;
    void closeAtEnd(bool ask, std::function<void(bool)> done) override;
    void setCloseEventOnEscape(bool on) override
    {
        if (detailView())
            detailView()->setCloseEventOnEscape(on);
    }
    // Called once a send or save went through; the owner then closes the composer.
    void setFinished(std::function<void()> finished) override { m_Document.finished = std::move(finished); }
    bool isBusy() const { return m_Document.busy; }

    // ---- the editor window's wishes ----
    QString getSubjectOfItem() const override { return m_Document.subject(); }
    bool isFormatHtml() const override;
    void setExternalMessageParameter(const QString& address, const QString& subject, int32_t type) override;
    void changeEditorForType(int32_t code) override;
    void onAttachmentsAdd() override;
    bool onOpenTextModules() override;
    void toggleEditMargin() override;
    void onUndo() override;
    void onRedo() override;
    void updateToolbarItems() override;
    void setDocumentDelegate(std::function<void()> reinitializeToolbar) override;

    // ---- the composer's menu ----
    // The rows of Cc and Bcc shown or hidden, and kept for the next composer.
    void toggleCc();
    void toggleBcc();
    // The checked marks of the composer's menu follow the body's format and the rows.
    void updateMenu();
    // Prints the message as it stands in the window (the viewers' print road, with its dialog).
    void doPrint();
    // The composer's menu (format and rows); its items carry their menu tags.
    QToolButton* menuButton() const { return m_MenuButton; }
    QAction* menuItem(int tag) const;

    // ---- the header view and the focus ring ----
    void onModified() override { m_Document.modified = true; }
    void onMessageEditorChangeType() override;
    // Moves the focus from the view with the tag one step round the ring; whether a view took it.
    bool changeKeyView(int32_t fromTag, int direction);

    CComposerFormattingBar* formattingBar() const { return m_ButtonBar; }
    CMessageEditDetailView* detailView() const { return m_Document.detail; }
    CContentDisplayText* editorView() const { return m_Document.editor; }
    CAttachmentListView* attachmentList() const { return m_Document.attachments; }
    std::shared_ptr<CApiMailItem> currentMessage() const { return m_Document.message; }
    bool isModified() const { return m_Document.modified; }

Q_SIGNALS:
    // The body and header are filled (after the message was read on the worker).
    void contentReady();
    // A send or save ended: ok, and the reason shown when not.
    void workEnded(bool ok, const QString& reason);

private:
    class BodyActions;
    struct Loaded;

    void resetEditorStates();
    void startFromArchive(int32_t editType, const TSendRec& record, uint32_t type, const QString& path, bool replyAll);
    void initializeContent(const Loaded& loaded);
    // The bar, attachments, focus and menu once the body shows the message; `focusBody` gives the
    // body the focus when it takes the first one.
    void contentLoaded(bool focusBody);
    void initializeMenu();
    void setRows(bool cc, bool bcc);
    QWidget* keyView(int32_t tag) const;

    // Declared first: the parts below refer to it until they go.
    ComposerDocument m_Document;
    CComposerFormattingBar* m_ButtonBar = nullptr;
    QToolButton* m_MenuButton = nullptr;
    std::unique_ptr<CComposerBody> m_Body;
    std::unique_ptr<CComposerSendRoad> m_Road;
    // What the body editor and the attachment list report, passed on to the composer's parts.
    std::unique_ptr<BodyActions> m_BodyActions;

    QString m_strInitialBody;
    bool m_IsEmbedded = true;
    bool m_ShouldAddHeaderOnReplyOrForward = false;
};

// The main view's message commands and the program's "mailto:", "sms:" and "fax:" links open
// composer windows of the session.
void InstallMessageComposer(std::function<CAccount*()> session);
// A new composer window for the link's message (type 1 e-mail, 2 fax, 4 SMS) to the target.
void OpenComposerForLink(int32_t messageType, const QString& target);
