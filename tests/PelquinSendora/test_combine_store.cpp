// Print jobs put aside: merging a job into the combine store, the store's file in the user's private
// folder (written in one step, read back, refused when it is not the user's own), and the progress
// window of the page preview.
#include "Common/Notification.h"
#include "PelquinSendora/CombineStore.h"
#include "PelquinSendora/ConvertProgressController.h"
#include "PelquinSendora/FaxPreview.h"
#include "QVAPI/items/PrintCommand.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a job in memory and creates none of the files it names, so the merge has to work from the
// lists alone. The first arg() replaces every %1 and the second fills in %2: job a with 2 pages
// lists newTiffa-0.pcx and newTiffa-1.pcx. Command pages count from 0 within the job.
PrintJob job(const QString& name, int pages, const QList<std::pair<const char*, int32_t>>& commands)
{
    PrintJob out;
    out.path = QStringLiteral("/run/user/1000/sendora-%1/%1.plist").arg(name);
    for (int i = 0; i < pages; ++i)
        out.pictureList += QStringLiteral("/run/user/1000/sendora-%1/newTiff%1-%2.pcx").arg(name).arg(i);
    for (const auto& [text, page] : commands)
        out.commands += PrintCommand(QString::fromUtf8(text), QRectF(72, 700, 80, 12), page).archivedData();
    out.entries.insert(QStringLiteral("TITLE"), name);
    return out;
}

// Unpacks the archived commands so that tests can compare text and page. Archives that cannot be
// read are skipped silently, so a test that cares about them has to check commands.size() as well.
QList<std::pair<QString, int32_t>> commandsOf(const PrintJob& job)
{
    QList<std::pair<QString, int32_t>> out;
    for (const QByteArray& data : job.commands)
        if (const auto c = PrintCommand::unarchive(data))
            out += {c->cmdStr(), c->cmdPage()};
    return out;
}

// Points XDG_RUNTIME_DIR at a temporary folder for as long as the object lives, so it has to be
// declared before the first call of storePath(). The destructor body runs before dir is destroyed,
// so the variable is gone before the folder is.
struct PrivateRuntime
{
    QTemporaryDir dir;
    PrivateRuntime() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path())); }
    ~PrivateRuntime() { qunsetenv("XDG_RUNTIME_DIR"); }
};

}  // namespace

TEST(CombineStore, MergingAppendsPagesAndMovesCommandsOnByThePagesBefore)
{
    const PrintJob a = job(QStringLiteral("a"), 2, {{"GRAFIK A.PCX 1,2", 1}});
    const PrintJob b = job(QStringLiteral("b"), 3, {{"NUMMER 0123", 0}, {"GRAFIK B.PCX 3,4", 2}});
    const PrintJob c = job(QStringLiteral("c"), 1, {{"GRAFIK C.PCX 5,6", 0}});

    // An empty store takes the first job over whole.
    PrintJob store;
    EXPECT_FALSE(CombineStore::holdsJob(store));
    CombineStore::mergeIntoSendDict(store, a);
    EXPECT_TRUE(CombineStore::holdsJob(store));
    EXPECT_EQ(store.pictureList, a.pictureList);
    EXPECT_EQ(store.commands, a.commands);
    EXPECT_EQ(store.entries.value(QStringLiteral("TITLE")).toString(), QStringLiteral("a"));
    EXPECT_EQ(CombineStore::combinedJobLists(store), QStringList{a.path});

    CombineStore::mergeIntoSendDict(store, b);
    CombineStore::mergeIntoSendDict(store, c);
    EXPECT_EQ(store.pictureList, a.pictureList + b.pictureList + c.pictureList);
    // Each page index moves on by the pages already in the store: b comes after 2 pages, so its 0
    // and 2 become 2 and 4; c comes after 2 + 3 = 5 pages, so its 0 becomes 5.
    EXPECT_EQ(commandsOf(store), (QList<std::pair<QString, int32_t>>{{QStringLiteral("GRAFIK A.PCX 1,2"), 1},
                                                                     {QStringLiteral("NUMMER 0123"), 2},
                                                                     {QStringLiteral("GRAFIK B.PCX 3,4"), 4},
                                                                     {QStringLiteral("GRAFIK C.PCX 5,6"), 5}}));
    EXPECT_EQ(CombineStore::combinedJobLists(store), (QStringList{a.path, b.path, c.path}));
    // The entries of the first job win; later merges leave TITLE alone.
    EXPECT_EQ(store.entries.value(QStringLiteral("TITLE")).toString(), QStringLiteral("a"));

    // A command no page holds stays at the largest index instead of wrapping round to a real page;
    // an archive that is no command is dropped.
    PrintJob far = job(QStringLiteral("d"), 1, {{"GRAFIK D.PCX 7,8", std::numeric_limits<int32_t>::max()}});
    far.commands += QByteArray("no command");
    CombineStore::mergeIntoSendDict(store, far);
    EXPECT_EQ(commandsOf(store).back(),
              std::make_pair(QStringLiteral("GRAFIK D.PCX 7,8"), std::numeric_limits<int32_t>::max()));
    // 1 command from a, 2 from b, 1 from c and 1 from d make 5; the unreadable archive would have
    // been the sixth. commandsOf() could not show this because it skips such data.
    EXPECT_EQ(store.commands.size(), 5);
}

TEST(CombineStore, ACommandBeforeTheFirstPageDoesNotMoveOntoAPageOfTheStore)
{
    PrintJob store;
    CombineStore::mergeIntoSendDict(store, job(QStringLiteral("a"), 3, {{"GRAFIK A.PCX 1,2", 0}}));
    CombineStore::mergeIntoSendDict(store, job(QStringLiteral("b"), 1, {{"NUMMER 0123", -1}, {"GRAFIK B.PCX 3,4", 0}}));
    // Adding the 3 pages before it would turn -1 into 2, the last page of the first job, so a
    // negative index stays as it is, while the 0 of the second job's other command becomes 3.
    EXPECT_EQ(commandsOf(store), (QList<std::pair<QString, int32_t>>{{QStringLiteral("GRAFIK A.PCX 1,2"), 0},
                                                                     {QStringLiteral("NUMMER 0123"), -1},
                                                                     {QStringLiteral("GRAFIK B.PCX 3,4"), 3}}));
}

TEST(CombineStore, TheStoreIsWrittenInOneStepIntoThePrivateFolderAndReadBack)
{
    PrivateRuntime runtime;
    const QString path = CombineStore::storePath();
    ASSERT_EQ(path, runtime.dir.path() + QStringLiteral("/pelquin-sendora/combine.plist"));
    // storePath() has created the folder by itself. The mask picks the six group and other bits,
    // all of which must be clear; the owner's bits are left out of the comparison.
    EXPECT_EQ(QFile::permissions(QFileInfo(path).path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                             | QFileDevice::WriteGroup | QFileDevice::WriteOther
                                                             | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());

    // Missing, unreadable and foreign files are an empty store.
    EXPECT_FALSE(CombineStore::holdsJob(CombineStore::read(QString())));
    EXPECT_FALSE(CombineStore::holdsJob(CombineStore::read(path)));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("torn <plist");
    }
    EXPECT_FALSE(CombineStore::holdsJob(CombineStore::read(path)));

    PrintJob store;
    CombineStore::mergeIntoSendDict(store, job(QStringLiteral("a"), 2, {{"GRAFIK A.PCX 1,2", 1}}));
    CombineStore::mergeIntoSendDict(store, job(QStringLiteral("b"), 1, {{"GRAFIK B.PCX 3,4", 0}}));
    ASSERT_TRUE(CombineStore::write(store, path));
    const PrintJob back = CombineStore::read(path);
    EXPECT_EQ(back.pictureList, store.pictureList);
    EXPECT_EQ(back.commands, store.commands);
    EXPECT_EQ(CombineStore::combinedJobLists(back), CombineStore::combinedJobLists(store));
    // The file that held the torn text has been replaced, and no temporary file of the write is
    // left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{QStringLiteral("combine.plist")});

    // Only the store's own file is ever removed.
    const QString other = QFileInfo(path).path() + QStringLiteral("/other.plist");
    QFile::copy(path, other);
    // Being in the right folder with valid store content is not enough; the path itself has to be
    // the store's.
    EXPECT_FALSE(CombineStore::remove(other));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(CombineStore::remove(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing a store that is already gone counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(CombineStore::remove(path));
}

TEST(CombineStore, AStoreTheWriterRefusesKeepsTheOldOne)
{
    PrivateRuntime runtime;
    const QString path = CombineStore::storePath();
    PrintJob store;
    CombineStore::mergeIntoSendDict(store, job(QStringLiteral("a"), 2, {}));
    ASSERT_TRUE(CombineStore::write(store, path));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    before.close();

    // A job whose file name holds a control character cannot be written as a property list.
    PrintJob refused = store;
    CombineStore::mergeIntoSendDict(refused, job(QStringLiteral("b\x01"), 1, {}));
    EXPECT_FALSE(CombineStore::write(refused, path));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    EXPECT_EQ(CombineStore::read(path).pictureList, store.pictureList);
}

TEST(CombineStore, AFolderThatIsNotTheUsersOwnPrivateOneGivesNoStore)
{
    PrivateRuntime runtime;
    const QString folder = runtime.dir.path() + QStringLiteral("/pelquin-sendora");
    // Open to others.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(CombineStore::storePath(), QString());
    // A link to a folder elsewhere.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The target is a private folder of this user's, so it is the link itself that gets refused
    // and not the target's permissions.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    EXPECT_EQ(CombineStore::storePath(), QString());
}

TEST(ConvertProgress, ThePageLineCountsTheMessagesAndTheBarEndsFull)
{
    // Both rows post one message more than there are pages. With 3 pages the steps are 33 percent,
    // and the fourth message brings only 99; the bar is still expected at 100. The page line stops
    // at the page count: 1/3, 2/3, 3/3, 3/3.
    const struct
    {
        int pages;
        QList<int> posted;
        QList<int> bar;
    } rows[] = {
        {4, {0, 25, 50, 75, 100}, {0, 25, 50, 75, 100}},
        {3, {0, 33, 66, 99}, {0, 33, 66, 100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pages);
        ConvertProgressController progress;
        EXPECT_EQ(progress.descriptionTextLabel()->text(), QStringLiteral("Vorschau wird erstellt..."));
        EXPECT_TRUE(progress.sitesTextLabel()->text().isEmpty());
        EXPECT_FALSE(progress.onButtonCancel());
        QStringList lines;
        QList<int> bar;
        for (const int p : row.posted) {
            PostMainThreadMessage(FaxPreview::kProgressMessage, row.pages, p);
            const int seen = int(bar.size()) + 1;
            // Posting returns before the message is handled. Waiting until the counter reaches
            // this pass's number keeps the labels from being read too early; bar grows by one
            // value a pass, so its size plus 1 is that number.
            ASSERT_TRUE(waitFor([&] { return progress.counter() == seen; }));
            lines += progress.sitesTextLabel()->text();
            bar += progress.progressBar()->value();
        }
        EXPECT_EQ(bar, row.bar);
        QStringList expected;
        for (int n = 1; n <= int(row.posted.size()); ++n)
            expected += QStringLiteral("Seite %1/%2").arg(std::min(n, row.pages)).arg(row.pages);
        EXPECT_EQ(lines, expected);
    }
}
