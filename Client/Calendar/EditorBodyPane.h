#pragma once
// The body of the appointment and task editors with the item's attachment list under it, in a grey
// frame. It shows both from the item, takes files (a single picture into an HTML body), text modules
// and the open panel's choice, and tells its owner of every change the user makes.
#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class CApiMailItem;
class CAttachmentListView;
class CComposerFormattingBar;
class IAppointmentBody;
class QSplitter;

class CEditorBodyPane : public QFrame
{
public:
    // `listName` names the attachment list (its object name).
    explicit CEditorBodyPane(const QString& listName, QWidget* parent = nullptr);
    ~CEditorBodyPane() override;

    IAppointmentBody* body() const { return m_Body; }
    CAttachmentListView* attachmentList() const { return m_AttachmentList; }

    // Shows the item's body (a new item's is HTML) and the attachments read with it; the list is
    // then unchanged.
    void load(const std::shared_ptr<CApiMailItem>& item);
    // Files for the attachment list; a single picture goes into an HTML body.
    void addAttachmentFiles(const QStringList& files);
    // The open panel, not waited for; the chosen files go to `addAttachmentFiles`.
    void chooseAttachments();
    // A text module at the caret, in the body's format; false when no dialog is installed.
    bool openTextModules();
    void insertTextModule(const QString& text, bool html);
    // The formatting bar over the body: shown for an HTML body that can format, its buttons working
    // while the body has the focus. `editor` is the view that holds the pane and the bar.
    void useFormattingBar(CComposerFormattingBar* bar, QWidget* editor);
    bool formattingEnabled() const { return m_formatting; }

    // A change by the user: typing, a text module, an attachment added or deleted.
    std::function<void()> onModified;

    // Installed by the program: the text-module dialog, which hands back a module's text and whether
    // it is HTML. Empty: the command has no dialog.
    using TextModuleDialog =
        std::function<void(QWidget* parent, std::function<void(const QString& text, bool html)> insert)>;
    static TextModuleDialog& textModuleDialog();

private:
    class AttachmentActions;
    void changed();
    void showListIfAny();
    void setFormattingEnabled(bool on);
    void showFormattingBar();

    QSplitter* m_SplitView = nullptr;
    IAppointmentBody* m_Body = nullptr;
    CAttachmentListView* m_AttachmentList = nullptr;
    std::unique_ptr<AttachmentActions> m_AttachmentActions;
    std::shared_ptr<CApiMailItem> m_item;
    QPointer<CComposerFormattingBar> m_bar;
    bool m_barAttached = false;
    bool m_formatting = false;
    QMetaObject::Connection m_focusWatch;
};
