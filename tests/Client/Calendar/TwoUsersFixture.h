#pragma once
// Two users, anna and bernd, each with a session of their own on one development server: anna's main
// view on her calendar and her appointment windows, bernd logged on beside her; and readers of the
// records both users' folders hold and of the iCalendar sent.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Calendar/CalendarDayFrame.h"
#include "Client/ClientEditorViews/InvitationWindows.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/MainViewWindows.h"
#include "DevServer/Jobs.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Client/AccountEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace two_users_fixture {

// 2027-01-11 09:00 server time (CET), a Monday.
inline constexpr int32_t kMonday9 = 1799658000;
inline constexpr int32_t kHour = 3600;
inline constexpr int32_t kDay = 86400;

inline TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

inline QString subjectOf(TSendRec r)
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
            s.account.events().start(view);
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

}  // namespace two_users_fixture
