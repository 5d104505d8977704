#pragma once
// The attachments dialog: the files that go with a message, in an attachment list the user adds to
// (open panel or drop), deletes from, reorders, opens, saves and edits the names and comments of;
// and the attachment-properties dialog that edits one attachment's display name and comment. The
// rows of the list are the attachments: the caller hands a list in, runs the dialog and on OK takes
// a copy of the rows back; Cancel leaves the caller's list as it was.
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/Base/Dialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CAccount;
class CApiAccount;
class CApiAttachment;
class CApiAttachments;
class CAttachmentListView;
class QLabel;
class QLineEdit;

class CDialogAttachmentProperties : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogAttachmentProperties");

    CDialogAttachmentProperties();

    // Null stands for an empty text.
    void setDisplayName(const QString* name);
    void setDescription(const QString* description);
    QString getDisplayName() const;
    QString getDescription() const;

    QLabel* fileLabel() const { return mFileLabel; }
    QLabel* descriptionLabel() const { return mDescriptionLabel; }
    QLineEdit* fileEdit() const { return mFileEdit; }
    QLineEdit* descriptionEdit() const { return mDescriptionEdit; }

private:
    static CDialogBaseView* loadPropertiesLayout();

    QLabel* mFileLabel = nullptr;
    QLabel* mDescriptionLabel = nullptr;
    QLineEdit* mFileEdit = nullptr;
    QLineEdit* mDescriptionEdit = nullptr;
};

// Runs the properties dialog for the attachment. On OK the comment is taken over and the attachment
// renamed only when the name was changed. Whether the user chose OK.
bool EditAttachmentProperties(QWidget* parent, const std::shared_ptr<CApiAttachment>& attachment);

class CDialogAttachments : public CDialogBase, public CToolbarDelegate, public CMessageEditActions
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogAttachments");
    static inline const QString kToolbarLabel = QStringLiteral("DLG_ATTACHMENTS");
    // A list holds at most this many attachments.
    static constexpr int kMaxAttachments = 255;

    // What the dialog asks the desktop for; tests answer in its place. Each is optional.
    struct Desktop
    {
        // The files chosen in an open panel that starts in the folder; empty when cancelled.
        std::function<QStringList(const QString& startFolder)> openPaths;
        // The path chosen in a save panel; empty when cancelled.
        std::function<QString(const QString& startFolder, const QString& name)> savePath;
        // Opens a local file with its default application, or with the text editor; whether it started.
        std::function<bool(const QString& path, bool editor)> openFile;
    };
    static Desktop& desktop();

    // The attachments made here belong to the session's account.
    explicit CDialogAttachments(CAccount& account);
    ~CDialogAttachments() override;

    // Empties the list and adds every attachment of the given list (null: none), in order.
    void setAttachments(const std::shared_ptr<CApiAttachments>& attachments);
    // A new list on the account holding the rows' attachments in row order.
    std::shared_ptr<CApiAttachments> copyAttachments() const;

    CAttachmentListView* attachmentList() const { return mAttachmentList; }

    // The roads of Open and Save, also taken by the composer's attachment list: a private copy opened
    // with its application (the user was told when no copy came), and the save panel with the copy.
    static void openAttachment(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
                               const std::shared_ptr<CApiAttachment>& attachment, bool editor = false);
    static void saveAttachments(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
                                const Attachments& attachments);

    // ---- what the list and the toolbar ask for ----------------------------------------------------
    bool onAttachmentsDrop(const QStringList& files) override;
    void onAttachmentsOpen(const Attachments& attachments) override;
    void onAttachmentsSave(const Attachments& attachments) override;
    void onAttachmentsDelete(const Attachments& attachments) override;
    void onAttachmentsProperties(const Attachments& attachments) override;
    bool showsAttachmentProperties() const override { return true; }
    bool onModified() override { return true; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    void onAttachmentsAdd();
    // Each answers false when no row with an attachment is selected.
    bool onAttachmentsDeleteFromToolbar();
    bool onAttachmentsPropertiesFromToolbar();
    bool onAttachmentsSaveFromToolbar();
    // The selected rows one place up or down; the first row wraps to the end, the last to the start.
    bool onAttachmentsMoveUp();
    bool onAttachmentsMoveDown();
    // The selected attachment, copied into a private folder, opened with its default application or
    // with the text editor.
    bool onAttachmentsExecute();
    bool onAttachmentsOpenEditor();
    // The selected attachments' private copies go to the clipboard as files.
    bool onAttachmentsCopy();

private:
    static CDialogBaseView* loadAttachmentsLayout();
    Attachments selectedAttachments() const;
    // Copies the attachment into the private folder; the copy's path, or nothing (the user was told).
    static std::optional<QString> privateCopy(QWidget* parent, const std::shared_ptr<CApiAttachment>& attachment);
    bool openSelected(bool editor);
    // The attachment's private copy opened, or saved or left when it can run and the user says so.
    void openCopy(const std::shared_ptr<CApiAttachment>& attachment, bool editor);

    CAccount& m_Account;
    CAttachmentListView* mAttachmentList = nullptr;
};

// Runs the attachments dialog on the list (null: none): the confirmed list, or nothing on Cancel.
std::optional<std::shared_ptr<CApiAttachments>> RunAttachmentsDialog(CAccount& account, QWidget* parent,
                                                                     const std::shared_ptr<CApiAttachments>& attachments);
