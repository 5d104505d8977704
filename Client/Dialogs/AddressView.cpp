#include "Client/Dialogs/AddressView.h"

#include "Client/Account.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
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

constexpr const char* kPathPublic = "LastAddrArchivePathP";
constexpr const char* kPathPersonal = "LastAddrArchivePathS";
constexpr quint32 kTellFailure = DialogFlag::OK | MessageBoxFlag::IconError;

QString counter(long index, long count)
{
    return QStringLiteral("%1/%2").arg(index).arg(count);
}

}  // namespace

// What a folder shows, read off the window's thread.
struct CAddressView::Folder
{
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiAddressBook> book;
    std::vector<std::shared_ptr<CApiArchive>> folders;
    bool isRoot = false;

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
                    sub->copyDisplayName();
                    f.folders.push_back(sub);
                }
        f.isRoot = archive->isRootArchive();
        archive->copyDisplayName();
        return f;
    }
};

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

QAbstractButton* CAddressView::button(const char* outlet) const
{
    return findChild<QAbstractButton*>(QString::fromLatin1(outlet));
}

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
    for (const uint32_t index : mAddressesList->selectedRowIndexes())
        if (const AddressListItemPtr row = mAddressesList->rowAt(index); row && row->type() != ADDRROW_PARENT_FOLDER)
            mArrayIndeterminate.push_back(row->objectValue());
}

// ---- books and folders ---------------------------------------------------------------------------------

void CAddressView::showBook(uint16_t book)
{
    mWhichAddressBook = book;
    clearQuickFinder();
    std::shared_ptr<CApiAccount> api = m_Account ? m_Account->getApiAccount() : nullptr;
    if (book == ADDRBOOK_LOCAL) {
        for (const char* item : {"DLG_ADDRESSBOOK_FOLDER_SELECT", "DLG_ADDRESSBOOK_UPPER_FOLDER", "DLG_ADDRESSBOOK_NEW_ADDRESS",
                                 "DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS",
                                 "DLG_ADDRESSBOOK_MARK_ADDRESS"})
            setToolbarItem(item, false);
        mCurrentArchive.reset();
        m_fHasParentArchive = false;
        std::shared_ptr<CApiLocalAddressBook> users;
        awaitWork(window(), [&] { users = api ? api->copyLocalAddressBook() : nullptr; });
        mAddressesList->clearList();
        for (uint32_t i = 0; users && i < users->getCount(); ++i)
            mAddressesList->addItem(CApiAddressElement{users->copyItemAtIndex(i), nullptr}, ADDRROW_LOCAL_USER);
        mAddressesList->sortRows();
        itemChanged(0, 0);
        updateLayout();
        return;
    }
    setToolbarItem("DLG_ADDRESSBOOK_FOLDER_SELECT", true);
    setToolbarItem("DLG_ADDRESSBOOK_NEW_ADDRESS", true);
    for (const char* item : {"DLG_ADDRESSBOOK_DELETE_ADDRESS", "DLG_ADDRESSBOOK_EDIT_ADDRESS", "DLG_ADDRESSBOOK_MARK_ADDRESS"})
        setToolbarItem(item, false);
    if (book == ADDRBOOK_CONTACTS) {
        mAddressesList->clearList();
        std::shared_ptr<CApiArchive> quickDial;
        awaitWork(window(), [&] { quickDial = api ? api->copySpecialArchive(ApiArchiveType::QuickDial) : nullptr; });
        if (quickDial)
            changeArchive(quickDial);
        itemChanged(0, 0);
        updateLayout();
        return;
    }
    QString saved;
    if (m_Account)
        m_Account->getServerProfileString(book == ADDRBOOK_PUBLIC ? kPathPublic : kPathPersonal, QString(), saved);
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiAddressBook> fallback;
    awaitWork(window(), [&] {
        if (!saved.isEmpty() && m_Account) {
            archive = m_Account->copyArchiveFromID(saved);
            // A saved folder the server no longer names is still shown, as an empty folder.
            if (!archive && api)
                archive = std::make_shared<CApiArchive>(api, saved);
            return;
        }
        if (!api)
            return;
        archive = api->copySpecialArchive(book == ADDRBOOK_PUBLIC ? ApiArchiveType::GlobalAddressBook
                                                                  : ApiArchiveType::PersonalAddresses);
        if (!archive)
            fallback = book == ADDRBOOK_PUBLIC ? api->copyGlobalAddressBook() : api->copyPersonalAddressBook();
    });
    if (archive) {
        changeArchive(archive);
    } else {
        mAddressesList->clearList();
        appendEntries(fallback.get());
        mAddressesList->sortRows();
    }
    itemChanged(0, 0);
    updateLayout();
}

void CAddressView::changeArchive(const std::shared_ptr<CApiArchive>& archive)
{
    if (!archive)
        return;
    if (m_Account && (mWhichAddressBook == ADDRBOOK_PUBLIC || mWhichAddressBook == ADDRBOOK_PERSONAL))
        m_Account->writeServerProfileString(mWhichAddressBook == ADDRBOOK_PUBLIC ? kPathPublic : kPathPersonal,
                                            archive->archivePath());
    Folder folder;
    awaitWork(window(), [&] { folder = Folder::read(archive); });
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

void CAddressView::showFolder(const Folder& folder, bool addParentFolder)
{
    for (const std::shared_ptr<CApiArchive>& sub : folder.folders)
        mAddressesList->addArchiveItem(sub, ADDRMARK_NONE, ADDRROW_FOLDER);
    const bool quickDial = mWhichAddressBook == ADDRBOOK_CONTACTS &&
                           folder.archive->archivePath().contains(QStringLiteral("QDIAL"), Qt::CaseInsensitive);
    m_fHasParentArchive = !folder.isRoot && addParentFolder && !quickDial;
    if (m_fHasParentArchive) {
        mAddressesList->addArchiveItem(folder.archive, ADDRMARK_NONE, ADDRROW_PARENT_FOLDER);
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
        std::shared_ptr<CApiArchive> target = row->objectValue().archive;
        if (row->type() == ADDRROW_PARENT_FOLDER)
            awaitWork(window(), [&] { target = target ? target->copyParentArchive() : nullptr; });
        changeArchive(target);
        itemChanged(0, 0);
        updateLayout();
        return;
    }
    onBtnAddrselTo();
}

void CAddressView::upperFolder()
{
    if (!mCurrentArchive)
        return;
    std::shared_ptr<CApiArchive> parent;
    const std::shared_ptr<CApiArchive> current = mCurrentArchive;
    awaitWork(window(), [&] { parent = current->copyParentArchive(); });
    if (parent)
        changeArchive(parent);
    itemChanged(0, 0);
    updateLayout();
}

void CAddressView::onBtnAddrselFolder()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    if (selected.empty())
        return;
    const uint32_t index = *selected.begin();
    clearQuickFinder();
    const AddressListItemPtr row = mAddressesList->rowAt(index);
    if (row && row->type() == ADDRROW_FOLDER) {
        Folder folder;
        awaitWork(window(), [&] { folder = Folder::read(row->objectValue().archive); });
        mAddressesList->removeItemAtIndex(index);
        appendEntries(folder.book.get());
        showFolder(folder, false);
        mAddressesList->sortRows();
    }
    itemChanged(int(index), 0);
    updateLayout();
}

void CAddressView::checkFilter(QWidget* field)
{
    mAddressesList->checkFilter(field);
    itemChanged(-1, 0);
}

// ---- moving rows between the lists ---------------------------------------------------------------------

void CAddressView::addAddresses(CAddressListView* source, CAddressListView* target, uint32_t mark, bool merge)
{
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
        mAddressesList->selectionModel()->select(mAddressesList->model()->index(int(index), 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        itemChanged(int(index), 0);
    }
    if (!row || !row->objectValue().address)
        return;
    if (row->hasFlag(ADDRROW_UNFOLDED))
        mAddressesList->toggleExpansion(index);
    const std::shared_ptr<CApiAddress> address = row->objectValue().address;
    std::shared_ptr<CApiAddressItem> entry;
    awaitWork(window(), [&] { entry = address->copyAddressItem(); });
    if (!entry)
        return;
    CDialogEditAddress editor(nullptr, mCurrentArchive, entry);
    if (editor.runModal() != DialogResult::OK)
        return;
    mAddressesList->removeItemAtIndex(index);
    mAddressesList->addItem(CApiAddressElement{entry->copyAddress(), nullptr}, ADDRROW_ENTRY);
    mAddressesList->sortRows();
    itemChanged(int(index), 0);
}

void CAddressView::onDeleteAddress()
{
    const CBaseTableView::IndexSet selected = mAddressesList->selectedRowIndexes();
    if (!mCurrentArchive || selected.empty())
        return;
    if (PelquinMessageBox(window(), QStringLiteral("IDS_DUSTBIN1"), QStringLiteral("IDS_DUSTBIN2"), long(selected.size())) ==
        DialogResult::No)
        return;
    std::vector<std::pair<uint32_t, std::shared_ptr<CApiAddress>>> entries;
    for (const uint32_t index : selected)
        if (const AddressListItemPtr row = mAddressesList->rowAt(index); row && row->type() == ADDRROW_ENTRY)
            entries.emplace_back(index, row->objectValue().address);
    CBaseTableView::IndexSet moved;
    const QString folder = mCurrentArchive->archivePath();
    CAccount* account = m_Account;
    awaitWork(window(), [&] {
        for (const auto& [index, address] : entries) {
            const std::shared_ptr<CApiAddressItem> entry = address ? address->copyAddressItem() : nullptr;
            if (entry && account && account->moveToTrashCan(entry->recordNo(), folder))
                moved.insert(index);
        }
    });
    // Only rows whose entry went into the trash leave the list.
    mAddressesList->removeRows(moved);
    mAddressesList->sortRows();
    updateLayout();
    if (moved.size() < entries.size())
        PelquinMessageBox(window(), QStringLiteral("IDS_DELETE_ADDRESS_FAILED"), kTellFailure);
}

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
    CAccount* account = m_Account;
    awaitWork(window(), [&] {
        const std::shared_ptr<CApiArchive> target = account->copyArchiveFromID(*chosen);
        for (const auto& address : addresses)
            if (target)
                address->addToContacts(target);
    });
}
