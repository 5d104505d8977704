// Series in the appointment window against the development server: an anniversary, a new series'
// summary, deleting one occurrence with the meeting-cancellation question, and the request a
// recurring meeting sends.
#include "Calendar/EditorServerFixture.h"
#include "Client/Calendar/AppointmentDelete.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/calendar/ICalendarReaders.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace editor_server_fixture;

namespace {

// A daily series in the calendar, stored by the client; its record number.
int32_t storeSeries(EditorServer& e, bool meeting)
{
    const std::shared_ptr<CApiArchive> archive = e.s.account.getApiAccount()->copyArchiveFromID(e.cal);
    auto item = std::make_shared<CApiCalendarItem>(archive, e.s.account.getApiAccount());
    item->setSubject(QStringLiteral("Daily"));
    // Far ahead, so that a meeting still lies in the future.
    item->setStartTime(DateCustom::dateWithQorvelTime(kMonday9));
    item->setStopTime(DateCustom::dateWithQorvelTime(kMonday9 + kOneHour));
    // The pattern writes through to the item in spite of the word copy: it is never handed back,
    // yet the item is stored as a series. Type 1 with interval 1 means every day.
    if (auto rule = item->copyRecurrencePattern()) {
        rule->setRecurrenceType(1);
        rule->setInterval(1);
        rule->setNoEndDate(true);
    }
    // A meeting is stored by invite(), which also sends the request to the attendee; a plain
    // series only needs save(). Both answer 1 on success, and the record number is read after
    // that.
    if (meeting) {
        item->copyAttendees()->addByObject(QStringLiteral("bernd@qorvel.test"), QStringLiteral("Bernd"), -1);
        EXPECT_EQ(item->invite(archive.get()), 1);
    } else {
        EXPECT_EQ(item->save(archive.get(), nullptr), 1);
    }
    return item->recordNo();
}

// Runs one deletion to its end. The call returns at once or later through a callback, and run()
// waits for it, so worker and callback target are still alive when the answer comes.
struct DeleteRun
{
    // Empty until the callback has run, which keeps "no answer within 30 seconds" apart from an
    // answer of false.
    std::optional<bool> removed;
    void run(EditorServer& e, int32_t recno, uint32_t start, uint32_t stop)
    {
        CSessionWorker worker;
        worker.setSession(&e.s.account);
        AppointmentDelete::deleteOccurrence(nullptr, &worker, e.cal, recno, start, stop, false,
                                            [this](bool ok) { removed = ok; });
        EXPECT_TRUE(waitFor([&] { return removed.has_value(); }, 30000));
    }
};

// Property 303 holds the cut-out ranges as pairs of 32-bit little-endian times, 8 bytes for each
// pair.
QByteArray exclusionsOf(EditorServer& e, TSendRec r) { return propertyOf(e, r, 303); }

}  // namespace

TEST(AppointmentEditor, AnniversaryIsStoredYearlyWithoutEnd)
{
    EditorServer e;
    // 14 March 2027, as the main view opens an anniversary: the whole day.
    const int32_t day = kMonday9 - 9 * kOneHour + 62 * 86400;
    // Midnight of 11 January plus 62 days is 14 March: 20 days to the end of January, 28 for
    // February and 14 more. The end, 86399 seconds later, is 23:59:59.
    auto doc = e.openNew(e.cal, day, day + 86399, AppointmentKind::Anniversary);
    CMessageViewCalendarEditor* view = doc->editorView();
    EXPECT_TRUE(view->calDetailView()->allDay()->isChecked());
    EXPECT_FALSE(view->calDetailView()->allDay()->isEnabled());
    view->calDetailView()->subject()->setText(QStringLiteral("Geburtstag"));
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    const auto stored = e.entries(e.cal);
    ASSERT_EQ(stored.size(), 1u);
    TSendRec r = recordOf(stored[0].second);
    EXPECT_EQ(r.SendTime(), uint32_t(day));
    // The stop time is stored to the minute: 86399 becomes 86340, which is 23:59:00.
    EXPECT_EQ(r.StopTime(), uint32_t(day + 86340));
    CRecurrencePattern rule(e.s.account.getApiAccount(), nullptr, &r);
    EXPECT_EQ(rule.getRecurrenceType(), 4u);
    EXPECT_TRUE(rule.getNoEndDate());
    // 99 is neither a month nor a day, so a getter that leaves its output untouched is noticed.
    // Months count from 0, so March is 2, while the day counts from 1.
    unsigned month = 99, dayOfMonth = 99;
    rule.getMonthOfYear(&month);
    rule.getDayOfMonth(&dayOfMonth);
    EXPECT_EQ(month, 2u);
    EXPECT_EQ(dayOfMonth, 14u);
}

// The caller names only the hour from 09:00 to 10:00, but the stored exclusion has to span the day
// from midnight to midnight.
TEST(AppointmentEditor, DeletingAnOccurrenceWithinADayCutsOutTheWholeDay)
{
    EditorServer e;
    const int32_t recno = storeSeries(e, false);
    ASSERT_GT(recno, 0);
    // The Wednesday's occurrence, 09:00 to 10:00.
    const uint32_t start = kMonday9 + 2 * 86400;
    DeleteRun d;
    d.run(e, recno, start, start + kOneHour);
    EXPECT_EQ(d.removed, std::optional<bool>(true));
    const TSendRec r = recordOf(e.entries(e.cal)[0].second);
    EXPECT_TRUE(r.FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS);
    // One pair in server time: the Wednesday from its midnight for one day.
    const uint32_t midnight = start - 9 * kOneHour;
    const QByteArray pair = exclusionsOf(e, r);
    ASSERT_EQ(pair.size(), 8);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(pair.constData()), midnight);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(pair.constData() + 4), midnight + 86400);
    // This series has no attendees, so its deletion must send nothing.
    EXPECT_EQ(e.jobCount(), 0u);
}

TEST(AppointmentEditor, OrganisersSeriesAsksForTheCancellation)
{
    EditorServer e;
    const int32_t recno = storeSeries(e, true);
    ASSERT_GT(recno, 0);
    // Storing the meeting has already sent its request, so jobs are counted from here and not from
    // zero.
    const size_t jobsBefore = e.jobCount();
    const QByteArray before = e.entries(e.cal)[0].second;
    const uint32_t start = kMonday9 + 86400;

    // Cancel, or the question ended unanswered (the program ends): nothing changes, nobody is told.
    for (const int answer : {int(DialogResult::Cancel), ModalLoop::kAborted}) {
        SCOPED_TRACE(answer);
        QString shown;
        // The answer is set before the deletion starts, because the question blocks in its own
        // loop until it is answered.
        answerMessageBoxWith(&shown, answer);
        DeleteRun cancelled;
        cancelled.run(e, recno, start, start + kOneHour);
        EXPECT_EQ(shown, DialogKit::text("IDS_APPOINTMENT_CANCELLED"));
        // A refused deletion still reports back, with false. The record is compared byte for byte,
        // so even a changed flag would be seen.
        EXPECT_EQ(cancelled.removed, std::optional<bool>(false));
        EXPECT_EQ(e.entries(e.cal)[0].second, before);
        EXPECT_EQ(e.jobCount(), jobsBefore);
    }
    QString shown;

    // Yes: the attendee hears of the cancellation and the occurrence is cut out.
    answerMessageBoxWith(&shown, DialogResult::OK);
    DeleteRun confirmed;
    confirmed.run(e, recno, start, start + kOneHour);
    EXPECT_EQ(confirmed.removed, std::optional<bool>(true));
    // Exactly one more job: the cancellation goes out once for the single attendee.
    EXPECT_EQ(e.jobCount(), jobsBefore + 1);
    EXPECT_TRUE(recordOf(e.entries(e.cal)[0].second).FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS);
}

// The request a recurring meeting sends is read back by independent readers, and their expansion of
// its rule lists the occurrences the client's engine lists.
TEST(AppointmentEditor, MeetingRequestReadsBackWithTheEnginesOccurrences)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Jour fixe"));
    typeInvitees(view, QStringLiteral("bernd@qorvel.test"));
    {
        // The block destroys the pattern before the meeting is sent. Bits 1 and 3 of the mask are
        // Monday and Wednesday, counted from Sunday as 0, and six repetitions from 11 January give
        // the 11th, 13th, 18th, 20th, 25th and 27th.
        std::unique_ptr<CRecurrencePattern> rule = view->currentMessage()->copyRecurrencePattern();
        rule->setRecurrenceType(2);
        rule->setInterval(1);
        rule->setDayOfWeekMask((1u << 1) | (1u << 3));  // Monday and Wednesday
        rule->setRepetitions(6);
    }
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->sendMessage(done); }));
    const std::vector<DevReceivedJob> jobs = e.s.ts.server().jobs().receivedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    const QString stem = jobs[0].name.section(QLatin1Char('.'), 0, 0);
    // A file that cannot be loaded gives an empty map, so the test stops at the check for property
    // 41 and not at the access to it.
    const DevPropertyMap props =
        DevPropertyFile::load(jobs[0].folder + QLatin1Char('/') + stem + QStringLiteral(".0tx")).value_or(DevPropertyMap());
    ASSERT_TRUE(props.count(41));
    const QByteArray ics = props.at(41).bytes;

    const TSendRec r = recordOf(e.entries(e.cal)[0].second);
    // The engine is asked with the stored record's own values, not with those set above, so both
    // sides start from what was saved. The 90 days reach well past the sixth occurrence, so the
    // rule ends the list and not the window.
    tag_CHECKRECURREC request;
    request.rule = r.ReminderBits();
    request.start = r.SendTime();
    request.duration = r.StopTime() - r.SendTime();
    request.endValue = r.ArchiveProtocolPrinter();  // the rule's end value shares offset 386
    request.from = r.SendTime();
    request.to = r.SendTime() + 90 * 86400;
    ASSERT_TRUE(QVCheckRecurrence(request));
    QStringList engine;
    // The times are written out as UTC so that the zone of the test machine does not shift them.
    // The first one reads 20270111T090000, the form in which the readers report theirs.
    for (uint32_t i = 0; i < request.count; ++i)
        engine << QDateTime::fromSecsSinceEpoch(request.list[i], Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    // The list belongs to the request and is released once its times have been copied into
    // strings.
    QVFreeRecurrence(request);
    ASSERT_EQ(engine.size(), 6);

    const QJsonObject report = readWithICalendarReaders({{QStringLiteral("request"), {ics, QStringLiteral("20270501T000000")}}})
                                   .value(QStringLiteral("request"))
                                   .toObject();
    // A missing report also yields an empty error list; the comparison of the occurrences below
    // then fails, because the engine's list has six.
    EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty()) << ics.constData();
    QStringList readers;
    for (const QJsonValue& v : report.value(QStringLiteral("occurrences")).toArray())
        readers << v.toString();
    EXPECT_EQ(readers, engine) << ics.constData();
    const QJsonObject values = report.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("summary")).toString(), QStringLiteral("Jour fixe"));
    EXPECT_EQ(values.value(QStringLiteral("method")).toString(), QStringLiteral("REQUEST"));
}

// A new appointment made recurring names the series' own start in its summary, not a date of 1970.
TEST(AppointmentEditor, ANewSeriesSummaryNamesItsStart)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    // The recurrence dialog as it comes: OK.
    ModalLoop::answerNextWith([](QWidget* window) { QTest::keyClick(window, Qt::Key_Return); });
    view->onCalRecurrence();
    // False means no prepared answer is left over, so the dialog did open and took the Return key.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(view->currentMessage()->isRecurring());
    const QString summary = view->calDetailView()->recurrenceText()->text();
    // The default dialog must take day and hours from the appointment, which was opened for
    // Monday, 11 January 2027, with a length of one hour.
    EXPECT_TRUE(summary.contains(QStringLiteral("effective 11.01.2027 from 09:00 to 10:00"))) << "summary: " << qPrintable(summary);
    doc->finalizeDocument();
}
