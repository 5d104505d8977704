// The client update: when a check is due, the copy of the package from the development server into
// the private update folder in blocks, Cancel and failing copies (the dialog always ends, no file is
// left and the updater is not started), the start of the updater through a fake launcher, and the
// whole start of the program with an update on offer.
#include "AccountFixture.h"
#include "Common/Appearance.h"
#include "Client/Application.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationWindow.h"
#include "Client/ClientUpdate.h"
#include "Client/Dialogs/DialogUpdate.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/InstallServices.h"
#include "Client/Reminder.h"
#include "Common/ClientProcess.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerTime.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

// Package sizes and expected progress are given in the dialog's own block size, so they follow it
// when it changes.
constexpr uint32_t kBlock = DialogUpdate::kBlockSize;

// Stands in for the real updater. It counts every attempt before answering, so a start that fails
// is counted too, and the constructor's argument decides the answer.
class FakeLauncher : public IUpdaterLauncher
{
public:
    explicit FakeLauncher(bool starts = true) : m_Starts(starts) {}
    bool startUpdater() override
    {
        ++started;
        return m_Starts;
    }
    std::atomic<int> started{0};

private:
    bool m_Starts;
};

// The low byte of i * 131 repeats every 256 bytes, and i >> 9 alters the pattern every 512. Byte 0
// is 0, for example, while byte 512 is 1, so data that slipped by such a distance does not compare
// equal.
QByteArray packageOf(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    return bytes;
}

// A missing file and an empty one both give an empty array; tests that must tell them apart ask
// QFile::exists as well.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the server's file reads after the first until released, so that a copy stays under way.
class ReadGate
{
public:
    // Wraps the handler already registered, so released reads are still answered by the real code.
    // The wrapper captures this and stays registered, hence the gate has to outlive the reads it
    // handles.
    explicit ReadGate(DevServer& server) : m_Server(server)
    {
        DevServer::Handler read = server.handlerFor(op::Files, op::files::Read);
        server.registerHandler(op::Files, op::files::Read, [this, read](DevSession& s, TRequestPacket& r) {
            // The old count is tested: the first read sees 0 and passes, later ones see 1 or more
            // and wait. A copy therefore shows one block of progress and then stands still.
            if (m_Reads++ > 0) {
                std::unique_lock lock(m_Lock);
                m_Wake.wait(lock, [this] { return m_Open; });
            }
            // The lock ended with the block above, so the real read runs without holding it and
            // open() is not kept waiting.
            read(s, r);
        });
    }
    // Opens the gate even when a failed assertion leaves the test early, so that no server thread
    // stays blocked.
    ~ReadGate() { open(); }
    void open()
    {
        {
            std::lock_guard lock(m_Lock);
            m_Open = true;
        }
        // The flag is set under the lock first, so a read about to wait cannot miss it, and all
        // waiting reads are woken.
        m_Wake.notify_all();
    }

private:
    DevServer& m_Server;
    std::atomic<int> m_Reads{0};
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Open = false;
};

// Under the thread sanitizer the dialogs are drawn in a style whose progress bar Qt paints on the
// calling thread: the default style's bar is filled on Qt's own thread pool, synchronised on futexes
// the sanitizer cannot see, which would bury the copy thread's checks in reports about Qt itself.
class SanitizerStyle
{
public:
#if defined(__SANITIZE_THREAD__)
    // Remembers the style by name so the destructor can restore it. In builds without the
    // sanitizer the class is empty and changes nothing.
    SanitizerStyle() : m_Previous(QApplication::style()->name()) { QApplication::setStyle(QStringLiteral("Windows")); }
    ~SanitizerStyle() { QApplication::setStyle(m_Previous); }

private:
    QString m_Previous;
#endif
};

// A logged-on session on a server that offers a newer client, a fresh profile store and update folder,
// and the fake launcher.
struct UpdateServer
{
    // Members are built in this order and destroyed in reverse, so the style, profile store and
    // cache folder exist before the server session and outlast it.
    SanitizerStyle style;
    ProfileHome home;
    QTemporaryDir cache;
    // 2700 lies above the lowest server version that allows updates, 2658, and the offer is
    // exactly one above this client, so an update is due unless a test changes that.
    SessionServer s{[](ServerConfig& c) {
        c.vIntern = 2700;
        c.offeredClientVIntern = uint16_t(CAccount::getClientVIntern() + 1);
    }};
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();

    UpdateServer()
    {
        // Moves the private update folder into the temporary directory; this must happen before a
        // test asks for the package path.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        ClientUpdate::setLauncher(launcher);
        EXPECT_TRUE(s.logon());
    }
    // The launcher, the environment variable and the prepared dialog answers outlive this object,
    // so they are taken back here or the next test would inherit them.
    ~UpdateServer()
    {
        ClientUpdate::setLauncher(nullptr);
        qunsetenv("XDG_CACHE_HOME");
        ModalLoop::clearAnswers();
    }
    void offer(const QByteArray& package) { s.putServerFile(QStringLiteral("updates/client-update.pkg"), package); }
    QString local() const { return ClientProcess::updatePackagePath(); }
    // Counts the file reads among the requests the server has recorded; the tests call
    // drops().watch() before the copy they want to count.
    size_t reads()
    {
        size_t n = 0;
        for (const DevSeenRequest& r : s.ts.drops().seen())
            n += r.what == op::Files && r.funcNr == op::files::Read;
        return n;
    }
};

// Runs the dialog; a run that does not end by itself within the deadline fails the test (no hang).
int runWithDeadline(DialogUpdate& dialog, bool* timedOut)
{
    *timedOut = false;
    // The timer fires inside the dialog's own modal loop, so it can end a dialog that is stuck
    // waiting for its copy. It has to be started before runModal(), which does not return until
    // the dialog ends.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        *timedOut = true;
        // Callers judge a hang by timedOut, not by the 99 returned here.
        ModalLoop::stop(dialog.window(), 99);
    });
    watchdog.start(20000);
    return dialog.runModal();
}

}  // namespace

// Both limits are tried on either side: offers of 2999, 3000 and 3001 to client 3000, and servers
// 2657 and 2658. An offer of 0 means no update.
TEST(ClientUpdate, AnUpdateNeedsANewerPackageAndAServerFrom2658)
{
    const struct
    {
        uint32_t client, offered;
        uint16_t server;
        bool due;
    } rows[] = {
        {3000, 3000, 2700, false}, {3000, 3001, 2700, true}, {3000, 2999, 2700, false},
        {3000, 3001, 2657, false}, {3000, 3001, 2658, true},  {3000, 0, 2700, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.client << " " << r.offered << " " << r.server);
        EXPECT_EQ(ClientUpdate::getUpdatePackages(r.client, r.offered, r.server), r.due);
    }
}

// The wait includes its limit: 100 seconds are too few, exactly 120 are enough. A stamp 50 seconds
// ahead gives a difference of -50 and is refused as well. AutoUpdate 0 and 1 allow the check and 2
// forbids it, while CheckForUpdates 0 forbids it even if none was ever made.
TEST(ClientUpdate, AnAutomaticCheckWaitsForItsSettingsAndTwoMinutes)
{
    const int32_t now = 1'700'000'000;
    const struct
    {
        const char* name;
        int32_t autoUpdate, checkForUpdates, last;
        bool allowed;
    } rows[] = {
        {"never checked", 0, 1, 0, true},
        {"100 seconds ago", 0, 1, now - 100, false},
        {"120 seconds ago", 0, 1, now - 120, true},
        {"AutoUpdate 2", 2, 1, 0, false},
        {"AutoUpdate 1", 1, 1, 0, true},
        {"CheckForUpdates 0", 0, 0, 0, false},
        {"stamped in the future", 0, 1, now + 50, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ClientUpdate::canDoUpdate(r.autoUpdate, r.checkForUpdates, r.last, now), r.allowed);
    }
}

TEST(ClientUpdate, OnlyAPrivateRegularFileOfTheCopiedSizeIsHandedOn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("package"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    // The mode of a new file depends on the process's umask, so it is set outright before the good
    // case is tried.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_TRUE(ClientUpdate::verifyPackage(file, 5));
    // From here each call breaks the rule in one way: a wrong size, a link whose target would
    // pass, a missing file and a folder. The last check changes only the mode, to one that lets
    // others read.
    EXPECT_FALSE(ClientUpdate::verifyPackage(file, 4));
    EXPECT_FALSE(ClientUpdate::verifyPackage(link, 5));
    EXPECT_FALSE(ClientUpdate::verifyPackage(dir.filePath(QStringLiteral("missing")), 0));
    EXPECT_FALSE(ClientUpdate::verifyPackage(dir.path(), 0));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_FALSE(ClientUpdate::verifyPackage(file, 5));
}

TEST(ClientUpdate, ThePackageIsCopiedWholeInBlocks)
{
    // A read that brings less than a full block ends the copy. One exact block thus needs a second
    // read that brings nothing, two blocks and 4567 bytes end with the short third read, and 1000
    // bytes need only one.
    const struct
    {
        const char* name;
        qsizetype size;
        std::vector<qint64> progress;
        size_t reads;  // the last one answers nothing, or fewer bytes than asked
    } rows[] = {
        {"exactly one block", qsizetype(kBlock), {0, kBlock}, 2},
        {"several blocks", qsizetype(2 * kBlock + 4567), {0, kBlock, 2 * kBlock, 2 * kBlock + 4567}, 3},
        {"less than a block", 1000, {0, 1000}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateServer u;
        const QByteArray package = packageOf(row.size);
        u.offer(package);
        // Whatever stands at the package's place is replaced, never followed.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        ASSERT_TRUE(QFile::link(target, u.local()));

        u.s.ts.drops().watch();
        DialogUpdate dialog(u.s.account);
        std::vector<qint64> progress;
        QObject::connect(&dialog, &DialogUpdate::progressShown, [&](qint64 copied) { progress.push_back(copied); });
        bool timedOut = false;
        // A finished copy also closes the dialog with kAborted, so callers must ask successful()
        // rather than rely on the returned code.
        EXPECT_EQ(runWithDeadline(dialog, &timedOut), ModalLoop::kAborted);
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(dialog.successful());
        EXPECT_EQ(dialog.sourceSize(), uint64_t(row.size));
        EXPECT_EQ(dialog.destSize(), uint64_t(row.size));
        EXPECT_EQ(readFile(u.local()), package);
        // stat() below follows links, so the file itself has to be shown not to be a link first.
        EXPECT_FALSE(QFileInfo(u.local()).isSymLink());
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(u.local()).constData(), &st), 0);
        // Mode 0600 is what verifyPackage() demands before the package may be handed on.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The old link's target is untouched, which shows that the copy was not written through
        // the link.
        EXPECT_EQ(readFile(target), QByteArray("keep"));
        // Gives progress notices still in the event queue time to arrive before the list is
        // compared.
        spinFor(20);
        EXPECT_EQ(progress, row.progress);
        EXPECT_EQ(dialog.progressBar()->value(), dialog.progressBar()->maximum());
        EXPECT_EQ(u.reads(), row.reads);
    }
}

TEST(ClientUpdate, ADueCheckDownloadsStartsTheUpdaterAndStampsTheTime)
{
    UpdateServer u;
    const QByteArray package = packageOf(kBlock + 10);
    u.offer(package);
    // Taken before the check, so that the stamp it writes cannot be older than this.
    const int32_t before = fltime();
    // The profile is fresh and has no stamp, so the unforced check is due at once.
    EXPECT_TRUE(ClientUpdate::checkUpdates(&u.s.account, 0, false));
    EXPECT_EQ(u.launcher->started, 1);
    EXPECT_EQ(readFile(u.local()), package);
    EXPECT_GE(GetProfileInt32("Settings", "LastAutoUpdate", 0), before);
    EXPECT_FALSE(ClientUpdate::isUpdateRunning());

    // Within two minutes only a forced check runs.
    QFile::remove(u.local());
    EXPECT_FALSE(ClientUpdate::checkUpdates(&u.s.account, 0, false));
    EXPECT_FALSE(QFile::exists(u.local()));
    EXPECT_TRUE(ClientUpdate::checkUpdates(&u.s.account, 0, true));
    EXPECT_EQ(u.launcher->started, 2);

    // An updater that does not start leaves the client running and no package behind.
    auto failing = std::make_shared<FakeLauncher>(false);
    // The new launcher has its own count, so one start here is separate from the two above. The
    // check is forced because the last stamp is still too recent.
    ClientUpdate::setLauncher(failing);
    EXPECT_FALSE(ClientUpdate::checkUpdates(&u.s.account, 0, true));
    EXPECT_EQ(failing->started, 1);
    EXPECT_FALSE(QFile::exists(u.local()));
    // Without an account the answer is no, even when the check is forced.
    EXPECT_FALSE(ClientUpdate::checkUpdates(nullptr, 0, true));
}

TEST(ClientUpdate, NothingIsOfferedWithoutANewerPackage)
{
    UpdateServer u;
    u.s.ts.server().config().offeredClientVIntern = uint16_t(CAccount::getClientVIntern());
    // The changed offer reaches the client with a new logon; the session from the constructor
    // still knows the newer version.
    ASSERT_TRUE(u.s.logon());
    // The package does lie on the server, so only the version can be the reason for not reading
    // it.
    u.offer(packageOf(100));
    u.s.ts.drops().watch();
    EXPECT_FALSE(ClientUpdate::checkUpdates(&u.s.account, 0, false));
    EXPECT_EQ(u.reads(), 0u);
    // The fallback -5 comes back, so no stamp was written and this check does not delay the next
    // one.
    EXPECT_EQ(GetProfileInt32("Settings", "LastAutoUpdate", -5), -5);
    EXPECT_EQ(u.launcher->started, 0);
}

TEST(ClientUpdate, CancelLeavesNoFileAndStartsNoUpdater)
{
    UpdateServer u;
    u.offer(packageOf(3 * kBlock));
    ReadGate gate(u.s.ts.server());
    // Starts as true so that the test fails if the answer below is never run.
    bool nested = true;
    // This runs inside the modal loop of the outer checkUpdates() call below, while the copy waits
    // at the gate after its first block.
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("m_ProgressBar"));
        ASSERT_TRUE(waitFor([&] { return bar->value() > 0; }));
        EXPECT_TRUE(QFile::exists(u.local()));
        // A second check while the dialog runs answers at once.
        nested = ClientUpdate::checkUpdates(&u.s.account, 0, true);
        EXPECT_TRUE(ClientUpdate::isUpdateRunning());
        // Escape comes before the gate opens, so the cancel is already made when the waiting read
        // gets its data.
        QTest::keyClick(window, Qt::Key_Escape);
        gate.open();
    });
    EXPECT_FALSE(ClientUpdate::checkUpdates(&u.s.account, 0, true));
    EXPECT_FALSE(nested);
    EXPECT_FALSE(QFile::exists(u.local()));
    EXPECT_EQ(u.launcher->started, 0);
    // A cancelled update is stamped too, so the next automatic check waits its two minutes.
    EXPECT_NE(GetProfileInt32("Settings", "LastAutoUpdate", 0), 0);
}

TEST(ClientUpdate, AFailingCopyEndsTheDialogAtOnce)
{
    const struct
    {
        const char* name;
        bool offered;
        std::optional<DevDropRule> drop;
        bool noFolder;
    } rows[] = {
        {"no package on the server", false, std::nullopt, false},
        {"the connection breaks during the copy", true, DevDropRule{2, op::Files, op::files::Read}, false},
        {"no private folder", true, std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateServer u;
        if (row.offered)
            u.offer(packageOf(3 * kBlock));
        if (row.drop)
            u.s.ts.drops().watch(row.drop);
        // An empty path stands for a private folder that could not be had.
        const QString local = row.noFolder ? QString() : u.local();
        DialogUpdate dialog(u.s.account, local);
        bool timedOut = false;
        runWithDeadline(dialog, &timedOut);
        EXPECT_FALSE(timedOut);
        EXPECT_FALSE(dialog.successful());
        // The dialog may close before the copy thread is done, so the test waits for its end
        // before it looks for a file left behind.
        EXPECT_TRUE(waitFor([&] { return dialog.isCopyFinished(); }));
        EXPECT_FALSE(QFile::exists(u.local()));
    }
}

TEST(ClientUpdate, AnUpdateOnOfferAtStartEndsTheProgramBeforeItsWindow)
{
    UpdateServer u;
    u.offer(packageOf(5000));
    auto app = std::make_unique<CApplicationDelegate>();
    app->setDefaultServerPort(u.s.ts.port());
    ServerEntry profile(QString(), QStringLiteral("127.0.0.1"), QString(), QStringLiteral("anna"), QStringLiteral("s3cret"), 0,
                        QDateTime(), true, 0, QString::number(u.s.ts.port()), false, true, false, 0, 0, 0, 0, 0, QString());
    // The stored entry names the test server and its user, so the start below can log on without
    // asking.
    Settings::setLastServer(&profile);
    // The client services are put in place before the launch steps, in which the update check
    // runs.
    InstallClientServices(*app);
    app->applicationWillFinishLaunching();
    // A false answer means the launch does not go on: the updater has been started, and no main
    // window was made.
    EXPECT_FALSE(app->applicationDidFinishLaunching());
    EXPECT_EQ(app->window().mainWindow(), nullptr);
    EXPECT_EQ(u.launcher->started, 1);
    EXPECT_EQ(readFile(u.local()).size(), 5000);
    // The reminder worker was started after the logon and stops with the program.
    EXPECT_NE(ReminderGetActiveReminder(), nullptr);
    // The program ends through the event loop and not within the call above, so the reminder may
    // be checked only after this wait.
    EXPECT_TRUE(waitFor([&] { return app->end().isTerminated(); }));
    EXPECT_EQ(ReminderGetActiveReminder(), nullptr);
}

// The dialog during a copy, for a person to look at.
TEST(ClientUpdate, ScreenshotOfTheDialog)
{
    UpdateServer u;
    LoadLayoutInfo();
    u.offer(packageOf(3 * kBlock));
    ReadGate gate(u.s.ts.server());
    DialogUpdate dialog(u.s.account);
    QImage shot;
    // The picture is taken while the gate holds the copy, so the bar shows a part of the progress.
    // Cancel is clicked before the gate opens, or the copy might finish first.
    ModalLoop::answerNextWith([&](QWidget* window) {
        ASSERT_TRUE(waitFor([&] { return dialog.progressBar()->value() > 0; }));
        shot = window->grab().toImage();
        dialog.getButton(DialogFlag::Cancel)->click();
        gate.open();
    });
    // Unlike a finished copy, which gives kAborted, the button's own result is returned here.
    EXPECT_EQ(dialog.runModal(), DialogResult::Cancel);
    EXPECT_FALSE(dialog.successful());
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("qorvel® Client UpDate"));
    for (QLabel* label : {dialog.dataLable(), dialog.infoLable()}) {
        EXPECT_FALSE(label->text().startsWith(QStringLiteral("IDC_")));
        // Each text must fit its label on one line in the current font, or it would be cut off.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
    // save() does not create missing folders, so the target folder is made first.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/update_dialog.png")));
}
