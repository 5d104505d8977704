// The attachments of an item end to end against the development server: reading a stored list with
// names, sizes and bytes; add, rename, reorder and remove, then save, with the list file and the side
// files checked on the server's disk; embedded pictures; the limit of 256; saves that fail or are cut
// off by a dropped connection; copies into other items and out to the local disk.
#include "AttachmentFixture.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// The contents differ from one another, so a side file that was moved or mixed up is recognised by
// its bytes alone. kB holds a byte that is not valid UTF-8 there and has to come through
// unchanged.
const QByteArray kA = "Inhalt von A";
const QByteArray kB = "Inhalt von B, etwas l\xe4nger";
const QByteArray kC = QByteArray(5000, 'c');  // more than one copy block
const QByteArray kNew = "neue Datei";

// Stored in this order the bytes lie in $01, $02 and $03. Flags and times differ between entries,
// and the last has no description, so a value taken from the wrong entry shows up.
QList<DevMailAttachment> threeAttachments()
{
    return {attachment(QStringLiteral("a.txt"), kA, QStringLiteral("Alpha"), 0, 1000),
            attachment(QStringLiteral("b.txt"), kB, QStringLiteral("Beta"), 0x0200, 2000),
            attachment(QStringLiteral("c.bin"), kC, QString(), 0, 3000)};
}

// The names of the entries of a list file.
QStringList namesIn(const QByteArray& list)
{
    QStringList names;
    // Stops before a rest shorter than 208 bytes, so memcpy never reads behind the list.
    for (qsizetype at = 0; at + 208 <= list.size(); at += 208) {
        TBinFileHdr e;
        std::memcpy(e.bytes(), list.constData() + at, 208);
        QString name;
        names << GetBfxFileName(e, name);
    }
    return names;
}

// Only the list file and the side files ("$.."), not temporary leftovers.
std::map<QString, QByteArray> dollarFiles(const std::map<QString, QByteArray>& files)
{
    std::map<QString, QByteArray> out;
    for (const auto& [ext, bytes] : files)
        if (ext.startsWith(QLatin1Char('$')))
            out[ext] = bytes;
    return out;
}

// Searches by content and ignores the extension, for checks where a file may lie under another
// name than before. This works because the test contents differ.
bool holds(const std::map<QString, QByteArray>& files, const QByteArray& bytes)
{
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.second == bytes; });
}

// Waits until the account reaches the server again after a dropped connection.
bool waitForConnection(AccountSession& s, const QString& serverFile)
{
    // At most 200 tries with 25 ms between them, about five seconds of waiting. The file asked for
    // has to exist, otherwise SLFileStat fails on a working connection too and the result is
    // false.
    for (int i = 0; i < 200; ++i) {
        tag_WINSTAT32 status;
        if (SLFileStat(s.handle(), serverFile, &status) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// The session is the base class, so it is complete before the members are filled and is destroyed
// after them: item and list never outlive the session they use. The list has been read when the
// constructor ends, so anything a test then changes on disk is a change made after reading.
struct StoredThree : AttachSession
{
    DevStoredMail stored;
    std::shared_ptr<CApiMessageItem> item;
    CApiAttachmentsPtr list;

    StoredThree()
    {
        stored = put(threeAttachments());
        item = open(stored);
        // The ASSERT macros leave a function by returning and cannot be used in a constructor. A
        // failure here is recorded, but construction goes on.
        EXPECT_NE(item, nullptr);
        list = listOf(item);
        EXPECT_EQ(list->getCount(), 3);
    }
    // The index follows the current order. After a remove or an exchange the same index means
    // another attachment, so removing at(0) three times empties the list.
    CApiAttachmentPtr at(int index) { return list->copyItemAtIndex(index); }
    // The local file must stay in place until the save, which is when its bytes are copied. The
    // bytes are a parameter so that many new attachments can be told apart.
    CApiAttachmentPtr addNew(const QString& name = QStringLiteral("neu.txt"), const QByteArray& bytes = kNew)
    {
        return list->newAddWithPath(localFile(name, bytes), QString());
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

TEST(Attachments, AStoredListReadsBackAsStored)
{
    // Compares each attachment with the fixture values it was stored from, then copies its bytes
    // out, which shows that the entry and its side file belong together.
    StoredThree s;
    const QList<DevMailAttachment> expected = threeAttachments();
    for (int i = 0; i < 3; ++i) {
        CApiAttachmentPtr a = s.at(i);
        ASSERT_NE(a, nullptr);
        const DevMailAttachment& e = expected[i];
        EXPECT_EQ(a->strFileName(), e.fileName);
        EXPECT_EQ(a->strDescription(), e.description);
        EXPECT_EQ(a->flagsN(), e.flags);
        EXPECT_EQ(a->slFileTime(), e.fileTime);
        EXPECT_EQ(a->fileSize(), e.bytes.size());
        EXPECT_EQ(a->position(), i);
        EXPECT_EQ(a->list(), s.list);
        // Starts at -1, so a call that leaves the value untouched is noticed. Status 1 stands for
        // an attachment stored on the server; a new one gives 0.
        int32_t status = -1;
        a->getStatus(&status);
        EXPECT_EQ(status, 1);
        QString path;
        EXPECT_EQ(a->getPath(path), 0);
        // Attachment i reads side file i + 1, since number 0 is the list itself: the first one is
        // ".$01".
        EXPECT_EQ(path, BinFileSidePath(s.stored.item, i + 1));
        // The bytes, copied out to the local disk under the attachment's name.
        ASSERT_EQ(a->copyOut(s.dir.path()), 0);
        QFile f(s.dir.filePath(e.fileName));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), e.bytes);
    }
    EXPECT_EQ(s.list->copyItemAtIndex(3), nullptr);
    EXPECT_EQ(s.list->copyItemAtIndex(-1), nullptr);
    EXPECT_EQ(s.list->strBinFile(), s.stored.item + QStringLiteral(".$00"));
    // slFileTime is the raw server time, here 1000; fileTime is the same moment in seconds since
    // 1970.
    EXPECT_EQ(s.at(0)->fileTime(), DateCustom::dateWithQorvelTime(1000).toSecsSinceEpoch());
}

TEST(Attachments, WhenTheListIsRead)
{
    AttachSession s;
    const DevStoredMail stored = s.put(threeAttachments());

    // An item whose record names no file: the record is read again from the archive.
    auto bare = std::make_shared<CApiMessageItem>(s.archive, s.account);
    // The empty record carries no file name; only the record number leads back to the stored item.
    bare->initializeWithSendRec(TSendRec(), stored.recno);
    auto list = s.listOf(bare);
    EXPECT_EQ(list->getCount(), 3);
    EXPECT_TRUE(list->isLoaded());

    // An item not stored yet, and one without archive or file name, have no list to read.
    auto fresh = std::make_shared<CApiMessageItem>(s.archive, s.account);
    auto freshList = s.listOf(fresh);
    EXPECT_EQ(freshList->getCount(), 0);
    // The count is 0 here as it is for an item without attachments; isLoaded tells the two apart.
    // It stays false where there was nothing to read from.
    EXPECT_FALSE(freshList->isLoaded());
    auto orphan = std::make_shared<CApiMessageItem>(nullptr, s.account);
    // Same record number as above, but without an archive the record cannot be read again, so the
    // missing file name stays missing.
    orphan->initializeWithSendRec(TSendRec(), stored.recno);
    auto orphanList = s.listOf(orphan);
    EXPECT_EQ(orphanList->getCount(), 0);
    EXPECT_FALSE(orphanList->isLoaded());

    // An item without attachments has an empty list that counts as read.
    const DevStoredMail none = s.put({});
    auto item = s.open(none);
    auto empty = s.listOf(item);
    EXPECT_EQ(empty->getCount(), 0);
    EXPECT_TRUE(empty->isLoaded());
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST(Attachments, SaveRenumbersTheSideFiles)
{
    // Each case changes a fresh list of a, b, c and gives the names and contents expected
    // afterwards, where contents[i] belongs in side file i + 1. toggleFromPos exchanges two places
    // and shifts nothing. "rotate" goes a b c, b a c, b c a. "add in front" exchanges places 0 and
    // 3 of a b c neu, so a ends up last.
    const struct
    {
        const char* what;
        std::function<void(StoredThree&)> change;
        QStringList names;
        QList<QByteArray> contents;
    } cases[] = {
        {"remove the first", [](StoredThree& s) { EXPECT_EQ(s.list->remove(s.at(0)), 0); },
         {"b.txt", "c.bin"}, {kB, kC}},
        {"remove the middle", [](StoredThree& s) { s.list->remove(s.at(1)); }, {"a.txt", "c.bin"}, {kA, kC}},
        {"remove the last", [](StoredThree& s) { s.list->remove(s.at(2)); }, {"a.txt", "b.txt"}, {kA, kB}},
        {"exchange first and last", [](StoredThree& s) { s.list->toggleFromPos(0, 2); },
         {"c.bin", "b.txt", "a.txt"}, {kC, kB, kA}},
        {"rotate", [](StoredThree& s) { s.list->toggleFromPos(0, 1); s.list->toggleFromPos(1, 2); },
         {"b.txt", "c.bin", "a.txt"}, {kB, kC, kA}},
        {"add at the end", [](StoredThree& s) { EXPECT_NE(s.addNew(), nullptr); },
         {"a.txt", "b.txt", "c.bin", "neu.txt"}, {kA, kB, kC, kNew}},
        {"add in front", [](StoredThree& s) { s.addNew(); s.list->toggleFromPos(0, 3); },
         {"neu.txt", "b.txt", "c.bin", "a.txt"}, {kNew, kB, kC, kA}},
        {"remove the first and add", [](StoredThree& s) { s.list->remove(s.at(0)); s.addNew(); },
         {"b.txt", "c.bin", "neu.txt"}, {kB, kC, kNew}},
        {"rename", [](StoredThree& s) { EXPECT_EQ(s.at(1)->changeFileName(QStringLiteral("Brief?an..Bernd.txt")), 0); },
         {"a.txt", "Brief an .Bernd.txt", "c.bin"}, {kA, kB, kC}},
        {"rename and remove all but one", [](StoredThree& s) {
             // The rename comes first, while c.bin is still at index 2. Each remove moves the rest
             // down, so index 0 is a.txt the first time and b.txt the second.
             s.at(2)->changeFileName(QStringLiteral("dritte.bin"));
             s.list->remove(s.at(0));
             s.list->remove(s.at(0));
         },
         {"dritte.bin"}, {kC}},
        {"unchanged", [](StoredThree&) {}, {"a.txt", "b.txt", "c.bin"}, {kA, kB, kC}},
    };
    for (const auto& c : cases) {
        StoredThree s;
        c.change(s);
        int32_t written = -1;
        ASSERT_EQ(s.list->save(s.list->strBinFile(), &written), ATTACH_SAVE_DONE) << c.what;
        EXPECT_EQ(written, c.names.size()) << c.what;

        // On the server's disk: the list and exactly the side files it names, nothing else.
        const auto files = s.filesOf(s.stored);
        // Checked with ASSERT, because at() on a missing key would throw and end the test without
        // naming the case.
        ASSERT_TRUE(files.count(QStringLiteral("$00"))) << c.what;
        EXPECT_EQ(namesIn(files.at(QStringLiteral("$00"))), c.names) << c.what;
        // The exact size shows that nothing of a longer old list is left behind the new entries.
        EXPECT_EQ(files.at(QStringLiteral("$00")).size(), 208 * c.names.size()) << c.what;
        // The list file is taken over from the disk, as its names and size were checked above; the
        // comparison below is about the side files.
        std::map<QString, QByteArray> expected{{QStringLiteral("$00"), files.at(QStringLiteral("$00"))}};
        // Decimal numbers do here because no case has more than four attachments; from 10 on the
        // real names are hex.
        for (int i = 0; i < c.contents.size(); ++i)
            expected[QStringLiteral("$%1").arg(i + 1, 2, 10, QLatin1Char('0'))] = c.contents[i];
        // Whole maps are compared, so a side file left over, such as the old $03 after a remove,
        // fails as well as a missing one.
        EXPECT_EQ(files, expected) << c.what;

        // The list follows: dense positions, each reading its own side file.
        for (int i = 0; i < s.list->getCount(); ++i) {
            // The position chooses the side file, so it has to move along with the renaming. With
            // an old position getPath would lead to the bytes of another attachment.
            EXPECT_EQ(s.at(i)->position(), i) << c.what;
            QString path;
            EXPECT_EQ(s.at(i)->getPath(path), 0) << c.what;
            EXPECT_EQ(path, BinFileSidePath(s.stored.item, i + 1)) << c.what;
        }
        // Read again by a new list, with the sizes of the new files.
        auto again = s.listOf(s.item);
        ASSERT_EQ(again->getCount(), c.names.size()) << c.what;
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(again->copyItemAtIndex(i)->fileSize(), c.contents[i].size()) << c.what;
        // A second save of the same list changes nothing.
        ASSERT_EQ(s.list->save(), ATTACH_SAVE_DONE) << c.what;
        EXPECT_EQ(s.filesOf(s.stored), expected) << c.what;
    }
}

TEST(Attachments, SavingAnEmptyListDeletesTheListAndItsSideFiles)
{
    StoredThree s;
    for (int i = 0; i < 3; ++i)
        s.list->remove(s.at(0));
    // remove gives 0 for success and 1 when there is nothing to remove.
    EXPECT_EQ(s.list->remove(nullptr), 1);
    int32_t written = -1;
    ASSERT_EQ(s.list->save(s.list->strBinFile(), &written), ATTACH_SAVE_DONE);
    EXPECT_EQ(written, 0);
    // The list file itself is deleted as well; an item without attachments does not keep an empty
    // "$00".
    EXPECT_TRUE(s.filesOf(s.stored).empty());
    // Nothing stored and nothing to store.
    EXPECT_EQ(s.list->save(), ATTACH_SAVE_DONE);
    // A list without list path saves nothing.
    auto loose = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), s.account);
    EXPECT_EQ(loose->save(), ATTACH_SAVE_DONE);
}

TEST(Attachments, EmbeddedPicturesNoLongerUsedAreDroppedBySave)
{
    AttachSession s;
    // The pictures carry flags 0x0108 and a "cid:" description. text.txt has neither and shows
    // that invalidating and dropping leaves ordinary attachments alone.
    const DevStoredMail stored = s.put({attachment(QStringLiteral("logo.png"), "PNG1", QStringLiteral("cid:logo@x"), 0x0108),
                                        attachment(QStringLiteral("text.txt"), "T", QString(), 0),
                                        attachment(QStringLiteral("alt.png"), "PNG2", QStringLiteral("cid:alt@x"), 0x0108)});
    auto item = s.open(stored);
    auto list = s.listOf(item);
    ASSERT_EQ(list->getCount(), 3);

    // The editor invalidates every picture, then re-adds those its HTML still shows.
    EXPECT_FALSE(list->newExecCommand(2).isValid());
    // The local file has other bytes than the stored logo, so the "PNG1" found after the save
    // shows that the stored picture was kept and not replaced.
    const QString logo = s.localFile(QStringLiteral("logo.png"), "other bytes");
    // The null result means here that nothing had to be added. The description matches the stored
    // logo regardless of case, so that picture becomes valid again and the save keeps it.
    EXPECT_EQ(list->newAddWithPath(logo, QStringLiteral("CID:LOGO@X")), nullptr);
    EXPECT_EQ(list->getCount(), 3);
    CApiAttachmentPtr added = list->newAddWithPath(s.localFile(QStringLiteral("neu.png"), "PNG3"), QStringLiteral("cid:neu@x"));
    ASSERT_NE(added, nullptr);
    // A "cid:" description alone gives a new attachment the picture flags and makes it valid, so
    // the next save does not drop it.
    EXPECT_EQ(added->flagsN(), 0x108);
    EXPECT_EQ(added->isImageValid(), 1u);
    // Held beyond the save, because the list no longer gives it out afterwards and its dropped
    // mark is checked below.
    CApiAttachmentPtr alt = list->copyItemAtIndex(2);

    ASSERT_EQ(list->save(), ATTACH_SAVE_DONE);
    const auto files = s.filesOf(stored);
    EXPECT_EQ(namesIn(files.at(QStringLiteral("$00"))), (QStringList{"logo.png", "text.txt", "neu.png"}));
    // alt.png was not added again, so its $03 is free and the new picture takes that number.
    const std::map<QString, QByteArray> expected{{QStringLiteral("$00"), files.at(QStringLiteral("$00"))},
                                                 {QStringLiteral("$01"), "PNG1"},
                                                 {QStringLiteral("$02"), "T"},
                                                 {QStringLiteral("$03"), "PNG3"}};
    EXPECT_EQ(files, expected);
    // Four attachments before the save, one of them dropped: the list in memory has lost it too,
    // not just the file.
    EXPECT_EQ(list->getCount(), 3);
    EXPECT_EQ(list->findByDescription(QStringLiteral("cid:alt@x")), nullptr);
    // Masks out the one bit, so other bits set in the value do not matter.
    EXPECT_EQ(alt->flagsDW() & ATTACH_DW_DROPPED, uint32_t(ATTACH_DW_DROPPED));

    // The validity a name change with "?VB?" gives back keeps a picture too.
    list->newExecCommand(2);
    EXPECT_EQ(list->copyItemAtIndex(0)->changeFileName(QStringLiteral("?VB?")), 0);
    ASSERT_EQ(list->save(), ATTACH_SAVE_DONE);
    EXPECT_EQ(namesIn(s.sideFile(stored, QStringLiteral("$00"))), (QStringList{"logo.png", "text.txt"}));
    EXPECT_EQ(s.sideFile(stored, QStringLiteral("$01")), "PNG1");
    // sideFile answers "<missing>" when there is no such file, which keeps this apart from a side
    // file that is there but empty.
    EXPECT_EQ(s.sideFile(stored, QStringLiteral("$03")), "<missing>");
}

TEST(Attachments, AListOverTheLimitIsRefusedBeforeAnythingChanges)
{
    StoredThree s;
    s.list->remove(s.at(0));
    // 3 - 1 + 255 = 257, one over the limit. Each new file holds its own number as text, so the
    // side files can be matched to their attachments later.
    for (int i = 0; i < 255; ++i)
        ASSERT_NE(s.addNew(QStringLiteral("n%1.txt").arg(i), QByteArray::number(i)), nullptr);
    ASSERT_EQ(s.list->getCount(), 257);
    const auto before = s.filesOf(s.stored);

    int32_t written = -1;
    EXPECT_EQ(s.list->save(s.list->strBinFile(), &written), ATTACH_SAVE_FAILED);
    // The count is set to 0 by the refused save and does not stay at -1.
    EXPECT_EQ(written, 0);
    EXPECT_EQ(s.filesOf(s.stored), before);
    // b.txt is first in the list but still has its old position 1, which names $02 on the server.
    // Renumbering before a refusal would make it read $01, the bytes of a.txt.
    EXPECT_EQ(s.at(0)->position(), 1) << "the list keeps its positions";
    EXPECT_EQ(s.at(2)->position(), CApiAttachment::kNew);

    // At the limit: 256 entries, the last side file with three digits.
    s.list->remove(s.at(256));
    ASSERT_EQ(s.list->save(s.list->strBinFile(), &written), ATTACH_SAVE_DONE);
    EXPECT_EQ(written, 256);
    const auto files = s.filesOf(s.stored);
    // One list file and 256 side files.
    EXPECT_EQ(files.size(), 257u);
    EXPECT_EQ(files.at(QStringLiteral("$00")).size(), 256 * 208);
    EXPECT_EQ(files.at(QStringLiteral("$01")), kB);
    EXPECT_EQ(files.at(QStringLiteral("$02")), kC);
    EXPECT_EQ(files.at(QStringLiteral("$03")), "0");
    // 0x100 is side file 256, list index 255. b.txt and c.bin take the first two places, so the
    // attachment with number i is at index i + 2, and index 255 holds 253.
    EXPECT_EQ(files.at(QStringLiteral("$100")), "253");
}

TEST(Attachments, InterruptedOrRefusedSaveLeavesTheStoredListAsItWas)
{
    // Remove the first, add one, exchange the first two: the save writes the new list (one write),
    // copies the new file (one write), renames four side files and replaces the list (one copy).
    enum class Expect {
        Untouched,     // list and side files as they were (leftovers under temporary names allowed)
        Clean,         // everything as it was, no leftovers
        ListAsItWas,   // the list file as it was; every old attachment's bytes still on the server
    };
    // Each row lets one request of the save fail, by its kind and by which one of that kind it is:
    // the first write is the new list, the second the new file. The drops walk through the save
    // from its first write to the replacement of the list.
    const struct
    {
        const char* what;
        uint16_t funcNr;  // 4 write, 16 copy, 18 rename
        int n;
        HookAction action;
        Expect expect;
        bool retrySaves;  // a second save once the connection is back succeeds
        // A refused rename is tried again, so refusing it once would not make the save fail; that
        // row refuses two.
        int times = 1;
    } cases[] = {
        {"dropped while the new list is written", 4, 1, HookAction::Drop, Expect::Untouched, true},
        {"dropped while the new file is copied", 4, 2, HookAction::Drop, Expect::Untouched, true},
        // Side files that moved before the drop are put back once the connection is back.
        {"dropped at the first rename", 18, 1, HookAction::Drop, Expect::Clean, true},
        {"dropped at the second rename", 18, 2, HookAction::Drop, Expect::Clean, true},
        {"dropped at the third rename", 18, 3, HookAction::Drop, Expect::Clean, true},
        {"dropped at the last rename", 18, 4, HookAction::Drop, Expect::Clean, true},
        {"dropped when the list is replaced", 16, 1, HookAction::Drop, Expect::Clean, true},
        // A refused rename is tried once more after the name it goes to was cleared.
        {"a rename refused", 18, 3, HookAction::Refuse, Expect::Clean, true, 2},
        {"the list replacement refused", 16, 1, HookAction::Refuse, Expect::Clean, true},
        {"the new file refused", 4, 2, HookAction::Refuse, Expect::Clean, true},
    };
    for (const auto& c : cases) {
        StoredThree s;
        // The connection comes back after 20 ms. The files are compared right after save returns,
        // so moved side files are put back within the failed save, and a short delay keeps that
        // wait small.
        s.account->getConnection()->setReopenDelayMs(20);
        s.list->remove(s.at(0));
        s.addNew();
        // The list goes a b c, then b c, b c neu and finally c b neu. Saving it has to bring c.bin
        // from $03 to $01, leave b.txt in $02 and put the new file into $03.
        s.list->toggleFromPos(0, 1);
        const auto before = s.filesOf(s.stored);
        // Set after the changes and the snapshot, so the request that fails belongs to the save
        // below.
        hookRequest(s.server(), 199, c.funcNr, c.n, c.action, c.times, c.funcNr == 4 ? -1 : 0);

        EXPECT_EQ(s.list->save(), ATTACH_SAVE_FAILED) << c.what;
        const auto after = s.filesOf(s.stored);
        // Holds for each case: the list is replaced last, so a save that stops earlier leaves the
        // old list with the entries for the old side files.
        EXPECT_EQ(after.at(QStringLiteral("$00")), before.at(QStringLiteral("$00"))) << c.what;
        switch (c.expect) {
        case Expect::Clean:
            EXPECT_EQ(after, before) << c.what;
            break;
        case Expect::Untouched:
            EXPECT_EQ(dollarFiles(after), dollarFiles(before)) << c.what;
            break;
        case Expect::ListAsItWas:
            for (const QByteArray& old : {kA, kB, kC})
                EXPECT_TRUE(holds(after, old)) << c.what;
            break;
        }
        // The list in memory is as it was before the save.
        EXPECT_EQ(s.at(0)->position(), 2) << c.what;
        EXPECT_EQ(s.at(1)->position(), 1) << c.what;
        EXPECT_EQ(s.at(2)->position(), CApiAttachment::kNew) << c.what;

        // Saved again once the connection is back: done as asked, or refused without losing bytes.
        ASSERT_TRUE(waitForConnection(s, s.stored.item + QStringLiteral(".$00"))) << c.what;
        const int32_t again = s.list->save();
        const auto last = s.filesOf(s.stored);
        EXPECT_EQ(again == ATTACH_SAVE_DONE, c.retrySaves) << c.what;
        // Asked for whatever the second save gives back. The bytes of a.txt are not, because that
        // attachment was removed and a completed save deletes them.
        EXPECT_TRUE(holds(last, kB) && holds(last, kC)) << c.what;
        if (again == ATTACH_SAVE_DONE) {
            EXPECT_EQ(namesIn(last.at(QStringLiteral("$00"))), (QStringList{"c.bin", "b.txt", "neu.txt"})) << c.what;
            // As all files are compared, leftovers that the first save had to leave under
            // temporary names must be gone by now.
            const std::map<QString, QByteArray> expected{{QStringLiteral("$00"), last.at(QStringLiteral("$00"))},
                                                         {QStringLiteral("$01"), kC},
                                                         {QStringLiteral("$02"), kB},
                                                         {QStringLiteral("$03"), kNew}};
            EXPECT_EQ(last, expected) << c.what;
        } else {
            EXPECT_EQ(last.at(QStringLiteral("$00")), before.at(QStringLiteral("$00"))) << c.what;
        }
    }
}

TEST(Attachments, SavesThatWouldLoseDataAreRefused)
{
    // A new attachment whose file has gone.
    {
        StoredThree s;
        // Removing the first attachment means that this save would also have to move side files,
        // so an unchanged disk shows that none was moved or deleted.
        s.list->remove(s.at(0));
        CApiAttachmentPtr gone = s.addNew(QStringLiteral("weg.txt"));
        QString path;
        gone->getFileName(path);
        // The attachment was added while its file was there; the bytes are needed only by the
        // save, which then finds no source and fails.
        ASSERT_TRUE(QFile::remove(path));
        const auto before = s.filesOf(s.stored);
        EXPECT_EQ(s.list->save(), ATTACH_SAVE_FAILED);
        EXPECT_EQ(s.filesOf(s.stored), before);
        EXPECT_EQ(s.at(0)->position(), 1);
    }
    // The stored list changed since it was read.
    {
        StoredThree s;
        s.list->remove(s.at(2));
        {
            QFile f(s.local(s.stored.item + QStringLiteral(".$00")));
            ASSERT_TRUE(f.open(QIODevice::Append));
            // Adds a fourth entry, so the file grows from 624 to 832 bytes while the list in
            // memory knows three. Writing that list would wipe out an entry it has never seen.
            f.write(DevMailFixture::listEntry(attachment(QStringLiteral("d.txt"), "D")));
        }
        const auto before = s.filesOf(s.stored);
        EXPECT_EQ(s.list->save(), ATTACH_SAVE_FAILED);
        EXPECT_EQ(s.filesOf(s.stored), before);
    }
    // The list file is there but cannot be read (here: a folder of that name).
    {
        AttachSession s;
        const DevStoredMail stored = s.put(threeAttachments());
        const QString listFile = s.local(stored.item + QStringLiteral(".$00"));
        ASSERT_TRUE(QFile::remove(listFile));
        // The side files $01 to $03 are still there. If the unreadable list were taken for an item
        // without attachments, the save would put x.txt into $01 and destroy the bytes of a.txt.
        ASSERT_TRUE(QDir().mkdir(listFile));
        auto item = s.open(stored);
        auto list = s.listOf(item);
        EXPECT_EQ(list->getCount(), 0);
        ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("x.txt"), "x"), QString()), nullptr);
        const auto before = s.filesOf(stored);
        EXPECT_EQ(list->save(), ATTACH_SAVE_FAILED);
        EXPECT_EQ(s.filesOf(stored), before);
        EXPECT_TRUE(QFileInfo(listFile).isDir());
    }
}

// ---------------------------------------------------------------------------------------------
// Adding, finding, names

TEST(Attachments, AddingFiles)
{
    StoredThree s;
    // A local file: its size and time; new, not on the server.
    const QString localPath = s.localFile(QStringLiteral("sub/Bericht.pdf"), QByteArray(777, 'b'));
    CApiAttachmentPtr local = s.list->newAddWithPath(localPath, QStringLiteral("Bericht"));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->fileSize(), 777);
    EXPECT_NE(local->slFileTime(), 0u);
    EXPECT_EQ(local->position(), CApiAttachment::kNew);
    EXPECT_EQ(local->flagsN(), 0);
    EXPECT_EQ(local->flagsDW(), 0u);
    EXPECT_EQ(local->isImageValid(), 0u);
    EXPECT_EQ(local->list(), s.list);
    QString text;
    local->getDisplayName(text);
    EXPECT_EQ(text, QStringLiteral("Bericht.pdf"));
    // While it is not stored, getPath gives 1 and the path of the source file; for a stored
    // attachment it gives 0 and the path of the side file.
    EXPECT_EQ(local->getPath(text), 1);
    EXPECT_EQ(text, localPath);
    int32_t status = -1;
    local->getStatus(&status);
    EXPECT_EQ(status, 0);

    // A file that is not there gives nothing.
    EXPECT_EQ(s.list->newAddWithPath(s.dir.filePath(QStringLiteral("fehlt.txt")), QString()), nullptr);
    // Three stored ones and the PDF: the failed add has left no half-made attachment in the list.
    EXPECT_EQ(s.list->getCount(), 4);

    // A server file: its size from the server, marked as a server source.
    const QString serverPath = s.inbox() + QStringLiteral("\\Quelle.pdf");
    {
        // Written straight to the server's disk, so the size found afterwards can only have come
        // from asking the server.
        QFile f(s.local(serverPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4321, 'q'));
    }
    CApiAttachmentPtr remote = s.list->newAddWithPath(serverPath, QString());
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->fileSize(), 4321);
    // Compares the whole value, so the mark for a server source is the only bit set.
    EXPECT_EQ(remote->flagsDW(), uint32_t(ATTACH_DW_SERVER_SOURCE));
    // Needed for the name in the list: the name shown for a server path is the whole path with its
    // backslashes, not just the last part.
    remote->changeFileName(QStringLiteral("Quelle.pdf"));

    // A picture from a server path: its bare name, cut to 90 characters when longer.
    const QString longName = QString(95, QLatin1Char('p')) + QStringLiteral(".png");
    const QString picturePath = s.inbox() + QLatin1Char('\\') + longName;
    {
        QFile f(s.local(picturePath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PIC");
    }
    CApiAttachmentPtr picture = s.list->newAddWithPath(picturePath, QStringLiteral("cid:p@x"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->flagsN(), 0x108);
    EXPECT_EQ(picture->isImageValid(), 1u);
    EXPECT_EQ(picture->strNewFileName(), longName.left(90));
    // The same name as an attachment already there also gets its bare name as the name shown.
    CApiAttachmentPtr same = s.list->newAddWithPath(s.inbox() + QStringLiteral("\\Quelle.pdf"), QStringLiteral("cid:q@x"));
    // The name is in the list already, but the description is a new one, so this is a further
    // attachment and two entries end up with the name "Quelle.pdf".
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->strNewFileName(), QStringLiteral("Quelle.pdf"));

    // Saved: the local and the server file are copied into side files.
    ASSERT_EQ(s.list->save(), ATTACH_SAVE_DONE);
    // The four additions follow the three stored ones in the order they were added, which gives
    // them the numbers 4 to 7.
    EXPECT_EQ(s.sideFile(s.stored, QStringLiteral("$04")), QByteArray(777, 'b'));
    EXPECT_EQ(s.sideFile(s.stored, QStringLiteral("$05")), QByteArray(4321, 'q'));
    EXPECT_EQ(s.sideFile(s.stored, QStringLiteral("$06")), "PIC");
    // mid(3) skips the names of a.txt, b.txt and c.bin.
    EXPECT_EQ(namesIn(s.sideFile(s.stored, QStringLiteral("$00"))).mid(3),
              (QStringList{"Bericht.pdf", "Quelle.pdf", longName.left(90), "Quelle.pdf"}));
    local->getStatus(&status);
    EXPECT_EQ(status, 1);
    local->setFlagsDW(ATTACH_DW_CHANGED);
    local->getStatus(&status);
    // A changed attachment that is stored gives 3, which is the 1 for stored and 2 more for the
    // change.
    EXPECT_EQ(status, 3);
}

TEST(Attachments, FindingAttachments)
{
    AttachSession s;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.attachments = {attachment(QStringLiteral("a.txt"), "A", QStringLiteral("Alpha")),
                        attachment(QStringLiteral("logo.png"), "L", QStringLiteral("cid:logo@x"), 0x0108),
                        attachment(QStringLiteral("bild.png"), "B", QString(), 0x0008)};
    // bild.png has no description with its content id, so this table is the only way from "bild@y"
    // to the attachment.
    mail.pictures = {{QStringLiteral("bild@y"), QStringLiteral("bild.png")}};
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), s.inbox(), mail);
    ASSERT_TRUE(stored);
    auto item = s.open(*stored);
    auto list = s.listOf(item);
    CApiAttachmentPtr added = list->newAddWithPath(s.localFile(QStringLiteral("neu.txt"), "N"), QStringLiteral("Neu"));
    ASSERT_NE(added, nullptr);

    EXPECT_EQ(list->findByDescription(QStringLiteral("ALPHA")), list->copyItemAtIndex(0));
    // An attachment not stored yet is found by its description, while findByName below passes it
    // over.
    EXPECT_EQ(list->findByDescription(QStringLiteral("neu")), added);
    EXPECT_EQ(list->findByDescription(QStringLiteral("Gamma")), nullptr);
    EXPECT_EQ(list->findByName(QStringLiteral("LOGO.PNG")), list->copyItemAtIndex(1));
    EXPECT_EQ(list->findByName(added->strFileName()), nullptr) << "attachments not stored yet are skipped";
    EXPECT_EQ(list->findByFile(stored->item + QStringLiteral(".$03")), list->copyItemAtIndex(2));
    // The path is compared without regard to case, and the number in its extension leads to the
    // attachment: $02 is index 1.
    EXPECT_EQ(list->findByFile((stored->item + QStringLiteral(".$02")).toLower()), list->copyItemAtIndex(1));
    // With four attachments in the list, $05 belongs to none of them.
    EXPECT_EQ(list->findByFile(stored->item + QStringLiteral(".$05")), nullptr);

    // "cid:" references: by description, else through the item's content-id table.
    EXPECT_EQ(list->copyItemWithString(QStringLiteral("CID:logo@x")), list->copyItemAtIndex(1));
    EXPECT_EQ(list->copyItemWithString(QStringLiteral("cid:bild@y")), list->copyItemAtIndex(2));
    EXPECT_EQ(list->copyItemWithString(QStringLiteral("cid:fehlt@y")), nullptr);
    // "Alpha" is the description of a.txt, yet without the "cid:" in front the text is not taken
    // as a reference.
    EXPECT_EQ(list->copyItemWithString(QStringLiteral("Alpha")), nullptr);
}

TEST(Attachments, NamesAndPaths)
{
    // Neither item nor account is needed, since the names and paths tested here are worked out
    // without asking the server.
    auto list = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), nullptr);
    CApiAttachment a(list, nullptr);

    // The name changes.
    const struct
    {
        QString name;
        int32_t result;
        // Characters are replaced by spaces only before the last dot: "a.b?c" keeps its question
        // mark, "ohne?punkt" has no dot and is changed throughout. Of two dots in a row the first
        // becomes a space. A name starting with "/" is taken as a path and cut to its last
        // component, while the slash inside "x\"y*z/w.doc" just becomes a space. An empty name and
        // one of 300 characters are refused and the old name stays.
        QString stored;
    } renames[] = {
        {QStringLiteral(""), ATTACH_NAME_EMPTY, QStringLiteral("vorher.txt")},
        {QStringLiteral("Brief?an..Bernd.txt"), ATTACH_NAME_SET, QStringLiteral("Brief an .Bernd.txt")},
        {QStringLiteral("x\"y*z/w.doc"), ATTACH_NAME_SET, QStringLiteral("x y z w.doc")},
        {QStringLiteral("ab..txt"), ATTACH_NAME_SET, QStringLiteral("ab .txt")},
        {QStringLiteral("ohne?punkt"), ATTACH_NAME_SET, QStringLiteral("ohne punkt")},
        {QStringLiteral("a.b?c"), ATTACH_NAME_SET, QStringLiteral("a.b?c")},
        {QStringLiteral("/home/anna/Bilder/Foto?.jpg"), ATTACH_NAME_SET, QStringLiteral("Foto .jpg")},
        {QStringLiteral("Gr\u00fc\u00dfe.txt"), ATTACH_NAME_SET, QStringLiteral("Gr\u00fc\u00dfe.txt")},
        {QString(300, QLatin1Char('l')), ATTACH_NAME_EMPTY, QStringLiteral("vorher.txt")},
    };
    for (const auto& r : renames) {
        // Set anew for each row, so a refused name is seen to leave "vorher.txt" in place and not
        // the result of the row before.
        a.setStrNewFileName(QStringLiteral("vorher.txt"));
        EXPECT_EQ(a.changeFileName(r.name), r.result) << r.name.toStdString();
        EXPECT_EQ(a.strNewFileName(), r.stored) << r.name.toStdString();
    }
    a.setStrNewFileName(QStringLiteral("x.txt"));
    // This text is an instruction and not a name: it makes the attachment valid as a picture and
    // leaves the name alone.
    EXPECT_EQ(a.changeFileName(QStringLiteral("?VB?")), 0);
    EXPECT_EQ(a.isImageValid(), 1u);
    EXPECT_EQ(a.strNewFileName(), QStringLiteral("x.txt"));

    // The name shown.
    const struct
    {
        QString fileName;
        QString newName;
        // A new name wins over the file name. Without one, a path with slashes is cut to its last
        // part, while a server path is shown whole.
        QString shown;
    } shown[] = {
        {QStringLiteral("/tmp/x/Foto.jpg"), QString(), QStringLiteral("Foto.jpg")},
        {QStringLiteral("Foto.jpg"), QString(), QStringLiteral("Foto.jpg")},
        {QStringLiteral("\\\\QV\\a\\b.txt"), QString(), QStringLiteral("\\\\QV\\a\\b.txt")},
        {QStringLiteral("/tmp/x/Foto.jpg"), QStringLiteral("Urlaub.jpg"), QStringLiteral("Urlaub.jpg")},
    };
    for (const auto& c : shown) {
        a.setStrFileName(c.fileName);
        a.setStrNewFileName(c.newName);
        QString name;
        EXPECT_EQ(a.getDisplayName(name), 0);
        EXPECT_EQ(name, c.shown);
    }

    // The path to read from: only the last component of the list path names the side file.
    a.setStrFileName(QStringLiteral("stored.txt"));
    const struct
    {
        QString listPath;
        int32_t position;
        int32_t result;
        // Position 1 gives side file 2, and position 255 gives 256, in hex $100. With a list path
        // that does not end in a list extension, or for an attachment that is still new, the file
        // name is given instead, with result 1.
        QString path;
    } paths[] = {
        {QStringLiteral("\\\\QV\\QORVEL\\$remind$\\0001.$00"), 1, 0, QStringLiteral("\\\\QV\\QORVEL\\$remind$\\0001.$02")},
        {QStringLiteral("\\\\QV\\QORVEL\\in\\0001.$00"), 255, 0, QStringLiteral("\\\\QV\\QORVEL\\in\\0001.$100")},
        {QStringLiteral("\\\\QV\\QORVEL\\$remind$\\0001.lst"), 0, 1, QStringLiteral("stored.txt")},
        {QStringLiteral("\\\\QV\\QORVEL\\in\\0001.$00"), CApiAttachment::kNew, 1, QStringLiteral("stored.txt")},
    };
    for (const auto& p : paths) {
        list->setStrBinFile(p.listPath);
        a.setPosition(p.position);
        QString path;
        EXPECT_EQ(a.getPath(path), p.result) << p.listPath.toStdString();
        EXPECT_EQ(path, p.path) << p.listPath.toStdString();
    }
    // Without its list an attachment reads from its file name.
    CApiAttachment loose(nullptr, nullptr);
    loose.setData(QStringLiteral("n.txt"), QString(), 0, 0, 0, 4);
    QString path;
    EXPECT_EQ(loose.getPath(path), 1);
    EXPECT_EQ(path, QStringLiteral("n.txt"));
    EXPECT_EQ(loose.strDescription(), QStringLiteral(""));
    // Qt compares a null string and an empty one as equal, so the line above would not notice a
    // null; setData got a null description and an empty one came out.
    EXPECT_FALSE(loose.strDescription().isNull());
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(Attachments, CopiesIntoAnotherItem)
{
    AttachSession s;
    const DevStoredMail source = s.put(threeAttachments());
    // Taken before the copies, to show that saving a list elsewhere moves nothing away from the
    // item it was read from.
    const auto sourceFiles = s.filesOf(source);
    const struct
    {
        const char* what;
        bool resetNew;
    } cases[] = {{"stored attachments copied on the server", false}, {"attachments made new first", true}};
    for (const auto& c : cases) {
        // The target has a list and a $01 of its own, which the save has to replace.
        const DevStoredMail target = s.put({attachment(QStringLiteral("alt.txt"), "old")});
        auto item = s.open(source);
        auto list = s.listOf(item);
        // Changes the name in memory only. The copy gets the new name, while the source's list
        // file keeps "b.txt".
        list->copyItemAtIndex(1)->changeFileName(QStringLiteral("umbenannt.txt"));
        if (c.resetNew) {
            list->resetNew();
            QString name;
            list->copyItemAtIndex(0)->getFileName(name);
            // A new attachment reads from its file name, so resetNew puts the full path of the old
            // side file there. The name to show would be lost by that and is kept as the new file
            // name, where an earlier rename stays in force.
            EXPECT_EQ(name, BinFileSidePath(source.item, 1)) << c.what;
            EXPECT_EQ(list->copyItemAtIndex(0)->position(), CApiAttachment::kNew) << c.what;
            EXPECT_EQ(list->copyItemAtIndex(0)->strNewFileName(), QStringLiteral("a.txt")) << c.what;
            EXPECT_EQ(list->copyItemAtIndex(1)->strNewFileName(), QStringLiteral("umbenannt.txt")) << c.what;
        }
        int32_t written = -1;
        ASSERT_EQ(list->save(BinFileListPath(target.item), &written), ATTACH_SAVE_DONE) << c.what;
        EXPECT_EQ(written, 3) << c.what;
        const auto files = s.filesOf(target);
        EXPECT_EQ(namesIn(files.at(QStringLiteral("$00"))), (QStringList{"a.txt", "umbenannt.txt", "c.bin"})) << c.what;
        EXPECT_EQ(files.at(QStringLiteral("$01")), kA) << c.what;
        EXPECT_EQ(files.at(QStringLiteral("$02")), kB) << c.what;
        EXPECT_EQ(files.at(QStringLiteral("$03")), kC) << c.what;
        // The list and three side files; nothing of the target's own alt.txt is left beside them.
        EXPECT_EQ(files.size(), 4u) << c.what;
        EXPECT_EQ(s.filesOf(source), sourceFiles) << c.what << ": the source item keeps its files";
        // The list lives at the new place now.
        EXPECT_EQ(list->strBinFile(), BinFileListPath(target.item)) << c.what;
        QString path;
        EXPECT_EQ(list->copyItemAtIndex(2)->getPath(path), 0) << c.what;
        EXPECT_EQ(path, BinFileSidePath(target.item, 3)) << c.what;
    }
}

TEST(Attachments, CopiesOutOfTheList)
{
    StoredThree s;
    const QString folder = s.inbox() + QStringLiteral("\\ablage");
    ASSERT_TRUE(s.store().makeFolder(folder));
    EXPECT_TRUE(s.at(0)->copyToApi(folder, QStringLiteral("kopie.txt")));
    EXPECT_EQ(QFile(s.local(folder + QStringLiteral("\\kopie.txt"))).size(), kA.size());
    // The name is taken by the copy made just before. Its size is smaller than that of kB, and the
    // call refuses instead of writing over it.
    EXPECT_FALSE(s.at(1)->copyToApi(folder, QStringLiteral("kopie.txt"))) << "a stored attachment never replaces a file";
    CApiAttachmentPtr fresh = s.addNew();
    // The source is a local file this time, so its bytes travel to the server. The slash in front
    // of the name is dropped.
    EXPECT_TRUE(fresh->copyToApi(folder, QStringLiteral("/neu.txt")));
    {
        QFile f(s.local(folder + QStringLiteral("\\neu.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), kNew);
    }

    // Out to the local disk: only the last component of the name, whatever it holds.
    QTemporaryDir out;
    // Set directly, because changeFileName would replace the slashes and copyOut would never see
    // the path in the name.
    s.at(1)->setStrNewFileName(QStringLiteral("../../ausbruch.txt"));
    EXPECT_EQ(s.at(1)->copyOut(out.path()), 0);
    QFile copied(out.filePath(QStringLiteral("ausbruch.txt")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), kB);
    // The folder does not exist and is not created; the result is 1.
    EXPECT_EQ(s.at(2)->copyOut(out.filePath(QStringLiteral("fehlt/nicht/da"))), 1);
    s.at(2)->setStrNewFileName(QStringLiteral(".."));
    // The last component of ".." is ".." itself, which names a folder and not a file to write.
    EXPECT_EQ(s.at(2)->copyOut(out.path()), 1);
    // The caller's name wins over the display name, again only its last component.
    s.at(2)->setStrNewFileName(QStringLiteral(".profile"));
    EXPECT_EQ(s.at(2)->copyOut(out.path(), QStringLiteral("profile")), 0);
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("profile"))));
    // The file under the display name must not appear in addition to the one under the caller's
    // name.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral(".profile"))));
    EXPECT_EQ(s.at(0)->copyOut(out.path(), QStringLiteral("../named.txt")), 0);
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("named.txt"))));
}

TEST(Attachments, SaveTemp)
{
    StoredThree s;
    // The file starts with content, so the size of 0 checked below shows that saveTemp has emptied
    // it.
    const QString path = s.localFile(QStringLiteral("temp.lst"), "old content");
    int32_t count = -1;
    EXPECT_EQ(s.list->saveTemp(path, &count), 0);
    // The number of attachments in the list is reported although the file itself ends up empty.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    count = -1;
    EXPECT_EQ(s.list->saveTemp(s.dir.filePath(QStringLiteral("no/such/folder/x")), &count), 1);
    // A name of 300 characters is longer than the 255 that usual file systems take, so creating
    // the file fails as it does in the missing folder.
    EXPECT_EQ(s.list->saveTemp(s.dir.filePath(QString(300, QLatin1Char('t'))), &count), 1);
    // The count was set back to -1 before the two failing calls, so this shows that neither of
    // them wrote to it.
    EXPECT_EQ(count, -1);
}
