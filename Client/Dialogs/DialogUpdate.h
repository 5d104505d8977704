#pragma once
// The download of a client update: two captions, a progress bar and Cancel. When it is shown, a copy
// thread of its own copies the package from the server into the user's private update folder in blocks;
// the thread touches no window: it notes the bytes copied after every block, and the dialog's timer
// shows them and ends the modal run once the copy is over. Cancel ends the run earlier. The dialog
// waits for its thread a while before it goes.
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/BoundedThread.h"
#include "Common/ClientProcess.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CAccount;
class CApiAccount;
class QLabel;
class QProgressBar;
class QTimer;

class DialogUpdate : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr const char* kLayout = "DialogUpdate";
    static constexpr uint32_t kBlockSize = 228000;
    // The package below the server's root (which ends with a backslash).
    static constexpr const char* kServerPackage = "updates\\client-update.pkg";
    // How often the dialog shows the copy's progress.
    static constexpr int kPollMs = 20;

    // `localPath`: where the package goes; an empty path (no private folder) copies nothing.
    explicit DialogUpdate(CAccount& session, QString localPath = ClientProcess::updatePackagePath());
    // How long a dialog that goes waits for its copy thread; a copy hanging in a server call is left
    // to end by itself and removes what it wrote.
    static constexpr int kStopMs = 1000;

    // Marks the copy to stop and waits for the copy thread within kStopMs.
    ~DialogUpdate() override;

    // Starts the copy thread (once).
    bool onDisplay() override;
    // Marks the copy to stop, then cancels as the base does.
    bool onButtonCancel() override;

    // Whether the package is complete and checked (never after Cancel).
    bool successful() const { return m_copy->successful && !m_copy->cancel; }
    bool cancelUpdate() const { return m_copy->cancel; }
    uint64_t sourceSize() const { return m_copy->sourceSize; }
    uint64_t destSize() const { return m_copy->destSize; }
    const QString& fileName() const { return m_copy->file; }
    // Whether the copy thread has ended (or never started).
    bool isCopyFinished() const { return !m_copy->running; }

    QLabel* infoLable() const { return m_InfoLable; }
    QLabel* dataLable() const { return m_DataLable; }
    QProgressBar* progressBar() const { return m_ProgressBar; }

Q_SIGNALS:
    // The progress bar shows the bytes copied so far (main thread).
    void progressShown(qint64 copied);

private:
    struct Report
    {
        uint64_t copied, total;
    };
    // What the copy thread works on: shared with it, so that a thread abandoned when the dialog goes
    // uses nothing of the dialog.
    struct Copy
    {
        std::atomic<uint64_t> sourceSize{0};
        std::atomic<uint64_t> destSize{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> running{false};
        std::atomic<bool> successful{false};
        QString file;
        std::mutex reportLock;
        std::vector<Report> reports;

        // The copy thread's body.
        void run(const std::shared_ptr<CApiAccount>& api, const QString& package);
        // Whether the package was copied whole and checked.
        bool copyPackage(const std::shared_ptr<CApiAccount>& api, const QString& package);
        // Notes the count for the bar.
        void showProgress(uint64_t copied, uint64_t total);
    };

    // Main thread: shows the counts noted since the last tick; ends the run when the copy is over.
    void pollCopy();

    QLabel* m_InfoLable = nullptr;
    QLabel* m_DataLable = nullptr;
    QProgressBar* m_ProgressBar = nullptr;
    CAccount& mAccount;
    const std::shared_ptr<Copy> m_copy = std::make_shared<Copy>();
    QTimer* m_Poll = nullptr;
    CBoundedThread m_thread;
};

