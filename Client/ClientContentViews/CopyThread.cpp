/*
 * Runs a copy on a worker thread and moves stream contents in blocks, while the main thread makes,
 * shows and updates the progress dialog. After each full block the worker looks for a cancel and
 * estimates the time left; a long rest brings up the dialog, whose cancel state the worker then
 * polls too. The byte counters belong to the worker and reach the dialog as captured values or
 * through atomics. Destruction has to join the worker before the dialog goes, since a running copy
 * uses it.
 */
#include "Client/ClientContentViews/CopyThread.h"

#include "Client/Dialogs/DialogFileProgress.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Common/MainThread.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Open flags of the copy (server API values).
constexpr int32_t kSourceOpen = 0x0000;                 // read
constexpr int32_t kSourceShare = 0x40;                  // others may read and write
constexpr int32_t kDestinationOpen = 0x8301;            // write, create, truncate, binary
constexpr int32_t kDestinationShare = 0x20;             // nobody else writes meanwhile
constexpr int32_t kDestinationMode = 0x180;             // read and write for the owner
constexpr int kStopWaitMs = 5000;

// Set once the handed-over call has run or was dropped; the last copy of the token sets it.
struct CallDone
{
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};

struct CallToken
{
    explicit CallToken(std::shared_ptr<CallDone> d) : done(std::move(d)) {}
    CallToken(const CallToken&) = delete;
    CallToken& operator=(const CallToken&) = delete;
    ~CallToken()
    {
        // The flag changes under the lock, so a waiter cannot miss the notification between
        // testing the flag and going to sleep.
        std::lock_guard hold(done->lock);
        done->done = true;
        done->changed.notify_all();
    }
    std::shared_ptr<CallDone> done;
};

// Takes errno as it stands after the failed call. The fallback keeps the reported number non-zero
// when errno holds 0, because 0 means "no error" to whoever asks later.
int32_t reason(int fallback)
{
    return errno != 0 ? errno : fallback;
}

}  // namespace

void performOnMainThread(QObject* context, std::function<void()> call, bool wait)
{
    if (onMainThread()) {
        call();
        return;
    }
    if (!context)
        return;
    if (!wait) {
        queueCall(context, std::move(call));
        return;
    }
    // The inner scope drops this function's own token before the wait, so that the queued closure
    // alone keeps it alive. The closure's destruction, after the call or with a discarded queue
    // entry, ends the wait; a token still held here would make it last forever.
    auto done = std::make_shared<CallDone>();
    {
        auto token = std::make_shared<CallToken>(done);
        queueCall(context, [token, call = std::move(call)] { call(); });
    }
    std::unique_lock hold(done->lock);
    done->changed.wait(hold, [&] { return done->done; });
}

// ---- CThread -------------------------------------------------------------------------------------------

CThread::~CThread()
{
    join();
}

void CThread::start()
{
    if (m_Thread.joinable() || isFinished())
        return;
    m_Thread.start([this] {
        main();
        // Set after main() has returned and before the wake-up, so a wait that tests isFinished()
        // again finds it true. The release pairs with the acquire there and makes main()'s writes
        // visible.
        m_Finished.store(true, std::memory_order_release);
        DialogKit::wakeModalWaits();
    });
}

bool CThread::stop()
{
    cancel();
    if (!m_Thread.joinable())
        return true;
    return DialogKit::waitModal(parentWindow(), [this] { return isFinished(); }, kStopWaitMs);
}

bool CThread::stopWithin(std::unique_ptr<CThread> thread)
{
    if (!thread || thread->stop())
        return true;
    // Ownership is given up first: a unique_ptr leaving scope here would run the destructor, whose
    // join waits for the very thread that did not stop.
    CThread* const self = thread.release();
    // The object's end touches windows: it goes on the main thread.
    const auto deleteOnMainThread = [self] { queueCall(qApp, [self] { delete self; }); };
    // stop() has already used up the waiting time, hence the zero. The object is deleted here if
    // the thread has ended by now, and otherwise by the callback.
    if (self->m_Thread.stopWithin(std::chrono::milliseconds(0), {}, deleteOnMainThread)) {
        delete self;
        return true;
    }
    qWarning("A copy thread did not end in time and was abandoned");
    return false;
}

void CThread::join()
{
    m_Thread.join();
}

// ---- CBaseCopyThread -----------------------------------------------------------------------------------

CBaseCopyThread::CBaseCopyThread() = default;

CBaseCopyThread::~CBaseCopyThread()
{
    join();
    closeProgressDialog();
    m_DlgProgress.reset();
}

uint32_t CBaseCopyThread::now() const
{
    return m_Clock ? m_Clock() : uint32_t(std::time(nullptr));
}

bool CBaseCopyThread::isCopyCancelled() const
{
    return isCancelled() || (m_DlgProgress && m_DlgProgress->isCanceled());
}

void CBaseCopyThread::runModalDialog(const CPerformSelectorObject& object)
{
    performOnMainThread(
        qApp, [dialog = object.object] {
            // Tested when the call runs, as the dialog may have been destroyed while the call was
            // queued.
            if (dialog)
                dialog->runModal();
        },
        object.shouldWait);
}

void CBaseCopyThread::abortModalDialog(const CPerformSelectorObject& object)
{
    performOnMainThread(
        qApp, [dialog = object.object, code = object.param] {
            if (dialog)
                dialog->abortModal(code);
        },
        object.shouldWait);
}

void CBaseCopyThread::createProgressDialog()
{
    if (m_DlgProgress)
        return;
    // The bar counts in KiB to fit 32 bits: 10 MiB give 10240 steps, and a total of 4 TiB or more
    // is capped.
    const uint64_t totalKiB = m_iTotalSize / 1024;
    performOnMainThread(
        qApp, [this, totalKiB] {
            auto dialog = std::make_unique<CDialogFileProgress>();
            dialog->setText(StringCustom::newWithResourceKey(QStringLiteral("IDS_PREPARINGCOPY")));
            dialog->setMaxValue(uint32_t(std::min<uint64_t>(totalKiB, UINT32_MAX)));
            m_DlgProgress = std::move(dialog);
        },
        true);
}

void CBaseCopyThread::closeProgressDialog()
{
    if (m_DlgProgress)
        abortModalDialog({m_DlgProgress.get(), 0, true});
}

void CBaseCopyThread::setProgressText(const QString& name, uint32_t ticks)
{
    if (!m_DlgProgress)
        return;
    // The counters are captured by value on the calling thread, because they are plain integers
    // that the worker goes on changing.
    performOnMainThread(
        m_DlgProgress.get(),
        [dialog = m_DlgProgress.get(), name, ticks, start = m_dwStartTickCount, copied = m_nCopied,
         total = m_iTotalSize] { dialog->setProgressText(name, ticks, start, copied, total, false); },
        false);
}

void CBaseCopyThread::showCopied()
{
    if (!m_DlgProgress)
        return;
    m_BarKiB = uint32_t(std::min<uint64_t>(m_nCopied / 1024, UINT32_MAX));
    // One hand-over at a time: a fast copy must not flood the main thread with bar updates.
    if (m_BarPosted.exchange(true))
        return;
    performOnMainThread(
        m_DlgProgress.get(),
        [this, dialog = m_DlgProgress.get()] {
            // Cleared before the count is read: a block finished in between queues another update,
            // so the latest count is not lost.
            m_BarPosted = false;
            dialog->setPosition(m_BarKiB);
        },
        false);
}

void CBaseCopyThread::estimate(const QString& display)
{
    noteActivity();
    const uint32_t ticks = now();
    // Blocks may come many times a second, but the text is renewed only when the clock has moved
    // on.
    if (ticks > m_dwLastTickCount && ticks != m_dwStartTickCount) {
        m_dwLastTickCount = ticks;
        setProgressText(display, ticks);
    }
    // Never in the first second, and once the dialog is there the question is settled.
    if (ticks <= m_dwStartTickCount || m_DlgProgress)
        return;
    // Whole bytes per second: 1,000,000 bytes after 2 seconds give 500,000, and with a total of
    // 3,000,000 the rest is 4 seconds, enough for the dialog. A rate of 0 is left out, as it would
    // divide by zero below.
    const uint64_t rate = m_nCopied / (ticks - m_dwStartTickCount);
    if (rate == 0)
        return;
    const uint64_t rest = m_nCopied < m_iTotalSize ? (m_iTotalSize - m_nCopied) / rate : 0;
    if (rest < kDialogSeconds)
        return;
    createProgressDialog();
    // Not waited for, so the copy goes on while the dialog is up.
    runModalDialog({m_DlgProgress.get(), 0, false});
}

bool CBaseCopyThread::copyAttachment(CApiFileStream& destination, CApiFileStream& source, const QString& display,
                                     uint64_t time)
{
    bool openedSource = false;
    if (!source.isOpen()) {
        if (!source.open(kSourceOpen, kSourceShare, 0)) {
            m_errno_src = reason(EIO);
            return false;
        }
        openedSource = true;
    }
    bool openedDestination = false;
    if (!destination.isOpen()) {
        if (!destination.open(kDestinationOpen, kDestinationShare, kDestinationMode)) {
            m_errno_dst = reason(EACCES);
            if (openedSource)
                source.close();
            return false;
        }
        openedDestination = true;
    }
    // What the source holds now: a read that ends before it broke off rather than reached the end.
    const uint64_t expected = source.getSize();
    // Closes the source only if it was opened here, but deletes the destination even when the
    // caller had opened it, so no partial file stays.
    auto fail = [&] {
        if (openedSource)
            source.close();
        destination.deleteFile();
        return false;
    };

    std::vector<char> buffer(kBufferSize);
    uint64_t copied = 0;
    for (;;) {
        uint32_t got = 0;
        // The end and a failed read both show up as 0 bytes; the comparison with the expected size
        // after the loop tells them apart.
        source.read(buffer.data(), kBufferSize, &got);
        if (got == 0)
            break;
        uint32_t put = 0;
        if (destination.write(buffer.data(), got, &put) != 0) {
            m_errno_dst = reason(EIO);
            return fail();
        }
        // The member count drives the bar and the estimate and is not set back on failure; the
        // local one covers this stream alone.
        m_nCopied += got;
        copied += got;
        showCopied();
        // Only full blocks reach the cancel test and the estimate. With 70,000 bytes the blocks
        // are 32,000, 32,000 and 6,000, so a cancel during the last one no longer stops the copy.
        if (got < kBufferSize)
            continue;
        if (isCopyCancelled())
            return fail();
        estimate(display);
    }
    if (copied < expected) {
        m_errno_src = EIO;
        return fail();
    }
    destination.setTime(int32_t(uint32_t(time)));
    if (openedSource)
        source.close();
    // A failing close counts as a failed write, so the destination is removed although all blocks
    // were accepted.
    if (openedDestination && !destination.close()) {
        m_errno_dst = EIO;
        destination.deleteFile();
        return false;
    }
    return true;
}
