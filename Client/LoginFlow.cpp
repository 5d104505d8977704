#include "Client/LoginFlow.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/ServerAddress.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QEventLoop>
#include <QTimer>

namespace {

uint16_t portOf(const ServerEntry& profile, uint16_t defaultPort)
{
    bool ok = false;
    const uint port = profile.getPortstring().trimmed().toUInt(&ok);
    return ok && port > 0 && port <= 0xFFFF ? uint16_t(port) : defaultPort;
}

}  // namespace

ServerEntry CLoginFlow::newProfile(const QString& server, const QString& login, const QString& password, bool savePassword)
{
    return ServerEntry(QString(), server, QString(), login, password, 0, QDateTime(), true, 0, QString(), false, savePassword,
                       false, 0, 0, 0, 0, 0, QString());
}

void CLoginFlow::discoverFirstServer()
{
    CServerBroadcastSearch search(discoveryOptions);
    QEventLoop wait;
    QTimer::singleShot(discoveryWaitMs, &wait, &QEventLoop::quit);
    wait.exec();
    const QList<CServerBroadcastItem> servers = search.allServerEntries();
    if (servers.size() != 1)
        return;
    const ServerEntry found = newProfile(servers.first().serverName(), QString(), QString(), true);
    Settings::setLastServer(&found);
}

CLoginFlow::DialogOutcome CLoginFlow::runConnectDialog(std::unique_ptr<ServerEntry>& lastProfile, const QString& notice)
{
    ServerEntryList entries;
    Settings::getLastServerEntries(&entries);
    CDialogLogin dialog;
    dialog.setDiscoveryOptions(discoveryOptions);
    dialog.setServerEntries(entries, lastProfile ? std::make_shared<ServerEntry>(*lastProfile) : nullptr);
    dialog.setNotice(notice);
    const int result = dialog.runModal();
    if (result == DialogResult::Cancel)
        return DialogOutcome::Cancelled;
    if (result != DialogResult::OK)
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
    return DialogOutcome::Accepted;
}

void CLoginFlow::rememberProfile(const ServerEntry& profile)
{
    Settings::setLastServer(&profile);
}

bool CLoginFlow::logOn(const ServerEntry& profile, QWidget* window, QString* notice)
{
    const std::optional<ServerAddress> address = parseServerAddress(profile.getServer());
    if (!address) {
        m_account.logoff();
        if (notice)
            *notice = StringCustom::newWithResourceKey(QStringLiteral("IDS_ERROR_SERVER_ADDRESS"));
        return false;
    }
    m_account.setServerPort(address->port.value_or(portOf(profile, defaultPort)));
    std::optional<LogonMessage> message;
    bool connected = false;
    bool authFailed = false;
    DialogKit::awaitWork(window, [&] {
        connected = m_account.logon(address->host, profile.getLogin(), profile.getPassword(), &message, &authFailed);
    });
    if (message)
        PelquinMessageBox(window, message->text, message->flags);
    if (notice && !connected) {
        if (authFailed)
            *notice = StringCustom::newWithResourceKey(QStringLiteral("IDS_ERROR_AUTH"));
        else if (!message && m_account.getLastError() == QVERR_CANNOT_CONNECT)
            *notice = StringCustom::newWithResourceKey(QStringLiteral("IDS_ERROR_CANNOT_CONNECT"));
        else
            notice->clear();
    }
    return connected;
}

std::optional<ServerEntry> CLoginFlow::logOnAtStart(bool force, QWidget* window)
{
    ServerEntry use;
    // What the dialog showed and the user typed, kept for the next run until it logs on.
    std::unique_ptr<ServerEntry> typed;
    QString notice;
    for (;; force = true) {
        use = ServerEntry();
        if (!typed && !LoginCredentialExists())
            discoverFirstServer();
        std::unique_ptr<ServerEntry> last = typed ? std::move(typed) : Settings::copyLastServer();
        bool fromDialog = false;
        if (LoginCredentialExists() && !force && last) {
            use = *last;
        } else {
            const DialogOutcome outcome = runConnectDialog(last, notice);
            if (outcome == DialogOutcome::Cancelled)
                return std::nullopt;
            if (outcome == DialogOutcome::Accepted) {
                use = *last;
                fromDialog = true;
                typed = std::move(last);
            }
        }
        if (logOn(use, window, &notice)) {
            if (fromDialog)
                rememberProfile(use);
            break;
        }
    }
    Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
    return use;
}
