// The session's record, file and user calls against the development server, and the loop that
// gathers record numbers.
#include "AccountFixture.h"
#include "Platform/WireBytes.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ToolkitHelpers.h"
#include "Client/AccountFeeds.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/AccountUsers.h"

#include <QBuffer>
#include <QImage>

#include <deque>

namespace {

// Record-number requests the server saw since `watch`.
size_t recordNumberRequests(TestServer& ts)
{
    // The count covers the log since the last watch(), which starts a new one. That is why a test
    // calls watch() again before each count it wants to take separately.
    size_t n = 0;
    for (const DevSeenRequest& r : ts.drops().seen())
        n += r.what == op::RecordNumbers;
    return n;
}

// One scripted answer of a record-number call: the slots and the total the server names.
struct Answer
{
    // At most forty, the size of the array the loop passes in. A value of -1 is an empty slot: it
    // counts as answered but is not collected.
    std::vector<int32_t> slots;
    uint32_t total;
};

}  // namespace

TEST(RecordNumberLoop, StopsAtTheTotalAnEmptyAnswerOrTheMaximum)
{
    auto upTo = [](uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 1; i <= n; ++i)
            v.push_back(i);
        return v;
    };
    auto slots = [](int32_t from, int n) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; ++i)
            v.push_back(from + i);
        return v;
    };
    const struct
    {
        const char* name;
        // Some scripts hold more answers than the loop should ask for. A loop that runs too far
        // then shows up both in the number of calls and in the numbers collected.
        std::vector<Answer> answers;
        uint32_t max;
        size_t calls;
        std::vector<uint32_t> collected;
    } cases[] = {
        {"total reached", {{slots(1, 40), 45}, {slots(41, 5), 45}}, 100, 2, upTo(45)},
        {"an empty answer ends the loop short of the total", {{slots(1, 3), 10}, {{}, 10}, {slots(4, 3), 10}}, 100, 2,
         {1, 2, 3}},
        {"a maximum of 1 stops after the first number", {{{-1, 7, 8}, 3}, {slots(9, 1), 3}}, 1, 1, {7}},
        {"empty slots count towards the total", {{{-1, -1, -1}, 3}, {slots(1, 2), 5}}, 100, 1, {}},
        {"a short answer goes on until the total", {{slots(1, 2), 4}, {slots(3, 2), 4}}, 100, 2, {1, 2, 3, 4}},
    };
    // In the first case 40 and 5 slots make the total of 45, so two calls suffice. With a maximum
    // of 1 and the slots -1, 7, 8, the empty slot is passed over, 7 is taken, 8 is left behind and
    // no second call follows. Three empty slots reach a total of 3 and end the loop with nothing
    // collected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and the script is used up from the front, so each run works on its
        // own copy.
        std::deque<Answer> script(c.answers.begin(), c.answers.end());
        size_t calls = 0;
        TExtGetRecNos request;
        CUIntArray out;
        CollectRecordNumbers(
            [&](TExtGetRecNos& r, std::array<uint32_t, 40>& numbers) -> uint16_t {
                ++calls;
                // An exhausted script answers with zero slots, which ends the loop. Taking the
                // front of an empty deque would be undefined, and this way a surplus call is
                // reported by the count below.
                if (script.empty())
                    return 0;
                const Answer a = script.front();
                script.pop_front();
                for (size_t i = 0; i < a.slots.size(); ++i)
                    numbers[i] = uint32_t(a.slots[i]);
                // The total travels back inside the request record while the number of slots is
                // the return value. The loop needs both: the sum of the slots against the total
                // tells it whether to ask again.
                r.setWord(8, a.total);
                return uint16_t(a.slots.size());
            },
            request, out, c.max);
        EXPECT_EQ(calls, c.calls);
        // Copied into a plain vector so that it can be compared with the expected numbers and
        // printed when they differ.
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < out.count(); ++i)
            got.push_back(out.objectAtIndex(i));
        EXPECT_EQ(got, c.collected);
    }
}

TEST(SessionRecords, RecordNumbersArriveFortyAtATimeAndTheFirstUnreadIsFound)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("big"));
    std::vector<int32_t> numbers;
    for (int i = 0; i < 100; ++i)
        numbers.push_back(s.addMail(folder, QStringLiteral("Mail %1").arg(i), i < 3));

    s.ts.drops().watch();
    CUIntArray all;
    EXPECT_EQ(s.account.records().getArchiveRecNos(folder, all, CAccount::kItemType), 100u);
    // A hundred numbers at forty a time come as 40, 40 and 20. The total is reached with the third
    // answer, so there is no fourth request to find the end.
    EXPECT_EQ(recordNumberRequests(s.ts), 3u);
    EXPECT_EQ(all.objectAtIndex(0), uint32_t(numbers[0]));
    EXPECT_EQ(all.objectAtIndex(99), uint32_t(numbers[99]));

    s.ts.drops().watch();
    CUIntArray one;
    // The last argument is the maximum. With 1 the call returns after one request even though that
    // folder holds a hundred entries.
    EXPECT_EQ(s.account.records().getArchiveDatRecNos(folder, one, CAccount::kAllEntriesFilter, 0, 1), 1u);
    EXPECT_EQ(recordNumberRequests(s.ts), 1u);

    // The first three are read.
    EXPECT_EQ(s.account.records().getLastUnread(folder), numbers[3]);
    const QString empty = s.makeFolder(QStringLiteral("empty"));
    // A folder without unread items gives -1, not 0, so callers have to test for a negative result
    // before using it as a position.
    EXPECT_EQ(s.account.records().getLastUnread(empty), -1);
    s.ts.drops().stop();
}

TEST(SessionRecords, EntriesAndSystemRecordsCarryTheirPositions)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("Projects"));
    const int32_t recno = s.addMail(folder, QStringLiteral("Offer"));

    TSendRec entry;
    // The result is the folder's own position as an entry, not that of an item inside it. The same
    // path and this index must lead back to the same record.
    const int32_t index = s.account.records().getArchiveEntryIndex(folder, &entry);
    ASSERT_GT(index, 0);
    TSendRec byPosition;
    ASSERT_TRUE(s.account.records().getArchiveRecord(folder, index, &byPosition));
    EXPECT_EQ(byPosition.recno(), uint32_t(index));
    // Only the text parts are compared here; the number field was checked on its own above, since
    // a read by position fills it with that position.
    EXPECT_EQ(std::memcmp(byPosition.Text(), entry.Text(), TSendRec::kTextSize), 0);
    // A missing folder is reported as -1, and the record pointer may be null when only the
    // position is wanted.
    EXPECT_EQ(s.account.records().getArchiveEntryIndex(folder + QStringLiteral("\\missing"), nullptr), -1);

    // An item read by position comes back with that position, and a written item gets its change time.
    TSendRec item;
    ASSERT_TRUE(s.account.records().getNewSysRecAbsolute(folder, CAccount::kItemType, recno, item.bytes(), TSendRec::kSize));
    EXPECT_EQ(item.recno(), uint32_t(recno));
    EXPECT_FALSE(s.account.records().getNewSysRecAbsolute(folder, CAccount::kItemType, recno + 50, item.bytes(), TSendRec::kSize));
    // With the time set to zero, a later value can only come from the write itself and not from
    // the record as it was read.
    item.setLastChangedTime(0);
    // Taken before the write, so the stored time can be equal to it but not earlier. That is why
    // the check below allows equality.
    const int32_t before = fltime();
    EXPECT_EQ(s.account.records().setSysRecAbsolute(folder, CAccount::kItemType, recno, item.bytes(), TSendRec::kSize), 1);
    TSendRec stored;
    ASSERT_TRUE(s.account.records().getNewSysRecAbsolute(folder, CAccount::kItemType, recno, stored.bytes(), TSendRec::kSize));
    EXPECT_GE(int32_t(stored.LastChangedTime()), before);

    // The call returns the resulting status, which may carry other bits as well, so only the
    // viewed bit is compared.
    EXPECT_EQ(s.account.records().setSysStatus(folder, CAccount::kItemType, recno, 0xFFFF, SR_STATUS_VIEWED) & SR_STATUS_VIEWED,
              SR_STATUS_VIEWED);
    // The folder's single mail has just been marked as viewed, so nothing unread is left to find.
    EXPECT_EQ(s.account.records().getLastUnread(folder), -1);
}

TEST(SessionRecords, FeedRecordsTravelInTwoHalves)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    std::array<uint8_t, CAccount::kFeedRecordSize> record{};
    // Neighbouring bytes differ, so data shifted by a few places is noticed. The values wrap at
    // 256: byte 36 is 253 and byte 37 is 260 - 256 = 4.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7 + 1);
    // Position -1 adds a new record, and the result is the place it was given. Zero is a valid
    // place, hence the check for "not negative".
    const int32_t position = s.account.feeds().setRSSSysRec(-1, record);
    ASSERT_GE(position, 0);
    // A feed record comes back with its position in its number field (offset 106).
    wire::put32(record.data(), 106, uint32_t(position));
    std::array<uint8_t, CAccount::kFeedRecordSize> read{};
    ASSERT_TRUE(s.account.feeds().getRSSSysRec(position, read));
    EXPECT_EQ(read, record);

    // One byte at the very front and one far behind it are changed, so an update that carried only
    // the first part of the record would not match when read back.
    record[0] = 0xAA;
    record[1023] = 0xBB;
    // Writing to an existing position replaces that record and returns the same position; no
    // second record is added.
    EXPECT_EQ(s.account.feeds().setRSSSysRec(position, record), position);
    ASSERT_TRUE(s.account.feeds().getRSSSysRec(position, read));
    EXPECT_EQ(read, record);

    // The filler makes it visible that a failed read clears the buffer. A caller therefore gets
    // zeros and not the previous record, but has to look at the result to know that the read
    // failed.
    read.fill(0x5A);
    EXPECT_FALSE(s.account.feeds().getRSSSysRec(position + 40, read));
    EXPECT_EQ(read, (std::array<uint8_t, CAccount::kFeedRecordSize>{}));
}

TEST(SessionRecords, FilesMailBodiesAndIcons)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("files"));
    // This is the server's own path to the folder made above. Files put there bypass the session,
    // so the calls under test meet files they did not write.
    const QString local = QStringLiteral("ARCHIVE/user/00001A2B/files/");
    s.putServerFile(local + QStringLiteral("onlytext.0tx"), "QVPROPS1");
    s.putServerFile(local + QStringLiteral("both.001"), "body");
    // Either file is enough for a body: "onlytext" has just a .0tx and "both" just a .001. The
    // caller passes the name without an ending.
    EXPECT_TRUE(s.account.files().existMailBody(folder + QStringLiteral("\\onlytext")));
    EXPECT_TRUE(s.account.files().existMailBody(folder + QStringLiteral("\\both")));
    EXPECT_FALSE(s.account.files().existMailBody(folder + QStringLiteral("\\none")));

    // A file created with mode 0 is created writable all the same.
    const QString made = folder + QStringLiteral("\\made.txt");
    SLFILE file = s.account.files().openFile(made, 0x101, 0x40, 0);
    ASSERT_TRUE(file);
    EXPECT_EQ(SLWriteFile(file, "12345", 5), 5);
    EXPECT_EQ(SLCloseFile(file), 0);
    // Opening the file a second time is the actual check of the mode: it succeeds only if the file
    // was not created with the literal mode 0.
    file = s.account.files().openFile(made, 0x1, 0x40, 0);
    EXPECT_TRUE(file);
    SLCloseFile(file);
    // Starting from -1 shows that the call sets both values, also for the missing file further
    // down, where the earlier 5 has to become 0.
    int64_t size = -1, time = -1;
    s.account.files().getFileSizeAndTime(made, &size, &time);
    EXPECT_EQ(size, 5);
    EXPECT_GT(time, 0);
    s.account.files().getFileSizeAndTime(folder + QStringLiteral("\\missing"), &size, &time);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(time, 0);
    // The last argument forbids overwriting, so the first copy succeeds and the same call fails
    // once the target exists. The existing copy keeps its 5 bytes.
    EXPECT_TRUE(s.account.files().copyFile(made, folder + QStringLiteral("\\copy.txt"), true));
    EXPECT_FALSE(s.account.files().copyFile(made, folder + QStringLiteral("\\copy.txt"), true));
    EXPECT_EQ(s.account.files().getFileSize(folder + QStringLiteral("\\copy.txt")), 5);

    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    s.putServerFile(local + QStringLiteral("icon.png"), png);
    s.putServerFile(local + QStringLiteral("empty.png"), QByteArray());
    // Zero bytes after the end of a PNG do not disturb its reader, so the padding changes nothing
    // but the file size. 1000000 bytes still load and 1000001 are refused, although both files
    // start with the same picture.
    s.putServerFile(local + QStringLiteral("huge.png"), png + QByteArray(1000001 - png.size(), '\0'));
    s.putServerFile(local + QStringLiteral("limit.png"), png + QByteArray(1000000 - png.size(), '\0'));
    const struct
    {
        const char* name;
        bool loads;
    } icons[] = {{"icon.png", true}, {"limit.png", true}, {"empty.png", false}, {"huge.png", false}, {"missing.png", false}};
    for (const auto& c : icons) {
        SCOPED_TRACE(c.name);
        bool failure = !c.loads;
        const QImage image = s.account.feeds().newLoadIcon(folder + QLatin1Char('\\') + QString::fromLatin1(c.name), &failure);
        EXPECT_EQ(!image.isNull(), c.loads);
        EXPECT_EQ(failure, !c.loads);
        if (c.loads) {
            // The size is compared only for icons that load, as a null image has no size to match.
            EXPECT_EQ(image.size(), QSize(4, 3));
        }
    }
}

TEST(SessionRecords, FoldersShortcutsTrashAndRights)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("work"));
    const QString root = s.account.specialArchive(SpecialArchive::UserRoot);
    s.makeFolder(QStringLiteral("system"));
    // The trash folder has to exist before anything can be moved into it, and its parent "system"
    // before that. Hence the order of these two steps and the assertion, without which the later
    // move would fail for the wrong reason.
    ASSERT_GT(s.account.records().createArchive(root + QStringLiteral("\\system"), QStringLiteral("trash"), -1, 0), 0);
    EXPECT_GT(s.account.records().createArchive(folder, QStringLiteral("sub"), -1, 0), 0);
    // A name already taken gives -1 and leaves the first folder alone, while a successful call
    // returns the position of the new entry.
    EXPECT_EQ(s.account.records().createArchive(folder, QStringLiteral("sub"), -1, 0), -1);

    const int32_t shortcut = s.account.records().createShortcutArchive(folder, -1, QStringLiteral("\\\\QORVEL-DEV\\QORVEL\\ARCHIVE\\common"),
                                                            QStringLiteral("Common"), 5);
    ASSERT_GT(shortcut, 0);
    TSendRec entry;
    // The shortcut is an entry of the folder and not an item, so its position has to be read back
    // with kEntryType.
    ASSERT_TRUE(s.account.records().getNewSysRecAbsolute(folder, CAccount::kEntryType, shortcut, entry.bytes(), TSendRec::kSize));
    EXPECT_EQ(entry.Options() & 0x1, 0x1);

    const int32_t recno = s.addMail(folder, QStringLiteral("Old"));
    EXPECT_TRUE(s.account.records().moveToTrashCan(recno, folder));
    CUIntArray left, trashed;
    EXPECT_EQ(s.account.records().getArchiveRecNos(folder, left, CAccount::kItemType), 0u);
    // The two counts belong together: the item must be gone from its folder and be present in the
    // trash, otherwise the move would have been a copy or a loss.
    EXPECT_EQ(s.account.records().getArchiveRecNos(s.account.specialArchive(SpecialArchive::Trash), trashed, CAccount::kItemType), 1u);
    // The record has already left the folder, so moving it again reports failure and does not add
    // a second one to the trash.
    EXPECT_FALSE(s.account.records().moveToTrashCan(recno, folder));

    EXPECT_NE(s.account.files().getEffectiveRights(folder, 0x2000000) & 0x40, 0u);
    // Public addresses come first when the user may read them.
    s.store().makeFolder(s.store().sysPath(31) + QStringLiteral("address"));
    // The argument is both input and output. Here the public folder is readable, so this text is
    // replaced by "public,personal"; below, with that folder removed, "mine" stays and only the
    // personal folder is appended.
    QString folders = QStringLiteral("ignored");
    s.account.users().getDefaultContactArchives(folders);
    EXPECT_EQ(folders, s.account.specialArchive(SpecialArchive::PublicAddresses) + QLatin1Char(',')
                           + s.account.specialArchive(SpecialArchive::PersonalAddresses));
    // Without rights there (the folder does not exist) the caller's text stays in front.
    QDir(s.store().localPath(s.store().sysPath(31) + QStringLiteral("address")).value_or(QString())).removeRecursively();
    folders = QStringLiteral("mine");
    s.account.users().getDefaultContactArchives(folders);
    EXPECT_EQ(folders, QStringLiteral("mine,") + s.account.specialArchive(SpecialArchive::PersonalAddresses));

    s.account.files().setCWD(folder);
    QString cwd;
    s.account.files().getCWD(cwd);
    // The server may return the path in different case, so the comparison ignores it.
    EXPECT_EQ(cwd.compare(folder, Qt::CaseInsensitive), 0) << cwd.toStdString();
    uint32_t counter = 0;
    // The first call, starting at 0, only fetches the current counter. Handing that value back
    // must then report no change, as no job was touched in between.
    s.account.files().getJobChgs(&counter);
    uint32_t same = counter;
    EXPECT_FALSE(s.account.files().getJobChgs(&same));
}

TEST(SessionRecords, UsersAddressesAndTheOwnPhone)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Before any cache exists, a look-up by id finds nobody, even with a refresh.
    EXPECT_EQ(s.account.users().copyFindLocalUserByID(SessionServer::kBerndId, true), nullptr);
    // This call builds the address cache that the look-ups below read, so it has to come before
    // them.
    ASSERT_NE(s.account.users().copyCachedLocalAddressBook(), nullptr);
    const ILocalUserPtr bernd = s.account.users().copyFindLocalUserByID(SessionServer::kBerndId);
    ASSERT_NE(bernd, nullptr);
    EXPECT_EQ(bernd->userID(), SessionServer::kBerndId);
    // Addresses are matched without regard to case, as the capitals here and in the check of the
    // own addresses show.
    const ILocalUserPtr anna = s.account.users().copyFindLocalUserByAddress(QStringLiteral("ANNA@qorvel.example"));
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->userID(), SessionServer::kAnnaId);
    // An unknown number yields null even when the refresh is allowed, so callers must always test
    // the pointer.
    EXPECT_EQ(s.account.users().copyFindLocalUserByID(999, true), nullptr);

    QStringList receive;
    s.account.users().getUserRXMailAddresses(receive);
    // The order counts in this comparison, and "no-address" shows that entries are passed on as
    // they are stored, without a check for the form of an address.
    EXPECT_EQ(receive, (QStringList{QStringLiteral("anna@qorvel.example"), QStringLiteral("a.berger@qorvel.example"),
                                    QStringLiteral("no-address"), QStringLiteral("anna@qorvel-dev.example")}));
    EXPECT_TRUE(s.account.users().isAynUserRXAddress(QStringLiteral("A.Berger@Qorvel.example")));
    EXPECT_FALSE(s.account.users().isAynUserRXAddress(QStringLiteral("bernd@qorvel-dev.example")));
    // An empty address is never one of the user's own, so a message without a recipient does not
    // match by accident.
    EXPECT_FALSE(s.account.users().isAynUserRXAddress(QString()));

    QString phone;
    s.account.users().getUserECTFrom(phone);
    EXPECT_EQ(phone, QStringLiteral("+49 30 1234"));
    QString name;
    s.account.users().getGName(SessionServer::kBerndId, name);
    EXPECT_EQ(name, QStringLiteral("Bernd Kurz"));
    s.account.logoff();
    // Logging off drops the cache, and the look-up is back to finding nobody, as before the cache
    // was built. Users already handed out stay alive through the pointers held here.
    EXPECT_EQ(s.account.users().copyFindLocalUserByID(SessionServer::kBerndId), nullptr);
}

TEST(SessionRecords, DisplayLinesOfChosenRecordsAndPropertiesOfAnItem)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("lines"));
    const int32_t first = s.addMail(folder, QStringLiteral("First"));
    const int32_t second = s.addMail(folder, QStringLiteral("Second"));
    CUIntArray fields;
    fields.addObject(0x10010000);  // the display name
    const uint32_t positions[] = {uint32_t(first), uint32_t(second)};
    std::array<uint8_t, kShowRecInfoBufferSize> out{};
    // The result is the number of records answered, here one for each of the two positions.
    EXPECT_EQ(s.account.records().getShowRecInfo(out, folder, CAccount::kItemType, positions, 2, fields, 1), 2);
    // The first 64 bytes are skipped and the rest is searched as raw bytes, not parsed. The
    // explicit length matters: the buffer contains zeros, and a copy made as a C string would stop
    // at the first of them.
    const QByteArray data(reinterpret_cast<const char*>(out.data()) + 64, int(out.size()) - 64);
    EXPECT_TRUE(data.contains("First"));
    EXPECT_TRUE(data.contains("Second"));
    // No folder, or more positions than a request holds, asks nothing.
    EXPECT_EQ(s.account.records().getShowRecInfo(out, QString(), CAccount::kItemType, positions, 2, fields, 1), 0);
    // Two hundred copies of a valid position make the count the only reason for the refusal, not
    // an unknown record.
    std::vector<uint32_t> many(200, uint32_t(first));
    EXPECT_EQ(s.account.records().getShowRecInfo(out, folder, CAccount::kItemType, many.data(), uint32_t(many.size()), fields, 1), 0);

    TSendRec record;
    ASSERT_TRUE(s.account.records().getNewSysRecAbsolute(folder, CAccount::kItemType, first, record.bytes(), TSendRec::kSize));
    // A property belongs to the item's file and not to its position, so the name is first taken
    // from the record's file-name tag.
    const QString item = QString::fromLatin1(_getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    EXPECT_FALSE(s.account.files().existProperty(item, 5000));
    // The result is the number of bytes written, all four of "note". It is asserted because the
    // checks after it need a property to find.
    ASSERT_EQ(SLSetProperty(s.account.getApiHandle().get(), item, 5000, 4096, "note", 4, 0), 4);
    EXPECT_TRUE(s.account.files().existProperty(item, 5000));
    PropertyDescriptor* property = s.account.files().openProperty(item, 2);
    ASSERT_NE(property, nullptr);
    // The descriptor is a raw pointer that the caller has to give back, and SLCloseProperty is the
    // call that ends it.
    EXPECT_TRUE(SLCloseProperty(property, 0));
}
