#include "Client/LoginFlow.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/foundation/ProfileStore.h"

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

CLoginFlow::DialogOutcome CLoginFlow::runConnectDialog(std::unique_ptr<ServerEntry>& lastProfile)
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

bool CLoginFlow::logOn(const ServerEntry& profile, QWidget* window)
{
    m_account.setServerPort(portOf(profile, defaultPort));
    std::optional<LogonMessage> message;
    bool connected = false;
    DialogKit::awaitWork(window, [&] {
        connected = m_account.logon(profile.getServer(), profile.getLogin(), profile.getPassword(), &message);
    });
    if (message)
        PelquinMessageBox(window, message->text, message->flags);
    return connected;
}

std::optional<ServerEntry> CLoginFlow::logOnAtStart(bool force, QWidget* window)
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
            const DialogOutcome outcome = runConnectDialog(last);
            if (outcome == DialogOutcome::Cancelled)
                return std::nullopt;
            if (outcome == DialogOutcome::Accepted)
                use = *last;
        }
        if (logOn(use, window))
            break;
    }
    Settings::setLastWorkingServer(std::make_shared<ServerEntry>(use));
    return use;
}
