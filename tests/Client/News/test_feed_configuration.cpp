// The news-feed configuration on the development server: entries saved and read back, the
// activated bit, and the first-run defaults.
#include "FeedFixture.h"
#include "Client/News/MakerSites.h"
#include "Platform/WireBytes.h"
#include "Client/AccountFeeds.h"

#include <array>

namespace {

// Drives the feed list and its entries through a session's account, so that a save reaches the
// server's record and a later read() or getRSSSysRec() shows what was stored. Tests that place
// records themselves call skipFirstRun() before their first save, while the first-run tests let
// read() add its default entries. This helper turns a list into "rank:title" texts, which checks
// order, ranks and titles in one comparison. It sorts the list it is given, so indexes used
// afterwards follow the ranks and no longer the record positions.
QStringList titlesByRank(CRSSServerConfiguration& list)
{
    list.sort();
    QStringList titles;
    for (int i = 0; i < list.count(); ++i)
        titles << QStringLiteral("%1:%2").arg(list.objectAtIndex(i)->getRank()).arg(list.objectAtIndex(i)->getTitle());
    return titles;
}

}  // namespace

TEST(FeedConfigurationServer, SavedEntriesComeBackWithTheirPositionsAndSaveInPlace)
{
    FeedSession f;
    f.skipFirstRun();
    // Ranks 2, 0, 1 go with record positions 0, 1, 2, so a mix-up of the two numbers cannot pass
    // unseen.
    const auto b = f.saveFeed(QStringLiteral("B"), QStringLiteral("http://b.example/rss"), 2);
    const auto a = f.saveFeed(QStringLiteral("A"), QStringLiteral("http://a.example/rss"), 0);
    const auto c = f.saveFolder(QStringLiteral("C"), QStringLiteral("\\\\S\\QORVEL\\archive\\c"), 1);
    // Each new record keeps the position the server gave it.
    EXPECT_EQ(b->getRecNo(), 0);
    EXPECT_EQ(a->getRecNo(), 1);
    EXPECT_EQ(c->getRecNo(), 2);

    // A second save of the same entry changes its record, it does not overwrite record 0.
    a->setTitle(QStringLiteral("A2"));
    ASSERT_TRUE(a->save(&f.account()));
    EXPECT_EQ(a->getRecNo(), 1);

    CRSSServerConfiguration list;
    list.read(&f.account());
    ASSERT_EQ(list.count(), 3);
    // This loop has to run before titlesByRank() below: as read, entry i is record i, but after
    // the sort index 0 holds A2 from record 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.objectAtIndex(i)->getRecNo(), i);
        EXPECT_EQ(list.objectAtIndex(i)->record().UID(), SessionServer::kAnnaId);
        EXPECT_TRUE(list.objectAtIndex(i)->subscribed());
    }
    EXPECT_EQ(titlesByRank(list), (QStringList{QStringLiteral("0:A2"), QStringLiteral("1:C"), QStringLiteral("2:B")}));
    // Sorted, index 1 is the folder C with rank 1; its path was saved in other letter case, which
    // the search ignores.
    EXPECT_EQ(list.findConfigurationByArchive(QStringLiteral("\\\\s\\qorvel\\ARCHIVE\\C")), list.objectAtIndex(1));

    // Each user has a configuration of their own.
    CAccount bernd;
    bernd.setServerPort(f.s.ts.port());
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(bernd.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet));
    std::array<uint8_t, TDGRSSREC::kSize> record;
    // Anna has a record 0 by now, so a success here would mean that bernd reads her records.
    EXPECT_FALSE(bernd.feeds().getRSSSysRec(0, record));
}

TEST(FeedConfigurationServer, ActivatedBitOnlyForEntriesSwitchedOn)
{
    // The first row goes from kDisabled to kActivated by switching on; the second stays 0, so
    // save() must not set the bit on an entry that was already on when read.
    const struct
    {
        uint16_t stored;
        bool disableBeforeSave;
        uint16_t saved;
    } cases[] = {
        {TDGRSSREC::kDisabled, false, TDGRSSREC::kActivated},  // was off, now on
        {0, false, 0},                                           // on before and after: kept as it was
        {TDGRSSREC::kDisabled, true, TDGRSSREC::kDisabled},      // still off
    };
    FeedSession f;
    f.skipFirstRun();
    for (const auto& c : cases) {
        TDGRSSREC rec;
        rec.setStatus(c.stored);
        rec.setName(QStringLiteral("x"));
        // The record is written directly, as a newly made entry would start with kActivated
        // instead of the status under test. Position -1 asks for a new record, and the result is
        // where it went.
        const int32_t position = f.account().feeds().setRSSSysRec(-1, rec.span());
        ASSERT_GE(position, 0);
        std::array<uint8_t, TDGRSSREC::kSize> bytes;
        ASSERT_TRUE(f.account().feeds().getRSSSysRec(position, bytes));
        CRSSServerConfigEntry entry(bytes);
        entry.setDisabled(c.disableBeforeSave);
        ASSERT_TRUE(entry.save(&f.account()));
        EXPECT_EQ(entry.getRecNo(), position);
        // Read again from the server, because the entry's own status would not prove what was
        // stored.
        ASSERT_TRUE(f.account().feeds().getRSSSysRec(position, bytes));
        EXPECT_EQ(wire::u16(bytes.data(), 0), c.saved) << c.stored << c.disableBeforeSave;
    }
}

TEST(FeedConfigurationServer, FirstRunAddsTheInBoxAndTheMakersFeedOnce)
{
    FeedSession f;
    // Without a session nothing is read and the markers stay for a read that can store.
    CAccount offline;
    CRSSServerConfiguration nothing;
    nothing.read(&offline, QStringLiteral("de"));
    EXPECT_EQ(nothing.count(), 0);
    EXPECT_EQ(GetProfileInt32(CRSSServerConfiguration::kFirstRunSection, CRSSServerConfiguration::kFirstRunKey, 1), 1);

    CRSSServerConfiguration list;
    list.read(&f.account(), QStringLiteral("de"));
    ASSERT_EQ(list.count(), 2);
    list.sort();
    const auto inBox = list.objectAtIndex(0);
    const auto maker = list.objectAtIndex(1);
    EXPECT_EQ(inBox->getRank(), 0);
    EXPECT_EQ(inBox->getTitle(), QStringLiteral("Inbox"));
    EXPECT_EQ(inBox->getArchivePath(), f.account().specialArchive(SpecialArchive::InBox));
    EXPECT_EQ(inBox->getStatus(), TDGRSSREC::kArchive | TDGRSSREC::kActivated);
    EXPECT_EQ(maker->getRank(), 1);
    EXPECT_EQ(maker->getTitle(), MakerSites::kFeedTitle);
    EXPECT_EQ(maker->getUrl(), QStringLiteral("http://") + MakerSites::kNewsHost + MakerSites::kGermanFeedPath);
    EXPECT_EQ(maker->getStatus(), TDGRSSREC::kActivated);
    // The default is 1, so a 0 can only come from a stored marker. The in-box marker below works
    // the other way round, with default 0, and is kept under the server's name.
    EXPECT_EQ(GetProfileInt32(CRSSServerConfiguration::kFirstRunSection, CRSSServerConfiguration::kFirstRunKey, 1), 0);
    EXPECT_EQ(GetServerProfileInt32("", f.account().getServerName(), CRSSServerConfiguration::kInBoxAddedKey, 0), 1);

    list.read(&f.account(), QStringLiteral("de"));
    EXPECT_EQ(list.count(), 2);
    // An entry the user removes later is not added again.
    list.objectAtIndex(0)->setDisabled(true);
    ASSERT_TRUE(list.objectAtIndex(0)->save(&f.account()));
    list.read(&f.account(), QStringLiteral("de"));
    EXPECT_EQ(list.count(), 2);
}

TEST(FeedConfigurationServer, FirstRunMovesExistingEntriesDownAndKnowsTheMakersFeedInAnyCase)
{
    FeedSession f;
    // For "en" the first run would add the address on kNewsHost; this one has kCommunityHost and
    // capitals, and still counts as the maker's feed.
    const QString known = (QStringLiteral("http://") + MakerSites::kCommunityHost + MakerSites::kEnglishFeedPath).toUpper();
    f.saveFeed(QStringLiteral("Known"), known, 0);
    f.saveFeed(QStringLiteral("Other"), QStringLiteral("http://other.example/rss"), 1);

    CRSSServerConfiguration list;
    list.read(&f.account(), QStringLiteral("en"));
    // No second maker feed, but the in-box at the top; the entries there before keep their texts.
    EXPECT_EQ(titlesByRank(list),
              (QStringList{QStringLiteral("0:Inbox"), QStringLiteral("1:Known"), QStringLiteral("2:Other")}));
    EXPECT_EQ(list.findConfigurationByUrl(known)->getTitle(), QStringLiteral("Known"));
    EXPECT_EQ(list.findConfigurationByUrl(QStringLiteral("http://other.example/rss"))->getTitle(), QStringLiteral("Other"));
    // The marker is cleared even though no maker's feed had to be added.
    EXPECT_EQ(GetProfileInt32(CRSSServerConfiguration::kFirstRunSection, CRSSServerConfiguration::kFirstRunKey, 1), 0);
}
