#pragma once
// What the invitation, notification and task headers of the calendar and task windows show of their
// item, with the rules for their texts. Reading asks the server (attendees, send time, the cancelled
// occurrence), so it runs on a worker; the headers are filled from the result on the GUI thread.
#include "Client/ClientContentViews/PreviewHeaderTexts.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class CApiMessageItem;

struct PreviewFormHeaderData
{
    enum class Kind { None, Calendar, Task };
    Kind kind = Kind::None;

    QString subject;
    // "name <address>" of the sender; null when the item has none (the field keeps its text).
    QString sender;
    QString senderMail;

    // Appointments.
    QDateTime start;
    QDateTime stop;
    // The series' description that stands in place of the two dates; empty when not recurring or
    // when no description could be made.
    QString recurrenceText;
    QString location;
    std::vector<PreviewHeaderText::Attendee> attendees;
    QStringList recipients;  // display names, else addresses
    bool received = false;
    uint32_t sendTime = 0;  // server time: the send time, else the status time
    int32_t notificationType = 0;
    // The date of the one occurrence an update or cancellation names (server time); none for the
    // whole appointment.
    std::optional<uint32_t> occurrence;

    // Tasks.
    std::optional<TSendRec> record;
};

// Reads what the headers show (null or an item of another class: kind None). Blocking.
PreviewFormHeaderData ReadPreviewFormHeaderData(CApiMessageItem* item);

namespace PreviewHeaderText {

// "EE dd.MM.yyyy HH:mm-HH:mm" within a day, "EE dd.MM.yyyy HH:mm-EE dd.MM.yyyy HH:mm" across days.
QString appointmentSpan(const QDateTime& start, const QDateTime& stop);

// The sentence a notification adds to its title and whether the notification is to be kept when
// its window closes.
struct NotificationSentence
{
    QString text;
    bool keep = false;
};
NotificationSentence notificationSentence(int32_t type, const QString& senderMail, std::optional<uint32_t> occurrence);
// Only an update leaves the window its accept, tentative and decline buttons.
bool keepsAnswerButtons(int32_t type);

// The task header's due date: the none text for a task without one (StopTime 0 or less).
QString taskDueDate(const TSendRec& record);
// "<status>               <priority label>: <priority>     <done label>: <percent>%".
QString taskStatusLine(const TSendRec& record);

}  // namespace PreviewHeaderText
