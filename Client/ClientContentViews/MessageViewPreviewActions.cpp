// The reading pane's answers to invitations, notifications and tasks, the question before its window
// closes, and what it does with the attachments its list hands over.
#include "Client/ClientContentViews/MessageViewPreview.h"

#include "Client/ClientContentViews/StreamCopyThread.h"
#include "Client/Dialogs/AddressEditorTables.h"
#include "Client/Dialogs/DialogAcceptReminder.h"
#include "Client/Dialogs/TaskDialogs.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <atomic>

namespace {

// Item commands of a calendar item.
constexpr int32_t kApplyUpdate = 2;
constexpr int32_t kRemoveEvent = 3;
constexpr int32_t kWholeOrOccurrence = 5;
constexpr int32_t kAcceptChange = 6;
constexpr int32_t kDeclineChange = 7;
constexpr int32_t kRemoveOccurrence = 9;
// Account query: has the item's stored record changed since it was read.
constexpr int32_t kOutdatedQuery = 30;

// Answer codes.
constexpr int32_t kAccept = 0, kDecline = 1, kTentative = 2;
constexpr int32_t kNotifyTentative = 3, kNotifyDecline = 4, kNotifyAccept = 5;

// The private folder opened attachments are copied into: made for this user only, once a run.
QString privateAttachmentFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qorvel-attachments-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

const char* const kLastAttachmentDir = "LastAttachmentDir";

}  // namespace

void CMessageViewPreview::waitOffGui(std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    QEventLoop loop;
    QPointer<QEventLoop> wake(&loop);
    m_pool->start([work = std::move(work), done, wake] {
        work();
        done->store(true);
        QMetaObject::invokeMethod(qApp, [wake] { if (wake) wake->quit(); }, Qt::QueuedConnection);
    });
    if (!done->load())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool CMessageViewPreview::isOutdated()
{
    const std::shared_ptr<CApiMessageItem> item = m_item;
    const std::shared_ptr<CApiAccount> account = m_account;
    bool outdated = false;
    if (!account)
        return false;
    waitOffGui([&] {
        const QVariant answer = account->newExecCommand(kOutdatedQuery, QVariant::fromValue(item));
        outdated = answer.isValid() && answer.toBool();
    });
    return outdated;
}

bool CMessageViewPreview::checkIntegrity()
{
    if (!m_fForceClose && isOutdated()) {
        m_fDoNotDelete = true;
        m_fForceClose = true;
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_INVITATION_OUTDATED"), QString());
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_INVITATION_OUTDATED"), 33);
    }
    return !m_fForceClose;
}

bool CMessageViewPreview::answerCalendar(bool notification, int code, int command, std::optional<int32_t> value)
{
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_item);
    if (!calendar)
        return false;
    if (notification) {
        if (!checkIntegrity())
            return false;
    } else if (code != kDecline) {
        if (m_questions.overlapAllows && !m_questions.overlapAllows(*calendar))
            return false;
        const std::optional<int32_t> reminder = m_questions.reminder ? m_questions.reminder() : AskAcceptReminder();
        if (!reminder)
            return false;
        calendar->setReminder(*reminder);
    }
    int32_t result = 1;
    waitOffGui([&] {
        if (command) {
            QVariant ret;
            calendar->execCommand(command, value ? QVariant(*value) : QVariant(), QVariant(), &ret);
        }
        result = calendar->answer(code);
    });
    if (result != 0) {
        // The item stays: nothing went out that would let the window delete it.
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_CALENDAR_ANSWER_FAILED"), QString());
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_CALENDAR_ANSWER_FAILED"), 17);
        return false;
    }
    m_fDoNotDelete = false;
    return true;
}

bool CMessageViewPreview::onCalendarAccept() { return answerCalendar(false, kAccept, 0, std::nullopt); }
bool CMessageViewPreview::onCalendarTentative() { return answerCalendar(false, kTentative, 0, std::nullopt); }
bool CMessageViewPreview::onCalendarDecline() { return answerCalendar(false, kDecline, 0, std::nullopt); }
bool CMessageViewPreview::onCalendarNotifyAccept() { return answerCalendar(true, kNotifyAccept, kAcceptChange, 1); }
bool CMessageViewPreview::onCalendarNotifyTentative() { return answerCalendar(true, kNotifyTentative, kAcceptChange, 0); }
bool CMessageViewPreview::onCalendarNotifyDecline()
{
    return answerCalendar(true, kNotifyDecline, kDeclineChange, std::nullopt);
}

void CMessageViewPreview::beforeClose()
{
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_item);
    if (m_fForceClose || !calendar || !calendar->isReceived())
        return;
    if (isOutdated()) {
        m_fDoNotDelete = true;
        return;
    }
    const auto ask = [this](const char* key) {
        const QString k = QString::fromLatin1(key);
        return m_questions.yes ? m_questions.yes(k) : PelquinMessageBox(window(), k, 76) == DialogResult::OK;
    };
    const auto run = [&](int32_t command) {
        int32_t answer = -1;
        waitOffGui([&] {
            QVariant ret;
            answer = calendar->execCommand(command, QVariant(), QVariant(), &ret);
        });
        return answer;
    };
    switch (calendar->getNotificationType()) {
    case CALNOTIFY_CANCEL: {
        if (!ask("IDS_CALINV_DELETE_CANCELLED"))
            return;
        const int32_t whole = run(kWholeOrOccurrence);
        if (whole == 0)
            run(kRemoveOccurrence);
        else if (whole == 1)
            run(kRemoveEvent);
        break;
    }
    case CALNOTIFY_UPDATE:
        if (m_fDoNotDelete) {
            if (!ask("IDS_CALENDAR_ACCEPT_CHANGES"))
                return;
            m_fDoNotDelete = false;
        }
        run(kApplyUpdate);
        break;
    default:
        break;
    }
}

bool CMessageViewPreview::isReport() const
{
    if (!m_hasRecord)
        return false;
    const uint8_t* task = m_SendRec.bytes() + 96;
    return task[1] > 31 || (task[2] & 0x04);
}

bool CMessageViewPreview::onTaskAccept()
{
    auto task = std::dynamic_pointer_cast<CApiTaskItem>(m_item);
    if (!task)
        return false;
    const std::optional<bool> editFirst = m_questions.taskAnswer ? m_questions.taskAnswer(true) : AskTaskAnswer(true);
    if (!editFirst || *editFirst)
        return false;
    int32_t result = 1;
    waitOffGui([&] { result = DoTaskAcceptDecline(true, task, m_archive.get(), false, nullptr); });
    return result == 0;
}

bool CMessageViewPreview::onTaskDecline()
{
    auto task = std::dynamic_pointer_cast<CApiTaskItem>(m_item);
    if (!task)
        return false;
    const std::optional<bool> editFirst = m_questions.taskAnswer ? m_questions.taskAnswer(false) : AskTaskAnswer(false);
    if (!editFirst || *editFirst)
        return false;
    int32_t result = 1;
    waitOffGui([&] { result = DoTaskAcceptDecline(false, task, m_archive.get(), false, nullptr); });
    return result == 0;
}

void CMessageViewPreview::onAttachmentsOpen(const Attachments& attachments)
{
    if (attachments.empty() || !attachments.front())
        return;
    const QString folder = privateAttachmentFolder();
    const std::shared_ptr<CApiAttachment> attachment = attachments.front();
    QString name;
    attachment->getDisplayName(name);
    const QString path = folder + QLatin1Char('/') + AddressEditorTables::plainFileName(name);
    int32_t failed = 1;
    if (!folder.isEmpty())
        waitOffGui([&] {
            QFile::remove(path);
            failed = attachment->copyOut(folder);
        });
    // Only a copy that arrived is opened: an older file of the same name is never shown instead.
    if (failed || !QFileInfo::exists(path)) {
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), name);
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_ATTACHMENT_OPEN_FAILED"), 17);
        return;
    }
    if (m_questions.openFile)
        m_questions.openFile(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CMessageViewPreview::onAttachmentsSave(const Attachments& attachments)
{
    if (attachments.empty() || !m_account)
        return;
    QStringList names;
    for (const auto& attachment : attachments) {
        QString name;
        if (attachment)
            attachment->getDisplayName(name);
        names << AddressEditorTables::plainFileName(name);
    }
    QString suggested = names.front();
    if (names.size() > 1) {
        QStringList quoted;
        for (const QString& n : names)
            quoted << QLatin1Char('"') + n + QLatin1Char('"');
        suggested = quoted.join(QLatin1Char(' '));
    }
    QString start;
    GetProfileString("Settings", kLastAttachmentDir, QDir::homePath(), start);
    const QString chosen = m_questions.savePath
                               ? m_questions.savePath(start, suggested)
                               : QFileDialog::getSaveFileName(window(), StringCustom::newWithResourceKey(
                                                                            QStringLiteral("IDS_ATTACHMENT_SAVE")),
                                                              start + QLatin1Char('/') + suggested);
    if (chosen.isEmpty())
        return;
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? chosen : chosen.left(slash);
    FileStreamList sources, destinations;
    std::vector<uint64_t> times;
    for (size_t i = 0; i < attachments.size(); ++i) {
        const auto& attachment = attachments[i];
        if (!attachment)
            continue;
        const QString destination = attachments.size() == 1 ? chosen : folder + QLatin1Char('/') + names[i];
        std::shared_ptr<CApiFileStream> target(m_account->newFileStream(destination, FILESTREAM_LOCAL | FILESTREAM_NO_OPEN));
        QString path;
        attachment->getPath(path);
        int32_t status = 0;
        attachment->getStatus(&status);
        std::shared_ptr<CApiFileStream> source(
            m_account->newFileStream(path, (status & 1) ? FILESTREAM_NO_OPEN : FILESTREAM_LOCAL | FILESTREAM_NO_OPEN));
        if (!target || !source)
            continue;
        destinations.push_back(target);
        sources.push_back(source);
        times.push_back(uint64_t(attachment->fileTime()));
    }
    WriteProfileString("Settings", kLastAttachmentDir, folder);
    CCopyState state;
    if (!DoProgressFileCopy(window(), sources, destinations, times, state) && state.errnoDst()) {
        if (m_questions.tell)
            m_questions.tell(QStringLiteral("IDS_OVERWRITE_FAILED"), state.destinationFile());
        else
            PelquinMessageBox(window(), QStringLiteral("IDS_OVERWRITE_FAILED"), 17, state.destinationFile(),
                              MessageBoxLevel::Normal);
    }
}
