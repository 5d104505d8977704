#pragma once
// The download of a client update: two captions, a progress bar and Cancel. When it is shown, a copy
// thread of its own copies the package from the server into the user's private update folder in blocks;
// the thread touches no window: it notes the bytes copied after every block, and the dialog's timer
// shows them and ends the modal run once the copy is over. Cancel ends the run earlier. The dialog
// waits for its thread before it goes.
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/ClientProcess.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CAccount;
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
    // Marks the copy to stop and waits for the copy thread.
    ~DialogUpdate() override;

    // Starts the copy thread (once).
    bool onDisplay() override;
    // Marks the copy to stop, then cancels as the base does.
    bool onButtonCancel() override;

    // Whether the package is complete and checked (never after Cancel).
    bool successful() const { return mSuccessful && !m_CancelUpdate; }
    bool cancelUpdate() const { return m_CancelUpdate; }
    uint64_t sourceSize() const { return m_SourceSize; }
    uint64_t destSize() const { return m_destSize; }
    const QString& fileName() const { return m_szFilename; }
    // Whether the copy thread has ended (or never started).
    bool isCopyFinished() const { return !m_threadrunning; }

    QLabel* infoLable() const { return m_InfoLable; }
    QLabel* dataLable() const { return m_DataLable; }
    QProgressBar* progressBar() const { return m_ProgressBar; }

Q_SIGNALS:
    // The progress bar shows the bytes copied so far (main thread).
    void progressShown(qint64 copied);

private:
    // The copy thread's body.
    void startDownload();
    // Whether the package was copied whole and checked.
    bool copyPackage();
    // From the copy thread: notes the count for the bar.
    void showProgress(uint64_t copied, uint64_t total);
    // Main thread: shows the counts noted since the last tick; ends the run when the copy is over.
    void pollCopy();

    struct Report
    {
        uint64_t copied, total;
    };

    QLabel* m_InfoLable = nullptr;
    QLabel* m_DataLable = nullptr;
    QProgressBar* m_ProgressBar = nullptr;
    std::atomic<uint64_t> m_SourceSize{0};
    std::atomic<uint64_t> m_destSize{0};
    std::atomic<bool> m_CancelUpdate{false};
    QString m_szFilename;
    CAccount& mAccount;
    std::atomic<bool> m_threadrunning{false};
    std::atomic<bool> mSuccessful{false};
    QTimer* m_Poll = nullptr;
    std::mutex m_ReportLock;
    std::vector<Report> m_Reports;
    std::thread m_thread;
};
