/*
 * Runs paired stream copies on a worker thread while the calling thread sits in a modal wait. The
 * DoProgressFileCopy overloads fill a thread object's lists, hand it to runCopy and read the
 * outcome only when the object comes back. main() works on a snapshot of the lists taken under the
 * lock, so streams added after that take no part. Pairs run in index order, and the first failed
 * pair or cancelled question ends the run. The question itself is shown on the main thread while
 * the worker waits for its answer.
 */
#include "Client/ClientContentViews/StreamCopyThread.h"

#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogFileOverwrite.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

CStreamCopyThread::~CStreamCopyThread()
{
    // Joined here because main() uses the lock, lists and strings of this class; by the time a
    // base destructor ran, they would already be destroyed.
    join();
}

void CStreamCopyThread::addSource(std::shared_ptr<CApiFileStream> stream)
{
    std::lock_guard hold(m_Lock);
    if (stream)
        m_arrSources.push_back(std::move(stream));
}

void CStreamCopyThread::addDestination(std::shared_ptr<CApiFileStream> stream)
{
    std::lock_guard hold(m_Lock);
    if (stream)
        m_arrDests.push_back(std::move(stream));
}

void CStreamCopyThread::addFileTime(uint64_t time)
{
    std::lock_guard hold(m_Lock);
    m_arrFileTimes.push_back(time);
}

void CStreamCopyThread::setDisplayString(const QString& text)
{
    std::lock_guard hold(m_Lock);
    m_strDisplay = text;
}

QString CStreamCopyThread::displayString() const
{
    std::lock_guard hold(m_Lock);
    return m_strDisplay;
}

size_t CStreamCopyThread::sourceCount() const
{
    std::lock_guard hold(m_Lock);
    return m_arrSources.size();
}

size_t CStreamCopyThread::destinationCount() const
{
    std::lock_guard hold(m_Lock);
    return m_arrDests.size();
}

size_t CStreamCopyThread::fileTimeCount() const
{
    std::lock_guard hold(m_Lock);
    return m_arrFileTimes.size();
}

CStreamCopyThread::OverwriteAnswer CStreamCopyThread::askOverwrite(CApiFileStream& destination,
                                                                   CApiFileStream& source)
{
    // The streams belong to this thread: everything the question shows is read here.
    const QString name = destination.getName();
    // A size beyond the signed range is held at INT64_MAX; a plain cast would show it as negative.
    const auto clamp = [](uint64_t size) { return int64_t(std::min<uint64_t>(size, INT64_MAX)); };
    const int64_t newSize = clamp(source.getSize());
    const int64_t newTime = source.getTime();
    const int64_t oldSize = clamp(destination.getSize());
    const int64_t oldTime = destination.getTime();
    // Stays the answer when the dialog ends with anything but OK or No, so a dismissed question
    // stops the run.
    OverwriteAnswer answer = OverwriteAnswer::Cancel;
    // The lambda holds references to locals of this frame, so this call must not return before it
    // has finished.
    performOnMainThread(
        qApp,
        [&] {
            CDialogFileOverwrite question;
            // A question waiting for its answer is no copy that hangs.
            QTimer waiting;
            // Fires in the dialog's own event loop every 500 ms, well within the 60000 ms that
            // runCopy allows without activity.
            QObject::connect(&waiting, &QTimer::timeout, [this] { noteActivity(); });
            waiting.start(500);
            question.setFileName(name);
            question.setFileSizeNew(newSize);
            question.setFileTimeNew(newTime);
            question.setFileSizeOld(oldSize);
            question.setFileTimeOld(oldTime);
            const int result = question.runModal();
            question.window()->hide();
            // The result only separates an answer from a dismissal. Which answer it was comes from
            // the buttons, with No tested before All.
            if (result == DialogResult::OK || result == DialogResult::No)
                answer = question.buttonNoPressed()    ? OverwriteAnswer::Skip
                         : question.buttonAllPressed() ? OverwriteAnswer::OverwriteAll
                                                       : OverwriteAnswer::Overwrite;
        },
        true);
    return answer;
}

void CStreamCopyThread::main()
{
    FileStreamList sources, destinations;
    std::vector<uint64_t> times;
    QString display;
    {
        // The lock is held just for the copying, so the getters never wait for a running copy. The
        // copied shared pointers keep the streams alive for the whole run.
        std::lock_guard hold(m_Lock);
        sources = m_arrSources;
        destinations = m_arrDests;
        times = m_arrFileTimes;
        display = m_strDisplay;
    }
    m_nCopied = 0;
    m_iTotalSize = 0;
    // Success holds until a pair fails or the user cancels, so a run without pairs also ends as
    // true.
    m_fExitStatus = true;
    for (const auto& source : sources)
        m_iTotalSize += source->getSize();
    m_dwStartTickCount = now();
    m_dwLastTickCount = 0;
    bool overwriteAll = false;

    // Entries without a partner are left out: three sources and two destinations make two pairs.
    const size_t pairs = std::min(sources.size(), destinations.size());
    for (size_t i = 0; i < pairs; ++i) {
        CApiFileStream& source = *sources[i];
        CApiFileStream& destination = *destinations[i];
        const QString shown = display.isEmpty() ? StringCustom::justFileName(destination.getName()) : display;
        // existFile() comes last, so it is called only when a question is still possible. A
        // destination that is already open is replaced without asking.
        if (m_fOverwritePrompt && !overwriteAll && !destination.isOpen() && destination.existFile()) {
            const OverwriteAnswer answer = askOverwrite(destination, source);
            if (answer == OverwriteAnswer::Cancel) {
                m_fExitStatus = false;
                break;
            }
            if (answer == OverwriteAnswer::Skip)
                continue;
            // Reached only while overwriteAll is false, so this assignment can set it but never
            // take back an earlier answer for all files.
            overwriteAll = answer == OverwriteAnswer::OverwriteAll;
        }
        if (!copyAttachment(destination, source, shown, i < times.size() ? times[i] : 0)) {
            m_strErrDestFile = destination.getName();
            m_strErrSrcFile = source.getName();
            m_fExitStatus = false;
            break;
        }
    }
    // Both breaks lead here too, so the dialog closes after a failure or a cancel as well as after
    // a full run.
    closeProgressDialog();
}

// ---- entry points --------------------------------------------------------------------------------------

namespace {

// How long a copy may move nothing before it counts as hung.
constexpr int kStallMs = 60000;

// Waits for the copy with its window disabled, as long as it moves blocks; a copy that moves nothing
// for kStallMs is cancelled and, when it does not end either, abandoned (its result dropped, nullptr).
std::unique_ptr<CStreamCopyThread> runCopy(std::unique_ptr<CStreamCopyThread> thread)
{
    thread->start();
    // The lambdas use the raw pointer so that the unique_ptr can still be moved to the caller or
    // to stopWithin.
    CStreamCopyThread* const t = thread.get();
    if (DialogKit::waitModal(
            t->parentWindow(), [t] { return t->isFinished(); }, kStallMs, [t] { return t->activity(); }))
        return thread;
    // Ownership ends here: neither t nor the copy's results may be used afterwards, and callers
    // have to test for nullptr first.
    CThread::stopWithin(std::move(thread));
    return nullptr;
}

}  // namespace

bool DoProgressFileCopy(QWidget*, const FileStreamList& sources, const FileStreamList& destinations,
                        const std::vector<uint64_t>& fileTimes, CCopyState& result)
{
    auto thread = std::make_unique<CStreamCopyThread>();
    for (size_t i = 0; i < sources.size(); ++i) {
        thread->addDestination(i < destinations.size() ? destinations[i] : nullptr);
        thread->addSource(sources[i]);
        thread->addFileTime(i < fileTimes.size() ? fileTimes[i] : 0);
    }
    // Counts the destinations the thread accepted. Nulls add nothing, so a list with one real
    // stream gives 1 and no question.
    if (thread->destinationCount() > 1)
        thread->setOverwritePrompt(true);
    thread = runCopy(std::move(thread));
    if (!thread)
        return false;
    // The worker has ended once runCopy gives the thread back, so its results are read without the
    // lock.
    result.setSourceFile(thread->errorFileSource());
    result.setDestinationFile(thread->errorFileDestination());
    result.setErrnoSrc(thread->errnoSource());
    result.setErrnoDst(thread->errnoDestination());
    return thread->exitStatus();
}

bool DoProgressFileCopy(QWidget* window, std::shared_ptr<CApiFileStream> source,
                        std::shared_ptr<CApiFileStream> destination, uint64_t fileTime, const QString& display)
{
    auto thread = std::make_unique<CStreamCopyThread>();
    thread->addDestination(std::move(destination));
    thread->addSource(std::move(source));
    thread->addFileTime(fileTime);
    thread->setDisplayString(display);
    thread->setParentWindow(window);
    thread = runCopy(std::move(thread));
    return thread && thread->exitStatus();
}

bool DoProgressFileCopy(QWidget* window, std::shared_ptr<CApiFileStream> source,
                        std::shared_ptr<CApiFileStream> destination, const QDateTime& fileTime,
                        const QString& display)
{
    // An invalid date becomes 0, and so does one before 1970 in the call below: cast to unsigned,
    // -1 second would turn into 18446744073709551615.
    const qint64 seconds = fileTime.isValid() ? fileTime.toSecsSinceEpoch() : 0;
    return DoProgressFileCopy(window, std::move(source), std::move(destination), uint64_t(std::max<qint64>(seconds, 0)),
                              display);
}
