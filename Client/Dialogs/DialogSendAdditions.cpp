/*
 * Edits a free text and a list of attachments, which callers put in and take out with setText,
 * getText, setAttachments and copyAttachments. The constructor loads the layout, finds the
 * controls by object name and then builds the attachment menu and the toolbar. Their actions end
 * in the open methods, which run another dialog and afterwards change the text view or
 * mAttachments. A fax document takes a longer way: a worker job turns it into an attachment, a
 * callback adds it to the list, and m_pending counts the jobs under way. The broadcast list has no
 * field of its own, it is read from and written to the text.
 */
#include "Client/Dialogs/DialogSendAdditions.h"
#include "Client/Dialogs/Base/ModalLoop.h"

#include "Client/Account.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogBroadcast.h"
#include "Client/Dialogs/DialogSaveGraphic.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/MessageText.h"

#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QToolButton>

using namespace DialogKit;

namespace {

// The bare command name, as the text_ functions take it; the "@@" is added only where
// openBroadcastDialog appends a new command.
const QString kBroadcastCommand = QStringLiteral("RND");
const QString kPrintItem = QStringLiteral("DLG_SENDADDITIONS_PRINT");
const QString kTextModuleItem = QStringLiteral("DLG_SENDADDITIONS_SNIPLET");
const QString kAttachItem = QStringLiteral("DLG_SENDADDITIONS_FILE_ATTACH");
const QString kBroadcastItem = QStringLiteral("DLG_SENDADDITIONS_BROADCAST");
constexpr uint32_t kAttachmentsCell = 85;
constexpr uint32_t kFaxboxCell = 73;
// OK alone, with the warning icon.
constexpr quint32 kOkBox = 17;

// The cell is narrowed to 16 bits, which holds the two cells used here, 85 and 73; a number above
// 32767 would not fit.
QIcon sheetIcon(uint32_t cell)
{
    return QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImagewithToolbar(kSheetToolbar, int16_t(cell))));
}

// The object names given here must match those the constructor looks for, or its pointers stay
// null. The text view spans both columns and takes all spare height, while the stretch of column 1
// keeps the button at its own width on the left.
CDialogBaseView* buildAdditionsView()
{
    auto* view = new CDialogBaseView;
    auto* grid = new QGridLayout(view);
    grid->setContentsMargins(12, 10, 12, 8);
    auto* textView = named(new QPlainTextEdit(view), "mTextView");
    textView->setMinimumSize(440, 240);
    grid->addWidget(textView, 0, 0, 1, 2);
    auto* files = named(new QToolButton(view), "mToolFileAttach2");
    files->setIcon(sheetIcon(kAttachmentsCell));
    // The button has no action of its own, so a plain click has to open the menu.
    files->setPopupMode(QToolButton::InstantPopup);
    grid->addWidget(files, 1, 0, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    view->adjustSize();
    return view;
}

void printWithDialog(QTextDocument& document, QWidget* parent)
{
    // The printer must exist before the dialog, which writes the user's choices into it; nothing
    // is printed unless the dialog is accepted.
    QPrinter printer;
    QPrintDialog dialog(&printer, parent);
    if (ModalLoop::runDialog(&dialog))
        document.print(&printer);
}

}  // namespace

// One hook for the whole program, returned by reference so that assigning to the result installs
// it. It starts empty, which openAttachmentDialog tests before it calls.
CDialogSendAdditions::AttachmentsDialog& CDialogSendAdditions::attachmentsDialog()
{
    static AttachmentsDialog hook;
    return hook;
}

CDialogSendAdditions::TextModuleDialog& CDialogSendAdditions::textModuleDialog()
{
    static TextModuleDialog hook;
    return hook;
}

// Unlike the two hooks above, this one starts filled. Setting it to an empty function turns
// printing off, since print tests it first.
CDialogSendAdditions::Printer& CDialogSendAdditions::printer()
{
    static Printer hook = printWithDialog;
    return hook;
}

// Static because the constructor needs the view as an argument for its base class, before the
// members exist. The builder is registered only the first time; later dialogs load the layout by
// its name.
CDialogBaseView* CDialogSendAdditions::loadAdditionsLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildAdditionsView);
    return loadLayout(kLayout);
}

// The account is kept by reference and must outlive the dialog. The worker is created as a child
// of the dialog and gets its session before an action can start a job.
CDialogSendAdditions::CDialogSendAdditions(CAccount& account)
    : CDialogBase(loadAdditionsLayout(),
                  Setup{kLayout, DialogFlag::Yes, {{DialogFlag::Yes, QStringLiteral("Übernehmen")}},
                        DialogWindowFlag::Closable | DialogWindowFlag::Resizable}),
      m_Account(account),
      m_worker(new CSessionWorker(this))
{
    m_worker->setSession(&account);
    mTextView = view()->findChild<QPlainTextEdit*>(QStringLiteral("mTextView"));
    mToolFileAttach2 = view()->findChild<QToolButton*>(QStringLiteral("mToolFileAttach2"));
    window()->setTitle(text("IDD_ADDITIONS"));
    // The button is the menu's parent, so the menu is deleted with it.
    mToolFileAttach2->setMenu(newAttachMenu(QString(), mToolFileAttach2));
    initializeToolbarItems();
    initializeToolbar();
}

CDialogSendAdditions::~CDialogSendAdditions() = default;

// Builds the same two entries for the button's pop-up and for the main menu. The dialog is the
// context of both connections, so they are cut when it is destroyed, even if the menu itself still
// exists.
QMenu* CDialogSendAdditions::newAttachMenu(const QString& title, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    QAction* attachments = menu->addAction(sheetIcon(kAttachmentsCell), text("IDM_INSERT_ATTACHMENTS"));
    connect(attachments, &QAction::triggered, this, [this] { openAttachmentDialog(nullptr); });
    QAction* documents = menu->addAction(sheetIcon(kFaxboxCell), text("IDM_INSERT_FAXBOXDOCS"));
    connect(documents, &QAction::triggered, this, [this] { openFaxboxDocuments(nullptr); });
    return menu;
}

// ---- toolbar ---------------------------------------------------------------------------------------

void CDialogSendAdditions::initializeToolbarItems()
{
    // Has to run before initializeToolbar, because itemForItemIdentifier finds the items on the
    // window.
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
}

void CDialogSendAdditions::initializeToolbar()
{
    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    window()->setToolbar(toolbar);
    // Grows the window by the toolbar's preferred height, so that the text view need not give up
    // that room.
    window()->resize(window()->width(), window()->height() + toolbar->sizeHint().height());
}

QStringList CDialogSendAdditions::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return {kPrintItem, kTextModuleItem, kAttachItem, kBroadcastItem};
}

QStringList CDialogSendAdditions::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar) << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

// The window's lookup takes the opposite flag, hence the negation. The result is null when the
// item found is not a QAction.
QAction* CDialogSendAdditions::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// ---- text and attachments ----------------------------------------------------------------------------

void CDialogSendAdditions::setText(const QString& text)
{
    // Replaces the whole text and also resets the undo history.
    mTextView->setPlainText(text);
}

void CDialogSendAdditions::getText(QString& out) const
{
    out = mTextView->toPlainText();
}

void CDialogSendAdditions::insertTextModule(const QString* text)
{
    if (text)
        mTextView->insertPlainText(*text);
}

bool CDialogSendAdditions::onDisplay()
{
    window()->setMinimumSize(kMinimumWidth, kMinimumHeight);
    // Puts the cursor before the first character, so that typing or an inserted module begins
    // there, whatever was set before the dialog showed.
    QTextCursor start = mTextView->textCursor();
    start.movePosition(QTextCursor::Start);
    mTextView->setTextCursor(start);
    fitButtonKeepingRightEdge(getButton(DialogFlag::Yes));
    return CDialogBase::onDisplay();
}

// Builds a new menu each time the window becomes active, titled with the window's current title.
// It gets no parent here, unlike the pop-up's menu.
void CDialogSendAdditions::windowDidBecomeKey()
{
    MenuCustom::setSubmenuForTag(MenuCustom::mainMenu(), kMenuTag, newAttachMenu(window()->windowTitle(), nullptr),
                                 kMenuIndex);
}

// ---- toolbar operations ------------------------------------------------------------------------------

void CDialogSendAdditions::print(QObject*)
{
    if (mTextView->hasFocus() && printer())
        printer()(*mTextView->document(), window());
}

void CDialogSendAdditions::openAttachmentDialog(QObject*)
{
    std::optional<std::shared_ptr<CApiAttachments>> confirmed =
        attachmentsDialog() ? attachmentsDialog()(window(), mAttachments)
                            : RunAttachmentsDialog(m_Account, window(), mAttachments);
    // Only a filled optional counts as confirmed. Cancel leaves the list as it was, while a
    // confirmed null pointer is taken over and means no attachments.
    if (confirmed)
        mAttachments = std::move(*confirmed);
}

void CDialogSendAdditions::openFaxboxDocuments(QObject*)
{
    // Declared outside the block, so that name and path outlive the chooser, which is destroyed
    // before the job starts.
    QString file, name;
    {
        CDialogSaveGraphic chooser(m_Account, CDialogSaveGraphic::Graphics);
        // OK and "Senden" both take the chosen document.
        if (chooser.runModal() != DialogResult::OK || chooser.selectedFile() == CDialogSaveGraphic::kNoFile)
            return;
        name = chooser.selectedFile();
        // Plain joining: no separator is put between location and name here.
        file = chooser.location() + name;
    }
    // Counted before the job starts, so that a callback cannot take the count below zero. It goes
    // back down in the success callback, in the failure callback, or below when run refuses to
    // start.
    ++m_pending;
    const bool started = m_worker->run<std::shared_ptr<CApiAttachment>>(
        0,
        [file, name](CAccount& session) {
            // This list serves only to make the one attachment. The job works with copies of the
            // strings and the session it is handed and touches no member of the dialog, whose own
            // list is changed in the callback.
            auto made = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), session.getApiAccount());
            std::shared_ptr<CApiAttachment> attachment = made->newAddWithPath(file, QString());
            // Shown under its own name, not the server's path.
            if (attachment)
                attachment->changeFileName(name);
            return attachment;
        },
        [this, file](std::shared_ptr<CApiAttachment> attachment) {
            // Comes first so that the early return for a missing attachment is counted too.
            --m_pending;
            if (!attachment) {
                PelquinMessageBox(window(), QStringLiteral("IDS_FAXBOX_DOCUMENT_FAILED"), kOkBox, file, MessageBoxLevel::Normal);
                return;
            }
            if (!mAttachments)
                mAttachments = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), m_Account.getApiAccount());
            // Added in place. The list is shared, not copied, so whoever passed it to
            // setAttachments sees the new entry as well.
            mAttachments->addAttachmentsFromArray({attachment});
        },
        [this] { --m_pending; });
    if (!started)
        --m_pending;
}

void CDialogSendAdditions::openTextmoduleDialog(QObject*)
{
    // The pointer turns null when this dialog is destroyed, so a late call of insert does nothing
    // instead of reaching a deleted object.
    const QPointer<CDialogSendAdditions> self(this);
    const auto insert = [self](const QString& text) {
        if (self)
            self->insertTextModule(&text);
    };
    // Text can arrive in two ways: through insert while the module dialog is open, and as the
    // returned text once it is confirmed.
    const std::optional<QString> chosen = textModuleDialog() ? textModuleDialog()(window(), insert)
                                                             : RunTextModuleDialogForAdditions(m_Account, insert);
    if (chosen)
        insertTextModule(&*chosen);
}

void CDialogSendAdditions::openBroadcastDialog(QObject*)
{
    // Search, removal and replacement work on this copy; the view is written only after OK and
    // only when the command was changed.
    QString text = mTextView->toPlainText();
    CDialogBroadcast dialog(m_Account);
    QString current;
    // A negative result means that the text holds no such command; then the dialog opens without a
    // preset list.
    if (text_SearchCommand(text, kBroadcastCommand, current) >= 0)
        dialog.setBcastFile(current);
    if (dialog.runModal() != DialogResult::OK)
        return;
    const QString file = dialog.bcastFile();
    // OK without a list removes the command; a text that had none is left untouched.
    if (file.isEmpty()) {
        if (text_DeleteCommand(text, kBroadcastCommand) >= 0)
            mTextView->setPlainText(text);
        return;
    }
    // Zero means that an existing command was rewritten. With any other result the command is
    // appended below.
    if (text_ReplaceCommand(text, kBroadcastCommand, file) == 0) {
        mTextView->setPlainText(text);
        return;
    }
    // Going to the end also drops a selection, which insertPlainText would otherwise overwrite.
    // For an empty text and the list "list1" the result is "@@RND list1".
    QTextCursor end = mTextView->textCursor();
    end.movePosition(QTextCursor::End);
    mTextView->setTextCursor(end);
    mTextView->insertPlainText(QStringLiteral("@@%1 %2").arg(kBroadcastCommand, file));
}
