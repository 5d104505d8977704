#pragma once
// The one definition of the client program that the client and the maintenance tools share: its
// process name and path, the install tree, where the client puts a downloaded update package, and
// finding, quitting and starting the running client.
#include <QLatin1String>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <vector>

namespace ClientProcess {

// The client's executable file name; a process of the user counts as the client exactly when its
// executable has this name.
inline constexpr QLatin1String kProcessName{"qorvel-client"};
inline constexpr QLatin1String kUninstallerName{"qorvel-uninstaller"};
inline constexpr QLatin1String kUpdaterName{"qorvel-update"};
// The update package's file name in its folder.
inline constexpr QLatin1String kUpdatePackageName{"client-update.pkg"};

// The install tree the running program belongs to (the folder above its bin/).
QString installPrefix();
// A program of the install tree, beside the running executable.
QString programPath(QLatin1String name);
inline QString executablePath() { return programPath(kProcessName); }

// The user's private folder for the update package ($XDG_CACHE_HOME/qorvel/update, else
// ~/.cache/qorvel/update), mode 0700, made when missing. Empty when it cannot be made, or when what
// stands there is not a folder of the user's own (a link, another owner).
QString updatePackageFolder();
// The package's path in that folder; empty when the folder is unusable.
QString updatePackagePath();

// The processes of the current user, other than the caller, whose executable is named `name`.
std::vector<pid_t> runningProcesses(QLatin1String name = kProcessName);

}  // namespace ClientProcess

// What the maintenance tools do with the client; tests put a stub in its place.
class IClientControl
{
public:
    virtual ~IClientControl() = default;
    virtual bool isRunning() = 0;
    // Asks every running client to end; `done` gets, later from the event loop, whether they all went
    // within the limit. Never called once this object is gone.
    virtual void quit(std::function<void(bool ended)> done) = 0;
    // Starts the client of this install tree; whether it started.
    virtual bool start() = 0;
};

class ClientProcessControl : public IClientControl
{
public:
    // The name is the client's unless a test names another program.
    explicit ClientProcessControl(QLatin1String name = ClientProcess::kProcessName) : m_Name(name) {}

    bool isRunning() override;
    void quit(std::function<void(bool ended)> done) override;
    bool start() override;

    // How long quit() waits for the clients to end, and how often it looks.
    static constexpr int kQuitWaitMs = 3000;
    static constexpr int kQuitPollMs = 20;
    void setQuitWaitMs(int ms) { m_QuitWaitMs = ms; }

private:
    QLatin1String m_Name;
    int m_QuitWaitMs = kQuitWaitMs;
    // Owns the waits' timers: they end with this object, and with them their answers.
    QObject m_Waits;
};
