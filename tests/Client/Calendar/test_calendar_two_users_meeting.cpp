// Meetings between two users, anna and bernd, each with a session of their own on one development
// server: anna works in the main view's calendar and the appointment window, bernd in the invitation
// window and his calendar pane; each road checks both users' stored records and the iCalendar sent,
// read by independent readers.
#include "Calendar/TwoUsersFixture.h"
#include "Settle.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/ICalendarReaders.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "DevServer/Reminders.h"

#include <QComboBox>
#include <QJsonArray>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <map>

using namespace two_users_fixture;

// Road 3: anna invites bernd and an outside address to a weekly meeting; bernd's invitation names
// the meeting's time, his answers reach anna, the accepted meeting sits at its time in his calendar,
// anna's move and cancellation follow there, and every update's iCalendar carries the deleted
// occurrences and a rising SEQUENCE.
TEST(CalendarTwoUsers, AMeetingBetweenTwoUsersFromInvitationToCancellation)
{
    TwoUsers f;
    // Wednesday 2027-01-13, 15:00 to 15:30, weekly until 24 February.
    const int32_t start = kMonday9 + 2 * kDay + 6 * kHour;
    MainViewWindows::installed().startNewCalendar(f.annaCal, start, start + kHour / 2, AppointmentKind::Meeting, false);
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Weekly sync"));
    {
        auto* field = dynamic_cast<CContactTokenField*>(editor->calDetailView()->toField());
        ASSERT_NE(field, nullptr);
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("bernd; ext.person@example.org"));
    }
    {
        std::unique_ptr<CRecurrencePattern> rule = editor->currentMessage()->copyRecurrencePattern();
        rule->setRecurrenceType(2);
        rule->setInterval(1);
        rule->setDayOfWeekMask(1u << 3);
        rule->setEndDate(QDateTime(QDate(2027, 2, 24), QTime(23, 59)));
    }
    editor->calDetailView()->setRecurring(true);
    ASSERT_TRUE(TwoUsers::saveAndClose(editor, true));
    const auto meeting = f.withSubject(f.annaCal, QStringLiteral("Weekly sync"));
    ASSERT_EQ(meeting.size(), 1u);
    EXPECT_TRUE(meeting[0].Invite().InvOriginal());

    // bernd's invitation arrives with the meeting's time; the window shows that time.
    ASSERT_TRUE(waitFor([&] { return f.withSubject(f.berndIn, QStringLiteral("Weekly sync")).size() == 1; }, 20000));
    const TSendRec invitation = f.withSubject(f.berndIn, QStringLiteral("Weekly sync"))[0];
    {
        auto window = f.berndOpens<CDocumentCalendarInvitation>(invitation);
        auto item = std::dynamic_pointer_cast<CApiCalendarItem>(window->pane()->currentItem());
        ASSERT_TRUE(item);
        EXPECT_EQ(uint32_t(DateCustom::qorvelTime(item->getStartTime())), uint32_t(start));
        window->window()->resize(800, 520);
        saveArtefact(*window->window(), QStringLiteral("calendar-two-users-invitation.png"));

        // He accepts: the meeting enters his calendar at 15:00 on the Wednesdays.
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarAccept));
    }
    ASSERT_EQ(f.withSubject(f.berndCal, QStringLiteral("Weekly sync")).size(), 1u);
    const TSendRec accepted = f.withSubject(f.berndCal, QStringLiteral("Weekly sync"))[0];
    EXPECT_EQ(accepted.SendTime(), uint32_t(start));
    EXPECT_EQ(accepted.StopTime(), uint32_t(start + kHour / 2));
    EXPECT_EQ(accepted.Owner(), uint32_t(SessionServer::kBerndId));

    // anna's in-box has his answer, naming the meeting's time, and her meeting's attendee list his
    // answer; tentative and declined follow in turn.
    const auto berndsAnswer = [&] { return f.attendeeFlags(f.withSubject(f.annaCal, QStringLiteral("Weekly sync"))[0], "bernd"); };
    ASSERT_TRUE(waitFor([&] { return (berndsAnswer() & 0x7000) == ATTENDEE_ACCEPTED; }, 20000)) << berndsAnswer();
    size_t answers = 0;
    for (const auto& [n, r] : f.records(f.annaIn))
        if (r.Invite().InvReply()) {
            ++answers;
            auto archive = f.s.account.getApiAccount()->copyArchiveFromID(f.annaIn);
            ASSERT_TRUE(archive);
            auto answer = std::dynamic_pointer_cast<CApiCalendarItem>(archive->newItemWithSendRec(r, n));
            ASSERT_TRUE(answer);
            EXPECT_EQ(uint32_t(DateCustom::qorvelTime(answer->getStartTime())), uint32_t(start));
        }
    EXPECT_EQ(answers, 1u);
    {
        // He writes a comment into the invitation's body before he answers; it goes with the answer.
        auto window = f.berndOpens<CDocumentCalendarInvitation>(invitation);
        ASSERT_TRUE(window->pane()->textContent());
        auto* body = window->pane()->textContent()->view()->findChild<QTextEdit*>();
        ASSERT_NE(body, nullptr);
        ASSERT_FALSE(body->isReadOnly());
        body->setFocus();
        QTest::keyClicks(body, QStringLiteral("Only if the demo is ready"));
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarTentative));
    }
    EXPECT_TRUE(waitFor([&] { return (berndsAnswer() & 0x7000) == ATTENDEE_TENTATIVE; }, 20000)) << berndsAnswer();
    {
        std::optional<std::pair<int32_t, TSendRec>> last;
        for (const auto& [n, r] : f.records(f.annaIn))
            if (r.Invite().InvReply())
                last = std::pair(n, r);
        ASSERT_TRUE(last);
        auto archive = f.s.account.getApiAccount()->copyArchiveFromID(f.annaIn);
        ASSERT_TRUE(archive);
        auto answer = std::dynamic_pointer_cast<CApiCalendarItem>(archive->newItemWithSendRec(last->second, last->first));
        ASSERT_TRUE(answer);
        QString text;
        answer->copyBodyText()->getPlainText(text);
        EXPECT_TRUE(text.contains(QStringLiteral("Only if the demo is ready"))) << qPrintable(text);
    }
    {
        auto window = f.berndOpens<CDocumentCalendarInvitation>(invitation);
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarDecline));
    }
    EXPECT_TRUE(waitFor([&] { return (berndsAnswer() & 0x7000) == ATTENDEE_DECLINED; }, 20000)) << berndsAnswer();
    // Accepted after all; still one entry in his calendar.
    {
        auto window = f.berndOpens<CDocumentCalendarInvitation>(invitation);
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarAccept));
    }
    EXPECT_TRUE(waitFor([&] { return (berndsAnswer() & 0x7000) == ATTENDEE_ACCEPTED; }, 20000)) << berndsAnswer();
    EXPECT_EQ(f.withSubject(f.berndCal, QStringLiteral("Weekly sync")).size(), 1u);

    // anna's pane shows bernd's shared calendar beside her own: his entry at 15:00 as well.
    CCalendarDayFrame* pane = f.showCalendar(QDate(2027, 1, 20));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : pane->arrEntries().entries())
            if (e->archiveID() > 0 && subjectOf(e->getSendRec()) == QStringLiteral("Weekly sync"))
                return e->occurrenceStart() == uint32_t(start + 7 * kDay);
        return false;
    }, 10000));

    // anna deletes the occurrence of 27 January from her pane and sends its cancellation.
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 1, 27)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly sync")), nullptr);
    TwoUsers::answerSeriesQuestion(true);
    ModalLoop::answerNext(DialogResult::OK);  // delete for good
    ModalLoop::answerNext(DialogResult::OK);  // send the cancellation
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Weekly sync")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Weekly sync")); }, 10000));
    ModalLoop::clearAnswers();

    // anna moves the meeting to 16:00 and sends the update; bernd accepts it: his one entry moves.
    const size_t before = f.s.ts.server().jobs().receivedJobs().size();
    {
        auto archive = f.s.account.getApiAccount()->copyArchiveFromID(f.annaCal);
        ASSERT_TRUE(archive);
        const TSendRec series = f.withSubject(f.annaCal, QStringLiteral("Weekly sync"))[0];
        MainViewWindows::installed().startCalendarEditor(series, f.annaCal, false, std::nullopt);
    }
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    editor = TwoUsers::openEditor();
    {
        // Her options tab's attendee table shows bernd's answer.
        editor->findChild<QTabWidget*>()->setCurrentIndex(1);
        QTableWidget* table = editor->optionsView()->table();
        QString response;
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, CCalOptionsView::ColumnName) &&
                table->item(row, CCalOptionsView::ColumnName)->text().contains(QStringLiteral("bernd"), Qt::CaseInsensitive))
                response = table->item(row, CCalOptionsView::ColumnResponse)->text();
        EXPECT_EQ(response, DialogKit::text("IDS_RESPONSE_ACCEPTED"));
        editor->window()->resize(900, 600);
        saveArtefact(*editor->window(), QStringLiteral("calendar-two-users-attendees.png"));
        editor->findChild<QTabWidget*>()->setCurrentIndex(0);
    }
    editor->calDetailView()->startTime()->setEditText(QStringLiteral("16:00"));
    editor->calDetailView()->onStartTimeChanged();
    std::optional<bool> updated;
    editor->onCalSendUpdate([&updated](bool ok) { updated = ok; });
    ASSERT_TRUE(waitFor([&] { return updated.has_value(); }, 30000));
    ASSERT_TRUE(*updated);
    editor->window()->close();
    EXPECT_EQ(f.withSubject(f.annaCal, QStringLiteral("Weekly sync"))[0].SendTime(), uint32_t(start + kHour));
    ASSERT_TRUE(waitFor([&] { return f.s.ts.server().jobs().receivedJobs().size() > before; }, 20000));
    ASSERT_TRUE(waitFor([&] { return f.noticeFor(4).has_value(); }, 20000));
    {
        auto window = f.berndOpens<CDocumentCalendarNotify>(*f.noticeFor(4));
        EXPECT_EQ(uint32_t(DateCustom::qorvelTime(
                      std::dynamic_pointer_cast<CApiCalendarItem>(window->pane()->currentItem())->getStartTime())),
                  uint32_t(start + kHour));
        window->window()->resize(800, 520);
        saveArtefact(*window->window(), QStringLiteral("calendar-two-users-update.png"));
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarAccept));
    }
    ASSERT_EQ(f.withSubject(f.berndCal, QStringLiteral("Weekly sync")).size(), 1u);
    EXPECT_EQ(f.withSubject(f.berndCal, QStringLiteral("Weekly sync"))[0].SendTime(), uint32_t(start + kHour));

    // anna cancels the meeting from her pane; bernd takes the cancellation and his entry goes.
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 2, 3)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly sync")), nullptr);
    TwoUsers::answerSeriesQuestion(false);
    ModalLoop::answerNext(DialogResult::OK);  // send the cancellation
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Weekly sync")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    ModalLoop::clearAnswers();
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Weekly sync")).empty());
    ASSERT_TRUE(waitFor([&] { return f.noticeFor(5, 1).has_value(); }, 20000));
    {
        // He reads it and closes the window; asked whether it goes from his calendar, he says yes.
        auto window = f.berndOpens<CDocumentCalendarNotify>(*f.noticeFor(5, 1));
        ModalLoop::answerNext(DialogResult::OK);
        window->window()->close();
        EXPECT_TRUE(waitFor([&] { return f.withSubject(f.berndCal, QStringLiteral("Weekly sync")).empty(); }, 20000));
        ModalLoop::clearAnswers();
    }

    // Every request and cancellation anna sent, as independent readers see it: readable, one rising
    // SEQUENCE for the UID, the update with the 27 January left out.
    const std::vector<QByteArray> sent = f.sentCalendars();
    std::map<QString, ICalendarText> texts;
    for (size_t i = 0; i < sent.size(); ++i)
        texts[QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'))] = {sent[i], QStringLiteral("20270301T000000")};
    const QJsonObject read = readWithICalendarReaders(texts);
    int lastSequence = -1;
    QString uid;
    bool sawUpdate = false, sawCancel = false;
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(text.text.constData());
        const QJsonObject report = read.value(name).toObject();
        EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty());
        const QJsonObject values = report.value(QStringLiteral("values")).toObject();
        const QString method = values.value(QStringLiteral("method")).toString();
        if (method == QStringLiteral("REPLY"))
            continue;
        if (uid.isEmpty())
            uid = values.value(QStringLiteral("uid")).toString();
        EXPECT_EQ(values.value(QStringLiteral("uid")).toString(), uid);
        const int sequence = values.value(QStringLiteral("sequence")).toString().toInt();
        EXPECT_GT(sequence, lastSequence);
        lastSequence = sequence;
        QStringList occurrences;
        for (const QJsonValue& v : report.value(QStringLiteral("occurrences")).toArray())
            occurrences << v.toString();
        if (method == QStringLiteral("REQUEST") && occurrences.contains(QStringLiteral("20270113T160000"))) {
            sawUpdate = true;
            EXPECT_FALSE(occurrences.contains(QStringLiteral("20270127T160000")));
            EXPECT_TRUE(occurrences.contains(QStringLiteral("20270203T160000")));
        } else if (method == QStringLiteral("REQUEST")) {
            EXPECT_EQ(occurrences.value(0), QStringLiteral("20270113T150000"));
        } else if (method == QStringLiteral("CANCEL") && !values.contains(QStringLiteral("recurrence-id"))) {
            sawCancel = true;
        }
    }
    EXPECT_TRUE(sawUpdate);
    EXPECT_TRUE(sawCancel);
}

// Road 4: accepting or tentatively accepting an invitation that overlaps an entry of bernd's own
// calendar asks first; Cancel and No send nothing, Yes answers; a decline and a free time ask nothing.
TEST(CalendarTwoUsers, AnsweringAnOverlappingInvitationAsksFirst)
{
    TwoUsers f;
    // Wednesday 2027-01-13: a stand-up 10:00-11:00 and a review 10:30-11:30; a lunch at 12:00.
    const int32_t ten = kMonday9 + 2 * kDay + kHour;
    const auto standup = f.annaInvitesBernd(QStringLiteral("Stand-up"), ten, ten + kHour);
    const auto review = f.annaInvitesBernd(QStringLiteral("Review"), ten + kHour / 2, ten + 3 * kHour / 2);
    const auto lunch = f.annaInvitesBernd(QStringLiteral("Lunch"), ten + 2 * kHour, ten + 3 * kHour);
    ASSERT_TRUE(standup && review && lunch);
    WriteProfileInt32("MessageEditor\\CalendarSettings", "NoQueryOverwrite", 0);

    // Runs one answer of bernd's invitation window; the overlap question, when one comes, is
    // answered with the button; the reminder question with OK. What the question said, and whether
    // the answer went out.
    struct Outcome
    {
        QString asked;
        bool sent = false;
    };
    const auto answer = [&f](const TSendRec& invitation, void (CDocumentCalendarAnswerBase::*command)(),
                             const char* button, const QString& shot = {}) {
        Outcome out;
        auto window = f.berndOpens<CDocumentCalendarInvitation>(invitation);
        const auto reminder = [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); };
        ModalLoop::answerNextWith([&out, button, shot, reminder](QWidget* box) {
            auto* text = box->findChild<CMessageTextView*>();
            if (!text || text->text() != DialogKit::text("IDS_CALENTRY_OVERWRITE")) {
                // No overlap question: this is the reminder's.
                reminder(box);
                return;
            }
            out.asked = text->text();
            if (!shot.isEmpty())
                saveArtefact(*box, shot);
            auto* b = box->findChild<QPushButton*>(QLatin1String(button));
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
            else  // the question ended from outside: the program ends
                ModalLoop::stop(box, ModalLoop::kAborted);
        });
        ModalLoop::answerNextWith(reminder);
        std::optional<bool> given;
        const auto connection = QObject::connect(&window->pane()->answers(), &CPreviewAnswers::answerFinished,
                                                 [&given](bool ok) { given = ok; });
        ((*window).*command)();
        EXPECT_TRUE(waitFor([&] { return given.has_value(); }, 20000));
        QObject::disconnect(connection);
        ModalLoop::clearAnswers();
        EXPECT_TRUE(waitFor([&] { return !window->pane()->answers().isAnswering(); }, 10000));
        out.sent = given.value_or(false);
        return out;
    };
    const QString question = DialogKit::text("IDS_CALENTRY_OVERWRITE");
    const auto berndsAnswer = [&f](const char* subject) {
        const auto meeting = f.withSubject(f.annaCal, QString::fromLatin1(subject));
        return meeting.empty() ? 0u : f.attendeeFlags(meeting[0], "bernd") & 0x7000;
    };

    // A free time asks nothing.
    Outcome o = answer(*standup, &CDocumentCalendarAnswerBase::onCalendarAccept, "IDS_YES");
    EXPECT_TRUE(o.asked.isEmpty()) << qPrintable(o.asked);
    EXPECT_TRUE(o.sent);
    ASSERT_EQ(f.withSubject(f.berndCal, QStringLiteral("Stand-up")).size(), 1u);

    struct Case
    {
        void (CDocumentCalendarAnswerBase::*command)();
        const char* button;
        bool sent;
        uint32_t stored;
    };
    const Case cases[] = {
        {&CDocumentCalendarAnswerBase::onCalendarAccept, "IDS_CANCEL", false, 0},
        {&CDocumentCalendarAnswerBase::onCalendarTentative, "IDS_NO", false, 0},
        {&CDocumentCalendarAnswerBase::onCalendarTentative, "IDS_CANCEL", false, 0},
        {&CDocumentCalendarAnswerBase::onCalendarAccept, "aborted", false, 0},
        {&CDocumentCalendarAnswerBase::onCalendarAccept, "IDS_YES", true, ATTENDEE_ACCEPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        o = answer(*review, c.command, c.button,
                   c.sent ? QStringLiteral("calendar-two-users-overlap-question.png") : QString());
        EXPECT_EQ(o.asked, question);
        EXPECT_EQ(o.sent, c.sent);
        if (c.sent) {
            EXPECT_TRUE(waitFor([&] { return berndsAnswer("Review") == c.stored; }, 20000)) << berndsAnswer("Review");
        } else {
            EXPECT_TRUE(f.withSubject(f.berndCal, QStringLiteral("Review")).empty());
            EXPECT_EQ(berndsAnswer("Review"), 0u);
        }
    }
    EXPECT_EQ(f.withSubject(f.berndCal, QStringLiteral("Review")).size(), 1u);

    // Declining asks nothing, whatever it overlaps.
    {
        auto window = f.berndOpens<CDocumentCalendarInvitation>(*review);
        bool asked = false;
        ModalLoop::answerNextWith([&asked](QWidget* box) {
            asked = true;
            ModalLoop::stop(box, DialogResult::Cancel);
        });
        std::optional<bool> given;
        QObject::connect(&window->pane()->answers(), &CPreviewAnswers::answerFinished, [&given](bool ok) { given = ok; });
        window->onCalendarDecline();
        ASSERT_TRUE(waitFor([&] { return given.has_value(); }, 20000));
        EXPECT_TRUE(*given);
        EXPECT_FALSE(asked);
        ModalLoop::clearAnswers();
    }
    EXPECT_TRUE(waitFor([&] { return berndsAnswer("Review") == ATTENDEE_DECLINED; }, 20000)) << berndsAnswer("Review");
    // The lunch after both asks nothing either.
    o = answer(*lunch, &CDocumentCalendarAnswerBase::onCalendarTentative, "IDS_YES");
    EXPECT_TRUE(o.asked.isEmpty()) << qPrintable(o.asked);
    EXPECT_TRUE(o.sent);
}

// Road 8: a meeting with a reminder; when the server's clock reaches the reminder's moment, the
// server files a reminder for each user whose calendar holds it, and anna's main view, which shows
// her reminders folder, lists it at once as a reminder. The server's clock is the test's: it stands
// a minute before the moment and is moved on, without a real wait.
TEST(CalendarTwoUsers, AReminderReachesEachUserAtItsTime)
{
    TwoUsers f;
    const int32_t start = kMonday9 + 3 * kDay + 2 * kHour;  // Thursday 11:00
    const uint32_t moment = uint32_t(start - 15 * 60);       // the form's default lead time
    const std::optional<TSendRec> invitation = f.annaInvitesBernd(QStringLiteral("Budget talk"), start, start + kHour);
    ASSERT_TRUE(invitation);
    {
        auto window = f.berndOpens<CDocumentCalendarInvitation>(*invitation);
        ASSERT_TRUE(f.berndAnswers(*window, &CDocumentCalendarAnswerBase::onCalendarAccept));
    }
    const auto annas = f.withSubject(f.annaCal, QStringLiteral("Budget talk"));
    const auto bernds = f.withSubject(f.berndCal, QStringLiteral("Budget talk"));
    ASSERT_EQ(annas.size(), 1u);
    ASSERT_EQ(bernds.size(), 1u);
    // Both kept the reminder: 15 minutes, active.
    EXPECT_EQ(annas[0].ScheduleReminderOffset().raw & 0x800FFFFFu, 0x8000000Fu);
    EXPECT_EQ(bernds[0].ScheduleReminderOffset().raw & 0x800FFFFFu, 0x8000000Fu);

    const QString annaReminders = f.special(SpecialArchive::Reminders);
    const QString berndReminders = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("$remind$");
    f.build(2);
    f.s.account.events().start(f.view);
    ASSERT_TRUE(f.selectFolder(annaReminders));
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.shownList()->getItemCount(), 0);

    DevReminders& clock = f.s.ts.server().reminders();
    clock.setTestTime(moment - 60);
    clock.advanceTestTime(59);
    QTest::qWait(300);
    EXPECT_TRUE(f.records(annaReminders).empty()) << "a second early";
    clock.advanceTestTime(1);

    // anna's list shows it as it arrives: her meeting's subject with the reminder's status.
    const auto shownReminder = [&] {
        CMessageGrid* list = f.shownList();
        for (int i = 0; list && i < list->getItemCount(); ++i)
            if (const MessageRowPtr row = list->loadItem(i); row && row->isLoaded() &&
                                                            row->getText(RowText::kSubject) == QStringLiteral("Budget talk"))
                return row->getText(RowText::kStatus);
        return QString();
    };
    ASSERT_TRUE(waitFor([&] { return !shownReminder().isEmpty(); }, 10000));
    EXPECT_EQ(shownReminder(), StringCustom::newWithResourceKey(QStringLiteral("IDS_STDREMINDER")));
    saveArtefact(*f.window, QStringLiteral("calendar-two-users-reminder.png"));

    // Each user's reminders folder holds one: the entry marked as a reminder, received and unread,
    // its status time the reminder's moment, the meeting's start kept.
    ASSERT_TRUE(waitFor([&] { return f.records(berndReminders).size() == 1; }, 10000));
    for (const QString& folder : {annaReminders, berndReminders}) {
        SCOPED_TRACE(folder.toStdString());
        const auto filed = f.records(folder);
        ASSERT_EQ(filed.size(), 1u);
        const TSendRec& r = filed[0].second;
        EXPECT_EQ(subjectOf(r), QStringLiteral("Budget talk"));
        EXPECT_TRUE(r.Options() & 0x8000);
        EXPECT_TRUE(r.Status() & SR_STATUS_RECEIVED);
        EXPECT_FALSE(r.Status() & SR_STATUS_VIEWED);
        EXPECT_EQ(r.StatusTime(), moment);
        EXPECT_EQ(r.SendTime(), uint32_t(start));
    }

    // The moment passed once: later rounds file no second reminder, and the meetings stay.
    clock.advanceTestTime(30 * 60);
    QTest::qWait(300);
    EXPECT_EQ(f.s.ts.server().reminders().deliverDue(), 0);
    EXPECT_EQ(f.records(annaReminders).size(), 1u);
    EXPECT_EQ(f.records(berndReminders).size(), 1u);
    EXPECT_EQ(f.withSubject(f.annaCal, QStringLiteral("Budget talk")).size(), 1u);
    EXPECT_EQ(f.withSubject(f.berndCal, QStringLiteral("Budget talk")).size(), 1u);
}

// A user of the server without an e-mail address (bernd has none here) is invited from the address
// book dialog of the invitation row: the row takes him by his login name, and his invitation arrives.
TEST(CalendarTwoUsers, AUserWithoutAnEMailAddressIsInvitedFromTheAddressBook)
{
    TwoUsers f;
    const int32_t start = kMonday9 + kDay + 4 * kHour;
    MainViewWindows::installed().startNewCalendar(f.annaCal, start, start + kHour, AppointmentKind::Meeting, false);
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Picked from the book"));

    bool chosen = false;
    ModalLoop::answerNextWith([&chosen](QWidget* window) {
        auto* view = window->findChild<CAddressView*>();
        auto* books = window->findChild<QComboBox*>(QStringLiteral("mPopUpButton"));
        if (!view || !books)
            return ModalLoop::stop(window, DialogResult::Cancel);
        settle(view);
        books->setCurrentIndex(ADDRBOOK_LOCAL);
        Q_EMIT books->activated(ADDRBOOK_LOCAL);
        settle(view);
        int row = -1;
        const auto rows = view->addressesList()->rows();
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[i]->strShowName() == QStringLiteral("Bernd Kurz"))
                row = i;
        if (row < 0)
            return ModalLoop::stop(window, DialogResult::Cancel);
        view->addressesList()->selectionModel()->select(view->addressesList()->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Q_EMIT view->addressesList()->itemClickedInTable(view->addressesList());
        QTest::mouseClick(view->button("mToButton"), Qt::LeftButton);
        chosen = true;
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
    });
    QTest::mouseClick(editor->calDetailView()->toButton(), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(editor->calDetailView()->toField()->getContactsCount(), 1u);
    ASSERT_TRUE(TwoUsers::saveAndClose(editor, true));

    ASSERT_TRUE(waitFor([&] { return f.withSubject(f.berndIn, QStringLiteral("Picked from the book")).size() == 1; }, 20000));
    const auto meeting = f.withSubject(f.annaCal, QStringLiteral("Picked from the book"));
    ASSERT_EQ(meeting.size(), 1u);
    EXPECT_NE(f.property(meeting[0], kAttendeesProperty).indexOf("bernd"), -1);
}
