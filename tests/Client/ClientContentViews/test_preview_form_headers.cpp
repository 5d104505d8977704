// The invitation, notification and task headers of the calendar and task windows: the notification
// sentences, the task's status line and due date, the appointment's span, and the forms filled.
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"
#include "Client/ClientContentViews/PreviewFormHeaderData.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fetches the text behind a resource key. The expected strings below are put together from the
// same resources the views use, so the checks hold in whatever language those resources are
// loaded.
QString key(const char* k)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(k));
}

// Turns a local date and time into the 32-bit time that the records carry, so expected values can
// be written as calendar dates.
uint32_t serverTime(const QDateTime& local)
{
    return uint32_t(DateCustom::qorvelTime(local));
}

// Builds a record that carries a task: status and percentage go into the task part, while priority
// and due time go into the record itself. The values are passed on unchecked, which lets the tests
// hand in an unknown status or 127 percent.
TSendRec taskRecord(uint32_t status, uint32_t percent, uint16_t priority, uint32_t due)
{
    TSendRec r;
    TSRTaskRec task;
    task.setStatus(status);
    task.setPercentCompleted(percent);
    r.setTask(task);
    // The priority sits above the two lowest bits of the options, so 2 is stored as 0x08 and 3 as
    // 0x0C.
    r.setOptions(uint16_t(priority << 2));
    r.setStopTime(due);
    return r;
}

// One meeting for all the form tests; only the notification type differs between callers. It
// counts as received, and a test that needs an own item or a single occurrence changes its copy
// afterwards.
PreviewFormHeaderData meeting(int32_t type)
{
    PreviewFormHeaderData d;
    d.kind = PreviewFormHeaderData::Kind::Calendar;
    // The angle brackets would vanish as a tag if a label took the subject for rich text.
    d.subject = QStringLiteral("Planung <Q2>");
    d.sender = QStringLiteral("Bernd Kurz <bernd@qorvel.example>");
    d.senderMail = QStringLiteral("bernd@qorvel.example");
    d.start = QDateTime(QDate(2026, 3, 18), QTime(10, 0));
    d.stop = QDateTime(QDate(2026, 3, 18), QTime(11, 30));
    d.location = QStringLiteral("Raum 2");
    // Each value joins a role and an answer. 0x100 is required and 0x200 optional; 0x1000 is
    // accepted, 0x2000 declined and 0x4000 tentative. So 0x1300 has both roles and has accepted,
    // and 0x2200 is optional and has declined.
    d.attendees = {{QStringLiteral("Anna"), 0x1100}, {QStringLiteral("Carla"), 0x1300}, {QStringLiteral("Dora"), 0x2200},
                   {QStringLiteral("Emil"), 0x4100}};
    d.recipients = {QStringLiteral("Anna Berger"), QStringLiteral("carla@x.example")};
    d.received = true;
    // Day, hour, minute and second all have one digit, so the expected text shows which of them
    // are padded: "2.03.2026 7:05:09" pads the month, minute and second but not the day or the
    // hour.
    d.sendTime = serverTime(QDateTime(QDate(2026, 3, 2), QTime(7, 5, 9)));
    d.notificationType = type;
    return d;
}

// Renders the widget into an image file in the artefact folder. A failed ASSERT leaves only this
// helper; the calling test is marked as failed but runs on.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().toImage().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

}  // namespace

TEST(PreviewFormHeaderTexts, NotificationSentences)
{
    const uint32_t occurrence = serverTime(QDateTime(QDate(2026, 4, 7), QTime(10, 0)));
    const QString mail = QStringLiteral("bernd@qorvel.example");
    const struct
    {
        const char* name;
        int32_t type;
        // Empty means the notification concerns the whole appointment; a value names the one
        // occurrence it is about.
        std::optional<uint32_t> occurrence;
        QString text;
        // Expected only for an update or cancellation of the whole appointment; the same two types
        // with an occurrence give false.
        bool keep;
        bool buttons;
    } rows[] = {
        {"accepted", CALNOTIFY_ACCEPTED, {}, StringCustom::stringWithFormat(key("IDS_CALINV_HAS_ACCEPTED"), mail), false, false},
        {"declined", CALNOTIFY_DECLINED, {}, StringCustom::stringWithFormat(key("IDS_CALINV_HAS_DECLINED"), mail), false, false},
        {"tentative", CALNOTIFY_TENTATIVE, {}, StringCustom::stringWithFormat(key("IDS_CALINV_HAS_TENTATIVE"), mail), false,
         false},
        {"update of the whole", CALNOTIFY_UPDATE, {}, key("IDS_CALINV_UPDATE"), true, true},
        {"update of one occurrence", CALNOTIFY_UPDATE, occurrence,
         StringCustom::stringWithFormat(key("IDS_CALINV_OCCURRENCE_CANCELLED"), QStringLiteral("07.04.2026")), false, true},
        {"cancellation of the whole", CALNOTIFY_CANCEL, {}, key("IDS_CALINV_CANCELLED"), true, false},
        {"cancellation of one occurrence", CALNOTIFY_CANCEL, occurrence,
         StringCustom::stringWithFormat(key("IDS_CALINV_OCCURRENCE_CANCELLED"), QStringLiteral("07.04.2026")), false, false},
        {"original", CALNOTIFY_ORIGINAL, {}, QString(), false, false},
        {"request", CALNOTIFY_REQUEST, {}, QString(), false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto sentence = PreviewHeaderText::notificationSentence(r.type, mail, r.occurrence);
        EXPECT_EQ(sentence.text, r.text);
        // "%@" is the placeholder of the format strings. If it is still in the sentence, the
        // address or the date was not put in.
        EXPECT_FALSE(sentence.text.contains(QStringLiteral("%@")));
        EXPECT_EQ(sentence.keep, r.keep);
        // The buttons depend on the type alone, so both update rows expect them, with and without
        // an occurrence.
        EXPECT_EQ(PreviewHeaderText::keepsAnswerButtons(r.type), r.buttons);
    }
}

TEST(PreviewFormHeaderTexts, TaskStatusLineAndDueDate)
{
    const QString blanks15(15, u' ');
    const QString blanks5(5, u' ');
    // Builds the expected line: status, 15 blanks, priority, 5 blanks, percentage. A null priority
    // leaves nothing after the colon, but the label and the blanks stay.
    const auto line = [&](const char* status, const char* priority, int percent) {
        return key(status) + blanks15 + key("IDS_PRIORITY") + QStringLiteral(": ") + (priority ? key(priority) : QString())
               + blanks5 + key("IDS_ERLEDIGT") + QStringLiteral(": ") + QString::number(percent) + u'%';
    };
    // The stored priorities are 0 for normal, 1 for low and 2 for high. The last row goes outside
    // the known values: status 9 reads as not started, priority 3 has no word, and 127 percent is
    // printed as it is, not cut to 100.
    const struct
    {
        TSendRec record;
        QString text;
    } rows[] = {{taskRecord(TASKSTATUS_IN_PROGRESS, 50, 2, 0), line("IDS_INPROGRESS", "IDS_HIGH", 50)},
                {taskRecord(TASKSTATUS_NOT_STARTED, 0, 0, 0), line("IDS_NOTSTART", "IDS_NORMAL", 0)},
                {taskRecord(TASKSTATUS_COMPLETED, 100, 1, 0), line("IDS_COMPLETED", "IDS_NIEDRIG", 100)},
                {taskRecord(TASKSTATUS_WAITING, 10, 0, 0), line("IDS_WAITINGON", "IDS_NORMAL", 10)},
                {taskRecord(TASKSTATUS_DEFERRED, 10, 0, 0), line("IDS_DEFERRED", "IDS_NORMAL", 10)},
                {taskRecord(9, 127, 3, 0), line("IDS_NOTSTART", nullptr, 127)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(PreviewHeaderText::taskStatusLine(r.record), r.text);
    }
    // Two stored values stand for a task without a due date: 0 and, in the next check, 0x80000000.
    EXPECT_EQ(PreviewHeaderText::taskDueDate(taskRecord(0, 0, 0, 0)), key("IDS_NONE_1"));
    EXPECT_EQ(PreviewHeaderText::taskDueDate(taskRecord(0, 0, 0, 0x80000000u)), key("IDS_NONE_1"));
    // The due date has a two-digit year, unlike the four digits of the appointment texts. Only the
    // date part is compared; the rest of the text is left open.
    const QString due = PreviewHeaderText::taskDueDate(taskRecord(0, 0, 0, serverTime(QDateTime(QDate(2025, 3, 18), QTime(12, 0)))));
    EXPECT_TRUE(due.contains(QStringLiteral("18.03.25"))) << due.toStdString();
}

TEST(PreviewFormHeaderTexts, AppointmentSpanWithinAndAcrossDays)
{
    const QDateTime start(QDate(2026, 3, 18), QTime(10, 0));
    // The short day name comes from the default locale, so it is asked for here and not written
    // out.
    const QString day = QLocale().toString(start, QStringLiteral("ddd"));
    // 5400 seconds end at 11:30 on the same day, so the date appears once and the end is a time
    // only.
    EXPECT_EQ(PreviewHeaderText::appointmentSpan(start, start.addSecs(5400)),
              day + QStringLiteral(" 18.03.2026 10:00-11:30"));
    const QString next = QLocale().toString(start.addDays(1), QStringLiteral("ddd"));
    // 86400 + 3600 seconds are 25 hours. The end falls on 19.03. at 11:00 and therefore gets its
    // own day name and date.
    EXPECT_EQ(PreviewHeaderText::appointmentSpan(start, start.addSecs(86400 + 3600)),
              day + QStringLiteral(" 18.03.2026 10:00-") + next + QStringLiteral(" 19.03.2026 11:00"));
}

TEST(PreviewFormHeaders, FormsFilled)
{
    // Invitation: the attendee with both roles only among the required ones.
    CMessagePreviewCalendarInviteDetailView invite;
    invite.resize(760, CMessagePreviewCalendarInviteDetailView::kHeight);
    invite.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&invite));
    invite.initializeContentForMailItem(meeting(CALNOTIFY_REQUEST), 1);
    using I = CMessagePreviewCalendarInviteDetailView;
    // The values 0x1100, 0x1300 and 0x4100 contain the required bit 0x100. Only 0x2200 is left for
    // the optional list checked next.
    EXPECT_EQ(invite.textOf(I::TagRequired), QStringLiteral("Anna; Carla; Emil"));
    EXPECT_EQ(invite.textOf(I::TagOptional), QStringLiteral("Dora"));
    EXPECT_EQ(invite.textOf(I::TagSubject), QStringLiteral("Planung <Q2>"));
    EXPECT_EQ(invite.control<QLabel>(I::TagSubject)->textFormat(), Qt::PlainText);
    EXPECT_EQ(invite.textOf(I::TagReceiveTime), key("IDC_STATIC_RECEIVE_TIME") + QStringLiteral(" 2.03.2026 7:05:09"));
    // Only the end is compared, because the day name in front depends on the locale.
    EXPECT_TRUE(invite.textOf(I::TagTime).endsWith(QStringLiteral("18.03.2026 10:00-11:30")));
    // The receive time keeps to the right edge, the values grow with the header.
    invite.resize(900, CMessagePreviewCalendarInviteDetailView::kHeight);
    // QRect::right() is left + width - 1, so 1 is added to get the real edge: 895 in a header 900
    // wide.
    EXPECT_EQ(invite.viewWithTag(I::TagReceiveTime)->geometry().right() + 1, 900 - 5);
    EXPECT_EQ(invite.viewWithTag(I::TagSubject)->width(), 900 - 150);
    saveShot(invite, QStringLiteral("preview_header_invitation.png"));

    // Notification: the lists by answer, the sentence after the title, the keep flag.
    const struct
    {
        const char* name;
        int32_t type;
        // Decides the accepted rows: the sentence for an acceptance does not ask to keep the item,
        // yet the flag is expected for one's own item.
        bool received;
        std::optional<uint32_t> occurrence;
        bool keep;
    } rows[] = {{"accepted, received", CALNOTIFY_ACCEPTED, true, {}, false},
                {"accepted, own", CALNOTIFY_ACCEPTED, false, {}, true},
                {"cancelled whole", CALNOTIFY_CANCEL, true, {}, true},
                {"cancelled occurrence", CALNOTIFY_CANCEL, true, 2000000000u, false}};
    using N = CMessagePreviewCalendarNotifyDetailView;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        N notify;
        notify.resize(760, N::kHeight);
        // A fresh copy for each row, so that one row's changes to received and occurrence do not
        // reach the next.
        PreviewFormHeaderData d = meeting(r.type);
        d.received = r.received;
        d.occurrence = r.occurrence;
        bool keep = false;
        notify.initializeContentForMailItem(d, 1, &keep);
        EXPECT_EQ(keep, r.keep);
        EXPECT_EQ(notify.textOf(N::TagAccepted), QStringLiteral("Anna; Carla"));
        EXPECT_EQ(notify.textOf(N::TagDeclined), QStringLiteral("Dora"));
        EXPECT_EQ(notify.textOf(N::TagTentative), QStringLiteral("Emil"));
        EXPECT_EQ(notify.textOf(N::TagRecipients), QStringLiteral("Anna Berger; carla@x.example"));
        // The expected sentence comes from the function under the form, so this checks how the
        // title is put together; the wording itself is checked in NotificationSentences.
        EXPECT_EQ(notify.textOf(N::TagTitle), key("IDC_STATIC_HEADER_NOTIFY")
                                                  + PreviewHeaderText::notificationSentence(r.type, d.senderMail, r.occurrence).text);
        EXPECT_FALSE(notify.keepsAnswerButtons());
        // A set flag is never cleared; filled again, the title does not gather a second sentence.
        const QString title = notify.textOf(N::TagTitle);
        // The flag goes in as true. Even a row that expects false above must leave it so, since
        // the form only ever sets it.
        bool set = true;
        notify.initializeContentForMailItem(d, 1, &set);
        EXPECT_TRUE(set);
        EXPECT_EQ(notify.textOf(N::TagTitle), title);
        // The receive time is never cut, and keeps to the right edge.
        const auto* received = notify.control<QLabel>(N::TagReceiveTime);
        EXPECT_GE(received->width(), received->sizeHint().width());
        EXPECT_EQ(received->geometry().right() + 1, 760 - 5);
        if (r.type == CALNOTIFY_ACCEPTED && r.received)
            saveShot(notify, QStringLiteral("preview_header_notification.png"));
    }

    // Task: only a task fills the form.
    CMessagePreviewTaskDetailView task;
    task.resize(760, CMessagePreviewTaskDetailView::kHeight);
    // This has to run while the form is still new: after the task has been filled in, an empty
    // subject would no longer show that calendar data is turned away.
    task.initializeContentForMailItem(meeting(CALNOTIFY_REQUEST), 1);
    EXPECT_TRUE(task.textOf(CMessagePreviewTaskDetailView::TagSubject).isEmpty());
    PreviewFormHeaderData t;
    t.kind = PreviewFormHeaderData::Kind::Task;
    t.subject = QStringLiteral("Angebot schreiben");
    t.sender = QStringLiteral("Bernd Kurz <bernd@qorvel.example>");
    // Due time 0, so the due date field must show the text for none.
    t.record = taskRecord(TASKSTATUS_IN_PROGRESS, 50, 2, 0);
    task.initializeContentForMailItem(t, 1);
    EXPECT_EQ(task.textOf(CMessagePreviewTaskDetailView::TagStatus), PreviewHeaderText::taskStatusLine(*t.record));
    EXPECT_EQ(task.textOf(CMessagePreviewTaskDetailView::TagDueDate), key("IDS_NONE_1"));
    EXPECT_EQ(task.textOf(CMessagePreviewTaskDetailView::TagSender), t.sender);
    saveShot(task, QStringLiteral("preview_header_task.png"));
}

TEST(PreviewFormHeaders, ASeriesShowsItsRuleInWordsInPlaceOfTheTwoDates)
{
    // The zone is set before any date is made, because the start is a local time and the rule's
    // text prints clock times.
    LocalZoneScope zone("CET");
    const QDateTime start(QDate(2026, 3, 13), QTime(10, 0), Qt::LocalTime);
    auto appointment = std::make_shared<CApiCalendarItem>(nullptr, nullptr);
    appointment->setStartTime(start);
    appointment->setStopTime(start.addSecs(5400));
    // Read before a rule is set: a single appointment has no rule text.
    EXPECT_TRUE(ReadPreviewFormHeaderData(appointment.get()).recurrenceText.isEmpty());

    // The rule is changed here but never handed back. The next read must still show it, so the
    // returned object has to write through to the appointment.
    std::unique_ptr<CRecurrencePattern> rule = appointment->copyRecurrencePattern();
    rule->setRecurrenceType(RECUR_DAILY);
    rule->setInterval(2);
    const PreviewFormHeaderData data = ReadPreviewFormHeaderData(appointment.get());
    // Interval 2 gives "every 2 day(s)", and 10:00 plus 5400 seconds gives 11:30. Only this part
    // of the sentence is fixed.
    EXPECT_TRUE(data.recurrenceText.contains(QStringLiteral("every 2 day(s) effective 13.03.2026 from 10:00 to 11:30")))
        << data.recurrenceText.toStdString();

    CMessagePreviewCalendarInviteDetailView invite;
    invite.initializeContentForMailItem(data, 1);
    // The time field must end with the rule's words, where a single appointment shows its start
    // and stop.
    EXPECT_TRUE(invite.textOf(CMessagePreviewCalendarInviteDetailView::TagTime).endsWith(data.recurrenceText));
}
