#include "PelquinSendora/AppDelegate.h"

#include "Client/Appearance.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/MessageBox.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/FileHelpers.h"
#include "QVAPI/items/MailSend.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

uint16_t portOf(const ServerEntry& profile, uint16_t defaultPort)
{
    bool ok = false;
    const uint port = profile.getPortstring().trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 0xFFFF ? uint16_t(port) : defaultPort;
}

ServerEntry newProfile(const QString& server, const QString& login, const QString& password, bool savePassword)
{
    return ServerEntry(QString(), server, QString(), login, password, 0, QDateTime(), true, 0, QString(), false,
                       savePassword, false, 0, 0, 0, 0, 0, QString());
}

}  // namespace

AppDelegate::AppDelegate(const QStringList& arguments, QObject* parent)
    : QObject(parent), m_pAccount(std::make_unique<CAccount>()), m_defaultPort(CApiAccount::kServerPort)
{
    if (!GetCurrentAccount())
        SetCurrentAccount(m_pAccount.get());
    const QString list = findJobArgument(arguments);
    if (!list.isEmpty()) {
        mSendDict = PrintJob::read(list);
        if (!mSendDict)
            qWarning("cannot read the print job %s", qPrintable(list));
    }
    m_dialogFactory = [](CAccount&, const PrintJob* job) { return std::make_unique<SendFaxDialogStandIn>(job); };
}

AppDelegate::~AppDelegate()
{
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
    if (!initInstance(false)) {
        m_exitStatus = 0;
        return Start::Ended;
    }
    if (mSendDict && isDirectFax()) {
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
    m_pAccount->disconnectContacts();
    m_pAccount->closeNotification();
    m_pAccount->logoff();
    UnInitializeQvApi();
}

// ---- Log-on -----------------------------------------------------------------------------------------------

void AppDelegate::discoverFirstServer()
{
    CServerBroadcastSearch search(m_discoveryOptions);
    QEventLoop wait;
    QTimer::singleShot(m_discoveryWaitMs, &wait, &QEventLoop::quit);
    wait.exec();
    const QList<CServerBroadcastItem> servers = search.allServerEntries();
    if (servers.size() != 1)
        return;
    const ServerEntry found = newProfile(servers.first().serverName(), QString(), QString(), true);
    Settings::setLastServer(&found);
}

AppDelegate::DialogOutcome AppDelegate::runConnectDialog(std::unique_ptr<ServerEntry>& lastProfile)
{
    ServerEntryList entries;
    Settings::getLastServerEntries(&entries);
    CDialogLogin dialog;
    dialog.setServerEntries(entries, lastProfile ? std::make_shared<ServerEntry>(*lastProfile) : nullptr);
    const int result = dialog.runModal();
    if (result == DialogResult::Cancel)
        return DialogOutcome::Cancelled;
    if (result != DialogResult::OK || !dialog.isValidUserInput())
        return DialogOutcome::Unchanged;
    Settings::setLastServerEntries(dialog.serverArray());
    if (lastProfile) {
        lastProfile->setServer(dialog.getServerName());
        lastProfile->setLogin(dialog.getUserName());
        lastProfile->setSafePassword(dialog.getSafePassword());
        lastProfile->setPassword(dialog.getPassword());
    } else {
        lastProfile = std::make_unique<ServerEntry>(
            newProfile(dialog.getServerName(), dialog.getUserName(), dialog.getPassword(), dialog.getSafePassword()));
    }
    Settings::setLastServer(lastProfile.get());
    return DialogOutcome::Accepted;
}

bool AppDelegate::logOn(const ServerEntry& profile)
{
    m_pAccount->setServerPort(portOf(profile, m_defaultPort));
    std::optional<LogonMessage> message;
    std::atomic<bool> done{false};
    bool connected = false;
    QEventLoop wait;
    const QString server = profile.getServer(), login = profile.getLogin(), password = profile.getPassword();
    std::thread worker([&] {
        connected = m_pAccount->logon(server, login, password, &message);
        done = true;
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        wait.exec();
    worker.join();
    if (message)
        PelquinMessageBox(nullptr, message->text, message->flags);
    return connected;
}

bool AppDelegate::initInstance(bool force)
{
    ServerEntry use;
    for (;; force = true) {
        use = ServerEntry();
        if (!LoginCredentialExists())
            discoverFirstServer();
        std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
        if (LoginCredentialExists() && !force && last) {
            use = *last;
        } else {
            // The typed password is used even when it is not to be stored.
            const DialogOutcome outcome = runConnectDialog(last);
            if (outcome == DialogOutcome::Cancelled)
                return false;
            if (outcome == DialogOutcome::Accepted)
                use = *last;
        }
        if (logOn(use))
            break;
    }
    // Kept in memory only, with the password the logon used.
    Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
    m_pAccount->connectContacts();
    return true;
}

void AppDelegate::showConnectDialog()
{
    for (;;) {
        std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
        const DialogOutcome outcome = runConnectDialog(last);
        if (outcome == DialogOutcome::Cancelled)
            return;
        const ServerEntry use = outcome == DialogOutcome::Accepted ? *last : ServerEntry();
        m_pAccount->disconnectContacts();
        // A fax item of the old session must not send through the new one.
        mCurrentFax.reset();
        if (logOn(use)) {
            Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
            m_pAccount->resetContacts();
            initializeGUI();
            return;
        }
    }
}

// ---- The print job ----------------------------------------------------------------------------------------

bool AppDelegate::isDirectFax() const
{
    return mSendDict && ::isDirectFax(mSendDict->commands);
}

bool AppDelegate::sendFaxItemDirect()
{
    if (!mSendDict)
        return false;
    if (!mCurrentFax)
        mCurrentFax = std::make_shared<CApiFaxItem>(m_pAccount->copyArchiveFromID(QString()), m_pAccount->getApiAccount());
    mCurrentFax->setPictureStringList(std::make_shared<QStringList>(mSendDict->pictureList));
    mCurrentFax->setCommandList(std::make_shared<QList<QByteArray>>(mSendDict->commands));
    return mCurrentFax->sendFax() == MAILSEND_DONE;
}

bool AppDelegate::initializeGUI()
{
    mFaxWindow.reset();
    mFaxWindow = m_dialogFactory(*m_pAccount, mSendDict ? &*mSendDict : nullptr);
    return mFaxWindow && mFaxWindow->present();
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
    return GetProfileInt32("Settings", "UseContactManager", 1) > 0;
}

void AppDelegate::setUseContactManager(bool on)
{
    WriteProfileInt32("Settings", "UseContactManager", on ? 1 : 0);
}
