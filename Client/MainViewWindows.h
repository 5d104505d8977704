#pragma once
// The windows and functions of other parts of the client that the main window's commands open or
// call: the message editor and viewers, the task and appointment windows, the series and task
// questions, the calendar's bookkeeping, printing, chat and the news-feed dialogs. Each part installs
// its own; until then a command reaches an empty one, which does nothing and answers as a cancelled
// dialog would (nothing is changed on the server then).
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class CAccount;
class CApiAddress;
class QObject;

// How a new message window starts (the main view's start record for prepared content).
struct NewMessageStart
{
    uint32_t flags = 0;  // 0x002 quotation, 0x004 HTML text, 0x080 not editable, 0x100 screenshot in the text
    QString html;        // the prepared text (flags 0x002, 0x004)
    QString screenshotFile;  // the screenshot shown in the text (flag 0x100)
    QString attachment;      // a file attached to the new message (internal message 9 with 1)
    QString attachmentName;
    // A forwarded web page: the new message's subject, and the news entry it came from (title, feed
    // and date; empty for a page that is no news entry).
    QString subject;
    QString entryTitle, entryFeed, entryDate;
    // The stored item whose attachment pictures the prepared text shows (a quoted mail): they may go.
    QString pictureItem;
};

// The series question before a recurring appointment is deleted.
enum class SeriesChoice { Cancel, Occurrence, Series };

struct MainViewWindows
{
    // ---- Message windows ----------------------------------------------------------------------------
    std::function<void(const TSendRec&, uint32_t type, const QString& path)> openDocumentViewer;
    std::function<void(const TSendRec&, uint32_t type, const QString& path)> startEditor;
    std::function<void(const TSendRec&, uint32_t type, const QString& path, bool all)> startEditorReply;
    std::function<void(const TSendRec&, uint32_t type, const QString& path)> startEditorForward;
    // A new message of the type (0 e-mail with its template, 4 SMS) to the address (may be empty).
    std::function<void(int32_t type, const QString& to)> startEditorNew;
    // A new message with prepared content.
    std::function<void(const NewMessageStart&)> startMessageEx;

    // ---- Tasks and appointments -------------------------------------------------------------------------
    std::function<void(const TSendRec&, const QString& path)> openTaskViewer;
    std::function<void(const TSendRec&, const QString& path, uint32_t flags)> startTaskEditor;
    // An editor window with a status report on the task.
    std::function<void(const TSendRec&, const QString& path)> startEditorStatus;
    std::function<void(const QString& folder, bool asRequest)> startNewTask;
    std::function<void(const TSendRec&, const QString& path)> openCalendarInviteViewer;
    std::function<void(const TSendRec&, const QString& path)> openCalendarNotifyViewer;
    std::function<void(const TSendRec&, const QString& path, bool saveInCalendar, const std::optional<QDateTime>& date)>
        startCalendarEditor;
    // A new appointment window (flags 8 meeting request, 16 anniversary); with `recurrence` it opens
    // its recurrence dialog at once.
    std::function<void(const QString& folder, int32_t start, int32_t stop, uint32_t flags, bool recurrence)> startNewCalendar;
    // The calendar's series question and its deletion of one occurrence.
    std::function<SeriesChoice(const QString& title)> askSeriesDelete;
    std::function<void(const TSendRec&, const QString& path)> deleteRecurrenceInstance;
    // The task question before an accepted request is deleted: 1 mark complete, 2 decline, 3 cancel.
    std::function<int()> askTaskDelete;
    // The next four are server work: the delete command runs them on its session's worker, as steps.
    // The reports that answer such a choice: the completion (or update) report, and the decline.
    std::function<void(CAccount&, const TSendRec&, const QString& path, int32_t recordNo)> reportTaskComplete;
    std::function<void(CAccount&, const TSendRec&, const QString& path, int32_t recordNo)> declineTask;
    // Whether every attendee of the meeting declined; the cancellation sent to the attendees.
    std::function<bool(CAccount&, const QString& path, int32_t recordNo)> checkAllAttendeesDeclined;
    std::function<void(CAccount&, const QString& path, int32_t recordNo)> regenerateEntry;
    // The shared-calendars dialog for the folder; its result (1 OK).
    std::function<int(const QString& folder)> sharedCalendarsDialog;

    // ---- Addresses ----------------------------------------------------------------------------------------
    // The address editor for an entry, and for a new entry of a folder.
    std::function<void(const QString& folder, int32_t recordNo)> openAddressEditor;
    std::function<void(const QString& folder)> newAddress;

    // ---- Printing, chat, news feeds -----------------------------------------------------------------------
    std::function<void(QObject* sender, const TSendRec&, const QString& path, int32_t recordNo)> printJob;
    std::function<void(const CApiAddress& user)> startChat;
    // The feed dialog (to the front when open), and the feed properties dialog of a kind (0 URL,
    // 1 page, 2 tweets): its result, URL, name and flags.
    std::function<void()> showFeedDialog;
    struct FeedProperties
    {
        int result = 0;
        QString url, name;
        uint16_t flags = 0;
    };
    std::function<FeedProperties(int32_t kind, const QString& title)> feedPropertiesDialog;

    static MainViewWindows& installed();
};
