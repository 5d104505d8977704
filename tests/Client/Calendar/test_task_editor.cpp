// The task window against the development server: a new task and what the form stores, the editor
// notifications after a save, requests to several users, the address dialog refilling the addressees,
// answering a received request after editing it, the update report, a save the folder refuses, and a
// text lost with the body's view.
#include "AccountFixture.h"
#include "AttachmentMenu.h"
#include "BusyPointer.h"
#include "ServerGate.h"
#include "Settle.h"
#include "Client/BusySign.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/EditorBodyPane.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/Calendar/TaskWindow.h"
#include "Calendar/FormattingBody.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Contacts/AddressListView.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/CustomControls/DatePickerDates.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Common/Notification.h"
#include "DevServer/DevServer.h"
#include "DevServer/Jobs.h"
#include "DevServer/Archives.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/LocalZoneScope.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// 2027-01-11 09:00 server time, a Monday.
constexpr int32_t kMonday9 = 1799658000;
constexpr int32_t kOneDay = 86400;
// The directory kind that carries a task command.
constexpr uint16_t kTaskCommand = 404;

// Turns the bytes of a stored record into a TSendRec. Short input leaves the rest at its initial
// contents, and longer input is cut at kSize.
TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

// Picks one tagged string out of the record's text area and converts it from the DOS character
// set. Text that cannot be converted comes back as an empty string.
QString tagOf(TSendRec r, uint8_t id)
{
    return CreateStringFromDOSLatin(_getstrbyid(r.Text(), TSendRec::kTextSize, id)).value_or(QString());
}

// The start time is read as a little-endian 32-bit number at byte 386, the same place addTask()
// writes it to.
int32_t startOf(const TSendRec& r) { return qFromLittleEndian<int32_t>(r.bytes() + 386); }

// The session the task tests run against: a fixed time zone, an own profile, a logged-on user with
// a task folder, and a record of the editor notifications. The members are built in the order they
// stand, so zone and profile are in place before the server starts.
struct TaskServer
{
    LocalZoneScope zone{"CET"};
    ProfileHome home;
    // Carla is added as a third user with number 9, so that a request can go to two people besides
    // Anna.
    SessionServer s{[](ServerConfig& config) {
        DevUser carla;
        carla.id = 9;
        carla.login = QStringLiteral("carla");
        carla.displayName = QStringLiteral("Carla Lenz");
        carla.password = QStringLiteral("s3cret");
        config.users.push_back(carla);
    }};
    QString todo;
    // Editor notifications in the order they arrived, as message and parameter. Tests clear the
    // list when just the next command counts.
    std::vector<std::pair<int32_t, QVariant>> notices;
    // Ties the observer to this object. As the last member it is destroyed first, before the list
    // the observer writes to.
    QObject noticeContext;

    explicit TaskServer(const QString& user = QStringLiteral("anna"))
    {
        // The addressee field gets the contacts part's token field, as in the application.
        CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
            // The factory has to be set before a task window is built, since the form gets its
            // addressee field from it. It captures this object, so it must not outlive it.
            auto* field = new CContactTokenField(parent);
            field->setAccount(&s.account);
            return field;
        };
        EXPECT_TRUE(s.logon(user));
        // Any login other than bernd is taken as Anna here; a test using another user would get
        // Anna's folders.
        const int32_t id = user == QLatin1String("bernd") ? SessionServer::kBerndId : SessionServer::kAnnaId;
        const QString root = s.store().userFolder(id);
        // The user's root, then the task archive in it, and then the question where the account's
        // tasks are: each step needs the one before.
        EXPECT_TRUE(s.store().makeFolder(root));
        DevArchives::createArchive(s.store(), s.store().localPath(root).value_or(QString()), QStringLiteral("todo"));
        todo = s.account.specialArchive(SpecialArchive::Tasks);
        NotificationCenter::defaultCenter().addObserver(kNotifyEditor, &noticeContext, [this](const BusNotification& n) {
            notices.emplace_back(n.message(), n.parameter());
        });
    }
    // The factory is static and points to this object's account, so it is emptied before the
    // account goes.
    ~TaskServer() { CEditContactView::tokenFieldFactory() = {}; }
    // Reads the items of kind 34 straight from the server's store, as record number and raw bytes.
    // An unknown folder is read as an empty path.
    std::vector<std::pair<int32_t, QByteArray>> entries(const QString& folder)
    {
        return s.store().records(s.store().localPath(folder).value_or(QString()), 34);
    }
    QString inboxOf(int32_t user) { return s.store().userFolder(user) + QStringLiteral("in"); }
    std::vector<DevReceivedJob> jobs() { return s.ts.server().jobs().receivedJobs(); }
    // A property of a stored item, read from its property file.
    QByteArray propertyOf(TSendRec r, int32_t number)
    {
        // The record's file-name tag gives the item's server path, which is mapped to a local path
        // and from there to the property file. A missing file counts as an empty map, so both a
        // missing file and a missing property give an empty byte array.
        const QString item = QString::fromLatin1(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
        const DevPropertyMap props = DevPropertyFile::load(
            DevPropertyFile::forLocalPath(s.store().localPath(item).value_or(QString()))).value_or(DevPropertyMap());
        const auto it = props.find(number);
        return it == props.end() ? QByteArray() : it->second.bytes;
    }

    // A task stored in the folder; its record number.
    int32_t addTask(const QString& folder, const QString& subject, TSRTaskRec word, bool received = false,
                    const QString& from = QString(), int32_t due = kMonday9 + kOneDay, int32_t start = kMonday9)
    {
        // The task is written to the server's store without the client, so it posts no editor
        // notification and is ready before a window opens.
        DevMail mail;
        mail.record.setKind(SR_KIND_EXTENDED);
        mail.record.set_ExtDocType(SR_EXT_TASK);
        mail.record.setTask(word);
        mail.record.setStopTime(uint32_t(due));
        // The start has no setter here and is written by hand at byte 386, where startOf() reads
        // it.
        qToLittleEndian<int32_t>(start, mail.record.bytes() + 386);
        if (received)
            mail.record.setStatus(SR_STATUS_RECEIVED);
        mail.subject = subject;
        mail.fromAddress = from;
        // A plain body is set and no HTML, which is why stored tasks open with a plain-text body.
        // The toolbar and formatting-bar tests build on this.
        mail.plainBody = QStringLiteral("Text of ") + subject;
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(stored.has_value());
        // -1 stands for a task that could not be stored; the expectation above has then already
        // failed the test.
        return stored ? stored->recno : -1;
    }

    std::unique_ptr<CDocumentTask> openNew(const QString& folder, bool request)
    {
        // Starting a task is asynchronous, so the helper waits up to 20 seconds for the callback
        // and returns a window ready for use. An empty folder means the user's own task folder,
        // which is where such tasks are found after saving.
        auto doc = std::make_unique<CDocumentTask>(s.account);
        bool opened = false;
        doc->startNewTask(folder, request, [&opened] { opened = true; });
        EXPECT_TRUE(waitFor([&] { return opened; }, 20000));
        return doc;
    }
    std::unique_ptr<CDocumentTask> openStored(const QString& folder, int32_t recno, uint32_t flags = 0)
    {
        auto doc = std::make_unique<CDocumentTask>(s.account);
        TSendRec record;
        // The record handed over carries just its number; the editor fetches the rest of the task
        // from the server.
        record.setRecno(uint32_t(recno));
        // The optional tells "not answered yet" from "answered with false", so a timeout and a
        // refused opening are reported as different failures.
        std::optional<bool> opened;
        doc->startTaskEditor(record, folder, flags, [&opened](bool ok) { opened = ok; });
        EXPECT_TRUE(waitFor([&] { return opened.has_value(); }, 20000));
        EXPECT_TRUE(opened.value_or(false));
        return doc;
    }
    // Runs a command that reports through a callback and waits up to 30 seconds for its result. A
    // timeout returns false but also fails an expectation, so a test that expects false does not
    // pass because of a command that never answered.
    static bool finish(const std::function<void(std::function<void(bool)>)>& command)
    {
        std::optional<bool> result;
        command([&result](bool ok) { result = ok; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(false);
    }
};

// Builds the task part of a record with status and percentage; callers add the request, command
// and copy bits they need.
TSRTaskRec taskWord(unsigned status, unsigned percent = 0)
{
    TSRTaskRec w;
    w.setStatus(status);
    w.setPercentCompleted(percent);
    return w;
}

// Gives the text field behind the body, or null when the body's widget is not a QTextEdit.
QTextEdit* bodyText(CMessageViewTaskEditor* view) { return qobject_cast<QTextEdit*>(view->body()->widget()); }

// A small file to attach.
QString attachmentFile(const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("liste.txt"));
    QFile out(file);
    // Opened without text mode, so the line end stays one byte and the file has the same 9 bytes
    // on each platform; other tests compare them exactly.
    out.open(QIODevice::WriteOnly);
    out.write("Posten 1\n");
    return file;
}

// Has to be called before the action that brings up the box. The text goes into *shown, which must
// live until the box has been answered; an empty string afterwards means that no message text was
// seen.
void answerMessageBoxWith(QString* shown, int code)
{
    ModalLoop::answerNextWith([shown, code](QWidget* window) {
        if (auto* view = window->findChild<CMessageTextView*>())
            *shown = view->text();
        ModalLoop::stop(window, code);
    });
}

// The addressee field's token field, typed into key by key as the user does.
CContactTokenField* addresseeField(CMessageTaskDetailView* form)
{
    // The form knows its field by interface, so a cast is needed to reach the editor. It gives
    // null if the form was built without the factory set in TaskServer.
    return dynamic_cast<CContactTokenField*>(form->toField());
}

void typeAddressees(CMessageTaskDetailView* form, const QString& text)
{
    CContactTokenField* field = addresseeField(form);
    ASSERT_NE(field, nullptr);
    // The focus is set first and the text then typed key by key, so the field splits it into
    // addressees as it does for a user. A semicolon ends an entry.
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
}

}  // namespace

TEST(TaskEditor, ANewTaskStoresTheFormAndAnnouncesItself)
{
    TaskServer t;
    auto doc = t.openNew(QString(), false);
    CMessageViewTaskEditor* view = doc->editorView();
    CMessageTaskDetailView* form = view->taskDetailView();
    // A new task's defaults.
    EXPECT_TRUE(DatePickerDates::isEmptyDate(form->dueDate()->selectedDate()));
    // The time field already proposes 08:00 although the due date is still empty.
    EXPECT_EQ(form->dueTime()->currentText(), QStringLiteral("08:00"));
    EXPECT_EQ(form->percent()->text(), QStringLiteral("0 %"));
    EXPECT_EQ(form->priority()->currentIndex(), 1);
    EXPECT_FALSE(form->reminder()->isChecked());
    EXPECT_FALSE(form->toField()->widget()->isVisible());
    // What the user types first goes into the subject, not to the toolbar's first button.
    EXPECT_EQ(doc->window()->focusWidget(), form->subject());

    form->subject()->setText(QStringLiteral("Angebot"));
    form->dueDate()->setSelectedDate(QDateTime(QDate(2027, 1, 12), QTime(0, 0)));
    form->dueTime()->setEditText(QStringLiteral("17:30"));
    form->startDate()->setSelectedDate(QDateTime(QDate(2027, 1, 11), QTime(0, 0)));
    // The list of times goes in steps of half an hour from midnight: row 19 is 19 * 30 = 570
    // minutes, which is 09:30.
    form->startTime()->setCurrentIndex(19);
    // Beyond the range on purpose: the save must limit it to 100.
    form->percent()->setText(QStringLiteral("150 %"));
    // Setting the percentage in code does not count as typing, so the status is not drawn along.
    // It stays 1 in the stored record although the percentage there is 100.
    form->status()->setCurrentIndex(1);
    form->priority()->setCurrentIndex(2);
    qobject_cast<QTextEdit*>(view->body()->widget())->insertPlainText(QStringLiteral("Preise prüfen"));
    EXPECT_TRUE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));

    const auto stored = t.entries(t.todo);
    ASSERT_EQ(stored.size(), 1u);
    const TSendRec r = recordOf(stored[0].second);
    EXPECT_EQ(tagOf(r, SR_TAG_SUBJECT), QStringLiteral("Angebot"));
    EXPECT_EQ(r.Task().PercentCompleted(), 100u);
    EXPECT_EQ(r.Task().Status(), 1u);
    EXPECT_EQ(r.Priority(), 2u);
    // 17:30 on 12 January is one day and 8.5 hours after Monday 09:00, so the sum is 86400 + 28800
    // + 1800 seconds on top of kMonday9.
    EXPECT_EQ(int32_t(r.StopTime()), kMonday9 + kOneDay + 8 * 3600 + 1800);
    // Row 19, 09:30, is 1800 seconds after Monday 09:00.
    EXPECT_EQ(startOf(r), kMonday9 + 1800);
    ASSERT_EQ(t.notices.size(), 1u);
    EXPECT_EQ(t.notices[0].first, EditorMessage::TaskCreated);
    // The notification of a new task carries no item, unlike the ones posted when a stored task is
    // saved.
    EXPECT_FALSE(t.notices[0].second.isValid());
    EXPECT_TRUE(t.jobs().empty());
}

TEST(TaskEditor, WhileASlowServerHoldsTheTaskThePointerSaysBusy)
{
    TaskServer t;
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Angebot"), taskWord(0));
    // The gate holds back the answer to the record read. The task was put into the store before,
    // so it is the opening that gets stuck.
    const auto gate = ServerGate::install(t.s.ts.server(), op::ReadSysRecord, false);
    // openStored() is not used here because it waits until the task is open, which cannot happen
    // before the gate is released.
    auto doc = std::make_unique<CDocumentTask>(t.s.account);
    TSendRec record;
    record.setRecno(uint32_t(recno));
    std::optional<bool> opened;
    doc->startTaskEditor(record, t.todo, 0, [&opened](bool ok) { opened = ok; });
    // The pointer is checked once the request is known to hang at the server; before that a
    // missing busy pointer would prove nothing.
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
    EXPECT_TRUE(waitFor(busyPointerShown));
    EXPECT_FALSE(opened.has_value());

    gate->release();
    ASSERT_TRUE(waitFor([&] { return opened.has_value(); }));
    EXPECT_TRUE(*opened);
    EXPECT_EQ(doc->editorView()->taskDetailView()->subject()->text(), QStringLiteral("Angebot"));
    // The override cursor must be gone again within a second of the task being open; a leftover
    // one would cover the whole application.
    EXPECT_TRUE(waitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 1000));
    EXPECT_FALSE(BusySign::shown());
}

TEST(TaskEditor, SavingAStoredTaskPostsWhatTheMainViewActsOn)
{
    // One save: the state of the task before, the status chosen in the form, and the notification
    // expected for it.
    struct Case
    {
        const char* name;
        unsigned statusBefore;
        bool keepCopy, reportOnCompletion;
        int statusChosen;
        int32_t expected;
    };
    // In these rows a task without a kept copy posts ItemSaved. With a kept copy it is
    // TaskCopyUpdated, except when this save completes the task and a report is wanted: status 1
    // to 2 gives TaskCompletedReport, while 2 to 2 does not, since the task was complete before.
    const Case cases[] = {
        {"plain change", 1, false, false, 1, EditorMessage::ItemSaved},
        {"kept copy", 1, true, false, 1, EditorMessage::TaskCopyUpdated},
        {"completed here with report", 1, true, true, 2, EditorMessage::TaskCompletedReport},
        {"already completed", 2, true, true, 2, EditorMessage::TaskCopyUpdated},
        {"already completed, no copy", 2, false, true, 2, EditorMessage::ItemSaved},
    };
    TaskServer t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A task that starts as completed gets 100 percent, so status and percentage agree before
        // the form shows them.
        TSRTaskRec w = taskWord(c.statusBefore, c.statusBefore == 2 ? 100 : 25);
        w.setKeepUpdatedCopy(c.keepCopy);
        w.setStatusReportOnCompletion(c.reportOnCompletion);
        const int32_t recno = t.addTask(t.todo, QString::fromLatin1(c.name), w, true);
        auto doc = t.openStored(t.todo, recno);
        CMessageViewTaskEditor* view = doc->editorView();
        EXPECT_EQ(view->taskDetailView()->subject()->text(), QString::fromLatin1(c.name));
        view->taskDetailView()->status()->setCurrentIndex(c.statusChosen);
        // Whatever was posted while opening is dropped, so the one notice counted below comes from
        // the save.
        t.notices.clear();
        EXPECT_TRUE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));
        ASSERT_EQ(t.notices.size(), 1u);
        EXPECT_EQ(t.notices[0].first, c.expected);
        // The parameter must be the saved item itself. Its record number equals the old one, which
        // shows that the save changed the task in place and did not add a second.
        const auto item = t.notices[0].second.value<std::shared_ptr<CApiMailItem>>();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->recordNo(), recno);
        EXPECT_EQ(recordOf(t.s.store().readRecord(t.s.store().localPath(t.todo).value_or(QString()), 34, recno).value_or(QByteArray()))
                      .Task()
                      .Status(),
                  unsigned(c.statusChosen));
    }
}

TEST(TaskEditor, ARequestToTwoUsersWritesOneRequestJobForEach)
{
    TaskServer t;
    auto doc = t.openNew(QString(), true);
    CMessageViewTaskEditor* view = doc->editorView();
    CMessageTaskDetailView* form = view->taskDetailView();
    ASSERT_TRUE(view->assignEnabled());
    // isVisibleTo() asks whether the field would show if the editor did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(form->toField()->widget()->isVisibleTo(view));
    EXPECT_TRUE(form->keepCopy()->isChecked());
    // Two ways to write an addressee: a display name with the login in angle brackets, and the
    // bare login. Carla's entry has no closing semicolon, and the send must still include it.
    typeAddressees(form, QStringLiteral("\"Bernd Kurz\" <bernd>; carla"));
    form->subject()->setText(QStringLiteral("Bericht"));
    EXPECT_TRUE(TaskServer::finish([view](auto done) { view->sendMessage(done); }));

    ASSERT_EQ(t.jobs().size(), 2u);
    // The prefix is taken from the program's own texts, so the check holds for whichever language
    // is loaded.
    const QString prefixed = QStringLiteral("%1: Bericht").arg(DialogKit::text("IDS_TASKREQUEST"));
    // Both inboxes are read from the store, so each request is seen as its receiver gets it.
    // Number 9 is Carla, added in TaskServer.
    for (int32_t user : {SessionServer::kBerndId, int32_t(9)}) {
        SCOPED_TRACE(user);
        const auto got = t.entries(t.inboxOf(user));
        ASSERT_EQ(got.size(), 1u);
        const TSendRec r = recordOf(got[0].second);
        EXPECT_TRUE(r.Task().Request());
        EXPECT_EQ(r.Task().Command(), unsigned(TASKCMD_REQUEST));
        EXPECT_TRUE(r.Task().KeepUpdatedCopy());
        EXPECT_EQ(tagOf(r, SR_TAG_SUBJECT), prefixed);
    }
}

TEST(TaskEditor, ARequestWithoutAddresseeSendsNothing)
{
    TaskServer t;
    auto doc = t.openNew(QString(), true);
    CMessageViewTaskEditor* view = doc->editorView();
    bool dialogShown = false;
    // Sending without an addressee brings up a dialog. It is stopped with Cancel, and the command
    // must then report false without leaving a job.
    ModalLoop::answerNextWith([&dialogShown](QWidget* window) {
        dialogShown = true;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    EXPECT_FALSE(TaskServer::finish([view](auto done) { view->sendMessage(done); }));
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(t.jobs().empty());
}

// The address button opens the address dialog with the field's addressees in its To list; whatever
// closes the dialog, its To list refills the field.
TEST(TaskEditor, TheAddressButtonRefillsTheAddresseesFromTheDialog)
{
    // The same steps are run twice and differ only in how the dialog is closed. Carla is taken out
    // of the To list both times; after Yes the field holds bernd alone, after Escape both bernd
    // and carla.
    const struct
    {
        const char* name;
        bool apply;
        QStringList expected;
    } rows[] = {
        {"applied", true, {QStringLiteral("bernd")}},
        {"cancelled", false, {QStringLiteral("bernd"), QStringLiteral("carla")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server and window for each row, so the second run starts with both addressees
        // again.
        TaskServer t;
        auto doc = t.openNew(QString(), true);
        CMessageTaskDetailView* form = doc->editorView()->taskDetailView();
        typeAddressees(form, QStringLiteral("bernd; carla;"));
        ASSERT_EQ(form->toField()->getContactsCount(), 2u);
        QStringList preset;
        bool answered = false;
        ModalLoop::answerNextWith([&](QWidget* window) {
            answered = true;
            auto* dialog = window->findChild<CAddressView*>();
            ASSERT_NE(dialog, nullptr);
            // The dialog gets time to finish its loading before its lists are read.
            settle(dialog);
            // Carla goes back out of the To list.
            CAddressListView* to = dialog->toAddressesList();
            const QList<AddressListItemPtr> chosen = to->rows();
            int carla = -1;
            // Notes the addresses in list order for the later check and remembers Carla's row,
            // which is needed to select her.
            for (int i = 0; i < chosen.size(); ++i) {
                const std::shared_ptr<CApiAddress>& address = chosen[i]->objectValue().address;
                preset << (address ? address->emailAddress() : QString());
                if (address && address->emailAddress() == QLatin1String("carla"))
                    carla = i;
            }
            ASSERT_GE(carla, 0);
            to->selectionModel()->select(to->model()->index(carla, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Selecting a row in code is no click, so the signal the list sends on a click is
            // emitted by hand before the button is used.
            Q_EMIT to->itemClickedInTable(to);
            QTest::mouseClick(dialog->button("mBackButton"), Qt::LeftButton);
            EXPECT_EQ(to->itemCount(), 1u);
            if (row.apply)
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        // The dialog is modal, so the click returns after it has closed; answered and preset are
        // filled by then.
        QTest::mouseClick(form->toButton(), Qt::LeftButton);
        EXPECT_TRUE(answered);
        EXPECT_EQ(preset, (QStringList{QStringLiteral("bernd"), QStringLiteral("carla")}));
        // The field's contents are read back as address objects and not as text, so display names
        // do not matter in the comparison.
        CApiAddresses now(t.s.account.getApiAccount());
        form->toField()->getContacts(now, false);
        std::vector<CApiAddressElement> elements;
        now.getAddresses(elements);
        QStringList got;
        for (const CApiAddressElement& e : elements)
            got << (e.address ? e.address->emailAddress() : QString());
        EXPECT_EQ(got, row.expected);
    }
}

TEST(TaskEditor, LeavingAssignModeClearsTheAddresseesAndSwapsTheToolbar)
{
    TaskServer t;
    auto doc = t.openNew(QString(), true);
    CMessageViewTaskEditor* view = doc->editorView();
    // Asks for the default items anew at each call, so the same check shows the change when the
    // mode is switched.
    const auto shown = [&doc](const char* id) {
        return doc->toolbarDefaultItemIdentifiers(nullptr).contains(QString::fromLatin1(id));
    };
    EXPECT_TRUE(shown("DLG_MESSAGEEDIT_SEND"));
    EXPECT_TRUE(shown("DLG_TASKEDIT_CANCEL_ASSIGN"));
    // The closing semicolon turns the text into a finished entry, which is counted at once.
    typeAddressees(view->taskDetailView(), QStringLiteral("bernd;"));
    EXPECT_EQ(view->taskDetailView()->toField()->getContactsCount(), 1u);
    // Leaving the mode must clear the field and not merely hide it, or the old addressees would
    // come back with the next assignment.
    doc->onTaskCancelAssign();
    EXPECT_FALSE(view->assignEnabled());
    EXPECT_FALSE(view->taskDetailView()->toField()->hasContacts());
    EXPECT_TRUE(shown("DLG_TASKEDIT_SAVEANDCLOSE"));
    EXPECT_TRUE(shown("DLG_TASKEDIT_ASSIGN"));
    doc->onTaskAssign();
    EXPECT_TRUE(view->assignEnabled());
    EXPECT_TRUE(view->taskDetailView()->toText().isEmpty());
}

TEST(TaskEditor, AcceptingAfterEditingSendsTheAnswerAndTheTaskCommand)
{
    TaskServer t;
    // A received request as the editor expects it: the request bit, the request command, the
    // received status and Bernd as sender. The sender is the one the answer goes to.
    TSRTaskRec w = taskWord(0);
    w.setRequest(1);
    w.setCommand(TASKCMD_REQUEST);
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Aufgabe: Report"), w, true, QStringLiteral("bernd"));
    auto doc = t.openStored(t.todo, recno, CDocumentTask::FlagAccept);
    CMessageViewTaskEditor* view = doc->editorView();
    CMessageTaskDetailView* form = view->taskDetailView();
    // The old prefix is replaced and not added to: "Aufgabe: Report" becomes the text for
    // accepting, a colon and "Report".
    EXPECT_EQ(form->subject()->text(), QStringLiteral("%1: Report").arg(DialogKit::text("IDS_TASK_ACCEPT")));
    EXPECT_TRUE(form->toText().contains(QStringLiteral("bernd")));
    // The answer can go to the requester alone, so the field is locked, and the toolbar item that
    // would end the assignment is disabled as well.
    EXPECT_FALSE(form->toField()->widget()->isEnabled());
    QAction* cancel = qobject_cast<QAction*>(doc->window()->toolbarItem(QStringLiteral("DLG_TASKEDIT_CANCEL_ASSIGN"), false));
    ASSERT_TRUE(cancel);
    EXPECT_FALSE(cancel->isEnabled());

    // An edit made before the answer is sent; it must end up in the accepted task, which is
    // checked at the end.
    form->percent()->setText(QStringLiteral("25 %"));
    EXPECT_TRUE(TaskServer::finish([view](auto done) { view->sendMessage(done); }));
    // The answer went to the requester as a job.
    ASSERT_EQ(t.jobs().size(), 1u);
    const auto answers = t.entries(t.inboxOf(SessionServer::kBerndId));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(recordOf(answers[0].second).Task().Accepted());
    EXPECT_EQ(recordOf(answers[0].second).Task().Command(), unsigned(TASKCMD_ACCEPTED));
    // The server applied the task command to the accepted task, which kept the edit.
    const TSendRec kept = recordOf(t.s.store().readRecord(t.s.store().localPath(t.todo).value_or(QString()), 34, recno).value_or(QByteArray()));
    // The number is still the one from before, so the request itself became the accepted task in
    // its folder.
    EXPECT_EQ(kept.Task().Command(), unsigned(TASKCMD_ACCEPTED));
    EXPECT_EQ(kept.Task().PercentCompleted(), 25u);
}

// A request answered after editing leaves its folder (to the trash) only once the answer and its task
// command went out; a task command the server refuses keeps the request and the window, and says so.
TEST(TaskEditor, AnAnswerAfterEditingRemovesTheRequestOnlyWhenItWentOut)
{
    // Both answers are tried with a server that applies the task command and with one that refuses
    // it.
    const struct
    {
        const char* name;
        uint32_t flag;
        bool refused;
    } rows[] = {
        {"accept", CDocumentTask::FlagAccept, false},
        {"decline", CDocumentTask::FlagDecline, false},
        {"accept refused", CDocumentTask::FlagAccept, true},
        {"decline refused", CDocumentTask::FlagDecline, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TaskServer t;
        const QString user = t.s.store().userFolder(SessionServer::kAnnaId);
        // Anna needs a trash folder for this test. The archives are made from the outside in,
        // since trash lies in system.
        DevArchives::createArchive(t.s.store(), t.s.store().localPath(user).value_or(QString()), QStringLiteral("system"));
        DevArchives::createArchive(t.s.store(), t.s.store().localPath(user + QStringLiteral("system")).value_or(QString()),
                                   QStringLiteral("trash"));
        const QString trash = user + QStringLiteral("system\\trash");
        // The handler is replaced before the task is opened. It answers the task command itself,
        // so the server does not touch the stored task, and the editor takes the reply as a
        // refusal.
        if (row.refused) {
            t.s.ts.server().registerHandler(op::Directory, kTaskCommand, [](DevSession& session, TRequestPacket& request) {
                TRequestPacket reply;
                beginReply(session, request, reply);
                reply.setPos(0);
                session.sendReply(reply);
            });
        }
        TSRTaskRec w = taskWord(0);
        w.setRequest(1);
        w.setCommand(TASKCMD_REQUEST);
        const int32_t recno = t.addTask(t.todo, QStringLiteral("Aufgabe: Angebot"), w, true, QStringLiteral("bernd"));
        auto doc = t.openStored(t.todo, recno, row.flag);
        QString shown;
        // The box appears while the answer is being sent, so its reply is prepared before the
        // command starts.
        if (row.refused)
            answerMessageBoxWith(&shown, DialogResult::OK);
        // This command has no callback; its end is seen from the message box or from the window
        // closing, depending on the row.
        doc->onMessageEditorSend();

        // Looks for the request by its record number in a fresh read of the folder, so another
        // task there could not be mistaken for it.
        const auto stillThere = [&] {
            const auto left = t.entries(t.todo);
            return std::any_of(left.begin(), left.end(), [recno](const auto& e) { return e.first == recno; });
        };
        if (row.refused) {
            ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }, 30000));
            EXPECT_EQ(shown, DialogKit::text("IDS_ERRORSEND"));
            EXPECT_TRUE(doc->window()->isVisible());
            EXPECT_TRUE(stillThere());
            EXPECT_TRUE(t.entries(trash).empty());
        } else {
            // The window may be hidden or already gone when the send is done, and both count as
            // closed.
            ASSERT_TRUE(waitFor([&] { return !doc->window() || !doc->window()->isVisible(); }, 30000));
            EXPECT_FALSE(stillThere());
            EXPECT_EQ(t.entries(trash).size(), 1u);
        }
    }
}

TEST(TaskEditor, TheUpdateReportReachesTheRequesterOnce)
{
    TaskServer t;
    // A task the user has accepted, half done, with a copy kept for the requester. This is the
    // state in which an update report is due.
    TSRTaskRec w = taskWord(1, 50);
    w.setRequest(1);
    w.setKeepUpdatedCopy(1);
    w.setCommand(TASKCMD_ACCEPTED);
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Bericht"), w, true, QStringLiteral("bernd"));
    const std::shared_ptr<CApiArchive> archive = t.s.account.getApiAccount()->copyArchiveFromID(t.todo);
    ASSERT_TRUE(archive);
    // The report works on an item and not on a window, so the task is loaded through the archive
    // by number and kind 34.
    const auto item = std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recno), 34));
    ASSERT_TRUE(item);
    EXPECT_TRUE(CreateUpdateReport(std::static_pointer_cast<CApiMailItem>(item)));

    // The report is found in Bernd's inbox although no job was received: it takes another way than
    // requests and answers.
    EXPECT_TRUE(t.jobs().empty());
    const auto got = t.entries(t.inboxOf(SessionServer::kBerndId));
    ASSERT_EQ(got.size(), 1u);
    const TSendRec report = recordOf(got[0].second);
    EXPECT_EQ(report.Task().Command(), unsigned(TASKCMD_UPDATE_REPORT));
    EXPECT_EQ(report.Task().PercentCompleted(), 50u);
    EXPECT_EQ(tagOf(report, SR_TAG_SUBJECT), QStringLiteral("%1: Bericht").arg(DialogKit::text("IDS_TASKUPDATE")));
    // The sender is the user working on the task, not the requester named in the task itself.
    EXPECT_EQ(tagOf(report, SR_TAG_FROM), QStringLiteral("anna@qorvel.example"));
    EXPECT_TRUE(report.Status() & SR_STATUS_RECEIVED);
    // Not for a request the user sent, nor for what is no mail item.
    TSRTaskRec sent = taskWord(0);
    // The request bit is set but the task is stored without the received status, so it counts as
    // one the user sent.
    sent.setRequest(1);
    const int32_t own = t.addTask(t.todo, QStringLiteral("Eigene"), sent);
    EXPECT_FALSE(CreateUpdateReport(std::static_pointer_cast<CApiMailItem>(
        std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(own), 34)))));
    EXPECT_FALSE(CreateUpdateReport(nullptr));
    // Still one entry: the two calls that returned false wrote nothing.
    EXPECT_EQ(t.entries(t.inboxOf(SessionServer::kBerndId)).size(), 1u);
}

TEST(TaskEditor, ASaveTheFolderRefusesKeepsTheWindowAndSaysSo)
{
    TaskServer t;
    // A folder the session has no right to write to; the window opens for it all the same, and the
    // refusal comes with the save.
    const QString foreign = t.s.makeForeignFolder(t.s.store().sysPath(31), QStringLiteral("fremd"));
    auto doc = t.openNew(foreign, false);
    CMessageViewTaskEditor* view = doc->editorView();
    view->taskDetailView()->subject()->setText(QStringLiteral("Nicht hier"));
    bodyText(view)->insertPlainText(QStringLiteral("Bleibt stehen"));
    QTemporaryDir dir;
    // Text, subject and attachment are all changed before the save, to show afterwards that a
    // refusal drops none of them.
    view->bodyPane()->addAttachmentFiles({attachmentFile(dir)});
    QString shown;
    answerMessageBoxWith(&shown, DialogResult::OK);
    EXPECT_FALSE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));
    EXPECT_EQ(shown, DialogKit::text("IDS_NOTSUFFICIENT_RIGHTS"));
    EXPECT_TRUE(doc->window()->isVisible());
    // The window must be usable again, not just visible, so that the user can go on after the
    // message.
    EXPECT_TRUE(doc->window()->isEnabled());
    EXPECT_TRUE(t.notices.empty());
    // The edits are still there, and still count as unsaved.
    EXPECT_EQ(bodyText(view)->toPlainText(), QStringLiteral("Bleibt stehen"));
    EXPECT_EQ(view->attachmentList()->count(), 1u);
    EXPECT_TRUE(view->modified());
}

TEST(TaskEditor, ASaveWhoseRightsQuestionGoesUnansweredSaysTheSaveFailed)
{
    TaskServer t;
    auto doc = t.openNew(QString(), false);
    CMessageViewTaskEditor* view = doc->editorView();
    view->taskDetailView()->subject()->setText(QStringLiteral("Bleibt"));
    bodyText(view)->insertPlainText(QStringLiteral("Bleibt stehen"));
    // The connection goes at the question whether the folder may be written.
    t.s.ts.drops().watch(DevDropRule{1, op::EffectiveRights, {}, DevDropRule::Moment::Before});
    QString shown;
    answerMessageBoxWith(&shown, DialogResult::OK);
    EXPECT_FALSE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));
    // Confirms that the connection really was cut; otherwise the save could have failed for
    // another reason and the test would still look right.
    EXPECT_TRUE(t.s.ts.drops().fired());
    EXPECT_EQ(shown, DialogKit::text("IDS_TASK_SAVE_FAILED")) << "an unanswered question is no refusal";
    EXPECT_TRUE(doc->window()->isVisible());
    EXPECT_TRUE(view->modified());
    EXPECT_EQ(bodyText(view)->toPlainText(), QStringLiteral("Bleibt stehen"));
}

// The body is stored as HTML beside the attachment, and the stored task opens again with both; a
// request sends the body the user wrote.
TEST(TaskEditor, BodyAndAttachmentAreStoredAndComeBack)
{
    TaskServer t;
    auto doc = t.openNew(QString(), false);
    CMessageViewTaskEditor* view = doc->editorView();
    // A new task starts with an HTML body, while the tasks made by addTask() have a plain one.
    EXPECT_TRUE(view->body()->isFormatHtml());
    view->taskDetailView()->subject()->setText(QStringLiteral("Inventur"));
    bodyText(view)->insertPlainText(QStringLiteral("Lager & Keller\n"));
    EXPECT_TRUE(view->modified());
    QTemporaryDir dir;
    view->bodyPane()->addAttachmentFiles({attachmentFile(dir)});
    EXPECT_EQ(view->attachmentList()->count(), 1u);
    EXPECT_TRUE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));
    // A successful save resets the changed state, which a failed one must leave alone.
    EXPECT_FALSE(view->modified());

    const auto stored = t.entries(t.todo);
    ASSERT_EQ(stored.size(), 1u);
    const TSendRec r = recordOf(stored[0].second);
    // The attachment has to be announced in the record too, not just stored beside it.
    EXPECT_TRUE(r.Options() & SR_OPT_HAS_ATTACHMENTS);
    const QByteArray html = t.propertyOf(r, PROP_HTML);
    // The ampersand typed as text must be escaped in the stored HTML. Read back it is a plain
    // ampersand again, as the reopened task shows.
    EXPECT_TRUE(html.contains("Lager &amp; Keller")) << html.constData();

    auto again = t.openStored(t.todo, stored[0].first);
    CMessageViewTaskEditor* reopened = again->editorView();
    EXPECT_TRUE(reopened->body()->isFormatHtml());
    EXPECT_EQ(reopened->attachmentList()->count(), 1u);
    EXPECT_TRUE(bodyText(reopened)->toPlainText().contains(QStringLiteral("Lager & Keller")));
    // Filling the form and body from the server must not count as an edit.
    EXPECT_FALSE(reopened->modified());

    auto request = t.openNew(QString(), true);
    CMessageViewTaskEditor* sender = request->editorView();
    typeAddressees(sender->taskDetailView(), QStringLiteral("bernd;"));
    sender->taskDetailView()->subject()->setText(QStringLiteral("Zählen"));
    bodyText(sender)->insertPlainText(QStringLiteral("Bitte bis Montag"));
    // The request goes out by another route than the save, so its body is checked separately in
    // Bernd's copy.
    EXPECT_TRUE(TaskServer::finish([sender](auto done) { sender->sendMessage(done); }));
    const auto got = t.entries(t.inboxOf(SessionServer::kBerndId));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(t.propertyOf(recordOf(got[0].second), PROP_HTML).contains("Bitte bis Montag"));
}

// The attachment list of a stored task: Open (double click and menu) hands a copy of the attachment
// read from the server to the opener, Save writes its bytes to the chosen file.
TEST(TaskEditor, TheAttachmentListOpensAndSavesAStoredAttachment)
{
    TaskServer t;
    auto doc = t.openNew(QString(), false);
    CMessageViewTaskEditor* view = doc->editorView();
    view->taskDetailView()->subject()->setText(QStringLiteral("Inventur"));
    QTemporaryDir dir;
    const QString source = attachmentFile(dir);
    view->bodyPane()->addAttachmentFiles({source});
    ASSERT_TRUE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));
    // What is opened and saved can only come from the server.
    ASSERT_TRUE(QFile::remove(source));
    const auto stored = t.entries(t.todo);
    ASSERT_EQ(stored.size(), 1u);
    auto again = t.openStored(t.todo, stored[0].first);
    CAttachmentListView* list = again->editorView()->attachmentList();
    ASSERT_EQ(list->count(), 1u);
    // The row needs a height before it can be hit: the double click below is aimed at a point
    // within it.
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->visualRect(list->model()->index(0, 0)).height() > 0; }));

    QStringList opened;
    // Replaces the opener of the desktop, so no program is started. It records the path and
    // reports success.
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        opened << path;
        return true;
    };
    // Opened twice, once by double click and once from the menu, so two paths are expected and
    // both files must hold the original bytes.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, attachmentRowPoint(list, 0));
    QAction* open = attachmentMenuEntry(list, 0, CAttachmentListView::MenuOpen);
    ASSERT_TRUE(open);
    open->trigger();
    ASSERT_EQ(opened.size(), 2);
    for (const QString& path : opened)
        EXPECT_EQ(fileBytes(path), QByteArray("Posten 1\n"));

    const QString target = dir.filePath(QStringLiteral("gesichert.txt"));
    QString suggested;
    // Stands in for the save dialog: it notes the proposed name, which must be the attachment's
    // own, and answers with the target path.
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return target;
    };
    QAction* save = attachmentMenuEntry(list, 0, CAttachmentListView::MenuSave);
    ASSERT_TRUE(save);
    save->trigger();
    EXPECT_EQ(suggested, QStringLiteral("liste.txt"));
    // The file need not be complete when trigger() returns, so its contents are polled for up to
    // 10 seconds.
    EXPECT_TRUE(waitFor([&] { return fileBytes(target) == QByteArray("Posten 1\n"); }, 10000));
    EXPECT_FALSE(again->editorView()->modified());
    // The replaced functions hold references to local variables of this test and must be taken out
    // before it ends.
    CDialogAttachments::desktop() = {};
}

TEST(TaskEditor, TheFormShowsAStoredTask)
{
    TaskServer t;
    TSRTaskRec w = taskWord(3, 40);
    // Start 09:17, due 09:30 a day later.
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Zeiten"), w, false, QString(), kMonday9 + kOneDay + 1800,
                                    kMonday9 + 17 * 60);
    auto doc = t.openStored(t.todo, recno);
    CMessageTaskDetailView* form = doc->editorView()->taskDetailView();
    // 09:17 lies off the half-hour steps and must be shown as it is, not rounded. The due time of
    // 09:30 is on them and so has a row, 19.
    EXPECT_EQ(form->startTime()->currentText(), QStringLiteral("09:17"));
    EXPECT_EQ(form->dueTime()->currentIndex(), 19);
    EXPECT_EQ(form->percent()->text(), QStringLiteral("40 %"));
    EXPECT_EQ(form->status()->currentIndex(), 3);
    EXPECT_FALSE(form->reminder()->isChecked());

    // Moving the due date before the start moves the start row with it.
    form->dueDate()->setSelectedDate(QDateTime(QDate(2027, 1, 10), QTime(0, 0)));
    // The due time is now 10 January 09:30 and the start 11 January 09:17. As the start may not
    // lie after the due time, it takes over both the date and 09:30.
    form->checkDueStartTime(true);
    EXPECT_EQ(form->startDate()->selectedDate().date(), QDate(2027, 1, 10));
    EXPECT_EQ(form->startTime()->currentText(), QStringLiteral("09:30"));

    // The stepper and the typed percentage keep the status in step.
    form->stepper()->setValue(100);
    EXPECT_EQ(form->status()->currentIndex(), 2);
    form->stepper()->setValue(50);
    EXPECT_EQ(form->status()->currentIndex(), 1);
    EXPECT_EQ(form->percent()->text(), QStringLiteral("50 %"));
    form->percent()->setText(QStringLiteral("100"));
    // setText() does not count as typing, so the handler for an edit is called by hand. The entry
    // here has no percent sign and must be understood too.
    form->onPercentEdited();
    EXPECT_EQ(form->status()->currentIndex(), 2);
    EXPECT_EQ(form->stepper()->value(), 100);
}

TEST(TaskEditor, WorkFiguresRoundTripAsShown)
{
    TaskServer t;
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Arbeit"), taskWord(1));
    {
        // The work figures are set through the item interface. The block lets go of archive and
        // item before the window opens, so the editor loads the task from the server.
        const std::shared_ptr<CApiArchive> archive = t.s.account.getApiAccount()->copyArchiveFromID(t.todo);
        const auto item = std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recno), 34));
        ASSERT_TRUE(item);
        item->setTotalWork(120);
        // Two days of 1440 minutes and 3 hours, 3060 minutes in all. This figure is not touched in
        // the form and must survive the save unchanged.
        item->setActualWork(2 * 1440 + 180);
        item->save(archive.get(), 1, false);
        ASSERT_EQ(item->lastInPlaceResult(), 0);
    }
    auto doc = t.openStored(t.todo, recno);
    CMessageViewTaskEditor* view = doc->editorView();
    CTaskOptionsView* details = view->optionsView();
    // The figures are stored in minutes but shown in hours: 120 appears as 2, and the 3 typed
    // below is stored as 180.
    EXPECT_TRUE(details->totalWork()->text().startsWith(QStringLiteral("2 ")));
    view->tabView()->setCurrentIndex(1);
    details->totalWork()->setText(QStringLiteral("3"));
    EXPECT_TRUE(TaskServer::finish([view](auto done) { view->onFileSave(done); }));

    // Loads the task again through a new archive object, so the figures come from what was saved
    // and not from the item changed above.
    const std::shared_ptr<CApiArchive> archive = t.s.account.getApiAccount()->copyArchiveFromID(t.todo);
    const auto again = std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recno), 34));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getTotalWork(), 180);
    EXPECT_EQ(again->getActualWork(), 2 * 1440 + 180);
}

// The body's toolbar items: text modules and attachments work while the body's tab is shown (text
// modules only with a dialog to choose from), the margin item is there for a plain-text body only;
// each reaches the body.
TEST(TaskEditor, BodyItemsOfTheToolbarReachTheBody)
{
    TaskServer t;
    const auto action = [](CDocumentTask& doc, const char* id) {
        return qobject_cast<CToolbarItem*>(doc.window()->toolbarItem(QString::fromLatin1(id), false));
    };
    // Clicks the item's own widget in the toolbar, so the whole way from the click to the body is
    // tested. An item without a widget fails with its name.
    const auto click = [&action](CDocumentTask& doc, const char* id) {
        CToolbarItem* item = action(doc, id);
        ASSERT_TRUE(item && item->view()) << id;
        QTest::mouseClick(item->view(), Qt::LeftButton);
    };
    const auto shown = [](CDocumentTask& doc, const char* id) {
        return doc.toolbarDefaultItemIdentifiers(nullptr).contains(QString::fromLatin1(id));
    };

    // The dialog is a static setting shared by all editors, so it is cleared before the first
    // window is opened.
    CEditorBodyPane::textModuleDialog() = nullptr;
    auto doc = t.openNew(QString(), false);
    CMessageViewTaskEditor* view = doc->editorView();
    EXPECT_TRUE(shown(*doc, "DLG_TASKEDIT_TEXTMODULE"));
    EXPECT_TRUE(shown(*doc, "DLG_TASKEDIT_ATTACHMENTS"));
    EXPECT_FALSE(shown(*doc, "DLG_TASKEDIT_MARGIN"));
    // Without a dialog the text-module item would do nothing.
    EXPECT_FALSE(action(*doc, "DLG_TASKEDIT_TEXTMODULE")->isEnabled());
    EXPECT_TRUE(action(*doc, "DLG_TASKEDIT_ATTACHMENTS")->isEnabled());

    // Set before the second window is opened, as the first one keeps what it was built with. The
    // replacement shows nothing and hands over a fixed text at once.
    CEditorBodyPane::textModuleDialog() = [](QWidget*, std::function<void(const QString&, bool)> insert) {
        insert(QStringLiteral("Mit freundlichen Grüßen"), false);
    };
    auto second = t.openNew(QString(), false);
    view = second->editorView();
    EXPECT_TRUE(action(*second, "DLG_TASKEDIT_TEXTMODULE")->isEnabled());
    // Tab 1 hides the body, and items that act on the body have to be disabled until tab 0 is
    // back.
    view->tabView()->setCurrentIndex(1);
    EXPECT_FALSE(action(*second, "DLG_TASKEDIT_TEXTMODULE")->isEnabled());
    EXPECT_FALSE(action(*second, "DLG_TASKEDIT_ATTACHMENTS")->isEnabled());
    view->tabView()->setCurrentIndex(0);
    EXPECT_TRUE(action(*second, "DLG_TASKEDIT_TEXTMODULE")->isEnabled());
    EXPECT_TRUE(action(*second, "DLG_TASKEDIT_ATTACHMENTS")->isEnabled());

    click(*second, "DLG_TASKEDIT_TEXTMODULE");
    CEditorBodyPane::textModuleDialog() = nullptr;
    EXPECT_TRUE(bodyText(view)->toPlainText().contains(QStringLiteral("Mit freundlichen Grüßen")));
    EXPECT_TRUE(view->modified());

    QTemporaryDir dir;
    const QString file = attachmentFile(dir);
    click(*second, "DLG_TASKEDIT_ATTACHMENTS");
    // The file dialog does not block: the click returns while it is open, and it is found as a
    // child of the editor.
    auto* panel = view->findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    panel->selectFile(file);
    // accept() is not public in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    EXPECT_EQ(view->attachmentList()->count(), 1u);

    // A stored task with a plain-text body offers the margin, which the item switches.
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Schlicht"), taskWord(0));
    auto stored = t.openStored(t.todo, recno);
    CMessageViewTaskEditor* plain = stored->editorView();
    // The rest of the test needs a plain body, which the task has because addTask() stores no
    // HTML.
    ASSERT_FALSE(plain->body()->isFormatHtml());
    EXPECT_TRUE(shown(*stored, "DLG_TASKEDIT_MARGIN"));
    CToolbarItem* margin = action(*stored, "DLG_TASKEDIT_MARGIN");
    ASSERT_NE(margin, nullptr);
    EXPECT_TRUE(margin->isEnabled());
    EXPECT_FALSE(margin->isChecked());
    // The first click sets the margin and the second takes it away again; item and body are
    // compared after both, so they cannot drift apart unnoticed.
    click(*stored, "DLG_TASKEDIT_MARGIN");
    EXPECT_TRUE(plain->body()->hasMargin());
    EXPECT_TRUE(margin->isChecked());
    click(*stored, "DLG_TASKEDIT_MARGIN");
    EXPECT_FALSE(plain->body()->hasMargin());
    EXPECT_FALSE(margin->isChecked());
}

// The formatting bar stands over an HTML body that can format and works while the body has the
// focus; a plain-text task has no bar.
TEST(TaskEditor, FormattingBarFollowsTheBodysFocus)
{
    TaskServer t;
    // Both windows are built while this factory is set, and it is taken out right after. The
    // difference between them therefore comes from HTML or plain text and not from the kind of
    // body.
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new FormattingBody(parent); };
    auto doc = t.openNew(QString(), false);
    const int32_t recno = t.addTask(t.todo, QStringLiteral("Schlicht"), taskWord(0));
    auto plain = t.openStored(t.todo, recno);
    IAppointmentBody::factory() = nullptr;
    CMessageViewTaskEditor* view = doc->editorView();
    auto* body = dynamic_cast<FormattingBody*>(view->body());
    ASSERT_NE(body, nullptr);
    CComposerFormattingBar* bar = view->formattingBar();
    doc->window()->activateWindow();
    // Focus changes take effect in an active window only, so the test stops here if the window
    // does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    EXPECT_TRUE(bar->isVisibleTo(doc->window()));
    QToolButton* bold = bar->button(QStringLiteral("bold"));
    ASSERT_NE(bold, nullptr);
    view->taskDetailView()->subject()->setFocus();
    // Focus in a form field keeps the button disabled even though the bar is visible.
    EXPECT_FALSE(bold->isEnabled());
    body->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_TRUE(body->formatting);
    bold->click();
    // One click must reach the body as exactly one command.
    EXPECT_EQ(body->commands, QStringList{QStringLiteral("Bold")});
    view->taskDetailView()->percent()->setFocus();
    EXPECT_FALSE(bold->isEnabled());
    // The body is told as well when the focus leaves, so its state and the bar's buttons change
    // together.
    EXPECT_FALSE(body->formatting);

    EXPECT_FALSE(plain->editorView()->body()->isFormatHtml());
    EXPECT_FALSE(plain->editorView()->formattingBar()->isVisibleTo(plain->window()));
}

// A text that went with the body's view (its renderer process ended) is neither saved nor sent: an
// empty description would replace the task's own, or reach the addressees as written.
TEST(TaskEditor, ATextLostWithItsViewIsNeitherSavedNorSent)
{
    TaskServer t;
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new FormattingBody(parent); };
    auto doc = t.openNew(QString(), true);
    IAppointmentBody::factory() = nullptr;
    CMessageViewTaskEditor* view = doc->editorView();
    auto* body = dynamic_cast<FormattingBody*>(view->body());
    ASSERT_NE(body, nullptr);
    typeAddressees(view->taskDetailView(), QStringLiteral("bernd"));
    view->taskDetailView()->subject()->setText(QStringLiteral("Bericht"));
    // Set after the form is filled, so the addressee and subject are valid and the lost text is
    // the one reason left to refuse.
    body->lost = true;
    // Save and send run one after the other in the same window, so the first refusal must leave it
    // open and able to take the second command.
    const std::pair<const char*, std::function<void(std::function<void(bool)>)>> commands[] = {
        {"save", [view](auto done) { view->onFileSave(done); }},
        {"send", [view](auto done) { view->sendMessage(done); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        QString shown;
        answerMessageBoxWith(&shown, DialogResult::OK);
        EXPECT_FALSE(TaskServer::finish(command));
        EXPECT_EQ(shown, DialogKit::text("IDS_CAL_BODY_LOST"));
        EXPECT_TRUE(doc->window()->isVisible());
    }
    // Neither command may leave a trace: no job, no task in the own folder and nothing in Bernd's
    // inbox.
    EXPECT_TRUE(t.jobs().empty());
    EXPECT_TRUE(t.entries(t.todo).empty());
    EXPECT_TRUE(t.entries(t.inboxOf(SessionServer::kBerndId)).empty());
}

// F10 in the task window saves the task and closes the window, from whichever field has the focus.
TEST(TaskEditor, F10SavesAndCloses)
{
    TaskServer t;
    auto doc = t.openNew(QString(), false);
    doc->window()->show();
    doc->window()->activateWindow();
    // Key shortcuts depend on the window being active, so the test waits for that before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    CMessageTaskDetailView* form = doc->editorView()->taskDetailView();
    form->subject()->setFocus();
    QTest::keyClicks(form->subject(), QStringLiteral("Per Taste"));
    QTest::keyClick(form->subject(), Qt::Key_F10);
    // The closed window is the sign that the save is done; the store is read after that, when the
    // task must be there.
    ASSERT_TRUE(waitFor([&] { return !doc->window()->isVisible(); }, 20000));
    ASSERT_EQ(t.entries(t.todo).size(), 1u);
    EXPECT_EQ(tagOf(recordOf(t.entries(t.todo)[0].second), SR_TAG_SUBJECT), QStringLiteral("Per Taste"));
}
