// The user's configuration file on the development server: its records, its entries, the
// favourites configuration read from it and the session's cached copy.
#include "AccountFixture.h"
#include "Client/ConfigFile.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/connection/TransportTcp.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountSettings.h"

#include <thread>

namespace {

// Checks three layers over one file of numbered entries: the byte layout of favourite and
// watched-folder records, CServerConfigFile moving entries through a logged-on session, and
// CFavoritesConfig building favourites from them, with the session's shared copy on top. The
// helpers build entry values, and ConfigServer supplies the server, the session and direct access
// to the file on disk. The favourites tests put entries straight on the disk, load them through
// the session and compare the outcome with the disk again, so a load that wrongly writes is
// noticed. Where entry 1 is set to 8, it keeps a load from marking the file as first used.
QByteArray longBytes(int32_t value)
{
    QByteArray bytes(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), 0, uint32_t(value));
    return bytes;
}

DevProperty longEntry(int32_t value)
{
    return DevProperty{PROPTYPE_LONG, longBytes(value)};
}

DevProperty binaryEntry(const QByteArray& bytes)
{
    return DevProperty{PROPTYPE_BINARY, bytes};
}

// A text that does not fit is reported as a test failure, but the record is still returned with
// that field unset. Fields not passed in keep the values of a new TOTLSaveNew.
TOTLSaveNew favourite(const QString& path, const QString& title, uint8_t pos, uint32_t itemFlags = 0)
{
    TOTLSaveNew x;
    EXPECT_TRUE(x.setSzPath(path));
    EXPECT_TRUE(x.setSzText(title));
    x.setNPos(pos);
    x.setDwItemFlags(itemFlags);
    return x;
}

DevProperty favouriteEntry(const TOTLSaveNew& x)
{
    return binaryEntry(x.toByteArray());
}

// A logged-on session whose user has a folder, and that user's configuration file on the server's disk.
struct ConfigServer : SessionServer
{
    // The user's folder has to exist before a configuration file can be made in it. The checks are
    // EXPECT because ASSERT returns from the function, which a constructor does not allow.
    ConfigServer()
    {
        EXPECT_TRUE(store().makeFolder(store().userFolder(kAnnaId)));
        EXPECT_TRUE(logon());
    }
    QString serverPath() { return store().userFolder(kAnnaId) + QStringLiteral("jix.cfg"); }
    // Dereferences the local path unchecked, so the store must be able to map serverPath() to its
    // disk.
    QString localFile() { return DevPropertyFile::forLocalPath(*store().localPath(serverPath())); }
    // A failed save ends this helper, not the calling test, which goes on with whatever the file
    // held before.
    void put(const DevPropertyMap& entries) { ASSERT_TRUE(DevPropertyFile::save(localFile(), entries)); }
    // Reads the disk directly, without a request from the session. A file that cannot be loaded
    // gives the same empty map as one without entries, so tests that care whether the file is
    // there use exists().
    DevPropertyMap stored() { return DevPropertyFile::load(localFile()).value_or(DevPropertyMap{}); }
    bool exists() { return QFileInfo::exists(localFile()); }
    // Counts among the requests the drop watcher has recorded, so a test calls drops().watch()
    // before the work it wants counted.
    size_t requests(uint16_t funcNr)
    {
        size_t n = 0;
        for (const DevSeenRequest& r : ts.drops().seen())
            n += r.what == op::Property && r.funcNr == funcNr;
        return n;
    }
};

}  // namespace

// ---- Records ----------------------------------------------------------------------------------------------

TEST(ConfigRecords, FavouriteRecordFieldsLieAtTheirOffsets)
{
    TOTLSaveNew x;
    // The fields are packed without padding: 260 path + 260 title + 1 position + 3 * 4 flags and
    // image + 16 rectangle + 8 added data + 4 item flags + 14 * 4 reserve = 617. Any padding would
    // shift the offsets checked below.
    ASSERT_EQ(sizeof x, 617u);
    ASSERT_TRUE(x.setSzPath(QStringLiteral("\\\\S\\Büro")));
    ASSERT_TRUE(x.setSzText(QStringLiteral("Kosten €")));
    x.setNPos(0xA5);
    x.setDwAddFlags(0x11223344);
    x.setDwFlags(0x400);
    x.setDwObjectImage(-2);
    x.setRcPosition({-1, 2, 3, 0x7FFFFFFF});
    ASSERT_TRUE(x.setSzAddData("abc"));
    x.setDwItemFlags(TOTLSaveNew::kItemHasImage);
    x.setDwaReserve(0, 0xCAFE);
    x.setDwaReserve(13, 0xBEEF);

    const uint8_t* b = x.bytes();
    // Path and title use different code pages, so the same character can have different bytes in
    // the two fields. Mixing them up would still give a valid record, but with wrong letters.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b), 9), QByteArray("\\\\S\\B\x81ro", 9));  // ü in DOS Latin 1
    EXPECT_EQ(b[9], 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b + 260), 8), QByteArray("Kosten \x80", 8));  // € in Windows Latin 1
    EXPECT_EQ(b[520], 0xA5);
    // The one-byte position before it puts this field and the later 32-bit ones at odd offsets, so
    // they are read from bytes rather than through an aligned integer pointer.
    EXPECT_EQ(wire::u32(b, 521), 0x11223344u);
    EXPECT_EQ(wire::u32(b, 525), 0x400u);
    EXPECT_EQ(wire::i32(b, 529), -2);
    EXPECT_EQ(wire::i32(b, 533), -1);
    EXPECT_EQ(wire::i32(b, 545), 0x7FFFFFFF);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b + 549), 4), QByteArray("abc", 4));
    EXPECT_EQ(wire::u32(b, 557), 4u);
    EXPECT_EQ(wire::u32(b, 561), 0xCAFEu);
    // The last of the 14 reserve values: 561 + 13 * 4 = 613, and its four bytes end exactly at
    // 617.
    EXPECT_EQ(wire::u32(b, 613), 0xBEEFu);

    // What a record from the server holds reads back as the same values.
    TOTLSaveNew y;
    EXPECT_EQ(y.assign(x.toByteArray()), 617u);
    EXPECT_EQ(y.szPath(), QStringLiteral("\\\\S\\Büro"));
    EXPECT_EQ(y.szText(), QStringLiteral("Kosten €"));
    EXPECT_EQ(y.rcPosition(), (TOTLSaveNew::Rect{-1, 2, 3, 0x7FFFFFFF}));
    EXPECT_EQ(y.szAddData(), QByteArray("abc"));
    EXPECT_TRUE(y.hasOwnImage());
}

TEST(ConfigRecords, FavouriteTextsStayWithinTheirFields)
{
    // Fields filled to their last byte without a zero end at their field.
    TOTLSaveNew x;
    std::fill(x.b.begin(), x.b.begin() + 260, uint8_t('A'));
    std::fill(x.b.begin() + 260, x.b.begin() + 520, uint8_t('B'));
    std::fill(x.b.begin() + 549, x.b.begin() + 557, uint8_t('C'));
    // The getter has to stop at the field's width. Searching on for a zero would run from the
    // path's 260 A's into the title's B's.
    EXPECT_EQ(x.szPath(), QString(260, u'A'));
    EXPECT_EQ(x.szText(), QString(260, u'B'));
    EXPECT_EQ(x.szAddData(), QByteArray(8, 'C'));

    // Texts that do not fit or have no form in the code page leave the field as it was.
    TOTLSaveNew y = favourite(QStringLiteral("\\\\S\\in"), QStringLiteral("In"), 1);
    // Setters are stricter than getters: a text needs room for its zero, so 260 characters are
    // refused and 259, tried below, are accepted. In the same way the 8-byte added data refuses 8
    // characters.
    EXPECT_FALSE(y.setSzPath(QString(260, u'x')));
    EXPECT_FALSE(y.setSzPath(QStringLiteral("\\\\S\\\u4E2D")));
    EXPECT_FALSE(y.setSzText(QString(260, u'x')));
    EXPECT_FALSE(y.setSzText(QStringLiteral("\u4E2D")));
    EXPECT_FALSE(y.setSzAddData("12345678"));
    EXPECT_EQ(y.szPath(), QStringLiteral("\\\\S\\in"));
    EXPECT_EQ(y.szText(), QStringLiteral("In"));
    EXPECT_TRUE(y.setSzPath(QString(259, u'x')));
    // A short record leaves the rest of the record as it was.
    TOTLSaveNew z = favourite(QStringLiteral("\\\\S\\old"), QStringLiteral("Old"), 9);
    // The six bytes are the path \\S\n and its zero. They overwrite the start of \\S\old, whose
    // last letter stays behind the zero and is not read, and the position at offset 520 is not
    // reached, so it keeps its 9.
    EXPECT_EQ(z.assign(QByteArray("\\\\S\\n\0", 6)), 6u);
    EXPECT_EQ(z.szPath(), QStringLiteral("\\\\S\\n"));
    EXPECT_EQ(z.nPos(), 9);
}

// A run is a plain sequence of 268-byte records: a 32-bit size at 0, the path in 260 bytes from 4
// and a 32-bit state at 264. There is no count in front, so the parser takes the number of records
// from the length of the data.
TEST(ConfigRecords, WatchedFolderRunsRoundTripAndSkipDamagedRecords)
{
    const std::vector<ReminderFolderRecord> folders = {
        {QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\USER\\00001A2B\\in"), 0},
        {QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\Büro €"), ReminderFolderRecord::StateNotWatched},
        {QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\USER\\00001A2B\\out"), ReminderFolderRecord::StateOutBox | 1},
    };
    const std::optional<QByteArray> run = ReminderFolderRecord::makeRun(folders);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->size(), 3 * 268);
    const auto* r = reinterpret_cast<const uint8_t*>(run->constData());
    EXPECT_EQ(wire::u32(r, 268), 268u);
    // The path is 25 bytes plus its zero. In this code page form the euro sign is written as 0x7F,
    // and the round trip below shows that it is read back as a euro sign.
    EXPECT_EQ(run->mid(268 + 4, 26), QByteArray("\\\\S\\QORVEL\\ARCHIVE\\B\x81ro \x7F\0", 26));
    EXPECT_EQ(wire::u32(r, 268 + 264), 1u);
    EXPECT_EQ(ReminderFolderRecord::parseRun(*run), folders);

    // Cuts one intact record out of the run, so that each damaged copy below differs from a good
    // one in a single respect.
    auto record = [&](size_t i) { return run->mid(qsizetype(i * 268), 268); };
    QByteArray wrongSize = record(0);
    wire::put32(reinterpret_cast<uint8_t*>(wrongSize.data()), 0, 267);
    QByteArray unterminated = record(0);
    std::fill(unterminated.begin() + 4, unterminated.begin() + 264, 'x');
    QByteArray emptyPath = record(0);
    std::fill(emptyPath.begin() + 4, emptyPath.begin() + 264, '\0');
    // A damaged record is dropped on its own and the records after it still count. The parser
    // moves on by 268 whatever the size field says: after the record claiming 267, the next one is
    // found at 268, while a step of 267 would misread it. In the first case 2 * 268 = 536 bytes
    // are used and the last 64 are too few for a record.
    const struct
    {
        const char* name;
        QByteArray bytes;
        std::vector<ReminderFolderRecord> expected;
    } cases[] = {
        {"600 bytes: two records, the rest ignored", record(0) + record(1) + QByteArray(64, 'z'), {folders[0], folders[1]}},
        {"a record cut short", record(2) + record(0).left(267), {folders[2]}},
        {"a size field other than 268", wrongSize + record(1), {folders[1]}},
        {"a path without its zero", record(0) + unterminated + record(2), {folders[0], folders[2]}},
        {"an empty path", emptyPath + record(2), {folders[2]}},
        {"nothing", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReminderFolderRecord::parseRun(c.bytes), c.expected);
    }

    // Paths that would not read back as themselves are not written.
    for (const QString& path : {QString(), QString(260, u'x'), QStringLiteral("\\\\S\\\u4E2D"), QStringLiteral("\u0001x")}) {
        SCOPED_TRACE(path.left(20).toStdString());
        EXPECT_FALSE((ReminderFolderRecord{path, 0}.toBytes()));
        // One unusable path makes the whole run fail, even beside a good record, so a caller
        // cannot write a list that has silently lost a folder.
        EXPECT_FALSE(ReminderFolderRecord::makeRun({folders[0], ReminderFolderRecord{path, 0}}));
    }
    // The longest path possible: 259 characters and the zero fill the 260-byte field.
    EXPECT_TRUE((ReminderFolderRecord{QString(259, u'x'), 0}.toBytes()));
}

// ---- The file's entries ---------------------------------------------------------------------------------

TEST(UserConfigFile, EntriesRoundTripThroughTheServer)
{
    ConfigServer s;
    QString name;
    EXPECT_EQ(CFavoritesConfig::getDatabaseName(s.account, name), s.account.specialArchive(SpecialArchive::UserRoot)
                                                                       + QStringLiteral("\\jix.cfg"));

    CServerConfigFile file;
    ASSERT_TRUE(file.openWithAccount(s.account, true));
    const QByteArray big(5000, 'q');  // more than one request carries
    EXPECT_TRUE(file.writeBinary(50, big));
    // The third argument appends to the entry instead of replacing it, so 5000 + 4 = 5004 bytes
    // are expected when it is read back.
    EXPECT_TRUE(file.writeBinary(50, QByteArray("tail"), true));
    EXPECT_TRUE(file.writeInt32(51, -7));
    EXPECT_TRUE(file.writeString(52, QStringLiteral("Büro €")));
    // Entry 53 gets three refused values: a character the code page lacks, an empty string and
    // empty bytes. None may leave an entry behind, which the count(53) check on the disk confirms
    // after the close.
    EXPECT_FALSE(file.writeString(53, QStringLiteral("\u4E2D")));
    EXPECT_FALSE(file.writeString(53, QString()));
    EXPECT_FALSE(file.writeBinary(53, QByteArray()));
    file.close();
    EXPECT_FALSE(s.stored().count(53));
    EXPECT_EQ(s.stored().at(51).type, PROPTYPE_LONG);
    // A string entry is stored in the same code page form as the watched paths and without a
    // closing zero, so it is 6 bytes long, the length getString reports below.
    EXPECT_EQ(s.stored().at(52), (DevProperty{PROPTYPE_STRING, QByteArray("B\x81ro \x7F")}));

    // Read back through the current session, opened for reading.
    SetCurrentAccount(&s.account);
    // This form of open takes the current account rather than an argument. The account is cleared
    // again right after, and the reads that follow show that an open file no longer depends on it.
    ASSERT_TRUE(file.open());
    SetCurrentAccount(nullptr);
    QByteArray data;
    EXPECT_EQ(file.getBinary(50, data), 5004);
    EXPECT_EQ(data, big + "tail");
    // The second argument limits how much is read, so a long entry gives just its first 3 bytes
    // here.
    EXPECT_EQ(file.readEntry(50, 3), QByteArray("qqq"));
    EXPECT_EQ(file.getInt32(51, 99), -7);
    QString text = QStringLiteral("kept");
    EXPECT_EQ(file.getString(52, text), 6);
    EXPECT_EQ(text, QStringLiteral("Büro €"));
    EXPECT_EQ(CServerConfigFile::getString(file.descriptor(), 52, text), 6);

    // A missing entry is empty, not a failure, and changes nothing.
    data = "kept";
    text = QStringLiteral("kept");
    // Starts as true so that the check for false shows that readInt32 really cleared it.
    bool failed = true;
    EXPECT_EQ(file.getBinary(60, data), 0);
    EXPECT_EQ(file.getString(60, text), 0);
    EXPECT_EQ(file.readEntry(60, 617), QByteArray());
    // A missing entry and a failed read both return nullopt, and the flag is what tells them
    // apart: false here, true for the closed file below. getBinary and getString make the same
    // distinction with 0 and -1.
    EXPECT_EQ(file.readInt32(60, &failed), std::nullopt);
    EXPECT_FALSE(failed);
    EXPECT_EQ(file.getInt32(60, 99), 99);
    EXPECT_EQ(data, QByteArray("kept"));
    EXPECT_EQ(text, QStringLiteral("kept"));
    // A file opened for reading takes no writes.
    EXPECT_FALSE(file.writeInt32(51, 1));
    EXPECT_EQ(file.deleteEntries(50, 52), 0u);
    EXPECT_EQ(file.getInt32(51, 99), -7);

    // A closed file: failures and defaults, nothing changed.
    file.close();
    EXPECT_EQ(file.getBinary(50, data), -1);
    EXPECT_EQ(file.getString(52, text), -1);
    EXPECT_EQ(file.readEntry(50, 4), std::nullopt);
    EXPECT_EQ(file.readInt32(51, &failed), std::nullopt);
    EXPECT_TRUE(failed);
    EXPECT_EQ(file.getInt32(51, 99), 99);
    // The static forms take a descriptor, and a null one behaves like a closed file: the default
    // comes back and a write is refused.
    EXPECT_EQ(CServerConfigFile::getInt32(nullptr, 51, 99), 99);
    EXPECT_FALSE(file.writeInt32(51, 1));
    EXPECT_FALSE(CServerConfigFile::writeInt32(nullptr, 51, 1));
    EXPECT_FALSE(file.writeBinary(50, "x"));
    EXPECT_EQ(file.deleteEntries(50, 52), 0u);
    EXPECT_EQ(data, QByteArray("kept"));
    EXPECT_EQ(text, QStringLiteral("kept"));

    // Deleting a range removes what it holds; a reversed range nothing.
    ASSERT_TRUE(file.openWithAccount(s.account, true));
    EXPECT_EQ(file.deleteEntries(52, 50), 0u);
    // Both ends of the range count and missing numbers are skipped: of 49 to 51 only 50 and 51
    // exist, hence 2. Entry 52 is the one left on the disk.
    EXPECT_EQ(file.deleteEntries(49, 51), 2u);
    file.close();
    EXPECT_EQ(s.stored().size(), 1u);
}

TEST(UserConfigFile, WatchedFoldersOfEntryThree)
{
    ConfigServer s;
    const std::vector<ReminderFolderRecord> folders = {
        {s.account.specialArchive(SpecialArchive::InBox), 0},
        {s.account.specialArchive(SpecialArchive::OutBox), ReminderFolderRecord::StateOutBox},
        {s.account.specialArchive(SpecialArchive::Common), ReminderFolderRecord::StateNotWatched},
    };
    const QByteArray run = *ReminderFolderRecord::makeRun(folders);
    {
        CServerConfigFile file;
        ASSERT_TRUE(file.openWithAccount(s.account, true));
        // Cuts the 804-byte run to 600 bytes: two whole records and 64 bytes of the third. The
        // entry comes back with all 600 bytes, and it is parseRun that drops the incomplete
        // record.
        ASSERT_TRUE(file.writeBinary(CFavoritesConfig::WatchedFoldersEntry, run.left(600)));
    }
    CServerConfigFile file;
    ASSERT_TRUE(file.openWithAccount(s.account));
    QByteArray data;
    ASSERT_EQ(file.getBinary(CFavoritesConfig::WatchedFoldersEntry, data), 600);
    EXPECT_EQ(ReminderFolderRecord::parseRun(data), (std::vector<ReminderFolderRecord>{folders[0], folders[1]}));

    file.close();
    ASSERT_TRUE(file.openWithAccount(s.account, true));
    // Without the append argument the write replaces the 600 bytes. The next line also shows that
    // a file opened for writing can be read.
    ASSERT_TRUE(file.writeBinary(CFavoritesConfig::WatchedFoldersEntry, run));
    ASSERT_EQ(file.getBinary(CFavoritesConfig::WatchedFoldersEntry, data), 3 * 268);
    EXPECT_EQ(ReminderFolderRecord::parseRun(data), folders);
}

// The server honours the configuration file's open flags: 10 reads an existing file only, 9 makes it.
TEST(UserConfigFile, OpenFlagsForReadingAndWriting)
{
    ConfigServer s;
    CServerConfigFile file;
    EXPECT_FALSE(file.openWithAccount(s.account));
    EXPECT_FALSE(s.exists());
    ASSERT_TRUE(file.openWithAccount(s.account, true));
    EXPECT_TRUE(s.exists());
    EXPECT_TRUE(file.writeInt32(7, 1));
    // Opened again without a close in between, this time for reading; the value written through
    // the previous opening is there.
    EXPECT_TRUE(file.openWithAccount(s.account));
    EXPECT_EQ(file.getInt32(7, 0), 1);

    // Without a session (or its user folder) nothing opens.
    CAccount none;
    QString name = QStringLiteral("x");
    EXPECT_TRUE(CFavoritesConfig::getDatabaseName(none, name).isEmpty());
    EXPECT_FALSE(file.openWithAccount(none, true));
    // The file was still open from the reading above, so a failed open does not leave the earlier
    // one in use.
    EXPECT_FALSE(file.isOpen());
    SetCurrentAccount(nullptr);
    EXPECT_FALSE(file.open(true));
}

// ---- Favourites -----------------------------------------------------------------------------------------

TEST(FavouritesConfig, EntryCases)
{
    ConfigServer s;
    const TOTLSaveNew first = favourite(QStringLiteral("\\\\S\\in"), QStringLiteral("Eingang"), 1, TOTLSaveNew::kItemHasImage);
    const TOTLSaveNew second = favourite(QStringLiteral("\\\\S\\Büro"), QStringLiteral("Büro"), 2);
    const TOTLSaveNew third = favourite(QStringLiteral("\\\\S\\late"), QStringLiteral("Late"), 3);
    const TOTLSaveNew fixed = favourite(QStringLiteral("\\\\S\\fixed"), QStringLiteral("Fixed"), 4);
    DevPropertyMap entries;
    entries[1] = longEntry(8);
    entries[2] = longEntry(10);
    entries[100] = favouriteEntry(fixed);
    // Ten bytes are just \\S\fixed, nine characters, and its zero. A short fixed record is filled
    // into a blank one, so the path arrives while the position stays 0; among the variable
    // favourites a short record ends the list instead.
    entries[101] = binaryEntry(fixed.toByteArray().left(10));  // short: the first 10 bytes only
    entries[200] = favouriteEntry(first);
    entries[201] = favouriteEntry(second);
    entries[203] = favouriteEntry(third);  // after a gap: not read
    // Entry 1000 is one text for the list, not one per favourite: the second favourite is checked
    // for it below. Its last byte 0x81 reads as ü.
    entries[1000] = DevProperty{PROPTYPE_STRING, QByteArray("Ordner\x81")};
    // Images are numbered in step with the favourites: 2000 + i belongs to the favourite in 200 +
    // i.
    entries[2000] = binaryEntry(QByteArray("PICTURE"));
    s.put(entries);

    CFavoritesConfig config;
    EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
    EXPECT_EQ(config.objectImageOffset(), 54);
    EXPECT_EQ(config.flags(), 8);

    const auto fixedArray = config.fixedArray();
    // There are 12 fixed slots however few entries exist, and the ones without an entry equal a
    // new record.
    ASSERT_EQ(fixedArray.size(), 12u);
    EXPECT_EQ(fixedArray[0]->x.b, fixed.b);
    EXPECT_EQ(fixedArray[1]->x.szPath(), QStringLiteral("\\\\S\\fixed"));
    EXPECT_EQ(fixedArray[1]->x.nPos(), 0);
    for (size_t i = 2; i < 12; ++i)
        EXPECT_EQ(fixedArray[i]->x.b, TOTLSaveNew{}.b) << i;

    const auto variables = config.variablesArray();
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0]->x.b, first.b);
    EXPECT_EQ(variables[1]->x.szText(), QStringLiteral("Büro"));
    EXPECT_EQ(variables[1]->mHierarchy, QStringLiteral("Ordnerü"));
    // The list stays parallel to the variable favourites, so one without an image takes an empty
    // place. Leaving it out would shift later images to the wrong favourites.
    EXPECT_EQ(config.imageArray(), (QList<QByteArray>{"PICTURE", QByteArray()}));

    // With the set-up flag 8 nothing is written.
    EXPECT_EQ(s.stored(), entries);
}

TEST(FavouritesConfig, ImageBaseGivesTheObjectImageOffset)
{
    // The offset is 64 minus the value of entry 2: 64 - 10 = 54 and 64 - (-10) = 74. A missing or
    // too short entry counts as 1, giving 63. For the lowest value, 64 + 0x80000000 is 0x80000040,
    // which has to be computed with wrapping because signed overflow is undefined.
    const struct
    {
        const char* name;
        std::optional<DevProperty> entry;
        int32_t offset;
    } cases[] = {
        {"missing", std::nullopt, 63},
        {"1", longEntry(1), 63},
        {"10", longEntry(10), 54},
        {"-10", longEntry(-10), 74},
        {"two bytes", binaryEntry(QByteArray("\x0A\x00", 2)), 63},
        {"the lowest value wraps", longEntry(INT32_MIN), int32_t(0x80000040u)},
    };
    ConfigServer s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevPropertyMap entries{{1, longEntry(8)}};
        if (c.entry)
            entries[2] = *c.entry;
        s.put(entries);
        CFavoritesConfig config;
        EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
        EXPECT_EQ(config.objectImageOffset(), c.offset);
    }
}

TEST(FavouritesConfig, FirstLoadWritesTheFirstUseFlags)
{
    // In these cases the file is marked when the flags are absent, 0 or 2 and entry 4 is absent or
    // 0. Flags 1, 4 or 8, or a 1 in entry 4, leave it alone. Marking sets entry 1 to 6 and entry 4
    // to 1, so the next load finds the file already set up.
    const struct
    {
        const char* name;
        std::optional<int32_t> flags, setUp;
        bool written;
    } cases[] = {
        {"no flags, not set up", std::nullopt, std::nullopt, true},
        {"flags 0, not set up", 0, std::nullopt, true},
        {"flags 2, set up 0", 2, 0, true},
        {"flags 0, set up 1", 0, 1, false},
        {"flags 1", 1, std::nullopt, false},
        {"flags 4", 4, std::nullopt, false},
        {"flags 8", 8, std::nullopt, false},
    };
    ConfigServer s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevPropertyMap entries;
        if (c.flags)
            entries[1] = longEntry(*c.flags);
        if (c.setUp)
            entries[4] = longEntry(*c.setUp);
        // Sets the file's content anew for each case, so marks written by an earlier load do not
        // carry over.
        s.put(entries);
        CFavoritesConfig config;
        EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
        DevPropertyMap expected = entries;
        if (c.written) {
            expected[1] = longEntry(6);
            expected[4] = longEntry(1);
        }
        EXPECT_EQ(s.stored(), expected);
        EXPECT_EQ(config.flags(), c.written ? 6 : c.flags.value_or(0));
    }

    // A user without a configuration file gets one, marked.
    QFile::remove(s.localFile());
    CFavoritesConfig config;
    EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
    EXPECT_EQ(s.stored(), (DevPropertyMap{{1, longEntry(6)}, {4, longEntry(1)}}));
    EXPECT_EQ(config.fixedArray().size(), 12u);
    EXPECT_TRUE(config.variablesArray().empty());
    EXPECT_EQ(config.objectImageOffset(), 63);
}

TEST(FavouritesConfig, AtMost799VariableAnd12FixedFavourites)
{
    ConfigServer s;
    DevPropertyMap entries{{1, longEntry(8)}};
    // Thirteen records for twelve slots: 100 to 111 are read and 112 is left out.
    for (uint32_t n = 100; n <= 112; ++n)
        entries[n] = favouriteEntry(favourite(QStringLiteral("\\\\S\\f%1").arg(n), QStringLiteral("F"), uint8_t(n)));
    // Whole records in every entry up to 1000: the favourites stop before the hierarchy entry.
    for (uint32_t n = 200; n <= 1000; ++n)
        entries[n] = favouriteEntry(favourite(QStringLiteral("\\\\S\\v%1").arg(n), QStringLiteral("V"), uint8_t(n)));
    s.put(entries);
    CFavoritesConfig config;
    EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
    EXPECT_EQ(GetFixedFavoritesCount(), 12);
    const auto fixed = config.fixedArray();
    ASSERT_EQ(fixed.size(), 12u);
    EXPECT_EQ(fixed.back()->x.szPath(), QStringLiteral("\\\\S\\f111"));
    const auto variables = config.variablesArray();
    // Entries 200 to 998 make 799 favourites. Entry 999 holds a whole record too, so it is the
    // limit and not a gap that ends the list.
    ASSERT_EQ(variables.size(), 799u);
    EXPECT_EQ(variables.back()->x.szPath(), QStringLiteral("\\\\S\\v998"));
    EXPECT_EQ(config.imageArray().size(), 799);
}

TEST(FavouritesConfig, ShortEntriesEndTheListAndImagesOutOfBoundsStayEmpty)
{
    const QByteArray whole = favourite(QStringLiteral("\\\\S\\x"), QStringLiteral("X"), 1, TOTLSaveNew::kItemHasImage).toByteArray();
    const QByteArray big(99999, 'p');
    // Entries 200 and 202 hold whole records with an image flag; 200 has the image "first", 202 none.
    const struct
    {
        const char* name;
        QByteArray second;                      // entry 201
        std::optional<QByteArray> secondImage;  // entry 2001
        QList<QByteArray> images;               // one per favourite loaded
    } cases[] = {
        {"a record one byte short", whole.left(616), QByteArray("img"), {"first"}},
        {"an empty entry", QByteArray(), QByteArray("img"), {"first"}},
        {"a longer entry gives its first 617 bytes", whole + "junk", QByteArray("img"), {"first", "img", {}}},
        {"no image entry", whole, std::nullopt, {"first", {}, {}}},
        {"an image of 99,999 bytes", whole, big, {"first", big, {}}},
        {"an image of 100,000 bytes", whole, big + "p", {"first", {}, {}}},
    };
    ConfigServer s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevPropertyMap entries{{1, longEntry(8)}, {200, binaryEntry(whole)}, {202, binaryEntry(whole)},
                               {2000, binaryEntry("first")}};
        // Empty bytes put no entry 201 in the file, so that case ends the list as a gap does.
        if (!c.second.isEmpty())
            entries[201] = binaryEntry(c.second);
        if (c.secondImage)
            entries[2001] = binaryEntry(*c.secondImage);
        s.put(entries);
        CFavoritesConfig config;
        EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
        EXPECT_EQ(config.variablesArray().size(), size_t(c.images.size()));
        EXPECT_EQ(config.imageArray(), c.images);
    }
}

TEST(FavouritesConfig, WithoutAFileTheInitialValuesStay)
{
    ConfigServer s;
    // Removes the whole folder, because load would make a missing file again as long as its folder
    // exists.
    QDir(s.store().localPath(s.store().userFolder(SessionServer::kAnnaId)).value()).removeRecursively();
    CFavoritesConfig config;
    EXPECT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::NotOpened);
    // Empty, not 12 blank slots: those are set up only once a file has been opened.
    EXPECT_TRUE(config.fixedArray().empty());
    EXPECT_TRUE(config.variablesArray().empty());
    EXPECT_TRUE(config.imageArray().empty());
    EXPECT_EQ(config.objectImageOffset(), 63);
    EXPECT_EQ(config.flags(), 0);
    CServerConfigFile closed;
    EXPECT_EQ(config.load(closed), CFavoritesConfig::LoadResult::NotOpened);
}

// A connection lost at any request of a load (and not back while it runs): never reported as
// loaded unless every entry was read, never marked as a first use, and the file stays as it was.
TEST(FavouritesConfig, ALostConnectionIsNeverTakenForMissingEntries)
{
    const TOTLSaveNew x = favourite(QStringLiteral("\\\\S\\x"), QStringLiteral("X"), 1, TOTLSaveNew::kItemHasImage);
    const DevPropertyMap entries{{1, longEntry(8)}, {2, longEntry(10)}, {200, favouriteEntry(x)},
                                 {1000, DevProperty{PROPTYPE_STRING, "H"}}, {2000, binaryEntry("img")}};
    // The first run, without a drop, counts the requests of a complete load. The runs below use
    // the same entries and so send the same sequence, which lets n name a particular request: 1 is
    // the open and the last one the close.
    size_t steps = 0;
    {
        ConfigServer s;
        s.put(entries);
        s.ts.drops().watch();
        CFavoritesConfig config;
        ASSERT_EQ(config.load(s.account), CFavoritesConfig::LoadResult::Loaded);
        steps = s.ts.drops().seen().size();
        ASSERT_GT(steps, 15u);
    }
    for (size_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE("request " + std::to_string(n));
        ConfigServer s;
        // A minute's delay keeps the connection from coming back during the load; otherwise later
        // reads could succeed and hide the loss.
        s.account.getApiAccount()->getConnection()->setReopenDelayMs(60000);
        s.put(entries);
        s.ts.drops().watch(DevDropRule{int(n), {}, {}, DevDropRule::Moment::Before});
        CFavoritesConfig config;
        const CFavoritesConfig::LoadResult result = config.load(s.account);
        ASSERT_TRUE(s.ts.drops().fired());
        s.ts.drops().stop();
        EXPECT_EQ(s.stored(), entries);
        // The risk is the read of entry 1: taken as missing, it would look like a file never used,
        // and load would replace the user's 8 with the first-use flags.
        EXPECT_NE(config.flags(), CFavoritesConfig::kFirstUseFlags);
        // Holds for partial loads too, so code that uses one index for both lists stays within
        // bounds whatever the result was.
        EXPECT_EQ(config.imageArray().size(), qsizetype(config.variablesArray().size()));
        if (n == 1)
            EXPECT_EQ(result, CFavoritesConfig::LoadResult::NotOpened);
        else if (n < steps)
            EXPECT_EQ(result, CFavoritesConfig::LoadResult::ReadFailed);
        else  // the close: everything was read
            EXPECT_EQ(result, CFavoritesConfig::LoadResult::Loaded);
    }
}

// ---- The session's copy -----------------------------------------------------------------------------------

TEST(SessionFavourites, LoadedOnceAndKeptUntilFlushed)
{
    ConfigServer s;
    s.put({{1, longEntry(8)}, {200, favouriteEntry(favourite(QStringLiteral("\\\\S\\a"), QStringLiteral("A"), 1))}});
    s.ts.drops().watch();
    // Sized before the threads start, because each thread writes through a reference to its own
    // slot and growing the vector would move them. The slots are read only after the joins, so
    // they need no lock.
    std::vector<std::shared_ptr<CFavoritesConfig>> got(4);
    std::vector<std::thread> threads;
    for (auto& slot : got)
        threads.emplace_back([&s, &slot] { slot = s.account.settings().serverRegGetFavoritesRetained(); });
    for (auto& t : threads)
        t.join();
    // Four callers at once cause one load: the others get its result instead of opening the file
    // themselves. The comparisons below are of pointers, so they ask for the same object, not
    // merely equal content.
    EXPECT_EQ(s.requests(op::property::Open), 1u);
    for (const auto& config : got)
        EXPECT_EQ(config, got[0]);
    ASSERT_EQ(got[0]->variablesArray().size(), 1u);
    EXPECT_EQ(s.account.settings().serverRegGetFavoritesRetained(), got[0]);

    // A change on the server shows after a flush, in a new configuration; the old one stays as it was.
    s.put({{1, longEntry(8)}});
    // A flush drops the session's reference, not the object. The holders in got keep the old
    // configuration alive, which also makes the pointer comparison below meaningful, since its
    // address cannot be reused.
    s.account.settings().serverRegFlushFavorites();
    const auto again = s.account.settings().serverRegGetFavoritesRetained();
    EXPECT_NE(again, got[0]);
    EXPECT_TRUE(again->variablesArray().empty());
    EXPECT_EQ(got[0]->variablesArray().size(), 1u);
    EXPECT_EQ(s.requests(op::property::Open), 2u);
    // Logoff keeps it.
    s.account.logoff();
    // Answered from the kept copy, since after the logoff a new load could not open the file.
    EXPECT_EQ(s.account.settings().serverRegGetFavoritesRetained(), again);
}

TEST(SessionFavourites, AnIncompleteLoadIsNotKept)
{
    ConfigServer s;
    s.put({{1, longEntry(8)}, {200, favouriteEntry(favourite(QStringLiteral("\\\\S\\a"), QStringLiteral("A"), 1))}});
    s.account.logoff();
    // Offline the caller still gets an object, with the initial values and no fixed favourites, so
    // it need not handle null. It is not kept, or the user would go on seeing an empty list after
    // the next logon.
    const auto offline = s.account.settings().serverRegGetFavoritesRetained();
    ASSERT_TRUE(offline);
    EXPECT_TRUE(offline->fixedArray().empty());
    ASSERT_TRUE(s.logon());
    const auto online = s.account.settings().serverRegGetFavoritesRetained();
    EXPECT_NE(online, offline);
    EXPECT_EQ(online->variablesArray().size(), 1u);
    // Once a load is complete its result is kept, so the second call returns the same object.
    EXPECT_EQ(s.account.settings().serverRegGetFavoritesRetained(), online);
}
