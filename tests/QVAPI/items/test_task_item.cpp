// Task items end to end against the development server: a stored task read through the archive's
// factory, saving new and in place into the task folder, the request, report and answer jobs with
// their record lines, and what makes them fail.
#include "Platform/WireBytes.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/TaskAnswers.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "MailSendFixture.h"

#include <QtEndian>

namespace {

using Lines = QList<QByteArray>;

// Property values in these tests are compared as raw bytes, so a figure has to be laid out least
// significant byte first whatever machine runs the test: 480 is 0x1E0 and becomes E0 01 00 00.
QByteArray le32(int32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<int32_t>(v, b.data());
    return b;
}

// Reads a signed 32-bit figure straight from the record's bytes. The tests use it for offset 386,
// where the start time lies. The offset must leave four bytes inside the record, since nothing is
// checked here.
int32_t word(const TSendRec& r, size_t offset)
{
    return qFromLittleEndian<int32_t>(r.bytes() + offset);
}

// The writing counterpart of word, with the same demand on the offset. It puts a start time into a
// record before the record is stored, so no item code is involved in setting up the test.
void setWord(TSendRec& r, size_t offset, int32_t v)
{
    qToLittleEndian<int32_t>(v, r.bytes() + offset);
}

// The record comes by value, so the text looked up lives only as long as this call; the returned
// QString holds its own characters. A text that cannot be converted comes back empty, so a caller
// cannot tell that case from an empty field.
QString tag(TSendRec record, uint8_t id)
{
    return CreateStringFromDOSLatin(_getstrbyid(record.Text(), TSendRec::kTextSize, id)).value_or(QString());
}

// A record needs both the extended kind and the extended document type to count as a task. The
// tests start from this one and add the fields they care about.
TSendRec taskRecord()
{
    TSendRec r;
    r.setKind(SR_KIND_EXTENDED);
    r.set_ExtDocType(SR_EXT_TASK);
    return r;
}

// Packs three figures into one task word. The flags, such as Request and Answer, are left to the
// caller, who has to set them before comparing raw values, because raw covers the whole word.
TSRTaskRec taskWord(unsigned status, unsigned percent, unsigned command)
{
    TSRTaskRec w;
    w.setStatus(status);
    w.setPercentCompleted(percent);
    w.setCommand(command);
    return w;
}

// The task lines of a job: the tracking and record lines, in order.
Lines taskLines(const DevReceivedJob& job)
{
    // Order and duplicates are kept on purpose: tests compare the whole list, so an extra, missing
    // or swapped line fails them. Lines are picked by their beginning; other job commands are left
    // out.
    Lines out;
    for (const QByteArray& line : job.commands)
        if (line.startsWith("@@TRACKENTRY") || line.startsWith("@@SETSRDATA") || line.startsWith("@@FROM"))
            out << line;
    return out;
}

QByteArray dataFormat(const DevReceivedJob& job)
{
    for (const QByteArray& line : job.commands)
        if (line.startsWith("@@DATAFORMAT"))
            return line;
    return "<none>";
}

// A logged-on mail session for Anna that also has a task folder. Tests that save with no archive
// given rely on this folder being there, because new tasks land in it.
struct TaskSession : MailSendSession
{
    // Member initialisers run after the base class is built, so the session can already resolve
    // the folder path here, and the constructor body below can use it.
    QString todo = folderOf(LoggedOnSession::kAnnaId, "todo");

    // EXPECT is needed instead of ASSERT: a fatal assertion returns from its function with a value
    // expression, which a constructor does not allow. A failure is reported but the test goes on.
    TaskSession() { EXPECT_TRUE(store().makeFolder(todo)); }

    // Goes through the archive's own factory, so a test sees what the record type leads to. The
    // result is null both when the folder gives no archive and when the factory builds something
    // other than a task item, so callers assert on it before use.
    std::shared_ptr<CApiTaskItem> open(const QString& folder, int32_t recno)
    {
        const std::shared_ptr<CApiArchive> archive = account->copyArchiveFromID(folder);
        return archive ? std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recno), 34)) : nullptr;
    }
    // The null first argument means there is no stored entry behind the item: it lives in memory,
    // and its record number is kNotStored until a save succeeds.
    std::shared_ptr<CApiTaskItem> newTask(const QString& subject)
    {
        auto item = std::make_shared<CApiTaskItem>(nullptr, account);
        item->setSubject(subject);
        return item;
    }
};

// An address that is not Anna's own. Answering a task sent to it must name it as the sender, which
// the answer test checks through the @@FROM line.
const QString kGroup = QStringLiteral("team@qorvel.test");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

TEST(TaskItem, FactoryMakesATaskItemThatReadsEveryFigureAndField)
{
    // A stored task has two sources. Status, percentage, flags, start, due and reminder sit in the
    // record; work figures, completion date, companies and resources sit in numbered properties.
    // The test fills both with distinct values, so a getter that reads the wrong place gives a
    // wrong number.
    TaskSession s;
    DevMail mail;
    mail.record = taskRecord();
    TSRTaskRec w = taskWord(TASKSTATUS_WAITING, 40, TASKCMD_REQUEST);
    // Request and Answer are both set so that getTaskType has to combine them; a type that stopped
    // at the first flag found would fail the check further down.
    w.setRequest(1);
    w.setKeepUpdatedCopy(1);
    w.setStatusReportOnCompletion(1);
    w.setAnswer(1);
    mail.record.setTask(w);
    setWord(mail.record, 386, 1'700'000'000);
    mail.record.setStopTime(1'700'086'400);
    TScheduleReminderOffset reminder;
    // The reminder is kept as a time plus an offset in minutes, and it counts only while Active is
    // 1. Both parts are needed for getReminder to give a moment instead of -1.
    reminder.setTime(15);
    reminder.setActive(1);
    mail.record.setScheduleReminderOffset(reminder);
    mail.record.setTaskReminderTime(1'700'001'000);
    mail.subject = QStringLiteral("Angebot prüfen");
    mail.fromAddress = kBerndMail;
    mail.plainBody = QStringLiteral("Bitte bis Freitag.");
    // The two texts are read under different rules: companies are cut to kMaxCompanies - 1
    // characters, while the 3000 characters of resources must come back whole. The companies text
    // here has 9 + 600 = 609 bytes.
    const QByteArray companies = QByteArray("Firma A; ") + QByteArray(600, 'c');
    const QByteArray resources = QByteArray(3000, 'r');
    // The getters below show what belongs to which number: 201 is the completion date, 202 total
    // work, 203 actual work, 204 companies and 205 resources. The figures are stored as four
    // little-endian bytes with type 1, the texts with type 4.
    mail.extraProperties[201] = {1, le32(1'700'172'800)};
    mail.extraProperties[202] = {1, le32(480)};
    mail.extraProperties[203] = {1, le32(90)};
    mail.extraProperties[204] = {4, companies};
    mail.extraProperties[205] = {4, resources};
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), s.todo, mail);
    ASSERT_TRUE(stored);

    const std::shared_ptr<CApiTaskItem> item = s.open(s.todo, stored->recno);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getType(), ITEMTYPE_TASK);
    EXPECT_EQ(item->subject(), QStringLiteral("Angebot prüfen"));
    EXPECT_EQ(item->getTaskStatus(), TASKSTATUS_WAITING);
    EXPECT_EQ(item->getPercentage(), 40u);
    EXPECT_TRUE(item->getRequest());
    EXPECT_TRUE(item->getKeepUpdatedCopy());
    EXPECT_TRUE(item->getStatusReportOnCompletion());
    EXPECT_EQ(item->getTaskCommand(), TASKCMD_REQUEST);
    EXPECT_EQ(item->getTaskType(), TASKTYPE_REQUEST | TASKTYPE_ANSWER);
    EXPECT_EQ(DateCustom::qorvelTime(item->getStartTime()), 1'700'000'000);
    EXPECT_EQ(DateCustom::qorvelTime(item->getDueTime()), 1'700'086'400);
    // The offset is taken off before the change to local time: 1'700'001'000 less 15 * 60 = 900
    // seconds gives 1'700'000'100, which is then converted.
    EXPECT_EQ(item->getReminder(), int32_t(DateCustom::convertToLocal(1'700'001'000 - 15 * 60)));

    // This check has to come before any getter that needs a property. The record getters above
    // leave the properties unread; the first call for total work loads them, and the getters after
    // it use what was loaded.
    EXPECT_FALSE(item->propsLoaded());
    EXPECT_EQ(item->getTotalWork(), 480);
    EXPECT_TRUE(item->propsLoaded());
    EXPECT_EQ(item->getActualWork(), 90);
    EXPECT_EQ(item->dateCompletedLong(), 1'700'172'800);
    EXPECT_EQ(DateCustom::qorvelTime(item->getDateCompleted()), 1'700'172'800);
    QString text;
    item->getCompanies(text);
    EXPECT_EQ(text.toLatin1(), companies.left(int(CApiTaskItem::kMaxCompanies) - 1));  // the limit holds the NUL
    item->getResources(text);
    EXPECT_EQ(text.toLatin1(), resources);  // read at full length
}

// Works on an unsaved item, so it is the setters, getters and bit fields of the record that are
// tested and nothing stored. Several fields share one word, hence the repeated reads of a
// neighbour after a field was set.
TEST(TaskItem, RecordAccessorsKeepTheirBits)
{
    TaskSession s;
    auto item = s.newTask(QStringLiteral("x"));
    EXPECT_EQ(item->recordNo(), CApiMessageItem::kNotStored);
    ASSERT_NE(item->sendRec(), nullptr);
    EXPECT_EQ(item->sendRec()->Task().raw, 0u);

    // 0x12 is 0001 0010 in binary. Cut to four bits it leaves 2; without the cut the upper bit
    // would spill into another field of the same word.
    item->setTaskStatus(0x12);  // the low four bits
    EXPECT_EQ(item->getTaskStatus(), 2u);
    item->setPercentage(0xFF);  // the low seven bits
    EXPECT_EQ(item->getPercentage(), 0x7Fu);
    // The status is read again because 0xFF was just written next to it. It must still be 2, which
    // shows that the percentage kept to its seven bits.
    EXPECT_EQ(item->getTaskStatus(), 2u);
    item->setKeepUpdatedCopy(2);  // only 1 sets it
    EXPECT_FALSE(item->getKeepUpdatedCopy());
    item->setKeepUpdatedCopy(1);
    EXPECT_TRUE(item->getKeepUpdatedCopy());
    item->setStatusReportOnCompletion(1);
    EXPECT_TRUE(item->getStatusReportOnCompletion());

    const QDateTime due = DateCustom::dateWithQorvelTime(1'750'000'000);
    item->setDueTime(due);
    // A negative time must leave the earlier due time standing. StopTime is unsigned, so storing
    // -5 would turn it into 4'294'967'291, a date far in the future.
    item->setDueTime(DateCustom::dateWithQorvelTime(-5));  // ignored
    EXPECT_EQ(item->sendRec()->StopTime(), 1'750'000'000u);

    // A reminder comes back as it was set; clearing it keeps the other bits.
    EXPECT_EQ(item->getReminder(), -1);
    // The item stores the reminder with an offset of one minute. As reading takes the offset off
    // again, the time kept in the record lies 60 seconds after the moment asked for, before
    // conversion between local and server time.
    item->setReminder(1'760'000'000);
    EXPECT_EQ(item->getReminder(), 1'760'000'000);
    TScheduleReminderOffset r = item->sendRec()->ScheduleReminderOffset();
    EXPECT_EQ(r.Time(), 1u);
    // These two fields have nothing to do with setting a reminder. They are filled by hand so that
    // clearing it can be seen to leave them alone.
    r.setShowAs(3);
    r.setWasActive(1);
    item->sendRec()->setScheduleReminderOffset(r);
    // The value -1 stands for no reminder in both directions. Clearing resets Active alone: Time
    // still holds 1 afterwards, so Active is the field that tells whether a reminder exists.
    item->setReminder(-1);
    const TScheduleReminderOffset after = item->sendRec()->ScheduleReminderOffset();
    EXPECT_EQ(after.Active(), 0u);
    EXPECT_EQ(after.WasActive(), 1u);
    EXPECT_EQ(after.ShowAs(), 3u);
    EXPECT_EQ(after.Time(), 1u);
    EXPECT_EQ(item->getReminder(), -1);

    // A new task never reads the server; its figures are its own.
    item->setTotalWork(30);
    EXPECT_TRUE(item->propsLoaded());
    EXPECT_EQ(item->getTotalWork(), 30);
}

// A failed read is not reported to the caller. The getters give zero or an empty text and
// propsLoaded turns true, so that flag cannot be used to tell a failed load from a good one.
TEST(TaskItem, PropertyFileThatCannotBeOpenedLeavesTheFiguresAndMarksThemLoaded)
{
    TaskSession s;
    DevMail mail;
    mail.record = taskRecord();
    mail.subject = QStringLiteral("ohne Eigenschaften");
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), s.todo, mail);
    ASSERT_TRUE(stored);
    auto item = s.open(s.todo, stored->recno);
    ASSERT_NE(item, nullptr);
    // The property file is gone.
    QFile::remove(DevPropertyFile::forLocalPath(s.local(stored->item)));
    // The file must go after the item was opened and before this call, because the first property
    // getter is what triggers the load.
    EXPECT_EQ(item->getActualWork(), 0);
    EXPECT_TRUE(item->propsLoaded());
    QString text;
    item->getCompanies(text);
    EXPECT_TRUE(text.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(TaskItem, SaveMakesANewEntryInTheTaskFolderThenChangesItInPlace)
{
    TaskSession s;
    auto item = s.newTask(QStringLiteral("Bericht schreiben"));
    MailSendSession::setPlain(*item, QStringLiteral("Entwurf bis Montag."));
    item->setTaskStatus(TASKSTATUS_IN_PROGRESS);
    item->setPercentage(25);
    item->setStartTime(DateCustom::dateWithQorvelTime(1'760'000'000));
    item->setDueTime(DateCustom::dateWithQorvelTime(1'760'604'800));
    item->setReminder(1'760'500'000);
    item->setTotalWork(600);
    item->setActualWork(120);
    item->setCompanies(QStringLiteral("Müller GmbH"));
    item->setResources(QStringLiteral("Beamer"));
    // The priority belongs to the item's options and not to the task itself; it is set here to
    // show that a task save writes it into the record as well.
    s.optionsOf(item)->setPriority(2);

    // A save returns 1 when it made a new entry and 0 when it changed one in place. A refused
    // creation also returns 0, so the in-place case further down is confirmed by lastInPlaceResult
    // and the record count too.
    ASSERT_EQ(item->save(nullptr, 0), 1);  // a new entry
    const int32_t recno = item->recordNo();
    ASSERT_NE(recno, CApiMessageItem::kNotStored);
    EXPECT_EQ(s.recordCount(s.todo), 1);
    EXPECT_TRUE(item->hasSendRecCopy());

    TSendRec stored = s.storedRecord(s.todo, recno);
    EXPECT_TRUE(IsTask(stored));
    EXPECT_EQ(stored.Task().Status(), TASKSTATUS_IN_PROGRESS);
    EXPECT_EQ(stored.Task().PercentCompleted(), 25u);
    EXPECT_EQ(word(stored, 386), 1'760'000'000);
    EXPECT_EQ(stored.StopTime(), 1'760'604'800u);
    EXPECT_EQ(stored.ScheduleReminderOffset().Active(), 1u);
    // Compared with the item's own record and not with 1'760'500'000, because the stored time
    // includes the one-minute offset and the change from local time.
    EXPECT_EQ(stored.TaskReminderTime(), item->sendRec()->TaskReminderTime());
    EXPECT_EQ(stored.Priority(), 2u);
    EXPECT_EQ(tag(stored, SR_TAG_FROM), kAnnaMail);
    EXPECT_EQ(tag(stored, SR_TAG_SUBJECT), QStringLiteral("Bericht schreiben"));
    // The stem names the item's files on the server, its property file among them. It is kept for
    // the second half of the test, where the in-place save must have written to the same files.
    const QString stem = tag(stored, SR_TAG_FILE_NAME);
    DevPropertyMap properties = s.itemProperties(stem);
    EXPECT_EQ(MailSendSession::property(properties, 202), le32(600));
    EXPECT_EQ(MailSendSession::property(properties, 203), le32(120));
    // A completion date that was never set is written as zero. Texts behave differently: once
    // resources are emptied below, property 205 is gone from the file.
    EXPECT_EQ(MailSendSession::property(properties, 201), le32(0));
    // The text is stored in the DOS character set, where ü is the byte 0x81. The hex escape ends
    // at the l because that is no hex digit; a name continuing with a letter from a to f would
    // need the literal split.
    EXPECT_EQ(MailSendSession::property(properties, 204), QByteArray("M\x81ller GmbH"));
    EXPECT_EQ(MailSendSession::property(properties, 205), QByteArray("Beamer"));

    {
        // A second item is built from the server's data, so these checks cannot be met by values
        // still held in the first item's memory. The reminder must survive the way to server time
        // and back.
        auto back = s.open(s.todo, recno);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getTaskStatus(), TASKSTATUS_IN_PROGRESS);
        EXPECT_EQ(back->getTotalWork(), 600);
        EXPECT_EQ(back->getReminder(), 1'760'500'000);
        QString text;
        back->getCompanies(text);
        EXPECT_EQ(text, QStringLiteral("Müller GmbH"));
        back->copyBodyText()->getPlainText(text);
        EXPECT_EQ(text, QStringLiteral("Entwurf bis Montag."));
    }

    // Changed in place: the same entry, the new figures.
    item->setTaskStatus(TASKSTATUS_COMPLETED);
    item->setPercentage(100);
    item->setActualWork(540);
    item->setDateCompleted(DateCustom::dateWithQorvelTime(1'760'400'000));
    // An empty text removes its property instead of storing an empty value, as the check for the
    // absent entry shows.
    item->setResources(QString());
    EXPECT_EQ(item->save(nullptr, 0), 0);
    EXPECT_EQ(item->lastInPlaceResult(), 0);
    EXPECT_EQ(item->recordNo(), recno);
    EXPECT_EQ(s.recordCount(s.todo), 1);
    stored = s.storedRecord(s.todo, recno);
    EXPECT_EQ(stored.Task().Status(), TASKSTATUS_COMPLETED);
    EXPECT_EQ(stored.Task().PercentCompleted(), 100u);
    properties = s.itemProperties(stem);
    EXPECT_EQ(MailSendSession::property(properties, 203), le32(540));
    EXPECT_EQ(MailSendSession::property(properties, 201), le32(1'760'400'000));
    EXPECT_EQ(MailSendSession::property(properties, 205), QByteArray("<absent>"));

    // An archive given with a non-zero type makes a second entry.
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(s.todo);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(item->save(archive.get(), 1), 1);
    EXPECT_EQ(item->recordNo(), recno);  // the item stays the first entry
    EXPECT_EQ(s.recordCount(s.todo), 2);
}

// Guards against losing data: an in-place save writes the work figures too, so an item whose
// properties were never read could overwrite the server's values with its own zeros.
TEST(TaskItem, SavedStoredTaskKeepsPropertiesItNeverLoaded)
{
    TaskSession s;
    DevMail mail;
    mail.record = taskRecord();
    mail.subject = QStringLiteral("Alt");
    mail.extraProperties[202] = {1, le32(77)};
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), s.todo, mail);
    ASSERT_TRUE(stored);
    auto item = s.open(s.todo, stored->recno);
    ASSERT_NE(item, nullptr);
    // The two setters change the record and the subject. No work getter or setter is called before
    // the save, so the 77 written back must have been fetched by the save itself.
    item->setTaskStatus(TASKSTATUS_DEFERRED);
    item->setSubject(QStringLiteral("Neu"));
    EXPECT_EQ(item->save(nullptr, 0), 0);
    EXPECT_EQ(item->lastInPlaceResult(), 0);
    const TSendRec record = s.storedRecord(s.todo, stored->recno);
    EXPECT_EQ(record.Task().Status(), TASKSTATUS_DEFERRED);
    EXPECT_EQ(tag(record, SR_TAG_SUBJECT), QStringLiteral("Neu"));
    // Saving loads the figures first, so what the server held is written back unchanged.
    EXPECT_EQ(MailSendSession::property(s.itemProperties(stored->item), 202), le32(77));
}

// Success and failure are told apart by the effects: the return value 0, a record number still at
// kNotStored and an empty folder.
TEST(TaskItem, SaveWithoutTheCreateRightMakesNothing)
{
    TaskSession s;
    EXPECT_TRUE(s.store().makeFolder(s.folderOf(LoggedOnSession::kBerndId, "todo")));
    auto item = s.newTask(QStringLiteral("x"));
    // Bernd's task folder grants Anna no right to create entries.
    const std::shared_ptr<CApiArchive> foreign = s.account->copyArchiveFromID(s.folderOf(LoggedOnSession::kBerndId, "todo"));
    // The account may hand out no archive at all for another user's folder. The save is then
    // skipped, and the checks after it still have to hold.
    if (foreign) {
        EXPECT_EQ(item->save(foreign.get(), 1), 0);
    }
    EXPECT_EQ(item->recordNo(), CApiMessageItem::kNotStored);
    EXPECT_EQ(s.recordCount(s.folderOf(LoggedOnSession::kBerndId, "todo")), 0);
}

// The second way to a task item, by item type instead of by record number. The cast is what shows
// that the factory chose the right class.
TEST(TaskItem, ArchiveMakesTaskItemsByType)
{
    TaskSession s;
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(s.todo);
    ASSERT_NE(archive, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemWithType(ITEMTYPE_TASK)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Requests, reports and answers

TEST(TaskItem, RequestGoesAsOneJobPerRecipientWithTheRecordLines)
{
    // A task with two recipients, a reminder and a work figure, so one send covers the splitting
    // into jobs, the optional reminder lines and the properties that travel along.
    TaskSession s;
    auto item = s.newTask(QStringLiteral("Messestand"));
    MailSendSession::setPlain(*item, QStringLiteral("Aufbau"));
    item->setStartTime(DateCustom::dateWithQorvelTime(1'760'000'000));
    item->setDueTime(DateCustom::dateWithQorvelTime(1'760'604'800));
    item->setReminder(1'760'500'000);
    item->setTotalWork(60);
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QStringLiteral("Bernd"));
    to->addByMailAddress(QStringLiteral("kim@example.org"), QString());
    item->setAddressesRecipients(to);

    ASSERT_EQ(item->send(1, 0), 0);

    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    // The reminder and the task word are taken from the record after sending, because sending
    // itself sets the Request flag and the command. The expected lines are built from those final
    // values.
    const TSendRec& r = *item->sendRec();
    EXPECT_EQ(r.Task().Request(), 1u);
    EXPECT_EQ(r.Task().Command(), TASKCMD_REQUEST);
    // The lines are compared byte for byte, so the uneven blanks after the commas matter: 92 and
    // 386 have none before the 4, while 84 and 96 have one. Values are printed as signed numbers,
    // so a word with its top bit set appears negative.
    const Lines expected = {
        "@@TRACKENTRY",
        "@@SETSRDATA 92,4, " + QByteArray::number(int32_t(r.ScheduleReminderOffset().raw)),
        "@@SETSRDATA 84, 4, " + QByteArray::number(int32_t(r.TaskReminderTime())),
        "@@SETSRDATA 386,4, 1760000000",
        "@@SETSRDATA 416,4, 1760604800",
        "@@SETSRDATA 96, 4, " + QByteArray::number(int32_t(r.Task().raw)),
    };
    // The jobs come in the order of the recipient list, so one index serves both.
    const char* recipients[] = {"bernd@qorvel.test", "kim@example.org"};
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taskLines(jobs[i]), expected);
        EXPECT_EQ(dataFormat(jobs[i]), QByteArray("@@DATAFORMAT eMail, 15"));
        EXPECT_TRUE(jobs[i].content.contains(recipients[i]));
        // With two recipients 1 - i is the other one: 0 gives 1 and 1 gives 0. A job must not
        // reveal who else received the request.
        EXPECT_FALSE(jobs[i].content.contains(recipients[1 - i]));
        EXPECT_EQ(MailSendSession::property(MailSendSession::jobProperties(jobs[i]), 202), le32(60));
    }
    EXPECT_EQ(linesOf(item->addressesRecipients()), linesOf(to));  // the item's own list is back
}

// A report borrows the item's task word: for the sending it carries the report command together
// with Request and Answer, and afterwards the item must hold the word it had before.
TEST(TaskItem, StatusReportCarriesDocumentTypeZeroAndRestoresTheTaskWord)
{
    TaskSession s;
    auto item = s.newTask(QStringLiteral("Stand"));
    item->setTaskStatus(TASKSTATUS_IN_PROGRESS);
    item->setPercentage(50);
    auto to = s.newList();
    to->addByMailAddress(kBerndMail, QString());
    item->setAddressesRecipients(to);
    const uint32_t before = item->sendRec()->Task().raw;

    ASSERT_EQ(item->sendReport(), 0);

    EXPECT_EQ(item->sendRec()->Task().raw, before);
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    // The document type is left out of the line when it is zero, whereas a request or an answer
    // ends in 15.
    EXPECT_EQ(dataFormat(jobs[0]), QByteArray("@@DATAFORMAT eMail"));
    // Status and percentage go out as the item has them; the command and the two flags are what
    // the report adds. The word is expected in the last line.
    TSRTaskRec sent = taskWord(TASKSTATUS_IN_PROGRESS, 50, TASKCMD_STATUS_REPORT);
    sent.setRequest(1);
    sent.setAnswer(1);
    EXPECT_EQ(taskLines(jobs[0]).last(), "@@SETSRDATA 96, 4, " + QByteArray::number(int32_t(sent.raw)));
    // No reminder: no reminder lines.
    EXPECT_EQ(taskLines(jobs[0]).size(), 4);
}

TEST(TaskItem, AnswerGoesToTheSenderUnderTheAddressTheTaskWasSentTo)
{
    struct Case
    {
        const char* name;
        bool accept;
        QString to;
        // Lines expected ahead of the record lines. It is empty where the task was addressed to
        // the user directly, because the answer then needs no other sender.
        Lines from;
    };
    // Whether an address is the user's own is decided without regard to case: ANNA@ and anna@ are
    // the same person, so no @@FROM line appears for either.
    const Case cases[] = {
        {"accept, sent to a group", true, kGroup, {"@@FROM team@qorvel.test"}},
        {"accept, sent to the user", true, QStringLiteral("ANNA@qorvel.test"), {}},
        {"decline, sent to the user", false, kAnnaMail, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskSession s;
        const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
        DevMail mail;
        mail.record = taskRecord();
        TSRTaskRec w = taskWord(TASKSTATUS_NOT_STARTED, 0, TASKCMD_REQUEST);
        w.setRequest(1);
        // The accept case starts out as already declined, so accepting has to clear the old answer
        // as well as set the new one.
        w.setDeclined(c.accept ? 1 : 0);
        mail.record.setTask(w);
        mail.record.setStatus(SR_STATUS_RECEIVED);
        // The values are chosen to show how they are printed: 0x11223344 is 287454020, and
        // 0x80000001 has its top bit set and becomes -2147483647 as a signed number.
        mail.record.setTrackingID(0, 0x11223344);
        mail.record.setTrackingID(1, 0x80000001);
        setWord(mail.record, 386, 1'760'000'000);
        mail.record.setStopTime(1'760'604'800);
        mail.subject = QStringLiteral("Aufgabe");
        mail.fromAddress = kBerndMail;
        mail.toAddress = c.to;
        mail.to = {{QString(), c.to}};
        mail.plainBody = QStringLiteral("Bitte erledigen.");
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), inbox, mail);
        ASSERT_TRUE(stored);
        auto item = s.open(inbox, stored->recno);
        ASSERT_NE(item, nullptr);

        // The status time is set by the answer itself and cannot be foretold, so the clock is read
        // first and serves as a lower bound.
        const int32_t before = fltime();
        ASSERT_EQ(c.accept ? item->accept() : item->decline(), 0);

        const TSRTaskRec now = item->sendRec()->Task();
        EXPECT_EQ(now.Accepted(), c.accept ? 1u : 0u);
        EXPECT_EQ(now.Declined(), c.accept ? 0u : 1u);
        EXPECT_EQ(now.Command(), c.accept ? TASKCMD_ACCEPTED : TASKCMD_DECLINED);
        EXPECT_EQ(now.Answer(), 0u);
        const int32_t statusTime = int32_t(item->sendRec()->TaskStatusTime());
        EXPECT_GE(statusTime, before);
        // An answer replaces the recipient list with the sender of the task. Unlike the request,
        // the item does not get its earlier list back.
        EXPECT_EQ(linesOf(item->addressesRecipients()), (std::vector<std::pair<QString, QString>>{{QString(), kBerndMail}}));

        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        // The Answer flag exists only in the word that is sent; the item's own word has it
        // cleared. The expected word is therefore the item's word with that one bit added.
        TSRTaskRec sent = now;
        sent.setAnswer(1);
        // An answer has no tracking entry. It passes on the two tracking numbers of the request,
        // at offsets 390 and 394, and puts the task word and the status time before start and due.
        Lines expected = c.from;
        expected << "@@SETSRDATA 390, 4, 287454020"
                 << "@@SETSRDATA 394, 4, -2147483647"
                 << "@@SETSRDATA 96, 4, " + QByteArray::number(int32_t(sent.raw))
                 << "@@SETSRDATA 100, 4, " + QByteArray::number(statusTime)
                 << "@@SETSRDATA 386, 4, 1760000000"
                 << "@@SETSRDATA 416, 4, 1760604800";
        EXPECT_EQ(taskLines(jobs[0]), expected);
        EXPECT_EQ(dataFormat(jobs[0]), QByteArray("@@DATAFORMAT eMail, 15"));
        EXPECT_TRUE(jobs[0].content.contains("bernd@qorvel.test"));
    }
}

// Two kinds of failure with different codes: a task without a recipient list gives 1, a job file
// that cannot be made gives MAILSEND_NO_JOB. Neither may leave a job behind.
TEST(TaskItem, SendFailures)
{
    TaskSession s;
    // No recipient list at all.
    auto item = s.newTask(QStringLiteral("x"));
    EXPECT_EQ(item->send(1, 0), 1);
    EXPECT_EQ(item->sendCore(1, 0), 1);
    EXPECT_TRUE(s.jobs().empty());
    // The request bits are set all the same.
    EXPECT_TRUE(item->getRequest());

    // No job file: the server names an API folder that does not exist.
    s.server().registerHandler(23, [](DevSession& session, TRequestPacket& request) {
        // This reply takes the place of the server's normal answer and names a folder that is not
        // there, so the failure arises on the client when it tries to write the job.
        TRequestPacket reply;
        beginReply(session, request, reply);
        const QByteArray path = "\\\\QORVEL-DEV\\nirgends\\";
        wire::putText(reply.Data(), 0, TRequestPacket::kDataSize, path.constData(), size_t(path.size()));
        session.sendReply(reply);
    });
    // A fresh account logs on after the handler was registered, so it cannot hold a folder path
    // learned earlier. The task and its address list are built for this account as well.
    auto other = std::make_shared<CApiAccount>();
    other->setServerPort(s.ts.port());
    ASSERT_EQ(other->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), true), 0u);
    auto task = std::make_shared<CApiTaskItem>(nullptr, other);
    auto to = std::make_shared<CApiAddresses>(other);
    to->addByMailAddress(kBerndMail, QString());
    to->addByMailAddress(QStringLiteral("kim@example.org"), QString());
    task->setAddressesRecipients(to);
    EXPECT_EQ(task->send(1, 0), MAILSEND_NO_JOB);
    // Answering reports the same code, although this task has no sender to answer to.
    EXPECT_EQ(task->accept(), MAILSEND_NO_JOB);
    EXPECT_TRUE(s.jobs().empty());
}

// ---------------------------------------------------------------------------------------------
// The command hook

TEST(TaskItem, CommandHookMarksTheMailAsForwarded)
{
    // The hook needs both a mail item and a place for the result, and returns 1 if either is
    // missing. With both it sets the result to true and sends nothing.
    TaskSession s;
    auto task = s.newTask(QStringLiteral("x"));
    QVariant result;
    EXPECT_EQ(task->execCommand(0, nullptr, nullptr, &result), 1);  // no mail item
    auto mail = s.newMail(QStringLiteral("Mail"));
    EXPECT_EQ(task->execCommand(0, mail, nullptr, nullptr), 1);     // no out argument
    EXPECT_EQ(task->execCommand(0, mail, nullptr, &result), 0);
    EXPECT_EQ(result, QVariant(true));
    EXPECT_TRUE(s.jobs().empty());

    // copyFrom of a task without sender is an empty address of the item's account, kept.
    const std::shared_ptr<CApiAddress> from = task->copyFrom();
    ASSERT_NE(from, nullptr);
    EXPECT_TRUE(from->emailAddress().isEmpty());
    // The same object comes back on a second call, so a change made through the pointer stays with
    // the item.
    EXPECT_EQ(task->copyFrom(), from);
}

// ---------------------------------------------------------------------------------------------
// Answers and reports

namespace {

// Stands in for the program around the answer functions. Deletions are merely noted down, copies
// are really made on the server, and copyFails makes a copy fail on demand.
struct Host : ITaskAnswerHost
{
    std::shared_ptr<CApiAccount> account;
    std::vector<std::tuple<QString, int32_t, uint32_t>> deleted;
    bool copyFails = false;

    explicit Host(std::shared_ptr<CApiAccount> a) : account(std::move(a)) {}
    // Because nothing is removed, the request stays in the in-box and a test can still read what
    // the server did to its record.
    void deleteEntry(const QString& path, int32_t position, uint32_t flags) override { deleted.emplace_back(path, position, flags); }
    bool copyFile(const QString& source, const QString& destination, bool) override
    {
        // With copyFails set the server is not asked at all, so no file changes. The last
        // parameter has no effect here.
        return !copyFails && CopyServerToServer(account, source, destination);
    }
};

// A received task request from Bernd in Anna's in-box.
std::optional<DevStoredMail> storeRequest(TaskSession& s, const QString& subject, TSRTaskRec w = {},
                                          const QString& body = QStringLiteral("Bitte <bis> Freitag."))
{
    // Request and command are set over whatever the caller passes, so w serves for further bits
    // such as KeepUpdatedCopy. The default body contains angle brackets to show how the report's
    // HTML treats plain text, and the 90 in property 202 is looked for again in the report.
    DevMail mail;
    mail.record = taskRecord();
    w.setRequest(1);
    w.setCommand(TASKCMD_REQUEST);
    mail.record.setTask(w);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = subject;
    mail.fromAddress = kBerndMail;
    mail.fromName = QStringLiteral("Bernd Kurz");
    mail.toAddress = kAnnaMail;
    mail.plainBody = body;
    mail.extraProperties[202] = {1, le32(90)};
    return DevMailFixture::storeMail(s.store(), s.folderOf(LoggedOnSession::kAnnaId, "in"), mail);
}

}  // namespace

TEST(TaskAnswers, AnswerPrefixesTheSubjectSendsTheJobThenTheTaskCommand)
{
    struct Case
    {
        const char* name;
        bool accept;
        QString subject;
        QString expected;
    };
    // A prefix is replaced up to the colon, with the blanks after it: "Aufgabe:   Messestand"
    // loses 11 characters before "Accepted: " goes in front. A subject that already starts with
    // the right prefix keeps its own spelling. "Dec" is shorter than the prefix it resembles and
    // must count as an ordinary subject.
    const Case cases[] = {
        {"earlier prefix dropped", true, QStringLiteral("Aufgabe:   Messestand"), QStringLiteral("Accepted: Messestand")},
        {"prefix already there, any case", true, QStringLiteral("ACCEPTED: Messestand"), QStringLiteral("ACCEPTED: Messestand")},
        {"no colon: whole subject kept", false, QStringLiteral("Messestand"), QStringLiteral("Declined: Messestand")},
        {"shorter than the prefix", false, QStringLiteral("Dec"), QStringLiteral("Declined: Dec")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskSession s;
        const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
        const std::optional<DevStoredMail> stored = storeRequest(s, c.subject);
        ASSERT_TRUE(stored);
        auto item = s.open(inbox, stored->recno);
        ASSERT_NE(item, nullptr);
        const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
        Host host(s.account);

        // The order is fixed: the answer job goes out, then the command goes to the server, and
        // the host is asked to delete the request. A result of 0 means that both sendings worked.
        ASSERT_EQ(DoTaskAcceptDecline(c.accept, item, archive.get(), true, &host), 0);

        EXPECT_EQ(item->subject(), c.expected);
        ASSERT_EQ(s.jobs().size(), 1u);
        ASSERT_EQ(host.deleted.size(), 1u);
        // The entry is named by archive path and record number, so the archive passed in must be
        // the one that holds the item.
        EXPECT_EQ(host.deleted[0], std::make_tuple(archive->archivePath(), stored->recno, 2u));
        // The server applied the command to the stored request.
        const TSendRec record = s.storedRecord(inbox, stored->recno);
        EXPECT_EQ(record.Task().Command(), c.accept ? TASKCMD_ACCEPTED : TASKCMD_DECLINED);
        EXPECT_NE(record.TaskStatusTime(), 0u);
    }
}

TEST(TaskAnswers, AnswerFailures)
{
    TaskSession s;
    // No account, no snapshot.
    auto orphan = std::make_shared<CApiTaskItem>(nullptr, nullptr);
    // No archive and no host are needed here, because the call ends before it would use them.
    EXPECT_EQ(DoTaskAcceptDecline(true, orphan, nullptr, false, nullptr), TASKANSWER_NO_SNAPSHOT);

    // Without an archive the answer goes out and no command follows.
    const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
    const std::optional<DevStoredMail> stored = storeRequest(s, QStringLiteral("x"));
    ASSERT_TRUE(stored);
    auto item = s.open(inbox, stored->recno);
    ASSERT_NE(item, nullptr);
    // Without an archive there is no entry to send a command for, so a null host is accepted even
    // though deletion is asked for.
    EXPECT_EQ(DoTaskAcceptDecline(true, item, nullptr, true, nullptr), 0);
    EXPECT_EQ(s.jobs().size(), 1u);
    EXPECT_EQ(s.storedRecord(inbox, stored->recno).Task().Command(), TASKCMD_REQUEST);

    // A task the server does not know: the answer went, the command was refused.
    auto unknown = s.newTask(QStringLiteral("y"));
    auto to = s.newList();
    unknown->setAddressesRecipients(to);
    const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
    Host host(s.account);
    EXPECT_EQ(DoTaskAcceptDecline(false, unknown, archive.get(), false, &host), TASKANSWER_COMMAND_REFUSED);
    EXPECT_TRUE(host.deleted.empty());
}

// The server keeps a tracked request's two sides together: an accept puts the task into the
// assignee's task folder (once, however often it is accepted) and marks the requester's copy
// accepted; a decline marks the copy declined and enters nothing; a copy of another request stays.
TEST(TaskAnswers, TheRequestersCopyFollowsTheAnswerAndAnAcceptedTaskEntersTheTaskFolder)
{
    // Accept and decline run with the same data in separate sessions, so nothing entered in one
    // round can be counted in the next.
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accept" : "decline");
        TaskSession s;
        const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
        const QString berndTodo = s.folderOf(LoggedOnSession::kBerndId, "todo");
        ASSERT_TRUE(s.store().makeFolder(berndTodo));
        TSRTaskRec w{};
        w.setKeepUpdatedCopy(1);
        const std::optional<DevStoredMail> stored = storeRequest(s, QStringLiteral("Task Request: Messestand"), w);
        ASSERT_TRUE(stored);
        // Writes the tracking numbers straight into the stored record, past the client. The first
        // number is the same throughout; the second ties a request to its copy, so 41 marks the
        // pair and 43 the unrelated copy.
        const auto track = [&](int32_t recno, const QString& folder, uint32_t id) {
            TSendRec r = s.storedRecord(folder, recno);
            r.setTrackingID(0, 0x80000008u);
            r.setTrackingID(1, id);
            s.store().writeRecord(s.local(folder), 34, recno, QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize));
        };
        track(stored->recno, inbox, 41);
        // Bernd's copies: the one of this request and one of another request.
        DevMail copy;
        copy.record = taskRecord();
        TSRTaskRec sent = taskWord(TASKSTATUS_NOT_STARTED, 0, TASKCMD_REQUEST);
        sent.setRequest(1);
        sent.setKeepUpdatedCopy(1);
        copy.record.setTask(sent);
        copy.subject = QStringLiteral("Messestand");
        copy.fromAddress = kBerndMail;
        copy.toAddress = kAnnaMail;
        const std::optional<DevStoredMail> own = DevMailFixture::storeMail(s.store(), berndTodo, copy);
        // The same mail is stored twice, so the two copies differ in nothing that matters but the
        // tracking number set below. The server can tell them apart only by that.
        const std::optional<DevStoredMail> other = DevMailFixture::storeMail(s.store(), berndTodo, copy);
        ASSERT_TRUE(own && other);
        track(own->recno, berndTodo, 41);
        track(other->recno, berndTodo, 43);

        auto item = s.open(inbox, stored->recno);
        ASSERT_NE(item, nullptr);
        item->setPercentage(20);
        item->setTaskStatus(TASKSTATUS_IN_PROGRESS);
        const std::shared_ptr<CApiArchive> archive = s.account->copyArchiveFromID(inbox);
        Host host(s.account);
        ASSERT_EQ(DoTaskAcceptDecline(accept, item, archive.get(), true, &host), 0);

        const TSendRec followed = s.storedRecord(berndTodo, own->recno);
        EXPECT_EQ(followed.Task().Accepted(), accept);
        EXPECT_EQ(followed.Task().Declined(), !accept);
        EXPECT_EQ(followed.Task().Command(), accept ? TASKCMD_ACCEPTED : TASKCMD_DECLINED);
        EXPECT_TRUE(followed.Task().Request());
        EXPECT_NE(followed.TaskStatusTime(), 0u);
        // The whole word is compared, so a change to any flag of the unrelated copy would show.
        EXPECT_EQ(s.storedRecord(berndTodo, other->recno).Task().raw, sent.raw);

        // Reads the folder anew on each call, which the last check needs: it counts the entries
        // again after the second accept.
        const auto tasks = [&] { return s.store().records(s.local(s.todo), 34); };
        if (!accept) {
            EXPECT_TRUE(tasks().empty());
            continue;
        }
        ASSERT_EQ(tasks().size(), 1u);
        TSendRec entered;
        std::memcpy(entered.bytes(), tasks()[0].second.constData(), TSendRec::kSize);
        EXPECT_TRUE(IsReceived(entered));
        EXPECT_TRUE(entered.Task().Accepted());
        EXPECT_FALSE(entered.Task().Answer());
        EXPECT_EQ(entered.Task().Command(), 7u);
        // The entered task keeps the tracking number of the request, so the requester's copy and
        // the assignee's task stay linked.
        EXPECT_EQ(entered.TrackingID(1), 41u);
        EXPECT_EQ(tag(entered, SR_TAG_SUBJECT), QStringLiteral("Messestand"));
        // It is an item of its own, with the request's body.
        const QString name = QString::fromLatin1(_getstrbyid(entered.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
        // The new task must have files of its own. If it shared the request's files, deleting the
        // request from the in-box would take the task's body with it.
        EXPECT_NE(name.compare(stored->item, Qt::CaseInsensitive), 0);
        EXPECT_EQ(s.itemFile(name, QStringLiteral("001")), s.itemFile(stored->item, QStringLiteral("001")));
        // Accepting again enters nothing new.
        ASSERT_EQ(DoTaskAcceptDecline(true, item, archive.get(), false, &host), 0);
        EXPECT_EQ(tasks().size(), 1u);
    }
}

TEST(TaskAnswers, UpdateReportChangesTheRecordAndSkipsSentRequests)
{
    TaskSession s;
    const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
    const std::optional<DevStoredMail> stored = storeRequest(s, QStringLiteral("Messestand"));
    ASSERT_TRUE(stored);
    TSendRec record = s.storedRecord(inbox, stored->recno);
    // The report function gets a bare record, so the position has to be filled in by hand for it
    // to find the stored entry.
    record.setRecno(uint32_t(stored->recno));

    // Success changes two places: the record passed in and the one on the server. In the first,
    // the received bit and the sender's display name are also cleared, since the report now comes
    // from the user.
    ASSERT_TRUE(CreateUpdateReport(*s.account, record, TASKCMD_UPDATE_REPORT));
    EXPECT_EQ(record.Task().Command(), TASKCMD_UPDATE_REPORT);
    EXPECT_EQ(tag(record, SR_TAG_SUBJECT), QStringLiteral("Task Update: Messestand"));
    EXPECT_EQ(record.Status() & SR_STATUS_RECEIVED, 0);
    EXPECT_TRUE(tag(record, SR_TAG_FROM_DISPLAY_NAME).isEmpty());
    EXPECT_EQ(s.storedRecord(inbox, stored->recno).Task().Command(), TASKCMD_UPDATE_REPORT);

    // Now it is no longer received and still a request: a request the user sent gets no report.
    const TSendRec before = record;
    EXPECT_FALSE(CreateUpdateReport(*s.account, record, TASKCMD_COMPLETION_REPORT));
    EXPECT_EQ(record.b, before.b);

    // A record the server cannot place.
    TSendRec stray = taskRecord();
    // Marked as received so that the rule for sent requests does not apply; what fails is position
    // 99, where there is no entry.
    stray.setStatus(SR_STATUS_RECEIVED);
    stray.setRecno(99);
    EXPECT_FALSE(CreateUpdateReport(*s.account, stray, TASKCMD_UPDATE_REPORT));
}

TEST(TaskAnswers, CompletionReportWritesItsSideFilesAndSendsTheCommand)
{
    TaskSession s;
    const QString inbox = s.folderOf(LoggedOnSession::kAnnaId, "in");
    const std::optional<DevStoredMail> stored = storeRequest(s, QStringLiteral("Messestand"));
    ASSERT_TRUE(stored);
    auto item = s.open(inbox, stored->recno);
    ASSERT_NE(item, nullptr);
    // The percentage is left alone. The 100 % expected in the page comes from the completed
    // status.
    item->setTaskStatus(TASKSTATUS_COMPLETED);
    Host host(s.account);

    ASSERT_TRUE(CreateCompleteReport(item, host));

    QString html;
    QString plain;
    // The expected header comes from the same function that the report uses, so this test checks
    // where the header goes and what follows it. Its rows are checked in ReportHeaderRows.
    FormatStatusReportHeader(html, plain, *item, 0);
    EXPECT_EQ(s.itemFile(stored->item, QStringLiteral("901")),
              (plain + QStringLiteral("Bitte <bis> Freitag.")).toUtf8());
    const DevPropertyMap report =
        DevPropertyFile::load(s.local(stored->item) + QStringLiteral(".9tx")).value_or(DevPropertyMap());
    // The report page is stored as property 1 of its own property file, next to the item's; the
    // plain version goes into a separate file as UTF-8.
    const QString page = QString::fromUtf8(MailSendSession::property(report, 1));
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC")));
    // The body stands unescaped because XMP shows its content as plain text. "<bis>" therefore
    // stays as it is, while values in the header table are escaped.
    EXPECT_TRUE(page.contains(QStringLiteral("leftMargin=5 topMargin=5>") + html + QStringLiteral("\r\n<DIV>&nbsp;</DIV><XMP>Bitte <bis> Freitag.</XMP>")));
    EXPECT_TRUE(page.contains(QStringLiteral("100 %")));
    EXPECT_TRUE(page.contains(QStringLiteral("bernd@qorvel.test")));  // requested by
    EXPECT_EQ(MailSendSession::property(report, 202), le32(90));     // the item's properties came along
    const TSendRec record = s.storedRecord(inbox, stored->recno);
    EXPECT_EQ(record.Task().Command(), TASKCMD_COMPLETION_REPORT);

    // A copy that fails is reported; the command is sent all the same.
    host.copyFails = true;
    EXPECT_FALSE(CreateCompleteReport(item, host));

    // A plain body cannot end the page's XMP block early.
    host.copyFails = false;
    const std::optional<DevStoredMail> other = storeRequest(s, QStringLiteral("y"), {}, QStringLiteral("a</xmp><b>b"));
    ASSERT_TRUE(other);
    auto second = s.open(inbox, other->recno);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(CreateCompleteReport(second, host));
    const DevPropertyMap secondReport =
        DevPropertyFile::load(s.local(other->item) + QStringLiteral(".9tx")).value_or(DevPropertyMap());
    // XMP content knows no entities, so an escaped bracket would be shown literally. A blank is
    // put in after it instead: "</xmp>" becomes "< /xmp>", which no longer closes the block, and
    // the "<b>" behind it remains mere text.
    EXPECT_TRUE(MailSendSession::property(secondReport, 1).endsWith("<XMP>a< /xmp><b>b</XMP></BODY></HTML>"));
}

TEST(TaskAnswers, ReportHeaderRows)
{
    struct Case
    {
        const char* name;
        uint32_t status;
        uint32_t percent;
        int32_t totalWork;
        QString companies;
        const char* share;
        bool workRows;
    };
    // The first two cases store 30 percent and must not show it: completed counts as 100 and not
    // started as 0. In the third the stored figure is used, and its total work of 90 brings in the
    // work rows that a zero leaves out.
    const Case cases[] = {
        {"completed: 100 %", TASKSTATUS_COMPLETED, 30, 0, QString(), "100 %", false},
        {"not started: 0 %", TASKSTATUS_NOT_STARTED, 30, 0, QString(), "0 %", false},
        {"waiting: as stored", TASKSTATUS_WAITING, 30, 90, QStringLiteral("<A&B>"), "30 %", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskSession s;
        auto item = s.newTask(QStringLiteral("Plan <1>"));
        item->setTaskStatus(c.status);
        item->setPercentage(c.percent);
        item->setTotalWork(c.totalWork);
        item->setCompanies(c.companies);
        QString html;
        QString plain;
        FormatStatusReportHeader(html, plain, *item, 0);
        // The cell is compared with its opening tag, so "0 %" cannot be found by chance at the end
        // of "100 %" or "30 %".
        EXPECT_TRUE(html.contains(QStringLiteral("<TD style=\"FONT: 9pt Arial\">%1</TD>").arg(QLatin1String(c.share))));
        EXPECT_TRUE(html.contains(QStringLiteral("Plan &lt;1&gt;")));
        EXPECT_EQ(html.contains(QStringLiteral("Total Work")), c.workRows);
        // The HTML leaves this row out for a task that was never saved, while the plain text below
        // keeps its label with nothing after it.
        EXPECT_FALSE(html.contains(QStringLiteral("Requested By")));  // no record number
        EXPECT_EQ(html.contains(QStringLiteral("&lt;A&amp;B&gt;")), !c.companies.isEmpty());
        EXPECT_TRUE(html.endsWith(QStringLiteral("</TBODY></TABLE><DIV>&nbsp;</DIV>\r\n")));
        QString total;
        __FormatWorkString(c.totalWork, total);
        // The plain text carries the subject unescaped and shows work lines even where the HTML
        // omits them. The status indexes nStatusTextIDs directly, so a new case must use a status
        // that the table covers.
        EXPECT_EQ(plain, QStringLiteral("------Original Task------\r\nSubject:\tPlan <1>\r\n\r\nStatus:\t%1\r\nCompleted:\t%2\r\n\r\n"
                                        "Total Work:\t%3\r\nActual Work:\t0 hours\r\n\r\nRequested By:\t\r\n\r\n")
                             .arg(StringCustom::newWithResourceKey(QString::fromLatin1(nStatusTextIDs[c.status])),
                                  QLatin1String(c.share), total));
    }
}

TEST(TaskAnswers, DateRows)
{
    TaskSession s;
    auto item = s.newTask(QStringLiteral("x"));
    QString html;
    QString plain;
    // Nothing set: no rows with the flag, "None" without it.
    FormatStatusReportDates(html, plain, *item, 1);
    EXPECT_TRUE(html.isEmpty());
    EXPECT_TRUE(plain.isEmpty());
    // The completion date gets no row here even without the flag: start and due are shown as None
    // when unset, the completion date is simply left out.
    FormatStatusReportDates(html, plain, *item, 0);
    EXPECT_EQ(plain, QStringLiteral("\r\nStart Date:\tNone\r\nDue Date:\tNone\r\n"));

    item->setDueTime(DateCustom::dateWithQorvelTime(1'760'604'800));
    item->setDateCompleted(DateCustom::dateWithQorvelTime(1'760'400'000));
    QString due;
    QString done;
    // The expected dates go through the same formatter, so the test does not depend on how a date
    // is written, only on which rows appear.
    __FormatDueStartDate(item->getDueTime(), due);
    __FormatDueStartDate(item->getDateCompleted(), done);
    FormatStatusReportDates(html, plain, *item, 1);
    // The plain text still held the None rows of the call before. Exact equality shows that the
    // function replaces its output instead of adding to it, and that the unset start date is
    // dropped with the flag.
    EXPECT_EQ(plain, QStringLiteral("\r\nDue Date:\t%1\r\nDate Completed:\t%2\r\n").arg(due, done));
    EXPECT_EQ(html, QStringLiteral("<TR><TD>&nbsp;</TD>\r\n<TD>&nbsp;</TD>\r\n</TR>"
                                   "<TR><TD style=\"FONT: bold 9pt Arial\">Due Date:</TD>\r\n<TD style=\"FONT: 9pt Arial\">%1</TD>\r\n</TR>"
                                   "<TR><TD style=\"FONT: bold 9pt Arial\">Date Completed:</TD>\r\n<TD style=\"FONT: 9pt Arial\">%2</TD>\r\n</TR>")
                        .arg(due, done));
    QString zero;
    __FormatWorkString(0, zero);
    EXPECT_EQ(zero, QStringLiteral("0 hours"));
    // Negative work is shown as none at all, not as a negative number of hours.
    __FormatWorkString(-5, zero);
    EXPECT_EQ(zero, QStringLiteral("0 hours"));
}

TEST(TaskAnswers, InsertHtmlText)
{
    struct Case
    {
        QString html;
        QString expected;
    };
    // The text goes directly behind the opening body tag, whatever its case and attributes.
    // Without such a tag, or when the tag has no closing bracket as in "<body", it is added at the
    // end, so it is never lost.
    const Case cases[] = {
        {QStringLiteral("<html><BODY bgcolor=x>abc</body>"), QStringLiteral("<html><BODY bgcolor=x>[H]abc</body>")},
        {QStringLiteral("<p>abc</p>"), QStringLiteral("<p>abc</p>[H]")},
        {QStringLiteral("<body"), QStringLiteral("<body[H]")},
    };
    for (const Case& c : cases) {
        // The function edits the string it is given, so it works on a copy and the table entry
        // stays unchanged.
        QString html = c.html;
        InsertHtmlText(html, QStringLiteral("[H]"));
        EXPECT_EQ(html, c.expected);
    }
}
