#include "Client/LoginFlow.h"

#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/ServerAddress.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"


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
    // No window is open yet: the search's thread is waited for without an event loop, so that no
    // server event or timer runs inside this wait.
    search.waitForEnd(discoveryWaitMs);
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
    // An aborted run, or one that could not begin because the program is quitting.
    if (result < 0)
        return DialogOutcome::Ended;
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
    struct Logon
    {
        std::optional<LogonMessage> message;
        bool connected = false;
        bool authFailed = false;
    };
    // A modal wait: the start goes on only with a session. The session object outlives the work; a
    // logon that hangs beyond the limit counts as one that could not connect.
    CAccount* const session = &m_account;
    const std::optional<Logon> answer = DialogKit::awaitWork<Logon>(
        window,
        [session, host = address->host, login = profile.getLogin(), password = profile.getPassword()] {
            Logon l;
            l.connected = session->logon(host, login, password, &l.message, &l.authFailed);
            return l;
        },
        logonLimitMs);
    // A logon given up on ends here: when it answers later, it finds itself overtaken and closes its
    // connection instead of making its session the program's.
    if (!answer)
        m_account.logoff();
    const std::optional<LogonMessage> message = answer ? answer->message : std::nullopt;
    const bool connected = answer && answer->connected;
    const bool authFailed = answer && answer->authFailed;
    if (message)
        PelquinMessageBox(window, message->text, message->flags);
    if (notice && !connected) {
        if (authFailed)
            *notice = StringCustom::newWithResourceKey(QStringLiteral("IDS_ERROR_AUTH"));
        else if (!answer || (!message && m_account.getLastError() == QVERR_CANNOT_CONNECT))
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
            if (outcome == DialogOutcome::Cancelled || outcome == DialogOutcome::Ended)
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
