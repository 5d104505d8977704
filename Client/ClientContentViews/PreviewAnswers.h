#pragma once
// The reading pane's answers to the invitation, notification or task it shows, and the question
// before its window closes. The server work runs on the pane's worker; each answer ends with
// answerFinished: false when the answer was not given (nothing was sent and the window stays).
// While one runs, further answers are ignored.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CApiCalendarItem;
class CMessageViewPreview;

class CPreviewAnswers : public QObject
{
    Q_OBJECT
public:
    explicit CPreviewAnswers(CMessageViewPreview& pane);

    void onCalendarAccept();
    void onCalendarTentative();
    void onCalendarDecline();
    void onCalendarNotifyAccept();
    void onCalendarNotifyTentative();
    void onCalendarNotifyDecline();
    void onTaskAccept();
    void onTaskDecline();
    // Opens the shown task in the task editor to assign it (answered at once).
    void onTaskAssign();
    // Opens the task editor for the shown task: 1 to assign it, 2 to accept and 4 to decline it after
    // editing. The item stays.
    void callSetAssign(uint32_t flags);
    // Opens an editor window with a status report on the shown task.
    void onTaskSendStatus();
    bool isAnswering() const { return m_answering; }
    // Takes what the user wrote into the body over into the item's body (an invitation's answer
    // carries it); `done` gets false when there is no text view. Nothing runs once the pane is gone.
    void transferText(std::function<void(bool)> done);
    // Whether the shown task record is an answer or a report (its window then offers no answers).
    bool isReport() const;
    // The hosting window is about to close: outstanding changes of a notification are applied, then
    // closeChecked tells the window it may close.
    void beforeClose();
    bool doNotDelete() const { return m_fDoNotDelete; }
    bool forceClose() const { return m_fForceClose; }

Q_SIGNALS:
    // An answer has ended; `sent` tells whether it went out.
    void answerFinished(bool sent);
    // What beforeClose does is done.
    void closeChecked();

private:
    friend class CMessageViewPreview;
    void answerCalendar(bool notification, int code, int command, std::optional<int32_t> value);
    // The overlap question of an accepted meeting against the user's own calendar; `done` gets
    // whether the answer goes on.
    void checkIntersection(const std::shared_ptr<CApiCalendarItem>& calendar, std::function<void(bool)> done);
    // Sends the answer with the text written into the body.
    void sendWithText(int code);
    void sendCalendarAnswer(int code);
    void finishCalendarAnswer(int32_t result);
    void markOutdated();
    void answerTask(bool accept);
    void finishAnswer(bool sent);

    CMessageViewPreview& m_pane;
    bool m_fDoNotDelete = true;
    bool m_fForceClose = false;
    bool m_answering = false;
};
