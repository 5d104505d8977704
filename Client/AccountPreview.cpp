#include "Client/AccountPreview.h"
#include "Client/Account.h"

#include "Common/Notification.h"
#include "Common/MainThread.h"
#include "QVAPI/foundation/ToolkitHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cstring>

QByteArray CutPreviewText(const QByteArray& bytes)
{
    // The server's buffer holds at most 399 text bytes. A lead byte (or a stray byte with the high
    // bit) right after an ASCII byte at the last place goes: it cannot start a whole character.
    QByteArray text = bytes;
    constexpr qsizetype kLast = CItemGetTextThread::kPreviewLength - 2;
    if (text.size() == kLast + 1 && (uchar(text[kLast]) & 0x80) && uchar(text[kLast - 1]) >= 1
        && uchar(text[kLast - 1]) <= 127)
        text.truncate(kLast);

    // In general: drop a trailing multi-byte sequence that lacks its last bytes.
    qsizetype start = text.size();
    int continuation = 0;
    while (start > 0 && continuation < 3 && (uchar(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    if (start == 0)
        return text;
    const uchar lead = uchar(text[start - 1]);
    const int needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (needed > 1 && continuation + 1 < needed)
        text.truncate(start - 1);
    return text;
}

std::optional<QString> DecodePreviewBytes(const QByteArray& bytes)
{
    // A body the server keeps in UTF-8 comes with the server's UTF-8 marker in front, which is no text.
    const QByteArray text = bytes.startsWith('\x01') ? bytes.mid(1) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder(CutPreviewText(text));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString DecodePreviewText(const QByteArray& bytes) { return DecodePreviewBytes(bytes).value_or(QString()); }

CItemGetTextThread::CItemGetTextThread(PreviewSession session) : m_session(session) {}

CItemGetTextThread::~CItemGetTextThread()
{
    cancel();
    wait();
}

void CItemGetTextThread::start()
{
    if (!m_thread.joinable())
        m_thread.start([this] { run(); });
}

void CItemGetTextThread::cancel()
{
    std::lock_guard lock(m_lock);
    m_stop = true;
    m_wake.notify_all();
}

void CItemGetTextThread::wait()
{
    m_thread.join();
}

void CItemGetTextThread::stopWithin(std::unique_ptr<CItemGetTextThread> worker, std::chrono::steady_clock::time_point deadline)
{
    if (!worker)
        return;
    CItemGetTextThread* const self = worker.get();
    if (!self->m_thread.stopWithin(deadline, [self] { self->cancel(); }, [self] { delete self; }))
        (void)worker.release();
}

void CItemGetTextThread::addJob(CItemGetTextJob job)
{
    if (!job.item)
        return;
    CMessageGridItem& item = *job.item;
    std::lock_guard lock(m_lock);
    // Marked even when not queued, so that the list does not ask for the row again.
    item.addDisplayFlags(CMessageGridItem::kPreviewAsked);
    if (item.isRegisteredDelivery() && !item.isViewed())
        return;
    if (!item.isEMail() && !item.isSMS() && !item.isTask() && !item.isDIrov())
        return;
    m_jobs.push_back(std::move(job));
    m_wake.notify_all();
}

std::optional<CItemGetTextJob> CItemGetTextThread::copyNextJob()
{
    std::lock_guard lock(m_lock);
    while (m_jobs.size() > kKeptJobs) {
        // A dropped row can be asked for again when the list shows it once more.
        m_jobs.front().item->clearDisplayFlags(CMessageGridItem::kPreviewAsked);
        m_jobs.pop_front();
    }
    if (m_jobs.empty())
        return std::nullopt;
    CItemGetTextJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

bool CItemGetTextThread::sideFileMissing(const CMessageGridItem& item)
{
    // Another user's job shows its text only when its side file is there. Checked here on the
    // worker, so that queueing on the GUI thread never waits for the server.
    TSendRec record;
    item.loadSendRec(&record);
    if (int32_t(record.Owner()) == m_session.userId)
        return false;
    const char* name = _getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME);
    char path[TSendRec::kTextSize + 8] = {};
    if (!SetExtension(path, sizeof path, name ? name : "", "0tx"))
        return true;
    return SLFileExists(m_session.handle.get(), path) == 0;
}

void CItemGetTextThread::processItem(const CItemGetTextJob& job)
{
    if (!job.item)
        return;
    CMessageGridItem& item = *job.item;
    const auto& descriptor = item.descriptor();
    if (!descriptor)
        return;
    const bool jobList = descriptor->saType == kJobListFolderType;
    if (jobList && sideFileMissing(item))
        return;  // keeps its mark: not asked for again
    const QString folder = jobList ? QStringLiteral("!") : descriptor->strArchivePath;

    char buffer[kPreviewLength] = {};
    QVGetTextPreview(m_session.handle.get(), folder, item.getPosition(), kPreviewLength, 0, buffer);
    const QByteArray bytes(buffer, qsizetype(strnlen(buffer, sizeof buffer)));
    const QString text = DecodePreviewText(bytes);
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (m_session.textLock)
            lock = std::unique_lock(*m_session.textLock);
        item.setContent(text);
    }
    item.addDisplayFlags(CMessageGridItem::kPreviewAsked);

    if (job.notify) {
        const qint32 code = (item.displayFlags() & CMessageGridItem::kSecondKindNotice) ? JixMessage::PreviewTextSecond
                                                                                        : JixMessage::PreviewText;
        // Delivered here on the worker thread: observers must not touch widgets.
        PostMessage(kNotifyJixInternal, code, QVariant::fromValue(job.item));
    }
}

void CItemGetTextThread::requestRedraw(const QPointer<QWidget>& view)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || view.isNull())
        return;
    // The view lives on the GUI thread; it may be gone by the time the request arrives.
    queueCall(app, [view] {
        if (view)
            view->update();
    });
}

void CItemGetTextThread::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
        }
        // One redraw per run of jobs of the same view, and one after the drain.
        std::optional<QPointer<QWidget>> lastView;
        while (auto job = copyNextJob()) {
            processItem(*job);
            {
                std::lock_guard lock(m_lock);
                if (m_stop)
                    return;
            }
            if (!lastView || lastView->data() != job->view.data()) {
                if (lastView)
                    requestRedraw(*lastView);
                lastView = job->view;
            }
        }
        if (lastView)
            requestRedraw(*lastView);
    }
}

void AccountPreview::checkItemText(QWidget* view, std::shared_ptr<CMessageGridItem> item, bool notify)
{
    const std::shared_ptr<const SessionState> now = m_account.state();
    if (!item || !now->handle)
        return;
    std::lock_guard lk(m_textThreadLock);
    if (!m_oTextThread) {
        m_oTextThread = std::make_unique<CItemGetTextThread>(PreviewSession{now->handle, now->uid, &m_csLockText});
        m_oTextThread->start();
    }
    m_oTextThread->addJob(CItemGetTextJob{std::move(item), notify, view});
}

int32_t AccountPreview::tmpGetTextPreview(CMessageGridItem& item)
{
    const auto& descriptor = item.descriptor();
    const CApiHandlePtr handle = m_account.getApiHandle();
    if (!descriptor || !handle)
        return 0;
    char buffer[CItemGetTextThread::kPreviewLength] = {};
    const uint16_t length = QVGetTextPreview(handle.get(), descriptor->strArchivePath, item.getPosition(),
                                             CItemGetTextThread::kPreviewLength, 0, buffer);
    if (length > 0) {
        // Text that is not UTF-8 leaves the row as it was.
        if (const auto text = DecodePreviewBytes(QByteArray(buffer, qsizetype(strnlen(buffer, sizeof buffer))))) {
            std::lock_guard lk(m_csLockText);
            item.setContent(*text);
        }
    }
    return length;
}

void AccountPreview::stopWithin(std::chrono::steady_clock::time_point deadline)
{
    std::unique_ptr<CItemGetTextThread> text;
    {
        std::lock_guard lk(m_textThreadLock);
        text = std::move(m_oTextThread);
    }
    if (text) {
        text->cancel();
        CItemGetTextThread::stopWithin(std::move(text), deadline);
    }
}
