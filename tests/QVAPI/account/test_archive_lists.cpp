// Archive lists and item lists over the demo data's folder tree on the development server.
#include "AccountFixture.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiArchives.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiMailItems.h"
#include "QVAPI/foundation/ServerStrings.h"

namespace {

// EXPECT is used in the constructor because fatal ASSERT macros cannot return from one. A failed
// setup is therefore reported, but the test body still runs.
struct DemoSession : AccountSession
{
    DemoSession()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
    }

    // The folder path comes with a closing separator. It is cut off here because the tests join
    // names with their own backslash; keeping it would double the separator.
    QString personal() { return store().userFolder(LoggedOnSession::kAnnaId).chopped(1); }
    // Turns a server path into the store's local path. A path that has no local form gives an
    // empty string instead of an error.
    QString localOf(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    // A new archive below the personal folder with `items` entries.
    std::shared_ptr<CApiArchive> archiveWithItems(const QString& name, int items)
    {
        // The archive is created first, then its entries, and it is looked up last. A failed step
        // is only recorded, so callers check the returned pointer before using it.
        const QString local = localOf(personal());
        EXPECT_GE(DevArchives::createArchive(store(), local, name), 0);
        const QString path = personal() + QLatin1Char('\\') + name;
        for (int i = 0; i < items; ++i) {
            TSendRec r;
            r.setKind(SR_KIND_EMAIL);
            // The subject carries the creation index, which lets a test match an item's place in
            // the list with its text: the first entry is "Item 0".
            SetSRSubjectUnicode(&r, QStringLiteral("Item %1").arg(i));
            QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
            EXPECT_GT(DevArchives::addEntry(store(), localOf(path), bytes, true, false), 0);
        }
        return account->copyArchiveFromID(path);
    }
};

QStringList displayNames(const CApiArchives& list)
{
    // Keeps the list's own order, so comparing the result checks the count, the names and the
    // sequence together.
    QStringList names;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        names << list.copyItemAtIndex(i)->copyDisplayName();
    return names;
}

}  // namespace

TEST(ArchiveLists, SubArchivesOfThePersonalFolderWithTheirRecords)
{
    DemoSession s;
    auto personal = s.account->copyArchiveFromID(s.personal());
    ASSERT_NE(personal, nullptr);
    std::shared_ptr<CApiArchives> list = personal->copyArchives();
    ASSERT_NE(list, nullptr);
    // Shared pointers are compared here, so the list must refer back to the very same archive
    // object, not to another one with an equal path.
    EXPECT_EQ(list->archive(), personal);
    EXPECT_EQ(list->account(), s.account);
    EXPECT_EQ(displayNames(*list),
              (QStringList{QStringLiteral("Inbox"), QStringLiteral("Outbox"), QStringLiteral("Calendar"),
                           QStringLiteral("Tasks"), QStringLiteral("Addresses"), QStringLiteral("Reminders")}));
    const char* folders[] = {"in", "out", "cal", "todo", "address", "$remind$"};
    const auto entries = s.store().records(s.localOf(s.personal()), DevArchives::kArchiveType);
    ASSERT_EQ(entries.size(), 6u);
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        SCOPED_TRACE(folders[i]);
        std::shared_ptr<CApiArchive> sub = list->copyItemAtIndex(i);
        EXPECT_EQ(sub->archivePath().compare(s.personal() + QLatin1Char('\\') + QLatin1String(folders[i]),
                                             Qt::CaseInsensitive),
                  0);
        // The sub-archive must carry the number under which its entry is kept in the parent, as
        // that number identifies the entry there.
        EXPECT_EQ(sub->getSendRec()->recno(), uint32_t(entries[i].first));
        EXPECT_EQ(sub->account(), s.account);
    }
    EXPECT_EQ(list->copyItemAtIndex(6), nullptr);

    // The vector starts with one element to show that getArchives() appends and does not clear: 1
    // + 6 gives 7, and the list's first archive lands at index 1.
    std::vector<std::shared_ptr<CApiArchive>> all{personal};
    list->getArchives(&all);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[1], list->copyItemAtIndex(0));
    // A null target is accepted; the call has to return without touching anything.
    list->getArchives(nullptr);

    // Sorting rearranges the list in place: true gives ascending display names, false descending.
    list->sort(true);
    EXPECT_EQ(displayNames(*list),
              (QStringList{QStringLiteral("Addresses"), QStringLiteral("Calendar"), QStringLiteral("Inbox"),
                           QStringLiteral("Outbox"), QStringLiteral("Reminders"), QStringLiteral("Tasks")}));
    list->sort(false);
    EXPECT_EQ(displayNames(*list),
              (QStringList{QStringLiteral("Tasks"), QStringLiteral("Reminders"), QStringLiteral("Outbox"),
                           QStringLiteral("Inbox"), QStringLiteral("Calendar"), QStringLiteral("Addresses")}));
}

TEST(ArchiveLists, EntriesWithoutTheirFolderAreLeftOutAndNamesSortWithoutCase)
{
    DemoSession s;
    const QString tree = s.personal() + QStringLiteral("\\tree");
    ASSERT_GE(DevArchives::createArchive(s.store(), s.localOf(s.personal()), QStringLiteral("tree")), 0);
    for (const char* name : {"gamma", "Alpha", "beta"})
        ASSERT_GE(DevArchives::createArchive(s.store(), s.localOf(tree), QString::fromLatin1(name)), 0);
    // An entry whose folder went away, and one without a file name.
    QByteArray gone(TSendRec::kSize, '\0');
    // The record is built by hand and no folder is made for its path. The path is stored in the
    // DOS Latin encoding, as the file name tag is bytes and not Unicode text.
    ASSERT_TRUE(DevArchives::setTagText(gone, SR_TAG_FILE_NAME,
                                        StringCustom::cStringUsingDOSLatinEncoding(tree + QStringLiteral("\\gone"))));
    ASSERT_TRUE(DevArchives::setTagText(gone, SR_TAG_SUBJECT, "Gone"));
    // Record number -1 asks the store for a new record; the result is its number, or negative on
    // failure.
    ASSERT_GE(s.store().writeRecord(s.localOf(tree), DevArchives::kArchiveType, -1, gone), 0);
    QByteArray nameless(TSendRec::kSize, '\0');
    ASSERT_TRUE(DevArchives::setTagText(nameless, SR_TAG_SUBJECT, "Nameless"));
    ASSERT_GE(s.store().writeRecord(s.localOf(tree), DevArchives::kArchiveType, -1, nameless), 0);
    // Three created archives plus two handmade records make five. This proves that both odd
    // entries are stored, so the three names below result from leaving them out while the list is
    // read.
    ASSERT_EQ(s.store().recordNumbers(s.localOf(tree), DevArchives::kArchiveType).size(), 5u);

    std::shared_ptr<CApiArchives> list = s.account->copyArchiveFromID(tree)->copyArchives();
    // Before sorting, the names come in the order of creation, so "gamma" has to move from first
    // to last below.
    EXPECT_EQ(displayNames(*list), (QStringList{QStringLiteral("gamma"), QStringLiteral("Alpha"), QStringLiteral("beta")}));
    list->sort(true);
    EXPECT_EQ(displayNames(*list), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    // An archive without sub-archives, and one that does not exist, list none.
    EXPECT_EQ(s.account->copyArchiveFromID(tree + QStringLiteral("\\beta"))->copyArchives()->getCount(), 0u);
    // Built straight from account and path, without a lookup, to get an archive object for a
    // folder that is not there.
    CApiArchive missing(s.account, tree + QStringLiteral("\\gone"));
    EXPECT_EQ(missing.copyArchives()->getCount(), 0u);
}

TEST(ArchiveLists, ManySubArchivesAreReadPageByPage)
{
    DemoSession s;
    const QString many = s.personal() + QStringLiteral("\\many");
    ASSERT_GE(DevArchives::createArchive(s.store(), s.localOf(s.personal()), QStringLiteral("many")), 0);
    // Three digits with leading zeros make text order equal number order; without them "f10" would
    // sort before "f2".
    for (int i = 0; i < 95; ++i)
        ASSERT_GE(DevArchives::createArchive(s.store(), s.localOf(many), QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'))),
                  0);
    // At 40 numbers a page, 95 sub-archives take three pages: 40, 40 and 15. A lost or repeated
    // page would change the count.
    std::shared_ptr<CApiArchives> list = s.account->copyArchiveFromID(many)->copyArchives();
    ASSERT_EQ(list->getCount(), 95u);
    list->sort(false);
    EXPECT_EQ(list->copyItemAtIndex(0)->copyDisplayName(), QStringLiteral("f094"));
    EXPECT_EQ(list->copyItemAtIndex(94)->copyDisplayName(), QStringLiteral("f000"));
}

TEST(ArchiveLists, ItemListsHoldTheRecordNumbersOfTheArchive)
{
    DemoSession s;
    struct Case
    {
        const char* name;
        // At 40 numbers a page the counts cover no entry, one entry, exactly one full page, and
        // two full pages with 5 left over.
        int items;
    } cases[] = {{"empty", 0}, {"one", 1}, {"forty", 40}, {"pages", 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<CApiArchive> archive = s.archiveWithItems(QString::fromLatin1(c.name), c.items);
        ASSERT_NE(archive, nullptr);
        // The expected numbers are read directly from the store, past the client code, with 34 as
        // the record type of items.
        const std::vector<int32_t> stored = s.store().recordNumbers(s.localOf(archive->archivePath()), 34);
        // The type is kept and handed back, but it does not change which records are listed, not
        // even for the plain number 7.
        for (int32_t type : {int32_t(MAILITEMS_ALL), int32_t(MAILITEMS_SELECTION_2), int32_t(MAILITEMS_SELECTION_3), 7}) {
            CApiMailItems items(s.account, archive, type);
            EXPECT_EQ(items.type(), type);
            // Fatal on purpose: the loop below indexes the stored numbers with the list's count.
            ASSERT_EQ(items.getCount(), uint32_t(c.items));
            for (uint32_t i = 0; i < items.getCount(); ++i)
                EXPECT_EQ(items.recordNumberAtIndex(i), uint32_t(stored[i]));
        }
        std::unique_ptr<CApiMailItems> fromArchive = archive->copyMailItems();
        EXPECT_EQ(fromArchive->getCount(), uint32_t(c.items));
        // An index equal to the count gives null. For the empty archive that is index 0.
        EXPECT_EQ(fromArchive->copyItemAtIndex(fromArchive->getCount()), nullptr);
    }
    // The demo in-box, and an archive that does not exist.
    auto in = s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\in"));
    EXPECT_EQ(in->copyMailItems()->getCount(), 10u);
    auto missing = std::make_shared<CApiArchive>(s.account, s.personal() + QStringLiteral("\\gone"));
    EXPECT_EQ(missing->copyMailItems()->getCount(), 0u);
}

TEST(ArchiveLists, ItemsAreOpenedByTheirPlaceInTheList)
{
    DemoSession s;
    std::shared_ptr<CApiArchive> archive = s.archiveWithItems(QStringLiteral("items"), 45);
    std::unique_ptr<CApiMailItems> items = archive->copyMailItems();
    ASSERT_EQ(items->getCount(), 45u);
    // With pages of 40 these are the first item, the last of page one, the first of page two and
    // the last of all.
    for (uint32_t i : {0u, 39u, 40u, 44u}) {
        SCOPED_TRACE(i);
        std::shared_ptr<CApiMessageItem> item = items->copyItemAtIndex(i);
        ASSERT_NE(item, nullptr);
        // The list hands out the general item type; the cast shows that a record of the e-mail
        // kind is opened as a mail item.
        auto mail = std::dynamic_pointer_cast<CApiMailItem>(item);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(item->recordNo(), int32_t(items->recordNumberAtIndex(i)));
        QString subject;
        mail->getSubject(subject);
        EXPECT_EQ(subject, QStringLiteral("Item %1").arg(i));
    }
    EXPECT_EQ(items->copyItemAtIndex(45), nullptr);

    // A record that went away after the list was read cannot be opened.
    ASSERT_TRUE(s.store().deleteRecord(s.localOf(archive->archivePath()), 34, int32_t(items->recordNumberAtIndex(3))));
    EXPECT_EQ(items->copyItemAtIndex(3), nullptr);
    EXPECT_NE(items->copyItemAtIndex(4), nullptr);
}
