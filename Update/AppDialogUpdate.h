#pragma once
// The updater's dialog: a spinning indicator and German step texts while the client is quit (answered
// through the event loop), a worker thread installs the downloaded package with administrator rights
// and starts the client again when the installation succeeded, and the program ends.
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/ClientProcess.h"
#include "Platform/PrivilegedRunner.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;

class CAppDialogUpdate : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr const char* kLayout = "AppDialogUpdate";
    static constexpr const char* kScriptName = "QorvelUpdateScript.sh";

    // What the update works with; the defaults are the real client, the privilege helper, the update
    // script of the resources, the package the client downloaded, this install tree, and the end of
    // the program.
    struct Services
    {
        std::unique_ptr<IClientControl> client;
        std::unique_ptr<IPrivilegedRunner> runner;
        QString script;
        QString package;
        QString installPrefix;
        std::function<void()> close;
    };
    static Services defaultServices();

    // Shows the first step and starts the update.
    explicit CAppDialogUpdate(Services services = defaultServices());
    // Waits for the worker.
    ~CAppDialogUpdate() override;

    // Quits a running client, then hands the installation to the worker thread.
    void startUpdatingClient();
    bool clientApplicationIsRunning();
    // Quits the client; `then` runs once it ended or the wait for it passed, from the event loop.
    void KillTask(std::function<void()> then);
    // True only when the script succeeded. Afterwards the package is gone.
    bool startInstallerPackage();
    // Ends the program (on the main thread).
    void closeClientUpdate();

    QLabel* infoLable() const { return m_InfoLable; }
    QLabel* waitTextLable() const { return m_WaitTextLable; }
    QLabel* currentInfoLable() const { return m_CurrentInfoText; }
    QProgressBar* progressBar() const { return m_ProgressBar; }
    // Whether the worker has ended.
    bool isFinished() const { return m_Finished; }

    static QString stepStart() { return QStringLiteral("qorvel® Client Update wird gestartet..."); }
    static QString stepQuitting() { return QStringLiteral("Zugehörige Komponenten werden beendet..."); }
    static QString stepInstalling() { return QStringLiteral("qorvel® Client Update wird installiert..."); }
    static QString stepStarting() { return QStringLiteral("qorvel® Client wird gestartet..."); }

Q_SIGNALS:
    // The step label shows a new text (main thread).
    void stepShown(const QString& text);

private:
    // From either thread: the label is changed on the main thread, in the order of the calls.
    void showStep(const QString& text);
    // The worker thread's body: installs, starts the client, ends the program.
    void installAndRestart();
    void finish();

    QLabel* m_InfoLable = nullptr;
    QLabel* m_WaitTextLable = nullptr;
    QLabel* m_CurrentInfoText = nullptr;
    QProgressBar* m_ProgressBar = nullptr;
    Services m_Services;
    std::atomic<bool> m_Finished = false;
    std::thread m_Worker;
};
