// The news-feed configuration record, its entry and the list's ordering, without a server.
#include "Client/News/MakerSites.h"
#include "Client/News/RSSRecord.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Client/News/RSSServerConfiguration.h"
#include "Platform/WireBytes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks three layers from the bottom up: the flat 1024-byte record, the entry that wraps one
// record, and the list that ranks, sorts and searches entries. The record's setters write straight
// into its bytes, so the tests set a field and then look at the raw bytes, through this helper or
// the wire readers, as well as at the getter. The entry tests rely on that layout for status,
// position and name, and the list tests rely on the entries' rank, address and path.
QByteArray area(const TDGRSSREC& rec, size_t offset, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(rec.bytes() + offset), qsizetype(size));
}

// Makes both list members and search keys; the list takes entries as shared pointers, so a test
// can keep its own hold on one it added.
std::shared_ptr<CRSSServerConfigEntry> ranked(uint16_t rank, const QString& title = QString())
{
    auto e = std::make_shared<CRSSServerConfigEntry>();
    e->setRank(rank);
    e->setTitle(title);
    return e;
}

}  // namespace

TEST(FeedRecord, FieldsSitAtTheirOffsets)
{
    TDGRSSREC rec;
    // The tagged texts take 800 bytes from offset 126, which ends at 926; the 98 bytes from there
    // to 1024 stay zero, as checked below.
    static_assert(TDGRSSREC::kSize == 1024 && TDGRSSREC::kTextOffset + TDGRSSREC::kTextSize == 926);
    rec.setStatus(0x1234);
    rec.setName(QStringLiteral("Ab"));
    rec.setUID(0x0A0B0C0D);
    rec.setRecNo(-1);
    rec.setType(-2);
    rec.setNo(0xBEEF);
    rec.setTagText(TDGRSSREC::kTagUrl, QStringLiteral("u"));
    const uint8_t* b = rec.bytes();
    EXPECT_EQ(wire::u16(b, 0), 0x1234);
    // The length is given because the expected bytes hold a zero, at which a plain literal would
    // end.
    EXPECT_EQ(area(rec, 2, 3), QByteArray("Ab\0", 3));
    EXPECT_EQ(wire::u32(b, 102), 0x0A0B0C0Du);
    // Negative numbers are stored in two's complement: RecNo -1 fills four bytes with 0xFF, and
    // Type -2 is the single byte 0xFE. The copy below must read that byte as signed, or it would
    // give 254.
    EXPECT_EQ(wire::u32(b, 106), 0xFFFFFFFFu);
    EXPECT_EQ(b[110], 0xFE);
    EXPECT_EQ(wire::u16(b, 111), 0xBEEF);  // unaligned, right after Type
    EXPECT_EQ(b[113], 0);
    // The tagged list: a leading zero, then tag, text, zero; a zero tag ends it.
    EXPECT_EQ(area(rec, 126, 5), QByteArray("\0\x01u\0\0", 5));
    EXPECT_EQ(area(rec, 926, 98), QByteArray(98, '\0'));

    const TDGRSSREC copy(rec.span());
    EXPECT_EQ(copy.No(), 0xBEEF);
    EXPECT_EQ(copy.Type(), -2);
    EXPECT_EQ(copy.RecNo(), -1);
}

TEST(FeedRecord, NameIsAServerTextOfAtMost99Bytes)
{
    TDGRSSREC rec;
    rec.setName(QStringLiteral("Müller"));
    // The name starts at offset 2, so its second letter is byte 3.
    EXPECT_EQ(uint8_t(rec.bytes()[3]), 0x81);  // code page 850
    EXPECT_EQ(rec.name(), QStringLiteral("Müller"));

    rec.setName(QString(150, QLatin1Char('x')));
    EXPECT_EQ(rec.name(), QString(99, QLatin1Char('x')));
    // The field has 100 bytes, and a written name leaves the last one, at offset 101, for the
    // terminating zero.
    EXPECT_EQ(rec.bytes()[2 + 99], 0);

    // A damaged name without terminator is read to the end of its field, not beyond.
    std::fill(rec.bytes() + 2, rec.bytes() + 102, uint8_t('y'));
    // The UID follows the name directly at offset 102. Filled with 'A' bytes it holds no zero, so
    // a read past the field would show up as letters after the last 'y'.
    rec.setUID(0x41414141);
    EXPECT_EQ(rec.name(), QString(100, QLatin1Char('y')));
}

TEST(FeedRecord, TaggedTextsReplaceCutAndStayInsideTheArea)
{
    TDGRSSREC rec;
    rec.setTagText(TDGRSSREC::kTagUrl, QStringLiteral("http://a.example/rss"));
    rec.setTagText(TDGRSSREC::kTagArchivePath, QStringLiteral("\\\\S\\QORVEL\\archive\\x"));
    // The new address is shorter than the old one, 17 characters against 20, and the path stored
    // in between must survive the replacement.
    rec.setTagText(TDGRSSREC::kTagUrl, QStringLiteral("http://b.example/"));
    EXPECT_EQ(rec.tagText(TDGRSSREC::kTagUrl), QStringLiteral("http://b.example/"));
    EXPECT_EQ(rec.tagText(TDGRSSREC::kTagArchivePath), QStringLiteral("\\\\S\\QORVEL\\archive\\x"));
    EXPECT_EQ(rec.tagText(9), QString());

    rec.setTagText(TDGRSSREC::kTagUrl, QString(400, QLatin1Char('u')));
    EXPECT_EQ(rec.tagText(TDGRSSREC::kTagUrl), QString(250, QLatin1Char('u')));

    // Three long texts and the path fill 780 of the 800 bytes; one more is left out, not cut.
    rec.setTagText(3, QString(250, QLatin1Char('c')));
    rec.setTagText(4, QString(250, QLatin1Char('d')));
    // Each text costs its length plus a tag and a zero. In use are 1 leading zero, 3 * 252, 22 for
    // the path and 1 end tag, together 780; this one needs 32 more, which makes 812.
    rec.setTagText(5, QString(30, QLatin1Char('e')));
    EXPECT_EQ(rec.tagText(4), QString(250, QLatin1Char('d')));
    EXPECT_EQ(rec.tagText(5), QString());

    // A list without end is read up to the area's last two bytes, which count as zero.
    TDGRSSREC damaged;
    std::fill(damaged.bytes() + 126, damaged.bytes() + 926, uint8_t(7));
    damaged.bytes()[126] = 0;
    damaged.bytes()[127] = TDGRSSREC::kTagUrl;
    // The text starts at 128 and ends before 924, which gives 796 bytes: the limit of 250 holds
    // for writing, not for reading.
    EXPECT_EQ(damaged.tagBytes(TDGRSSREC::kTagUrl), QByteArray(796, '\x07'));
    EXPECT_EQ(damaged.bytes()[924], 7);  // reading leaves the record as it was
}

TEST(FeedRecord, PriorityLevelFromTheStatusBits)
{
    // Bit 0x40 wins over 0x20 when both are set, neither means level 1, and the low bits do not
    // count.
    const struct
    {
        uint16_t status;
        int level;
    } cases[] = {{0, 1}, {0x20, 2}, {0x40, 0}, {0x60, 0}, {0x0F, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(TDGRSSREC::priorityLevel(c.status), c.level) << c.status;
}

TEST(FeedEntry, NewAndReadEntriesStartAsTheirRecordSays)
{
    const CRSSServerConfigEntry made;
    // An entry without a record yet has position -1.
    EXPECT_EQ(made.getRecNo(), -1);
    EXPECT_EQ(made.getStatus(), TDGRSSREC::kActivated);
    EXPECT_FALSE(made.subscribed());
    EXPECT_EQ(area(made.record(), 2, 100), QByteArray(100, '\0'));

    TDGRSSREC rec;
    rec.setStatus(TDGRSSREC::kDisabled | TDGRSSREC::kHideVisited);
    rec.setRecNo(7);
    const CRSSServerConfigEntry read(rec.span());
    // An entry built from a record counts as subscribed even when it is disabled; the two states
    // are independent.
    EXPECT_TRUE(read.subscribed());
    EXPECT_EQ(read.getRecNo(), 7);
    EXPECT_TRUE(read.getDisabled());
    EXPECT_FALSE(read.isHideVisited());  // the stored bit never hides anything
    EXPECT_EQ(read.genre(), 0);
    EXPECT_FALSE(read.inList());
}

TEST(FeedEntry, StatusBitsAndFolderPath)
{
    CRSSServerConfigEntry e;
    e.setArchivePath(QStringLiteral("\\\\S\\QORVEL\\archive\\common"));
    // Setting a path also sets the kArchive bit, with no call of setIsArchive().
    EXPECT_TRUE(e.isArchive());
    EXPECT_EQ(e.getArchivePath(), QStringLiteral("\\\\S\\QORVEL\\archive\\common"));
    e.setDisabled(true);
    e.setDeleted();
    e.setIsHideVisited(true);
    // The whole status is compared, so a setter that disturbed another one's bit would fail here.
    // Switching off leaves kActivated set.
    EXPECT_EQ(e.getStatus(), TDGRSSREC::kActivated | TDGRSSREC::kArchive | TDGRSSREC::kDisabled | TDGRSSREC::kDeleted
                                 | TDGRSSREC::kHideVisited);
    e.resetDeleted();
    e.setIsArchive(false);
    e.setDisabled(false);
    EXPECT_EQ(e.getStatus(), TDGRSSREC::kActivated | TDGRSSREC::kHideVisited);
    e.setUrl(QStringLiteral("http://news.example/feed"));
    EXPECT_EQ(e.getUrlChar(), QByteArray("http://news.example/feed"));
}

TEST(FeedEntry, GenreLanguageAndDescriptionTexts)
{
    CRSSServerConfigEntry e;
    // Bits 8 and 20 together give one word, bits 0 and 13 give two joined by a comma, and bit 40
    // has no text. The cast is needed because shifting a plain int by 40 is undefined.
    const struct
    {
        int64_t genre;
        const char* text;
    } genres[] = {
        {(1 << 8) | (1 << 20), "News"},
        {(1 << 0) | (1 << 13), "Business, Sports"},
        {int64_t(1) << 40, ""},
        {0, ""},
    };
    for (const auto& g : genres) {
        e.setGenre(g.genre);
        EXPECT_EQ(e.getGenreText(), QString::fromLatin1(g.text)) << g.genre;
    }
    e.setArchivePath(QStringLiteral("x"));
    // The genre is 0 after the loop, so this text comes from the entry being a folder.
    EXPECT_EQ(e.getGenreText(), QStringLiteral("Folder"));

    e.setStrLanguage(QStringLiteral("ger"));
    EXPECT_EQ(e.getLanguageText(), QStringLiteral("German"));
    e.setStrLanguage(QStringLiteral("XX"));
    EXPECT_EQ(e.getLanguageText(), QString());

    // The text ends at the first carriage return or line feed, whichever comes first; a leading
    // break gives an empty description, not the next line.
    const struct
    {
        const char* quickInfo;
        const char* first;
    } lines[] = {{"One\r\nTwo", "One"}, {"One\nTwo\rThree", "One"}, {"Whole", "Whole"}, {"\nx", ""}};
    for (const auto& l : lines) {
        e.setStrQuickInfo(QString::fromLatin1(l.quickInfo));
        EXPECT_EQ(e.getDescription(), QString::fromLatin1(l.first)) << l.quickInfo;
    }
}

TEST(FeedConfiguration, RanksSortAndSearch)
{
    CRSSServerConfiguration list;
    CRSSServerConfigEntry fresh;
    list.calculateRank(fresh);
    // An empty list gives rank 1, not 0.
    EXPECT_EQ(fresh.getRank(), 1);

    list.addObject(ranked(5, QStringLiteral("five")));
    list.addObject(ranked(65535, QStringLiteral("top")));
    list.addObject(ranked(0, QStringLiteral("zero")));
    list.calculateRank(fresh);
    // The entry added last has rank 0, so this result also shows that the highest rank counts and
    // not the last one.
    EXPECT_EQ(fresh.getRank(), 0);  // one above 65535 in 16 bits

    list.sort();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.objectAtIndex(0)->getTitle(), QStringLiteral("zero"));
    EXPECT_EQ(list.objectAtIndex(2)->getTitle(), QStringLiteral("top"));
    // An index past the end gives null.
    EXPECT_EQ(list.objectAtIndex(3), nullptr);

    const auto key = ranked(5);
    // The key has no title; the comparison function looks at the rank alone.
    EXPECT_EQ(list.find(*key, &CRSSServerConfiguration::compareConfigRank)->getTitle(), QStringLiteral("five"));
    EXPECT_EQ(list.find(*ranked(6), &CRSSServerConfiguration::compareConfigRank), nullptr);
    // The list was sorted above, so rank 3 goes between 0 and 5, and the result is its index.
    EXPECT_EQ(list.addSortedObject(ranked(3, QStringLiteral("three")), &CRSSServerConfiguration::compareConfigRank), 1);

    auto feed = ranked(9);
    feed->setUrl(QStringLiteral("HTTP://Feed.Example/rss"));
    feed->setArchivePath(QStringLiteral("\\\\S\\Folder"));
    // Added at the end although rank 9 belongs before 65535; the searches by address and path do
    // not need a sorted list.
    list.addObject(feed);
    EXPECT_EQ(list.findConfigurationByUrl(QStringLiteral("http://feed.example/RSS")), feed);
    EXPECT_EQ(list.findConfigurationByArchive(QStringLiteral("\\\\s\\folder")), feed);
    // The whole address has to match; a mere beginning of it is not enough.
    EXPECT_EQ(list.findConfigurationByUrl(QStringLiteral("http://feed.example/")), nullptr);
}

TEST(FeedConfiguration, MakerFeedFollowsTheFirstLanguage)
{
    const QString german = QStringLiteral("http://") + MakerSites::kNewsHost + MakerSites::kGermanFeedPath;
    const QString english = QStringLiteral("http://") + MakerSites::kNewsHost + MakerSites::kEnglishFeedPath;
    // Only the exact text "de" selects the German feed; a region suffix or capitals lead to the
    // English one. The rows refer to the two strings above, which must outlive the table.
    const struct
    {
        const char* language;
        const QString& address;
    } cases[] = {{"de", german}, {"de-DE", english}, {"DE", english}, {"en", english}, {"", english}};
    for (const auto& c : cases)
        EXPECT_EQ(CRSSServerConfiguration::makerFeedAddress(QString::fromLatin1(c.language)), c.address) << c.language;

    // Recognition is wider than the choice above: it ignores case and accepts the community host
    // too, but anything appended to the address makes it a different one.
    EXPECT_TRUE(CRSSServerConfiguration::isMakerFeedAddress(german.toUpper()));
    EXPECT_TRUE(CRSSServerConfiguration::isMakerFeedAddress(QStringLiteral("http://") + MakerSites::kCommunityHost
                                                            + MakerSites::kEnglishFeedPath));
    EXPECT_FALSE(CRSSServerConfiguration::isMakerFeedAddress(german + QStringLiteral("?x")));
}
