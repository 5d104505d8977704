/*
 * Drives the address book dialog's content: browsing folders in the left list, moving rows to the
 * recipients on the right, and working on entries. Browsing methods hand load() a piece of server
 * work and a completion; the work gathers a Folder snapshot, and the completion fills the left
 * list through showArchive() or showFolder(). Each load() takes a new request number, so
 * overlapping reads resolve to the newest. Selection changes pass through itemChanged(), which
 * writes the text lines, and updateLayout(), which derives button states from the current
 * selection. setAccount() has to come before browsing, because it creates the worker that load()
 * needs.
 */
#include "Client/Dialogs/AddressView.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/AccountSettings.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ApiItem.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

using namespace DialogKit;

namespace {

// Profile keys under which showArchive() stores the path of the folder last shown and showBook()
// finds it again. Changing either text makes paths already stored under it unreachable.
constexpr const char* kPathPublic = "LastAddrArchivePathP";
constexpr const char* kPathPersonal = "LastAddrArchivePathS";
constexpr quint32 kTellFailure = DialogFlag::OK | MessageBoxFlag::IconError;

// Builds the short counter shown when there is no clicked row to describe: counter(0, 12) gives
// "0/12".
QString counter(long index, long count)
{
    return QStringLiteral("%1/%2").arg(index).arg(count);
}

}  // namespace

// What a folder shows, read off the window's thread.
struct CAddressView::Folder
{
    // Null when there was no folder to read. Completions test this field to tell a failed lookup
    // from a folder that is merely empty.
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiAddressBook> book;
    std::vector<std::shared_ptr<CApiArchive>> folders;
    bool isRoot = false;

    // Runs inside load()'s work function, so the calls that copy the book and the subfolders
    // happen there and the completion only has to build rows. A null archive yields a Folder with
    // empty fields instead of an error. Hidden subfolders are left out here, so no later step has
    // to filter them.
    static Folder read(const std::shared_ptr<CApiArchive>& archive)
    {
        Folder f;
        f.archive = archive;
        if (!archive)
            return f;
        f.book = archive->copyAddressBook();
        if (const std::shared_ptr<CApiArchives> below = archive->copyArchives())
            for (uint32_t i = 0; i < below->getCount(); ++i)
                if (const std::shared_ptr<CApiArchive> sub = below->copyItemAtIndex(i); sub && !sub->isHidden()) {
                    // Settled before it is stored, because the row made for this subfolder later
                    // uses its record.
                    settle(*sub);
                    f.folders.push_back(sub);
                }
        f.isRoot = archive->isRootArchive();
        settle(*archive);
        return f;
    }

    // Reads the folder's record here; one the server does not name is taken as empty, so that the
    // window's rows never ask the server for it again.
    static void settle(CApiArchive& archive)
    {
        if (!archive.getData())
            archive.setData(TSendRec());
    }
};

// Can be called again with another account: the worker is created once and then just gets the new
// session, as do both lists. The lists must already exist, since they are used without a check.
void CAddressView::setAccount(CAccount* account)
{
    m_Account = account;
    if (!m_worker)
        m_worker = new CSessionWorker(this);
    m_worker->setSession(account);
    mAddressesList->setSession(account);
    mToAddressesList->setSession(account);
}

// Shared path for reads that hold up the left list. `work` runs on the worker with the session and
// must not touch widgets or members; `done` gets its result and may. That is why callers capture
// paths and shared pointers by value in `work` and `this` only in `done`.
template <class R>
void CAddressView::load(std::function<R(CAccount&)> work, std::function<void(R)> done)
{
    // Raised even if the worker then does not start, so an answer still under way from an earlier
    // read is dropped in either case. With reads 4 and 5 pending, the answer to 4 finds m_request
    // at 5 and is ignored.
    const uint64_t request = ++m_request;
    setLoading(true);
    const bool started = m_worker && m_worker->run<R>(
        0, std::move(work),
        [this, request, done = std::move(done)](R answer) {
            // A replaced read must also leave the loading state alone, because that now belongs to
            // the newer read.
            if (request != m_request)
                return;
            // Loading ends before `done` runs, so the completion finds the list enabled and its
            // own updateLayout() has the last word on the buttons. It also lets a completion open
            // a modal dialog without leaving the list blocked behind it.
            setLoading(false);
            done(std::move(answer));
        },
        [this, request] {
            if (request == m_request)
                setLoading(false);
        });
    // Without a worker, or when it refuses the work, neither callback can be relied on to end the
    // loading state, so it is ended here.
    if (!started)
        setLoading(false);
}

void CAddressView::setLoading(bool loading)
{
    // The list and the buttons that read another folder wait; the recipients, Cancel and the window stay.
    m_loading = loading;
    mAddressesList->setEnabled(!loading);
    // The folder button is switched off directly but comes back through updateLayout(), since
    // whether it may be enabled depends on the selected row being a folder.
    if (loading)
        mFolderButton->setEnabled(false);
    else
        updateLayout();
}

void CAddressView::setParentDelegate(CDialogAddressbook* dialog)
{
    mParentDelegate = dialog;
}

void CAddressView::setSelectionType(int32_t type)
{
    m_selType = type;
    mAddressesList->setSelectionType(type);
    mToAddressesList->setSelectionType(type);
}

// Finds a button by its Qt object name among the view's descendants; the result is null when no
// button has that name.
QAbstractButton* CAddressView::button(const char* outlet) const
{
    return findChild<QAbstractButton*>(QString::fromLatin1(outlet));
}

// mParentDelegate is a QPointer and turns null when the dialog is destroyed, so this does nothing
// without a dialog.
void CAddressView::setToolbarItem(const char* identifier, bool enabled)
{
    if (mParentDelegate)
        mParentDelegate->setEnableToolbarItem(QString::fromLatin1(identifier), enabled);
}

void CAddressView::clearQuickFinder()
{
    if (mParentDelegate)
        mParentDelegate->clearQuickFinder();
}

// Applies the flags given to setExtendedFlags(), which therefore have to be set before the view is
// displayed. Flags of 6 (2 + 4) hide Cc and Bcc and leave To visible.
bool CAddressView::onDisplay()
{
    mToButton->setVisible(!(m_btnFlags & kHideTo));
    mCcButton->setVisible(!(m_btnFlags & kHideCc));
    mBccButton->setVisible(!(m_btnFlags & kHideBcc));
    return true;
}

// ---- presets and results -------------------------------------------------------------------------------

void CAddressView::setPreselected()
{
    const std::pair<std::vector<CApiAddressElement>*, uint32_t> presets[] = {
        {&mArrayTo, ADDRMARK_TO}, {&mArrayCc, ADDRMARK_CC}, {&mArrayBcc, ADDRMARK_BCC}};
    for (const auto& [array, mark] : presets)
        for (const CApiAddressElement& element : *array) {
            // The local user test comes first because a CApiLocalAddress also passes the plain
            // address test below and would otherwise get the row type of an ordinary entry.
            if (element.address && std::dynamic_pointer_cast<CApiLocalAddress>(element.address))
                mToAddressesList->addItem(element, ADDRROW_LOCAL_USER, mark);
            else if (element.address)
                mToAddressesList->addItem(element, ADDRROW_ENTRY, mark);
            // A folder among the recipients stays one; leaving it out would lose it at Apply.
            else if (element.archive)
                mToAddressesList->addArchiveItem(element.archive, mark, ADDRROW_FOLDER);
        }
    updateLayout();
}

// The To, Cc and Bcc arrays serve as presets and as result, so they are emptied first and a second
// call does not add to the first. Once the right list has rows, the selection on the left is
// ignored and arrayIndeterminate() stays empty. Rows without one of the three marks are not
// collected.
void CAddressView::collectAddresses()
{
    mArrayTo.clear();
    mArrayCc.clear();
    mArrayBcc.clear();
    mArrayIndeterminate.clear();
    if (mToAddressesList->itemCount() > 0) {
        for (const AddressListItemPtr& row : mToAddressesList->rows()) {
            if (row->sendFlag() == ADDRMARK_TO)
                mArrayTo.push_back(row->objectValue());
            else if (row->sendFlag() == ADDRMARK_CC)
                mArrayCc.push_back(row->objectValue());
            else if (row->sendFlag() == ADDRMARK_BCC)
                mArrayBcc.push_back(row->objectValue());
        }
        return;
    }
    // No recipient was marked, so the selection is returned without a To, Cc or Bcc role. The ".."
    // row is skipped because it stands for navigation, not for an address.
    for (const uint32_t index : mAddressesList->selectedRowIndexes())
        if (const AddressListItemPtr row = mAddressesList->rowAt(index); row && row->type() != ADDRROW_PARENT_FOLDER)
            mArrayIndeterminate.push_back(row->objectValue());
}

// ---- books and folders ---------------------------------------------------------------------------------

void CAddressView::showBook(uint16_t book)
{
    // Set before the read starts, because showArchive() and showFolder() consult it in the
    // completion to pick the profile key and to decide on the ".." row.
    mWhichAddressBook = book;
    clearQuickFinder();
    if (book == ADDRBOOK_LOCAL) {
        for (const char* item : {"DLG_ADDRESSBOOK_FOLDER_SELECT", "DLG_ADDRESSBOOK_UPPER_FOLDER", "DLG_ADDRESSBOOK_NEW_ADDRESS",
                                 "DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS",
                                 "DLG_ADDRESSBOOK_MARK_ADDRESS"})
            setToolbarItem(item, false);
        // The user list is not a folder. With no current archive, creating, editing, deleting and
        // going up return early while it is shown.
        mCurrentArchive.reset();
        m_fHasParentArchive = false;
        mAddressesList->clearList();
        load<std::shared_ptr<CApiLocalAddressBook>>(
            [](CAccount& session) {
                const std::shared_ptr<CApiAccount> api = session.getApiAccount();
                return api ? api->copyLocalAddressBook() : nullptr;
            },
            [this](std::shared_ptr<CApiLocalAddressBook> users) {
                mAddressesList->clearList();
                for (uint32_t i = 0; users && i < users->getCount(); ++i)
                    mAddressesList->addItem(CApiAddressElement{users->copyItemAtIndex(i), nullptr}, ADDRROW_LOCAL_USER);
                mAddressesList->sortRows();
                // Row 0 is passed to refresh the text line after refilling. If nothing is
                // selected, updateLayout() replaces that text at once with a counter such as
                // "0/12".
                itemChanged(0, 0);
                updateLayout();
            });
        return;
    }
    setToolbarItem("DLG_ADDRESSBOOK_FOLDER_SELECT", true);
    setToolbarItem("DLG_ADDRESSBOOK_NEW_ADDRESS", true);
    for (const char* item : {"DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS", "DLG_ADDRESSBOOK_MARK_ADDRESS"})
        setToolbarItem(item, false);
    mAddressesList->clearList();
    // The stored path is looked up here and handed to the work by value. Contacts have no stored
    // path and start at their special folder each time.
    QString saved;
    if (m_Account && book != ADDRBOOK_CONTACTS)
        m_Account->settings().getServerProfileString(book == ADDRBOOK_PUBLIC ? kPathPublic : kPathPersonal, QString(), saved);
    // Carries both possible outcomes back from the worker: a folder to browse or, when the server
    // offers no special folder for the public or personal book, a plain address book whose entries
    // are listed without subfolders.
    struct Book
    {
        Folder folder;
        std::shared_ptr<CApiAddressBook> fallback;
    };
    load<Book>(
        [book, saved](CAccount& session) {
            Book read;
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            std::shared_ptr<CApiArchive> archive;
            if (book == ADDRBOOK_CONTACTS) {
                archive = api ? api->copySpecialArchive(ApiArchiveType::QuickDial) : nullptr;
            } else if (!saved.isEmpty()) {
                archive = session.copyArchiveFromID(saved);
                // A saved folder the server no longer names is still shown, as an empty folder.
                if (!archive && api)
                    archive = std::make_shared<CApiArchive>(api, saved);
            } else if (api) {
                archive = api->copySpecialArchive(book == ADDRBOOK_PUBLIC ? ApiArchiveType::GlobalAddressBook
                                                                          : ApiArchiveType::PersonalAddresses);
                if (!archive)
                    read.fallback =
                        book == ADDRBOOK_PUBLIC ? api->copyGlobalAddressBook() : api->copyPersonalAddressBook();
            }
            read.folder = Folder::read(archive);
            return read;
        },
        [this](Book read) {
            // For contacts without a folder neither branch applies, and the list stays empty as it
            // was cleared above.
            if (read.folder.archive) {
                showArchive(read.folder);
            } else if (mWhichAddressBook != ADDRBOOK_CONTACTS) {
                mAddressesList->clearList();
                appendEntries(read.fallback.get());
                mAddressesList->sortRows();
            }
            itemChanged(0, 0);
            updateLayout();
        });
}

void CAddressView::changeArchive(const std::shared_ptr<CApiArchive>& archive)
{
    if (!archive)
        return;
    load<Folder>([archive](CAccount&) { return Folder::read(archive); },
                 [this](Folder folder) {
                     showArchive(folder);
                     itemChanged(0, 0);
                     updateLayout();
                 });
}

// A path that cannot be resolved leaves the list and the current folder as they were.
void CAddressView::changeArchivePath(const QString& path)
{
    load<Folder>([path](CAccount& session) { return Folder::read(session.copyArchiveFromID(path)); },
                 [this](Folder folder) {
                     if (!folder.archive)
                         return;
                     showArchive(folder);
                     itemChanged(0, 0);
                     updateLayout();
                 });
}

// Replaces the list's content with a folder whose archive must not be null; callers check that
// first. In the public and personal books the path is stored on every call, so going up or down
// also changes where the book opens next time.
void CAddressView::showArchive(const Folder& folder)
{
    if (m_Account && (mWhichAddressBook == ADDRBOOK_PUBLIC || mWhichAddressBook == ADDRBOOK_PERSONAL))
        m_Account->settings().writeServerProfileString(mWhichAddressBook == ADDRBOOK_PUBLIC ? kPathPublic : kPathPersonal,
                                            folder.archive->archivePath());
    mAddressesList->clearList();
    appendEntries(folder.book.get());
    showFolder(folder, true);
    mAddressesList->sortRows();
    clearQuickFinder();
}

void CAddressView::appendEntries(const CApiBaseAddressBook* book)
{
    mAddressesList->addEntriesFromAddressbook(book);
}

// Adds subfolder rows and makes the folder current, without clearing or sorting the list; callers
// do that. The ".." row is left out for a root folder, when addParentFolder is false, and in the
// contacts book for a path containing QDIAL in upper or lower case. The same path opened from the
// personal book does get the row.
void CAddressView::showFolder(const Folder& folder, bool addParentFolder)
{
    for (const std::shared_ptr<CApiArchive>& sub : folder.folders)
        mAddressesList->addArchiveItem(sub, ADDRMARK_NONE, ADDRROW_FOLDER);
    const bool quickDial = mWhichAddressBook == ADDRBOOK_CONTACTS &&
                           folder.archive->archivePath().contains(QStringLiteral("QDIAL"), Qt::CaseInsensitive);
    m_fHasParentArchive = !folder.isRoot && addParentFolder && !quickDial;
    if (m_fHasParentArchive) {
        // The ".." row holds the shown folder itself, not its parent. The parent is looked up by
        // upperFolderOf() when the row is used, which saves a server request for each folder
        // shown.
        mAddressesList->addArchiveItem(folder.archive, ADDRMARK_NONE, ADDRROW_PARENT_FOLDER);
        // Relies on the new row being the last one, which holds only until the caller sorts the
        // list. The name therefore has to be set before sortRows().
        mAddressesList->rowAt(mAddressesList->itemCount() - 1)->setShowName(QStringLiteral(".."));
    }
    mCurrentArchive = folder.archive;
    setToolbarItem("DLG_ADDRESSBOOK_UPPER_FOLDER", m_fHasParentArchive);
}

// ---- moving about --------------------------------------------------------------------------------------

void CAddressView::addItemToSelectedAddresses()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    const AddressListItemPtr row = selected.empty() ? nullptr : mAddressesList->rowAt(*selected.begin());
    if (!row)
        return;
    if (row->type() == ADDRROW_PARENT_FOLDER || row->type() == ADDRROW_FOLDER) {
        const std::shared_ptr<CApiArchive> target = row->objectValue().archive;
        if (row->type() == ADDRROW_FOLDER) {
            changeArchive(target);
            return;
        }
        upperFolderOf(target);
        return;
    }
    onBtnAddrselTo();
}

void CAddressView::upperFolder()
{
    if (mCurrentArchive)
        upperFolderOf(mCurrentArchive);
}

// Looks up the parent on the worker. If there is none, an empty Folder comes back and the present
// content stays, with only the texts and buttons refreshed.
void CAddressView::upperFolderOf(const std::shared_ptr<CApiArchive>& current)
{
    if (!current)
        return;
    load<Folder>(
        [current](CAccount&) {
            const std::shared_ptr<CApiArchive> parent = current->copyParentArchive();
            return parent ? Folder::read(parent) : Folder();
        },
        [this](Folder folder) {
            if (folder.archive)
                showArchive(folder);
            itemChanged(0, 0);
            updateLayout();
        });
}

// Replaces the first selected folder row by the folder's own entries and subfolders, while the
// other rows stay in the list. Passing false to showFolder() avoids another ".." row. That call
// also makes the opened folder the current one, so an entry created afterwards belongs to it.
void CAddressView::onBtnAddrselFolder()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    if (selected.empty())
        return;
    const uint32_t index = *selected.begin();
    clearQuickFinder();
    const AddressListItemPtr row = mAddressesList->rowAt(index);
    if (!row || row->type() != ADDRROW_FOLDER) {
        itemChanged(int(index), 0);
        updateLayout();
        return;
    }
    const std::shared_ptr<CApiArchive> archive = row->objectValue().archive;
    load<Folder>([archive](CAccount&) { return Folder::read(archive); },
                 [this, index, row](Folder folder) {
                     // The row read is still the one at its place: the list waited for the answer.
                     if (mAddressesList->rowAt(index) == row)
                         mAddressesList->removeItemAtIndex(index);
                     appendEntries(folder.book.get());
                     showFolder(folder, false);
                     mAddressesList->sortRows();
                     itemChanged(int(index), 0);
                     updateLayout();
                 });
}

// Filtering can change which row stands at which place, so the address line is cleared with -1
// instead of being refilled from an old row number.
void CAddressView::checkFilter(QWidget* field)
{
    mAddressesList->checkFilter(field);
    itemChanged(-1, 0);
}

// ---- moving rows between the lists ---------------------------------------------------------------------

void CAddressView::addAddresses(CAddressListView* source, CAddressListView* target, uint32_t mark, bool merge)
{
    // Indexes are gathered and removed in one call after the loop. Removing inside the loop would
    // shift the rows behind and make the remaining selected indexes point at the wrong ones.
    CBaseTableView::IndexSet moved;
    for (const uint32_t index : source->selectedRowIndexes()) {
        const AddressListItemPtr row = source->rowAt(index);
        if (!row || row->type() == ADDRROW_PARENT_FOLDER)
            continue;
        target->addAddressItem(*row, mark, merge);
        moved.insert(index);
    }
    source->removeRows(moved);
    if (target == mAddressesList)
        target->sortRows();
}

void CAddressView::onBtnAddrselTo()
{
    addAddresses(mAddressesList, mToAddressesList, ADDRMARK_TO, false);
    itemChanged(-1, 0);
}

void CAddressView::onBtnAddrselCc()
{
    addAddresses(mAddressesList, mToAddressesList, ADDRMARK_CC, false);
    itemChanged(-1, 0);
}

void CAddressView::onBtnAddrselBcc()
{
    addAddresses(mAddressesList, mToAddressesList, ADDRMARK_BCC, false);
    itemChanged(-1, 0);
}

void CAddressView::onBtnAddrselBack()
{
    addAddresses(mToAddressesList, mAddressesList, ADDRMARK_NONE, true);
    itemChanged(-1, 1);
}

// ---- clicks, counters, buttons -------------------------------------------------------------------------

void CAddressView::itemClickedInTable(CAddressListView* list)
{
    const auto selectedRow = [](CAddressListView* l) {
        const CBaseTableView::IndexSet s = l->selectedRowIndexes();
        return s.empty() ? -1 : int(*s.begin());
    };
    if (list == mAddressesList) {
        const int row = selectedRow(mAddressesList);
        itemChanged(row, 0);
        const AddressListItemPtr item = row >= 0 ? mAddressesList->rowAt(uint32_t(row)) : nullptr;
        if (mWhichAddressBook == ADDRBOOK_LOCAL) {
            for (const char* id : {"DLG_ADDRESSBOOK_NEW_ADDRESS", "DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS"})
                setToolbarItem(id, false);
            setToolbarItem("DLG_ADDRESSBOOK_MARK_ADDRESS", bool(item));
        } else {
            const bool entry = item && item->type() == ADDRROW_ENTRY;
            for (const char* id : {"DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS", "DLG_ADDRESSBOOK_MARK_ADDRESS"})
                setToolbarItem(id, entry);
        }
    } else if (list == mToAddressesList) {
        itemChanged(selectedRow(mToAddressesList), 1);
    }
}

// `which` is 0 for the left list and 1 for the right; `row` is zero-based, and -1 just clears the
// texts. Row 2 of 12 with one row selected shows "3/12", then "1 markiert". The closing
// updateLayout() may overwrite this, as its counter applies when nothing is selected.
void CAddressView::itemChanged(int row, int which)
{
    CAddressListView* list = which ? mToAddressesList : mAddressesList;
    QLabel* line = which ? mToAddressText : mAddressText;
    QLabel* count = which ? mToAddressSelectedText : mAddressSelectedText;
    line->clear();
    count->clear();
    if (row != -1 && list->itemCount() > 0) {
        if (const AddressListItemPtr item = list->rowAt(uint32_t(row))) {
            count->setText(QStringLiteral("%1/%2    %3 markiert")
                               .arg(row + 1)
                               .arg(list->itemCount())
                               .arg(list->selectedRowIndexes().size()));
            line->setText(item->strAddress());
        }
    }
    updateLayout();
}

void CAddressView::updateLayout()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    const AddressListItemPtr row = selected.empty() ? nullptr : mAddressesList->rowAt(*selected.begin());
    if (row) {
        const bool parent = row->type() == ADDRROW_PARENT_FOLDER;
        mFolderButton->setEnabled(row->type() == ADDRROW_FOLDER);
        for (QAbstractButton* b : {mToButton, mCcButton, mBccButton})
            b->setEnabled(!parent);
        // The ".." row cannot be sent to, and its archive is the folder already on display, so the
        // line shows a fixed first position and no address.
        if (parent) {
            mAddressSelectedText->setText(counter(1, long(mAddressesList->itemCount())));
            mAddressText->clear();
        }
    } else {
        for (QAbstractButton* b : {mFolderButton, mToButton, mCcButton, mBccButton})
            b->setEnabled(false);
        mAddressSelectedText->setText(counter(0, long(mAddressesList->itemCount())));
        mAddressText->clear();
    }
    const bool rightSelected = !mToAddressesList->selectedRowIndexes().empty();
    mBackButton->setEnabled(rightSelected);
    if (!rightSelected) {
        mToAddressSelectedText->setText(counter(0, long(mToAddressesList->itemCount())));
        mToAddressText->clear();
    }
}

// ---- entries -------------------------------------------------------------------------------------------

void CAddressView::onOpenAddressNewDialog()
{
    if (!mCurrentArchive)
        return;
    const std::shared_ptr<CApiAddressItem> item =
        std::dynamic_pointer_cast<CApiAddressItem>(mCurrentArchive->newItemWithType(ITEMTYPE_ADDRESS));
    if (!item)
        return;
    CDialogEditAddress editor(nullptr, mCurrentArchive, item, true);
    if (editor.runModal() != DialogResult::OK)
        return;
    mAddressesList->addItem(CApiAddressElement{item->copyAddress(), nullptr}, ADDRROW_ENTRY);
    mAddressesList->sortRows();
}

void CAddressView::onOpenAddressEditDialog()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    if (!mCurrentArchive || selected.empty())
        return;
    uint32_t index = *selected.begin();
    AddressListItemPtr row = mAddressesList->rowAt(index);
    if (row && row->hasFlag(ADDRROW_ADDRESS)) {
        // An address row edits the entry it belongs to.
        while (index > 0 && mAddressesList->rowAt(index)->hasFlag(ADDRROW_ADDRESS))
            --index;
        row = mAddressesList->rowAt(index);
        if (row->hasFlag(ADDRROW_ADDRESS))
            return;
        mAddressesList->toggleExpansion(index);
        // Moves the selection to the entry, because the address row that was selected belongs to
        // the part just toggled.
        mAddressesList->selectionModel()->select(mAddressesList->model()->index(int(index), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        itemChanged(int(index), 0);
    }
    if (!row || !row->objectValue().address)
        return;
    // Folded before editing, since the entry's row may be removed afterwards and its address rows
    // should not be left standing alone.
    if (row->hasFlag(ADDRROW_UNFOLDED))
        mAddressesList->toggleExpansion(index);
    const std::shared_ptr<CApiAddress> address = row->objectValue().address;
    load<std::shared_ptr<CApiAddressItem>>(
        [address](CAccount&) { return address->copyAddressItem(); },
        [this, index, row](std::shared_ptr<CApiAddressItem> entry) {
            if (!entry || !mCurrentArchive)
                return;
            CDialogEditAddress editor(nullptr, mCurrentArchive, entry);
            if (editor.runModal() != DialogResult::OK)
                return;
            // Compared by identity, so that another row which has come to stand at this index is
            // not removed by mistake. The edited entry is then added as a new row, which picks up
            // its changed address.
            if (mAddressesList->rowAt(index) == row)
                mAddressesList->removeItemAtIndex(index);
            mAddressesList->addItem(CApiAddressElement{entry->copyAddress(), nullptr}, ADDRROW_ENTRY);
            mAddressesList->sortRows();
            itemChanged(int(index), 0);
        });
}

void CAddressView::onDeleteAddress()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    if (!mCurrentArchive || selected.empty())
        return;
    if (PelquinMessageBox(window(), QStringLiteral("IDS_DUSTBIN1"), QStringLiteral("IDS_DUSTBIN2"), long(selected.size())) !=
        DialogResult::OK)
        return;
    // Only ordinary entries are taken; folders, ".." and address rows in the selection are passed
    // over. The row is kept beside its address so the completion can find it again.
    std::vector<std::pair<AddressListItemPtr, std::shared_ptr<CApiAddress>>> entries;
    for (const uint32_t index : selected)
        if (const AddressListItemPtr row = mAddressesList->rowAt(index); row && row->type() == ADDRROW_ENTRY)
            entries.emplace_back(row, row->objectValue().address);
    const QString folder = mCurrentArchive->archivePath();
    using Moved = std::vector<AddressListItemPtr>;
    load<Moved>(
        [entries, folder](CAccount& session) {
            Moved moved;
            // Each entry is tried on its own, so one failure does not stop the rest. An entry
            // whose item cannot be fetched counts as not moved.
            for (const auto& [row, address] : entries) {
                const std::shared_ptr<CApiAddressItem> entry = address ? address->copyAddressItem() : nullptr;
                if (entry && session.records().moveToTrashCan(entry->recordNo(), folder))
                    moved.push_back(row);
            }
            return moved;
        },
        [this, count = entries.size()](Moved moved) {
            // Only rows whose entry went into the trash leave the list, wherever they are by now.
            const QList<AddressListItemPtr> rows = mAddressesList->rows();
            CBaseTableView::IndexSet gone;
            for (const AddressListItemPtr& row : moved)
                if (const qsizetype at = rows.indexOf(row); at >= 0)
                    gone.insert(uint32_t(at));
            mAddressesList->removeRows(gone);
            mAddressesList->sortRows();
            updateLayout();
            // With three entries asked for and two moved, two rows vanish and the message appears.
            // If the selection held no entry, both counts are 0 and no message is shown.
            if (moved.size() < count)
                PelquinMessageBox(window(), QStringLiteral("IDS_DELETE_ADDRESS_FAILED"), kTellFailure);
        });
}

// Lets the user choose a folder, proposing the quick dial folder, and adds the selected entries
// and local users to it. Cancelling the choice ends it without any change.
void CAddressView::addAddressToFavorites()
{
    QString start;
    if (m_Account)
        m_Account->getSpecialArchive(SpecialArchive::QuickDial, start);
    const std::optional<QString> chosen =
        ArchiveChooser::choose(window(), m_Account ? m_Account->getApiAccount() : nullptr, start);
    if (!chosen || !m_Account)
        return;
    std::vector<std::shared_ptr<CApiAddress>> addresses;
    for (const uint32_t index : mAddressesList->selectedRowIndexes())
        if (const AddressListItemPtr row = mAddressesList->rowAt(index);
            row && (row->type() == ADDRROW_ENTRY || row->type() == ADDRROW_LOCAL_USER) && row->objectValue().address)
            addresses.push_back(row->objectValue().address);
    // Nothing of the list waits for the copies.
    if (m_worker)
        m_worker->run<int>(
            0,
            [addresses, target = *chosen](CAccount& session) {
                if (const std::shared_ptr<CApiArchive> archive = session.copyArchiveFromID(target))
                    for (const auto& address : addresses)
                        address->addToContacts(archive);
                return 0;
            },
            [](int) {});
}
