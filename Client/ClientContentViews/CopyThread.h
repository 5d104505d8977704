#pragma once
// The copy worker's layers below the list copy: a thread with a parent window and a stop, and the copy
// of one stream pair with its progress dialog. The worker never touches a window: the dialog is made,
// shown, updated and ended on the main thread through queued calls, and the worker reads only its
// cancel flag.
#include "Common/BoundedThread.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CApiFileStream;
class CDialogBase;
class CDialogFileProgress;
class QObject;
class QWidget;

// A dialog and a number handed to the main thread; with shouldWait the sender waits for the call.
struct CPerformSelectorObject
{
    QPointer<CDialogBase> object;
    int param = 0;
    bool shouldWait = false;
};

// Runs `call` on the main thread: at once when called there, else queued to `context` (dropped when the
// context goes first), and with `wait` returns only once the call has run or was dropped.
void performOnMainThread(QObject* context, std::function<void()> call, bool wait);

class CThread
{
public:
    CThread() = default;
    // The thread must have ended: each class that overrides main() joins in its own destructor.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs main() on a new thread; once.
    void start();
    bool isFinished() const { return m_Finished.load(std::memory_order_acquire); }
    void cancel() { m_Cancelled = true; }
    bool isCancelled() const { return m_Cancelled; }
    // Cancels, then waits at most 5 seconds for the end with the parent window disabled (the modal
    // wait); whether it ended.
    bool stop();
    // Stops the thread as stop() does; one that has not ended by then is abandoned: it goes on by
    // itself and its object is deleted on the main thread once it has ended. Whether it ended.
    static bool stopWithin(std::unique_ptr<CThread> thread);
    // Rises with every block the thread moves and while it waits for a question's answer: what a wait
    // for the thread watches to tell a copy that goes on from one that hangs.
    uint64_t activity() const { return m_Activity.load(std::memory_order_relaxed); }

    QWidget* parentWindow() const { return m_ParentWindow; }
    void setParentWindow(QWidget* window) { m_ParentWindow = window; }

protected:
    virtual void main() {}
    // Waits for the end of main().
    void join();
    void noteActivity() { m_Activity.fetch_add(1, std::memory_order_relaxed); }

private:
    CBoundedThread m_Thread;
    std::atomic<uint64_t> m_Activity{0};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Cancelled{false};
    QPointer<QWidget> m_ParentWindow;
};

class CBaseCopyThread : public CThread
{
public:
    static constexpr uint32_t kBufferSize = 32000;
    // At least this many seconds left by the estimate bring up the progress dialog.
    static constexpr uint64_t kDialogSeconds = 3;

    CBaseCopyThread();
    // Ends and destroys the progress dialog; on the main thread, after the thread has ended.
    ~CBaseCopyThread() override;

    // Copies the source to its end into the destination and gives the destination the file time (low
    // 32 bits). Opens (and then closes) the streams that are not open. A failing or short read, a
    // failing write and a cancel remove the destination. On the copy thread.
    bool copyAttachment(CApiFileStream& destination, CApiFileStream& source, const QString& display, uint64_t time);

    // Makes the progress dialog on the main thread (once).
    void createProgressDialog();
    // Runs the dialog modally, or ends it with the number, on the main thread.
    static void runModalDialog(const CPerformSelectorObject& object);
    static void abortModalDialog(const CPerformSelectorObject& object);
    // Ends the progress dialog (result 0) and waits for that.
    void closeProgressDialog();
    // Hands the progress text for the name and the current second to the dialog.
    void setProgressText(const QString& name, uint32_t ticks);

    // Error numbers of the last failed open (a failing read counts for the source and a failing write
    // for the destination); 0 when none.
    int32_t errnoSource() const { return m_errno_src; }
    int32_t errnoDestination() const { return m_errno_dst; }
    // Null until a copy was estimated to need kDialogSeconds more.
    CDialogFileProgress* progressDialog() const { return m_DlgProgress.get(); }

    // The clock (seconds since 1970) the estimate and the progress text count with; asked on the copy
    // thread only. The system's clock unless set before start().
    void setClock(std::function<uint32_t()> clock) { m_Clock = std::move(clock); }

protected:
    uint32_t now() const;

    uint32_t m_dwStartTickCount = 0;
    uint32_t m_dwLastTickCount = 0;
    uint64_t m_nCopied = 0;
    uint64_t m_iTotalSize = 0;
    int32_t m_errno_src = 0;
    int32_t m_errno_dst = 0;

private:
    // After every full buffer: the progress text, and the dialog when the rest takes long enough.
    void estimate(const QString& display);
    // The bar follows the copied count; the main thread takes the latest count once per hand-over.
    void showCopied();
    bool isCopyCancelled() const;

    std::unique_ptr<CDialogFileProgress> m_DlgProgress;
    std::function<uint32_t()> m_Clock;
    std::atomic<uint32_t> m_BarKiB{0};
    std::atomic<bool> m_BarPosted{false};
};
