// Appointments end to end against the development server: the calendar fields of a stored record
// (times on the server's wall clock, all-day, location, reminder, attendees, a series with its
// exclusions), the item the archive makes for it, saving a new appointment and changing it in place,
// turning a series into one occurrence, and what is refused.
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "MailSendFixture.h"
#include "Platform/WireBytes.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A server time from its wall-clock text "yyyy-MM-dd hh:mm".
uint32_t st(const char* text)
{
    // The digits are taken as they stand and counted as if they were UTC, so "1970-01-01 00:01"
    // gives 60 whatever zone the machine is set to. Malformed text records a failure but the
    // function still returns a number, because a fatal assertion cannot be used in a function that
    // returns a value.
    const QDateTime d = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
    EXPECT_TRUE(d.isValid()) << text;
    // fromString yields a local time. Taking its seconds directly would shift the result by the
    // test machine's own offset, so date and time are put together again as UTC.
    return uint32_t(QDateTime(d.date(), d.time(), Qt::UTC).toSecsSinceEpoch());
}

// The wall clock in Berlin of an instant.
std::string cet(const QDateTime& date)
{
    // The instant stays the same and just its display changes. Naming the zone keeps the expected
    // texts independent of the zone the tests run in.
    return date.toTimeZone(QTimeZone("Europe/Berlin")).toString(QStringLiteral("yyyy-MM-dd hh:mm")).toStdString();
}

// Bit 28 marks the record as recurring and the kind starts at bit 29. Written at offset 403, the
// top byte lands in byte 406, which is why RefusedOccurrences can turn a series into a plain
// record by zeroing that one byte.
constexpr uint32_t kDailyRule = 0x10u << 24 | (uint32_t(RECUR_DAILY) << 29) | 1;  // every day

// Packs the numbers back to back in the byte order of the wire, four bytes apiece, which is how
// the exclusion dates and exception links sit in a binary property. Exclusion dates are read in
// twos, so callers pass a start and an end for one exclusion.
QByteArray values(std::initializer_list<uint32_t> list)
{
    QByteArray out;
    for (uint32_t v : list) {
        uint8_t b[4];
        wire::put32(b, 0, v);
        out.append(reinterpret_cast<const char*>(b), 4);
    }
    return out;
}

// A logged-on session with a calendar folder of its own. The tests reach that folder by two ways,
// raw through the server's store and through the archive, so what one side writes can be checked
// from the other.
struct CalendarSession : MailSendSession
{
    QString cal;
    std::shared_ptr<CApiArchive> archive;

    CalendarSession()
    {
        // The folder is made in the store before the account opens it as an archive. Checks here
        // are non-fatal because a constructor cannot use ASSERT; a null archive is reported but
        // the test runs on, and open() would then dereference it.
        cal = folderOf(LoggedOnSession::kAnnaId, "cal");
        EXPECT_TRUE(store().makeFolder(cal));
        archive = account->copyArchiveFromID(cal);
        EXPECT_NE(archive, nullptr);
    }

    // Writes the record and its properties straight into the store, without going through
    // CApiCalendarItem::save, so the reading tests do not depend on the saving code. The result is
    // empty on failure, hence the ASSERT after the calls.
    std::optional<DevStoredMail> storeAppointment(const DevMail& mail)
    {
        return DevMailFixture::storeMail(store(), cal, mail);
    }

    // Builds a fresh item from the stored record. The cast gives null when the archive returns
    // nothing or an item of another class, so callers test the pointer before using it.
    std::shared_ptr<CApiCalendarItem> open(int32_t recno)
    {
        return std::dynamic_pointer_cast<CApiCalendarItem>(archive->newItemFromID(QVariant(recno), 34));
    }

    // Loads the property file that lies beside the item on the server. This shows the bytes as
    // saved, without the item's own reading of them, which could hide an error made in both
    // directions.
    std::optional<DevPropertyMap> properties(const QString& item)
    {
        return DevPropertyFile::load(local(item + QStringLiteral(".0tx")));
    }
};

// The calendar flag is what makes the archive build a calendar item from the record. Rule, all-day
// flag, reminder and properties are left for the test to add before storing.
DevMail appointment(const char* start, const char* stop)
{
    DevMail m;
    m.record.setKind(SR_KIND_EMAIL);
    m.record.setFlags(SR_FLAG_CALENDAR);
    m.record.setSendTime(st(start));
    m.record.setStopTime(st(stop));
    return m;
}

QString locationOf(const CApiCalendarItem& item)
{
    QString text;
    item.getLocation(text);
    return text;
}

// Flattens the list into address and flags so that a whole list compares in one EXPECT_EQ. Order
// counts in that comparison.
std::vector<std::pair<QString, uint32_t>> attendeesOf(CApiCalendarItem& item)
{
    std::vector<std::pair<QString, uint32_t>> out;
    const std::shared_ptr<CApiAttendees> list = item.copyAttendees();
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        auto a = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address);
        // An entry of another class becomes a visible placeholder with flags 0, so the comparison
        // fails with a readable text instead of dereferencing null.
        out.emplace_back(a ? a->emailAddress() : QStringLiteral("<no attendee>"), a ? a->flags() : 0);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

TEST(CalendarItem, StoredAppointmentsReadTheirCalendarFields)
{
    CalendarSession s;
    struct Case
    {
        const char* name;
        const char* start;
        const char* stop;
        bool allDay;
        const char* location;
        // The top bit switches the reminder on and bits 0-19 hold its time. 0x80000000 | 15 reads
        // as 15, a bare 15 reads as -1 for no reminder, and the 0x00300000 in the series case lies
        // above bit 19 and must not show up in the 5.
        int32_t reminderRaw;  // offset 92
        int32_t reminder;
        uint32_t rule;
    };
    const Case cases[] = {
        // The clocks go forward in the night of 31 March: both ends stay at their wall-clock time.
        {"timed, across the daylight-saving change", "2024-03-30 10:00", "2024-03-31 10:30", false, "Raum 4.12 (Süd)",
         int32_t(0x80000000u | 15), 15, 0},
        {"all-day without reminder", "2024-10-27 00:00", "2024-10-27 23:59", true, "", 15, -1, 0},
        {"daily series", "2024-03-29 09:00", "2024-03-29 09:30", false, "Teams", int32_t(0x80000000u | 0x00300000u | 5), 5,
         kDailyRule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevMail m = appointment(c.start, c.stop);
        m.subject = QStringLiteral("Planung");
        if (c.allDay)
            m.record.setFlags(m.record.Flags() | SR_FLAG_ALL_DAY);
        wire::put32(m.record.bytes(), 92, uint32_t(c.reminderRaw));
        // A rule of 0 leaves the record a single appointment, which is why isRecurring is compared
        // with rule != 0 further down.
        wire::put32(m.record.bytes(), 403, c.rule);
        // The record's text is kept in a DOS Latin encoding, not in UTF-8. The "ü" in the first
        // location would come back garbled if either direction skipped the conversion.
        _addstrbyid(m.record.Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(QString::fromUtf8(c.location)).constData(),
                    SR_MAX_LOCATION, SR_TAG_LOCATION);
        // The exclusion property is read just when this bit is set; without it the list below
        // would come back empty although the property is stored.
        m.record.setFlagsEx(m.record.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
        // One attendee per line, ended by CRLF: name and address, then fields in hexadecimal. The
        // third field carries the flags, so 00001101 is expected as 0x1101 and 00000201 as 0x201.
        // The second line shows that an address without a name or quotes is accepted too.
        m.extraProperties[kAttendeesProperty] = {
            PROPTYPE_STRING, "\"Bernd Kurz\" <bernd@qorvel.test>,00000008,00001101,00000000 00000000\r\n"
                             "gast@example.org,00000000,00000201,00000000 00000000\r\n"};
        // One exclusion given as start and end, where the end no longer belongs to it: 31 March is
        // out, 1 April at 00:00 is in again.
        m.extraProperties[PROP_EXCLUSION_DATES] = {PROPTYPE_BINARY,
                                                   values({st("2024-03-31 00:00"), st("2024-04-01 00:00")})};
        const std::optional<DevStoredMail> stored = s.storeAppointment(m);
        ASSERT_TRUE(stored.has_value());

        const std::shared_ptr<CApiCalendarItem> item = s.open(stored->recno);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getType(), ITEMTYPE_APPOINTMENT);
        // In the first case the two ends have different offsets: 10:00 on 30 March is 09:00 UTC,
        // 10:30 on 31 March is 08:30 UTC. Using one offset for both would put one end an hour off.
        EXPECT_EQ(cet(item->getStartTime()), c.start);
        EXPECT_EQ(cet(item->getStopTime()), c.stop);
        EXPECT_EQ(item->getAllDayEvent(), c.allDay);
        EXPECT_EQ(locationOf(*item), QString::fromUtf8(c.location));
        EXPECT_EQ(item->getReminder(), c.reminder);
        EXPECT_EQ(item->isRecurring(), c.rule != 0);
        EXPECT_EQ(attendeesOf(*item), (std::vector<std::pair<QString, uint32_t>>{
                                          {QStringLiteral("bernd@qorvel.test"), 0x1101u},
                                          {QStringLiteral("gast@example.org"), 0x201u}}));
        const std::shared_ptr<CDateArray> exclusions = item->getExclusions();
        // The two stored dates form a single exclusion, so the count is 1 and not 2, while
        // dateArray gives access to the single dates, the start first.
        ASSERT_EQ(exclusions->count(), 1u);
        EXPECT_EQ(exclusions->dateArray().objectAtIndex(0), st("2024-03-31 00:00"));
        if (c.rule) {
            // The series without its excluded day.
            std::vector<uint32_t> days;
            // The 1800 is the half hour from 09:00 to 09:30 of the series case. The window from 29
            // March to 2 April yields four starts at 09:00; the one on 31 March falls into the
            // exclusion and three are left.
            qvCheckRecurrence(c.rule, st(c.start), 1800, 0, st("2024-03-29 00:00"), st("2024-04-02 00:00"), 0, &days);
            const std::vector<uint32_t> left = RemoveExcludedOccurrences(days, *exclusions);
            EXPECT_EQ(left, (std::vector<uint32_t>{st("2024-03-29 09:00"), st("2024-03-30 09:00"),
                                                   st("2024-04-01 09:00")}));
            std::unique_ptr<CRecurrencePattern> pattern = item->copyRecurrencePattern();
            EXPECT_EQ(pattern->getRecurrenceType(), unsigned(RECUR_DAILY));
        }
    }
}

TEST(CalendarItem, ExclusionsAreReadOnlyWhenTheRecordSaysSo)
{
    CalendarSession s;
    DevMail m = appointment("2024-05-01 10:00", "2024-05-01 11:00");
    // The property is present but the record's flag is not, so these two values must not reach the
    // item.
    m.extraProperties[PROP_EXCLUSION_DATES] = {PROPTYPE_BINARY, values({1, 2})};
    const std::optional<DevStoredMail> stored = s.storeAppointment(m);
    ASSERT_TRUE(stored.has_value());
    const std::shared_ptr<CApiCalendarItem> item = s.open(stored->recno);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getExclusions()->count(), 0u);  // FlagsEx bit 15 clear
    // A record without the attendee property still gives a list object, just an empty one; the
    // call goes through the pointer unchecked.
    EXPECT_EQ(item->copyAttendees()->getCount(), 0u);
}

TEST(CalendarItem, TheArchiveMakesCalendarItemsForCalendarRecords)
{
    CalendarSession s;
    TSendRec record;
    // The same record is offered twice. The mail kind alone does not lead to a calendar item;
    // adding the calendar flag does, with the kind unchanged.
    record.setKind(SR_KIND_EMAIL);
    EXPECT_EQ(std::dynamic_pointer_cast<CApiCalendarItem>(s.archive->newItemWithSendRec(record, 3)), nullptr);
    record.setFlags(SR_FLAG_CALENDAR);
    const auto item = std::dynamic_pointer_cast<CApiCalendarItem>(s.archive->newItemWithSendRec(record, 3));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->recordNo(), 3);
    const auto fresh = std::dynamic_pointer_cast<CApiCalendarItem>(s.archive->newItemWithType(ITEMTYPE_APPOINTMENT));
    ASSERT_NE(fresh, nullptr);
    // An item made by type has no place in the archive yet. It already owns a record, though, and
    // its start is 0 until somebody sets one.
    EXPECT_EQ(fresh->recordNo(), CApiMessageItem::kNotStored);
    EXPECT_EQ(fresh->getType(), ITEMTYPE_APPOINTMENT);
    ASSERT_NE(fresh->sendRec(), nullptr);
    EXPECT_EQ(fresh->sendRec()->SendTime(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Record fields

TEST(CalendarItem, RecordFields)
{
    // Null archive and account are enough here, because these getters and setters work on the
    // item's own record.
    CApiCalendarItem item(nullptr, nullptr);
    struct ReminderCase
    {
        int32_t set;
        int32_t got;
        uint32_t time;  // bits 0-19 afterwards
    };
    // The cases run on one item and build on each other. Setting -1 switches the reminder off but
    // leaves the 30 of the case before in the time bits; (1 << 20) + 5 keeps its low 20 bits,
    // which is 5; and 0 is a real reminder, different from -1.
    const ReminderCase reminders[] = {{30, 30, 30}, {-1, -1, 30}, {(1 << 20) + 5, 5, 5}, {0, 0, 0}};
    for (const ReminderCase& c : reminders) {
        item.setReminder(c.set);
        EXPECT_EQ(item.getReminder(), c.got) << c.set;
        EXPECT_EQ(item.sendRec()->ScheduleReminderOffset().Time(), c.time) << c.set;
    }

    // The getter changes the record: a label found in byte 44 is moved to byte 111 and byte 44 is
    // cleared.
    item.sendRec()->b[44] = 3;
    EXPECT_EQ(item.getLabelIndex(), 3);
    EXPECT_EQ(item.sendRec()->b[44], 0);
    EXPECT_EQ(item.sendRec()->b[111], 3);
    // Setting a label has to clear byte 44 as well. If the 5 stayed there, the next getLabelIndex
    // would move it over the 7 just set.
    item.sendRec()->b[44] = 5;
    item.setLabelIndex(7);
    EXPECT_EQ(item.sendRec()->b[44], 0);
    EXPECT_EQ(item.getLabelIndex(), 7);

    item.setAllDayEvent(0x100);  // only the low byte counts
    EXPECT_FALSE(item.getAllDayEvent());
    item.setAllDayEvent(2);
    EXPECT_TRUE(item.getAllDayEvent());
    // The two setters treat 2 differently: it turned all-day on above, but leaves this one off,
    // and 1 is needed to switch it on.
    item.setAllDayEventNoWorkDay(2);
    EXPECT_FALSE(item.getAllDayEventNoWorkDay());
    item.setAllDayEventNoWorkDay(1);
    EXPECT_TRUE(item.getAllDayEventNoWorkDay());
    item.setPrivate(1);
    EXPECT_TRUE(item.getPrivate());
    // Show-as and private must not disturb each other, so private is read again after show-as was
    // written.
    item.setShowAs(2);
    EXPECT_EQ(item.getShowAs(), 2);
    EXPECT_TRUE(item.getPrivate());

    // Sixty characters are cut to fifty without an error. A null string afterwards takes the
    // location away, leaving no remainder of the old text.
    item.setLocation(QString(60, QLatin1Char('x')));
    EXPECT_EQ(locationOf(item), QString(50, QLatin1Char('x')));
    item.setLocation(QString());
    EXPECT_EQ(locationOf(item), QString());

    const uint32_t before = item.sendRec()->SendTime();
    // The record counts seconds in an unsigned field, which cannot hold a time before its zero
    // point. Ten days back stays negative under whatever zone offset is added, and the setter then
    // keeps the old value.
    item.setStartTime(QDateTime::fromSecsSinceEpoch(-10 * 86400, Qt::UTC));  // before 1970 on the server
    EXPECT_EQ(item.sendRec()->SendTime(), before);

    // Clearing must take the recurring bit and the kind out of the top byte while the end format
    // beside them survives, so byte 406 is left at 0x01. The separate field at offset 386 goes
    // back to 0.
    wire::put32(item.sendRec()->bytes(), 403, kDailyRule | 0x01000000u);  // end format 1
    wire::put32(item.sendRec()->bytes(), 386, 4);
    EXPECT_TRUE(item.isRecurring());
    item.clearRecurrence();
    EXPECT_FALSE(item.isRecurring());
    EXPECT_EQ(item.sendRec()->b[406], 0x01);
    EXPECT_EQ(wire::u32(item.sendRec()->bytes(), 386), 0u);
}

TEST(CalendarItem, NotificationTypes)
{
    struct Case
    {
        unsigned request, reply, command, original;
        int32_t type;
    };
    // The request and reply bits decide how the command is read. With a request, 4 is an update, 5
    // a cancellation and 0 a plain request; with a reply, 1 accepts, 3 is tentative and 7 gives
    // nothing. The last row has command 4 without either bit, so it is no notification.
    const Case cases[] = {
        {1, 0, 4, 0, CALNOTIFY_UPDATE},   {1, 0, 5, 0, CALNOTIFY_CANCEL},    {1, 0, 0, 0, CALNOTIFY_REQUEST},
        {0, 1, 7, 0, CALNOTIFY_NONE},     {0, 1, 1, 0, CALNOTIFY_ACCEPTED},  {0, 1, 3, 0, CALNOTIFY_TENTATIVE},
        {0, 0, 0, 1, CALNOTIFY_ORIGINAL}, {0, 0, 4, 0, CALNOTIFY_NONE},
    };
    for (const Case& c : cases) {
        CApiCalendarItem item(nullptr, nullptr);
        TSRInviteRec invite;
        invite.setInvRequest(c.request);
        invite.setInvReply(c.reply);
        invite.setInvCommand(c.command);
        invite.setInvOriginal(c.original);
        item.sendRec()->setInvite(invite);
        EXPECT_EQ(item.getNotificationType(), c.type) << c.request << c.reply << c.command << c.original;
    }
}

TEST(CalendarItem, Commands)
{
    CalendarSession s;
    CApiCalendarItem item(s.archive, s.account);
    QVariant out;
    // A return of 1 means the command gave no result here, 0 that it was carried out. Commands 0
    // and 15 are not answered.
    EXPECT_EQ(item.execCommand(0, {}, {}, &out), 1);
    EXPECT_EQ(item.execCommand(15, {}, {}, &out), 1);
    // These three commands set one flag apiece and the flags add up. Passing false to command 12
    // later takes back its own flag and leaves the other two. They need no place for a result, so
    // null is passed.
    EXPECT_EQ(item.execCommand(1, QVariant(true), {}, nullptr), 0);
    EXPECT_EQ(item.execCommand(11, QVariant(true), {}, nullptr), 0);
    EXPECT_EQ(item.execCommand(12, QVariant(true), {}, nullptr), 0);
    EXPECT_EQ(item.calFlags(), uint32_t(CALFLAG_NO_UPDATE_MAIL | CALFLAG_RESET_EXCL_ONCE | CALFLAG_RESET_EXCL));
    EXPECT_EQ(item.execCommand(12, QVariant(false), {}, nullptr), 0);
    EXPECT_EQ(item.calFlags(), uint32_t(CALFLAG_NO_UPDATE_MAIL | CALFLAG_RESET_EXCL_ONCE));

    // Private appointments of someone else.
    struct Case
    {
        bool isPrivate;
        uint32_t creator, owner;
        bool foreign;
    };
    // Command 13 answers true just for a private record in which neither creator nor owner is 7.
    // Rows two and three put the 7 into one of the two fields, the last row drops the private
    // mark.
    const Case cases[] = {{true, 8, 8, true}, {true, 7, 8, false}, {true, 8, 7, false}, {false, 8, 8, false}};
    for (const Case& c : cases) {
        item.setPrivate(c.isPrivate ? 1 : 0);
        item.sendRec()->setCreator(c.creator);
        item.sendRec()->setOwner(c.owner);
        EXPECT_EQ(item.execCommand(13, {}, {}, &out), 0);
        EXPECT_EQ(out.toBool(), c.foreign) << c.creator << " " << c.owner;
    }
    // The answer is the address of the item's own record, not of a copy, so writing through it
    // changes the item.
    EXPECT_EQ(item.execCommand(4, {}, {}, &out), 0);
    EXPECT_EQ(out.value<quintptr>(), quintptr(item.sendRec()));
    // A new item has no occurrence date.
    EXPECT_EQ(item.execCommand(5, {}, {}, &out), 1);
    EXPECT_EQ(out.toLongLong(), 0);
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(CalendarItem, NewAppointmentIsSavedAndChangedInPlace)
{
    CalendarSession s;
    const std::shared_ptr<CApiCalendarItem> item = std::make_shared<CApiCalendarItem>(s.archive, s.account);
    item->setSubject(QStringLiteral("Quartalsplanung"));
    item->setLocation(QStringLiteral("Raum Süd"));
    // st() gives server seconds and dateWithQorvelTime turns them into an instant, which the
    // setter has to convert back. From here to the stop time 25 hours pass on the wall clock but
    // 26 in reality, so adding real seconds would miss 15:00.
    item->setStartTime(DateCustom::dateWithQorvelTime(st("2024-10-26 14:00")));
    item->setStopTime(DateCustom::dateWithQorvelTime(st("2024-10-27 15:00")));  // the clocks go back
    item->setReminder(20);
    item->setLabelIndex(4);
    item->setSymbol(2);
    // The list returned here is the one the item saves, despite the "copy" in the name: Bernd is
    // found again in the stored record below. The same holds for the dates added to getExclusions.
    item->copyAttendees()->addByObject(kBerndMail, QStringLiteral("Bernd Kurz"), -1);
    item->getExclusions()->dateArray().addObject(st("2024-11-01 00:00"));
    item->getExclusions()->dateArray().addObject(st("2024-11-02 00:00"));
    // The rule is written into the record's bytes directly. It has to be there before save, as the
    // recurrence is read back from the stored record.
    wire::put32(item->sendRec()->bytes(), 403, kDailyRule);

    // save tells its outcome by number: 1 for a new record, 0 for one rewritten in place, -1 when
    // a rewrite fails. After a 1 the item also knows its record number.
    ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
    ASSERT_NE(item->recordNo(), CApiMessageItem::kNotStored);
    EXPECT_EQ(s.recordCount(s.cal), 1);

    // Opens a separate item from the archive, so the checks see what was stored and not what the
    // saved object still holds in memory. The lambda returns a value, so the fatal check stays
    // with the caller.
    auto readBack = [&s](int32_t recno) {
        const std::shared_ptr<CApiCalendarItem> back = s.open(recno);
        EXPECT_NE(back, nullptr);
        return back;
    };
    std::shared_ptr<CApiCalendarItem> back = readBack(item->recordNo());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->subject(), QStringLiteral("Quartalsplanung"));
    EXPECT_EQ(locationOf(*back), QStringLiteral("Raum Süd"));
    EXPECT_EQ(cet(back->getStartTime()), "2024-10-26 14:00");
    EXPECT_EQ(cet(back->getStopTime()), "2024-10-27 15:00");
    EXPECT_EQ(back->getReminder(), 20);
    EXPECT_EQ(back->getLabelIndex(), 4);
    EXPECT_EQ(back->getSymbol(), 2);
    EXPECT_TRUE(back->isRecurring());
    // The test did not set this bit. save has to do it when there are exclusions, otherwise they
    // would be ignored on the next read.
    EXPECT_TRUE(back->sendRec()->FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS);
    EXPECT_EQ(back->getExclusions()->count(), 1u);
    ASSERT_EQ(attendeesOf(*back).size(), 1u);
    EXPECT_EQ(attendeesOf(*back)[0].first, kBerndMail);

    // In place: the same record, the new values; an all-day day with start = stop ends at 23:59.
    back->setLocation(QStringLiteral("Kantine"));
    back->setReminder(-1);
    back->setAllDayEvent(1);
    back->setStartTime(DateCustom::dateWithQorvelTime(st("2024-10-28 00:00")));
    back->setStopTime(DateCustom::dateWithQorvelTime(st("2024-10-28 00:00")));
    // Added to the list loaded from the record, so the save must write both attendees; two are
    // expected afterwards, not the new one alone.
    back->copyAttendees()->addByObject(QStringLiteral("gast@example.org"), QString(), -1);
    EXPECT_EQ(back->save(s.archive.get(), nullptr), 0);
    EXPECT_EQ(s.recordCount(s.cal), 1);

    const std::shared_ptr<CApiCalendarItem> again = readBack(item->recordNo());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(locationOf(*again), QStringLiteral("Kantine"));
    EXPECT_EQ(again->getReminder(), -1);
    EXPECT_TRUE(again->getAllDayEvent());
    EXPECT_EQ(again->sendRec()->StopTime(), st("2024-10-28 23:59"));
    EXPECT_EQ(attendeesOf(*again).size(), 2u);
    // The subject was not touched on the second item, so this shows that a rewrite keeps what was
    // not changed.
    EXPECT_EQ(again->subject(), QStringLiteral("Quartalsplanung"));
}

TEST(CalendarItem, AnOccurrenceBecomesAnExceptionOfItsSeries)
{
    CalendarSession s;
    DevMail m = appointment("2024-03-29 09:00", "2024-03-29 09:30");
    m.subject = QStringLiteral("Daily");
    wire::put32(m.record.bytes(), 403, kDailyRule);
    const std::optional<DevStoredMail> stored = s.storeAppointment(m);
    ASSERT_TRUE(stored.has_value());
    const std::shared_ptr<CApiCalendarItem> item = s.open(stored->recno);
    ASSERT_NE(item, nullptr);

    // A day before the series starts holds no occurrence.
    EXPECT_EQ(item->asOccurrence(DateCustom::dateWithQorvelTime(st("2024-03-28 00:00"))), 1);
    EXPECT_TRUE(item->isRecurring());
    EXPECT_EQ(item->itemOrigInfo(), nullptr);

    // The argument names the day and the series supplies the time: midnight of 1 April turns into
    // 09:00 to 09:30, with the length kept and the rule gone from this item.
    ASSERT_EQ(item->asOccurrence(DateCustom::dateWithQorvelTime(st("2024-04-01 00:00"))), 0);
    EXPECT_FALSE(item->isRecurring());
    EXPECT_EQ(item->sendRec()->SendTime(), st("2024-04-01 09:00"));
    EXPECT_EQ(item->sendRec()->StopTime(), st("2024-04-01 09:30"));
    EXPECT_TRUE(item->calFlags() & CALFLAG_OCCURRENCE);
    item->setLocation(QStringLiteral("Woanders"));

    // The result is 1 although the item came from a stored record: an occurrence is saved as a
    // record of its own beside the series. The item then carries the new number, so the series is
    // opened again by its old one.
    EXPECT_EQ(item->save(s.archive.get(), nullptr), 1);
    EXPECT_EQ(s.recordCount(s.cal), 2);
    ASSERT_NE(item->recordNo(), stored->recno);
    const std::shared_ptr<CApiCalendarItem> exception = s.open(item->recordNo());
    ASSERT_NE(exception, nullptr);
    EXPECT_TRUE(exception->sendRec()->FlagsEx() & SR_FLAGSEX_EXCEPTION_ITEM);
    EXPECT_FALSE(exception->isRecurring());
    EXPECT_EQ(locationOf(*exception), QStringLiteral("Woanders"));

    const std::shared_ptr<CApiCalendarItem> series = s.open(stored->recno);
    ASSERT_NE(series, nullptr);
    EXPECT_TRUE(series->isRecurring());
    EXPECT_TRUE(series->sendRec()->FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS);
    const std::optional<DevPropertyMap> props = s.properties(stored->item);
    ASSERT_TRUE(props.has_value());
    // The series gives up the day it lost to the exception, from midnight to midnight. Without
    // this pair, 1 April would appear twice, once from the rule and once from the exception.
    EXPECT_EQ(props->at(PROP_EXCLUSION_DATES).bytes, values({st("2024-04-01 00:00"), st("2024-04-02 00:00")}));
    // The link holds the JobID of the exception, not its record number.
    EXPECT_EQ(props->at(PROP_EXCEPTION_LINKS).bytes, values({exception->sendRec()->JobID()}));
}

// ---------------------------------------------------------------------------------------------
// Refusals and failures

TEST(CalendarItem, RefusedOccurrences)
{
    CalendarSession s;
    TSendRec series;
    series.setFlags(SR_FLAG_CALENDAR);
    series.setSendTime(st("2024-03-29 09:00"));
    series.setStopTime(st("2024-03-29 09:30"));
    wire::put32(series.bytes(), 403, kDailyRule);
    wire::put32(series.bytes(), 16, 5);
    struct Case
    {
        const char* name;
        int32_t recordNo;
        bool recurring;
        uint32_t date;
    };
    // Each row breaks one condition and keeps the others met, so a refusal can be traced to that
    // condition.
    const Case cases[] = {
        {"not stored", CApiMessageItem::kNotStored, true, st("2024-04-01 00:00")},
        {"not recurring", 5, false, st("2024-04-01 00:00")},
        {"no date", 5, true, 0},
    };
    for (const Case& c : cases) {
        CApiCalendarItem item(s.archive, s.account);
        TSendRec record = series;
        // Works on the copy, so the shared series stays recurring for the next case.
        if (!c.recurring)
            record.b[406] = 0;
        item.initializeWithSendRec(record, c.recordNo);
        EXPECT_EQ(item.asOccurrence(DateCustom::dateWithQorvelTime(c.date)), 1) << c.name;
        // Start and flags are checked too, because a refusal must not leave the item half turned
        // into an occurrence.
        EXPECT_EQ(item.sendRec()->SendTime(), st("2024-03-29 09:00")) << c.name;
        EXPECT_EQ(item.calFlags(), 0u) << c.name;
    }
    CApiCalendarItem plain(s.archive, s.account);
    EXPECT_EQ(plain.copyOriginalSeries(), nullptr);
}

TEST(CalendarItem, FailedSavesAreNotReportedAsDone)
{
    CalendarSession s;
    // A stored item whose record names no file cannot be rewritten.
    CApiCalendarItem nameless(s.archive, s.account);
    TSendRec record;
    record.setFlags(SR_FLAG_CALENDAR);
    // The record number 4 makes save treat the item as stored and take the way of rewriting rather
    // than creating.
    nameless.initializeWithSendRec(record, 4);
    EXPECT_EQ(nameless.save(s.archive.get(), nullptr), -1);

    // An archive the user may not create in.
    const std::shared_ptr<CApiArchive> foreign =
        s.account->copyArchiveFromID(s.folderOf(LoggedOnSession::kBerndId, "in"));
    CApiCalendarItem item(nullptr, s.account);
    item.setSubject(QStringLiteral("x"));
    // Opening the other user's folder may give an archive or null, and both are accepted. What
    // matters is that save does not report a new record and that the item does not take on a
    // record number.
    EXPECT_NE(item.save(foreign ? foreign.get() : nullptr, nullptr), 1);
    EXPECT_EQ(item.recordNo(), CApiMessageItem::kNotStored);
}
