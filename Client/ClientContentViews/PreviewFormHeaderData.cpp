/*
 * Turns a task or calendar item into plain values for the form headers, and words those values.
 * ReadPreviewFormHeaderData decides the kind by dynamic cast and copies everything it needs, so
 * the result can be used without the item. The functions in PreviewHeaderText then work on such
 * values alone: the date span, the notification sentence and the two task lines. Fields that do
 * not belong to the item's kind keep their defaults, so a reader has to look at the kind first.
 */
#include "Client/ClientContentViews/PreviewFormHeaderData.h"

#include "Client/Calendar/RecurrenceText.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiTaskItem.h"

namespace {

constexpr int32_t kOccurrenceCommand = 5;

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// Without a from address both sender fields stay null, which a header can tell from an empty name.
// With one, the address is read before the joined text is made from it.
void readSender(PreviewFormHeaderData& data, const std::shared_ptr<CApiAddress>& from)
{
    if (!from)
        return;
    QString name;
    from->getDisplayName(name);
    from->getEMail(data.senderMail);
    data.sender = PreviewHeaderText::nameAndAddress(name, data.senderMail);
}

}  // namespace

PreviewFormHeaderData ReadPreviewFormHeaderData(CApiMessageItem* item)
{
    PreviewFormHeaderData data;
    // The cast of a null item gives null, so null falls through both casts and returns with kind
    // None. A task returns early and never reaches the calendar part.
    if (auto* task = dynamic_cast<CApiTaskItem*>(item)) {
        data.kind = PreviewFormHeaderData::Kind::Task;
        task->getSubject(data.subject);
        readSender(data, task->copyFrom());
        // The record is copied by value; a task without one leaves the optional empty, so the task
        // lines must not be built unchecked.
        if (const TSendRec* record = task->sendRec())
            data.record = *record;
        return data;
    }
    auto* appointment = dynamic_cast<CApiCalendarItem*>(item);
    if (!appointment)
        return data;
    data.kind = PreviewFormHeaderData::Kind::Calendar;
    appointment->getSubject(data.subject);
    readSender(data, appointment->copyFrom());
    data.start = appointment->getStartTime();
    data.stop = appointment->getStopTime();
    // A series shows its rule in words in place of the two dates.
    if (appointment->isRecurring()) {
        // Without a pattern the description stays empty and the two dates remain to be shown. The
        // hours and minutes are taken in local time, while the full start and stop are passed on
        // as they are.
        if (const std::unique_ptr<CRecurrencePattern> pattern = appointment->copyRecurrencePattern()) {
            const QTime from = data.start.toLocalTime().time(), to = data.stop.toLocalTime().time();
            FormatRecurrenceText(data.recurrenceText, 0, data.start, data.stop, *pattern, from.hour(), from.minute(),
                                 to.hour(), to.minute());
        }
    }
    appointment->getLocation(data.location);
    if (const auto attendees = appointment->copyAttendees()) {
        for (uint32_t i = 0; i < attendees->getCount(); ++i) {
            // Entries that are not attendees, null ones included, are passed over, because only an
            // attendee carries the role and answer flags.
            auto attendee = std::dynamic_pointer_cast<CApiAttendee>(attendees->copyItemAtIndex(i).address);
            if (!attendee)
                continue;
            PreviewHeaderText::Attendee entry;
            attendee->getDisplayName(entry.name);
            entry.flags = attendee->flags();
            data.attendees.push_back(entry);
        }
    }
    if (const auto recipients = appointment->copyRecipients())
        for (const auto& element : recipients->arrAddresses())
            if (element.address)
                data.recipients << PreviewHeaderText::nameOrAddress(element.address->displayName(),
                                                                     element.address->emailAddress());
    data.received = appointment->isReceived();
    data.sendTime = appointment->getSendTime();
    // Zero stands for no send time, so the status time steps in; if that is zero too, the field
    // stays 0.
    if (data.sendTime == 0)
        data.sendTime = appointment->getStatusTime();
    data.notificationType = appointment->getNotificationType();
    // Only these two types can concern a single occurrence, so the command is spared for the
    // others. A result other than 0 leaves the optional empty, which notificationSentence reads as
    // the whole appointment.
    if (data.notificationType == CALNOTIFY_UPDATE || data.notificationType == CALNOTIFY_CANCEL) {
        QVariant date;
        if (appointment->execCommand(kOccurrenceCommand, {}, {}, &date) == 0)
            data.occurrence = uint32_t(date.toLongLong());
    }
    return data;
}

namespace PreviewHeaderText {

QString appointmentSpan(const QDateTime& start, const QDateTime& stop)
{
    const QString full = QStringLiteral("EE dd.MM.yyyy HH:mm");
    QString from;
    QString to;
    FormatNSDateTimeStringWithFormat(start, full, from);
    // The stop repeats its date only when the day differs: 09:00 to 10:30 on one day ends in
    // "09:00-10:30", while a stop after midnight is written out in full.
    FormatNSDateTimeStringWithFormat(stop, start.date() != stop.date() ? full : QStringLiteral("HH:mm"), to);
    return from + u'-' + to;
}

NotificationSentence notificationSentence(int32_t type, const QString& senderMail, std::optional<uint32_t> occurrence)
{
    switch (type) {
    case CALNOTIFY_ACCEPTED:
        return {StringCustom::stringWithFormat(text("IDS_CALINV_HAS_ACCEPTED"), senderMail), false};
    case CALNOTIFY_DECLINED:
        return {StringCustom::stringWithFormat(text("IDS_CALINV_HAS_DECLINED"), senderMail), false};
    case CALNOTIFY_TENTATIVE:
        return {StringCustom::stringWithFormat(text("IDS_CALINV_HAS_TENTATIVE"), senderMail), false};
    case CALNOTIFY_UPDATE:
    case CALNOTIFY_CANCEL: {
        // Keep is true only here, for an update or cancellation of the whole appointment. Unlisted
        // types get an empty sentence and keep false.
        if (!occurrence)
            return {text(type == CALNOTIFY_UPDATE ? "IDS_CALINV_UPDATE" : "IDS_CALINV_CANCELLED"), true};
        QString date;
        FormatQorvelDateTimeStringWithFormat(*occurrence, QStringLiteral("dd.MM.yyyy"), date, 0);
        return {StringCustom::stringWithFormat(text("IDS_CALINV_OCCURRENCE_CANCELLED"), date), false};
    }
    default:
        return {};
    }
}

bool keepsAnswerButtons(int32_t type)
{
    return type == CALNOTIFY_UPDATE;
}

QString taskDueDate(const TSendRec& record)
{
    // The cast makes server times from 0x80000000 upwards negative, so they count as no due date
    // just as 0 does.
    if (int32_t(record.StopTime()) <= 0)
        return text("IDS_NONE_1");
    constexpr uint32_t kWeekdayWords = 9;  // short weekday, "dd.MM.yy", today/tomorrow/yesterday as words
    QString due;
    FormatServerDateString(record.StopTime(), kWeekdayWords, due);
    return due;
}

QString taskStatusLine(const TSendRec& record)
{
    const TSRTaskRec task = record.Task();
    // A status without a case of its own, unknown values included, reads as not started.
    const char* status = "IDS_NOTSTART";
    switch (task.Status()) {
    case TASKSTATUS_IN_PROGRESS: status = "IDS_INPROGRESS"; break;
    case TASKSTATUS_COMPLETED: status = "IDS_COMPLETED"; break;
    case TASKSTATUS_WAITING: status = "IDS_WAITINGON"; break;
    case TASKSTATUS_DEFERRED: status = "IDS_DEFERRED"; break;
    default: break;
    }
    QString priority;
    // The priority sits in bits 2 and 3 of the options. Options of 8 give 8 >> 2 = 2, the high
    // text; 4 gives 1, the low one. The value 3 has no word and leaves the priority empty.
    switch ((record.Options() >> 2) & 3) {
    case 0: priority = text("IDS_NORMAL"); break;
    case 1: priority = text("IDS_NIEDRIG"); break;
    case 2: priority = text("IDS_HIGH"); break;
    default: break;
    }
    return text(status) + QStringLiteral("               ") + text("IDS_PRIORITY") + QStringLiteral(": ") + priority
           + QStringLiteral("     ") + text("IDS_ERLEDIGT") + QStringLiteral(": ")
           + QString::number(task.PercentCompleted()) + u'%';
}

}  // namespace PreviewHeaderText
