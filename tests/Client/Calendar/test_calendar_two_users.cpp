// Appointments and meetings between two users, anna and bernd, each with a session of their own on one
// development server: anna works in the main view's calendar and the appointment window, bernd in the
// invitation window and his calendar pane; each road checks both users' stored records and the
// iCalendar sent, read by independent readers.
#include "MainViewFixture.h"
#include "Settle.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/ClientEditorViews/TaskViewer.h"
#include "Client/ClientContentViews/TaskGrid.h"
#include "Client/MainViewPanes.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/Calendar/CalendarViewDay.h"
#include "Client/Calendar/CalendarViewDayGridView.h"
#include "Client/Calendar/CalendarViewDayLayout.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientEditorViews/InvitationWindows.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogSharedCalendars.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/MainViewWindows.h"
#include "DevServer/Jobs.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/ICalendarReaders.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "DevServer/Reminders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QAbstractButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace {

// 2027-01-11 09:00 server time (CET), a Monday.
constexpr int32_t kMonday9 = 1799658000;
constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;
constexpr uint32_t kPrivateBit = 1u << 29;

TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

QString subjectOf(TSendRec r)
{
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    return subject;
}

struct CetZone
{
    LocalZoneScope zone{"CET"};
};

// anna's main view on her calendar, the appointment windows installed for her session, and bernd
// logged on beside her.
struct TwoUsers : CetZone, MainViewFixture
{
    CAccount bernd;
    MainViewWindows savedWindows = MainViewWindows::installed();
    QString annaCal, annaIn, berndCal, berndIn;

    TwoUsers()
    {
        CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
            auto* field = new CContactTokenField(parent);
            field->setAccount(&s.account);
            return field;
        };
        InstallAppointmentWindows([this] { return &s.account; });
        // The roads meet no overlap question: their times are apart.
        WriteProfileInt32("MessageEditor\\CalendarSettings", "NoQueryOverwrite", 1);
        annaCal = special(SpecialArchive::Calendar);
        annaIn = inbox();
        berndCal = s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("cal");
        berndIn = s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("in");
        bernd.setServerPort(s.ts.port());
        std::optional<LogonMessage> message;
        EXPECT_TRUE(bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &message));
    }
    ~TwoUsers()
    {
        ModalLoop::clearAnswers();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->findChild<CMessageViewCalendarEditor*>())
                w->hide();
        MainViewWindows::installed() = savedWindows;
        CEditContactView::tokenFieldFactory() = {};
    }

    std::vector<std::pair<int32_t, TSendRec>> records(const QString& folder)
    {
        std::vector<std::pair<int32_t, TSendRec>> out;
        for (const auto& [n, bytes] : s.store().records(s.store().localPath(folder).value_or(QString()), 34))
            out.emplace_back(n, recordOf(bytes));
        return out;
    }
    // The records of the folder with the subject (deleted ones left out, as the server lists them).
    std::vector<TSendRec> withSubject(const QString& folder, const QString& subject)
    {
        std::vector<TSendRec> out;
        for (const auto& [n, r] : records(folder))
            if (subjectOf(r) == subject && (r.Status() & 0xC00) != 0xC00)
                out.push_back(r);
        return out;
    }
    QByteArray property(const TSendRec& r, int32_t number)
    {
        TSendRec copy = r;
        const QString item = QString::fromLatin1(_getstrbyid(copy.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
        const DevPropertyMap props =
            DevPropertyFile::load(DevPropertyFile::forLocalPath(s.store().localPath(item).value_or(QString())))
                .value_or(DevPropertyMap());
        const auto it = props.find(number);
        return it == props.end() ? QByteArray() : it->second.bytes;
    }
    // The iCalendar texts of the jobs sent so far, in order.
    std::vector<QByteArray> sentCalendars()
    {
        std::vector<QByteArray> out;
        for (const DevReceivedJob& job : s.ts.server().jobs().receivedJobs()) {
            const QString stem = job.name.section(QLatin1Char('.'), 0, 0);
            const DevPropertyMap props =
                DevPropertyFile::load(job.folder + QLatin1Char('/') + stem + QStringLiteral(".0tx")).value_or(DevPropertyMap());
            if (props.count(41))
                out.push_back(props.at(41).bytes);
        }
        return out;
    }

    // The flags of the attendee of the meeting's list whose address starts with the text; 0 for none.
    uint32_t attendeeFlags(const TSendRec& meeting, const char* address)
    {
        for (const QByteArray& line : property(meeting, kAttendeesProperty).split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(',');
            if (parts.size() >= 4 && parts[0].contains(address))
                return parts[parts.size() - 2].toUInt(nullptr, 16);
        }
        return 0;
    }
    // bernd's newest notice of the command (4 update, 5 cancellation) in his in-box, once more than
    // `skip` of them arrived.
    std::optional<TSendRec> noticeFor(unsigned command, size_t skip = 0)
    {
        std::vector<TSendRec> found;
        for (const auto& [n, r] : records(berndIn))
            if (r.Invite().InvRequest() && r.Invite().InvCommand() == command)
                found.push_back(r);
        if (found.size() <= skip)
            return std::nullopt;
        return found.back();
    }
    // A window of bernd's on a record of his in-box, its pane showing it.
    template <class W>
    std::unique_ptr<W> berndOpens(const TSendRec& record)
    {
        MessageViewerHost host;
        host.account = bernd.getApiAccount();
        host.deleteEntry = [](const QString&, int32_t, uint32_t, std::function<void(bool)> done) { done(true); };
        host.queryDeleteEntry = [] { return false; };
        auto* preview = new CMessageViewPreview;
        preview->setSession(&bernd);
        auto window = std::make_unique<W>(host, preview);
        bool shown = false;
        const auto connection = QObject::connect(preview, &CMessageViewPreview::itemShown, [&shown] { shown = true; });
        if constexpr (std::is_same_v<W, CDocumentCalendarNotify>)
            window->openCalendarNotifyViewer(record, berndIn);
        else
            window->openCalendarInviteViewer(record, berndIn);
        EXPECT_TRUE(waitFor([&] { return shown && preview->isIdle(); }, 10000));
        QObject::disconnect(connection);
        return window;
    }
    // Runs one of the window's answers to its end; whether it was given.
    bool berndAnswers(CDocumentCalendarAnswerBase& window, void (CDocumentCalendarAnswerBase::*answer)())
    {
        // Whatever the answer asks (the overlap with his calendar, the reminder) he answers with the
        // default button.
        for (int i = 0; i < 3; ++i)
            ModalLoop::answerNextWith([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
        std::optional<bool> given;
        const auto connection =
            QObject::connect(&window.pane()->answers(), &CPreviewAnswers::answerFinished, [&given](bool ok) { given = ok; });
        (window.*answer)();
        const bool ended = waitFor([&] { return given.has_value(); }, 20000);
        QObject::disconnect(connection);
        ModalLoop::clearAnswers();
        return ended && given.value_or(false) && waitFor([&] { return !window.pane()->answers().isAnswering(); }, 10000);
    }

    // anna sends bernd a single meeting from the appointment window; his invitation once it arrived.
    std::optional<TSendRec> annaInvitesBernd(const QString& subject, int32_t start, int32_t stop)
    {
        MainViewWindows::installed().startNewCalendar(annaCal, start, stop, AppointmentKind::Meeting, false);
        if (!waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000))
            return std::nullopt;
        CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
        QTest::keyClicks(editor->calDetailView()->subject(), subject);
        auto* field = dynamic_cast<CContactTokenField*>(editor->calDetailView()->toField());
        if (!field)
            return std::nullopt;
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("bernd"));
        if (!TwoUsers::saveAndClose(editor, true)
            || !waitFor([&] { return withSubject(berndIn, subject).size() == 1; }, 20000))
            return std::nullopt;
        return withSubject(berndIn, subject)[0];
    }

    // The main view on anna's calendar, its pane on the day.
    CCalendarDayFrame* showCalendar(const QDate& day)
    {
        if (!view) {
            build(2);
            // As the application does once the main view is up: server events reach the view.
            s.account.initNotification(view);
            EXPECT_TRUE(selectFolder(annaCal));
        }
        auto* pane = dynamic_cast<CCalendarDayFrame*>(view->subViewGrid()->calendarView());
        EXPECT_NE(pane, nullptr);
        if (pane) {
            EXPECT_TRUE(showDay(*pane, day));
        }
        return pane;
    }
    static bool showDay(CCalendarDayFrame& pane, const QDate& day)
    {
        const int before = pane.loadsDone();
        pane.setDayViewDate(QDateTime(day, QTime(12, 0)));
        return waitFor([&] { return pane.loadsDone() > before; }, 10000);
    }
    static QStringList shownSubjects(const CCalendarDayFrame& pane, bool ownOnly = true)
    {
        QStringList out;
        for (const auto& e : pane.arrEntries().entries())
            if (!ownOnly || e->archiveID() == 0)
                out << subjectOf(e->getSendRec());
        return out;
    }
    static CCalendarEntryDay* shownEntry(const CCalendarDayFrame& pane, const QString& subject)
    {
        for (const auto& e : pane.arrEntries().entries())
            if (e->archiveID() == 0 && subjectOf(e->getSendRec()) == subject)
                return e.get();
        return nullptr;
    }

    // The appointment window that is open and shown; null when none is.
    static CMessageViewCalendarEditor* openEditor()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* editor = w->findChild<CMessageViewCalendarEditor*>())
                    return editor;
        return nullptr;
    }
    // Saves the editor's appointment as Save and Close does; the store-in question takes the own
    // calendar (its first row).
    static bool saveAndClose(CMessageViewCalendarEditor* editor, bool send = false)
    {
        ModalLoop::answerNextWith([](QWidget* window) {
            auto* list = window->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
            auto* yes = window->findChild<QPushButton*>(QStringLiteral("IDS_YES"));
            if (!list || !yes) {
                ModalLoop::stop(window, DialogResult::Cancel);
                return;
            }
            list->clearSelection();
            list->item(0)->setSelected(true);
            QTest::mouseClick(yes, Qt::LeftButton);
        });
        std::optional<bool> result;
        if (send)
            editor->sendMessage([&result](bool ok) { result = ok; });
        else
            editor->onFileSave([&result](bool ok) { result = ok; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
        ModalLoop::clearAnswers();
        const bool ok = result.value_or(false);
        if (ok)
            editor->window()->close();
        return ok;
    }
    // Triggers the pane's context-menu command on the entry, as the user's right click does.
    static void menuCommand(CCalendarDayFrame& pane, CCalendarEntryDay* entry, const char* name)
    {
        std::unique_ptr<QMenu> menu(pane.contextMenu(entry, false));
        QAction* action = menu ? menu->findChild<QAction*>(QLatin1String(name)) : nullptr;
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Answers the series question of a delete with the occurrence or the whole series.
    static void answerSeriesQuestion(bool occurrence)
    {
        ModalLoop::answerNextWith([occurrence](QWidget* window) {
            auto* button = window->findChild<QRadioButton*>(QLatin1String(occurrence ? "mRadioDeleteSingle" : "mRadioDeleteSeries"));
            if (button)
                button->setChecked(true);
            QTest::keyClick(window, Qt::Key_Return);
        });
    }
};

// Sets the options tab's public/private pop-up, then shows the first tab again, as a user does.
void chooseType(CMessageViewCalendarEditor* editor, bool isPrivate)
{
    auto* tabs = editor->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    QComboBox* type = nullptr;
    for (QComboBox* box : editor->findChildren<QComboBox*>())
        if (box->findText(QStringLiteral("Private")) >= 0 && box->findText(QStringLiteral("Public")) >= 0)
            type = box;
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(isPrivate ? 1 : 0);
    tabs->setCurrentIndex(0);
}

}  // namespace

// Road 1: new appointments from the New menu, by a double click on free time and from the open
// editor; a public one stays public whichever tab shows at the save; the owner's own private entry
// shows its subject, opens, changes and goes.
TEST(CalendarTwoUsers, NewAppointmentsAreTheOwnersToOpenChangeAndDelete)
{
    TwoUsers f;
    const QDate day(2027, 1, 11);
    CCalendarDayFrame* pane = f.showCalendar(day);
    ASSERT_NE(pane, nullptr);

    // File › New Appointment: Public on the options tab, saved from the first tab.
    MainViewWindows::installed().startNewCalendar(f.annaCal, kMonday9, kMonday9 + kHour, 0, false);
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Public review"));
    chooseType(editor, false);
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    auto stored = f.withSubject(f.annaCal, QStringLiteral("Public review"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].ScheduleReminderOffset().raw & kPrivateBit);
    // Its stored iCalendar says the same.
    EXPECT_TRUE(f.property(stored[0], 41).contains("CLASS:PUBLIC\r\n"));
    // The server names anna as the entry's owner and creator.
    EXPECT_EQ(stored[0].Owner(), uint32_t(SessionServer::kAnnaId));
    EXPECT_EQ(stored[0].Creator(), uint32_t(SessionServer::kAnnaId));

    // A double click on free time at 14:00; the window offers it private, and it is saved so.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Public review")); }, 10000));
    QWidget* grid = pane->dayView()->grid();
    const int32_t cy = pane->dayView()->rowHeight();
    const int x = pane->dayView()->grid()->metrics().timeBarWidth + 40;
    const int32_t slot = 14 * 60 / CCalendarViewDayLayout::minutesPerSlot();
    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(x, slot * cy + cy / 2));
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(x, slot * cy + cy / 2));
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    editor = TwoUsers::openEditor();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Dentist"));
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    stored = f.withSubject(f.annaCal, QStringLiteral("Dentist"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].ScheduleReminderOffset().raw & kPrivateBit);
    EXPECT_TRUE(f.property(stored[0], 41).contains("CLASS:PRIVATE\r\n"));
    EXPECT_EQ(stored[0].SendTime(), uint32_t(kMonday9 + 5 * kHour));
    EXPECT_EQ(stored[0].Owner(), uint32_t(SessionServer::kAnnaId));

    // Her own private entry shows its subject and opens in the window; she changes it.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Dentist")); }, 10000));
    CCalendarEntryDay* dentist = TwoUsers::shownEntry(*pane, QStringLiteral("Dentist"));
    EXPECT_FALSE(dentist->isPrivateDisplay(uint32_t(SessionServer::kAnnaId)));
    TwoUsers::menuCommand(*pane, dentist, "IDM_CALENDAR_SHOW");
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    editor = TwoUsers::openEditor();
    EXPECT_EQ(editor->calDetailView()->subject()->text(), QStringLiteral("Dentist"));
    editor->calDetailView()->subject()->selectAll();
    QTest::keyClicks(editor->calDetailView()->subject(), QStringLiteral("Dentist, moved"));
    ASSERT_TRUE(TwoUsers::saveAndClose(editor));
    EXPECT_EQ(f.withSubject(f.annaCal, QStringLiteral("Dentist, moved")).size(), 1u);
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Dentist")).empty());

    // And deletes it from the pane: it goes from the pane at once and from the server's lists, also
    // after choosing another day and back.
    ASSERT_TRUE(waitFor([&] { return TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")); }, 10000));
    ModalLoop::answerNext(DialogResult::OK);
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Dentist, moved")).empty());
    EXPECT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Dentist, moved")); }, 10000));
    ASSERT_TRUE(TwoUsers::showDay(*pane, day.addDays(1)));
    ASSERT_TRUE(TwoUsers::showDay(*pane, day));
    EXPECT_FALSE(TwoUsers::shownSubjects(*pane).contains(QStringLiteral("Dentist, moved")));
    EXPECT_TRUE(TwoUsers::shownSubjects(*pane).contains(QStringLiteral("Public review")));
    saveArtefact(*f.window, QStringLiteral("calendar-two-users-day.png"));
}

// Road 2: weekly, monthly and yearly series with an end; one occurrence at 09:00 and one at 23:30
// deleted from the pane, one from the appointment window, a whole series; each is the one that goes,
// in the pane after a reload and in the update's EXDATE.
TEST(CalendarTwoUsers, DeletedOccurrencesAreTheChosenOnesEverywhere)
{
    TwoUsers f;
    const struct
    {
        const char* subject;
        int32_t start;  // server time
        unsigned type;  // 2 weekly, 3 monthly, 4 yearly
        QDate deleted;  // the occurrence deleted from the pane
        QDate kept;     // the occurrence before it, which stays
    } series[] = {
        {"Weekly 9", kMonday9, 2, QDate(2027, 1, 25), QDate(2027, 1, 18)},
        {"Weekly 2330", kMonday9 + 14 * kHour + 30 * 60, 2, QDate(2027, 1, 25), QDate(2027, 1, 18)},
        {"Monthly", kMonday9 + kHour, 3, QDate(2027, 3, 11), QDate(2027, 2, 11)},
        {"Yearly", kMonday9 + 13 * kHour + 30 * 60, 4, QDate(2029, 1, 11), QDate(2028, 1, 11)},
    };
    CCalendarDayFrame* pane = f.showCalendar(QDate(2027, 1, 11));
    ASSERT_NE(pane, nullptr);
    for (const auto& c : series) {
        SCOPED_TRACE(c.subject);
        MainViewWindows::installed().startNewCalendar(f.annaCal, c.start, c.start + 20 * 60, 0, false);
        ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
        CMessageViewCalendarEditor* editor = TwoUsers::openEditor();
        QTest::keyClicks(editor->calDetailView()->subject(), QString::fromLatin1(c.subject));
        {
            std::unique_ptr<CRecurrencePattern> rule = editor->currentMessage()->copyRecurrencePattern();
            rule->setRecurrenceType(c.type);
            rule->setInterval(1);
            const QDate start = DateCustom::dateWithQorvelTime(c.start).date();
            if (c.type == 2)
                rule->setDayOfWeekMask(1u << (start.dayOfWeek() % 7));
            if (c.type >= 3)
                rule->setDayOfMonth(unsigned(start.day()));
            if (c.type == 4)
                rule->setMonthOfYear(unsigned(start.month() - 1));
            rule->setEndDate(DateCustom::dateWithQorvelTime(c.start + 3 * 366 * kDay));
        }
        editor->calDetailView()->setRecurring(true);
        ASSERT_TRUE(TwoUsers::saveAndClose(editor));
        ASSERT_EQ(f.withSubject(f.annaCal, QString::fromLatin1(c.subject)).size(), 1u);

        // Delete › this occurrence on its day.
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.deleted));
        CCalendarEntryDay* entry = TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject));
        ASSERT_NE(entry, nullptr);
        TwoUsers::answerSeriesQuestion(true);
        ModalLoop::answerNext(DialogResult::OK);  // delete for good
        TwoUsers::menuCommand(*pane, entry, "IDM_CALENDAR_DELETE");
        ASSERT_TRUE(f.settled());
        ASSERT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)); }, 10000));
        // After a reload: that day has none, the one before keeps its own.
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.kept));
        EXPECT_NE(TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)), nullptr);
        ASSERT_TRUE(TwoUsers::showDay(*pane, c.deleted));
        EXPECT_EQ(TwoUsers::shownEntry(*pane, QString::fromLatin1(c.subject)), nullptr);
        // The exclusion holds the deleted day in server time.
        const TSendRec r = f.withSubject(f.annaCal, QString::fromLatin1(c.subject))[0];
        const QByteArray pairs = f.property(r, 303);
        ASSERT_EQ(pairs.size(), 8);
        const uint32_t midnight = uint32_t(DateCustom::qorvelTime(QDateTime(c.deleted, QTime(0, 0))));
        EXPECT_EQ(qFromLittleEndian<uint32_t>(pairs.constData()), midnight);
        EXPECT_EQ(qFromLittleEndian<uint32_t>(pairs.constData() + 4), midnight + uint32_t(kDay));
    }

    // The monthly series' occurrence of 11 April, opened from the pane as that occurrence, is deleted
    // from its appointment window; the exclusion of 11 March stays beside it.
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 4, 11)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    ModalLoop::answerNextWith([](QWidget* window) {
        if (auto* single = window->findChild<QRadioButton*>(QStringLiteral("mRadioOpenSingle")))
            single->setChecked(true);
        QTest::keyClick(window, Qt::Key_Return);
    });
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), "IDM_CALENDAR_SHOW");
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() != nullptr; }, 20000));
    {
        auto* window = qobject_cast<CWindow*>(TwoUsers::openEditor()->window());
        ASSERT_NE(window, nullptr);
        // An occurrence has no recurrence of its own to change.
        auto* recurrence = qobject_cast<QAction*>(window->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_RECURRENCE"), false));
        ASSERT_NE(recurrence, nullptr);
        EXPECT_FALSE(recurrence->isEnabled());
        auto* trash = qobject_cast<CToolbarItem*>(window->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_DELETE"), false));
        ASSERT_TRUE(trash && trash->view());
        ModalLoop::answerNext(DialogResult::OK);  // delete the occurrence
        QTest::mouseClick(trash->view(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([] { return TwoUsers::openEditor() == nullptr; }, 20000));
    ModalLoop::clearAnswers();
    ASSERT_TRUE(waitFor([&] { return !TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")); }, 10000));
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 5, 11)));
    EXPECT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 4, 11)));
    EXPECT_EQ(TwoUsers::shownEntry(*pane, QStringLiteral("Monthly")), nullptr);
    {
        const TSendRec monthly = f.withSubject(f.annaCal, QStringLiteral("Monthly"))[0];
        const QByteArray pairs = f.property(monthly, 303);
        ASSERT_EQ(pairs.size(), 16);
        std::set<uint32_t> starts = {qFromLittleEndian<uint32_t>(pairs.constData()),
                                     qFromLittleEndian<uint32_t>(pairs.constData() + 8)};
        EXPECT_EQ(starts, (std::set<uint32_t>{uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2027, 3, 11), QTime(0, 0)))),
                                              uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2027, 4, 11), QTime(0, 0))))}));
    }

    // The whole weekly 09:00 series goes with "Delete the series".
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 2, 1)));
    ASSERT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), nullptr);
    TwoUsers::answerSeriesQuestion(false);
    TwoUsers::menuCommand(*pane, TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), "IDM_CALENDAR_DELETE");
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(f.withSubject(f.annaCal, QStringLiteral("Weekly 9")).empty());
    ASSERT_TRUE(TwoUsers::showDay(*pane, QDate(2027, 2, 8)));
    EXPECT_EQ(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 9")), nullptr);
    EXPECT_NE(TwoUsers::shownEntry(*pane, QStringLiteral("Weekly 2330")), nullptr);
    saveArtefact(*f.window, QStringLiteral("calendar-two-users-series.png"));
}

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

namespace {

constexpr uint32_t kDeletedBits = 0xC00;

// bernd at his desk: his main view in a window of its own, his task list, and the task windows
// opening for him.
struct BerndsDesk
{
    TwoUsers& f;
    MainViewPaneFactories savedPanes = MainViewPaneFactories::installed();
    std::unique_ptr<QWidget> window;
    CMainClientView* view = nullptr;

    explicit BerndsDesk(TwoUsers& users) : f(users)
    {
        InstallTaskGrid();
        InstallTaskWindows([this] { return &f.bernd; });
    }
    ~BerndsDesk()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->findChild<CMessageViewTaskEditor*>())
                w->hide();
        window.reset();
        MainViewPaneFactories::installed() = savedPanes;
    }

    bool showFolder(const QString& path)
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, 760);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CMainClientView(&f.bernd, window.get());
        layout->addWidget(view);
        view->setViewType(2);
        view->setLayoutType(1);
        view->setShowNavigator(true);
        view->setShowPreview(true);
        view->initializeContent();
        window->show();
        f.bernd.initNotification(view);
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(path));
        return waitFor([&] { return view->folders().shownArchive().compare(path, Qt::CaseInsensitive) == 0; }, 10000) &&
               waitFor([&] { return f.bernd.events().registrationsSettled(); }, 10000);
    }
    CMessageGrid* taskList() const { return view ? view->subViewGrid()->taskList() : nullptr; }
    // The row of the task list whose subject ends with the text; -1 while there is none.
    int rowOf(const QString& subject) const
    {
        CMessageGrid* list = taskList();
        for (int i = 0; list && i < list->getItemCount(); ++i)
            if (const MessageRowPtr row = list->loadItem(i); row && row->isLoaded() && row->getText(1).endsWith(subject))
                return i;
        return -1;
    }
    // Opens the row's task with a double click, as bernd does; the task window it opened.
    CMessageViewTaskEditor* open(int row) const
    {
        CMessageGrid* list = taskList();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        CMessageViewTaskEditor* editor = nullptr;
        waitFor([&] { return (editor = openTaskEditor()) && !editor->taskDetailView()->subject()->text().isEmpty(); }, 20000);
        return editor;
    }
    static CMessageViewTaskEditor* openTaskEditor()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                if (auto* editor = w->findChild<CMessageViewTaskEditor*>())
                    return editor;
        return nullptr;
    }
    // Types the percentage and saves and closes with the toolbar, as bernd does.
    static bool reportPercent(CMessageViewTaskEditor* editor, const QString& percent)
    {
        QLineEdit* field = editor->taskDetailView()->percent();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, percent);
        QTest::keyClick(field, Qt::Key_Return);
        auto* window = qobject_cast<CWindow*>(editor->window());
        auto* save = window ? qobject_cast<CToolbarItem*>(window->toolbarItem(QStringLiteral("DLG_TASKEDIT_SAVEANDCLOSE"), false)) : nullptr;
        if (!save || !save->view())
            return false;
        QTest::mouseClick(save->view(), Qt::LeftButton);
        return waitFor([] { return openTaskEditor() == nullptr; }, 20000);
    }
};

}  // namespace

// Road of a task request: anna assigns a task to bernd and keeps an updated copy; bernd accepts it
// from his in-box: the task is in his task list and anna's copy says he accepted. bernd reports 50 %
// and then completes it from his list: anna's copy follows each report, and she gets the reports.
TEST(CalendarTwoUsers, AnAssignedTaskIsAcceptedReportedOnAndCompletedWhileTheRequestersCopyFollows)
{
    TwoUsers f;
    BerndsDesk desk(f);
    const QString annaTasks = f.special(SpecialArchive::Tasks);
    const QString berndTasks = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("todo");
    const QString berndTrash = f.s.store().userFolder(SessionServer::kBerndId) + QStringLiteral("system\\trash");
    const QString subject = QStringLiteral("Budget review 2027");
    const auto tasksIn = [&](const QString& folder) {
        std::vector<TSendRec> out;
        for (const auto& [n, r] : f.records(folder))
            if (subjectOf(r).endsWith(subject) && (r.Status() & kDeletedBits) != kDeletedBits)
                out.push_back(r);
        return out;
    };
    const auto onlyTask = [&](const QString& folder) {
        const std::vector<TSendRec> found = tasksIn(folder);
        return found.size() == 1 ? std::optional<TSendRec>(found[0]) : std::nullopt;
    };

    // anna: New Task › Assign Task, to bernd, Send; "Keep an updated copy" stays checked.
    {
        CDocumentTask doc(f.s.account);
        bool opened = false;
        doc.startNewTask(QString(), true, [&opened] { opened = true; });
        ASSERT_TRUE(waitFor([&] { return opened; }, 20000));
        CMessageTaskDetailView* form = doc.editorView()->taskDetailView();
        EXPECT_TRUE(form->keepCopy()->isChecked());
        EXPECT_TRUE(form->sendStatus()->isChecked());
        auto* field = dynamic_cast<CContactTokenField*>(form->toField());
        ASSERT_NE(field, nullptr);
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("bernd"));
        QTest::keyClicks(form->subject(), subject);
        auto* body = qobject_cast<QTextEdit*>(doc.editorView()->body()->widget());
        ASSERT_NE(body, nullptr);
        body->setFocus();
        QTest::keyClicks(body, QStringLiteral("Figures by Friday"));
        std::optional<bool> sent;
        doc.editorView()->sendMessage([&sent](bool ok) { sent = ok; });
        ASSERT_TRUE(waitFor([&] { return sent.has_value(); }, 30000));
        ASSERT_TRUE(*sent);
        doc.finalizeDocument();
    }
    // bernd's request and anna's copy share the request's tracking id; the copy is hers, not received.
    std::optional<TSendRec> request;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& [n, r] : f.records(f.berndIn))
            if (r.Task().Request() && subjectOf(r).endsWith(subject))
                request = r;
        return request.has_value();
    }, 20000));
    EXPECT_NE(request->TrackingID(1), 0u);
    ASSERT_TRUE(waitFor([&] { return onlyTask(annaTasks).has_value(); }, 20000)) << tasksIn(annaTasks).size();
    {
        const TSendRec copy = *onlyTask(annaTasks);
        EXPECT_EQ(copy.TrackingID(0), request->TrackingID(0));
        EXPECT_EQ(copy.TrackingID(1), request->TrackingID(1));
        EXPECT_FALSE(IsReceived(copy));
        EXPECT_TRUE(copy.Task().Request());
        EXPECT_TRUE(copy.Task().KeepUpdatedCopy());
        EXPECT_FALSE(copy.Task().Accepted());
        // The copy is the task itself, under its own subject.
        EXPECT_EQ(subjectOf(copy), subject);
    }

    // bernd opens the request and accepts it at once ("send the answer now").
    {
        MessageViewerHost host;
        host.account = f.bernd.getApiAccount();
        auto* preview = new CMessageViewPreview;
        preview->setSession(&f.bernd);
        CDocumentTaskRead window(host, preview);
        bool shown = false;
        QObject::connect(preview, &CMessageViewPreview::itemShown, [&shown] { shown = true; });
        window.openTaskViewer(*request, f.berndIn);
        ASSERT_TRUE(waitFor([&] { return shown && preview->isIdle(); }, 10000));
        ModalLoop::answerNextWith([](QWidget* w) {
            if (auto* now = w->findChild<QRadioButton*>(QStringLiteral("mRadioCellAccept")))
                now->setChecked(true);
            QTest::keyClick(w, Qt::Key_Return);
        });
        std::optional<bool> given;
        QObject::connect(&preview->answers(), &CPreviewAnswers::answerFinished, [&given](bool ok) { given = ok; });
        preview->answers().onTaskAccept();
        ASSERT_TRUE(waitFor([&] { return given.has_value(); }, 20000));
        EXPECT_TRUE(*given);
        ModalLoop::clearAnswers();
    }
    // The task is bernd's own now: in his task folder, received from anna, accepted, to be opened in
    // the task editor; the answered request went to his trash.
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks).has_value(); }, 20000)) << tasksIn(berndTasks).size();
    {
        const TSendRec task = *onlyTask(berndTasks);
        EXPECT_TRUE(IsReceived(task));
        EXPECT_TRUE(task.Task().Accepted());
        EXPECT_EQ(task.Task().Command(), 7u);
        EXPECT_EQ(task.TrackingID(1), request->TrackingID(1));
        EXPECT_EQ(subjectOf(task), subject);
    }
    EXPECT_TRUE(waitFor([&] { return tasksIn(f.berndIn).empty() && tasksIn(berndTrash).size() == 1; }, 20000));
    // anna's copy says he accepted.
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks) && onlyTask(annaTasks)->Task().Accepted(); }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_ACCEPTED));

    // bernd's task list shows it; he opens it from there, types 50 % and saves.
    ASSERT_TRUE(desk.showFolder(berndTasks));
    ASSERT_TRUE(waitFor([&] { return desk.rowOf(subject) >= 0; }, 10000));
    CMessageViewTaskEditor* editor = desk.open(desk.rowOf(subject));
    ASSERT_NE(editor, nullptr);
    // The task brought anna's text along.
    auto* text = qobject_cast<QTextEdit*>(editor->body()->widget());
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(waitFor([&] { return text->toPlainText().contains(QStringLiteral("Figures by Friday")); }, 10000))
        << qPrintable(text->toPlainText());
    ASSERT_TRUE(BerndsDesk::reportPercent(editor, QStringLiteral("50")));
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks)->Task().PercentCompleted() == 50; }, 20000));
    EXPECT_EQ(onlyTask(berndTasks)->Task().Status(), unsigned(TASKSTATUS_IN_PROGRESS));
    EXPECT_EQ(onlyTask(berndTasks)->Task().Command(), 7u);
    // anna's copy follows the update report, which also reaches her in-box.
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks)->Task().PercentCompleted() == 50; }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Status(), unsigned(TASKSTATUS_IN_PROGRESS));
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_UPDATE_REPORT));
    const auto reportsOf = [&](unsigned command) {
        size_t n = 0;
        for (const auto& [i, r] : f.records(f.annaIn))
            n += IsReceived(r) && r.Task().Command() == command && subjectOf(r).endsWith(subject);
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return reportsOf(TASKCMD_UPDATE_REPORT) == 1; }, 20000));

    // He opens it again (still his task, so the editor opens) and completes it: 100 %.
    ASSERT_TRUE(waitFor([&] { return desk.rowOf(subject) >= 0; }, 10000));
    editor = desk.open(desk.rowOf(subject));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->taskDetailView()->percent()->text(), QStringLiteral("50 %"));
    ASSERT_TRUE(BerndsDesk::reportPercent(editor, QStringLiteral("100")));
    ASSERT_TRUE(waitFor([&] { return onlyTask(berndTasks)->Task().Status() == TASKSTATUS_COMPLETED; }, 20000));
    EXPECT_TRUE(waitFor([&] { return onlyTask(annaTasks)->Task().Status() == TASKSTATUS_COMPLETED; }, 20000));
    EXPECT_EQ(onlyTask(annaTasks)->Task().PercentCompleted(), 100u);
    EXPECT_EQ(onlyTask(annaTasks)->Task().Command(), unsigned(TASKCMD_COMPLETION_REPORT));
    EXPECT_TRUE(waitFor([&] { return reportsOf(TASKCMD_COMPLETION_REPORT) == 1; }, 20000));
    // His list shows the task completed.
    ASSERT_TRUE(waitFor([&] {
        const int row = desk.rowOf(subject);
        return row >= 0 && desk.taskList()->loadItem(row)->data()->isCompletedTask();
    }, 10000));
    saveArtefact(*desk.window, QStringLiteral("task-two-users-bernd-list.png"));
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
            else
                ModalLoop::stop(box, DialogResult::Cancel);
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

// The calendar pane's bar: the drop-down part of the shared-calendars button opens their dialog;
// "Find a Time", which has nothing behind it, is not offered.
TEST(CalendarTwoUsers, TheSharedCalendarsDialogOpensFromThePanesButton)
{
    TwoUsers f;
    f.build(1);
    ASSERT_TRUE(f.selectFolder(f.annaCal));
    CButtonBarController* bar = f.pane().buttonBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitFor([bar] { return bar->buttonWithTag(2010) && bar->buttonWithTag(2011); }, 10000));
    auto* shared = qobject_cast<CGlowButton*>(bar->buttonWithTag(2010));
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(shared->menu(), nullptr);
    EXPECT_FALSE(bar->buttonWithTag(2011)->isEnabled());
    f.window->resize(1200, 760);
    saveArtefact(*f.window, QStringLiteral("calendar-pane-bar.png"));

    QString title;
    ModalLoop::answerNextWith([&title](QWidget* window) {
        title = window->windowTitle();
        saveArtefact(*window, QStringLiteral("calendar-shared-calendars-dialog.png"));
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    // A click on the arrow beside the button's icon.
    const QRect arrow = shared->popupArrowRectForBounds(QRectF(shared->rect())).toRect();
    ASSERT_FALSE(arrow.isEmpty());
    QTest::mouseClick(shared, Qt::LeftButton, {}, arrow.center());
    EXPECT_TRUE(waitFor([&title] { return !title.isEmpty(); }, 10000));
    EXPECT_EQ(title, DialogKit::text("IDD_SHAREDCALENDARS"));
    if (shared->menu()->isVisible())
        shared->menu()->close();
    EXPECT_FALSE(ModalLoop::clearAnswers());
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
    f.s.account.initNotification(f.view);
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
