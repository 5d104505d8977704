#pragma once
// The send-fax dialog, the one window of the fax program: the user addresses the printed pages
// (recipients typed or taken from the address book), sets subject, contact person, cover page, fax
// form, user hold, a send time and additions, may look at the pages, may put the print job aside to
// be sent together with the next one, and sends. Sending hands everything to a fax item, which writes
// one fax job for the server; the window closes and the program ends once the job was handed over.
//
// Nothing the user prepared is lost on the way: recipients are checked before the window closes, a
// send that fails keeps the window open and says so, and jobs put aside are removed only after the
// fax that carries (or discards) them was sent. The combine store is replaced in one step.
#include "Client/Dialogs/Base/Dialog.h"
#include "PelquinSendora/PrintJob.h"
#include "PelquinSendora/SendFaxDialogSeam.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CAccount;
class CSessionWorker;
class ConvertProgressController;
class CApiAttachments;
class CApiFaxItem;
class CContactTokenField;
class ConvertProgressController;
class SendFaxDialogBars;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class SendFaxDialog : public CDialogBase, public ISendFaxDialog
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("SendFaxDialog");
    static inline const QString kToolbarLabel = QStringLiteral("DLG_SENDFAX");
    // The value of the cover page item that asks for no cover page.
    static inline const QString kNoCoverPage = QStringLiteral("o.o.o");
    // The main menu's item that takes the dialog's options menu, and where it goes when there is none.
    static constexpr int kOptionsMenuTag = 9029;
    static constexpr int kOptionsMenuIndex = 3;
    // Message types of the recipient field and the address book.
    static constexpr int32_t kFaxMessageType = 2;

    // How the dialog ended.
    enum class Outcome { Open, Sent, PutAside, Cancelled };

    // The dialog for the session and the print job (null: no pages). Reads the server's cover pages
    // and forms, and the combine store of the logged-on server.
    SendFaxDialog(CAccount& account, const PrintJob* job);
    ~SendFaxDialog() override;

    // ISendFaxDialog: centred, in front of other programs until it becomes the active window, the
    // input focus in the recipient field.
    bool present() override;
    void makeNumberFieldFirstResponder();

    bool onDisplay() override;
    void windowDidBecomeKey() override;
    // Send: the combine question when jobs are put aside, the recipients check, then the fax.
    bool onButtonYes() override;
    // Escape and the window's close button: the Cancel button.
    void cancelOperation() override;
    // Cancel: asks whether to cancel the job; only Yes ends the dialog.
    bool onButtonCancel() override;

    Outcome outcome() const { return m_Outcome; }
    const PrintJob& sendDict() const { return mSendDict; }
    const PrintJob& combineDict() const { return mCombineDict; }
    // The fax item of the last send attempt.
    const std::shared_ptr<CApiFaxItem>& currentFax() const { return m_currentFax; }
    const QDateTime& dateSchedule() const { return mDateSchedule; }
    const QString& textAdditions() const { return mTextAdditions; }
    std::shared_ptr<CApiAttachments> copyAttachments() const { return mAttachments; }
    void setAttachments(std::shared_ptr<CApiAttachments> attachments) { mAttachments = std::move(attachments); }
    // The values behind the items of the two pop-ups, in item order.
    const QStringList& coverPageValues() const { return mArchiveStrCoverpages; }
    const QStringList& formValues() const { return mFaxFormNames; }
    // 1 hold, 2 do not hold, 0 neither.
    int32_t userHoldType() const;

    // Merges the source job into the target: see CombineStore::mergeIntoSendDict.
    static void mergeIntoSendDict(PrintJob& target, const PrintJob& source);
    // Removes the combine store: its file and the preference.
    void deleteCombined();

    // Outlets.
    CContactTokenField* faxAddress() const { return m_faxAddress; }
    QLineEdit* subject() const { return mSubject; }
    QLineEdit* contactPerson() const { return mContactPerson; }
    QLabel* accountText() const { return mAccountText; }
    QAbstractButton* userHoldServer() const { return mUserHoldServer; }
    QAbstractButton* userHold() const { return mUserHold; }
    QAbstractButton* userHoldDisabled() const { return mUserHoldDisabled; }
    QAbstractButton* addAddresses() const { return mAddAddresses; }
    QAbstractButton* addAdditions() const { return mAddAdditions; }
    QComboBox* coverPages() const { return mCoverPages; }
    QComboBox* mForms() const { return m_Forms; }
    QCheckBox* checkCoverpage() const { return mCheckCoverpage; }
    // The toolbar and the program's main menu bar.
    SendFaxDialogBars& bars() const { return *m_bars; }

public Q_SLOTS:
    void openViewPicts(QObject* sender);
    // Puts the job aside (after the combine question) and ends the program without sending.
    void combineFaxPrint(QObject* sender);
    void openCountryDialog(QObject* sender);
    void openDatePicker(QObject* sender);
    void openAdditionsDialog(QObject* sender);
    void openAddressBook(QObject* sender);
    void userHoldClicked(QObject* sender);
    void userHoldDisabledClicked(QObject* sender);
    // Forwards the print command to the input focus of the active window when it can print.
    void print(QObject* sender);
    void openSaveGraphicDialog(QObject* sender);
    void openSaveFormDialog(QObject* sender);
    void openSaveCoverpageDialog(QObject* sender);

private:
    static CDialogBaseView* loadSendFaxLayout();
    void findOutlets();
    void fillDialog();
    void initializeCoverPages(QComboBox* popUp, const QStringList& descriptions, const QStringList& files);
    void initializeForms(QComboBox* popUp, const QStringList& names);
    // Builds and sends the fax (the combined jobs with it when asked): whether the job was handed over.
    // Sends the job (with the put-aside one when `useCombine`) on the worker; `done` gets whether it went.
    void sendFaxItem(bool useCombine, std::function<void(bool)> done);
    // Removes what the printer daemon made for the sent job, and (with the store) for the put-aside
    // jobs, which were sent with it or discarded; then the store itself.
    void removeSentJobs(bool storeHeldJob);
    // What the end of a send means: sent, failed, or cancelled while it ran.
    void sendEnded(bool sent, bool storeHeldJob);
    // Ends the dialog without sending; the job never will be, so its files go.
    bool cancelJob();
    QString combineStorePreference() const;

    CAccount& m_pAccount;
    std::shared_ptr<CApiFaxItem> m_currentFax;
    CContactTokenField* m_faxAddress = nullptr;
    QLineEdit* mSubject = nullptr;
    QLineEdit* mContactPerson = nullptr;
    QLabel* mAccountText = nullptr;
    PrintJob mSendDict;
    PrintJob mCombineDict;
    QAbstractButton* mUserHoldServer = nullptr;
    QAbstractButton* mUserHold = nullptr;
    QAbstractButton* mUserHoldDisabled = nullptr;
    QAbstractButton* mAddAddresses = nullptr;
    QAbstractButton* mAddAdditions = nullptr;
    QComboBox* mCoverPages = nullptr;
    QComboBox* m_Forms = nullptr;
    QStringList mArchiveStrCoverpages;
    QStringList mFaxFormNames;
    QCheckBox* mCheckCoverpage = nullptr;
    std::shared_ptr<CApiAttachments> mAttachments;
    QDateTime mDateSchedule;
    QString mTextAdditions;
    std::unique_ptr<SendFaxDialogBars> m_bars;
    Outcome m_Outcome = Outcome::Open;
    bool m_Filled = false;
    bool m_sending = false;     // a send runs on the worker
    bool m_cancelAfterSend = false;  // cancelled while sending: the send's outcome decides
    bool m_askingCancel = false;     // the cancel question is open
    std::optional<bool> m_sendEnded;  // a send that ended while it was open
    bool m_storeHeldJob = false;
    std::unique_ptr<ConvertProgressController> m_previewProgress;  // while the preview's pages are joined
    CSessionWorker* m_worker;
};
