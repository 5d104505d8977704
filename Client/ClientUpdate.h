#pragma once
// The client update: after a logon the delegate asks whether an update is due; the update dialog then
// copies the package from the server into the user's private update folder, and when the copy is
// complete and checked, the updater program is started and the client ends.
#include <QString>

#include <cstdint>
#include <memory>

class CAccount;

// Starts the updater program; tests put a fake in its place.
class IUpdaterLauncher
{
public:
    virtual ~IUpdaterLauncher() = default;
    // Whether the program started.
    virtual bool startUpdater() = 0;
};

// The updater of this install tree, without arguments.
class UpdaterProcessLauncher : public IUpdaterLauncher
{
public:
    bool startUpdater() override;
};

namespace ClientUpdate {

// Servers below this internal version never offer an update.
inline constexpr uint16_t kLowestServerVIntern = 2658;
// Seconds of server time between two automatic checks.
inline constexpr uint32_t kMinSecondsBetweenChecks = 120;
// "AutoUpdate" value that turns the automatic check off.
inline constexpr int32_t kAutoUpdateOff = 2;

// Whether the server offers a newer client than this one.
bool getUpdatePackages(uint32_t clientVIntern, uint32_t offeredVIntern, uint16_t serverVIntern);
bool getUpdatePackages(const CAccount& session);
// Whether an automatic check may run now: "AutoUpdate" not 2, "CheckForUpdates" not 0, and at least
// 120 seconds of server time since "LastAutoUpdate".
bool canDoUpdate(int32_t autoUpdate, int32_t checkForUpdates, int32_t lastAutoUpdate, int32_t now);
bool canDoUpdate(int32_t autoUpdate);

// Whether the file at the path can be handed to the updater: a regular file (not a link) of the
// user's own, readable by nobody else, of the size copied.
bool verifyPackage(const QString& path, uint64_t expectedSize);

// On the main thread: checks whether an update is due (always when forced), downloads the package with
// the update dialog and starts the updater. True when the updater was started: the client then ends.
bool checkUpdates(CAccount* session, int32_t autoUpdate, bool force);
// Whether an update dialog runs in this process.
bool isUpdateRunning();

// The launcher checkUpdates starts the updater with (tests put a fake one in; null: the real one).
void setLauncher(std::shared_ptr<IUpdaterLauncher> launcher);

}  // namespace ClientUpdate
