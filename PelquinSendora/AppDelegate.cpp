/*
 * Takes the fax program from its arguments to its exit status around one account session. The
 * constructor reads the print job into mSendDict; then the API layer must be initialised before
 * the log-on, which is followed by a direct send or the send dialog. Both ways use the same job,
 * because the dialog gets a pointer into mSendDict. Logging on anew through the connect dialog
 * drops the old fax item and builds a fresh send dialog.
 */
#include "PelquinSendora/AppDelegate.h"

#include "Common/Appearance.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "PelquinSendora/SendFaxDialog.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/FileHelpers.h"
#include "QVAPI/items/MailSend.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"


// The member initializer of m_login dereferences m_pAccount, so m_pAccount must stay declared
// before it.
AppDelegate::AppDelegate(const QStringList& arguments, QObject* parent)
    : QObject(parent), m_pAccount(std::make_unique<CAccount>())
{
    // Every window and message box of this program says whose it is.
    CWindow::setDefaultTitle(QStringLiteral("Pelquin Sendora"));
    // An account that is already current stays so; for the same reason the destructor clears the
    // global only when it still points to this one.
    if (!GetCurrentAccount())
        SetCurrentAccount(m_pAccount.get());
    const QString list = findJobArgument(arguments);
    if (!list.isEmpty()) {
        mSendDict = PrintJob::read(list);
        if (!mSendDict)
            qWarning("cannot read the print job %s", qPrintable(list));
    }
    m_dialogFactory = [](CAccount& account, const PrintJob* job) -> std::unique_ptr<ISendFaxDialog> {
        return std::make_unique<SendFaxDialog>(account, job);
    };
}

AppDelegate::~AppDelegate()
{
    // The flag keeps the log-off and the release of the API layer from running twice when
    // applicationWillTerminate was already called.
    if (!m_terminated)
        applicationWillTerminate();
    // The dialog and the fax item go before the session they use.
    mFaxWindow.reset();
    mCurrentFax.reset();
    if (GetCurrentAccount() == m_pAccount.get())
        SetCurrentAccount(nullptr);
}

// ---- Start and end ---------------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching()
{
    InitializeQvApi();
}

AppDelegate::Start AppDelegate::applicationDidFinishLaunching()
{
    // A cancelled log-on is an ordinary end with status 0; the job's files stay where they are.
    if (!initInstance(false)) {
        m_exitStatus = 0;
        return Start::Ended;
    }
    if (mSendDict && isDirectFax()) {
        // Files that cannot be removed after the send are only logged: the fax is out, so the
        // start still counts as Sent.
        if (sendFaxItemDirect()) {
            if (!removeJobFiles(*mSendDict))
                qWarning("the sent print job %s could not be removed", qPrintable(mSendDict->path));
            m_exitStatus = 0;
            return Start::Sent;
        }
        qWarning("the print job %s could not be sent directly", qPrintable(mSendDict->path));
        PelquinMessageBox(nullptr, QStringLiteral("IDS_SENDORA_SEND_FAILED"), MessageBoxFlag::IconError);
    }
    LoadLayoutInfo();
    if (initializeGUI())
        return Start::DialogShown;
    // The job was neither sent nor taken by a dialog: it stays, and the end says so.
    m_exitStatus = 1;
    return Start::Ended;
}

void AppDelegate::applicationWillTerminate()
{
    m_terminated = true;
    // Contacts and events end while the session still exists, then comes the log-off; the API
    // layer that carries them is released last.
    m_pAccount->contacts().disconnectContacts();
    m_pAccount->events().stop();
    m_pAccount->logoff();
    UnInitializeQvApi();
}

// ---- Log-on -----------------------------------------------------------------------------------------------

bool AppDelegate::initInstance(bool force)
{
    if (!m_login.logOnAtStart(force))
        return false;
    m_pAccount->contacts().connectContacts();
    return true;
}

void AppDelegate::showConnectDialog()
{
    // The entry and the notice live outside the loop, so that after a failed log-on the dialog
    // opens again with the server last tried and with what logOn left in the notice.
    std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    QString notice;
    for (;;) {
        const CLoginFlow::DialogOutcome outcome = m_login.runConnectDialog(last, notice);
        if (outcome == CLoginFlow::DialogOutcome::Cancelled)
            return;
        const bool fromDialog = outcome == CLoginFlow::DialogOutcome::Accepted;
        // An outcome that is neither Cancelled nor Accepted logs on with a default ServerEntry; it
        // becomes the last working server but is not remembered as a profile.
        const ServerEntry use = fromDialog ? *last : ServerEntry();
        m_pAccount->contacts().disconnectContacts();
        // A fax item of the old session must not send through the new one.
        mCurrentFax.reset();
        if (m_login.logOn(use, nullptr, &notice)) {
            if (fromDialog)
                CLoginFlow::rememberProfile(use);
            Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
            m_pAccount->contacts().resetContacts();
            initializeGUI();
            return;
        }
    }
}

// ---- The print job ----------------------------------------------------------------------------------------

bool AppDelegate::isDirectFax() const
{
    // The leading :: reaches the free function, which the member of the same name hides here.
    return mSendDict && ::isDirectFax(mSendDict->commands);
}

bool AppDelegate::sendFaxItemDirect()
{
    if (!mSendDict)
        return false;
    // The item is made once and kept, so a second try only replaces its pages and commands. It is
    // bound to the archive and account of the session it was made in, which is why a new log-on
    // must reset it.
    if (!mCurrentFax)
        mCurrentFax = std::make_shared<CApiFaxItem>(m_pAccount->copyArchiveFromID(QString()), m_pAccount->getApiAccount());
    mCurrentFax->setPictureStringList(std::make_shared<QStringList>(mSendDict->pictureList));
    mCurrentFax->setCommandList(std::make_shared<QList<QByteArray>>(mSendDict->commands));
    return mCurrentFax->sendFax() == MAILSEND_DONE;
}

bool AppDelegate::initializeGUI()
{
    // The new dialog shows before the old one goes, so that the program never stands without a window.
    std::unique_ptr<ISendFaxDialog> next = m_dialogFactory(*m_pAccount, mSendDict ? &*mSendDict : nullptr);
    const bool shown = next && next->present();
    // The new dialog takes the old one's place even when it did not show; if the factory made
    // none, getMainView() is null afterwards.
    mFaxWindow = std::move(next);
    return shown;
}

// ---- Preferences ------------------------------------------------------------------------------------------

void AppDelegate::setFullEmailNames(bool on)
{
    m_FullEmailNames = on;
    WriteProfileInt32("Settings", "FullEMailNames", on ? 1 : 0);
}

void AppDelegate::setInputAddressDisplay(bool on)
{
    m_fAddressDisplay = on;
    WriteProfileInt32("Settings", "AddressInputDisplay", on ? 1 : 0);
}

void AppDelegate::setInputResolveAddress(bool on)
{
    m_fResolveAddress = on;
    WriteProfileInt32("Settings", "AddressInputResolve", on ? 1 : 0);
}

bool AppDelegate::isUseContactManager() const
{
    // Read from the profile at each call, unlike the three flags above, which are also held in
    // members; without a stored value the contact manager counts as in use.
    return GetProfileInt32("Settings", "UseContactManager", 1) > 0;
}

void AppDelegate::setUseContactManager(bool on)
{
    WriteProfileInt32("Settings", "UseContactManager", on ? 1 : 0);
}
