// The frame of the address editor: construction, toolbar, page cycle, change tracking, saving with
// its rights check and folder choice, closing, priority and printing.
#include "Client/Dialogs/DialogEditAddress.h"

#include "Client/AccountContacts.h"
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/Dialogs/AddressDetailsPage.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/Dialogs/AddressFieldsPage.h"
#include "Client/Dialogs/AddressGeneralPage.h"
#include "Client/Dialogs/AddressInfoPage.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Common/Notification.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

using namespace DialogKit;

namespace {

constexpr quint32 kAskSave = DialogFlag::Yes | DialogFlag::No | DialogFlag::Cancel | MessageBoxFlag::IconQuestion;
constexpr quint32 kTellFailure = DialogFlag::OK | MessageBoxFlag::IconError;
constexpr uint32_t kRightNewEntry = 0x08;
constexpr uint32_t kRightChangeEntry = 0x80;
constexpr uint32_t kRightsParameter = 0x2000000;
const QString kPriorityItem = QStringLiteral("Priority");
// Toolbar items that initializeToolbar() greys out in every address editor.
const QStringList kDisabledItems = {QStringLiteral("MoveDown"), QStringLiteral("MoveUp"), QStringLiteral("Delete"),
                                    QStringLiteral("CallNumber"), QStringLiteral("SaveAndNew"),
                                    QStringLiteral("SendAsEMail")};
constexpr QSize kPriorityPopupSize(125, 22);

// The pop-up index of a record priority: 0 low (1), 1 normal (0), 2 high (2).
int priorityIndex(int32_t priority)
{
    switch (priority) {
    case 1:
        return PopUpButtonCustom::kPriorityLow;
    case 0:
        return PopUpButtonCustom::kPriorityNormal;
    case 2:
        return PopUpButtonCustom::kPriorityHigh;
    // For an unknown priority the constructor leaves the pop-up on Normal, and the entry keeps its
    // own value until the user picks another.
    default:
        return -1;
    }
}

// The whole picture file when it is no larger than the limit; nothing otherwise.
std::optional<QByteArray> readPictureFile(const std::shared_ptr<CApiAccount>& account, const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    CApiFile file(account);
    if (!file.open(path, APIFILE_RDONLY | APIFILE_BINARY, APIFILE_SH_DENYNO))
        return std::nullopt;
    const int64_t size = file.length64();
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (size < 0 || size > CAddressGeneralPage::kMaxPictureBytes) {
        file.close();
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(size), '\0');
    qsizetype got = 0;
    // One read may bring less than was asked for: of 10000 bytes the first may give 8192 and the
    // next the remaining 1808. A result of zero or less ends the loop, and truncate() then cuts
    // off the part of the buffer that was not filled.
    while (got < bytes.size()) {
        const int32_t n = file.read(bytes.data() + got, int32_t(bytes.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    file.close();
    bytes.truncate(got);
    return bytes;
}

// Writes the definitions waiting (when any) and the entry; on the modal wait's thread, with only what
// it is given.
bool writeEntry(CApiAddressItem& item, const std::shared_ptr<CApiArchive>& target, FieldDefArchiveArray* defs,
                const FieldDefList* pending)
{
    // The definitions go first; if they cannot be replaced, the entry is not written at all.
    if (pending && defs && !defs->replaceDefinitions(*pending))
        return false;
    return item.saveWithArchive(target) == ITEM_DONE;
}

}  // namespace

// One job shared by all editors and set through the returned reference. It is empty until somebody
// assigns it, so callers test it before calling.
std::function<void(QObject*, CApiAddressItem&)>& CDialogEditAddress::printJob()
{
    static std::function<void(QObject*, CApiAddressItem&)> job;
    return job;
}

// The order of the steps matters: the pages must exist before prefetch() hands them their data,
// and the data must be there before the pages are loaded. When prefetch() gets no answer it drops
// the entry, and the later steps then skip their work on it.
CDialogEditAddress::CDialogEditAddress(std::shared_ptr<CApiArchive> targetArchive,
                                       std::shared_ptr<CApiArchive> saveArchive,
                                       std::shared_ptr<CApiAddressItem> item, bool newAddress)
    : CDialogBase(loadEditLayout(), Setup{kLayout, 0, {}, DialogWindowFlag::Closable}),
      mTargetArchive(std::move(targetArchive)),
      mCurrentArchive(std::move(saveArchive))
{
    mState.item = std::move(item);
    findOutlets();
    initializeToolbar();
    prefetch();

    mState.loading = true;
    // The start page is chosen before the pages are filled and stores nothing.
    mTabView->selectSectionAtIndex(newAddress ? kPageGeneral : kPageInformation);
    // Set only after the start page was selected, so that this first selection does not reach
    // tabviewWillChange().
    mTabView->setDelegate(this);
    // The all-fields page is not filled here but on its first visit; until then its m_Filled mark
    // keeps it from being stored.
    onAddressSetupPage(kPageGeneral);
    onAddressSetupPage(kPageDetails);
    onAddressSetupPage(kPageInformation);
    if (mPriorityPopup && mState.item) {
        // Setting the index from code does not emit activated(), so showing the stored priority
        // does not count as a change.
        const int index = priorityIndex(mState.item->getPriority());
        if (index >= 0)
            mPriorityPopup->setCurrentIndex(index);
    }
    mState.loading = false;
    auto* saveAndClose = new QShortcut(QKeySequence(Qt::Key_F10), window());
    connect(saveAndClose, &QShortcut::activated, this, [this] { onF10Action(nullptr); });
    mNewEntry = newAddress;
    updateTitle();
    // Connected last, so that filling the pages above cannot mark the entry as changed.
    connectChangeTracking();
    // What the user types first is the new entry's name, not a press of the window's first button.
    if (newAddress)
        mGeneral->focusName();
}

CDialogEditAddress::~CDialogEditAddress() = default;

void CDialogEditAddress::findOutlets()
{
    mTabView = view()->findChild<CTabView*>(QStringLiteral("mTabView"));
    // Each page finds its controls and fills its menus.
    mGeneral = new CAddressGeneralPage(mState, *this);
    mDetails = new CAddressDetailsPage(mState, *this);
    mFields = new CAddressFieldsPage(mState, *this);
    mInformation = new CAddressInfoPage(mState, *this);
    // Queued, so the window closes only after the page's own handler has returned. A modal editor
    // has to leave its modal loop through endDialog(); a free window is finished as a document.
    connect(mInformation, &CAddressInfoPage::closeWanted, this,
            [this] {
                if (isModal())
                    endDialog(DialogResult::Cancel);
                else
                    finalizeDocument();
            },
            Qt::QueuedConnection);
}

// ---- toolbar -----------------------------------------------------------------------------------------

void CDialogEditAddress::initializeToolbar()
{
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
    auto* priority = new CToolbarItem(kPriorityItem, window());
    priority->setLabel(text("ID_OPTIONS_PRIORITY"), false);
    auto* popupButton = new QComboBox;
    popupButton->setObjectName(QStringLiteral("mPriorityPopup"));
    PopUpButtonCustom::fillPopupMenuForPriority(popupButton);
    popupButton->setCurrentIndex(PopUpButtonCustom::kPriorityNormal);
    popupButton->setFixedSize(kPriorityPopupSize);
    // activated() reports only the user's choice, not setCurrentIndex(), so the constructor can
    // preset the pop-up without calling onChangePriority().
    connect(popupButton, &QComboBox::activated, this, [this, popupButton] { onChangePriority(popupButton); });
    priority->setToolbarImageView(popupButton);
    mPriorityPopup = popupButton;
    // The same item is registered under both values of the last argument, because
    // itemForItemIdentifier() asks for either one, depending on whether the item is about to be
    // inserted.
    window()->setToolbarItem(priority, kPriorityItem, false);
    window()->setToolbarItem(priority, kPriorityItem, true);

    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    window()->setToolbar(toolbar);
    // The toolbar comes on top of the content, which keeps its size.
    window()->setFixedSize(window()->width(), window()->height() + toolbar->sizeHint().height());
    for (const QString& identifier : kDisabledItems)
        if (auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(identifier, false)))
            if (item->view())
                item->view()->setEnabled(false);
    // Tested once, while the toolbar is built: a print job installed later does not enable the
    // button of an editor already open.
    if (!printJob())
        if (auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(QStringLiteral("Print"), false)))
            if (item->view())
                item->view()->setEnabled(false);
}

QStringList CDialogEditAddress::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return ToolbarDefaultIdentifiers(kToolbarLabel);
}

QStringList CDialogEditAddress::toolbarAllowedItemIdentifiers(CToolbar*)
{
    return ToolbarAllowedIdentifiers(kToolbarLabel);
}

QAction* CDialogEditAddress::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    // The window's flag is the opposite of willBeInserted: an item about to be inserted is looked
    // up with false, the same value initializeToolbar() uses to disable items.
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// ---- what the server keeps ---------------------------------------------------------------------------

void CDialogEditAddress::prefetch()
{
    // The work holds its own reference to the entry and collects its results in Read; the pages
    // are touched only after the wait, back in the calling code.
    const std::shared_ptr<CApiAddressItem> item = mState.item;
    if (!item)
        return;
    struct Read
    {
        std::optional<QByteArray> picture;
        std::shared_ptr<CApiAddressCategories> categories;
        std::shared_ptr<FieldDefArchiveArray> definitions;
    };
    // A modal wait: every page is filled from the entry, and an editor on an entry not read would
    // save its empty fields over it.
    std::optional<Read> read = awaitWork<Read>(window(), [item] {
        Read r;
        item->getSendRec();
        item->copyFields();
        item->copyFormattedNotes();
        QString path;
        item->getPicture(path);
        // A missing, unreadable or too large picture gives nothing here and becomes an empty byte
        // array for the page, so it does not stop the editor from opening.
        r.picture = readPictureFile(item->account(), path);
        if (const std::shared_ptr<CApiAccount> account = item->account())
            if (const std::shared_ptr<CApiLocalAddressBook> book = account->copyLocalAddressBook())
                r.categories = book->newAddressCategories();
        if (const std::shared_ptr<CApiArchive> archive = item->copyArchiveFromAddress())
            r.definitions = archive->copyFieldDefinitions();
        return r;
    });
    if (!read) {
        // The server did not answer in time: the editor shows nothing and saves nothing.
        mState.item.reset();
        return;
    }
    // The pages only receive their data here; the constructor's calls of onAddressSetupPage() show
    // it.
    mGeneral->setPictureBytes(read->picture.value_or(QByteArray()));
    mDetails->setCategories(std::move(read->categories));
    mFields->setDefinitions(std::move(read->definitions));
}

// ---- pages ---------------------------------------------------------------------------------------------

int CDialogEditAddress::currentPage() const
{
    // Gives -1 when no page is selected, which onAddressSavePage() and onAddressSetupPage()
    // ignore.
    return mTabView->tabViewItems().indexOf(mTabView->selectedTabViewItem());
}

void CDialogEditAddress::selectPage(int index)
{
    const int leaving = currentPage();
    if (index == leaving || index < 0 || index >= int(mTabView->tabViewItems().size()))
        return;
    // The page being left is stored before the next one is loaded, so that the next page shows
    // values just typed.
    onAddressSavePage(leaving);
    mTabView->selectSectionAtIndex(index);
    onAddressSetupPage(index);
}

std::optional<bool> CDialogEditAddress::tabviewWillChange(QWidget* page)
{
    // Clicking a tab follows the same cycle as selectPage(): store the old page before the change,
    // load the new one after it.
    onAddressSavePage(int(mTabView->tabViewItems().indexOf(page)));
    return true;
}

std::optional<bool> CDialogEditAddress::tabviewDidChange(QWidget* page)
{
    onAddressSetupPage(int(mTabView->tabViewItems().indexOf(page)));
    return true;
}

void CDialogEditAddress::onAddressSetupPage(int index)
{
    if (!mState.item || index < 0 || index > kPageInformation)
        return;
    // The former value is put back at the end, not false: the constructor fills several pages in a
    // row under its own loading mark, which has to last through all of them.
    const bool loading = mState.loading;
    mState.loading = true;
    switch (index) {
    case kPageGeneral:
        mGeneral->load();
        break;
    case kPageDetails:
        mDetails->load();
        break;
    case kPageAllFields:
        mFields->load();
        break;
    default:
        mInformation->load();
        break;
    }
    mState.loading = loading;
    // From now on the page's controls hold the entry's values, so onAddressSavePage() may write
    // them back.
    m_Filled[size_t(index)] = true;
}

void CDialogEditAddress::onAddressSavePage(int index)
{
    // A page that was never filled holds nothing of the entry.
    if (!mState.item || index < 0 || index >= kPageInformation || !m_Filled[size_t(index)])
        return;
    // The information page was excluded above: it has nothing to store.
    if (index == kPageGeneral)
        mGeneral->store();
    else if (index == kPageDetails)
        mDetails->store();
    else
        mFields->store();
}

void CDialogEditAddress::connectChangeTracking()
{
    // The text signals also fire when a page is loaded on a tab change; the loading mark keeps
    // those from counting as edits.
    const auto mark = [this] {
        if (!mState.loading)
            mState.changed = true;
    };
    // textEdited() comes only from typing, while the plain-text fields below offer just
    // textChanged(), which also fires for text set by code.
    for (QLineEdit* field : view()->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, mark);
    for (QPlainTextEdit* text : view()->findChildren<QPlainTextEdit*>())
        connect(text, &QPlainTextEdit::textChanged, this, mark);
    // The widget type cannot be deduced from the name argument, so each call has to spell out
    // operator() with its type.
    const auto find = [v = view()]<class W>(const char* name) { return v->findChild<W*>(QString::fromLatin1(name)); };
    connect(find.operator()<QTextEdit>("mCommentEdit"), &QTextEdit::textChanged, this, mark);
    for (const char* combo : {"mTitleEdit", "mSuffixEdit"})
        connect(find.operator()<QComboBox>(combo), &QComboBox::editTextChanged, this, mark);
    connect(find.operator()<QComboBox>("mPreferedAddress"), &QComboBox::activated, this, mark);
    for (const char* picker : {"mBirthdayEdit", "mAnniversityEdit"})
        connect(find.operator()<CTextDatePicker>(picker), &QComboBox::editTextChanged, this, mark);
    connect(find.operator()<CCategoriesList>("mCategoriesList"), &CCategoriesList::checkChanged, this, mark);
    connect(mFields->allFieldsList(), &CAddressAllFields::valueEdited, this, mark);
}

void CDialogEditAddress::updateTitle()
{
    window()->setTitle(text(mNewEntry ? "IDS_NEWADDRESS" : "IDS_ADDRESSENTRY"));
}

// ---- saving --------------------------------------------------------------------------------------------

bool CDialogEditAddress::checkAccessRight()
{
    // Without a folder the answer is no, which leads saveAddress() to ask for one.
    if (!mCurrentArchive || !mState.item)
        return false;
    const std::shared_ptr<CApiArchive> archive = mCurrentArchive;
    const std::shared_ptr<CApiAddressItem> item = mState.item;
    // Modal waits, as all of saving: Save and Close and the close question go on only with its outcome.
    return awaitWork<bool>(window(), [archive, item] {
               // An entry not stored yet needs the right to add to the folder, a stored one the
               // right to change: a folder with rights 0x08 takes new entries but refuses changes,
               // one with 0x88 allows both.
               if (item->recordNo() == CApiAddressItem::kNotStored)
                   return bool(archive->accessRights() & kRightNewEntry);
               QString fileName;
               AddressFields::getFieldString(item.get(), fileName, QStringLiteral("FileName"));
               const std::shared_ptr<CApiAccount> account = item->account();
               const QString folder = StringCustom::justPathName(fileName);
               // A stored entry is judged by the folder its file lies in, which may differ from
               // the editor's current folder; the current folder's rights serve only when the file
               // name or the account is missing.
               const uint32_t rights =
                   fileName.isEmpty() || !account
                       ? archive->accessRights()
                       : SLGetEffectiveRights(account->getApiHandle().get(), folder, kRightsParameter);
               return bool(rights & kRightChangeEntry);
           })
        .value_or(false);
}

// Stores the visible page, settles the folder, then writes. The folder is asked for when the
// caller forces it or the right is missing; with mayChoose false that case ends as Cancelled
// without a dialog. Every path but the last leaves the changed mark as it was, so closing still
// asks about the edits.
CDialogEditAddress::SaveResult CDialogEditAddress::saveAddress(bool forceFolderChoice, bool mayChoose)
{
    if (!mState.item)
        return SaveResult::Failed;
    // Pages reach the entry only when they are left, so the one now open has to be stored by hand.
    onAddressSavePage(currentPage());
    const std::shared_ptr<CApiAccount> account = mState.item->account();
    std::shared_ptr<CApiArchive> target;
    if (forceFolderChoice || !checkAccessRight()) {
        if (!mayChoose)
            return SaveResult::Cancelled;
        QString start;
        // The folder choice starts at the current folder, else at the personal address folder,
        // else at an empty path.
        if (mCurrentArchive) {
            start = mCurrentArchive->archivePath();
        } else if (account) {
            start = awaitWork<QString>(window(), [account] {
                        const auto personal = account->copySpecialArchive(ApiArchiveType::PersonalAddresses);
                        return personal ? personal->archivePath() : QString();
                    }).value_or(QString());
        }
        const std::optional<QString> chosen = ArchiveChooser::choose(window(), account, start);
        if (!chosen)
            return SaveResult::Cancelled;
        std::shared_ptr<CApiArchive> archive;
        if (account)
            archive = awaitWork<std::shared_ptr<CApiArchive>>(window(), [account, path = *chosen] {
                          return account->copyArchiveFromID(path);
                      }).value_or(nullptr);
        if (!archive) {
            tellSaveFailed();
            return SaveResult::Failed;
        }
        // Later saves of this editor go to the chosen folder.
        mCurrentArchive = archive;
        target = archive;
    }
    // Fetched before the wait and captured by value, so the work uses its own copies and does not
    // touch the page.
    const std::shared_ptr<FieldDefArchiveArray> defs = mFields->definitions();
    const std::optional<FieldDefList> pending = mFields->pendingDefinitions();
    const std::shared_ptr<CApiAddressItem> item = mState.item;
    const bool written = awaitWork<bool>(window(), [item, target, defs, pending] {
                             return writeEntry(*item, target, defs.get(), pending ? &*pending : nullptr);
                         }).value_or(false);
    // Reported only when both the definitions and the entry were written, since writeEntry()
    // answers for the two together.
    if (written)
        mFields->definitionsWritten();
    if (!written) {
        tellSaveFailed();
        return SaveResult::Failed;
    }
    // Cleared before the signal, so that listeners already find the editor without unsaved
    // changes.
    mState.changed = false;
    Q_EMIT addressSaved();
    return SaveResult::Saved;
}

void CDialogEditAddress::tellSaveFailed()
{
    PelquinMessageBox(window(), QStringLiteral("IDS_ADDRESS_SAVE_FAILED"), kTellFailure);
}

// ---- closing -------------------------------------------------------------------------------------------

bool CDialogEditAddress::onButtonOk()
{
    // Any outcome but Saved keeps the editor open: a failed write as well as a cancelled folder
    // choice.
    if (saveAddress(false) != SaveResult::Saved)
        return false;
    return CDialogBase::onButtonOk();
}

bool CDialogEditAddress::onButtonCancel()
{
    if (!mState.changed)
        return CDialogBase::onButtonCancel();
    switch (PelquinMessageBox(window(), QStringLiteral("IDS_CHANGESSAVE"), kAskSave)) {
    case DialogResult::OK:
        return onButtonOk();
    case DialogResult::No:
        // The edits are given up, so a further attempt to close must not ask again.
        mState.changed = false;
        return CDialogBase::onButtonCancel();
    default:
        return false;
    }
}

// Answers whether the program may go on closing. With ask the user can still stop it; without ask
// the answer is true whatever becomes of the save.
bool CDialogEditAddress::closeAtEnd(bool ask)
{
    if (!mState.changed)
        return true;
    // The question of Cancel: Yes saves (a failed save keeps the program), No discards.
    if (ask)
        return onButtonCancel();
    // Nobody can choose a folder now: the changes are kept where they may be stored.
    saveAddress(false, false);
    return true;
}

void CDialogEditAddress::onButtonOk(QObject*)
{
    onButtonOk();
}

void CDialogEditAddress::onF10Action(QObject*)
{
    onButtonOk();
}

void CDialogEditAddress::onSaveAddressInFolder(QObject*)
{
    // The entry is already written here; going through this class's own onButtonOk() would save it
    // a second time.
    if (saveAddress(true) == SaveResult::Saved)
        CDialogBase::onButtonOk();
}

void CDialogEditAddress::onSaveAddress(QObject*)
{
    saveAddress(false);
}

void CDialogEditAddress::doPrint(QObject* sender)
{
    if (printJob() && mState.item)
        printJob()(sender, *mState.item);
}

void CDialogEditAddress::onChangePriority(QObject* sender)
{
    auto* popup = qobject_cast<QComboBox*>(sender);
    if (!popup || !mState.item)
        return;
    // The reverse of priorityIndex(): index 0 (low) gives 1, index 1 (normal) gives 0, index 2
    // (high) gives 2. The two mappings have to be changed together.
    static constexpr int32_t kPriorityOfIndex[] = {1, 0, 2};
    const int index = popup->currentIndex();
    if (index < 0 || index > 2)
        return;
    mState.item->setPriority(kPriorityOfIndex[index]);
    // A priority not saved would be lost without a question.
    mState.changed = true;
}

// ---- opening -------------------------------------------------------------------------------------------

CDialogEditAddress* openAddressEditor(std::shared_ptr<CApiAddressItem> item, bool newAddress)
{
    if (!item)
        return nullptr;
    // Taken before the entry is moved into the editor. The same folder serves as both the target
    // and the save folder; if it is null, the first save asks for one.
    std::shared_ptr<CApiArchive> archive = item->copyArchiveFromAddress();
    auto* editor = new CDialogEditAddress(archive, archive, std::move(item), newAddress);
    // Recipients complete to the saved entry from now on, not only from the next start.
    QObject::connect(editor, &CDialogEditAddress::addressSaved, editor, [] {
        if (CAccount* session = GetCurrentAccount())
            if (const std::shared_ptr<IContactManager> contacts = session->contacts().copyContactManager())
                contacts->foldersChanged();
    });
    // The editor lives until it announced its end.
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, editor, [editor](const BusNotification& n) {
        // The message reaches observers for any window, so the sender is compared. deleteLater()
        // lets the running notification finish before the editor is destroyed.
        if (n.message() == JixMessage::WindowFinished && n.parameterObject() == editor)
            editor->deleteLater();
    });
    editor->showWindow();
    // The caller does not own the editor and must not keep the pointer beyond the end of its
    // window.
    return editor;
}
