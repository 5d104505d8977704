// The development server's store: server paths onto the data directory, record files, watchers.
#include "DevServer/DevServer.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(DevStore, ServerPathsResolveWithoutRegardToCase)
{
    TestServer ts;
    DevStore& store = ts.server().store();
    const QString share = store.shareRoot();
    // The folders are made in mixed case. The lookups below spell them differently and must come
    // back with the spelling on disk.
    ASSERT_TRUE(store.makeFolder(share + QStringLiteral("ARCHIVE\\user\\0000000A\\In")));
    const QString root = ts.dataDir() + QStringLiteral("/root");
    // Doubled and trailing backslashes are dropped, and a last part that does not exist yet, such
    // as new.txt, keeps the spelling it was given. A path that climbs above the root, one on
    // another server and a relative one without a base folder give no local path.
    struct Case
    {
        QString path;
        std::optional<QString> local;
    } cases[] = {
        {share + QStringLiteral("archive\\USER\\0000000a\\in"), root + QStringLiteral("/ARCHIVE/user/0000000A/In")},
        {share + QStringLiteral("ARCHIVE\\\\user\\0000000A\\\\in\\"), root + QStringLiteral("/ARCHIVE/user/0000000A/In")},
        {share.toLower() + QStringLiteral("archive\\new.txt"), root + QStringLiteral("/ARCHIVE/new.txt")},
        {share + QStringLiteral("ARCHIVE\\..\\..\\etc"), std::nullopt},
        {QStringLiteral("\\\\OTHER\\QORVEL\\ARCHIVE"), std::nullopt},
        {QStringLiteral("relative\\path"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(store.localPath(c.path), c.local);
    }
    // With a base folder as second argument a relative path resolves: in takes the spelling on
    // disk, while x is not there and stays as given.
    EXPECT_EQ(store.localPath(QStringLiteral("in\\x"), share + QStringLiteral("archive\\user\\0000000a")),
              std::optional<QString>(root + QStringLiteral("/ARCHIVE/user/0000000A/In/x")));
    EXPECT_EQ(store.serverPath(root + QStringLiteral("/ARCHIVE/user")), share + QStringLiteral("ARCHIVE\\user"));
}

TEST(DevStore, RecordsAreWrittenReadListedAndFreed)
{
    TestServer ts;
    DevStore& store = ts.server().store();
    const QString folder = ts.dataDir() + QStringLiteral("/root/a");
    const QByteArray one(430, 'a'), two(430, 'b'), three(430, 'c');
    // Record number -1 asks for the first free place. Records count from 1, and the number used is
    // returned.
    EXPECT_EQ(store.writeRecord(folder, 34, -1, one), 1);
    EXPECT_EQ(store.writeRecord(folder, 34, -1, two), 2);
    // Writing at 5 after only two records leaves 3 and 4 free, so they are missing from the list
    // below.
    EXPECT_EQ(store.writeRecord(folder, 34, 5, three), 5);
    EXPECT_EQ(store.recordNumbers(folder, 34), (std::vector<int32_t>{1, 2, 5}));
    EXPECT_TRUE(store.deleteRecord(folder, 34, 1));
    // The record is already free, so a second delete reports false.
    EXPECT_FALSE(store.deleteRecord(folder, 34, 1));
    EXPECT_FALSE(store.readRecord(folder, 34, 1).has_value());
    EXPECT_FALSE(store.readRecord(folder, 34, 0).has_value());
    EXPECT_FALSE(store.readRecord(folder, 34, 99).has_value());
    EXPECT_EQ(store.readRecord(folder, 34, 5), std::optional<QByteArray>(three));
    EXPECT_EQ(store.writeRecord(folder, 34, -1, one), 1);  // the first free record is taken again
    // The same folder holds nothing under 43: each of the two numbers has records of its own.
    EXPECT_EQ(store.recordNumbers(folder, 43), std::vector<int32_t>{});
    EXPECT_EQ(store.writeRecord(folder, 43, 5, QByteArray(600, 'x')), 5);  // cut to the record size
    EXPECT_EQ(store.readRecord(folder, 43, 5)->size(), 512);
}

// A large record file is read in parts: free records on either side of a part's edge, and a last
// record cut short, are told apart as in a small one.
TEST(DevStore, RecordNumbersOfALargeFolder)
{
    TestServer ts;
    DevStore& store = ts.server().store();
    const QString folder = ts.dataDir() + QStringLiteral("/root/gross");
    ASSERT_EQ(store.appendRecords(folder, 34, std::vector<QByteArray>(5000, QByteArray(430, 'r'))), 1);
    for (const int32_t free : {1, 4096, 4097, 5000})
        ASSERT_TRUE(store.deleteRecord(folder, 34, free));
    // The stray bytes go straight into the store's file, behind its last record.
    QFile file(folder + QStringLiteral("/.records-34"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(100, 'x'));  // not a whole record
    // Closing writes out the buffered bytes, so the store sees them when it reads the file.
    file.close();
    const std::vector<int32_t> numbers = store.recordNumbers(folder, 34);
    // 5000 records less the four freed ones; the 100 stray bytes do not count as record 5001.
    ASSERT_EQ(numbers.size(), 4996u);
    EXPECT_EQ(numbers.front(), 2);
    // With record 1 gone, index i holds number i + 2, so 4093 gives 4095. Past the freed 4096 and
    // 4097 it holds i + 4, so 4094 gives 4098.
    EXPECT_EQ(numbers[4093], 4095);
    EXPECT_EQ(numbers[4094], 4098);
    EXPECT_EQ(numbers.back(), 4999);
}
