// Meeting requests end to end: Anna saves an appointment that invites Bernd, one job per attendee goes
// out with the record lines and the iCalendar text, and the server delivers it into Bernd's in-box.
#include "DevServer/PropertyFiles.h"
#include "ICalendarReaders.h"
#include "MailSendFixture.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/calendar/ICalendarWriter.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Members are initialised before the constructor body runs, so cal already holds the folder's id
// when the body makes the folder and then opens the archive on it. The tests below save their
// meetings into this archive of Anna's.
struct InviteSession : MailSendSession
{
    QString cal = folderOf(LoggedOnSession::kAnnaId, "cal");
    std::shared_ptr<CApiArchive> archive;
    InviteSession()
    {
        EXPECT_TRUE(store().makeFolder(cal));
        archive = account->copyArchiveFromID(cal);
    }
    // Builds an unsaved meeting of one hour (1760003600 - 1760000000 = 3600 seconds). Bernd is
    // added first, and a later test relies on finding him at index 0. Anna's address is written
    // with ANNA in capitals, so a result of one job also shows that the organiser is recognised
    // whatever the case of the address.
    std::shared_ptr<CApiCalendarItem> meeting()
    {
        auto item = std::make_shared<CApiCalendarItem>(archive, account);
        item->setSubject(QStringLiteral("Planung"));
        item->setLocation(QStringLiteral("Raum 1"));
        item->setStartTime(DateCustom::dateWithQorvelTime(1'760'000'000));
        item->setStopTime(DateCustom::dateWithQorvelTime(1'760'003'600));
        item->copyAttendees()->addByObject(kBerndMail, QStringLiteral("Bernd"), -1);
        item->copyAttendees()->addByObject(QStringLiteral("ANNA@qorvel.test"), QStringLiteral("Anna"), -1);
        return item;
    }
};

// Takes the first line that begins with the name directly followed by a colon; a property written
// with parameters, NAME;X=1:value, does not match. A missing name gives an empty result, so tests
// that compare two values also check that one of them is not empty.
QByteArray icsValue(const QByteArray& ics, const char* name)
{
    // iCalendar folds a long line with CRLF and a space. Joining the pieces first keeps a long UID
    // from being cut at the fold.
    const QByteArray unfolded = QByteArray(ics).replace("\r\n ", "");
    // Splitting at the line feed leaves the carriage return on the line, and trimmed() takes it
    // off: for UID, "UID:abc\r" becomes "abc\r" after mid(4) and then "abc".
    for (const QByteArray& line : unfolded.split('\n'))
        if (line.startsWith(QByteArray(name) + ':'))
            return line.mid(qsizetype(qstrlen(name)) + 1).trimmed();
    return QByteArray();
}

// Leaves out the @@COMMENTFILE line, whose path differs from job to job, so that the remaining
// lines can be compared with a fixed list. Their order is kept.
QList<QByteArray> header(const DevReceivedJob& job)
{
    QList<QByteArray> out;
    for (const QByteArray& line : job.commands)
        if (!line.startsWith("@@COMMENTFILE"))
            out << line;
    return out;
}

}  // namespace

TEST(Invitations, SavedMeetingSendsOneRequestPerAttendeeAndBerndReceivesIt)
{
    InviteSession s;
    auto item = s.meeting();
    // The result 1 belongs to an item stored for the first time. For a meeting that is already
    // stored, invite returns 0, as a later test expects.
    ASSERT_EQ(item->invite(s.archive.get()), 1);

    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);  // the organiser's own address gets nothing
    // Read after invite, because inviting assigns the two tracking ids that the expected lines
    // quote.
    const TSendRec& r = *item->sendRec();
    // The comparison is literal, including case, spacing and order. A SETSRDATA line names a
    // record offset, a size and a value; 403 and 386 are the recurrence rule and its end value,
    // both 0 for a single meeting. Tracking ids are printed as signed 32-bit numbers, so an id
    // from 0x80000000 upwards appears negative.
    const QList<QByteArray> expected = {
        "@@dataformat eMail, 9",
        "@@to bernd@qorvel.test",
        "@@SUBJECT Planung",
        "@@setsrstr 33, Raum 1",
        "@@setsrstr 55, " + s.account->user()->userDisplayName().toLatin1(),
        "@@priority 0",
        "@@SETSRDATA 47, 2, 1",
        "@@SETSRDATA 100, 4, 1760000000",
        "@@SETSRDATA 416, 4, 1760003600",
        "@@SETSRDATA 390, 4, " + QByteArray::number(int32_t(r.TrackingID(0))),
        "@@SETSRDATA 394, 4, " + QByteArray::number(int32_t(r.TrackingID(1))),
        "@@SETSRFLAGS 4, 4, -1, 268435456",
        "@@SETSRFLAGS 8, 4, -1, 4194304",
        "@@SETSRDATA 403, 4, 0",
        "@@SETSRDATA 386, 4, 0",
        "@@UTF8BODY",
    };
    EXPECT_EQ(header(jobs[0]), expected);
    // Property 41 is the iCalendar text, in the job's properties as well as in those of a stored
    // item.
    const QByteArray ics = MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 41);
    EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\nPRODID:-//Pelquin Software//QvISE API //EN\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\n"))
        << ics.constData();
    EXPECT_TRUE(ics.contains("SUMMARY:Planung\r\n"));
    EXPECT_FALSE(ics.contains("PARTSTAT"));  // a request job carries no answers
    EXPECT_FALSE(jobs[0].failed) << jobs[0].failure.toStdString();
    // Stops the test here when nothing was delivered, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE(jobs[0].delivered.empty());
    EXPECT_EQ(jobs[0].delivered.front().userId, LoggedOnSession::kBerndId);

    // The organiser's own item now knows the attendee as invited and keeps the request text.
    const DevPropertyMap props = s.itemProperties(QString::fromLatin1(
        _getstrbyid(item->sendRec()->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)));
    EXPECT_TRUE(MailSendSession::property(props, 41).contains("METHOD:REQUEST"));
    EXPECT_EQ(MailSendSession::property(props, 230), QByteArray("utf-8"));
}

// Puts Bernd's answer bits into a chosen state, sends, and checks the value at offset 47. That
// value is 1 plus a command shifted left by two: a first request has command 0 (1), a repeated one
// 4 (1 + 16 = 17), a cancellation 5 (1 + 20 = 21). An attendee who declined gets a plain first
// request again, and no cancellation.
TEST(Invitations, InviteValueFollowsTheAttendeesState)
{
    struct Case
    {
        uint32_t state;
        // Bit 0 turns the message into a cancellation, which the METHOD check at the end of the
        // loop also goes by.
        uint32_t status;
        int32_t time;
        const char* invite;  // nullptr: no job
    };
    const Case cases[] = {
        {0, 0, 0, "@@SETSRDATA 47, 2, 1"},
        {ATTENDEE_INVITED, 0, 0, "@@SETSRDATA 47, 2, 17"},
        {ATTENDEE_INVITED | ATTENDEE_ACCEPTED, 0, 0, "@@SETSRDATA 47, 2, 17"},
        {ATTENDEE_INVITED | ATTENDEE_DECLINED, 0, 0, "@@SETSRDATA 47, 2, 1"},
        {ATTENDEE_INVITED, 1, 0, "@@SETSRDATA 47, 2, 21"},
        {ATTENDEE_DECLINED, 1, 1'760'000'000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A fresh session for each case starts with an empty job list, so the counts below belong
        // to this case alone.
        InviteSession s;
        auto item = s.meeting();
        ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
        ASSERT_TRUE(s.jobs().empty());  // a plain save invites nobody
        // This is the object the item itself works with, not a copy: flags set through it steer
        // sendInvitation, and the state left by sending is read back through it.
        auto bernd = std::dynamic_pointer_cast<CApiAttendee>(item->copyAttendees()->copyItemAtIndex(0).address);
        ASSERT_NE(bernd, nullptr);
        // Replaces just the answer bits and keeps the attendee's other flags as they were.
        bernd->setFlags((bernd->flags() & ~uint32_t(ATTENDEE_ANSWER_MASK)) | c.state);
        item->sendInvitation(*item->sendRec(), c.status, c.time);
        const std::vector<DevReceivedJob> jobs = s.jobs();
        if (!c.invite) {
            EXPECT_TRUE(jobs.empty());
            // Where no job goes out, the answer state must stay as it was instead of turning into
            // invited.
            EXPECT_EQ(bernd->flags() & ATTENDEE_ANSWER_MASK, c.state);
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].commands.contains(QByteArray(c.invite)));
        // Sending starts the answer afresh: invited and accepted becomes plain invited, and the
        // same holds after a cancellation.
        EXPECT_EQ(bernd->flags() & ATTENDEE_ANSWER_MASK, uint32_t(ATTENDEE_INVITED));
        const QByteArray ics = MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 41);
        EXPECT_TRUE(ics.contains(c.status & 1 ? "METHOD:CANCEL\r\n" : "METHOD:REQUEST\r\n"));
    }
}

TEST(Invitations, StoredMeetingGetsATrackingIdWhenItInvites)
{
    InviteSession s;
    auto item = s.meeting();
    ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
    // A plain save leaves the tracking id at 0; the first invitation is what assigns it.
    EXPECT_EQ(s.storedRecord(s.cal, item->recordNo()).TrackingID(0), 0u);
    EXPECT_EQ(item->invite(s.archive.get()), 0);  // rewritten in place

    const TSendRec& r = *item->sendRec();
    EXPECT_NE(r.TrackingID(0), 0u);
    EXPECT_NE(r.TrackingID(1), 0u);
    // Read again from the server's store, so the next two checks prove that invite wrote the new
    // id back and did not just change the item in memory.
    const TSendRec stored = s.storedRecord(s.cal, item->recordNo());
    EXPECT_EQ(stored.TrackingID(0), r.TrackingID(0));
    EXPECT_EQ(stored.TrackingID(1), r.TrackingID(1));
    const std::vector<DevReceivedJob> jobs = s.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].commands.contains("@@SETSRDATA 390, 4, " + QByteArray::number(int32_t(r.TrackingID(0)))));
    EXPECT_TRUE(jobs[0].commands.contains("@@SETSRDATA 394, 4, " + QByteArray::number(int32_t(r.TrackingID(1)))));

    // A second meeting gets another id; inviting again keeps the first one.
    auto other = s.meeting();
    ASSERT_EQ(other->save(s.archive.get(), nullptr), 1);
    EXPECT_EQ(other->invite(s.archive.get()), 0);
    EXPECT_NE(other->sendRec()->TrackingID(1), r.TrackingID(1));
    // Copied by value because r refers to the item's live record; after the second invite, a
    // comparison with r could compare the id with itself.
    const uint32_t first = r.TrackingID(1);
    EXPECT_EQ(item->invite(s.archive.get()), 0);
    EXPECT_EQ(item->sendRec()->TrackingID(1), first);
}

TEST(Invitations, CommandEightSendsTheInvitations)
{
    InviteSession s;
    auto item = s.meeting();
    ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
    // The plain save sent nothing, so the single job comes from this command. Its value 21 is the
    // one a cancellation has in the table above.
    EXPECT_EQ(item->execCommand(8, QVariant(true), QVariant(qint64(0)), nullptr), 0);
    ASSERT_EQ(s.jobs().size(), 1u);
    EXPECT_TRUE(s.jobs()[0].commands.contains(QByteArray("@@SETSRDATA 47, 2, 21")));
    // An item without an archive must still take command 10 with empty arguments and return 0.
    auto empty = std::make_shared<CApiCalendarItem>(nullptr, s.account);
    EXPECT_EQ(empty->execCommand(10, QVariant(), QVariant(), nullptr), 0);
}

// Anna invites Bernd; Bernd logs on, opens the delivered request and answers it.
struct AnswerSession : InviteSession
{
    // A second account beside Anna's, so both users are logged on to the same server at once.
    std::shared_ptr<CApiAccount> bernd = std::make_shared<CApiAccount>();
    std::shared_ptr<CApiCalendarItem> organiser;
    // Stays null if the request was not delivered or could not be opened as a calendar item; the
    // tests check it before use.
    std::shared_ptr<CApiCalendarItem> received;
    AnswerSession()
    {
        organiser = meeting();
        EXPECT_EQ(organiser->invite(archive.get()), 1);
        const std::vector<DevReceivedJob> sent = jobs();
        // Google Test's ASSERT macros cannot be used in a constructor, so this is an EXPECT
        // followed by an early return that keeps front() off an empty list.
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty() || sent[0].delivered.empty())
            return;
        const DevDeliveredItem request = sent[0].delivered.front();
        EXPECT_EQ(request.place, DevDeliveredItem::Place::InBox);
        EXPECT_EQ(request.userId, LoggedOnSession::kBerndId);
        bernd->setServerPort(ts.port());
        EXPECT_EQ(bernd->logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), true), 0u);
        if (const std::shared_ptr<CApiArchive> inbox = bernd->copyArchiveFromID(request.archive))
            received = std::dynamic_pointer_cast<CApiCalendarItem>(inbox->newItemFromID(QVariant(request.recno), 34));
    }
    // Runs before the base classes are torn down, so Bernd logs off while the session's server
    // still exists.
    ~AnswerSession() { bernd->logoff(); }
};

TEST(Invitations, BerndAnswersTheRequestAndTheAnswerReachesAnna)
{
    struct Case
    {
        int32_t type;
        // The low bits hold 2 for an answer and the command sits above them: accepted is 2 + (1 <<
        // 2) = 6, declined 2 + (2 << 2) = 10, tentative 2 + (3 << 2) = 14. Types 3 to 5 give the
        // same three values in another order.
        int32_t invite;  // InvReply with the answer's command
        const char* partstat;
    };
    const Case cases[] = {
        {0, 0x0002 | 1 << 2, "PARTSTAT=ACCEPTED"},
        {1, 0x0002 | 2 << 2, "PARTSTAT=DECLINED"},
        {2, 0x0002 | 3 << 2, "PARTSTAT=TENTATIVE"},
        {3, 0x0002 | 3 << 2, "PARTSTAT=TENTATIVE"},
        {4, 0x0002 | 2 << 2, "PARTSTAT=DECLINED"},
        {5, 0x0002 | 1 << 2, "PARTSTAT=ACCEPTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AnswerSession s;
        // Made before answering, because accepting enters the meeting in this folder.
        EXPECT_TRUE(s.store().makeFolder(s.folderOf(LoggedOnSession::kBerndId, "cal")));
        ASSERT_NE(s.received, nullptr);
        EXPECT_EQ(s.received->getNotificationType(), CALNOTIFY_REQUEST);
        const uint32_t sendTime = s.received->sendRec()->SendTime();

        EXPECT_EQ(s.received->answer(c.type), 0);

        const std::vector<DevReceivedJob> jobs = s.jobs();
        // The list keeps earlier jobs: index 0 is Anna's request, index 1 Bernd's answer.
        ASSERT_EQ(jobs.size(), 2u);
        const DevReceivedJob& answer = jobs[1];
        EXPECT_EQ(answer.userId, LoggedOnSession::kBerndId);
        const TSendRec& r = *s.organiser->sendRec();
        // Here the whole command list is compared, with the comment file. Offset 26 appears twice,
        // first with the start time and later with 0, so the order of the lines matters. The
        // tracking ids are those of Anna's own record, which ties the answer to her meeting.
        const QList<QByteArray> expected = {
            "@@DATAFORMAT eMail, 9",
            "@@SETSRSTR 55 Bernd Kurz",
            "@@UTF8COMMANDS 0",
            "@@NUMMER anna@qorvel.test",
            "@@UTF8BODY",
            "@@SUBJECT Planung",
            // the calendar lines of the answer
            "@@SUBJECT Planung",
            "@@SETSRSTR 33 Raum 1",
            "@@SETSRFLAGS 4,4,-1,268435456",
            "@@SETSRDATA 26,4, " + QByteArray::number(sendTime),
            "@@SETSRDATA 416,4, 1760003600",
            "@@SETSRDATA 425, 1, 0",
            "@@SETSRDATA 111, 1, 0",
            "@@SETSRFLAGS 8,4,-1,4194304",
            // the answer itself
            "@@SETSRDATA 47, 2, " + QByteArray::number(c.invite),
            "@@SETSRDATA 390, 4, " + QByteArray::number(int32_t(r.TrackingID(0))),
            "@@SETSRDATA 394, 4, " + QByteArray::number(int32_t(r.TrackingID(1))),
            "@@SETSRDATA 26,4, 0",
            "@@SETSRDATA 100, 4, " + QByteArray::number(sendTime),
            "@@COMMENTFILE " + s.jobPath(answer, "0tx"),
        };
        EXPECT_EQ(answer.commands, expected);
        const QByteArray ics = MailSendSession::property(MailSendSession::jobProperties(answer), 41);
        EXPECT_TRUE(ics.contains("METHOD:REPLY\r\n")) << ics.constData();
        // The answer names the meeting as the request did.
        const QByteArray request = MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 41);
        EXPECT_EQ(icsValue(ics, "UID"), icsValue(request, "UID")) << ics.constData();
        // Without this check, two texts that both lack a UID would pass the comparison above.
        EXPECT_FALSE(icsValue(ics, "UID").isEmpty());
        EXPECT_FALSE(answer.failed) << answer.failure.toStdString();
        ASSERT_FALSE(answer.delivered.empty());
        EXPECT_EQ(answer.delivered.front().place, DevDeliveredItem::Place::InBox);
        EXPECT_EQ(answer.delivered.front().userId, LoggedOnSession::kAnnaId);
        const TSendRec arrived = s.storedRecord(answer.delivered.front().archive, answer.delivered.front().recno);
        EXPECT_EQ(arrived.Invite().raw, c.invite);

        // Accepting or tentative answers to a request put the meeting into Bernd's calendar with an id
        // of its own; declines and answers from a changed meeting's notice leave the calendar alone.
        const QString berndCal = s.folderOf(LoggedOnSession::kBerndId, "cal");
        const std::vector<int32_t> entries = s.store().recordNumbers(s.local(berndCal), 34);
        if (c.type == 0 || c.type == 2) {
            ASSERT_EQ(entries.size(), 1u);
            const TSendRec entered = s.storedRecord(berndCal, entries[0]);
            // After answering, the received item carries the id of the calendar entry.
            // trackingID() is compared as signed numbers, hence the casts.
            EXPECT_EQ(int32_t(entered.TrackingID(0)), s.received->trackingID()[0]);
            EXPECT_EQ(int32_t(entered.TrackingID(1)), s.received->trackingID()[1]);
            EXPECT_NE(entered.TrackingID(1), 0u);
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }
}

// Bernd changes his mind: each later answer replaces the earlier one in the list it carries and in
// its iCalendar, so the organiser's list holds one answer, the last.
TEST(Invitations, ALaterAnswerReplacesTheEarlierOne)
{
    AnswerSession s;
    EXPECT_TRUE(s.store().makeFolder(s.folderOf(LoggedOnSession::kBerndId, "cal")));
    ASSERT_NE(s.received, nullptr);
    const struct
    {
        int32_t type;
        uint32_t answer;
        const char* partstat;
    } steps[] = {
        {0, ATTENDEE_ACCEPTED, "PARTSTAT=ACCEPTED"},
        {2, ATTENDEE_TENTATIVE, "PARTSTAT=TENTATIVE"},
        {1, ATTENDEE_DECLINED, "PARTSTAT=DECLINED"},
        {0, ATTENDEE_ACCEPTED, "PARTSTAT=ACCEPTED"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(s.received->answer(steps[i].type), 0);
        const std::vector<DevReceivedJob> jobs = s.jobs();
        // One request plus i + 1 answers: 2 jobs after the first step, 5 after the fourth.
        ASSERT_EQ(jobs.size(), i + 2);
        const DevPropertyMap props = MailSendSession::jobProperties(jobs.back());
        const QByteArray ics = MailSendSession::property(props, 41);
        EXPECT_TRUE(ics.contains(steps[i].partstat)) << ics.constData();
        // Stays 0 if the list has no line for Bernd, and then the check below fails, since each
        // step expects a bit to be set.
        uint32_t flags = 0;
        // The list is text with one attendee per line and fields separated by commas. The flags
        // are the last field but one, in hexadecimal.
        for (const QByteArray& line : MailSendSession::property(props, kAttendeesProperty).split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(',');
            if (parts.size() >= 4 && parts[0].contains(kBerndMail.toLatin1()))
                flags = parts[parts.size() - 2].toUInt(nullptr, 16);
        }
        // Comparing the three bits together catches a leftover: accepted and tentative at once
        // equals neither. The last step returns to accepted, so a decline must be cleared too.
        EXPECT_EQ(flags & (ATTENDEE_ACCEPTED | ATTENDEE_DECLINED | ATTENDEE_TENTATIVE), steps[i].answer) << flags;
    }
}

// The request, the organiser's stored copy and the cancellation of one meeting name it by one UID,
// whether the meeting is invited at its first save or saved first and invited later; each carries
// a DTSTAMP, and the cancellation supersedes the request.
TEST(Invitations, OneMeetingKeepsOneUidFromRequestToCancellation)
{
    for (const bool savedFirst : {false, true}) {
        SCOPED_TRACE(savedFirst);
        InviteSession s;
        auto item = s.meeting();
        if (savedFirst) {
            ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
        }
        // Covers both results: 1 when this call stores the meeting first, 0 when it was saved
        // before.
        ASSERT_GE(item->invite(s.archive.get()), 0);
        // Taken before the cancellation goes out, so it holds the organiser's copy as the request
        // left it.
        const DevPropertyMap stored = s.itemProperties(QString::fromLatin1(
            _getstrbyid(item->sendRec()->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)));
        item->sendInvitation(*item->sendRec(), 1, 0);
        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 2u);
        const QByteArray request = MailSendSession::property(MailSendSession::jobProperties(jobs[0]), 41);
        const QByteArray cancel = MailSendSession::property(MailSendSession::jobProperties(jobs[1]), 41);
        const QByteArray own = MailSendSession::property(stored, 41);
        ASSERT_TRUE(request.contains("METHOD:REQUEST\r\n"));
        ASSERT_TRUE(cancel.contains("METHOD:CANCEL\r\n"));
        const QByteArray uid = icsValue(request, "UID");
        EXPECT_FALSE(uid.isEmpty()) << request.constData();
        EXPECT_EQ(icsValue(own, "UID"), uid) << own.constData();
        EXPECT_EQ(icsValue(cancel, "UID"), uid) << cancel.constData();
        // iCalendar readers treat the higher SEQUENCE for a UID as the newer state of the meeting,
        // so an equal number would not do.
        EXPECT_GT(icsValue(cancel, "SEQUENCE").toInt(), icsValue(request, "SEQUENCE").toInt());

        std::map<QString, ICalendarText> texts = {
            {QStringLiteral("request"), {request, {}}},
            {QStringLiteral("cancel"), {cancel, {}}},
            {QStringLiteral("own"), {own, {}}},
        };
        const QJsonObject report = readWithICalendarReaders(texts);
        for (const auto& [name, t] : texts) {
            const QJsonObject r = report.value(name).toObject();
            // A text missing from the report also yields an empty error list; the UID comparison
            // below is what catches that.
            EXPECT_TRUE(r.value(QStringLiteral("errors")).toArray().isEmpty())
                << name.toStdString() << QJsonDocument(r).toJson().constData();
            EXPECT_EQ(r.value(QStringLiteral("values")).toObject().value(QStringLiteral("uid")).toString().toLatin1(), uid);
        }
    }
}

// The stored text is a server text in code page 850, as the answer to a request reads it back; the
// charset property names the HTML body's charset, not this text's.
TEST(Invitations, StoredTextIsReadBackInTheCodePageItsReadersExpect)
{
    InviteSession s;
    auto item = s.meeting();
    item->setSubject(QStringLiteral("Grüße"));
    ASSERT_EQ(item->save(s.archive.get(), nullptr), 1);
    const QString fileName = QString::fromLatin1(_getstrbyid(item->sendRec()->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    // In code page 850, ü is 0x81 and ß is 0xE1. The literal is split before the e because e is a
    // hexadecimal digit and would otherwise become part of the escape.
    EXPECT_TRUE(MailSendSession::property(s.itemProperties(fileName), 41).contains("SUMMARY:Gr\x81\xE1" "e\r\n"));
    QString path = fileName;
    // path starts as the name from the record and is turned into the path that the two property
    // calls below use.
    s.account->checkMakeLocalPath(&fileName, path);
    const int32_t size = SLGetPropertySize(handleOf(s.account), path, 41);
    ASSERT_GT(size, 0);
    QString text;
    SLGetStringProperty(handleOf(s.account), path, 41, text, uint32_t(size) + 1, 0);
    // The bytes 0x81 and 0xE1 must come back as ü and ß, which shows that the reading side decodes
    // with the same code page as the writing side.
    EXPECT_TRUE(text.contains(QStringLiteral("SUMMARY:Grüße\r\n"))) << text.toStdString();
}
