#pragma once
// The send additions dialog: what goes with a fax besides its pages, a free text of additional lines
// (in which fax commands such as the broadcast list's "@@RND" are written) and a list of attachments.
// Its toolbar prints the text, inserts a text module, opens the attachments dialog and chooses a
// broadcast list; "Übernehmen" applies (result 1). While it is the active window its menu stands in
// the program's main menu under the item with tag 9029.
//
// The attachments dialog and the text-module dialog run through hooks when one is set (tests), and
// as themselves otherwise.
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/Base/Dialog.h"

#include <functional>
#include <memory>
#include <optional>

class CAccount;
class CApiAttachments;
class CSessionWorker;
class QPlainTextEdit;
class QTextDocument;
class QToolButton;

class CDialogSendAdditions : public CDialogBase, public CToolbarDelegate
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogSendAdditions");
    static inline const QString kToolbarLabel = QStringLiteral("DLG_SENDADDITIONS");
    static constexpr int kMenuTag = 9029;
    static constexpr int kMenuIndex = 2;
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 200;

    // Runs the attachments dialog with the list (null: none); the confirmed list, or nothing on Cancel.
    using AttachmentsDialog = std::function<std::optional<std::shared_ptr<CApiAttachments>>(
        QWidget* parent, const std::shared_ptr<CApiAttachments>& attachments)>;
    static AttachmentsDialog& attachmentsDialog();
    // Runs the text-module dialog for plain text; `insert` puts a module's text in while it is open.
    // The text of the module chosen with OK, or nothing.
    using TextModuleDialog =
        std::function<std::optional<QString>(QWidget* parent, const std::function<void(const QString&)>& insert)>;
    static TextModuleDialog& textModuleDialog();
    // Prints a document; the print dialog by default.
    using Printer = std::function<void(QTextDocument& document, QWidget* parent)>;
    static Printer& printer();

    explicit CDialogSendAdditions(CAccount& account);
    ~CDialogSendAdditions() override;

    void setText(const QString& text);
    void getText(QString& out) const;
    void setAttachments(std::shared_ptr<CApiAttachments> attachments) { mAttachments = std::move(attachments); }
    std::shared_ptr<CApiAttachments> copyAttachments() const { return mAttachments; }

    bool onDisplay() override;
    void windowDidBecomeKey() override;

    // Inserts the text at the selection; null does nothing.
    void insertTextModule(const QString* text);

    QPlainTextEdit* textView() const { return mTextView; }
    QToolButton* toolFile() const { return mToolFileAttach2; }
    // Whether a chosen document is still being examined on the server (tests wait for this).
    bool isBusy() const { return m_pending > 0; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    // Prints the text when the text view has the input focus.
    void print(QObject* sender);
    void openAttachmentDialog(QObject* sender);
    void openTextmoduleDialog(QObject* sender);
    // A document of the server's fax pictures, chosen in the graphics chooser, joins the attachments.
    void openFaxboxDocuments(QObject* sender);
    // Chooses the broadcast list of the text's "@@RND" command: another list rewrites the command (or
    // appends one at the very end), none removes it.
    void openBroadcastDialog(QObject* sender);

private:
    static CDialogBaseView* loadAdditionsLayout();
    void initializeToolbarItems();
    void initializeToolbar();
    // The menu of the attachment entries, the pop-up's and the main menu's.
    QMenu* newAttachMenu(const QString& title, QWidget* parent);

    CAccount& m_Account;
    CSessionWorker* m_worker;
    int m_pending = 0;
    QToolButton* mToolFileAttach2 = nullptr;
    QPlainTextEdit* mTextView = nullptr;
    std::shared_ptr<CApiAttachments> mAttachments;
};
