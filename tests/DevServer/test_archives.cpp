// The archive tree in the development server's store: archives, their own entries and item names.
#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct Fixture
{
    TestServer ts;
    DevStore& store = ts.server().store();
    QString root;

    Fixture()
    {
        EXPECT_TRUE(store.makeFolder(store.userFolder(7)));
        root = store.localPath(store.userFolder(7)).value();
    }
};

}  // namespace

TEST(DevArchives, ArchivesGetAnEntryInTheirParent)
{
    Fixture f;
    const int32_t n = DevArchives::createArchive(f.store, f.root, QStringLiteral("Büro"));
    ASSERT_EQ(n, 1);
    const QString local = f.root + QStringLiteral("/Büro");
    EXPECT_TRUE(QFileInfo(local).isDir());
    // Found by the folder in any letter case; the entry names it with its server path.
    const auto entry = DevArchives::ownEntry(f.store, f.root + QStringLiteral("/bÜRO"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->first, n);
    EXPECT_EQ(DevArchives::u32(entry->second, DevArchives::kRecnoOffset), uint32_t(n));
    EXPECT_EQ(DevArchives::tagText(entry->second, 4), QByteArray("B\x81ro"));
    EXPECT_TRUE(DevArchives::hasSubArchives(f.store, f.root));
    EXPECT_FALSE(DevArchives::hasSubArchives(f.store, local));

    for (const char* bad : {"", ".", "..", "a\\b", "a/b", "c:x", "büro"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DevArchives::createArchive(f.store, f.root, QString::fromUtf8(bad)), -1);
    }
    EXPECT_EQ(DevArchives::createArchive(f.store, f.root + QStringLiteral("/fehlt"), QStringLiteral("x")), -1);
    EXPECT_FALSE(DevArchives::ownEntry(f.store, f.root));  // the personal folder has no entry above it
}

TEST(DevArchives, NewEntriesAreNumberedAndNamedAfterFreeStems)
{
    Fixture f;
    ASSERT_EQ(DevArchives::createArchive(f.store, f.root, QStringLiteral("in")), 1);
    const QString inbox = f.root + QStringLiteral("/in");
    // Files of an old item with the stem the first number would give stay untouched.
    QFile old(inbox + QStringLiteral("/00000001.001"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    QByteArray record(DevArchives::kRecordSize, '\0');  // an all-zero record is still stored
    ASSERT_EQ(DevArchives::addEntry(f.store, inbox, record), 1);
    EXPECT_EQ(DevArchives::u32(record, DevArchives::kRecnoOffset), 1u);
    EXPECT_TRUE(DevArchives::tagText(record, 3).endsWith("\\in\\00000002"));
    EXPECT_EQ(f.store.readRecord(inbox, 34, 1), std::optional<QByteArray>(record));
    QByteArray second(10, 'x');  // a short record is padded
    ASSERT_EQ(DevArchives::addEntry(f.store, inbox, second), 2);
    EXPECT_EQ(second.size(), DevArchives::kRecordSize);
    EXPECT_NE(DevArchives::tagText(second, 3), DevArchives::tagText(record, 3));
}

TEST(DevArchives, TaggedTextsAreReplacedAndRefusedWhenTooLong)
{
    QByteArray record(DevArchives::kRecordSize, '\0');
    ASSERT_TRUE(DevArchives::setTagText(record, 3, "alt"));
    ASSERT_TRUE(DevArchives::setTagText(record, 4, "Betreff"));
    ASSERT_TRUE(DevArchives::setTagText(record, 3, "neu"));
    EXPECT_EQ(DevArchives::tagText(record, 3), QByteArray("neu"));
    EXPECT_EQ(DevArchives::tagText(record, 4), QByteArray("Betreff"));
    const QByteArray before = record;
    EXPECT_FALSE(DevArchives::setTagText(record, 5, QByteArray(300, 'x')));
    EXPECT_EQ(record, before);
    ASSERT_TRUE(DevArchives::setTagText(record, 4, QByteArray()));
    EXPECT_TRUE(DevArchives::tagText(record, 4).isEmpty());
}
