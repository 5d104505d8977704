/*
 * Runs the window in which a print job is addressed and then sent, put aside or cancelled. The
 * constructor binds the layout's controls, takes the job and the combine store, and fills the
 * fields; slow work goes to one session worker, whose callbacks bring the results back to the
 * controls. Sending passes from onButtonYes() through sendFaxItem() to sendEnded(), which alone
 * decides between sent, failed and cancelled. m_sending, m_askingCancel, m_cancelAfterSend and
 * m_sendEnded tie that path to onButtonCancel(), because a send can end while the cancel question
 * is open. Print files are removed only once a fax was sent or the job was given up.
 */
#include "PelquinSendora/SendFaxDialog.h"

#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "Client/Categories/ControlCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Client/Dialogs/DialogCountries.h"
#include "Client/Dialogs/Base/DialogDateTimePicker.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogSaveGraphic.h"
#include "Client/Dialogs/DialogSendAdditions.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "Common/ToolbarImage.h"
#include "PelquinSendora/CombineStore.h"
#include "PelquinSendora/ConvertProgressController.h"
#include "PelquinSendora/FaxMenuController.h"
#include "PelquinSendora/FaxPreview.h"
#include "PelquinSendora/SendFaxDialogBars.h"
#include "PelquinSendora/SendFaxDialogLayout.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiCoverpages.h"
#include "QVAPI/items/ApiFaxForms.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/items/PrintCommand.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimeZone>

#include <utility>

using namespace DialogKit;

namespace {

// Message box flags: Yes and No with the question icon; Yes, No and Cancel with it.
constexpr quint32 kYesNoQuestion = MessageBoxFlag::IconQuestion | DialogFlag::Yes | DialogFlag::No;
constexpr quint32 kYesNoCancelQuestion = kYesNoQuestion | DialogFlag::Cancel;
// A Yes in a message box is compared with DialogResult::OK, the same value by which the modal
// dialogs below report that they were accepted.
constexpr int kAnswerYes = DialogResult::OK;
constexpr int kAnswerNo = DialogResult::No;

constexpr uint32_t kCoverPageCell = 140;
constexpr uint32_t kFormCell = 139;

struct OptionItem
{
    const char* key;
    const char* action;
    uint32_t cell;
};
// The action strings spell the dialog's slots with a colon appended, so a slot that is renamed
// needs its entry here changed as well.
constexpr OptionItem kOptions[] = {
    {"IDM_DLGSEND_COMBINE", "combineFaxPrint:", 94},
    {"IDM_DLGSEND_ADDITIONS", "openAdditionsDialog:", 14},
    {"IDM_DLGSEND_SCHEDULE", "openDatePicker:", 7},
};

QIcon sheetIcon(uint32_t cell)
{
    return QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImagewithToolbar(kSheetToolbar, int16_t(cell))));
}

const QDateTime& noSendTime()
{
    // The start of 1970 in UTC stands for "no send time". mDateSchedule begins with it, and
    // sendFaxItem() hands it to the fax like a chosen time, without a special case.
    static const QDateTime none = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return none;
}

template <class T>
T* outlet(QWidget* view, const char* name)
{
    // Null when the view has no child of that type and name. findOutlets() uses the controls
    // without testing them, so the layout has to supply them under exactly these names.
    return view->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

CDialogBaseView* SendFaxDialog::loadSendFaxLayout()
{
    // Runs while the base class is being constructed, hence static: no member of the dialog exists
    // yet. The check keeps a second dialog from registering the layout again.
    if (!hasLayout(kLayout))
        registerLayout(kLayout, SendFaxLayout::build);
    return loadLayout(kLayout);
}

SendFaxDialog::SendFaxDialog(CAccount& account, const PrintJob* job)
    : CDialogBase(loadSendFaxLayout(), Setup{kLayout, DialogFlag::Yes | DialogFlag::Cancel,
                                             {{DialogFlag::Yes, QStringLiteral("Senden")}},
                                             DialogWindowFlag::Closable}),
      m_pAccount(account), mDateSchedule(noSendTime()), m_worker(new CSessionWorker(this))
{
    // The order of these steps matters: the worker needs its session before fillDialog() starts a
    // run on it, the controls must be found before they are filled, and mSendDict must hold the
    // job before its commands are searched for a number and a subject.
    m_worker->setSession(&account);
    findOutlets();
    if (job)
        mSendDict = *job;
    mCombineDict = CombineStore::read(combineStorePreference());

    window()->setTitle(text("IDD_SENDDLG"));
    m_bars = std::make_unique<SendFaxDialogBars>(*this, m_pAccount);
    m_bars->build();
    fillDialog();
    makeNumberFieldFirstResponder();
}

SendFaxDialog::~SendFaxDialog() = default;

void SendFaxDialog::findOutlets()
{
    QWidget* v = view();
    m_faxAddress = outlet<CContactTokenField>(v, "m_faxAddress");
    mSubject = outlet<QLineEdit>(v, "mSubject");
    mContactPerson = outlet<QLineEdit>(v, "mContactPerson");
    mAccountText = outlet<QLabel>(v, "mAccountText");
    mUserHoldServer = outlet<QAbstractButton>(v, "mUserHoldServer");
    mUserHold = outlet<QAbstractButton>(v, "mUserHold");
    mUserHoldDisabled = outlet<QAbstractButton>(v, "mUserHoldDisabled");
    mAddAddresses = outlet<QAbstractButton>(v, "mAddAddresses");
    mAddAdditions = outlet<QAbstractButton>(v, "mAddAdditions");
    mCoverPages = outlet<QComboBox>(v, "mCoverPages");
    // The control is named "mForms" in the layout although the member is m_Forms; the header's
    // mForms() is the accessor.
    m_Forms = outlet<QComboBox>(v, "mForms");
    mCheckCoverpage = outlet<QCheckBox>(v, "mCheckCoverpage");

    m_faxAddress->setAccount(&m_pAccount);
    // The handlers follow clicked, which Qt does not emit for setChecked(). The two hold buttons
    // can therefore switch each other off without setting off the other's handler.
    connect(mUserHold, &QAbstractButton::clicked, this, [this] { userHoldClicked(mUserHold); });
    connect(mUserHoldDisabled, &QAbstractButton::clicked, this, [this] { userHoldDisabledClicked(mUserHoldDisabled); });
    connect(mAddAddresses, &QAbstractButton::clicked, this, [this] { openAddressBook(mAddAddresses); });
    connect(mAddAdditions, &QAbstractButton::clicked, this, [this] { openAdditionsDialog(mAddAdditions); });
}

QString SendFaxDialog::combineStorePreference() const
{
    QString path;
    m_pAccount.settings().getServerProfileString(CombineStore::kPreference, QString(), path);
    return path;
}

// ---- filling ------------------------------------------------------------------------------------------

void SendFaxDialog::fillDialog()
{
    // Both the constructor and onDisplay() come here. A second pass would add the printed number
    // to the recipients again and reset the two lists.
    if (m_Filled)
        return;
    m_Filled = true;
    m_faxAddress->setMessageType(kFaxMessageType);

    QString number;
    // Number and subject come from the commands printed in the document; without such a command
    // the field stays as it is.
    if (PrintCommand::getNumberFromList(mSendDict.commands, number))
        m_faxAddress->addContactsFromString(number);
    QString subject;
    if (PrintCommand::getSubjectFromList(mSendDict.commands, subject))
        mSubject->setText(subject);

    // The defaults at once; the server's cover pages and forms join them when they come, and until
    // then the two lists wait.
    initializeCoverPages(mCoverPages, {}, {});
    // The lists stay disabled until the final entries are in, because filling them again clears
    // them and would drop a choice made in the meantime.
    initializeForms(m_Forms, {});
    mCoverPages->setEnabled(false);
    m_Forms->setEnabled(false);
    struct Lists
    {
        QStringList descriptions, files, forms;
    };
    // Runs on every way out: with the server's entries on success, and with empty lists when the
    // run fails or does not start. In the latter cases just the built-in entries remain, but the
    // lists become usable.
    const auto shown = [this](const Lists& lists) {
        initializeCoverPages(mCoverPages, lists.descriptions, lists.files);
        initializeForms(m_Forms, lists.forms);
        mCoverPages->setEnabled(true);
        m_Forms->setEnabled(true);
    };
    // The first function works on the worker with the session and touches no control; the next one
    // receives its result, and the last one stands in when the run fails.
    const bool started = m_worker->run<Lists>(
        0,
        [](CAccount& session) {
            Lists lists;
            const std::shared_ptr<CApiAccount> api = session.getApiAccount();
            if (!api)
                return lists;
            const CApiCoverpages covers(api);
            for (uint32_t i = 0; i < covers.getCount(); ++i)
                if (const auto cover = covers.copyItemAtIndex(i)) {
                    // Description and file name are added together, so that the same index in both
                    // lists means the same cover page.
                    lists.descriptions += cover->description();
                    lists.files += cover->fileName();
                }
            const CApiFaxForms faxForms(api);
            for (uint32_t i = 0; i < faxForms.getCount(); ++i)
                if (const auto form = faxForms.copyItemAtIndex(i))
                    lists.forms += form->name();
            return lists;
        },
        shown, [shown] { shown(Lists()); });
    if (!started)
        shown(Lists());
}

void SendFaxDialog::initializeCoverPages(QComboBox* popUp, const QStringList& descriptions, const QStringList& files)
{
    // The pop-up and mArchiveStrCoverpages must stay in step, since sendFaxItem() looks up the
    // value by the item's index. Item 0 has an empty value and leaves the cover page unset, item 1
    // asks for none, and the server's pages follow: with two of them, item 3 stands for files[1].
    popUp->clear();
    mArchiveStrCoverpages.clear();
    const QIcon icon = sheetIcon(kCoverPageCell);
    popUp->addItem(icon, QStringLiteral("<%1>").arg(text("IDS_DEFAULT")));
    mArchiveStrCoverpages += QString();
    popUp->addItem(icon, QStringLiteral("<%1>").arg(text("IDS_NOCOVERPAGE")));
    mArchiveStrCoverpages += kNoCoverPage;
    // Bounded by the shorter list, so an entry without its counterpart is left out.
    for (qsizetype i = 0; i < descriptions.size() && i < files.size(); ++i) {
        popUp->addItem(icon, descriptions[i]);
        mArchiveStrCoverpages += files[i];
    }
}

void SendFaxDialog::initializeForms(QComboBox* popUp, const QStringList& names)
{
    // Same pairing as for the cover pages, with one built-in entry: names[0] becomes item 1, and
    // item 0 has an empty value that leaves the form unset.
    popUp->clear();
    mFaxFormNames.clear();
    const QIcon icon = sheetIcon(kFormCell);
    popUp->addItem(icon, QStringLiteral("<%1>").arg(text("IDS_DEFAULT")));
    mFaxFormNames += QString();
    for (const QString& name : names) {
        popUp->addItem(icon, name);
        mFaxFormNames += name;
    }
}

bool SendFaxDialog::onDisplay()
{
    // Has no effect after the constructor has filled the dialog. The account line below is written
    // on each display, so it follows the state of the connection.
    fillDialog();
    if (m_pAccount.isConnected()) {
        QString user;
        m_pAccount.getUserDisplayName(user);
        mAccountText->setText(QStringLiteral("%1 - %2").arg(m_pAccount.getServerName(), user));
    } else {
        mAccountText->setText(QStringLiteral("Account nicht angemeldet"));
    }
    return CDialogBase::onDisplay();
}

// ---- window, toolbar and menus ------------------------------------------------------------------------

bool SendFaxDialog::present()
{
    // In front of every other window until it becomes the active one.
    window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Shown after the flag is set, because changing a window flag hides a Qt window.
    showWindow();
    makeNumberFieldFirstResponder();
    return window()->isVisible();
}

void SendFaxDialog::makeNumberFieldFirstResponder()
{
    // Typing goes to the field's inner editor when there is one; the field itself is the fallback.
    if (QWidget* editor = m_faxAddress->editor())
        editor->setFocus(Qt::OtherFocusReason);
    else
        m_faxAddress->setFocus(Qt::OtherFocusReason);
}

void SendFaxDialog::windowDidBecomeKey()
{
    // The window needs to stay on top just until it is active for the first time. Changing the
    // flag hides it, so it has to be shown again; on later activations the flag is already gone
    // and this is passed over.
    if (window()->windowFlags() & Qt::WindowStaysOnTopHint) {
        window()->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        window()->show();
    }
    // Built anew at each activation and put in the main menu under the same tag.
    auto* options = new QMenu(text("IDS_OPTIONS"));
    for (const OptionItem& o : kOptions) {
        const QString action = QString::fromLatin1(o.action);
        QAction* item = MenuItemCustom::initWithResourceKey(
            options, QString::fromLatin1(o.key), 0,
            [this, action](QAction* a) { ControlCustom::sendAction(action, this, a); }, this);
        item->setIcon(sheetIcon(o.cell));
        item->setData(action);
        options->addAction(item);
    }
    MenuCustom::setSubmenuForTag(MenuCustom::mainMenu(), kOptionsMenuTag, options, kOptionsMenuIndex);
}

// ---- the controls' actions ----------------------------------------------------------------------------

void SendFaxDialog::userHoldClicked(QObject*)
{
    // The two buttons exclude each other, yet both may be off, which userHoldType() reports as 0.
    // Only switching one on touches the other.
    if (mUserHold->isChecked())
        mUserHoldDisabled->setChecked(false);
}

void SendFaxDialog::userHoldDisabledClicked(QObject*)
{
    if (mUserHoldDisabled->isChecked())
        mUserHold->setChecked(false);
}

int32_t SendFaxDialog::userHoldType() const
{
    if (mUserHold->isChecked())
        return 1;
    return mUserHoldDisabled->isChecked() ? 2 : 0;
}

void SendFaxDialog::openDatePicker(QObject*)
{
    CDialogDateTimePicker picker;
    // The picker starts with the time chosen before, or with the "no send time" value; anything
    // but OK leaves mDateSchedule as it was.
    picker.setSelectedDate(mDateSchedule);
    if (picker.runModal() == DialogResult::OK)
        mDateSchedule = picker.selectedDate();
}

void SendFaxDialog::openCountryDialog(QObject*)
{
    runCountryDialog(m_pAccount);
}

void SendFaxDialog::openAdditionsDialog(QObject*)
{
    CDialogSendAdditions additions(m_pAccount);
    // Text and attachments from an earlier visit are handed in again, so reopening the dialog
    // continues where the user left off.
    additions.setText(mTextAdditions);
    if (mAttachments)
        additions.setAttachments(mAttachments);
    if (additions.runModal() != DialogResult::OK)
        return;
    // Reached only after OK, so text and attachments are replaced together and a cancelled visit
    // changes neither.
    additions.getText(mTextAdditions);
    mAttachments = additions.copyAttachments();
}

void SendFaxDialog::openAddressBook(QObject*)
{
    const std::shared_ptr<CApiAccount> api = m_pAccount.getApiAccount();
    CApiAddresses current(api);
    // The present recipients go into the address book with the call, so the choice that comes back
    // can take the place of the field's whole content.
    m_faxAddress->getContacts(current, false);
    const AddressBookChoice choice = runAddressBook(m_pAccount, kFaxMessageType, &current, nullptr, nullptr);
    // Cancel leaves the recipients as they were.
    if (choice.result != DialogResult::OK)
        return;
    // The entries of a chosen book are read on the worker; the button waits for them.
    using Chosen = std::vector<std::shared_ptr<CApiAddress>>;
    // Copied into the callbacks, which run after this method has returned. Success, failure and a
    // run that did not start each enable the button again.
    const auto button = [this](bool enabled) {
        if (QWidget* add = addAddresses())
            add->setEnabled(enabled);
    };
    button(false);
    const bool started = m_worker->run<Chosen>(
        0,
        [to = choice.to](CAccount&) {
            Chosen chosen;
            // An element is either a single address or an archive whose address book is opened
            // here. Single addresses are taken as they are, while a book contributes just the
            // entries with a fax number: one address and a book of five entries, three of them
            // with a number, give four recipients.
            for (const CApiAddressElement& e : to) {
                if (e.address) {
                    chosen.push_back(e.address);
                    continue;
                }
                const std::shared_ptr<CApiAddressBook> book = e.archive ? e.archive->copyAddressBook() : nullptr;
                std::vector<std::shared_ptr<CApiAddress>> entries;
                if (book)
                    book->getItems(entries);
                for (const std::shared_ptr<CApiAddress>& entry : entries) {
                    QString fax;
                    entry->getFaxNumber(fax);
                    if (!fax.isEmpty())
                        chosen.push_back(entry);
                }
            }
            return chosen;
        },
        [this, button](Chosen chosen) {
            // The field is cleared only when the new list is ready; a failed run leaves the old
            // recipients in place.
            button(true);
            m_faxAddress->clear();
            for (const std::shared_ptr<CApiAddress>& address : chosen)
                m_faxAddress->addContactsFromAddress(address, false);
        },
        [button] { button(true); });
    if (!started)
        button(true);
}

void SendFaxDialog::print(QObject*)
{
    // Without a target that can print, the command is dropped silently.
    if (QObject* target = FaxMenuController::printTarget())
        ControlCustom::sendAction(QStringLiteral("print:"), target, nullptr);
}

void SendFaxDialog::openSaveGraphicDialog(QObject*)
{
    runSaveGraphicDialog(m_pAccount, -1);
}

void SendFaxDialog::openSaveFormDialog(QObject*)
{
    runSaveGraphicDialog(m_pAccount, -1);
}

void SendFaxDialog::openSaveCoverpageDialog(QObject*)
{
    runSaveGraphicDialog(m_pAccount, -1);
}

// ---- preview ------------------------------------------------------------------------------------------

void SendFaxDialog::openViewPicts(QObject*)
{
    const QStringList pages = mSendDict.pictureList;
    if (pages.isEmpty())
        return;
    // The progress window also serves as the sign that a preview is running, so a further request
    // is ignored until it is reset.
    if (m_previewProgress)
        return;
    // The pages are joined on the worker while the progress window shows; a second preview waits.
    m_previewProgress = std::make_unique<ConvertProgressController>();
    m_previewProgress->window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_previewProgress->showWindow();
    const auto ended = [this](const QString& joined) {
        if (m_previewProgress)
            m_previewProgress->closeWindow();
        // Reset before a message box opens, so a finished preview no longer blocks a new one. An
        // empty path means that joining failed; otherwise the file exists and the remaining
        // question is whether an opener is set and accepts it.
        m_previewProgress.reset();
        if (joined.isEmpty())
            PelquinMessageBox(window(), QStringLiteral("IDS_SENDFAX_PREVIEW_FAILED"), MessageBoxFlag::IconError);
        else if (!FaxPreview::opener() || !FaxPreview::opener()(joined))
            // The file is there: the user may open it with a program of their own.
            PelquinMessageBox(window(), QStringLiteral("IDS_SENDFAX_PREVIEW_NOT_OPENED"), MessageBoxFlag::IconError,
                              QDir::toNativeSeparators(joined), MessageBoxLevel::Normal);
    };
    // The page list is captured by value, so the worker does not reach into the dialog. A run that
    // does not start takes the same path as a failed one and closes the progress window.
    if (!m_worker->run<QString>(
            0, [pages](CAccount&) { return FaxPreview::makePreview(pages); }, ended, [ended] { ended(QString()); }))
        ended(QString());
}

// ---- combining ----------------------------------------------------------------------------------------

void SendFaxDialog::mergeIntoSendDict(PrintJob& target, const PrintJob& source)
{
    CombineStore::mergeIntoSendDict(target, source);
}

void SendFaxDialog::combineFaxPrint(QObject*)
{
    if (PelquinMessageBox(window(), QStringLiteral("IDS_COMBINEQUESTION"), kYesNoQuestion) != kAnswerYes)
        return;
    // The merge is done on a copy. If writing fails, mCombineDict and the preference are
    // unchanged, the dialog stays open and the user can try again without this job being merged
    // twice.
    PrintJob store = mCombineDict;
    mergeIntoSendDict(store, mSendDict);
    const QString path = CombineStore::storePath();
    if (path.isEmpty() || !CombineStore::write(store, path)) {
        PelquinMessageBox(window(), QStringLiteral("IDS_COMBINE_SAVE_FAILED"), MessageBoxFlag::IconError);
        return;
    }
    mCombineDict = store;
    // The preference is written after the file, so it does not name a store that could not be
    // saved. The print files are left where they are, since the pages are still to go out with a
    // later fax.
    m_pAccount.settings().writeServerProfileString(CombineStore::kPreference, path);
    m_Outcome = Outcome::PutAside;
    endDialog(DialogResult::OK);
}

void SendFaxDialog::deleteCombined()
{
    // The file is removed while the preference still tells where it is; blanking the preference
    // first would lose the path. mCombineDict in memory is not touched.
    CombineStore::remove(combineStorePreference());
    m_pAccount.settings().writeServerProfileString(CombineStore::kPreference, QString());
}

// ---- sending ------------------------------------------------------------------------------------------

bool SendFaxDialog::onButtonYes()
{
    // Remembered for the end of the send. Yes sends the put-aside jobs along and No discards them,
    // so both remove the store after success; any other answer stops here, before anything has
    // changed.
    const bool storeHeldJob = CombineStore::holdsJob(mCombineDict);
    bool useCombine = false;
    if (storeHeldJob) {
        const int answer = PelquinMessageBox(window(), QStringLiteral("IDS_COMBINEWARNING"), kYesNoCancelQuestion);
        if (answer != kAnswerYes && answer != kAnswerNo)
            return false;
        useCombine = answer == kAnswerYes;
    }
    if (!m_faxAddress->hasContacts()) {
        PelquinMessageBox(window(), QStringLiteral("IDS_SENDFAX_NO_RECIPIENT"), MessageBoxFlag::IconNotice);
        makeNumberFieldFirstResponder();
        return false;
    }
    // onSubmit() and onOK() are not called while a send is running, so a second Send cannot start
    // another fax.
    if (m_sending || !onSubmit() || !onOK())
        return false;
    // Sent on the worker: Send waits for the outcome, Cancel and the window stay usable.
    m_sending = true;
    if (QAbstractButton* sendButton = getButton(DialogFlag::Yes))
        sendButton->setEnabled(false);
    // The callback may run before this call returns, for example when there is no API account.
    // m_sending and the button are therefore set beforehand; set afterwards, they would stay
    // locked after such a failure.
    sendFaxItem(useCombine, [this, storeHeldJob](bool sent) {
        m_sending = false;
        if (QAbstractButton* sendButton = getButton(DialogFlag::Yes))
            sendButton->setEnabled(true);
        if (m_askingCancel) {
            // The cancel question is open: its answer decides what the outcome means.
            m_sendEnded = sent;
            // Kept with the outcome so that onButtonCancel() can pass both to sendEnded() once its
            // question is answered.
            m_storeHeldJob = storeHeldJob;
            return;
        }
        sendEnded(sent, storeHeldJob);
    });
    // False in every case: pressing Send does not close the dialog, sendEnded() does so when the
    // outcome is known.
    return false;
}

void SendFaxDialog::sendEnded(bool sent, bool storeHeldJob)
{
    // A successful send wins over a cancel request, since the fax is already gone. After a failure
    // the request decides: with it the job is cancelled, without it the user gets a message and
    // keeps the window with the input.
    if (!sent && m_cancelAfterSend) {
        cancelJob();
        return;
    }
    if (!sent) {
        PelquinMessageBox(window(), QStringLiteral("IDS_SENDFAX_FAILED"), MessageBoxFlag::IconError);
        return;
    }
    // Done only after success, when the send has finished reading the pages.
    removeSentJobs(storeHeldJob);
    m_Outcome = Outcome::Sent;
    endDialog(DialogResult::OK);
}

void SendFaxDialog::sendFaxItem(bool useCombine, std::function<void(bool)> done)
{
    PrintJob job = mSendDict;
    if (useCombine) {
        // The put-aside jobs form the base and the current one is merged into them. This happens
        // on a copy, so a failed attempt leaves both members as they were and a repeated one does
        // not merge twice.
        job = mCombineDict;
        mergeIntoSendDict(job, mSendDict);
    }
    const std::shared_ptr<CApiAccount> api = m_pAccount.getApiAccount();
    if (!api) {
        done(false);
        return;
    }

    // Every attempt starts from a fresh item: a choice taken back since the last one stays out.
    auto recipients = std::make_shared<CApiAddresses>(api);
    // The controls are read here, before the run starts, because Qt widgets may be used only in
    // the GUI thread. The worker gets the values.
    m_faxAddress->getContacts(*recipients, false);
    const QString subject = mSubject->text();
    const QString contact = mContactPerson->text();
    const int32_t hold = userHoldType();
    const bool extended = mCheckCoverpage->isChecked();
    // value() gives an empty string for an index out of range, so a list without a selection
    // (index -1) counts as the default.
    const QString cover = mArchiveStrCoverpages.value(mCoverPages->currentIndex());
    const QString form = mFaxFormNames.value(m_Forms->currentIndex());

    struct Sending
    {
        std::shared_ptr<CApiFaxItem> fax;
        // Stays in force until sendFax() returns a result, so an unfinished attempt cannot look
        // like a sent one.
        int32_t result = MAILSEND_NO_JOB;
    };
    // Local copies of the members, so that the [=] below captures values and not this. The user
    // can go on changing the dialog without affecting the fax being sent.
    const QString textAdditions = mTextAdditions;
    const QDateTime date = mDateSchedule;
    const std::shared_ptr<CApiAttachments> attachments = mAttachments;
    const bool started = m_worker->run<Sending>(
        0,
        [=](CAccount& session) {
            Sending out;
            out.fax = std::make_shared<CApiFaxItem>(session.copyArchiveFromID(QString()), api);
            CApiFaxItem& fax = *out.fax;
            // An empty value leaves the fax item's own setting alone. "No cover page" is not empty
            // and is passed on as kNoCoverPage; the state of the check box goes along only when a
            // cover page value is set.
            if (!cover.isEmpty())
                fax.setCoverpage(cover, extended);
            if (!form.isEmpty())
                fax.setFaxForm(form);
            fax.setAddressesRecipients(recipients);
            fax.setPictureStringList(std::make_shared<QStringList>(job.pictureList));
            fax.setSubject(subject);
            fax.setTextAdditions(textAdditions);
            fax.setSendDate(date);
            if (attachments)
                fax.setAttachments(attachments);
            fax.setContact(contact);
            fax.setUserHoldType(hold);
            fax.setCommandList(std::make_shared<QList<QByteArray>>(job.commands));
            out.result = fax.sendFax();
            return out;
        },
        [this, done](Sending out) {
            // Stored for every result that comes back, also when it is not MAILSEND_DONE; a run
            // that fails or does not start leaves the previous item.
            m_currentFax = out.fax;
            done(out.result == MAILSEND_DONE);
        },
        [done] { done(false); });
    if (!started)
        done(false);
}

void SendFaxDialog::removeSentJobs(bool storeHeldJob)
{
    if (storeHeldJob) {
        // Sent with this job, or discarded by the user: either way done.
        for (const QString& list : CombineStore::combinedJobLists(mCombineDict)) {
            PrintJob earlier;
            earlier.path = list;
            earlier.pictureList = mCombineDict.pictureList;
            if (!removeJobFiles(earlier))
                qWarning("the files of the put-aside print job %s could not all be removed", qPrintable(list));
        }
        // Comes after the loop. Files that could not be removed are merely logged, as the fax has
        // been sent and the dialog must still end.
        deleteCombined();
    }
    if (!removeJobFiles(mSendDict))
        qWarning("the files of the sent print job %s could not all be removed", qPrintable(mSendDict.path));
}

// ---- cancelling ---------------------------------------------------------------------------------------

void SendFaxDialog::cancelOperation()
{
    // The window is brought forward first, so the cancel question does not open over a window
    // hidden behind others.
    window()->raise();
    window()->activateWindow();
    CDialogBase::cancelOperation();
}

bool SendFaxDialog::onButtonCancel()
{
    // One question at a time, and none once a cancel is waiting for the send to end.
    if (m_cancelAfterSend || m_askingCancel)
        return false;
    m_askingCancel = true;
    const bool yes = PelquinMessageBox(window(), QStringLiteral("IDS_JOBCANCEL"), kYesNoQuestion, MessageBoxArgument(),
                                       MessageBoxLevel::StayOnTop)
                     == kAnswerYes;
    m_askingCancel = false;
    // The message box keeps handling events, so the send's callback may have left its outcome
    // here. exchange() empties it at once, so the same outcome is not handled again.
    if (const std::optional<bool> sent = std::exchange(m_sendEnded, std::nullopt)) {
        // The send ended while the question was open.
        m_cancelAfterSend = yes;
        // Yes with a failed send cancels the job, No with a failed send shows the failure, and a
        // successful send ends as sent with either answer.
        sendEnded(*sent, m_storeHeldJob);
        return false;
    }
    // A send that is still running carries on untouched and reports to sendEnded() as usual.
    if (!yes)
        return false;
    if (m_sending) {
        // The fax may already be with the server and cannot be called back: a send that succeeds ends
        // the dialog as sent, one that fails ends it as cancelled. Its files stay until then, since the
        // send still reads them.
        m_cancelAfterSend = true;
        // The decision has been made and cannot be repeated; what remains is to wait for the
        // outcome.
        if (QAbstractButton* cancel = getButton(DialogFlag::Cancel))
            cancel->setEnabled(false);
        return false;
    }
    return cancelJob();
}

bool SendFaxDialog::cancelJob()
{
    // Reached either with no send running or from sendEnded() after a failed one, so nothing reads
    // the files any more. The jobs put aside earlier are not touched and stay in their store for a
    // later fax.
    m_Outcome = Outcome::Cancelled;
    // The job will never be sent: its pages, list and previews go with it.
    if (!removeJobFiles(mSendDict))
        qWarning("the files of the cancelled print job %s could not all be removed", qPrintable(mSendDict.path));
    return CDialogBase::onButtonCancel();
}
