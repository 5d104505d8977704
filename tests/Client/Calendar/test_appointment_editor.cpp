// The appointment window against the development server: a new appointment in several calendars,
// what the window takes for new appointments, saves that cannot store, calendars the user may only
// read or that refuse a copy, the body with its attachments, and dates a record cannot hold.
#include "Calendar/EditorServerFixture.h"
#include "QVAPI/connection/Operations.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "DevServer/ArchiveRights.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "support/TestPaths.h"
#include "Client/AccountRecords.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace editor_server_fixture;

// A meeting sent into three calendars at once must give one entry in each, but only one job on the
// server and only one record marked as the original invitation. If the copies went out too, bernd
// would get the same meeting three times.
TEST(AppointmentEditor, ThreeChosenCalendarsGiveThreeEntriesAndOneInvitation)
{
    EditorServer e;
    const QString teamA = e.s.makeFolder(QStringLiteral("teamA"));
    const QString teamB = e.s.makeFolder(QStringLiteral("teamB"));
    // The shortcuts below anna's calendar are what bring the team folders into the store-in list.
    // The row count checked later is therefore 3: her own calendar and these two.
    ASSERT_GT(e.s.account.records().createShortcutArchive(e.cal, -1, teamA, QStringLiteral("Team A"), 5), 0);
    ASSERT_GT(e.s.account.records().createShortcutArchive(e.cal, -1, teamB, QStringLiteral("Team B"), 5), 0);

    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    ASSERT_TRUE(view->isInvitation());
    view->calDetailView()->subject()->setText(QStringLiteral("Planung"));
    typeInvitees(view, QStringLiteral("bernd@qorvel.test"));
    int rows = 0;
    // The answer has to be queued before the send starts, because the store-in dialog opens in the
    // middle of it and holds the modal loop until someone answers.
    ModalLoop::answerNextWith([&rows](QWidget* window) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
        auto* yes = window->findChild<QPushButton*>(QStringLiteral("IDS_YES"));
        // When a different window turns up, it is cancelled as well as reported. Returning without
        // ending it would leave its modal loop waiting for input that never comes.
        if (!list || !yes) {
            ADD_FAILURE() << "no store-in dialog";
            ModalLoop::stop(window, DialogResult::Cancel);
            return;
        }
        rows = list->count();
        list->selectAll();
        QTest::mouseClick(yes, Qt::LeftButton);
    });
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->sendMessage(done); }));
    EXPECT_EQ(rows, 3);
    // The size is asserted before the first element is read, so a calendar that got no copy ends
    // the test with its folder name instead of reading past an empty list.
    for (const QString& folder : {e.cal, teamA, teamB}) {
        const auto stored = e.entries(folder);
        ASSERT_EQ(stored.size(), 1u) << qPrintable(folder);
        EXPECT_EQ(recordOf(stored[0].second).SendTime(), uint32_t(kMonday9)) << qPrintable(folder);
    }
    // Only the first copy goes out as a meeting request.
    EXPECT_EQ(e.jobCount(), 1u);
    EXPECT_TRUE(recordOf(e.entries(e.cal)[0].second).Invite().InvOriginal());
    EXPECT_FALSE(recordOf(e.entries(teamA)[0].second).Invite().InvOriginal());
}

// The window derives its form from the time span as well as from the kind. A span of 86399
// seconds, one second short of a day, ticks all-day even though it starts at 09:00, and an
// anniversary loses the toolbar items for recurrence and invitation.
TEST(AppointmentEditor, NewWindowTakesTheRangeAndTheKind)
{
    EditorServer e;
    struct Case
    {
        // The span is in seconds and the expected duration in whole minutes: 90 * 60 gives 90, and
        // 86399 / 60 gives 1439, with the remaining 59 seconds dropped.
        int32_t span;
        uint32_t flags;
        int32_t duration;
        bool allDay, recurrenceItem, inviteItem;
    };
    const Case cases[] = {
        {90 * 60, 0, 90, false, true, true},
        {86399, 0, 1439, true, true, true},
        {86399, AppointmentKind::Anniversary, 1439, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + c.span, c.flags);
        CMessageCalendarDetailView* form = doc->editorView()->calDetailView();
        EXPECT_EQ(form->duration(), c.duration);
        EXPECT_EQ(form->allDay()->isChecked(), c.allDay);
        const QStringList items = doc->toolbarDefaultItemIdentifiers(nullptr);
        EXPECT_EQ(items.contains(QStringLiteral("DLG_CALENDAREDIT_RECURRENCE")), c.recurrenceItem);
        EXPECT_EQ(items.contains(QStringLiteral("DLG_CALENDAREDIT_INVITE")), c.inviteItem);
        // None of the cases has a stored entry behind its window yet, so there is nothing a Delete
        // item could act on.
        EXPECT_FALSE(items.contains(QStringLiteral("DLG_CALENDAREDIT_DELETE")));
        doc->finalizeDocument();
    }
}

// The folder of the calendar is removed between opening the window and saving. The save must
// report failure through its callback and a message, and leave the window in a state from which
// the user can try again.
TEST(AppointmentEditor, ASaveThatCannotStoreKeepsTheWindowAndSaysSo)
{
    EditorServer e;
    const QString gone = e.s.makeFolder(QStringLiteral("gone"));
    auto doc = e.openNew(gone, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Bleibt"));
    // The change is marked here explicitly, so that the check of modified() after the save shows
    // whether the failed save wrongly cleared the mark.
    view->setModified(true);
    // The calendar went away while the window was open.
    ASSERT_TRUE(QDir(e.s.store().localPath(gone).value_or(QStringLiteral("/nonexistent"))).removeRecursively());
    QString shown;
    // The box is answered with OK and its text is kept in shown. It has to be armed before the
    // save, which does not finish until the box is closed.
    answerMessageBoxWith(&shown, DialogResult::OK);
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    // A calendar that no longer exists is reported with the text for missing rights. The next test
    // covers the other message, for a question that got no answer.
    EXPECT_EQ(shown, DialogKit::text("IDS_NOTSUFFICIENT_RIGHTS"));
    EXPECT_TRUE(doc->window()->isVisible());
    // The window must take input again after the failure. A save that left it disabled would keep
    // the typed text on screen but out of the user's reach.
    EXPECT_TRUE(doc->window()->isEnabled());
    EXPECT_TRUE(view->modified());
    EXPECT_EQ(view->calDetailView()->subject()->text(), QStringLiteral("Bleibt"));
    doc->finalizeDocument();
}

// A lost connection and a refusal must not be confused. When the rights question gets no answer,
// the user reads that the save failed, not that the calendar may not be written.
TEST(AppointmentEditor, ASaveWhoseRightsQuestionGoesUnansweredSaysTheSaveFailed)
{
    EditorServer e;
    auto doc = e.openNew(QString(), kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Bleibt"));
    view->setModified(true);
    // The connection goes at the question whether the calendar may be written.
    e.s.ts.drops().watch(DevDropRule{1, op::EffectiveRights, {}, DevDropRule::Moment::Before});
    QString shown;
    answerMessageBoxWith(&shown, DialogResult::OK);
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    // This proves that the connection really went at the rights question. Without it, a save
    // failing for some other reason could pass the test.
    EXPECT_TRUE(e.s.ts.drops().fired());
    EXPECT_EQ(shown, DialogKit::text("IDS_CAL_SAVE_FAILED")) << "an unanswered question is no refusal";
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_TRUE(view->modified());
    doc->finalizeDocument();
}

// A stored appointment in a calendar the user may only read: the save asks for another calendar and
// stores a new entry there; Cancel there stores nothing and keeps the window.
TEST(AppointmentEditor, ReadOnlyCalendarSendsTheUserToTheChooser)
{
    EditorServer e;
    // bernd's calendar does not exist on the development server yet, so the folder and then the
    // archive in it are made by hand. The rights are written into the archive's local directory
    // and therefore need it to exist.
    const QString berndRoot = e.s.store().userFolder(SessionServer::kBerndId);
    ASSERT_TRUE(e.s.store().makeFolder(berndRoot));
    DevArchives::createArchive(e.s.store(), e.s.store().localPath(berndRoot).value_or(QString()), QStringLiteral("cal"));
    const QString bernd = berndRoot + QStringLiteral("cal");
    const QString berndLocal = e.s.store().localPath(bernd).value_or(QString());
    ASSERT_TRUE(DevArchiveRights::write(berndLocal, {{SessionServer::kAnnaId, DevArchiveRights::kRead}}));
    const TSendRec stored = writeEntry(e, bernd, QByteArrayLiteral("Bernds Termin"));
    // The record number is kept so that the original can be read again at the end, after anna's
    // copy was stored elsewhere.
    const int32_t n = int32_t(stored.recno());

    std::unique_ptr<CDocumentCalendar> opened = openStored(e, stored, bernd);
    CDocumentCalendar& doc = *opened;
    // An entry from an ordinary calendar must not open as a timer. The test of the timer folder
    // below checks the opposite case.
    EXPECT_FALSE(doc.flags() & AppointmentKind::Timer);
    CMessageViewCalendarEditor* view = doc.editorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->calDetailView()->subject()->text(), QStringLiteral("Bernds Termin"));
    view->calDetailView()->subject()->setText(QStringLiteral("Meine Kopie"));

    bool chooserShown = false;
    // The chooser is recognised by the archive tree inside it. Any other box, such as a plain
    // error message, leaves chooserShown false and is cancelled all the same.
    ModalLoop::answerNextWith([&chooserShown](QWidget* window) {
        chooserShown = window->findChild<CArchiveTree*>() != nullptr;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(e.entries(e.cal).empty());

    // The second save on the same window shows that the cancelled one left it usable. This time
    // the handler picks anna's own calendar and confirms.
    ModalLoop::answerNextWith([&e](QWidget* window) {
        CArchiveTree* tree = window->findChild<CArchiveTree*>();
        EXPECT_NE(tree, nullptr);
        if (tree) {
            // The tree fills while the dialog is already open, so the selection waits for the
            // loading to end. A path chosen earlier might not have its node yet.
            EXPECT_TRUE(waitFor([tree] { return !tree->loading().isBusy(); }, 10000));
            tree->selectByPath(e.cal, true);
        }
        auto* ok = window->findChild<QPushButton*>(QStringLiteral("IDS_OK"));
        // The button is waited for as well, because a click on a disabled button does nothing and
        // the dialog would stay open. If it never becomes enabled, the dialog is cancelled below.
        EXPECT_TRUE(ok && waitFor([ok] { return ok->isEnabled(); }, 10000));
        if (ok && ok->isEnabled())
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            ModalLoop::stop(window, DialogResult::Cancel);
    });
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    const auto mine = e.entries(e.cal);
    ASSERT_EQ(mine.size(), 1u);
    TSendRec copy = recordOf(mine[0].second);
    QString subject;
    GetSRSubjectUnicode(&copy, subject);
    EXPECT_EQ(subject, QStringLiteral("Meine Kopie"));
    // The original must still be in bernd's calendar under its old number and with its old start:
    // the save made a new entry and did not move his.
    EXPECT_EQ(recordOf(e.s.store().readRecord(berndLocal, 34, n).value_or(QByteArray())).SendTime(), uint32_t(kMonday9));
    doc.finalizeDocument();
}

// The body with a text module and an attachment is stored as HTML beside the attachment, a new
// appointment is private, and the stored entry opens again with both.
TEST(AppointmentEditor, BodyTextModuleAndAttachmentAreStoredAndComeBack)
{
    EditorServer e;
    // The dialog for text modules is replaced by a function that inserts its text at once, so no
    // window opens. The bold markup lets the test see that the module reaches the stored HTML.
    CMessageViewCalendarEditor::textModuleDialog() = [](QWidget*, std::function<void(const QString&, bool)> insert) {
        insert(QStringLiteral("<b>Tagesordnung</b>"), true);
    };
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Besprechung"));
    auto* text = qobject_cast<QTextEdit*>(view->body()->widget());
    ASSERT_NE(text, nullptr);
    // The ampersand is there to test the escaping: it must be stored as &amp; in the HTML and come
    // back as a plain & when the entry is opened again.
    text->insertPlainText(QStringLiteral("Raum & Zeit\n"));
    EXPECT_TRUE(view->onOpenTextModules());
    // The hook is static and shared by all editor windows of the process. Left in place, it would
    // outlive this test and answer for others.
    CMessageViewCalendarEditor::textModuleDialog() = nullptr;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("agenda.txt"));
    {
        // The block ends the life of the QFile, which flushes and closes it. Otherwise the text
        // could still sit in the write buffer when the file is attached.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Punkt 1\n");
    }
    view->addAttachmentFiles({file});
    EXPECT_EQ(view->attachmentList()->count(), 1u);
    EXPECT_TRUE(view->modified());
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));

    const auto stored = e.entries(e.cal);
    ASSERT_EQ(stored.size(), 1u);
    const TSendRec r = recordOf(stored[0].second);
    EXPECT_TRUE(r.Options() & SR_OPT_HAS_ATTACHMENTS);
    EXPECT_TRUE(r.ScheduleReminderOffset().Private());
    const QByteArray html = propertyOf(e, r, PROP_HTML);
    EXPECT_TRUE(html.contains("Raum &amp; Zeit")) << html.constData();
    EXPECT_TRUE(html.contains("Tagesordnung")) << html.constData();

    // The entry is opened from the record read back from the server, in a second document, so what
    // it shows comes from storage and not from the first window.
    auto again = openStored(e, r, e.cal);
    CMessageViewCalendarEditor* reopened = again->editorView();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->attachmentList()->count(), 1u);
    auto* body = qobject_cast<QTextEdit*>(reopened->body()->widget());
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->toPlainText().contains(QStringLiteral("Raum & Zeit"))) << qPrintable(body->toPlainText());
    auto* type = qobject_cast<QComboBox*>(ViewCustom::viewWithTag(reopened->optionsView(), 205));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->currentIndex(), 1);
    // Filling the fields from a stored entry must not count as a change by the user.
    EXPECT_FALSE(reopened->modified());
    again->finalizeDocument();
    doc->finalizeDocument();
}

// The collision question's "do not show again" is kept and the next collision is not asked about.
TEST(AppointmentEditor, CollisionQuestionCanBeTurnedOff)
{
    EditorServer e;
    // Answers left over from an earlier test would be given to this test's first box, so the queue
    // is emptied first.
    ModalLoop::clearAnswers();
    // Each call saves a new appointment in the same hour of the same calendar. The first finds the
    // hour free, and the later ones collide with what is already there.
    const auto save = [&e](const QString& subject) {
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
        CMessageViewCalendarEditor* view = doc->editorView();
        view->calDetailView()->subject()->setText(subject);
        const bool ok = EditorServer::finish([view](auto done) { view->onFileSave(done); });
        doc->finalizeDocument();
        return ok;
    };
    ASSERT_TRUE(save(QStringLiteral("Erster")));
    QString asked;
    // The handler keeps the question's text, ticks the check box and answers OK, which stores the
    // colliding appointment and also keeps the choice. The question appears only if the setting
    // was still off at the start.
    ModalLoop::answerNextWith([&asked](QWidget* box) {
        if (auto* view = box->findChild<CMessageTextView*>())
            asked = view->text();
        if (auto* check = box->findChild<QCheckBox*>())
            check->setChecked(true);
        ModalLoop::stop(box, DialogResult::OK);
    });
    EXPECT_TRUE(save(QStringLiteral("Zweiter")));
    EXPECT_EQ(asked, DialogKit::text("IDS_CALENTRY_OVERWRITE"));
    EXPECT_NE(GetProfileInt32("MessageEditor\\CalendarSettings", "NoQueryOverwrite", 0), 0);
    // No box this time: the answer stays unused.
    bool askedAgain = false;
    // This answer is a trap: it runs only if a box opens. Should the question come back, the test
    // fails on askedAgain instead of hanging in the modal loop.
    ModalLoop::answerNextWith([&askedAgain](QWidget* box) {
        askedAgain = true;
        ModalLoop::stop(box, DialogResult::OK);
    });
    EXPECT_TRUE(save(QStringLiteral("Dritter")));
    EXPECT_FALSE(askedAgain);
    // clearAnswers returns true when an answer was still waiting, which confirms from the other
    // side that no box took it.
    EXPECT_TRUE(ModalLoop::clearAnswers());
    EXPECT_EQ(e.entries(e.cal).size(), 3u);
}

// An entry of the automation-timer folder opens as a timer.
TEST(AppointmentEditor, TimerFolderEntryOpensAsATimer)
{
    EditorServer e;
    const QString timers = e.s.account.specialArchive(SpecialArchive::AutomationTimers);
    const QString parent = timers.left(timers.lastIndexOf(QLatin1Char('\\')) + 1);
    ASSERT_TRUE(e.s.store().makeFolder(parent));
    DevArchives::createArchive(e.s.store(), e.s.store().localPath(parent).value_or(QString()),
                               timers.mid(parent.size()));
    const TSendRec stored = writeEntry(e, timers, QByteArrayLiteral("Nachtlauf"));
    auto doc = openStored(e, stored, timers);
    ASSERT_NE(doc->editorView(), nullptr);
    // The record is written with the same helper as the entry in bernd's calendar, which did not
    // open as a timer. The folder is what makes the difference, and both the document and its view
    // must carry the flag.
    EXPECT_TRUE(doc->flags() & AppointmentKind::Timer);
    EXPECT_TRUE(doc->editorView()->calViewFlags() & AppointmentKind::Timer);
    doc->finalizeDocument();
}

// Dates a record cannot hold (before 1970, after 2105) are refused with a message at the save; the
// window keeps them and nothing is stored.
TEST(AppointmentEditor, DatesARecordCannotHoldAreRefusedAtTheSave)
{
    // A record holds its times as unsigned 32-bit seconds since 1970, so 1900 would be negative
    // and 2107 lies past the end of the range. The second case has a valid start, which shows that
    // the end is checked on its own.
    const struct
    {
        const char* name;
        QDate start, stop;
    } cases[] = {
        {"start and end in 1900", QDate(1900, 12, 5), QDate(1900, 12, 5)},
        {"end in 2107", QDate(2027, 1, 11), QDate(2107, 1, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh server, so that the check for an empty calendar speaks for this
        // case alone.
        EditorServer e;
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
        CMessageViewCalendarEditor* view = doc->editorView();
        view->calDetailView()->subject()->setText(QStringLiteral("Far away"));
        view->calDetailView()->setStartDate(QDateTime(c.start, QTime(9, 0)));
        view->calDetailView()->setEndDate(QDateTime(c.stop, QTime(10, 0)));
        view->setModified(true);
        QString shown;
        answerMessageBoxWith(&shown, DialogResult::OK);
        EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
        EXPECT_EQ(shown, DialogKit::text("IDS_CAL_DATE_OUT_OF_RANGE"));
        EXPECT_TRUE(e.entries(e.cal).empty());
        EXPECT_TRUE(doc->window()->isVisible());
        // The form must keep the year as entered. Moving it silently into the valid range would
        // hide from the user what was refused.
        EXPECT_EQ(view->calDetailView()->startDay().year(), c.start.year());
        doc->finalizeDocument();
    }
}

// A stop time typed into its box follows the rules of one chosen from the list: the duration beside
// it follows at once, and a time before the start counts on the next day, which the stop date and
// the duration show before anything is stored. Typed and saved without leaving the box, the typed
// time is the one stored.
TEST(AppointmentEditor, ATypedStopTimeShowsItsDurationAndIsTheOneStored)
{
    // All cases start at 15:00. 14:00 lies 60 minutes before that, so it counts on the next day:
    // 1440 - 60 = 1380 minutes, or 23 hours. 16:45 gives 105 minutes and 17:15 gives 135, both on
    // the same day.
    const struct
    {
        const char* typed;
        bool leaveBox;
        int32_t duration;  // minutes
        int stopDayOffset;
    } cases[] = {
        {"14:00", true, 23 * 60, 1},
        {"16:45", true, 105, 0},
        {"17:15", false, 135, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EditorServer e;
        const int32_t start = kMonday9 + 6 * kOneHour;  // 15:00
        auto doc = e.openNew(e.cal, start, start + kOneHour, 0);
        // The window is shown because focus and the Tab key, on which this test depends, need a
        // visible window.
        doc->window()->show();
        CMessageViewCalendarEditor* view = doc->editorView();
        view->calDetailView()->subject()->setText(QStringLiteral("Typed end"));
        QLineEdit* stop = view->calDetailView()->stopTime()->lineEdit();
        stop->setFocus();
        // The time already in the box is selected so that the typed one replaces it instead of
        // being added to it.
        stop->selectAll();
        QTest::keyClicks(stop, QString::fromLatin1(c.typed));
        // Leaving the box with Tab is what makes the form take over the typed text. The case
        // without it goes straight to the save, which must then read the box itself.
        if (c.leaveBox) {
            QTest::keyClick(stop, Qt::Key_Tab);
            // The expected text is built from the start as minutes of the day, 15 * 60 = 900, and
            // the duration, so the box must show the typed time together with its new duration.
            EXPECT_EQ(view->calDetailView()->stopTime()->currentText(), AppointmentFormRules::stopBoxText(15 * 60, c.duration));
            EXPECT_EQ(view->calDetailView()->stopDay(), QDate(2027, 1, 11).addDays(c.stopDayOffset));
            if (c.stopDayOffset) {
                doc->window()->resize(900, 620);
                QDir().mkpath(qorvelArtefactDir());
                EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_typed_stop.png")));
            }
        }
        ASSERT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
        const auto stored = e.entries(e.cal);
        ASSERT_EQ(stored.size(), 1u);
        const TSendRec r = recordOf(stored[0].second);
        EXPECT_EQ(r.SendTime(), uint32_t(start));
        // The stop is stored in seconds. For 17:15 that is 135 * 60 = 8100 seconds after the
        // start, and for 14:00 it is 82800, which falls on the next day.
        EXPECT_EQ(r.StopTime(), uint32_t(start + c.duration * 60));
        doc->finalizeDocument();
    }
}

// Two calendars chosen and one refuses its copy: the message names the one that refused, the
// appointment is saved in the other, and saving again changes that appointment rather than storing
// a second one.
TEST(AppointmentEditor, ACalendarThatRefusesItsCopyIsNamedAndASecondSaveMakesNoDuplicate)
{
    EditorServer e;
    const QString team = e.s.makeFolder(QStringLiteral("team"));
    ASSERT_GT(e.s.account.records().createShortcutArchive(e.cal, -1, team, QStringLiteral("Team A"), 5), 0);
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    doc->window()->show();
    view->calDetailView()->subject()->setText(QStringLiteral("Zweimal"));
    ModalLoop::answerNextWith([&e, team](QWidget* window) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
        auto* yes = window->findChild<QPushButton*>(QStringLiteral("IDS_YES"));
        if (!list || !yes) {
            ADD_FAILURE() << "no store-in dialog";
            ModalLoop::stop(window, DialogResult::Cancel);
            return;
        }
        // Both calendars are chosen while the team's folder still exists, and it is removed before
        // Yes is clicked. The dialog can therefore list it, and only the writing of its copy
        // fails.
        list->selectAll();
        // The team's calendar goes away while the user chooses.
        EXPECT_TRUE(QDir(e.s.store().localPath(team).value_or(QStringLiteral("/nonexistent"))).removeRecursively());
        QTest::mouseClick(yes, Qt::LeftButton);
    });
    QString shown;
    // This second answer waits behind the first: the store-in dialog takes the one above, and the
    // message about the refused copy takes this one. Swapping the two would give each window the
    // wrong handler.
    ModalLoop::answerNextWith([&shown](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            shown = text->text();
        window->resize(std::max(window->width(), 420), window->height());
        QDir().mkpath(qorvelArtefactDir());
        window->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_saved_partly.png"));
        ModalLoop::stop(window, DialogResult::OK);
    });
    // The save reports failure although one calendar did take the appointment, so the window stays
    // open with the message.
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    // Here nothing may be left in the queue: both the store-in dialog and the message must have
    // appeared.
    EXPECT_FALSE(ModalLoop::clearAnswers());
    // The message has a %@ placeholder, so only the part before it can be compared literally. The
    // name of the calendar that refused is looked for separately.
    EXPECT_TRUE(shown.startsWith(DialogKit::text("IDS_CAL_SAVE_PARTLY").section(QStringLiteral("%@"), 0, 0))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Team A"))) << qPrintable(shown);
    EXPECT_TRUE(doc->window()->isVisible());
    // The appointment is stored in anna's calendar, so the window counts as saved even though the
    // result was false.
    EXPECT_FALSE(view->modified());
    ASSERT_EQ(e.entries(e.cal).size(), 1u);

    // Changed and saved again: still one appointment, with the change.
    view->calDetailView()->subject()->setText(QStringLiteral("Einmal"));
    view->setModified(true);
    bool asked = false;
    // Another trap for an unwanted dialog: the window now belongs to the stored appointment, so
    // the second save must not ask again where to store it.
    ModalLoop::answerNextWith([&asked](QWidget* window) {
        asked = true;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_FALSE(asked);
    ModalLoop::clearAnswers();
    const auto stored = e.entries(e.cal);
    ASSERT_EQ(stored.size(), 1u);
    TSendRec r = recordOf(stored[0].second);
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    EXPECT_EQ(subject, QStringLiteral("Einmal"));
    doc->finalizeDocument();
}

// F10 in the appointment window saves the appointment and closes the window, from whichever field
// has the focus.
TEST(AppointmentEditor, F10SavesAndCloses)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    doc->window()->show();
    doc->window()->activateWindow();
    // The key presses depend on the focus, which a field only really holds in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->location()->setFocus();
    QTest::keyClicks(view->calDetailView()->location(), QStringLiteral("Raum 2"));
    // The key goes to the field and not to the window, so the test covers a shortcut that has to
    // work while a line edit has the focus.
    QTest::keyClick(view->calDetailView()->location(), Qt::Key_F10);
    // A key press hands back no result, so the closing of the window is the sign that the save has
    // ended.
    ASSERT_TRUE(waitFor([&] { return !doc->window()->isVisible(); }, 20000));
    ASSERT_EQ(e.entries(e.cal).size(), 1u);
    EXPECT_EQ(recordOf(e.entries(e.cal)[0].second).SendTime(), uint32_t(kMonday9));
}
