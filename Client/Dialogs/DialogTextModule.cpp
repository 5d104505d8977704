/*
 * Shows the text modules of one archive in a list with a preview, and hands the chosen module's
 * text to the caller. A toolbar button or an initial path leads to insertFromArchive, which loads
 * the modules through the session worker; selecting a row then makes showPreview fetch its body
 * the same way. Both number their requests so that a late answer cannot replace a newer one.
 * getContent fetches the text to insert and runs a continuation, which either ends the dialog or
 * passes the text to the add callback. The functions at the end run the dialog modally for
 * different callers.
 */
#include "Client/Dialogs/DialogTextModule.h"

#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "Client/CustomControls/CustomCells.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/UserInitials.h"
#include "Client/SessionWorker.h"
#include "Common/PlainText.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiMailItems.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

const char* const kEditorSettings = "MessageEditor\\Settings";
// Stored per server name: the kind of archive that was active when a module was last inserted with
// closing.
const char* const kLastArchiveKey = "LastTextModuleArc";
// Path of the archive behind the alternative button, written by openArchiveDialog and read by
// onTxtmdlAlt.
const char* const kAlternativeKey = "PersonalTextModules";

const QString kInsertClose = QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE");
const QString kInsert = QStringLiteral("DLG_TEXTMODULE_INSERT");
const QString kGlobal = QStringLiteral("DLG_TEXTMODULE_GLOBAL");
const QString kPersonal = QStringLiteral("DLG_TEXTMODULE_PERSONAL");
const QString kAlternative = QStringLiteral("DLG_TEXTMODULE_ALTERNATIVE");
const QString kArchiveItem = QStringLiteral("DLG_TEXTMODULE_ARCHIVE");

// Supplies the identifier of the single column as header data under Qt::UserRole; other requests
// go to the base model.
class TextModuleModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
            return CTextModuleList::kColumn;
        return CBaseTableModel::headerData(section, orientation, role);
    }
};

// Module texts come from the server: the preview fetches nothing they refer to.
class ModulePreview : public QTextBrowser
{
public:
    explicit ModulePreview(QWidget* parent) : QTextBrowser(parent) { setDocument(new PlainText::SealedDocument(this)); }
};

// The object names given here are the ones the dialog's constructor looks up with findChild, so
// the two places have to change together.
CDialogBaseView* buildTextModuleView()
{
    auto* view = new CDialogBaseView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, view);
    auto* list = named(CBaseTableView::create<CTextModuleList>(split), "mTextModuleList");
    list->setMinimumSize(CTextModuleList::kColumnWidth + 20, 160);
    auto* preview = named(new ModulePreview(split), "mEmailPreview");
    // Module texts are shown, never followed.
    preview->setOpenLinks(false);
    preview->setOpenExternalLinks(false);
    preview->setMinimumHeight(160);
    split->addWidget(list);
    split->addWidget(preview);
    layout->addWidget(split);
    view->adjustSize();
    return view;
}

// The body of a module as the preview shows it: its text and whether that is HTML.
struct Preview
{
    QString text;
    int32_t type = 0;
};

// Result of loading an archive. The flag opened tells an archive that could not be had from one
// that is merely empty: only the second replaces the list.
struct Loaded
{
    bool opened = false;
    std::vector<std::shared_ptr<CApiMailItem>> modules;
    QString displayPath;
};

}  // namespace

// ---- list -------------------------------------------------------------------------------------------

CTextModuleList::CTextModuleList(QWidget* parent) : CBaseTableView(parent, new TextModuleModel) {}

void CTextModuleList::initializeList()
{
    auto* cell = new CToolbarImageWithTextFieldCell(this);
    cell->setImageToolbar(kSheetSymbols);
    cell->setImageIndex(kRowImage);
    setUpSingleColumn(cell, kColumnWidth);
}

// Row n of the view stands for m_modules[n]. A null module therefore still gets a row, with an
// empty subject, since skipping it would shift the modules after it.
void CTextModuleList::setModules(std::vector<std::shared_ptr<CApiMailItem>> modules)
{
    m_modules = std::move(modules);
    removeAllItems();
    QList<QVariant> rows;
    for (const auto& module : m_modules)
        rows.append(module ? module->subject() : QString());
    addItems(rows);
    clearSelection();
}

// Gives null for a row out of range, including the -1 that selectedRow returns without a
// selection, so callers need only one check.
std::shared_ptr<CApiMailItem> CTextModuleList::moduleAt(int row) const
{
    return row >= 0 && size_t(row) < m_modules.size() ? m_modules[size_t(row)] : nullptr;
}

// If several rows are selected, the first of the set counts.
int CTextModuleList::selectedRow() const
{
    const IndexSet rows = selectedRowIndexes();
    return rows.empty() ? -1 : int(*rows.begin());
}

// ---- dialog -----------------------------------------------------------------------------------------

CDialogBaseView* CDialogTextModule::loadTextModuleLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildTextModuleView);
    return loadLayout(kLayout);
}

CDialogTextModule::CDialogTextModule(CAccount& account)
    : CDialogBase(loadTextModuleLayout(), Setup{kLayout, DialogFlag::StatusStrip, {},
                                                DialogWindowFlag::Closable | DialogWindowFlag::Resizable}),
      m_Account(account),
      m_worker(new CSessionWorker(this))
{
    m_worker->setSession(&account);
    mTextModuleList = view()->findChild<CTextModuleList*>(QStringLiteral("mTextModuleList"));
    mEmailPreview = view()->findChild<QTextBrowser*>(QStringLiteral("mEmailPreview"));
    window()->setTitle(text("IDD_DLG_TEXTMODULES"));
    // A click asks for the preview even when it leaves the selection as it was. When it also
    // changes the selection, two requests are made and the later one wins.
    connect(mTextModuleList, &QAbstractItemView::clicked, this, [this] { updateSelItem(); });
    connect(mTextModuleList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { showPreview(); });
    connect(mTextModuleList, &QAbstractItemView::doubleClicked, this, [this] { onTxtmdlAltAndClose(); });
}

CDialogTextModule::~CDialogTextModule() = default;

// The toolbar has to be in place before an archive is opened, because updateToolbarItems looks up
// its buttons through the window. An initial path takes precedence over the remembered kind, and a
// stored value that is neither Alternative nor Personal opens the global modules.
bool CDialogTextModule::onDisplay()
{
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    window()->setToolbar(toolbar);
    m_nArchive = uint32_t(GetServerProfileInt32(kEditorSettings, m_Account.getServerName(), kLastArchiveKey, Global));
    if (!mStrInitialArchive.isEmpty()) {
        insertFromArchive(std::nullopt, mStrInitialArchive);
        updateToolbarItems();
    } else if (m_nArchive == Alternative) {
        onTxtmdlAlt();
    } else if (m_nArchive == Personal) {
        onTxtmdlPersonal();
    } else {
        onTxtmdlGlobal();
    }
    return CDialogBase::onDisplay();
}

QStringList CDialogTextModule::toolbarDefaultItemIdentifiers(CToolbar*)
{
    // The insert button is left out for callers that take just one module and set no add callback.
    QStringList items{kInsertClose};
    if (!mHideAddButton)
        items << kInsert;
    items << kGlobal << kPersonal << kAlternative << kArchiveItem;
    return items;
}

QStringList CDialogTextModule::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar) << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

QAction* CDialogTextModule::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// Makes the three archive buttons act as one group: with m_nArchive at Personal, that button is
// checked and the other two are unchecked. An item that is absent or has no button as its view is
// skipped.
void CDialogTextModule::updateToolbarItems()
{
    const std::pair<const QString*, uint32_t> buttons[] = {{&kGlobal, Global}, {&kPersonal, Personal}, {&kAlternative, Alternative}};
    for (const auto& [identifier, kind] : buttons)
        if (auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(*identifier, false)))
            if (auto* button = qobject_cast<QAbstractButton*>(item->view())) {
                button->setCheckable(true);
                button->setChecked(m_nArchive == kind);
            }
}

// ---- archives ---------------------------------------------------------------------------------------

void CDialogTextModule::onTxtmdlGlobal()
{
    m_nArchive = Global;
    updateToolbarItems();
    insertFromArchive(uint32_t(SpecialArchive::SharedTextModules), QString());
}

void CDialogTextModule::onTxtmdlPersonal()
{
    m_nArchive = Personal;
    updateToolbarItems();
    insertFromArchive(uint32_t(SpecialArchive::TextModules), QString());
}

void CDialogTextModule::onTxtmdlAlt()
{
    m_nArchive = Alternative;
    updateToolbarItems();
    QString path;
    // An empty path means that no alternative archive has been chosen yet, so there is nothing to
    // load.
    m_Account.settings().getServerProfileString(kAlternativeKey, QString(), path);
    if (!path.isEmpty()) {
        insertFromArchive(std::nullopt, path);
        return;
    }
    mTextModuleList->clearSelection();
    showPreview();
}

// Opens any archive the user picks. The path is remembered only while the alternative kind is
// active; under Global or Personal it is loaded this once and the stored path stays as it was.
void CDialogTextModule::openArchiveDialog(QObject*)
{
    CDialogArchiveSelection chooser(&m_Account);
    if (chooser.runModal() != DialogResult::OK)
        return;
    const QString path = chooser.getSelectedPath();
    if (path.isEmpty())
        return;
    if (m_nArchive == Alternative)
        m_Account.settings().writeServerProfileString(kAlternativeKey, path);
    insertFromArchive(std::nullopt, path);
}

// Loads from the special archive if one is given, otherwise from the path. The first function does
// the session work and touches no widget; the second puts the result into the list.
void CDialogTextModule::insertFromArchive(std::optional<uint32_t> special, const QString& path)
{
    // Guards against answers that arrive late. If Global is request 1 and Personal request 2, the
    // answer to 1 finds m_fill at 2 and is dropped, so the global modules cannot appear under the
    // personal button.
    const uint64_t request = ++m_fill;
    m_worker->run<Loaded>(
        0,
        [special, path](CAccount& session) {
            Loaded loaded;
            const std::shared_ptr<CApiArchive> archive = special ? session.copySpecialArchive(SpecialArchive(*special))
                                                                 : session.copyArchiveFromID(path);
            if (!archive)
                return loaded;
            loaded.opened = true;
            archive->getFullPath(loaded.displayPath);
            if (const std::unique_ptr<CApiMailItems> items = archive->copyMailItems())
                for (uint32_t i = 0; i < items->getCount(); ++i)
                    if (auto module = std::dynamic_pointer_cast<CApiMailItem>(items->copyItemAtIndex(i)))
                        loaded.modules.push_back(std::move(module));
            return loaded;
        },
        [this, request](Loaded loaded) {
            if (request != m_fill)
                return;
            if (loaded.opened) {
                mTextModuleList->setModules(std::move(loaded.modules));
                if (QLabel* status = getStatusLabel())
                    status->setText(loaded.displayPath);
            }
            // Needed for an archive that did not open: the old rows and status text stay, but no
            // module remains chosen. After a successful load setModules has already cleared the
            // selection.
            mTextModuleList->clearSelection();
            showPreview();
        });
}

// ---- preview and content ----------------------------------------------------------------------------

void CDialogTextModule::updateSelItem()
{
    showPreview();
}

void CDialogTextModule::showPreview()
{
    // Counted up before the check for a module, so that clearing the preview also invalidates a
    // body still being fetched; otherwise it would show up in the emptied view.
    const uint64_t request = ++m_preview;
    const std::shared_ptr<CApiMailItem> module = mTextModuleList->moduleAt(mTextModuleList->selectedRow());
    if (!module) {
        mEmailPreview->clear();
        return;
    }
    m_worker->run<Preview>(
        1,
        [module](CAccount&) {
            Preview shown;
            // The type comes from the body and the text from the reformatting below. Without a
            // body the type keeps its initial value.
            if (const std::shared_ptr<CApiFormattedText> body = module->copyBodyText())
                shown.type = body->textType();
            ReformatHTMLTextEx(shown.text, module.get());
            return shown;
        },
        [this, request](Preview shown) {
            if (request != m_preview)
                return;
            // Server text: plain text stays plain; HTML is shown by a viewer that runs no scripts.
            if (shown.type == kPlainText)
                mEmailPreview->setPlainText(shown.text);
            else if (shown.type == kHtmlText)
                mEmailPreview->setHtml(shown.text);
            else
                mEmailPreview->setHtml(QStringLiteral(" "));
        });
}

// Reads the current selection, so callers can still use it after runModal has returned, as long as
// the dialog object exists.
std::shared_ptr<CApiMailItem> CDialogTextModule::copyMailItem() const
{
    return mTextModuleList->moduleAt(mTextModuleList->selectedRow());
}

// Fills mContentValue and mContentType, then calls the continuation. Without a selected module
// that happens before this method returns; with one it happens later, when the worker has
// delivered. Code that needs the content therefore belongs in the continuation, not after the
// call.
void CDialogTextModule::getContent(std::function<void()> then)
{
    const std::shared_ptr<CApiMailItem> module = copyMailItem();
    if (!module) {
        mContentValue.clear();
        mContentType = kPlainText;
        then();
        return;
    }
    // Copied here so that the work does not read a member of the dialog.
    const bool useHtml = mUseHtml;
    m_worker->run<Preview>(
        1,
        [module, useHtml](CAccount&) {
            Preview content;
            content.type = GetContent(module.get(), useHtml, content.text);
            return content;
        },
        [this, then = std::move(then)](Preview content) {
            mContentValue = content.text;
            mContentType = content.type;
            then();
        });
}

// The modal loop is ended only from the continuation, so contentValue and contentType are filled
// by the time runModal returns. With no row selected the result is still OK with empty content,
// which is why callers check copyMailItem when they need a module.
void CDialogTextModule::onTxtmdlAltAndClose()
{
    WriteServerProfileInt32(kEditorSettings, m_Account.getServerName(), kLastArchiveKey, int32_t(m_nArchive));
    getContent([this] { abortModal(DialogResult::OK); });
}

// Passes the text on and leaves the dialog open, so several modules can be added in a row.
void CDialogTextModule::onTxtmdlAdd()
{
    if (!mAddToDelegate)
        return;
    getContent([this] {
        // Checked again because this runs after the fetch, and calling an empty std::function
        // would throw.
        if (mAddToDelegate)
            mAddToDelegate(mContentValue);
    });
}

// ---- callers ----------------------------------------------------------------------------------------

bool RunTextModuleDialogForComposer(CAccount& account, const std::function<void(const QString&, int32_t)>& insertAtCaret,
                                    QString* pictureItem)
{
    CDialogTextModule dialog(account);
    dialog.hideAddButton(true);
    // Cancelling and confirming without a selected row both give null here, and so both return
    // false.
    const std::shared_ptr<CApiMailItem> module = dialog.runModal() == DialogResult::OK ? dialog.copyMailItem() : nullptr;
    if (!module)
        return false;
    // The file name is handed over before the insertion, so insertAtCaret can already rely on it.
    if (pictureItem)
        module->getTextFileName(*pictureItem);
    if (insertAtCaret)
        insertAtCaret(dialog.contentValue(), dialog.contentType());
    return true;
}

std::optional<QString> RunTextModuleDialogForAdditions(CAccount& account, const std::function<void(const QString&)>& insert)
{
    CDialogTextModule dialog(account);
    // This caller takes a bare string without a type, so the content is requested without HTML.
    dialog.setUseHtml(false);
    dialog.setAddtoDelegate(insert);
    if (dialog.runModal() != DialogResult::OK)
        return std::nullopt;
    // The add button sends its text through insert, while the text of the closing insert is only
    // returned. Confirming without a row gives an empty string, which differs from the nullopt of
    // a cancelled dialog.
    return dialog.contentValue();
}

// The stored function keeps a reference to the account, so the account must outlive its use. The
// choice carries the module's subject and text file name, not its body.
void InstallTextModuleChooser(CAccount& account)
{
    textModuleChooser() = [&account](QWidget*) -> std::optional<TextModuleChoice> {
        CDialogTextModule dialog(account);
        dialog.hideAddButton(true);
        if (dialog.runModal() != DialogResult::OK)
            return std::nullopt;
        const std::shared_ptr<CApiMailItem> module = dialog.copyMailItem();
        if (!module)
            return std::nullopt;
        TextModuleChoice choice;
        module->getSubject(choice.subject);
        module->getTextFileName(choice.textFileName);
        return choice;
    };
}
