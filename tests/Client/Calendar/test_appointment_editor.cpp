// The appointment window against the development server: a new appointment in several calendars, an
// anniversary, what the form shows for new appointments, a save that cannot store, and deleting one
// occurrence of a series with the meeting-cancellation question.
#include "AccountFixture.h"
#include "AttachmentMenu.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentDelete.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentFormRules.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Calendar/FormattingBody.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogStoreIn.h"
#include "Client/SessionWorker.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/DevServer.h"
#include "DevServer/Jobs.h"
#include "DevServer/PropertyFiles.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/calendar/ICalendarReaders.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/foundation/ServerTime.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "Client/AccountRecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <QFontComboBox>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// 2027-01-11 09:00 server time, a Monday.
constexpr int32_t kMonday9 = 1799658000;
constexpr int32_t kOneHour = 3600;

struct EditorServer
{
    LocalZoneScope zone{"CET"};
    ProfileHome home;
    SessionServer s;
    QString cal;

    EditorServer()
    {
        // The invitation row gets the contacts part's token field, as in the application.
        CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
            auto* field = new CContactTokenField(parent);
            field->setAccount(&s.account);
            return field;
        };
        EXPECT_TRUE(s.logon());
        s.makeFolder(QStringLiteral("cal"));
        cal = s.account.specialArchive(SpecialArchive::Calendar);
    }
    std::vector<std::pair<int32_t, QByteArray>> entries(const QString& folder)
    {
        return s.store().records(s.store().localPath(folder).value_or(QString()), 34);
    }
    ~EditorServer() { CEditContactView::tokenFieldFactory() = {}; }
    size_t jobCount() { return s.ts.server().jobs().receivedJobs().size(); }

    std::unique_ptr<CDocumentCalendar> openNew(const QString& folder, int32_t start, int32_t stop, uint32_t flags)
    {
        auto doc = std::make_unique<CDocumentCalendar>(s.account);
        bool opened = false;
        doc->startNewCalendar(folder, start, stop, flags, [&opened] { opened = true; });
        EXPECT_TRUE(waitFor([&] { return opened; }, 20000));
        return doc;
    }
    // Runs a command of the editor to its end; whether the window may close.
    static bool finish(const std::function<void(std::function<void(bool)>)>& command)
    {
        std::optional<bool> result;
        command([&result](bool ok) { result = ok; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(false);
    }
};

// Types into the invitation row's token field key by key, as the user does.
void typeInvitees(CMessageViewCalendarEditor* view, const QString& text)
{
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
}

// The text of the message box a run shows, then the answer.
void answerMessageBoxWith(QString* shown, int code)
{
    ModalLoop::answerNextWith([shown, code](QWidget* window) {
        if (auto* view = window->findChild<CMessageTextView*>())
            *shown = view->text();
        ModalLoop::stop(window, code);
    });
}

TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

// A property of the entry's property file; empty when it has none.
QByteArray propertyOf(EditorServer& e, TSendRec r, int32_t number)
{
    const QString item = QString::fromLatin1(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    const DevPropertyMap props = DevPropertyFile::load(
        DevPropertyFile::forLocalPath(e.s.store().localPath(item).value_or(QString()))).value_or(DevPropertyMap());
    const auto it = props.find(number);
    return it == props.end() ? QByteArray() : it->second.bytes;
}

// An appointment record written straight into the folder; the record as stored.
TSendRec writeEntry(EditorServer& e, const QString& folder, const QByteArray& subject)
{
    const QString local = e.s.store().localPath(folder).value_or(QString());
    QByteArray entry(DevArchives::kRecordSize, '\0');
    {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        r.setFlags(SR_FLAG_CALENDAR);
        r.setSendTime(kMonday9);
        r.setStopTime(kMonday9 + kOneHour);
        entry = QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
    }
    EXPECT_TRUE(DevArchives::setTagText(entry, 3, (folder + QStringLiteral("\\00000001")).toLatin1()));
    EXPECT_TRUE(DevArchives::setTagText(entry, 4, subject));
    const int32_t n = e.s.store().writeRecord(local, 34, -1, entry);
    EXPECT_GT(n, 0);
    entry.replace(DevArchives::kRecnoOffset, 4, QByteArray(reinterpret_cast<const char*>(&n), 4));
    e.s.store().writeRecord(local, 34, n, entry);
    return recordOf(entry);
}

// Opens the stored entry in a window of its own.
std::unique_ptr<CDocumentCalendar> openStored(EditorServer& e, const TSendRec& record, const QString& folder)
{
    auto doc = std::make_unique<CDocumentCalendar>(e.s.account);
    std::optional<bool> opened;
    doc->startCalendarEditor(record, folder, std::nullopt, [&opened](bool ok) { opened = ok; });
    EXPECT_TRUE(waitFor([&] { return opened.has_value(); }, 20000));
    EXPECT_TRUE(opened.value_or(false));
    return doc;
}

}  // namespace

TEST(AppointmentEditor, ThreeChosenCalendarsGiveThreeEntriesAndOneInvitation)
{
    EditorServer e;
    const QString teamA = e.s.makeFolder(QStringLiteral("teamA"));
    const QString teamB = e.s.makeFolder(QStringLiteral("teamB"));
    ASSERT_GT(e.s.account.records().createShortcutArchive(e.cal, -1, teamA, QStringLiteral("Team A"), 5), 0);
    ASSERT_GT(e.s.account.records().createShortcutArchive(e.cal, -1, teamB, QStringLiteral("Team B"), 5), 0);

    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    ASSERT_TRUE(view->isInvitation());
    view->calDetailView()->subject()->setText(QStringLiteral("Planung"));
    typeInvitees(view, QStringLiteral("bernd@qorvel.test"));
    int rows = 0;
    ModalLoop::answerNextWith([&rows](QWidget* window) {
        auto* list = window->findChild<QListWidget*>(QStringLiteral("mCalendarList"));
        auto* yes = window->findChild<QPushButton*>(QStringLiteral("IDS_YES"));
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

TEST(AppointmentEditor, AnniversaryIsStoredYearlyWithoutEnd)
{
    EditorServer e;
    // 14 March 2027, as the main view opens an anniversary: the whole day.
    const int32_t day = kMonday9 - 9 * kOneHour + 62 * 86400;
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
    EXPECT_EQ(r.StopTime(), uint32_t(day + 86340));
    CRecurrencePattern rule(e.s.account.getApiAccount(), nullptr, &r);
    EXPECT_EQ(rule.getRecurrenceType(), 4u);
    EXPECT_TRUE(rule.getNoEndDate());
    unsigned month = 99, dayOfMonth = 99;
    rule.getMonthOfYear(&month);
    rule.getDayOfMonth(&dayOfMonth);
    EXPECT_EQ(month, 2u);
    EXPECT_EQ(dayOfMonth, 14u);
}

TEST(AppointmentEditor, NewWindowTakesTheRangeAndTheKind)
{
    EditorServer e;
    struct Case
    {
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
        EXPECT_FALSE(items.contains(QStringLiteral("DLG_CALENDAREDIT_DELETE")));
        doc->finalizeDocument();
    }
}

TEST(AppointmentEditor, ASaveThatCannotStoreKeepsTheWindowAndSaysSo)
{
    EditorServer e;
    const QString gone = e.s.makeFolder(QStringLiteral("gone"));
    auto doc = e.openNew(gone, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Bleibt"));
    view->setModified(true);
    // The calendar went away while the window was open.
    ASSERT_TRUE(QDir(e.s.store().localPath(gone).value_or(QStringLiteral("/nonexistent"))).removeRecursively());
    QString shown;
    answerMessageBoxWith(&shown, DialogResult::OK);
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_EQ(shown, DialogKit::text("IDS_NOTSUFFICIENT_RIGHTS"));
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_TRUE(doc->window()->isEnabled());
    EXPECT_TRUE(view->modified());
    EXPECT_EQ(view->calDetailView()->subject()->text(), QStringLiteral("Bleibt"));
    doc->finalizeDocument();
}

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
    if (auto rule = item->copyRecurrencePattern()) {
        rule->setRecurrenceType(1);
        rule->setInterval(1);
        rule->setNoEndDate(true);
    }
    if (meeting) {
        item->copyAttendees()->addByObject(QStringLiteral("bernd@qorvel.test"), QStringLiteral("Bernd"), -1);
        EXPECT_EQ(item->invite(archive.get()), 1);
    } else {
        EXPECT_EQ(item->save(archive.get(), nullptr), 1);
    }
    return item->recordNo();
}

struct DeleteRun
{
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

QByteArray exclusionsOf(EditorServer& e, TSendRec r) { return propertyOf(e, r, 303); }

}  // namespace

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
    EXPECT_EQ(e.jobCount(), 0u);
}

TEST(AppointmentEditor, OrganisersSeriesAsksForTheCancellation)
{
    EditorServer e;
    const int32_t recno = storeSeries(e, true);
    ASSERT_GT(recno, 0);
    const size_t jobsBefore = e.jobCount();
    const QByteArray before = e.entries(e.cal)[0].second;
    const uint32_t start = kMonday9 + 86400;

    // Cancel: nothing changes, nobody is told.
    QString shown;
    answerMessageBoxWith(&shown, DialogResult::Cancel);
    DeleteRun cancelled;
    cancelled.run(e, recno, start, start + kOneHour);
    EXPECT_EQ(shown, DialogKit::text("IDS_APPOINTMENT_CANCELLED"));
    EXPECT_EQ(cancelled.removed, std::optional<bool>(false));
    EXPECT_EQ(e.entries(e.cal)[0].second, before);
    EXPECT_EQ(e.jobCount(), jobsBefore);

    // Yes: the attendee hears of the cancellation and the occurrence is cut out.
    answerMessageBoxWith(&shown, DialogResult::OK);
    DeleteRun confirmed;
    confirmed.run(e, recno, start, start + kOneHour);
    EXPECT_EQ(confirmed.removed, std::optional<bool>(true));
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
    const DevPropertyMap props =
        DevPropertyFile::load(jobs[0].folder + QLatin1Char('/') + stem + QStringLiteral(".0tx")).value_or(DevPropertyMap());
    ASSERT_TRUE(props.count(41));
    const QByteArray ics = props.at(41).bytes;

    const TSendRec r = recordOf(e.entries(e.cal)[0].second);
    tag_CHECKRECURREC request;
    request.rule = r.ReminderBits();
    request.start = r.SendTime();
    request.duration = r.StopTime() - r.SendTime();
    request.endValue = r.ArchiveProtocolPrinter();  // the rule's end value shares offset 386
    request.from = r.SendTime();
    request.to = r.SendTime() + 90 * 86400;
    ASSERT_TRUE(QVCheckRecurrence(request));
    QStringList engine;
    for (uint32_t i = 0; i < request.count; ++i)
        engine << QDateTime::fromSecsSinceEpoch(request.list[i], Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QVFreeRecurrence(request);
    ASSERT_EQ(engine.size(), 6);

    const QJsonObject report = readWithICalendarReaders({{QStringLiteral("request"), {ics, QStringLiteral("20270501T000000")}}})
                                   .value(QStringLiteral("request"))
                                   .toObject();
    EXPECT_TRUE(report.value(QStringLiteral("errors")).toArray().isEmpty()) << ics.constData();
    QStringList readers;
    for (const QJsonValue& v : report.value(QStringLiteral("occurrences")).toArray())
        readers << v.toString();
    EXPECT_EQ(readers, engine) << ics.constData();
    const QJsonObject values = report.value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("summary")).toString(), QStringLiteral("Jour fixe"));
    EXPECT_EQ(values.value(QStringLiteral("method")).toString(), QStringLiteral("REQUEST"));
}

// The invitation row is the contact token field: typed invitees become attendees, the attendees come
// back as tokens, a role and answer set in the list survive the trip, and a line "a; b, c" gives three.
TEST(AppointmentEditor, InvitationTokensAndAttendeesFollowEachOther)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ViewCustom::viewWithTag(view->calDetailView(), CMessageCalendarDetailView::TagToField), field);
    typeInvitees(view, QStringLiteral("bernd@qorvel.test; carla@qorvel.test"));
    EXPECT_TRUE(view->modified());

    view->tabView()->setCurrentIndex(1);
    ASSERT_EQ(view->optionsView()->rows().attendees().size(), 2u) << view->calDetailView()->toText().toStdString();
    const std::shared_ptr<CApiAttendee> bernd = view->optionsView()->rows().attendees()[0];
    bernd->setFlags(bernd->flags() | 0x200 | 0x2000);
    const uint32_t flags = bernd->flags();

    view->tabView()->setCurrentIndex(0);
    EXPECT_EQ(field->getContactsCount(), 2u);
    typeInvitees(view, QStringLiteral("dora@qorvel.test"));
    view->tabView()->setCurrentIndex(1);
    {
        const auto& after = view->optionsView()->rows().attendees();
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[0], bernd);
        EXPECT_EQ(after[0]->flags(), flags);
        EXPECT_EQ(after[2]->emailAddress(), QStringLiteral("dora@qorvel.test"));
    }

    view->tabView()->setCurrentIndex(0);
    view->calDetailView()->setToText(QStringLiteral("bernd@qorvel.test; carla@qorvel.test, emil@qorvel.test"));
    view->tabView()->setCurrentIndex(1);
    const auto& line = view->optionsView()->rows().attendees();
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0], bernd);
    EXPECT_EQ(line[2]->emailAddress(), QStringLiteral("emil@qorvel.test"));
    doc->finalizeDocument();
}

// The options tab's flag pop-up lists the server's flag names, shows the stored flag and stores the
// one chosen, which marks the window changed; a flag beyond the names is kept, not lost.
TEST(AppointmentEditor, FlagPopUpShowsAndStoresTheSymbol)
{
    const struct
    {
        const char* name;
        uint8_t stored;
        int shown;
        int chosen;  // -1: the user picks none
        uint8_t saved;
    } cases[] = {
        {"flag 3 becomes 5", 3, 3, 5, 5},
        {"no flag becomes 1", 0, 0, 1, 1},
        {"a flag without a name stays", 60, -1, -1, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorServer e;
        const QByteArray texts = "[MARKFLAGS]\r\nFLAG01=Urgent\r\nFLAG02=Call back\r\nFLAG04=Waiting\r\n";
        e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
        e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
        TSendRec r = writeEntry(e, e.cal, "Flagged");
        r.b[425] = c.stored;
        const QString local = e.s.store().localPath(e.cal).value_or(QString());
        e.s.store().writeRecord(local, 34, int32_t(r.recno()),
                                QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize));

        auto doc = openStored(e, r, e.cal);
        CMessageViewCalendarEditor* view = doc->editorView();
        ASSERT_NE(view, nullptr);
        view->tabView()->setCurrentIndex(1);
        auto* flags = qobject_cast<QComboBox*>(ViewCustom::viewWithTag(view->optionsView(), CCalOptionsView::TagFlags));
        ASSERT_EQ(flags, view->optionsView()->flags());
        ASSERT_TRUE(waitFor([flags] { return flags->count() > 0; }, 20000));
        EXPECT_EQ(flags->count(), 50);
        EXPECT_EQ(flags->itemText(1), QStringLiteral("Call back"));
        EXPECT_EQ(flags->itemText(3), QStringLiteral("Waiting"));
        EXPECT_EQ(flags->currentIndex(), c.shown);
        EXPECT_FALSE(view->modified());
        if (c.chosen >= 0) {
            flags->setCurrentIndex(c.chosen);
            Q_EMIT flags->activated(c.chosen);
            EXPECT_TRUE(view->modified());
        }
        EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
        doc->finalizeDocument();

        const auto stored = e.entries(e.cal);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(uint8_t(stored[0].second.at(425)), c.saved);
    }
}

// Pictures of both tabs of a meeting request, for a person to look at.
TEST(AppointmentEditor, PicturesOfBothTabs)
{
    EditorServer e;
    const QByteArray texts = "[MARKFLAGS]\r\nFLAG01=Urgent\r\nFLAG02=Call back\r\nFLAG03=To do\r\n";
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + 90 * 60, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Quartalsplanung"));
    view->calDetailView()->location()->setText(QStringLiteral("Raum 1"));
    typeInvitees(view, QStringLiteral("bernd@qorvel.test; carla@qorvel.test"));
    doc->window()->resize(900, 620);
    QDir().mkpath(qorvelArtefactDir());
    QTest::qWait(50);
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_appointment.png")));
    view->tabView()->setCurrentIndex(1);
    EXPECT_EQ(view->optionsView()->rows().count(), 2);
    QComboBox* flags = view->optionsView()->flags();
    EXPECT_TRUE(waitFor([flags] { return flags->count() > 0; }, 20000));
    flags->setCurrentIndex(2);
    QTest::qWait(50);
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_options.png")));
    doc->finalizeDocument();
}

// A stored appointment in a calendar the user may only read: the save asks for another calendar and
// stores a new entry there; Cancel there stores nothing and keeps the window.
TEST(AppointmentEditor, ReadOnlyCalendarSendsTheUserToTheChooser)
{
    EditorServer e;
    const QString berndRoot = e.s.store().userFolder(SessionServer::kBerndId);
    ASSERT_TRUE(e.s.store().makeFolder(berndRoot));
    DevArchives::createArchive(e.s.store(), e.s.store().localPath(berndRoot).value_or(QString()), QStringLiteral("cal"));
    const QString bernd = berndRoot + QStringLiteral("cal");
    const QString berndLocal = e.s.store().localPath(bernd).value_or(QString());
    ASSERT_TRUE(DevArchiveRights::write(berndLocal, {{SessionServer::kAnnaId, DevArchiveRights::kRead}}));
    const TSendRec stored = writeEntry(e, bernd, QByteArrayLiteral("Bernds Termin"));
    const int32_t n = int32_t(stored.recno());

    std::unique_ptr<CDocumentCalendar> opened = openStored(e, stored, bernd);
    CDocumentCalendar& doc = *opened;
    EXPECT_FALSE(doc.flags() & AppointmentKind::Timer);
    CMessageViewCalendarEditor* view = doc.editorView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->calDetailView()->subject()->text(), QStringLiteral("Bernds Termin"));
    view->calDetailView()->subject()->setText(QStringLiteral("Meine Kopie"));

    bool chooserShown = false;
    ModalLoop::answerNextWith([&chooserShown](QWidget* window) {
        chooserShown = window->findChild<CArchiveTree*>() != nullptr;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(e.entries(e.cal).empty());

    ModalLoop::answerNextWith([&e](QWidget* window) {
        CArchiveTree* tree = window->findChild<CArchiveTree*>();
        EXPECT_NE(tree, nullptr);
        if (tree) {
            EXPECT_TRUE(waitFor([tree] { return !tree->loading().isBusy(); }, 10000));
            tree->selectByPath(e.cal, true);
        }
        auto* ok = window->findChild<QPushButton*>(QStringLiteral("IDS_OK"));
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
    EXPECT_EQ(recordOf(e.s.store().readRecord(berndLocal, 34, n).value_or(QByteArray())).SendTime(), uint32_t(kMonday9));
    doc.finalizeDocument();
}

// The body with a text module and an attachment is stored as HTML beside the attachment, a new
// appointment is private, and the stored entry opens again with both.
TEST(AppointmentEditor, BodyTextModuleAndAttachmentAreStoredAndComeBack)
{
    EditorServer e;
    CMessageViewCalendarEditor::textModuleDialog() = [](QWidget*, std::function<void(const QString&, bool)> insert) {
        insert(QStringLiteral("<b>Tagesordnung</b>"), true);
    };
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Besprechung"));
    auto* text = qobject_cast<QTextEdit*>(view->body()->widget());
    ASSERT_NE(text, nullptr);
    text->insertPlainText(QStringLiteral("Raum & Zeit\n"));
    EXPECT_TRUE(view->onOpenTextModules());
    CMessageViewCalendarEditor::textModuleDialog() = nullptr;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("agenda.txt"));
    {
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
    EXPECT_FALSE(reopened->modified());
    again->finalizeDocument();
    doc->finalizeDocument();
}

// The attachment list of a new appointment: a double click hands a copy of the added file to the
// opener, Save writes its bytes to the chosen file.
TEST(AppointmentEditor, TheAttachmentListOpensAndSavesAnAddedFile)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("agenda.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Punkt 1\n");
    }
    view->addAttachmentFiles({file});
    CAttachmentListView* list = view->attachmentList();
    ASSERT_EQ(list->count(), 1u);
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->visualRect(list->model()->index(0, 0)).height() > 0; }));

    QStringList opened;
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        opened << path;
        return true;
    };
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, attachmentRowPoint(list, 0));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_NE(QFileInfo(opened.front()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(fileBytes(opened.front()), QByteArray("Punkt 1\n"));

    const QString target = dir.filePath(QStringLiteral("kopie.txt"));
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString&) { return target; };
    QAction* save = attachmentMenuEntry(list, 0, CAttachmentListView::MenuSave);
    ASSERT_TRUE(save);
    save->trigger();
    EXPECT_TRUE(waitFor([&] { return fileBytes(target) == QByteArray("Punkt 1\n"); }, 10000));
    CDialogAttachments::desktop() = {};
    doc->finalizeDocument();
}

// A plain-text body gets the margin item at the end of the toolbar, and the item switches the margin;
// an HTML body has none.
TEST(AppointmentEditor, APlainTextBodyHasTheMarginItem)
{
    EditorServer e;
    const auto margin = [](CDocumentCalendar& doc) {
        return qobject_cast<CToolbarItem*>(doc.window()->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_MARGIN"), false));
    };
    auto fresh = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    ASSERT_TRUE(fresh->editorView()->body()->isFormatHtml());
    EXPECT_FALSE(fresh->toolbarDefaultItemIdentifiers(nullptr).contains(QStringLiteral("DLG_CALENDAREDIT_MARGIN")));
    fresh->finalizeDocument();

    auto doc = openStored(e, writeEntry(e, e.cal, QByteArrayLiteral("Schlicht")), e.cal);
    IAppointmentBody* body = doc->editorView()->body();
    ASSERT_FALSE(body->isFormatHtml());
    EXPECT_EQ(doc->toolbarDefaultItemIdentifiers(nullptr).last(), QStringLiteral("DLG_CALENDAREDIT_MARGIN"));
    CToolbarItem* item = margin(*doc);
    ASSERT_TRUE(item && item->view());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_TRUE(body->hasMargin());
    EXPECT_TRUE(item->isChecked());
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_FALSE(body->hasMargin());
    EXPECT_FALSE(item->isChecked());
    doc->finalizeDocument();
}

// Tab walks subject, location, start, all-day, stop and the body, round and back, skipping what
// is hidden; only the body turns the formatting on.
TEST(AppointmentEditor, TabWalksTheFormAndTheBody)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    CMessageCalendarDetailView* form = view->calDetailView();
    doc->window()->activateWindow();
    const auto focused = [&]() -> int32_t {
        QWidget* focus = doc->window()->focusWidget();
        for (int32_t tag : CMessageViewCalendarEditor::kKeyViews) {
            QWidget* v = tag == 8 ? view->body()->widget() : form->control(tag);
            if (v && focus && (v == focus || v->isAncestorOf(focus)))
                return tag;
        }
        return 0;
    };
    // Shift+Tab from the subject reaches the body, Tab from the body the subject.
    form->subject()->setFocus();
    QTest::keyClick(form->subject(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), 8);
    EXPECT_TRUE(view->formattingEnabled());
    QTest::keyClick(view->body()->widget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), CMessageCalendarDetailView::TagSubject);
    EXPECT_FALSE(view->formattingEnabled());

    struct Case
    {
        bool allDay;
        int32_t from;
        int direction;
        int32_t to;
    };
    const Case cases[] = {
        {false, 105, 1, 108}, {false, 112, 1, 117}, {false, 113, 1, 8},  {false, 108, -1, 105},
        {true, 108, 1, 117},  {true, 117, 1, 111},  {true, 111, 1, 8},   {true, 8, -1, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction << (c.allDay ? " all day" : ""));
        if (form->allDay()->isChecked() != c.allDay) {
            form->allDay()->setChecked(c.allDay);
            form->onAlldayEventClicked();
        }
        EXPECT_TRUE(view->changeKeyView(c.from, c.direction));
        EXPECT_EQ(focused(), c.to);
        EXPECT_EQ(view->formattingEnabled(), c.to == 8);
    }
    EXPECT_FALSE(view->changeKeyView(126, 1));
    doc->finalizeDocument();
}

// The formatting bar stands over a body that can format; its buttons are on while the body has the
// focus, by the walk or a click, and off on any other view of the editor; its pop-ups keep them.
TEST(AppointmentEditor, FormattingBarFollowsTheBodysFocus)
{
    EditorServer e;
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new FormattingBody(parent); };
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    IAppointmentBody::factory() = nullptr;
    CMessageViewCalendarEditor* view = doc->editorView();
    auto* body = dynamic_cast<FormattingBody*>(view->body());
    ASSERT_NE(body, nullptr);
    CComposerFormattingBar* bar = view->formattingBar();
    doc->window()->show();
    doc->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    EXPECT_TRUE(bar->isVisibleTo(doc->window()));
    QToolButton* bold = bar->button(QStringLiteral("bold"));
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->isEnabled());

    EXPECT_TRUE(view->changeKeyView(CMessageCalendarDetailView::TagStopTime, 1));
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_TRUE(body->formatting);
    bold->click();
    EXPECT_EQ(body->commands, QStringList{QStringLiteral("Bold")});
    bar->familyBox()->setFocus();
    EXPECT_TRUE(bold->isEnabled());
    view->calDetailView()->subject()->setFocus();
    EXPECT_FALSE(bold->isEnabled());
    EXPECT_FALSE(body->formatting);
    body->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(bold->isEnabled());
    view->calDetailView()->location()->setFocus();
    EXPECT_FALSE(bold->isEnabled());
    doc->finalizeDocument();

    // The plain stand-in cannot format: no bar.
    auto plain = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    plain->window()->show();
    EXPECT_FALSE(plain->editorView()->formattingBar()->isVisibleTo(plain->window()));
    plain->finalizeDocument();
}

// The collision question's "do not show again" is kept and the next collision is not asked about.
TEST(AppointmentEditor, CollisionQuestionCanBeTurnedOff)
{
    EditorServer e;
    ModalLoop::clearAnswers();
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
    ModalLoop::answerNextWith([&askedAgain](QWidget* box) {
        askedAgain = true;
        ModalLoop::stop(box, DialogResult::OK);
    });
    EXPECT_TRUE(save(QStringLiteral("Dritter")));
    EXPECT_FALSE(askedAgain);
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
    EXPECT_TRUE(doc->flags() & AppointmentKind::Timer);
    EXPECT_TRUE(doc->editorView()->calViewFlags() & AppointmentKind::Timer);
    doc->finalizeDocument();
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
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(view->currentMessage()->isRecurring());
    const QString summary = view->calDetailView()->recurrenceText()->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("effective 11.01.2027 from 09:00 to 10:00"))) << "summary: " << qPrintable(summary);
    doc->finalizeDocument();
}

// Dates a record cannot hold (before 1970, after 2105) are refused with a message at the save; the
// window keeps them and nothing is stored.
TEST(AppointmentEditor, DatesARecordCannotHoldAreRefusedAtTheSave)
{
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
        doc->window()->show();
        CMessageViewCalendarEditor* view = doc->editorView();
        view->calDetailView()->subject()->setText(QStringLiteral("Typed end"));
        QLineEdit* stop = view->calDetailView()->stopTime()->lineEdit();
        stop->setFocus();
        stop->selectAll();
        QTest::keyClicks(stop, QString::fromLatin1(c.typed));
        if (c.leaveBox) {
            QTest::keyClick(stop, Qt::Key_Tab);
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
        list->selectAll();
        // The team's calendar goes away while the user chooses.
        EXPECT_TRUE(QDir(e.s.store().localPath(team).value_or(QStringLiteral("/nonexistent"))).removeRecursively());
        QTest::mouseClick(yes, Qt::LeftButton);
    });
    QString shown;
    ModalLoop::answerNextWith([&shown](QWidget* window) {
        if (auto* text = window->findChild<CMessageTextView*>())
            shown = text->text();
        window->resize(std::max(window->width(), 420), window->height());
        QDir().mkpath(qorvelArtefactDir());
        window->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_saved_partly.png"));
        ModalLoop::stop(window, DialogResult::OK);
    });
    EXPECT_FALSE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_TRUE(shown.startsWith(DialogKit::text("IDS_CAL_SAVE_PARTLY").section(QStringLiteral("%@"), 0, 0))) << qPrintable(shown);
    EXPECT_TRUE(shown.contains(QStringLiteral("Team A"))) << qPrintable(shown);
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_FALSE(view->modified());
    ASSERT_EQ(e.entries(e.cal).size(), 1u);

    // Changed and saved again: still one appointment, with the change.
    view->calDetailView()->subject()->setText(QStringLiteral("Einmal"));
    view->setModified(true);
    bool asked = false;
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->location()->setFocus();
    QTest::keyClicks(view->calDetailView()->location(), QStringLiteral("Raum 2"));
    QTest::keyClick(view->calDetailView()->location(), Qt::Key_F10);
    ASSERT_TRUE(waitFor([&] { return !doc->window()->isVisible(); }, 20000));
    ASSERT_EQ(e.entries(e.cal).size(), 1u);
    EXPECT_EQ(recordOf(e.entries(e.cal)[0].second).SendTime(), uint32_t(kMonday9));
}

// The label pop-up offers "None" and the user's label names, each with its colour's swatch; the
// chosen label is stored.
TEST(AppointmentEditor, LabelPopUpShowsTheUsersNamesWithSwatches)
{
    EditorServer e;
    const QByteArray texts = "[CalendarLabels]\r\nLabel01=Wichtig\r\nLabel02=Kunde\r\nLabel10=Urlaub\r\n";
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    QComboBox* labels = view->calDetailView()->labelPopUp();
    ASSERT_TRUE(waitFor([labels] { return labels->itemText(1) == QStringLiteral("Wichtig"); }, 20000));
    ASSERT_EQ(labels->count(), 11);
    EXPECT_EQ(labels->itemText(0), DialogKit::text("IDS_NONE_1"));
    EXPECT_EQ(labels->itemText(2), QStringLiteral("Kunde"));
    EXPECT_EQ(labels->itemText(10), QStringLiteral("Urlaub"));
    EXPECT_EQ(labels->currentIndex(), 0);
    for (int i = 0; i < labels->count(); ++i) {
        const QImage swatch = labels->itemIcon(i).pixmap(14, 14).toImage();
        ASSERT_FALSE(swatch.isNull()) << i;
        const QColor expected = i == 0 ? QColor(Qt::white) : ColorCustom::calendarColorLableCol(i);
        EXPECT_EQ(swatch.pixelColor(7, 7).rgb(), expected.rgb()) << i;
    }
    labels->setCurrentIndex(2);
    view->calDetailView()->subject()->setText(QStringLiteral("Beim Kunden"));
    doc->window()->resize(900, 620);
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_label.png")));
    ASSERT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    ASSERT_EQ(e.entries(e.cal).size(), 1u);
    EXPECT_EQ(recordOf(e.entries(e.cal)[0].second).DisplayAs(), 2u);
    doc->finalizeDocument();
}

// The two attendee options of the options tab are offered only for an appointment with attendees
// that is no meeting request.
TEST(AppointmentEditor, AttendeeOptionBoxesAreOffWhereTheyDoNotApply)
{
    EditorServer e;
    {
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
        CCalOptionsView* options = doc->editorView()->optionsView();
        doc->editorView()->tabView()->setCurrentIndex(1);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        EXPECT_FALSE(options->withReminder()->isEnabled());
        options->modifyRow(0, QStringLiteral("bernd@qorvel.test"));
        EXPECT_TRUE(options->onCreation()->isEnabled());
        EXPECT_TRUE(options->withReminder()->isEnabled());
        // A click on the attendee's response cell opens its pop-up; the choice is the row's.
        doc->window()->show();
        QTableWidget* table = options->table();
        QTableWidgetItem* cell = table->item(0, CCalOptionsView::ColumnResponse);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(cell).center());
        auto* box = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(0, CCalOptionsView::ColumnResponse)));
        ASSERT_NE(box, nullptr);
        box->hidePopup();
        box->setCurrentIndex(1);
        Q_EMIT box->activated(1);
        EXPECT_EQ(options->rows().flagsAt(0) & 0x7000u, 0x1000u);
        EXPECT_EQ(table->item(0, CCalOptionsView::ColumnResponse)->text(), DialogKit::text("IDS_RESPONSE_ACCEPTED"));
        EXPECT_TRUE(doc->editorView()->modified());
        options->removeRow(0);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        doc->finalizeDocument();
    }
    {
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
        typeInvitees(doc->editorView(), QStringLiteral("bernd@qorvel.test; "));
        doc->editorView()->tabView()->setCurrentIndex(1);
        CCalOptionsView* options = doc->editorView()->optionsView();
        EXPECT_EQ(options->rows().count(), 1);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        EXPECT_FALSE(options->withReminder()->isEnabled());
        doc->finalizeDocument();
    }
}

// A list of 10,000 addresses pasted into a meeting's invitation row is kept whole, to the last
// address, and the options tab lists every one of them.
TEST(AppointmentEditor, APastedListOfTenThousandAddressesIsKeptWhole)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    doc->window()->show();
    CMessageViewCalendarEditor* view = doc->editorView();
    QStringList addresses;
    for (int i = 0; i < 10000; ++i)
        addresses << QStringLiteral("user%1@example.org").arg(i, 5, 10, QLatin1Char('0'));
    QApplication::clipboard()->setText(addresses.join(QStringLiteral("; ")) + QStringLiteral("; "));
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    QTest::keySequence(field->editor(), QKeySequence::Paste);
    EXPECT_EQ(field->getContactsCount(), 10000u);
    const QString text = view->calDetailView()->toText();
    EXPECT_TRUE(text.endsWith(QStringLiteral("user09999@example.org"))) << qPrintable(text.right(60));

    view->tabView()->setCurrentIndex(1);
    const CAttendeeRows& rows = view->optionsView()->rows();
    ASSERT_EQ(rows.count(), 10000);
    EXPECT_EQ(rows.attendees().back()->emailAddress(), QStringLiteral("user09999@example.org"));
    EXPECT_EQ(view->optionsView()->table()->rowCount(), 10001);
    QApplication::clipboard()->clear();
    doc->finalizeDocument();
}
