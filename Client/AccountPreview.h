#pragma once
// The session's preview texts: a worker thread that fetches the first bytes of each list row's text,
// stores them in the row and asks the row's list view to redraw.
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Common/BoundedThread.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CAccount;
class CApiHandle;

// One request: the row, whether to announce its text on the bus, and the list view to redraw.
struct CItemGetTextJob
{
    std::shared_ptr<CMessageGridItem> item;
    bool notify = false;
    QPointer<QWidget> view;
};

// What the worker needs of the session. The handle is retained, so that a worker abandoned at logoff
// stays safe; the text lock must outlive the worker.
struct PreviewSession
{
    std::shared_ptr<CApiHandle> handle;
    int32_t userId = 0;
    // Held while a row's text is replaced, so that a list holding it while drawing sees a row's text
    // and its mark change together. May be null.
    std::recursive_mutex* textLock = nullptr;
};

// The bytes of a fetched preview that form whole UTF-8 sequences: a trailing sequence that the
// server's byte limit split is dropped, so that one cut character does not void the whole text.
QByteArray CutPreviewText(const QByteArray& bytes);
// The preview as text: the cut bytes (without the server's UTF-8 marker) read as UTF-8; nothing, or
// the empty text, when they are not UTF-8.
std::optional<QString> DecodePreviewBytes(const QByteArray& bytes);
QString DecodePreviewText(const QByteArray& bytes);

class CItemGetTextThread
{
public:
    static constexpr uint32_t kPreviewLength = 400;
    static constexpr size_t kKeptJobs = 10;
    static constexpr int32_t kJobListFolderType = 9;

    explicit CItemGetTextThread(PreviewSession session);
    // Stops and joins the thread; waiting jobs are dropped.
    ~CItemGetTextThread();
    CItemGetTextThread(const CItemGetTextThread&) = delete;
    CItemGetTextThread& operator=(const CItemGetTextThread&) = delete;

    void start();
    // Asks the thread to stop: at once while it waits, after the current row while it works.
    void cancel();
    // Waits for the thread without limit (after cancel). Not from the worker itself, that is not
    // from an observer of the worker's bus messages.
    void wait();
    // Cancels the worker and waits for it until the deadline; a worker still in a server call then is
    // left to finish on its own and deletes itself (nothing of it reaches a view that is gone).
    static void stopWithin(std::unique_ptr<CItemGetTextThread> worker, std::chrono::steady_clock::time_point deadline);

    // Marks the row as asked for and queues the job when the row is of a kind with a text.
    void addJob(CItemGetTextJob job);
    // The oldest waiting job after dropping all but the newest ten; the dropped rows may be asked
    // for again.
    std::optional<CItemGetTextJob> copyNextJob();
    // Fetches and stores one text (on the worker thread).
    void processItem(const CItemGetTextJob& job);

private:
    void run();
    bool sideFileMissing(const CMessageGridItem& item);
    static void requestRedraw(const QPointer<QWidget>& view);

    const PreviewSession m_session;
    std::mutex m_lock;  // guards the two fields below
    std::condition_variable m_wake;
    std::deque<CItemGetTextJob> m_jobs;
    bool m_stop = false;
    CBoundedThread m_thread;
};

// The session's part that owns the preview worker, started on the first request of a session.
class AccountPreview
{
public:
    explicit AccountPreview(CAccount& account) : m_account(account) {}

    void checkItemText(QWidget* view, std::shared_ptr<CMessageGridItem> item, bool notify);
    std::recursive_mutex& textLock() { return m_csLockText; }
    // Fetches a row's text at once; the text's length.
    int32_t tmpGetTextPreview(CMessageGridItem& item);
    // Stops the worker of this session until the deadline (see CItemGetTextThread::stopWithin).
    void stopWithin(std::chrono::steady_clock::time_point deadline);

private:
    CAccount& m_account;
    std::recursive_mutex m_csLockText;
    std::mutex m_textThreadLock;
    std::unique_ptr<CItemGetTextThread> m_oTextThread;
};
