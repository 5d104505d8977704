/*
 * Builds the header texts from plain values, and picks the occurrence and the recipients to be
 * shown. None of the functions keeps state, so they can be called in any order. The list texts
 * share appendName for their separators, and the address lines share the rule that the address
 * stands in for an empty name.
 */
#include "Client/ClientContentViews/PreviewHeaderTexts.h"

#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"

namespace PreviewHeaderText {

namespace {

constexpr uint16_t kReminderOccurrenceOption = 0x8000;

void appendName(QString& list, const QString& name)
{
    if (!list.isEmpty())
        list += QStringLiteral("; ");
    list += name;
}

}  // namespace

QString duration(qint64 seconds)
{
    // Negative spans become 00:00. Seconds left over are dropped: 91800 gives 25 hours and 1800 /
    // 60 = 30 minutes, so "25:30", and 59 gives "00:00".
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString appointmentStart(const QDateTime& start, const QString& at, bool allDay, const QString& allDayText)
{
    QString date;
    QString time;
    FormatNSDateTimeStringWithFormat(start, QStringLiteral("dd.MM.yyyy"), date);
    FormatNSDateTimeStringWithFormat(start, QStringLiteral("HH:mm"), time);
    // One arg call with all three texts replaces the places in a single pass, so a "%3" inside the
    // word for "at" would stay as written.
    QString text = QStringLiteral("%1 %2 %3").arg(date, at, time);
    if (allDay)
        text += QStringLiteral(" (%1)").arg(allDayText);
    return text;
}

QString privateSubject(const QString& privateText, const QString& owner)
{
    return privateText + QStringLiteral(" (%1)").arg(owner);
}

uint32_t appointmentStartTime(const TSendRec& record, uint32_t itemStart, std::optional<uint32_t> calendarRangeStart)
{
    if (!recurRecurring(record.ReminderBits()))
        return itemStart;
    uint32_t occurrence = 0;
    // The reminder bit outranks the calendar's range: when it is set the range is not looked at,
    // even if the search for the reminder's occurrence finds nothing.
    if (record.Options() & kReminderOccurrenceOption)
        occurrence = GetRealReminderStartTime(record);
    else if (calendarRangeStart)
        occurrence = GetRealRecurrenceStartTime(record, *calendarRangeStart);
    else
        return itemStart;
    // Without a found occurrence the text would name the server clock's first day.
    return occurrence != 0 ? occurrence : itemStart;
}

QString statusTime(uint32_t serverTime, bool absoluteDates)
{
    constexpr uint32_t kRelativeDays = 1;
    QString text;
    FormatQorvelDateTimeStringWithFormat(serverTime, QStringLiteral("HH:mm dd.MM.yyyy"), text,
                                         absoluteDates ? 0 : kRelativeDays);
    return text;
}

QString nameAndAddress(const QString& name, const QString& address)
{
    return name.isEmpty() ? address : QStringLiteral("%1 <%2>").arg(name, address);
}

std::shared_ptr<CApiAddresses> shownRecipients(CApiMailItem& mail)
{
    std::shared_ptr<CApiAddresses> list = mail.copyRecipients();
    if (list && list->getCount() > 0)
        return list;
    const std::shared_ptr<CApiAddress> recipient = mail.copyRecipient();
    // A null list stays null even when the mail has a recipient; only an empty list is replaced. A
    // recipient with neither name nor address would add a blank entry, so the empty list is
    // returned instead.
    if (!list || !recipient || (recipient->displayName().isEmpty() && recipient->emailAddress().isEmpty()))
        return list;
    // A list of its own: the mail's list stays as the mail has it.
    auto one = std::make_shared<CApiAddresses>(mail.account());
    one->addByAddress(recipient);
    return one;
}

QString namesLine(const CApiAddresses* list)
{
    QString line;
    // A null list counts as zero entries and gives an empty line.
    for (uint32_t i = 0, n = list ? list->getCount() : 0; i < n; ++i)
        if (const std::shared_ptr<CApiAddress> address = list->copyItemAtIndex(i).address) {
            const QString name = nameOrAddress(address->displayName(), address->emailAddress());
            // Entries without text are skipped before appendName, which would otherwise write a
            // separator with nothing behind it.
            if (!name.isEmpty())
                appendName(line, name);
        }
    return line;
}

QString nameOrAddress(const QString& name, const QString& address)
{
    return name.isEmpty() ? address : name;
}

AttendeeLists routeAttendees(std::span<const Attendee> attendees)
{
    AttendeeLists lists;
    for (const Attendee& a : attendees) {
        // Role and answer are two separate chains, so one attendee can be in a list of each. Flags
        // 0x1100 put the name into required and accepted. Within a chain the first match wins:
        // 0x300 is required only. Without a matching flag the name goes into no list.
        if (a.flags & ATTENDEE_ROLE_REQUIRED)
            appendName(lists.required, a.name);
        else if (a.flags & ATTENDEE_ROLE_OPTIONAL)
            appendName(lists.optional, a.name);
        if (a.flags & ATTENDEE_ACCEPTED)
            appendName(lists.accepted, a.name);
        else if (a.flags & ATTENDEE_DECLINED)
            appendName(lists.declined, a.name);
        else if (a.flags & ATTENDEE_TENTATIVE)
            appendName(lists.tentative, a.name);
    }
    return lists;
}

}  // namespace PreviewHeaderText
