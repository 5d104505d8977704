// The news sources and the folders the loader reads, as the session builds them from the feed
// configuration on the development server, the feed icons and the icon passes.
#include "FeedFixture.h"
#include "Client/News/MakerSites.h"
#include "Common/Notification.h"
#include "Client/News/RSSSources.h"
#include "Common/ToolbarImage.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountFeeds.h"

#include <thread>

namespace {

using SourcesPtr = std::shared_ptr<CRSSSources>;
using ArchivesPtr = std::shared_ptr<CRSSSourceArchives>;

// Counts internal message 208 on the bus while it lives.
struct IconMessages
{
    // The lambda below captures this, so the struct must stay where it was built; this QObject
    // member already rules out copying and moving it.
    QObject context;
    int count = 0;
    IconMessages()
    {
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [this](const BusNotification& n) {
            // Only the form without a parameter counts; the same message sent with one is ignored.
            if (n.message() == JixMessage::FeedIconsLoaded && !n.hasParameter())
                ++count;
        });
    }
};

// An entry with nothing but a title, never saved to a server: enough to build sources for the list
// searches without a session.
std::shared_ptr<CRSSServerConfigEntry> entryTitled(const QString& title)
{
    auto e = std::make_shared<CRSSServerConfigEntry>();
    e->setTitle(title);
    return e;
}

}  // namespace

// Saves six entries whose ranks (3, 1, 2, 4, 0, 5) disagree with the order of saving. Sorting by
// rank would give Gamma, My inbox, Alpha; the expected result is Alpha, My inbox, Gamma, the order
// in which they were saved.
TEST(FeedSources, ListsFollowTheConfigurationInItsOrder)
{
    FeedSession f;
    f.skipFirstRun();
    const QString inBox = f.account().specialArchive(SpecialArchive::InBox);
    // Only Alpha's host gets a picture, so the one load covers both outcomes: a feed with its own
    // icon and, with Gamma, a feed that falls back to the news symbol.
    f.putIcon(QStringLiteral("www.alpha.example"));
    f.saveFeed(QStringLiteral("Alpha"), QStringLiteral("http://www.alpha.example/rss"), 3, TDGRSSREC::kHighPriority);
    f.saveFolder(QStringLiteral("My inbox"), inBox, 1);
    f.saveFeed(QStringLiteral("Off"), QStringLiteral("http://off.example/"), 2, TDGRSSREC::kDisabled);
    f.saveFolder(QStringLiteral("Off folder"), QStringLiteral("\\\\S\\QORVEL\\archive\\off"), 4, TDGRSSREC::kDisabled);
    f.saveFeed(QStringLiteral("Gamma"), QStringLiteral("gamma.example/feed"), 0);
    f.saveFeed(QStringLiteral("Gone"), QStringLiteral("http://gone.example/"), 5, TDGRSSREC::kDeleted);

    SourcesPtr sources;
    ArchivesPtr archives;
    // The true asks for a fresh build. With false, lists that already hold a source are handed out
    // again, as the reload test shows.
    f.account().feeds().loadRSSSources(sources, archives, true);
    ASSERT_TRUE(sources && archives);

    // The feeds folder comes first and is shared by the web feeds; the inbox is added by its
    // enabled folder entry. The disabled folder must leave no trace here either.
    ASSERT_EQ(archives->count(), 2);
    const auto feedsFolder = archives->objectAtIndex(0);
    EXPECT_EQ(feedsFolder->descriptor()->strArchivePath, f.account().specialArchive(SpecialArchive::Feeds));
    EXPECT_EQ(feedsFolder->descriptor()->saType, 34);
    EXPECT_FALSE(feedsFolder->isArchive());
    // The feeds folder belongs to no single source, so it names none. A folder entry is different:
    // its archive and its source refer to each other, which is checked further down.
    EXPECT_EQ(feedsFolder->source(), nullptr);
    const auto inBoxFolder = archives->objectAtIndex(1);
    EXPECT_EQ(inBoxFolder->descriptor()->strArchivePath, inBox);
    EXPECT_TRUE(inBoxFolder->isArchive());

    // Configuration order, not rank; disabled and unsubscribed entries give no source.
    ASSERT_EQ(sources->count(), 3);
    const auto alpha = sources->objectAtIndex(0);
    const auto folder = sources->objectAtIndex(1);
    const auto gamma = sources->objectAtIndex(2);
    EXPECT_EQ(alpha->title(), QStringLiteral("Alpha"));
    EXPECT_EQ(alpha->number(), 3);
    // The entry was saved with the priority flag alone, yet the source also carries kActivated.
    EXPECT_EQ(alpha->flags(), TDGRSSREC::kActivated | TDGRSSREC::kHighPriority);
    // Compares pointers, not paths: the source has to share the very descriptor held by the folder
    // list, not an equal copy.
    EXPECT_EQ(alpha->archiveDescriptor(), feedsFolder->descriptor());
    // 5 by 3 is the size of the picture that putIcon stores, so the size alone tells the host's
    // own icon from the general symbol. rssImage() is true only for a feed that still shows that
    // symbol, as Gamma does.
    EXPECT_EQ(alpha->getIcon().size(), QSize(5, 3));
    EXPECT_FALSE(alpha->rssImage());

    EXPECT_EQ(folder->title(), QStringLiteral("My inbox"));
    EXPECT_TRUE(folder->isArchive());
    EXPECT_EQ(folder->archiveDescriptor(), inBoxFolder->descriptor());
    EXPECT_EQ(inBoxFolder->source(), folder);
    EXPECT_FALSE(folder->tabImage().isNull());
    EXPECT_FALSE(folder->rssImage());
    EXPECT_TRUE(folder->getUrl().isEmpty());

    EXPECT_EQ(gamma->archiveDescriptor(), feedsFolder->descriptor());
    EXPECT_TRUE(gamma->rssImage());
    EXPECT_EQ(gamma->getIcon(), CImageToolbar::newSymbolImageFromIndex(CRSSSource::kNewsSymbolCell));
    EXPECT_EQ(gamma->tryCount(), 1);  // the saves asked for an icon pass, which counted it
}

// Covers the contract between loader and readers: a load with false may hand out the lists it has,
// a load with true replaces them by new objects. Lists already given out are never altered, so a
// reader can go on using them while a newer pair exists.
TEST(FeedSources, ReloadBuildsNewListsAndLeavesHandedOutOnesAlone)
{
    FeedSession f;
    f.skipFirstRun();
    SourcesPtr emptySources;
    ArchivesPtr emptyArchives;
    // Nothing is configured yet, but both pointers still come back set; callers get an empty
    // source list rather than null.
    f.account().feeds().loadRSSSources(emptySources, emptyArchives, false);
    EXPECT_EQ(emptySources->count(), 0);
    ASSERT_EQ(emptyArchives->count(), 1);  // the feeds folder, even without any entry
    // Without a source a load builds again, and the feeds folder is still there once.
    SourcesPtr sources;
    ArchivesPtr archives;
    f.account().feeds().loadRSSSources(sources, archives, false);
    EXPECT_EQ(archives->count(), 1);

    f.saveFeed(QStringLiteral("One"), QStringLiteral("http://one.example/"), 0);
    f.account().feeds().loadRSSSources(sources, archives, true);
    ASSERT_EQ(sources->count(), 1);
    SourcesPtr same;
    ArchivesPtr sameArchives;
    f.account().feeds().loadRSSSources(same, sameArchives, false);
    // The same objects, not equal ones: with one source present, the load without force does not
    // build again.
    EXPECT_EQ(same, sources);
    EXPECT_EQ(sameArchives, archives);

    f.saveFeed(QStringLiteral("Two"), QStringLiteral("http://two.example/"), 1);
    SourcesPtr fresh;
    ArchivesPtr freshArchives;
    f.account().feeds().loadRSSSources(fresh, freshArchives, true);
    // Both lists are replaced together, so a source and the folder it refers to come from the same
    // build.
    EXPECT_NE(fresh, sources);
    EXPECT_NE(freshArchives, archives);
    EXPECT_EQ(fresh->count(), 2);
    EXPECT_EQ(sources->count(), 1);  // what a reader holds stays as it was
    EXPECT_EQ(sources->objectAtIndex(0)->title(), QStringLiteral("One"));
}

// Follows two feeds through the passes. From a count of 0, the first pass only counts, the second
// fetches, and a feed that failed gets one more try in the third. Late finds its icon in the
// second pass; Never has none and uses up both tries.
TEST(FeedSources, IconPassesTryTwiceAndTellTheMainViewWhatStillWaits)
{
    FeedSession f;
    f.skipFirstRun();
    f.saveFeed(QStringLiteral("Late"), QStringLiteral("http://late.example/rss"), 0);
    f.saveFeed(QStringLiteral("Never"), QStringLiteral("http://never.example/rss"), 1);
    f.saveFolder(QStringLiteral("Folder"), f.account().specialArchive(SpecialArchive::InBox), 2);
    SourcesPtr sources;
    ArchivesPtr archives;
    f.account().feeds().loadRSSSources(sources, archives, true);
    // Saving marked the configuration changed: the build ran one pass, which fetches nothing.
    EXPECT_FALSE(f.account().feeds().isRSSDirty());
    const auto late = sources->objectAtIndex(0);
    const auto never = sources->objectAtIndex(1);
    EXPECT_EQ(late->tryCount(), 1);
    EXPECT_EQ(sources->objectAtIndex(2)->tryCount(), 0);  // a folder has no icon to wait for

    // Set up only now, so messages from the saves and the build above are not counted.
    IconMessages messages;
    f.putIcon(QStringLiteral("late.example"));
    // No main view: nothing is posted, though both feeds still wait.
    late->setTryCount(0);
    // The build's own pass had brought both counts to 1; back at 0, the next pass is a first one
    // again.
    never->setTryCount(0);
    // False here does not mean that no feed waits: without a main view the pass has nobody to
    // report to.
    EXPECT_FALSE(f.account().feeds().checkRSSIcons());
    EXPECT_TRUE(late->rssImage());  // a pass with try count 0 does not fetch
    EXPECT_EQ(messages.count, 0);

    QObject mainView;
    f.account().feeds().setMainViewHook([&mainView] { return &mainView; });
    // True because Never still has a try left after this pass.
    EXPECT_TRUE(f.account().feeds().checkRSSIcons());
    EXPECT_FALSE(late->rssImage());
    EXPECT_EQ(late->getIcon().size(), QSize(5, 3));
    // Not a number of passes, since only two have run since the reset to 0: a successful fetch
    // sets the count to 4.
    EXPECT_EQ(late->tryCount(), 4);
    // A failed try keeps the news symbol.
    EXPECT_TRUE(never->rssImage());
    EXPECT_EQ(never->getIcon(), CImageToolbar::newSymbolImageFromIndex(CRSSSource::kNewsSymbolCell));
    EXPECT_EQ(messages.count, 1);

    // Never's second and last try. The message is still posted for this pass, while the false
    // result says that no feed is left waiting.
    EXPECT_FALSE(f.account().feeds().checkRSSIcons());
    EXPECT_EQ(messages.count, 2);
    // Three passes since the reset to 0, one step for each.
    EXPECT_EQ(never->tryCount(), 3);

    // After two tries the feed is left alone, and nothing counts as waiting any more.
    f.putIcon(QStringLiteral("never.example"));
    // The picture exists by now, so only the count of 3 keeps the pass from fetching it.
    EXPECT_FALSE(f.account().feeds().checkRSSIcons());
    EXPECT_TRUE(never->rssImage());
    EXPECT_EQ(messages.count, 2);
    // The hook refers to the local mainView, which is destroyed before the session f; left in
    // place, it would return a dangling pointer during the session's teardown.
    f.account().feeds().setMainViewHook(nullptr);
}

TEST(FeedSources, IconFilesAreNamedAfterTheHost)
{
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://www.news.example.com/rss.xml", "www.news.example.com"},
        {"https://user@Host.Example:8443/feed", "host.example"},
        {"news.example.com/feed.xml", "news.example.com"},
        {"news.example.com:8080/feed", "news.example.com"},
        {"plain", "plain"},
        {"", ""},
        // Names that would reach outside the folder or name several files give no file.
        {"..\\..\\secret/x", ""},
        {"../x", ""},
        {"a*b/x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRSSSource::iconFileName(QString::fromLatin1(c.url)), QString::fromLatin1(c.name)) << c.url;
}

TEST(FeedSources, IconsComeFromTheServersFeedIconFolder)
{
    FeedSession f;
    // Each file has its own colour, so the first pixel later tells which file a source took.
    f.putIcon(MakerSites::kNewsHost, Qt::blue);
    f.putIcon(QStringLiteral("www.host.example"), Qt::green);
    f.putIcon(QStringLiteral("bare.example"), Qt::yellow);
    // A file that exists but holds no picture must count as a failure, just like a missing one.
    f.s.putServerFile(QStringLiteral("SYSTEM/PATH131/empty.example.ico"), QByteArray());
    // Addresses that begin with this one, in either case, take the icon stored under kNewsHost
    // instead of one named after their own host.
    const QString community = MakerSites::kCommunityWebAddress;
    const struct
    {
        QString url;
        bool loaded;
        QColor colour;
    } cases[] = {
        {community + QStringLiteral("rssEng.asp"), true, Qt::blue},  // the maker's own icon
        {community.toUpper() + QStringLiteral("X"), true, Qt::blue},
        {community.chopped(1), false, {}},  // shorter than the community address: its host's file
        {QStringLiteral("http://www.host.example/a/b"), true, Qt::green},
        {QStringLiteral("bare.example/rss"), true, Qt::yellow},
        {QStringLiteral("http://missing.example/"), false, {}},
        {QStringLiteral("http://empty.example/"), false, {}},
    };
    for (const auto& c : cases) {
        CRSSSource source;
        EXPECT_EQ(source.setIconPath(c.url, &f.account()), c.loaded) << c.url.toStdString();
        // After a failure the icon stays null: setIconPath does not put in the news symbol that
        // the loaded lists show.
        EXPECT_EQ(source.getIcon().isNull(), !c.loaded) << c.url.toStdString();
        if (c.loaded) {
            EXPECT_EQ(source.getIcon().pixelColor(0, 0), c.colour) << c.url.toStdString();
        }
    }
    CRSSSource offline;
    // Without an account there is no server to read from; the call reports failure although the
    // host has an icon.
    EXPECT_FALSE(offline.setIconPath(QStringLiteral("http://www.host.example/"), nullptr));
}

TEST(FeedSources, ListSearchesIgnoreCaseAndTakeTheFirst)
{
    CRSSSources sources;
    auto first = std::make_shared<CRSSSource>(*entryTitled(QStringLiteral("Daily News")), nullptr);
    auto second = std::make_shared<CRSSSource>(*entryTitled(QStringLiteral("DAILY NEWS")), nullptr);
    auto folder = std::make_shared<CRSSSource>(*entryTitled(QStringLiteral("Folder")), nullptr);
    const auto path = std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{QStringLiteral("\\\\S\\Q\\Folder"), 34});
    folder->setArchiveDescriptor(path);
    sources.addObject(first);
    sources.addObject(second);
    // addObject returns the new count, not the index of the added source.
    EXPECT_EQ(sources.addObject(folder), 3);
    // Both news titles match when case is ignored, so this also fixes that the earlier entry wins.
    EXPECT_EQ(sources.searchFeed(QStringLiteral("daily news")), first);
    EXPECT_EQ(sources.searchFeed(QStringLiteral("Weekly")), nullptr);
    EXPECT_EQ(sources.findByArchive(QStringLiteral("\\\\s\\q\\FOLDER")), folder);
    EXPECT_TRUE(CRSSSources::blockTestingForTitle(QStringLiteral("folder"))(*folder));

    CRSSSourceArchives archives;
    archives.addObject(std::make_shared<CRSSSourceArchive>(path, true));
    EXPECT_EQ(archives.getArchiveObject(QStringLiteral("\\\\S\\q\\folder"))->descriptor(), path);
    EXPECT_EQ(archives.getArchiveObject(QStringLiteral("\\\\S\\q\\other")), nullptr);
    // The list holds one folder, so index 1 is just past the end and gives null instead of
    // failing.
    EXPECT_EQ(archives.objectAtIndex(1), nullptr);
}

// Runs a forced load on a second thread while the main thread loads too. Each thread fills its own
// pair of pointers, so the session's lists are all they share, and the loader's pair is read only
// after join.
TEST(FeedSources, TheLoaderThreadBuildsTheLists)
{
    FeedSession f;
    f.skipFirstRun();
    f.putIcon(QStringLiteral("icon.example"));
    f.saveFeed(QStringLiteral("Feed"), QStringLiteral("http://icon.example/"), 0);
    f.saveFeed(QStringLiteral("Plain"), QStringLiteral("http://plain.example/"), 1);
    f.saveFolder(QStringLiteral("Folder"), f.account().specialArchive(SpecialArchive::InBox), 2);
    SourcesPtr sources;
    ArchivesPtr archives;
    std::thread loader([&] { f.account().feeds().loadRSSSources(sources, archives, true); });
    // The main thread reads what the session handed out before, meanwhile.
    SourcesPtr earlier;
    ArchivesPtr earlierArchives;
    // Either thread may come first. If nothing usable was handed out yet, this call builds lists
    // itself, so only their presence can be checked, not their content.
    f.account().feeds().loadRSSSources(earlier, earlierArchives, false);
    loader.join();
    EXPECT_TRUE(earlier && earlierArchives);
    ASSERT_EQ(sources->count(), 3);
    // These three checks cover the images made off the main thread: a fetched icon, the news
    // symbol and a folder's tab image.
    EXPECT_FALSE(sources->objectAtIndex(0)->getIcon().isNull());
    EXPECT_TRUE(sources->objectAtIndex(1)->rssImage());
    EXPECT_FALSE(sources->objectAtIndex(2)->tabImage().isNull());
    EXPECT_EQ(archives->count(), 2);
}
