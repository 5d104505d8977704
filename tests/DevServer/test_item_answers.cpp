// What the reading pane asks of the server about one item, through the client library: the meeting
// notices' calendar changes, whether an item is outdated, and whether it has a live-comment topic.
#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/RemoteChat.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <QDateTime>
#include <QFile>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kAnnaId = 2;
constexpr int32_t kBerndId = 3;

// Fills the configuration; TestServer takes it as its second argument, so both accounts are known
// before the client logs on.
void addUsers(ServerConfig& config)
{
    for (const auto& [id, login] : {std::pair{kAnnaId, "anna"}, std::pair{kBerndId, "bernd"}}) {
        DevUser u;
        u.id = id;
        u.login = QLatin1String(login);
        u.password = QStringLiteral("s3cret");
        config.users.append(u);
    }
}

// A running server with anna logged on through the client library. The tests put mails straight
// into the server's store, let the client act on them, and read the store again, so the outcome is
// judged by the files and not by what the client reports.
struct Session
{
    // The server is declared before the account and is therefore destroyed after it, so the
    // log-off in the destructor still finds a server to talk to.
    TestServer ts{{}, addUsers};
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();
    QString inbox, cal;

    Session()
    {
        inbox = store().userFolder(kAnnaId) + QStringLiteral("in");
        cal = store().userFolder(kAnnaId) + QStringLiteral("cal");
        // Both folders are made before the logon, so the client finds them from its first request
        // on.
        EXPECT_TRUE(store().makeFolder(inbox));
        EXPECT_TRUE(store().makeFolder(cal));
        account->setServerPort(ts.port());
        EXPECT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    }
    ~Session() { account->logoff(); }
    DevStore& store() { return ts.server().store(); }
    // value() throws when the folder does not translate to a local path, so a wrong path ends the
    // test at this point.
    QString local(const QString& folder) { return store().localPath(folder).value(); }

    std::optional<DevStoredMail> store(const QString& folder, const DevMail& mail)
    {
        return DevMailFixture::storeMail(store(), folder, mail);
    }
    // Opens the item as the reading pane would, through the client's archive. The result is null
    // when the folder cannot be opened, and callers check for that.
    std::shared_ptr<CApiMessageItem> item(const QString& folder, int32_t recno)
    {
        const auto archive = account->copyArchiveFromID(folder);
        return archive ? archive->newItemFromID(QVariant(recno), 34) : nullptr;
    }
    // Reads the calendar's records directly from the store, past anything the client may hold in
    // memory.
    std::vector<std::pair<int32_t, QByteArray>> entries() { return store().records(local(cal), 34); }
};

// 2026-01-15 00:00 on the server's clock (CET, one hour ahead of UTC in winter).
const uint32_t kDay = uint32_t(QDateTime(QDate(2026, 1, 15), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());

// Builds a calendar record of one hour. The two tracking numbers together identify the meeting,
// and the commands find the calendar entry by them.
DevMail appointment(const QString& subject, uint32_t start, uint32_t trackingA, uint32_t trackingB)
{
    DevMail m;
    m.record.setKind(SR_KIND_EMAIL);
    m.record.setFlags(SR_FLAG_CALENDAR);
    m.record.setSendTime(start);
    m.record.setStopTime(start + 3600);
    m.record.setTrackingID(0, trackingA);
    m.record.setTrackingID(1, trackingB);
    m.subject = subject;
    m.plainBody = QStringLiteral("Agenda");
    return m;
}

// Returns one numbered property of an item's property file, or an empty array when the file or the
// number is absent. A comparison with expected bytes then fails instead of crashing.
QByteArray property(const QString& stemLocal, uint32_t number)
{
    const auto map = DevPropertyFile::load(DevPropertyFile::forLocalPath(stemLocal));
    if (!map || !map->count(number))
        return {};
    return map->at(number).bytes;
}

}  // namespace

// Item commands of a received notice change the caller's calendar entry of that meeting: an update
// moves it, a cancellation or a declined update removes it, a cancelled occurrence is excluded.
TEST(ItemAnswers, MeetingNoticesChangeTheCalendarEntryOfTheirMeeting)
{
    // Names what should have become of the meeting in the calendar after the command, each with
    // its own checks in the switch below.
    enum Expect { Moved, Removed, Excluded, Entered, Unchanged };
    const struct Case
    {
        const char* name;
        unsigned invCommand;  // of the notice: 4 update, 5 cancellation
        int command;          // the item command the pane runs
        QVariant value;
        bool byAttendeeId;    // the notice names the meeting only by the attendee's id (property 312)
        bool calendarHoldsIt;
        Expect expect;
    } cases[] = {
        {"changes applied", 4, 2, {}, false, true, Moved},
        {"changes accepted", 4, 6, QVariant(1), false, true, Moved},
        {"changes accepted by the attendee's id", 4, 6, QVariant(1), true, true, Moved},
        {"changes accepted of a meeting not in the calendar", 4, 6, QVariant(1), false, false, Entered},
        {"changes declined", 4, 7, {}, false, true, Removed},
        {"cancellation", 5, 3, {}, false, true, Removed},
        {"cancellation of one occurrence", 5, 9, {}, false, true, Excluded},
        {"cancellation of a meeting not in the calendar", 5, 3, {}, false, false, Unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        const uint32_t start = kDay + 9 * 3600;
        std::optional<DevStoredMail> entry;
        if (c.calendarHoldsIt) {
            // The calendar entry has the tracking pair 0x80000002 and 11, which the notice has to
            // name in one way or the other.
            entry = s.store(s.cal, appointment(QStringLiteral("Review"), start, 0x80000002u, 11));
            ASSERT_TRUE(entry);
        }
        // Another meeting of the calendar is never touched.
        const auto other = s.store(s.cal, appointment(QStringLiteral("Other"), start, 0x80000002u, 13));
        // This meeting shares the first tracking number and the start time and differs only in the
        // second, 13 instead of 11. A search by half of the pair would hit it.
        ASSERT_TRUE(other);

        // The notice starts out with a pair of its own, 0x80000005 and 7, which matches nothing in
        // the calendar. It stays in place only in the case where property 312 names the meeting.
        DevMail notice = appointment(QStringLiteral("Review (moved)"), start + 2 * 3600, 0x80000005u, 7);
        TSRInviteRec invite;
        invite.setInvRequest(1);
        invite.setInvCommand(c.invCommand);
        notice.record.setInvite(invite);
        notice.record.setStatus(SR_STATUS_RECEIVED);
        // Property 306 carries the day of a single occurrence as four bytes, here kDay. It is the
        // day that the "Excluded" case expects to find in the entry.
        notice.extraProperties[306] = {1, QByteArray(4, '\0')};
        wire::put32(reinterpret_cast<uint8_t*>(notice.extraProperties[306].bytes.data()), 0, kDay);
        if (c.byAttendeeId) {
            // Property 312 holds the calendar entry's pair as two 32-bit numbers, 0x80000002 at
            // offset 0 and 11 at offset 4. The record's own pair does not match here, so the
            // lookup has to fall back on this one.
            QByteArray id(8, '\0');
            wire::put32(reinterpret_cast<uint8_t*>(id.data()), 0, 0x80000002u);
            wire::put32(reinterpret_cast<uint8_t*>(id.data()), 4, 11);
            notice.extraProperties[312] = {4097, id};
        } else {
            // In the other cases the record itself names the calendar's pair, and there is no
            // property 312.
            notice.record.setTrackingID(0, 0x80000002u);
            notice.record.setTrackingID(1, 11);
        }
        // A meeting mail carries the meeting's start apart from its own send time.
        notice.record.setTaskStatusTime(start + 2 * 3600);
        // The send time lies before the meeting's day. An update that took it for the meeting's
        // start would put the entry at kDay - 5000 instead of 11:00, and the check of the start
        // would fail.
        notice.record.setSendTime(kDay - 5000);
        const auto stored = s.store(s.inbox, notice);
        ASSERT_TRUE(stored);
        const auto item = std::dynamic_pointer_cast<CApiCalendarItem>(s.item(s.inbox, stored->recno));
        // The cast gives null when the client built some other kind of item, so this also checks
        // that the notice is recognised as a calendar item.
        ASSERT_NE(item, nullptr);
        QVariant out;
        // The command's own result is not looked at; what counts is the state of the calendar read
        // afterwards.
        item->execCommand(c.command, c.value, QVariant(), &out);

        const auto entries = s.entries();
        // Looks a record up by its number in the list just read. It returns nothing when the
        // record is gone, which the "Removed" case relies on.
        const auto find = [&](int32_t n) -> std::optional<QByteArray> {
            for (const auto& [k, record] : entries)
                if (k == n)
                    return record;
            return std::nullopt;
        };
        const std::optional<QByteArray> untouched = find(other->recno);
        ASSERT_TRUE(untouched);
        EXPECT_EQ(DevArchives::tagText(*untouched, 4), QByteArray("Other"));
        EXPECT_EQ(DevArchives::u32(*untouched, 26), start);
        // When the calendar never held the meeting there is no number to look for, and `changed`
        // stays empty.
        const std::optional<QByteArray> changed = entry ? find(entry->recno) : std::nullopt;
        switch (c.expect) {
        case Moved:
            ASSERT_TRUE(changed);
            EXPECT_EQ(DevArchives::tagText(*changed, 4), QByteArray("Review (moved)"));
            // The meeting began at 9:00 and the notice says 11:00. The end at offset 416 has to
            // move along to 12:00, which is start + 3 hours.
            EXPECT_EQ(DevArchives::u32(*changed, 26), start + 2 * 3600);
            EXPECT_EQ(DevArchives::u32(*changed, 416), start + 3 * 3600);
            // The entry takes over the notice's subject and times but keeps its own item name. Had
            // it taken the notice's name, two records would share the same files.
            EXPECT_EQ(DevArchives::tagText(*changed, 3), entry->item.toLatin1());  // its own files still
            EXPECT_EQ(entries.size(), 2u);
            break;
        case Removed:
            EXPECT_FALSE(changed);
            // Removing the entry has to remove its body file as well, not just the record.
            EXPECT_FALSE(QFile::exists(s.store().localPath(entry->item).value() + QStringLiteral(".001")));
            EXPECT_EQ(entries.size(), 1u);
            break;
        case Excluded: {
            ASSERT_TRUE(changed);
            // Only one occurrence is cancelled, so the entry stays and its start does not move;
            // the flag 0x8000 and property 303 record the exception.
            EXPECT_EQ(DevArchives::u32(*changed, 26), start);
            EXPECT_TRUE(DevArchives::u32(*changed, 8) & 0x8000u);
            // The whole day in server time, the base of the record's own times.
            QByteArray pair(8, '\0');
            wire::put32(reinterpret_cast<uint8_t*>(pair.data()), 0, kDay);
            // The excluded span runs from the start of the day to the start of the next, 86400
            // seconds later.
            wire::put32(reinterpret_cast<uint8_t*>(pair.data()), 4, kDay + 86400);
            EXPECT_EQ(property(s.store().localPath(entry->item).value(), 303), pair);
            break;
        }
        case Entered: {
            // This has to be a hard stop, because the next line takes the first and last entries
            // and expects two of them.
            ASSERT_EQ(entries.size(), 2u);
            // The order of the records is not relied on: whichever of the two is not "Other" is
            // the new one.
            const QByteArray& added = entries.back().first == other->recno ? entries.front().second : entries.back().second;
            EXPECT_EQ(DevArchives::tagText(added, 4), QByteArray("Review (moved)"));
            EXPECT_EQ(DevArchives::u32(added, 26), start + 2 * 3600);
            // The new entry carries the notice's pair at offsets 390 and 394, so that a later
            // notice for the same meeting can find it.
            EXPECT_EQ(DevArchives::u32(added, 390), 0x80000002u);
            EXPECT_EQ(DevArchives::u32(added, 394), 11u);
            EXPECT_EQ(DevArchives::u32(added, 47) & 0xFFFFu, 0u);  // no longer a request
            const QString stem = QString::fromLatin1(DevArchives::tagText(added, 3));
            // The new entry needs a body file of its own under the name in its record.
            EXPECT_TRUE(QFile::exists(s.store().localPath(stem).value() + QStringLiteral(".001")));
            break;
        }
        case Unchanged:
            // A cancellation of an unknown meeting must not create an entry; only "Other" remains.
            EXPECT_EQ(entries.size(), 1u);
            break;
        }
    }
}

// Whether an item is outdated: its record as the server reads it now against the one shown.
TEST(ItemAnswers, AnItemIsOutdatedWhenItsRecordChangedOnTheServer)
{
    // Each case edits the record bytes in place or deletes the record. A change of subject alone
    // does not make an item outdated, while a status mark, another file name or a missing record
    // does.
    const struct
    {
        const char* name;
        std::function<void(DevStore&, const QString& folder, int32_t recno, QByteArray& record)> change;
        bool outdated;
    } cases[] = {
        {"unchanged", {}, false},
        {"another subject only", [](DevStore&, const QString&, int32_t, QByteArray& r) { DevArchives::setTagText(r, 4, "Neu"); }, false},
        {"marked as changed",
         [](DevStore&, const QString&, int32_t, QByteArray& r) {
             // The bytes are copied into a record object and back so that the status can be set by
             // its accessor and not by a raw offset.
             TSendRec record;
             std::memcpy(record.bytes(), r.constData(), TSendRec::kSize);
             // The mark is added to the present status; overwriting it would change other bits and
             // blur what the case tests.
             record.setStatus(uint16_t(record.Status() | 0x400));
             r = QByteArray(reinterpret_cast<const char*>(record.bytes()), TSendRec::kSize);
         },
         true},
        {"another file", [](DevStore&, const QString&, int32_t, QByteArray& r) { DevArchives::setTagText(r, 3, "\\\\x\\QORVEL\\y"); }, true},
        {"removed", [](DevStore& st, const QString& f, int32_t n, QByteArray&) { st.deleteRecord(f, 34, n); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Alt");
        mail.plainBody = QStringLiteral("x");
        const auto stored = s.store(s.inbox, mail);
        ASSERT_TRUE(stored);
        // The client loads the item before the record changes, so it holds the old state that the
        // server's present one is compared with.
        const auto item = s.item(s.inbox, stored->recno);
        ASSERT_NE(item, nullptr);
        if (c.change) {
            const QString folder = s.local(s.inbox);
            QByteArray record = s.store().readRecord(folder, 34, stored->recno).value();
            c.change(s.store(), folder, stored->recno, record);
            // In the "removed" case the record is gone by now and must stay so; in the others the
            // edited bytes are written back under the same number.
            if (s.store().readRecord(folder, 34, stored->recno)) {
                ASSERT_EQ(s.store().writeRecord(folder, 34, stored->recno, record), stored->recno);
            }
        }
        const QVariant answer = s.account->newExecCommand(30, QVariant::fromValue(item));
        // An invalid answer would also turn into false, so a command that failed could pass for
        // "not outdated" without this check.
        ASSERT_TRUE(answer.isValid());
        EXPECT_EQ(answer.toBool(), c.outdated);
    }
}

// The pane asks with the item's name: only the item a conversation is linked to has a topic.
TEST(ItemAnswers, TheLiveCommentTopicBelongsToTheLinkedItem)
{
    Session s;
    std::vector<DevStoredMail> mails;
    // Two mails in the same folder, of which only the first gets a conversation; the second shows
    // that the answer depends on the item and not on the folder.
    for (const char* subject : {"Eins", "Zwei"}) {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QString::fromLatin1(subject);
        mail.plainBody = QStringLiteral("x");
        mails.push_back(s.store(s.inbox, mail).value());
    }
    CApiHandle* handle = handleOf(s.account);
    // Asked before the conversation starts, so that the 1 below can be put down to starting it.
    EXPECT_EQ(SLCheckChatTopic(handle, mails[0].item), 0);

    const auto item = std::dynamic_pointer_cast<CApiMailItem>(s.item(s.inbox, mails[0].recno));
    ASSERT_NE(item, nullptr);
    CApiAddresses participants(s.account);
    participants.addByAddress(std::make_shared<CApiAddress>(nullptr, s.account, kBerndId));
    std::shared_ptr<CApiChatThread> thread;
    // Starting the conversation with the item as an argument is what links the two; 0 means
    // success.
    ASSERT_EQ(SLChat_Start(s.account.get(), &participants, item, &thread), 0);

    EXPECT_EQ(SLCheckChatTopic(handle, mails[0].item), 1);
    // Item names are compared without regard to case.
    EXPECT_EQ(SLCheckChatTopic(handle, mails[0].item.toLower()), 1);
    EXPECT_EQ(SLCheckChatTopic(handle, mails[1].item), 0);
    // One extra character makes it another item, so the whole name has to match and not just its
    // beginning.
    EXPECT_EQ(SLCheckChatTopic(handle, mails[0].item + QStringLiteral("0")), 0);
}
