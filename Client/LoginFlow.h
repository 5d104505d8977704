#pragma once
// How a program of the client's family logs on: a server found on the local network at a first start,
// the saved profile, else the connect dialog, repeated until a logon succeeds or the user cancels.
// The client and the fax program share it; what each does after the logon is its own.
#include "Client/Account.h"
#include "Client/ServerBroadcastSearch.h"

#include <memory>
#include <optional>

class QWidget;
class ServerEntry;

class CLoginFlow
{
public:
    explicit CLoginFlow(CAccount& account) : m_account(account) {}

    // Where the search at a first start sends its request (tests: one host and port), how long it
    // waits, and the port of a profile that names none (the server's own unless a test chooses).
    CServerBroadcastSearch::Options discoveryOptions;
    int discoveryWaitMs = 2000;
    // How long a logon may take before it counts as failed (beyond the connection's own time-outs).
    static constexpr int kLogonLimitMs = 120000;
    int logonLimitMs = kLogonLimitMs;
    uint16_t defaultPort = CApiAccount::kServerPort;

    // A profile of a new server with the settings every new profile starts with.
    static ServerEntry newProfile(const QString& server, const QString& login, const QString& password,
                                  bool savePassword);

    // Without a usable saved profile: when exactly one server answers the search, its profile is
    // stored.
    void discoverFirstServer();

    // Ended: the dialog's run was aborted (the program ends): nothing more is asked or logged on.
    enum class DialogOutcome { Cancelled, Accepted, Unchanged, Ended };
    // Runs the connect dialog with the saved profiles, `lastProfile` preselected and `notice` (why it
    // is shown again) in it. Accepted: the profile list with the dialog's deletions is stored, and
    // `lastProfile` (made when there was none) holds what was typed, the password too. The profile
    // itself is stored by rememberProfile() once it has logged on, so that an entry that fails is
    // neither kept nor completed into the field later.
    DialogOutcome runConnectDialog(std::unique_ptr<ServerEntry>& lastProfile, const QString& notice = QString());
    // Stores a profile that logged on as the last one.
    static void rememberProfile(const ServerEntry& profile);

    // Logs on with the profile on a thread of its own while `window` (may be null) stays painted;
    // shows the message of a failure. The server may carry its port ("host:port"); without one the
    // profile's port or the default is used. `notice` (may be null) receives the text that the
    // connect dialog shows when it comes back: a refused password, a server that is no address or
    // that cannot be reached.
    bool logOn(const ServerEntry& profile, QWidget* window, QString* notice = nullptr);

    // The loop of a start: the saved profile unless `force`, else the dialog, until a logon
    // succeeds. The profile that logged on, or nothing when the user cancelled. The profile is kept
    // as the last working one (in memory, with its password).
    std::optional<ServerEntry> logOnAtStart(bool force, QWidget* window = nullptr);

private:
    CAccount& m_account;
};
