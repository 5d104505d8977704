// The frame of the address editor: construction, toolbar, page cycle, change tracking, saving with
// its rights check and folder choice, closing, priority, printing and the information page.
#include "Client/Dialogs/DialogEditAddress.h"

#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/AddressAllFields.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/Dialogs/AddressCard.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/CategoriesList.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/ImageAddressButton.h"
#include "Client/Dialogs/KindPullDown.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextEdit>
#include <QUrl>

using namespace DialogKit;

namespace {

constexpr quint32 kAskSave = DialogFlag::Yes | DialogFlag::No | DialogFlag::Cancel | MessageBoxFlag::IconQuestion;
constexpr quint32 kTellFailure = DialogFlag::OK | MessageBoxFlag::IconError;
constexpr uint32_t kRightNewEntry = 0x08;
constexpr uint32_t kRightChangeEntry = 0x80;
constexpr uint32_t kRightsParameter = 0x2000000;
constexpr const char* kEditorSettings = "MessageEditor\\Settings";
constexpr const char* kAutoCloseKey = "AddrAutoClose";
const QString kPriorityItem = QStringLiteral("Priority");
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
    if (size < 0 || size > CDialogEditAddress::kMaxPictureBytes) {
        file.close();
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(size), '\0');
    qsizetype got = 0;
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

}  // namespace

std::function<void(QObject*, CApiAddressItem&)>& CDialogEditAddress::printJob()
{
    static std::function<void(QObject*, CApiAddressItem&)> job;
    return job;
}

CDialogEditAddress::FilePanel& CDialogEditAddress::openPicturePanel()
{
    static FilePanel panel;
    return panel;
}

CDialogEditAddress::FilePanel& CDialogEditAddress::savePicturePanel()
{
    static FilePanel panel;
    return panel;
}

CDialogEditAddress::CDialogEditAddress(std::shared_ptr<CApiArchive> targetArchive,
                                       std::shared_ptr<CApiArchive> saveArchive,
                                       std::shared_ptr<CApiAddressItem> item, bool newAddress)
    : CDialogBase(loadEditLayout(), Setup{kLayout, 0, {}, DialogWindowFlag::Closable}),
      mAddressItem(std::move(item)),
      mTargetArchive(std::move(targetArchive)),
      mCurrentArchive(std::move(saveArchive))
{
    findOutlets();
    initializeToolbar();
    prefetch();

    m_Loading = true;
    // The start page is chosen before the pages are filled and stores nothing.
    mTabView->selectSectionAtIndex(newAddress ? kPageGeneral : kPageInformation);
    mTabView->setDelegate(this);
    onInitialSetupPage1();
    onInitialSetupPage2();
    onInitialSetupPage3();
    onInitialSetupPage4();
    onAddressSetupPage(kPageGeneral);
    onAddressSetupPage(kPageDetails);
    onAddressSetupPage(kPageInformation);
    if (mPriorityPopup && mAddressItem) {
        const int index = priorityIndex(mAddressItem->getPriority());
        if (index >= 0)
            mPriorityPopup->setCurrentIndex(index);
    }
    m_Loading = false;
    auto* saveAndClose = new QShortcut(QKeySequence(Qt::Key_F10), window());
    connect(saveAndClose, &QShortcut::activated, this, [this] { onF10Action(nullptr); });
    mNewEntry = newAddress;
    updateTitle();
    connectChangeTracking();
}

CDialogEditAddress::~CDialogEditAddress() = default;

void CDialogEditAddress::findOutlets()
{
    const CDialogBaseView* v = view();
    const auto find = [v]<class W>(W*& out, const char* name) { out = v->findChild<W*>(QString::fromLatin1(name)); };
    find(mTabView, "mTabView");
    find(mNameEdit, "mNameEdit");
    find(mNameButton, "mNameButton");
    find(mTitleEdit, "mTitleEdit");
    find(mCompanyEdit, "mCompanyEdit");
    for (int i = 0; i < 5; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        find(mPhoneEdit[size_t(i)], QByteArray("mPhoneEdit" + n).constData());
        find(mPhoneLabel[size_t(i)], QByteArray("mPhoneLabel" + n).constData());
        find(mPhonePopup[size_t(i)], QByteArray("mPhonePopup" + n).constData());
    }
    find(mStreetEdit, "mStreetEdit");
    find(mPostalCodeEdit, "mPostalCodeEdit");
    find(mCityEdit, "mCityEdit");
    find(mStateEdit, "mStateEdit");
    find(mCountryEdit, "mCountryEdit");
    find(mAddressTypButton, "mAddressTypButton");
    find(mMailEdit, "mMailEdit");
    find(mMailLabel, "mMailLabel");
    find(mMailPopup, "mMailPopup");
    find(mInstanMessangerEdit, "mInstanMessangerEdit");
    find(mInstanMessangerPopup, "mInstanMessangerPopup");
    find(mWebEdit, "mWebEdit");
    find(mPreferedAddress, "mPreferedAddress");
    find(mImageView, "mImageView");
    find(mCommentEdit, "mCommentEdit");
    for (const AddressEditorTables::DetailField& d : AddressEditorTables::kDetailFields)
        mDetailEdits.emplace_back(&d, v->findChild<QLineEdit*>(QString::fromLatin1(d.outlet)));
    find(mSuffixEdit, "mSuffixEdit");
    find(mPdaCategoryEdit, "mPdaCategoryEdit");
    find(mBirthdayEdit, "mBirthdayEdit");
    find(mAnniversityEdit, "mAnniversityEdit");
    find(mCategoriesList, "mCategoriesList");
    find(mFieldSelectionPopup, "mFieldSelectionPopup");
    find(mAllFieldList, "mAllFieldList");
    find(mAddFieldButton, "mAddFieldButton");
    find(mDeleteFieldButton, "mDeleteFieldButton");
    find(mPreferenceFieldButton, "mPreferenceFieldButton");
    find(mWebSummary, "mWebSummary");
    find(mCheckCloseButton, "mCheckCloseButton");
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
    connect(popupButton, &QComboBox::activated, this, [this, popupButton] { onChangePriority(popupButton); });
    priority->setToolbarImageView(popupButton);
    mPriorityPopup = popupButton;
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
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// ---- what the server keeps ---------------------------------------------------------------------------

void CDialogEditAddress::prefetch()
{
    const std::shared_ptr<CApiAddressItem> item = mAddressItem;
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
        mAddressItem.reset();
        return;
    }
    mPictureBytes = read->picture.value_or(QByteArray());
    mCategories = std::move(read->categories);
    mDefs = std::move(read->definitions);
}

// ---- pages ---------------------------------------------------------------------------------------------

int CDialogEditAddress::currentPage() const
{
    return mTabView->tabViewItems().indexOf(mTabView->selectedTabViewItem());
}

void CDialogEditAddress::selectPage(int index)
{
    const int leaving = currentPage();
    if (index == leaving || index < 0 || index >= int(mTabView->tabViewItems().size()))
        return;
    onAddressSavePage(leaving);
    mTabView->selectSectionAtIndex(index);
    onAddressSetupPage(index);
}

std::optional<bool> CDialogEditAddress::tabviewWillChange(QWidget* page)
{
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
    if (!mAddressItem || index < 0 || index > kPageInformation)
        return;
    const bool loading = m_Loading;
    m_Loading = true;
    switch (index) {
    case kPageGeneral:
        onAddressSetupPage1();
        break;
    case kPageDetails:
        onAddressSetupPage2();
        break;
    case kPageAllFields:
        onAddressSetupPage3();
        break;
    default:
        onAddressSetupPage4();
        break;
    }
    m_Loading = loading;
    m_Filled[size_t(index)] = true;
}

void CDialogEditAddress::onAddressSavePage(int index)
{
    // A page that was never filled holds nothing of the entry.
    if (!mAddressItem || index < 0 || index >= kPageInformation || !m_Filled[size_t(index)])
        return;
    if (index == kPageGeneral)
        onAddressSavePage1();
    else if (index == kPageDetails)
        onAddressSavePage2();
    else
        onAddressSavePage3();
}

void CDialogEditAddress::connectChangeTracking()
{
    const auto mark = [this] {
        if (!m_Loading)
            mAddressChanged = true;
    };
    for (QLineEdit* field : view()->findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textEdited, this, mark);
    for (QPlainTextEdit* text : view()->findChildren<QPlainTextEdit*>())
        connect(text, &QPlainTextEdit::textChanged, this, mark);
    connect(mCommentEdit, &QTextEdit::textChanged, this, mark);
    for (QComboBox* combo : {mTitleEdit, mSuffixEdit})
        connect(combo, &QComboBox::editTextChanged, this, mark);
    connect(mPreferedAddress, &QComboBox::activated, this, mark);
    for (CTextDatePicker* picker : {mBirthdayEdit, mAnniversityEdit})
        connect(picker, &QComboBox::editTextChanged, this, mark);
    connect(mCategoriesList, &CCategoriesList::checkChanged, this, mark);
    connect(mAllFieldList, &CAddressAllFields::valueEdited, this, mark);
}

void CDialogEditAddress::updateTitle()
{
    window()->setTitle(text(mNewEntry ? "IDS_NEWADDRESS" : "IDS_ADDRESSENTRY"));
}

// ---- saving --------------------------------------------------------------------------------------------

bool CDialogEditAddress::checkAccessRight()
{
    if (!mCurrentArchive || !mAddressItem)
        return false;
    const std::shared_ptr<CApiArchive> archive = mCurrentArchive;
    const std::shared_ptr<CApiAddressItem> item = mAddressItem;
    // Modal waits, as all of saving: Save and Close and the close question go on only with its outcome.
    return awaitWork<bool>(window(), [archive, item] {
               if (item->recordNo() == CApiAddressItem::kNotStored)
                   return bool(archive->accessRights() & kRightNewEntry);
               QString fileName;
               getFieldString(item.get(), fileName, QStringLiteral("FileName"));
               const std::shared_ptr<CApiAccount> account = item->account();
               const QString folder = StringCustom::justPathName(fileName);
               const uint32_t rights =
                   fileName.isEmpty() || !account
                       ? archive->accessRights()
                       : SLGetEffectiveRights(account->getApiHandle().get(), folder, kRightsParameter);
               return bool(rights & kRightChangeEntry);
           })
        .value_or(false);
}

CDialogEditAddress::SaveResult CDialogEditAddress::saveAddress(bool forceFolderChoice)
{
    if (!mAddressItem)
        return SaveResult::Failed;
    onAddressSavePage(currentPage());
    const std::shared_ptr<CApiAccount> account = mAddressItem->account();
    std::shared_ptr<CApiArchive> target;
    if (forceFolderChoice || !checkAccessRight()) {
        QString start;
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
    const std::shared_ptr<FieldDefArchiveArray> defs = mDefs;
    const std::optional<FieldDefList> pending = mPendingDefs;
    const std::shared_ptr<CApiAddressItem> item = mAddressItem;
    const bool written = awaitWork<bool>(window(), [item, target, defs, pending] {
                             return writeEntry(*item, target, defs.get(), pending ? &*pending : nullptr);
                         }).value_or(false);
    if (written)
        mPendingDefs.reset();
    if (!written) {
        tellSaveFailed();
        return SaveResult::Failed;
    }
    mAddressChanged = false;
    Q_EMIT addressSaved();
    return SaveResult::Saved;
}

bool CDialogEditAddress::writeEntry(CApiAddressItem& item, const std::shared_ptr<CApiArchive>& target,
                                    FieldDefArchiveArray* defs, const FieldDefList* pending)
{
    if (pending && defs && !defs->replaceDefinitions(*pending))
        return false;
    return item.saveWithArchive(target) == ITEM_DONE;
}

void CDialogEditAddress::tellSaveFailed()
{
    PelquinMessageBox(window(), QStringLiteral("IDS_ADDRESS_SAVE_FAILED"), kTellFailure);
}

// ---- closing -------------------------------------------------------------------------------------------

bool CDialogEditAddress::onButtonOk()
{
    if (saveAddress(false) != SaveResult::Saved)
        return false;
    return CDialogBase::onButtonOk();
}

bool CDialogEditAddress::onButtonCancel()
{
    if (!mAddressChanged)
        return CDialogBase::onButtonCancel();
    switch (PelquinMessageBox(window(), QStringLiteral("IDS_CHANGESSAVE"), kAskSave)) {
    case DialogResult::OK:
        return onButtonOk();
    case DialogResult::No:
        mAddressChanged = false;
        return CDialogBase::onButtonCancel();
    default:
        return false;
    }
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
    if (saveAddress(true) == SaveResult::Saved)
        CDialogBase::onButtonOk();
}

void CDialogEditAddress::onSaveAddress(QObject*)
{
    saveAddress(false);
}

void CDialogEditAddress::doPrint(QObject* sender)
{
    if (printJob() && mAddressItem)
        printJob()(sender, *mAddressItem);
}

void CDialogEditAddress::onChangePriority(QObject* sender)
{
    auto* popup = qobject_cast<QComboBox*>(sender);
    if (!popup || !mAddressItem)
        return;
    static constexpr int32_t kPriorityOfIndex[] = {1, 0, 2};
    const int index = popup->currentIndex();
    if (index < 0 || index > 2)
        return;
    mAddressItem->setPriority(kPriorityOfIndex[index]);
    // A priority not saved would be lost without a question.
    mAddressChanged = true;
}

// ---- information page ----------------------------------------------------------------------------------

void CDialogEditAddress::onInitialSetupPage4()
{
    mCheckCloseButton->setChecked(GetProfileInt32(kEditorSettings, kAutoCloseKey, 1) != 0);
    connect(mCheckCloseButton, &QCheckBox::clicked, this, &CDialogEditAddress::onCheckClose);
    connect(mWebSummary, &QTextBrowser::anchorClicked, this, &CDialogEditAddress::onSummaryLink);
    if (const auto& factory = ContactCard::viewFactory(); factory && mWebSummary->parentWidget()) {
        mCardView = factory(mWebSummary->parentWidget());
        if (mCardView) {
            if (QLayout* layout = mWebSummary->parentWidget()->layout())
                layout->replaceWidget(mWebSummary, mCardView->widget());
            mWebSummary->hide();
            mCardView->setLinkHandler([this](const QUrl& url) { onSummaryLink(url); });
        }
    }
}

void CDialogEditAddress::onAddressSetupPage4()
{
    if (mCardView)
        mCardView->loadAddress(mAddressItem.get());
    else
        mWebSummary->setHtml(AddressCard::html(*mAddressItem));
}

void CDialogEditAddress::onCheckClose(bool on)
{
    WriteProfileInt32(kEditorSettings, kAutoCloseKey, on ? 1 : 0);
}

void CDialogEditAddress::onSummaryLink(const QUrl& url)
{
    const AddressCard::LinkAction action = AddressCard::linkAction(url, mCheckCloseButton->isChecked());
    if (action.desktop)
        QDesktopServices::openUrl(url);
    if (action.program)
        if (const std::optional<LinkAction> link = ParseLink(url.toString(QUrl::FullyEncoded)); link && ProgramLinkHandler())
            ProgramLinkHandler()(*link);
    if (!action.close)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isModal())
                endDialog(DialogResult::Cancel);
            else
                finalizeDocument();
        },
        Qt::QueuedConnection);
}

// ---- opening -------------------------------------------------------------------------------------------

CDialogEditAddress* openAddressEditor(std::shared_ptr<CApiAddressItem> item, bool newAddress)
{
    if (!item)
        return nullptr;
    std::shared_ptr<CApiArchive> archive = item->copyArchiveFromAddress();
    auto* editor = new CDialogEditAddress(archive, archive, std::move(item), newAddress);
    // The editor lives until it announced its end.
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, editor, [editor](const BusNotification& n) {
        if (n.message() == JixMessage::WindowFinished && n.parameterObject() == editor)
            editor->deleteLater();
    });
    editor->showWindow();
    return editor;
}
