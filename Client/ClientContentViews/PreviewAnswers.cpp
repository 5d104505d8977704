// The reading pane's answers to invitations, notifications and tasks, and the question before its
// window closes.
#include "Client/ClientContentViews/PreviewAnswers.h"

#include "Client/ClientContentViews/MessageViewPreview.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Calendar/TaskRequestAnswer.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Client/Dialogs/DialogAcceptReminder.h"
#include "Client/Dialogs/TaskDialogs.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ApiTaskItem.h"

#include <QPointer>

namespace {

// Item commands of a calendar item.
constexpr int32_t kApplyUpdate = 2;
constexpr int32_t kRemoveEvent = 3;
// Its result picks the removal in beforeClose: 0 leads to kRemoveOccurrence, 1 to kRemoveEvent.
constexpr int32_t kWholeOrOccurrence = 5;
constexpr int32_t kAcceptChange = 6;
constexpr int32_t kDeclineChange = 7;
constexpr int32_t kRemoveOccurrence = 9;
// Account query: has the item's stored record changed since it was read.
constexpr int32_t kOutdatedQuery = 30;

// How the task editor opens for a task: to assign it, to accept or to decline it after editing.
constexpr uint32_t kAssign = 1, kAssignAccept = 2, kAssignDecline = 4;

// Answer codes.
constexpr int32_t kAccept = 0, kDecline = 1, kTentative = 2;
// Answers to a change notice have codes of their own, but they go out through the same answer()
// call as 0 to 2.
constexpr int32_t kNotifyTentative = 3, kNotifyDecline = 4, kNotifyAccept = 5;

const char* const kCalendarSettings = "MessageEditor\\CalendarSettings";
// Stored as 1 when the user ticks the box in the overlap question. checkIntersection then lets
// later answers pass unchecked.
const char* const kNoQueryOverwrite = "NoQueryOverwrite";

// Whether the server holds a newer state of the item than the one shown.
bool outdatedOnServer(const std::shared_ptr<CApiAccount>& account, const std::shared_ptr<CApiMessageItem>& item)
{
    // Only a clear yes from the server counts as outdated. A missing account or an invalid reply
    // gives false. The call goes to the server, so it is made inside worker jobs.
    if (!account)
        return false;
    const QVariant answer = account->newExecCommand(kOutdatedQuery, QVariant::fromValue(item));
    return answer.isValid() && answer.toBool();
}

int32_t runItemCommand(CApiCalendarItem& item, int32_t command, std::optional<int32_t> value)
{
    // A value of 0 is passed on as 0, while no value becomes an invalid QVariant. What the command
    // writes to ret is dropped, and callers see only the return code.
    QVariant ret;
    return item.execCommand(command, value ? QVariant(*value) : QVariant(), QVariant(), &ret);
}

}  // namespace

// Holds a reference to the pane and reads its item, worker and questions anew at each step, so the
// pane must outlive this object.
CPreviewAnswers::CPreviewAnswers(CMessageViewPreview& pane)
    : m_pane(pane)
{
}

void CPreviewAnswers::finishAnswer(bool sent)
{
    // Cleared before the signal, so a slot can start the next answer at once. Steps that give up
    // also end here, with false, because a flag left set would block further answers.
    m_answering = false;
    Q_EMIT answerFinished(sent);
}

void CPreviewAnswers::markOutdated()
{
    // m_fForceClose makes beforeClose pass without a question and makes answerCalendar refuse
    // further answers to a notice.
    m_fDoNotDelete = true;
    m_fForceClose = true;
    if (m_pane.m_questions.tell)
        m_pane.m_questions.tell(QStringLiteral("IDS_INVITATION_OUTDATED"), QString());
    else
        PelquinMessageBox(m_pane.window(), QStringLiteral("IDS_INVITATION_OUTDATED"), 33);
}

void CPreviewAnswers::finishCalendarAnswer(int32_t result)
{
    if (result != 0) {
        // The item stays: nothing went out that would let the window delete it.
        if (m_pane.m_questions.tell)
            m_pane.m_questions.tell(QStringLiteral("IDS_CALENDAR_ANSWER_FAILED"), QString());
        else
            PelquinMessageBox(m_pane.window(), QStringLiteral("IDS_CALENDAR_ANSWER_FAILED"), 17);
        finishAnswer(false);
        return;
    }
    // Once the answer is out the window may delete the item, and beforeClose applies an update
    // without asking.
    m_fDoNotDelete = false;
    finishAnswer(true);
}

// A notice runs its item command and the answer in one worker job. An invitation ignores command
// and value: accept and tentative pass the overlap check, the reminder question and the text
// transfer before sending, while decline goes straight to the text.
void CPreviewAnswers::answerCalendar(bool notification, int code, int command, std::optional<int32_t> value)
{
    // A second click during a running answer is ignored without a signal, since answerFinished
    // will still come for the first.
    if (m_answering)
        return;
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_pane.m_item);
    // An outdated notice takes no answers any more.
    if (!calendar || (notification && m_fForceClose)) {
        finishAnswer(false);
        return;
    }
    // Stays set across the dialogs and worker jobs that follow, until finishAnswer.
    m_answering = true;
    if (notification) {
        // Checked and answered in one piece of work: nothing goes out for an outdated notice.
        constexpr int32_t kOutdated = -2, kNotSent = 1;
        // kNotSent is the result when the job cannot run. Being non-zero, it makes
        // finishCalendarAnswer report a failure.
        m_pane.m_worker->runOr<int32_t>(
            [account = m_pane.m_account, calendar, code, command, value]() -> int32_t {
                if (outdatedOnServer(account, calendar))
                    return kOutdated;
                runItemCommand(*calendar, command, value);
                return calendar->answer(code);
            },
            [this](int32_t result) {
                if (result == kOutdated) {
                    markOutdated();
                    finishAnswer(false);
                } else {
                    finishCalendarAnswer(result);
                }
            },
            kNotSent);
        return;
    }
    if (code == kDecline) {
        sendWithText(code);
        return;
    }
    checkIntersection(calendar, [this, calendar, code](bool go) {
        // The pane may have moved to another item during the check. The reminder and answer belong
        // to the captured one, so they are dropped.
        if (!go || m_pane.m_item != calendar) {
            finishAnswer(false);
            return;
        }
        const std::optional<int32_t> reminder = m_pane.m_questions.reminder ? m_pane.m_questions.reminder() : AskAcceptReminder();
        // No value means the reminder question was cancelled, which cancels the whole answer.
        if (!reminder) {
            finishAnswer(false);
            return;
        }
        // Set before the sending starts, so the item already carries the reminder when answer()
        // runs.
        calendar->setReminder(*reminder);
        sendWithText(code);
    });
}

// Calls done with true when the answer may go on and with false when the user holds it back. That
// can happen before this method returns or later, after the worker's check.
void CPreviewAnswers::checkIntersection(const std::shared_ptr<CApiCalendarItem>& calendar, std::function<void(bool)> done)
{
    if (m_pane.m_questions.overlapAllows) {
        done(m_pane.m_questions.overlapAllows(*calendar));
        return;
    }
    // Series and all-day meetings are not checked, nor is anything once the user said so.
    if (calendar->isRecurring() || calendar->getAllDayEvent()
        || GetProfileInt32(kCalendarSettings, kNoQueryOverwrite, 0) != 0) {
        done(true);
        return;
    }
    // The window runs from the record's start to its stop time. Without a record an empty window
    // is used.
    const CollisionWindow range = calendar->sendRec()
                                      ? MakeCollisionWindow(calendar->sendRec()->SendTime(), calendar->sendRec()->StopTime())
                                      : CollisionWindow{};
    auto ask = [this, done](bool collides) {
        if (!collides) {
            done(true);
            return;
        }
        bool never = false;
        const int answer = PelquinCheckMessageBox(m_pane.window(), QStringLiteral("IDS_CALENTRY_OVERWRITE"),
                                                  QStringLiteral("IDS_DONOT_DISPLAY_AGAIN"), 0x102E, &never);
        // The tick counts whichever button was pressed: a user who ticks it and cancels stops this
        // answer, but later ones are no longer checked.
        if (never)
            WriteProfileInt32(kCalendarSettings, kNoQueryOverwrite, 1);
        done(answer == DialogResult::OK);  // a question ended unanswered (the program ends) sends nothing
    };
    // The check cannot run: the answer goes on, as when nothing collides.
    auto unchecked = [done] { done(true); };
    const bool started = m_pane.m_worker->run<bool>(
        0,
        [range](CAccount& a) {
            // Runs on the worker and looks only in the account's own calendar. If the account has
            // none, nothing collides.
            const QString own = a.specialArchive(SpecialArchive::Calendar);
            return !own.isEmpty()
                   && CalendarsHoldCollision(a.getApiAccount(), {own}, range, CApplicationPreferences::kDefaultDisplayFilter);
        },
        ask, unchecked);
    // A job that was not started is reported only by the return value, so the answer is carried on
    // from here.
    if (!started)
        unchecked();
}

// The flag from transferText is not used: without a body view the answer still goes out, with the
// body as it is.
void CPreviewAnswers::sendWithText(int code)
{
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_pane.m_item);
    // The text written into the invitation's body goes with the answer.
    transferText([this, calendar, code](bool) {
        // Another item came meanwhile: the answer belonged to the one that went.
        if (m_pane.m_item != calendar)
            finishAnswer(false);
        else
            sendCalendarAnswer(code);
    });
}

// Copies the edited text into the mail's body and calls done with true, or with false when there
// was nothing to copy from or the item changed.
void CPreviewAnswers::transferText(std::function<void(bool)> done)
{
    auto mail = std::dynamic_pointer_cast<CApiMailItem>(m_pane.m_item);
    if (!m_pane.m_text || !mail) {
        done(false);
        return;
    }
    QPointer<CPreviewAnswers> self(this);
    m_pane.m_text->editedText([self, mail, done = std::move(done)](bool html, const QString& text) {
        // done is not called here because its callers capture this object, which no longer exists.
        if (!self)
            return;
        // The text may belong to the item shown now, so it must not be written into the earlier
        // mail.
        if (self->m_pane.m_item != mail) {
            done(false);
            return;
        }
        const std::shared_ptr<CApiFormattedText> body = mail->copyBodyText();
        if (html) {
            body->setHtmlText(text);
            body->setCharset(QStringLiteral("utf-8"));
            body->setTextType(2);
        } else {
            // The HTML is emptied as well, so the body does not keep an older version beside the
            // edited plain text.
            body->setHtmlText(QString());
            body->setPlainText(text);
        }
        done(true);
    });
}

void CPreviewAnswers::sendCalendarAnswer(int code)
{
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_pane.m_item);
    if (!calendar) {
        finishAnswer(false);
        return;
    }
    // The fallback 1 is treated like a refused answer: the user is told and the item stays.
    m_pane.m_worker->runOr<int32_t>([calendar, code] { return calendar->answer(code); },
                    [this](int32_t result) { finishCalendarAnswer(result); }, 1);
}

void CPreviewAnswers::onCalendarAccept() { answerCalendar(false, kAccept, 0, std::nullopt); }
void CPreviewAnswers::onCalendarTentative() { answerCalendar(false, kTentative, 0, std::nullopt); }
void CPreviewAnswers::onCalendarDecline() { answerCalendar(false, kDecline, 0, std::nullopt); }
// Accept and tentative run the same command and differ in its value, 1 or 0. Decline has a command
// of its own and passes no value.
void CPreviewAnswers::onCalendarNotifyAccept() { answerCalendar(true, kNotifyAccept, kAcceptChange, 1); }
void CPreviewAnswers::onCalendarNotifyTentative() { answerCalendar(true, kNotifyTentative, kAcceptChange, 0); }
void CPreviewAnswers::onCalendarNotifyDecline()
{
    answerCalendar(true, kNotifyDecline, kDeclineChange, std::nullopt);
}

void CPreviewAnswers::beforeClose()
{
    auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(m_pane.m_item);
    // Only a received calendar item that is not already marked for closing is checked. For others
    // closeChecked comes at once, before this method returns.
    if (m_fForceClose || !calendar || !calendar->isReceived()) {
        Q_EMIT closeChecked();
        return;
    }
    const auto done = [this](int32_t) { Q_EMIT closeChecked(); };
    const auto ask = [this](const char* key) {
        const QString k = QString::fromLatin1(key);
        return m_pane.m_questions.yes ? m_pane.m_questions.yes(k) : PelquinMessageBox(m_pane.window(), k, 76) == DialogResult::OK;
    };
    constexpr int32_t kUnknown = -1;
    // The yes or no is widened to a number so that a failed check stays distinct: 0 is current, 1
    // is outdated and -1 is unknown. Only 0 leads on to the questions.
    m_pane.m_worker->runOr<int32_t>(
        [account = m_pane.m_account, calendar] { return int32_t(outdatedOnServer(account, calendar)); },
        [this, calendar, done, ask](int32_t outdated) {
            if (outdated != 0) {
                // Also when the question could not be asked: the item stays.
                m_fDoNotDelete = true;
                Q_EMIT closeChecked();
                return;
            }
            switch (calendar->getNotificationType()) {
            case CALNOTIFY_CANCEL:
                if (!ask("IDS_CALINV_DELETE_CANCELLED"))
                    break;
                m_pane.m_worker->runOr<int32_t>(
                    [calendar] {
                        // A result other than 0 or 1 removes nothing. done ignores the number, so
                        // the window closes in that case too.
                        const int32_t whole = runItemCommand(*calendar, kWholeOrOccurrence, std::nullopt);
                        if (whole == 0)
                            runItemCommand(*calendar, kRemoveOccurrence, std::nullopt);
                        else if (whole == 1)
                            runItemCommand(*calendar, kRemoveEvent, std::nullopt);
                        return whole;
                    },
                    done, kUnknown);
                return;
            case CALNOTIFY_UPDATE:
                // A sent answer has already cleared the flag, and the update is applied without a
                // question. While it is set the user is asked first: yes clears it and applies the
                // update, no closes with the flag still set.
                if (m_fDoNotDelete) {
                    if (!ask("IDS_CALENDAR_ACCEPT_CHANGES"))
                        break;
                    m_fDoNotDelete = false;
                }
                m_pane.m_worker->runOr<int32_t>([calendar] { return runItemCommand(*calendar, kApplyUpdate, std::nullopt); }, done,
                                kUnknown);
                return;
            default:
                break;
            }
            Q_EMIT closeChecked();
        },
        kUnknown);
}

bool CPreviewAnswers::isReport() const
{
    if (!m_pane.m_hasRecord)
        return false;
    // Reads bytes 97 and 98 of the record. The first counts from 32 up, that is, when one of its
    // top three bits is set; the second counts by bit 0x04. So 0x20 with 0 is a report, 0x1F with
    // 0x04 is one too, and 0x1F with 0 is not.
    const uint8_t* task = m_pane.m_SendRec.bytes() + 96;
    return task[1] > 31 || (task[2] & 0x04);
}

void CPreviewAnswers::answerTask(bool accept)
{
    if (m_answering)
        return;
    auto task = std::dynamic_pointer_cast<CApiTaskItem>(m_pane.m_item);
    if (!task) {
        finishAnswer(false);
        return;
    }
    // Three outcomes: no value means cancelled, true opens the editor first, false sends the
    // answer right away.
    const std::optional<bool> editFirst = m_pane.m_questions.taskAnswer ? m_pane.m_questions.taskAnswer(accept) : AskTaskAnswer(accept);
    if (!editFirst) {
        finishAnswer(false);
        return;
    }
    if (*editFirst) {
        callSetAssign(accept ? kAssignAccept : kAssignDecline);
        // True here means that the request was passed to the editor; nothing has been sent from
        // this method.
        finishAnswer(true);
        return;
    }
    m_answering = true;
    // The job holds its own copies of the task and archive pointers, so both stay alive if the
    // pane moves on to another item.
    const auto work = [task, archive = m_pane.m_archive, accept](CAccount& session) {
        return AnswerTaskRequest(session, accept, task, archive.get());
    };
    const auto then = [this](TaskAnswerOutcome outcome) {
        DropAnsweredRequestRow(outcome);
        finishAnswer(outcome.result == 0);
    };
    // A job that did not start and one that could not finish both go through then() with a default
    // outcome, so m_answering is cleared on these paths too.
    if (!m_pane.m_worker->run<TaskAnswerOutcome>(0, work, then, [then] { then(TaskAnswerOutcome{}); }))
        then(TaskAnswerOutcome{});
}

void CPreviewAnswers::onTaskAccept() { answerTask(true); }
void CPreviewAnswers::onTaskDecline() { answerTask(false); }

void CPreviewAnswers::onTaskAssign()
{
    if (m_answering)
        return;
    callSetAssign(kAssign);
    finishAnswer(true);
}

void CPreviewAnswers::callSetAssign(uint32_t flags)
{
    // The editor works from this item's record and archive path, so the window must not delete the
    // item when it closes.
    m_fDoNotDelete = true;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (m_pane.m_hasRecord && windows.startTaskEditor)
        windows.startTaskEditor(m_pane.m_SendRec, m_pane.m_archivePath, flags);
}

void CPreviewAnswers::onTaskSendStatus()
{
    // A status report is no answer: it leaves m_answering alone and sends no answerFinished.
    const MainViewWindows& windows = MainViewWindows::installed();
    if (m_pane.m_item && m_pane.m_hasRecord && windows.startEditorStatus)
        windows.startEditorStatus(m_pane.m_SendRec, m_pane.m_archivePath);
}
