/*
 * Decides whether a client update is due, lets the dialog fetch the package and starts the updater
 * program. The check compares versions first and then the time since the last check; a forced
 * check skips both. The running flag belongs to the main thread, while the launcher can be
 * replaced from any thread under its lock.
 */
#include "Client/ClientUpdate.h"

#include "Client/Account.h"
#include "Client/Dialogs/DialogUpdate.h"
#include "Common/ClientProcess.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QFile>
#include <QProcess>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Started detached, so the updater lives on when the client ends.
bool UpdaterProcessLauncher::startUpdater()
{
    return QProcess::startDetached(ClientProcess::programPath(ClientProcess::kUpdaterName), {});
}

namespace ClientUpdate {

namespace {

bool g_running = false;  // main thread only

std::mutex g_launcherLock;
std::shared_ptr<IUpdaterLauncher> g_launcher;

// Makes the real launcher on first use, and again after a null was set. The caller gets a share of
// its own, so replacing the launcher meanwhile does not destroy the one in use.
std::shared_ptr<IUpdaterLauncher> launcher()
{
    std::lock_guard lock(g_launcherLock);
    if (!g_launcher)
        g_launcher = std::make_shared<UpdaterProcessLauncher>();
    return g_launcher;
}

}  // namespace

bool getUpdatePackages(uint32_t clientVIntern, uint32_t offeredVIntern, uint16_t serverVIntern)
{
    // With server 2658, client 2700 and offer 2701 give true; equal versions or server 2657 give
    // false.
    return clientVIntern < offeredVIntern && serverVIntern >= kLowestServerVIntern;
}

bool getUpdatePackages(const CAccount& session)
{
    return getUpdatePackages(CAccount::getClientVIntern(), session.getUpdateVIntern(), session.getSLVersion());
}

bool canDoUpdate(int32_t autoUpdate, int32_t checkForUpdates, int32_t lastAutoUpdate, int32_t now)
{
    if (autoUpdate == kAutoUpdateOff || checkForUpdates == 0)
        return false;
    // Added in 64 bits, so the sum cannot wrap. After a check at 1000, 1119 is too early and 1120
    // is due. A time before the last check is never due.
    return uint64_t(uint32_t(now)) >= uint64_t(uint32_t(lastAutoUpdate)) + kMinSecondsBetweenChecks;
}

bool canDoUpdate(int32_t autoUpdate)
{
    return canDoUpdate(autoUpdate, GetProfileInt32("Setup", "CheckForUpdates", 1),
                       GetProfileInt32("Settings", "LastAutoUpdate", 0), fltime());
}

bool verifyPackage(const QString& path, uint64_t expectedSize)
{
    // lstat looks at a link itself and does not follow it, so the regular file test below refuses
    // links.
    struct stat st{};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Any permission for group or others refuses the file: mode 0600 passes, 0640 does not.
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           uint64_t(st.st_size) == expectedSize;
}

bool isUpdateRunning()
{
    return g_running;
}

void setLauncher(std::shared_ptr<IUpdaterLauncher> replacement)
{
    std::lock_guard lock(g_launcherLock);
    g_launcher = std::move(replacement);
}

bool checkUpdates(CAccount* session, int32_t autoUpdate, bool force)
{
    // The flag turns away a second call that comes in while the dialog is open, even a forced one.
    if (!session || g_running)
        return false;
    if (!force && (!getUpdatePackages(*session) || !canDoUpdate(autoUpdate)))
        return false;
    g_running = true;
    bool ready = false;
    QString package;
    {
        DialogUpdate dialog(*session);
        dialog.runModal();
        ready = dialog.successful();
        package = dialog.fileName();
    }
    // Written whatever the outcome, so a failed or cancelled download also delays the next
    // automatic check.
    WriteProfileInt32("Settings", "LastAutoUpdate", fltime());
    g_running = false;
    if (!ready)
        return false;
    // The client ends only when the updater runs to take over.
    if (!launcher()->startUpdater()) {
        qWarning("The updater %s did not start", qPrintable(ClientProcess::programPath(ClientProcess::kUpdaterName)));
        // Nobody will pick the package up now, and the client keeps running.
        QFile::remove(package);
        return false;
    }
    return true;
}

}  // namespace ClientUpdate
