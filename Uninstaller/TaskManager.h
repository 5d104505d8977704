#pragma once
// The uninstallation steps: quit the client, remove its items from the user's desktop, and run the
// uninstall script with administrator rights, reporting the progress to a delegate on the way.
// Everything runs on the calling (main) thread; the client's end, the script's run and the closing
// pause are answered through the event loop, so the window keeps drawing and no nested loop runs.
#include "Common/ClientProcess.h"
#include "Platform/PrivilegedRunner.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TaskManagerDelegate
{
public:
    virtual ~TaskManagerDelegate() = default;
    // Progress from 0 to 100.
    virtual void refreshTheProgressBar(double value) = 0;
};

class TaskManager
{
public:
    // The desktop folder, the script and the install tree start at the user's and the program's own.
    TaskManager(std::unique_ptr<IClientControl> client, std::unique_ptr<IPrivilegedRunner> runner);

    // The desktop items the client leaves there.
    static constexpr const char* kDesktopItems[] = {"Qorvel.qz", "qorvel®"};
    static constexpr const char* kScriptName = "uninstallQorvel.sh";
    // The pause before the progress reaches its end.
    static constexpr int kFinishPauseMs = 500;

    // Starts the uninstallation; `done` gets whether it succeeded, later, from the event loop.
    void Start(std::function<void(bool succeeded)> done);
    // Quits the client; `then` runs once it ended or the wait for it passed (the outcome is not
    // examined), later, from the event loop.
    void KillTask(std::function<void()> then);
    // Removes the desktop items that exist; errors are ignored.
    void removeShortcut();
    // Runs the uninstall script with administrator rights; `done` gets whether it succeeded, later.
    void DoUninstall(std::function<void(bool succeeded)> done);

    TaskManagerDelegate* delegate() const { return m_Delegate; }
    void setDelegate(TaskManagerDelegate* delegate) { m_Delegate = delegate; }
    IClientControl& client() { return *m_Client; }

    void setDesktopFolder(const QString& folder) { m_DesktopFolder = folder; }
    void setScriptPath(const QString& path) { m_Script = path; }
    void setInstallPrefix(const QString& prefix) { m_Prefix = prefix; }
    void setFinishPauseMs(int ms) { m_FinishPauseMs = ms; }

private:
    void progress(double value);

    std::unique_ptr<IClientControl> m_Client;
    std::unique_ptr<IPrivilegedRunner> m_Runner;
    TaskManagerDelegate* m_Delegate = nullptr;
    QString m_DesktopFolder;
    QString m_Script;
    QString m_Prefix;
    int m_FinishPauseMs = kFinishPauseMs;
    QTimer m_FinishPause;
};
