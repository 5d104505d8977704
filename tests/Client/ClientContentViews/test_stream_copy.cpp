// The stream copy end to end against the development server: server files into local files and back,
// the overwrite question and its answers, failed opens, reads and writes, the progress dialog's
// appearance by the estimate, its texts and its Cancel.
#include "AccountFixture.h"
#include "Common/Appearance.h"
#include "Client/Dialogs/DialogFileOverwrite.h"
#include "Client/Dialogs/DialogFileProgress.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/ClientContentViews/StreamCopyThread.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <csignal>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Looks the text up by its resource key, so an expectation follows the shown wording instead of
// repeating it.
QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// The generator is seeded, so the same size and seed give the same bytes on every run and a failed
// comparison can be repeated. A size of 0 gives an empty array.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// A file that can't be opened gives "<missing>" instead of an empty array. Otherwise the check of
// the empty file's copy would pass even if no file had been made.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The helper returns void because ASSERT_TRUE needs that. A failed open ends only this helper, and
// the calling test goes on. Truncate keeps the tail of a longer earlier text out of the file, and
// the QFile closes on return, so the bytes are written before the copy reads them.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

int64_t modified(const QString& path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

// A logged-on session with a folder of its own on the server and a local folder.
struct CopyFixture
{
    // Members are destroyed in reverse order, so the local folder is removed first and the session
    // goes last. The server streams are built on a plain pointer into this session, so tests
    // declare them after the fixture.
    SessionServer s;
    QTemporaryDir dir;
    QString folder;

    CopyFixture()
    {
        EXPECT_TRUE(s.logon());
        folder = s.store().sysPath(30) + QStringLiteral("copies");
        EXPECT_TRUE(s.store().makeFolder(folder));
        // The folder is created without the separator. The backslash is added afterwards so that
        // serverPath() can simply append a name.
        folder += QLatin1Char('\\');
    }
    // A queued answer still waiting here means that an expected dialog never came, so the test
    // fails. Clearing the queue also keeps the answer from reaching a dialog of the next test.
    ~CopyFixture() { EXPECT_FALSE(ModalLoop::clearAnswers()) << "a queued answer was not used"; }

    CApiAccount* api() { return s.account.getApiAccount().get(); }
    QString serverPath(const QString& name) const { return folder + name; }
    // Where the server keeps its file on its disk.
    QString serverDisk(const QString& name) { return s.store().localPath(serverPath(name)).value_or(QString()); }
    QString localPath(const QString& name) const { return dir.filePath(name); }

    // With an account the path is one on the server. local() passes a null account with a path on
    // this machine, and the copy takes either kind at either end.
    std::shared_ptr<CApiFileStream> server(const QString& name)
    {
        return std::make_shared<CApiFileStream>(api(), serverPath(name));
    }
    std::shared_ptr<CApiFileStream> local(const QString& name)
    {
        return std::make_shared<CApiFileStream>(nullptr, localPath(name));
    }
};

// Answers the next overwrite question with a click on the button of that resource key, or with Escape.
void answerQuestion(const char* button, int* asked = nullptr, QString* shownName = nullptr)
{
    // The function runs later, once the dialog is up, so the pointers are captured by value and
    // what they point to must live until the copy has ended.
    ModalLoop::answerNextWith([button, asked, shownName](QWidget* window) {
        if (asked)
            ++*asked;
        // The label is read before the answer is given, because the answer ends the dialog.
        if (shownName)
            *shownName = window->findChild<QLabel*>(QStringLiteral("m_LabelStatus"))->text();
        // The QByteArray makes this a comparison of the characters; two const char pointers would
        // compare by address.
        if (QByteArray(button) == "Escape") {
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        // Buttons carry their resource key as object name, so the lookup doesn't depend on the
        // shown wording.
        auto* b = window->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    });
}

// Runs a copy thread as DoProgressFileCopy does.
bool run(CStreamCopyThread& thread)
{
    thread.start();
    // Widgets belong to the test's thread, so it has to keep serving events while the copy runs in
    // its own. A plain blocking wait would leave the dialogs without their queued answers. The
    // exit status is read after the wait.
    EXPECT_TRUE(
        DialogKit::waitModal(nullptr, [&] { return thread.isFinished(); }, 60000, [&] { return thread.activity(); }));
    return thread.exitStatus();
}

// Files may not grow beyond `bytes` while it lives (a full disk for this process); the signal that
// would end the process is ignored, so that the write fails with EFBIG instead.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Old);
        // The signal is ignored before the limit is lowered, and the destructor restores the two
        // in the opposite order. At no moment is the low limit in force while the signal could
        // still end the process.
        m_OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Old;
        // Only the soft limit changes. The hard limit stays as it was, since an unprivileged
        // process could not raise that one again in the destructor. The limit holds for the whole
        // process, so bigger test files have to be written before it is set.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldHandler);
    }

private:
    rlimit m_Old{};
    void (*m_OldHandler)(int) = nullptr;
};

// A clock for a copy thread that advances a second each time it is asked and, once the progress
// dialog is there, holds the copy at each tick until the test lets it go on (at most 10 s).
class HeldClock
{
public:
    explicit HeldClock(CStreamCopyThread& thread)
    {
        // The function refers to this object and to the thread, so the copy must have ended before
        // either goes. The tests ensure it by waiting in run() while both are in scope.
        thread.setClock([this, &thread] {
            // Until the dialog exists the ticks pass freely, so the estimate can bring the dialog
            // up without help from the test.
            if (thread.progressDialog()) {
                std::unique_lock hold(m_Lock);
                // The outcome of the wait is ignored on purpose: a test that gives too few permits
                // becomes slow, but doesn't hang.
                m_Changed.wait_for(hold, std::chrono::seconds(10), [this] { return m_Permits > 0; });
                // After a timeout the count is 0, and a plain decrement would make it -1, so the
                // next letGo() would only bring it back to 0 and release nothing. Held at 0, the
                // next letGo() gives 1 and the waiting tick passes.
                m_Permits = std::max(0, m_Permits - 1);
            }
            return ++m_Ticks;
        });
    }
    // One more tick may pass.
    void letGo()
    {
        std::lock_guard hold(m_Lock);
        // Permits add up, so they can be given in advance: eight calls let the next eight held
        // ticks through without a wait.
        ++m_Permits;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Permits = 0;
    uint32_t m_Ticks = 1700000000;  // the copy thread's alone
};

void saveArtefact(const QImage& image, const char* name)
{
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name))) << name;
}

}  // namespace

// The sizes lie around the copy buffer of 32,000 bytes: less than one, exactly one, three and a
// rest of 17, five and a rest of 1, and nothing at all. Exactly one buffer checks that a full last
// read doesn't lose or repeat data, and the empty file must still be created.
TEST(StreamCopy, CopiesTheBytesAndGivesTheFileTimeBothWays)
{
    CopyFixture f;
    const struct
    {
        const char* name;
        qsizetype size;
        bool toServer;
    } cases[] = {
        {"server to local, one short read", 10 * 1024, false},
        {"server to local, several buffers", 3 * 32000 + 17, false},
        {"server to local, exactly one buffer", 32000, false},
        {"local to server, several buffers", 5 * 32000 + 1, true},
        {"local to server, empty", 0, true},
    };
    // The value goes up before it is used, so the first case has 1500000001 both in its file name
    // and as its time. No case meets the file or the time of an earlier one.
    int64_t time = 1500000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = randomBytes(c.size, quint32(c.size));
        const QString name = QStringLiteral("file%1.bin").arg(++time);
        std::shared_ptr<CApiFileStream> source, destination;
        QString written;
        if (c.toServer) {
            write(f.localPath(name), data);
            source = f.local(name);
            destination = f.server(name);
            // The result is read from the server's disk and not through a stream, so a fault in
            // reading back can't hide one in writing.
            written = f.serverDisk(name);
        } else {
            write(f.serverDisk(name), data);
            source = f.server(name);
            destination = f.local(name);
            written = f.localPath(name);
        }
        EXPECT_TRUE(DoProgressFileCopy(nullptr, source, destination, uint64_t(time), QString()));
        EXPECT_EQ(contents(written), data);
        // The times lie in 2017, so a file that merely kept the moment of its creation would fail
        // here.
        EXPECT_EQ(modified(written), time);
        // The copy opened both streams itself and has to close them. A stream that the caller had
        // opened is left open, as a later test checks.
        EXPECT_FALSE(source->isOpen());
        EXPECT_FALSE(destination->isOpen());
    }
    // The date form gives whole seconds.
    write(f.serverDisk(QStringLiteral("dated.txt")), "dated");
    // The 700 ms tell cutting from rounding: rounded, the file would get 1600000001.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000000).addMSecs(700);
    EXPECT_TRUE(DoProgressFileCopy(nullptr, f.server(QStringLiteral("dated.txt")), f.local(QStringLiteral("dated.txt")),
                                   when, QString()));
    EXPECT_EQ(modified(f.localPath(QStringLiteral("dated.txt"))), 1600000000);
}

// Each row lists the answers in the order the questions come. No leaves out one pair and still
// counts as success, All covers the remaining pairs, and Cancel or Escape ends the copy with
// false. A pair replaced before a Cancel stays replaced.
TEST(StreamCopy, TheOverwriteQuestionSkipsReplacesOrStops)
{
    const struct
    {
        const char* name;
        std::vector<const char*> answers;
        bool result;
        bool firstReplaced, secondReplaced;
    } cases[] = {
        {"yes, yes", {"IDS_YES", "IDS_YES"}, true, true, true},
        {"no skips the first", {"IDS_NO", "IDS_YES"}, true, false, true},
        {"yes, no skips the second", {"IDS_YES", "IDS_NO"}, true, true, false},
        {"all asks once", {"IDS_ALL"}, true, true, true},
        {"cancel", {"IDS_CANCEL"}, false, false, false},
        {"escape", {"Escape"}, false, false, false},
        {"yes, then cancel", {"IDS_YES", "IDS_CANCEL"}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row brings back unreplaced files, and its destructor checks
        // that this row used up its answers.
        CopyFixture f;
        const QString names[] = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        FileStreamList sources, destinations;
        for (const QString& name : names) {
            // The first word tells which version is on the disk afterwards, and the added plus
            // signs make the new file longer than the old one.
            write(f.serverDisk(name), "new " + name.toLatin1() + QByteArray(20, '+'));
            write(f.localPath(name), "old " + name.toLatin1());
            sources.push_back(f.server(name));
            destinations.push_back(f.local(name));
        }
        int asked = 0;
        QString firstQuestion;
        // All answers are queued before the copy starts, and only the first one records its label,
        // because the second question would overwrite it.
        for (size_t i = 0; i < c.answers.size(); ++i)
            answerQuestion(c.answers[i], &asked, i == 0 ? &firstQuestion : nullptr);
        CCopyState state;
        EXPECT_EQ(DoProgressFileCopy(nullptr, sources, destinations, {1500000000, 1500000001}, state), c.result);
        // With All the count must be 1 for two existing files; a second question would have no
        // answer waiting.
        EXPECT_EQ(asked, int(c.answers.size()));
        // The quotes are part of the search, so a name shown with its folder in front would not
        // match.
        EXPECT_TRUE(firstQuestion.contains(QStringLiteral("\"a.txt\""))) << firstQuestion.toStdString();
        EXPECT_EQ(contents(f.localPath(names[0])).startsWith("new"), c.firstReplaced);
        EXPECT_EQ(contents(f.localPath(names[1])).startsWith("new"), c.secondReplaced);
        // Skipping and stopping in the question are no failures of a file.
        EXPECT_TRUE(state.sourceFile().isEmpty());
        EXPECT_TRUE(state.destinationFile().isEmpty());
        EXPECT_EQ(state.errnoSrc(), 0);
        EXPECT_EQ(state.errnoDst(), 0);
    }
}

TEST(StreamCopy, NoQuestionForOnePairAnOpenDestinationOrANewFile)
{
    CopyFixture f;
    bool asked = false;
    // This answer is meant to stay unused. Should a question come after all, it records that and
    // stops the dialog, so the test fails instead of waiting.
    ModalLoop::answerNextWith([&](QWidget* window) {
        asked = true;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    write(f.serverDisk(QStringLiteral("one.txt")), "new one");
    // The old text is longer than the new one, so a destination that was not cut to length would
    // show a leftover tail.
    write(f.localPath(QStringLiteral("one.txt")), "old one, longer");
    EXPECT_TRUE(DoProgressFileCopy(nullptr, f.server(QStringLiteral("one.txt")), f.local(QStringLiteral("one.txt")),
                                   uint64_t(1500000000), QString()));
    EXPECT_EQ(contents(f.localPath(QStringLiteral("one.txt"))), "new one");

    // Two pairs: the first destination exists but is open already, the second does not exist.
    write(f.serverDisk(QStringLiteral("two.txt")), "new two");
    write(f.serverDisk(QStringLiteral("three.txt")), "new three");
    write(f.localPath(QStringLiteral("two.txt")), "old two, longer");
    auto open = f.local(QStringLiteral("two.txt"));
    // The caller opens the destination before the copy. That is what suppresses the question here,
    // although the file exists and there are two pairs.
    ASSERT_TRUE(open->open(0x0201, 0x40, 0));
    CCopyState state;
    EXPECT_TRUE(DoProgressFileCopy(nullptr, {f.server(QStringLiteral("two.txt")), f.server(QStringLiteral("three.txt"))},
                                   {open, f.local(QStringLiteral("three.txt"))}, {1, 2}, state));
    EXPECT_TRUE(open->isOpen()) << "the caller's stream stays open";
    open->close();
    EXPECT_EQ(contents(f.localPath(QStringLiteral("two.txt"))), "new two");
    EXPECT_EQ(contents(f.localPath(QStringLiteral("three.txt"))), "new three");
    EXPECT_FALSE(asked);
    // True means that the answer was still queued. Taking it out here also matters for the
    // fixture, whose destructor fails on a leftover answer.
    EXPECT_TRUE(ModalLoop::clearAnswers());
}

TEST(StreamCopy, AFailedOpenNamesThePairAndStopsTheCopy)
{
    enum class Fault { MissingSource, MissingLocalFolder, ReadOnlyOnServer };
    const struct
    {
        const char* name;
        Fault fault;
    } cases[] = {
        {"the source does not exist", Fault::MissingSource},
        {"the local folder does not exist", Fault::MissingLocalFolder},
        {"the server file is read-only", Fault::ReadOnlyOnServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyFixture f;
        // The second pair could be copied without trouble, so its missing destination at the end
        // proves that the failure of the first pair stopped the copy.
        write(f.serverDisk(QStringLiteral("later.txt")), "later");
        write(f.serverDisk(QStringLiteral("first.txt")), "first");
        write(f.localPath(QStringLiteral("first.txt")), "first, local");
        std::shared_ptr<CApiFileStream> source = f.server(QStringLiteral("first.txt"));
        std::shared_ptr<CApiFileStream> destination = f.local(QStringLiteral("copy.txt"));
        QString untouched;
        switch (c.fault) {
        case Fault::MissingSource:
            source = f.server(QStringLiteral("missing.txt"));
            break;
        case Fault::MissingLocalFolder:
            destination = f.local(QStringLiteral("no-folder/copy.txt"));
            break;
        case Fault::ReadOnlyOnServer:
            // This case runs from the local disk to the server, so the refused open is on the
            // server side. The local first.txt was written for it.
            source = f.local(QStringLiteral("first.txt"));
            destination = f.server(QStringLiteral("locked.txt"));
            untouched = f.serverDisk(QStringLiteral("locked.txt"));
            write(untouched, "locked");
            // Mode 0444 refuses writing even to the file's owner. Root is not held back by it, so
            // the case needs an ordinary user.
            ASSERT_EQ(::chmod(QFile::encodeName(untouched).constData(), 0444), 0);
            // The destination exists and there are two pairs, so the overwrite question comes
            // first. Only after a Yes does the copy reach the open that fails.
            answerQuestion("IDS_YES");
            break;
        }
        CCopyState state;
        EXPECT_FALSE(DoProgressFileCopy(nullptr, {source, f.server(QStringLiteral("later.txt"))},
                                        {destination, f.local(QStringLiteral("later.txt"))}, {1, 2}, state));
        EXPECT_EQ(state.sourceFile(), source->getName());
        EXPECT_EQ(state.destinationFile(), destination->getName());
        // Only the side that failed carries an error number, so a caller can tell which file to
        // blame although both names are set.
        if (c.fault == Fault::MissingSource) {
            EXPECT_NE(state.errnoSrc(), 0);
            EXPECT_EQ(state.errnoDst(), 0);
        } else {
            EXPECT_EQ(state.errnoSrc(), 0);
            EXPECT_NE(state.errnoDst(), 0);
        }
        // A source that was opened before its destination failed must not be left open.
        EXPECT_FALSE(source->isOpen());
        EXPECT_FALSE(QFileInfo::exists(f.localPath(QStringLiteral("copy.txt"))));
        if (!untouched.isEmpty()) {
            EXPECT_EQ(contents(untouched), "locked");
        }
        EXPECT_FALSE(QFileInfo::exists(f.localPath(QStringLiteral("later.txt")))) << "pairs after a failure wait";
    }
}

TEST(StreamCopy, AFailingWriteIsReportedAndLeavesNothingBehind)
{
    const struct
    {
        const char* name;
        bool toServer;
    } cases[] = {{"a full local disk", false}, {"a full disk on the server", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CopyFixture f;
        // These are 192,000 bytes against a limit of 65,536. In a local file two buffers make
        // 64,000 bytes and fit, and the third goes over, so the failure comes with a partial file
        // already on the disk.
        const QByteArray data = randomBytes(6 * 32000, 7);
        const QString name = QStringLiteral("big.bin");
        std::shared_ptr<CApiFileStream> source, destination;
        QString target;
        if (c.toServer) {
            write(f.localPath(name), data);
            source = f.local(name);
            destination = f.server(name);
            target = f.serverDisk(name);
        } else {
            write(f.serverDisk(name), data);
            source = f.server(name);
            destination = f.local(name);
            target = f.localPath(name);
        }
        CCopyState state;
        bool copied = true;
        {
            // The limit lives for this block only. The source, itself bigger than the limit, had
            // to be written before it.
            const FileSizeLimit full(64 * 1024);
            copied = DoProgressFileCopy(nullptr, {source}, {destination}, {1}, state);
        }
        EXPECT_FALSE(copied);
        EXPECT_EQ(state.destinationFile(), destination->getName());
        EXPECT_EQ(state.sourceFile(), source->getName());
        // A local write reports the system's own EFBIG. A failure on the server's disk reaches the
        // copy as a general EIO.
        EXPECT_EQ(state.errnoDst(), c.toServer ? EIO : EFBIG);
        EXPECT_EQ(state.errnoSrc(), 0);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// The clock step decides the estimate. At one second a buffer, 1,000,000 bytes leave about 968,000
// after the first, or some 30 s, and the dialog comes. With 100,000 bytes about 68,000 are left,
// or 2 s, and it stays away. A step of 0 gives no elapsed time to estimate from, and a file read
// in one go is done before an estimate matters.
TEST(StreamCopy, TheProgressDialogComesOnlyForThreeSecondsOrMoreByTheEstimate)
{
    // The clock advances by `step` each time the copy asks; full buffers of 32,000 bytes.
    const struct
    {
        const char* name;
        qsizetype size;
        uint32_t step;
        bool dialog;
    } cases[] = {
        {"never in the first second", 1000 * 1000, 0, false},
        {"a slow copy whose rest stays below 3 s", 100 * 1000, 1, false},
        {"a copy estimated at 30 s", 1000 * 1000, 1, true},
        {"a short file ends in one read", 10 * 1024, 100, false},
    };
    // One fixture serves all rows, so from the second row on the destination exists. No question
    // comes, as the overwrite prompt is not switched on for these threads.
    CopyFixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = randomBytes(c.size, 3);
        write(f.serverDisk(QStringLiteral("timed.bin")), data);
        CStreamCopyThread thread;
        thread.addSource(f.server(QStringLiteral("timed.bin")));
        thread.addDestination(f.local(QStringLiteral("timed.bin")));
        thread.addFileTime(1500000000);
        uint32_t ticks = 1700000000;
        // The counter is captured by reference and asked from the copy thread. run() waits for
        // that thread, so the counter outlives its use.
        thread.setClock([&ticks, step = c.step] { return ticks += step; });
        EXPECT_TRUE(run(thread));
        EXPECT_EQ(thread.progressDialog() != nullptr, c.dialog);
        if (thread.progressDialog()) {
            EXPECT_FALSE(thread.progressDialog()->isWindowVisible()) << "ended with the copy";
        }
        EXPECT_EQ(contents(f.localPath(QStringLiteral("timed.bin"))), data);
    }
}

TEST(StreamCopy, TheProgressDialogShowsNameAndTimeAndItsCancelRemovesThePartialFile)
{
    CopyFixture f;
    write(f.serverDisk(QStringLiteral("small.txt")), "copied before");
    const QByteArray big = randomBytes(2 * 1000 * 1000, 11);
    write(f.serverDisk(QStringLiteral("report.v2.pdf")), big);

    CStreamCopyThread thread;
    thread.setOverwritePrompt(true);
    // The small file goes first and is finished before the dialog appears, which later shows that
    // a Cancel removes the file in progress and keeps those already copied.
    for (const char* name : {"small.txt", "report.v2.pdf"}) {
        thread.addSource(f.server(QString::fromLatin1(name)));
        thread.addDestination(f.local(QString::fromLatin1(name)));
        thread.addFileTime(1500000000);
    }
    HeldClock clock(thread);
    auto letGo = [&] { clock.letGo(); };

    QString first, later;
    int barBefore = -1;
    // This runs in the test's thread while the copy is held at a tick. The label therefore still
    // has its first text when it is read, and each change afterwards follows from a permit given
    // here.
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* label = window->findChild<QLabel*>(QStringLiteral("m_Label"));
        first = label->text();
        letGo();
        EXPECT_TRUE(waitFor([&] { return label->text() != first; }));
        later = label->text();
        barBefore = window->findChild<QProgressBar*>(QStringLiteral("m_Progress"))->value();
        // Cancel is clicked while the copy is held, and the permit after it lets the copy go on
        // and notice. In the other order it could move ahead before the click.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
        letGo();
    });
    EXPECT_FALSE(run(thread));
    letGo();

    EXPECT_EQ(first, text("IDS_PREPARINGCOPY"));
    EXPECT_TRUE(later.startsWith(QStringLiteral("Copying report.v2.pdf\n"))) << later.toStdString();
    EXPECT_TRUE(later.endsWith(QStringLiteral(" remaining"))) << later.toStdString();
    EXPECT_GT(barBefore, 0);
    EXPECT_TRUE(thread.progressDialog()->isCanceled());
    EXPECT_EQ(contents(f.localPath(QStringLiteral("small.txt"))), "copied before");
    EXPECT_FALSE(QFileInfo::exists(f.localPath(QStringLiteral("report.v2.pdf"))));
    // A Cancel in the progress dialog names the pair it interrupted but sets no error number. This
    // differs from a Cancel in the overwrite question, which leaves the names empty too.
    EXPECT_EQ(thread.errorFileSource(), f.serverPath(QStringLiteral("report.v2.pdf")));
    EXPECT_EQ(thread.errorFileDestination(), f.localPath(QStringLiteral("report.v2.pdf")));
    EXPECT_EQ(thread.errnoSource(), 0);
    EXPECT_EQ(thread.errnoDestination(), 0);
}

TEST(FileProgressDialog, TheProgressText)
{
    const QString copying = text("IDS_COPYING");
    const struct
    {
        const char* name;
        const char* file;
        uint32_t elapsed;
        uint64_t copied, total;
        bool moved;
        // No value means that the label is to keep the text it has.
        std::optional<QString> shown;
    } cases[] = {
        {"the first second changes nothing", "a.pdf", 0, 64000, 640000, false, std::nullopt},
        {"no byte per second yet", "a.pdf", 10, 5, 640000, false, std::nullopt},
        {"name and seconds", "/home/anna/a.pdf", 1, 64000, 640000, false,
         QStringLiteral("Copying a.pdf\n9 seconds remaining")},
        {"a server name, minutes", "Files\\x\\report.v2.pdf", 1, 1000, 66000, false,
         QStringLiteral("Copying report.v2.pdf\n1:05 minutes remaining")},
        {"nothing left", "a.pdf", 2, 64000, 64000, false, QStringLiteral("Copying a.pdf")},
        {"without a name the text keeps its dots", "", 1, 64000, 640000, false,
         copying + QStringLiteral("\n9 seconds remaining")},
        {"moving", "a.pdf", 1, 64000, 64000, true, QStringLiteral("Moving a.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is 100 and the present is 100 plus the elapsed seconds. In the first named row
        // 64,000 bytes in 1 s leave 576,000, which gives 9 seconds; 65,000 left at 1,000 a second
        // are 65 s, shown as 1:05. Five bytes in 10 s come to 0 a second in whole numbers, from
        // which no time can be worked out, so there is no text.
        EXPECT_EQ(CDialogFileProgress::progressText(QString::fromUtf8(c.file), 100 + c.elapsed, 100, c.copied,
                                                    c.total, c.moved),
                  c.shown);
    }
}

TEST(FileProgressDialog, EscapeAndAnEndFromAnotherThreadBothCountAsCancel)
{
    CDialogFileProgress escaped;
    ModalLoop::answerNextWith([](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    EXPECT_EQ(escaped.runModal(), DialogResult::Cancel);
    EXPECT_TRUE(escaped.isCanceled());

    CDialogFileProgress ended;
    std::thread other;
    // The other thread starts from inside the answer, when the modal loop is already running, so
    // its abort can't come before there is a loop to end.
    ModalLoop::answerNextWith([&](QWidget*) { other = std::thread([&] { ended.abortModal(0); }); });
    EXPECT_EQ(ended.runModal(), 0);
    // The thread must be joined before its object goes, as destroying a joinable std::thread ends
    // the program.
    other.join();
    EXPECT_TRUE(ended.isCanceled());

    // A bar of more KiB than an int holds still fills.
    ended.setMaxValue(UINT32_MAX);
    // 4294967295 is about twice the largest int, so the bar has to scale its values. The check
    // compares the share filled, one half, and leaves the scale itself open.
    ended.setPosition(UINT32_MAX / 2);
    EXPECT_NEAR(double(ended.progress()->value()) / ended.progress()->maximum(), 0.5, 0.01);
}

// Yes and All both end with OK, so a caller has to ask buttonAllPressed() to tell them apart.
// Cancel and Escape set neither flag.
TEST(FileOverwriteDialog, ButtonsEndTheQuestionWithTheirAnswers)
{
    const struct
    {
        const char* button;
        int result;
        bool no, all;
    } cases[] = {
        {"IDS_YES", DialogResult::OK, false, false},
        {"IDS_ALL", DialogResult::OK, false, true},
        {"IDS_NO", DialogResult::No, true, false},
        {"IDS_CANCEL", DialogResult::Cancel, false, false},
        {"Escape", DialogResult::Cancel, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        CDialogFileOverwrite d;
        answerQuestion(c.button);
        EXPECT_EQ(d.runModal(), c.result);
        EXPECT_EQ(d.buttonNoPressed(), c.no);
        EXPECT_EQ(d.buttonAllPressed(), c.all);
    }
}

TEST(FileOverwriteDialog, TextsAndTheAllButtonInPlaceOfYes)
{
    CDialogFileOverwrite d;
    d.setFileName(QStringLiteral("/home/anna/Documents/report.v2.pdf"));
    d.setFileSizeOld(12288);
    // The two times fall in 2017 and 2020. Only the year is looked for in the labels, so neither
    // the time zone nor the date format of the machine matters.
    d.setFileTimeOld(1500000000);
    d.setFileSizeNew(5 * 1024 * 1024);
    d.setFileTimeNew(1600000000);
    // Called directly, this fills the labels without a modal loop, so the test can read them at
    // leisure.
    d.onDisplay();
    EXPECT_EQ(d.window()->windowTitle(), text("IDD_OVERWRITE_DLG"));
    EXPECT_EQ(d.labelStatus()->text(), QStringLiteral("This folder already contains a file named \"report.v2.pdf\"."));
    EXPECT_EQ(d.labelInfo1()->text(), text("IDC_STATIC_REP1"));
    EXPECT_EQ(d.labelInfo2()->text(), text("IDC_STATIC_REP2"));
    EXPECT_TRUE(d.labelFileOld()->text().startsWith(QStringLiteral("12.00 KB\nmodified on "))) << d.labelFileOld()->text().toStdString();
    EXPECT_TRUE(d.labelFileOld()->text().contains(QStringLiteral("2017")));
    EXPECT_TRUE(d.labelFileNew()->text().startsWith(QStringLiteral("5.00 MB\nmodified on ")));
    EXPECT_TRUE(d.labelFileNew()->text().contains(QStringLiteral("2020")));
    EXPECT_FALSE(d.fileIconOld()->pixmap().isNull());
    // A name too long for the two lines loses its middle.
    CDialogFileOverwrite longName;
    longName.setFileName(QStringLiteral("/tmp/") + QString(300, QLatin1Char('x')) + QStringLiteral(".pdf"));
    longName.onDisplay();
    const QString shown = longName.labelStatus()->text();
    // The character 0x2026 is the ellipsis. The ending and the closing quote must survive the
    // shortening, so that the kind of file stays visible.
    EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.contains(QStringLiteral(".pdf\""))) << shown.toStdString();
    EXPECT_EQ(d.fileIconOld()->pixmap().toImage(), d.fileIconNew()->pixmap().toImage());

    // Left to right: Yes, All, No, Cancel, each a button wide.
    d.window()->show();
    QAbstractButton* row[] = {d.getButton(DialogFlag::Yes), d.allButton(), d.getButton(DialogFlag::No),
                              d.getButton(DialogFlag::Cancel)};
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row[i]->x(), row[i - 1]->x() + CDialogBase::getButtonSize().width());
        EXPECT_EQ(row[i]->y(), row[0]->y());
    }
    EXPECT_EQ(d.allButton()->text(), text("IDS_ALL"));
    EXPECT_EQ(row[3]->x() + row[3]->width() + 5, row[3]->parentWidget()->width()) << "Cancel keeps its place";
    d.window()->hide();
}

TEST(StreamCopyScreenshot, TheProgressDialogAndTheOverwriteQuestionOfRealCopies)
{
    ProfileHome home;
    LoadLayoutInfo();
    CopyFixture f;
    QImage progress, question;

    // A long copy: the shot is taken once the text shows the name and the time left.
    write(f.serverDisk(QStringLiteral("Quarterly report 2024.pdf")), randomBytes(3 * 1000 * 1000, 5));
    {
        CStreamCopyThread thread;
        thread.addSource(f.server(QStringLiteral("Quarterly report 2024.pdf")));
        thread.addDestination(f.local(QStringLiteral("Quarterly report 2024.pdf")));
        thread.addFileTime(1500000000);
        HeldClock clock(thread);
        ModalLoop::answerNextWith([&](QWidget* window) {
            auto* label = window->findChild<QLabel*>(QStringLiteral("m_Label"));
            // Eight ticks are enough to get past the first text to the remaining time, and far
            // fewer than the 94 buffers that 3,000,000 bytes need, so the copy is still running
            // for the shot.
            for (int i = 0; i < 8; ++i)
                clock.letGo();
            EXPECT_TRUE(waitFor([&] { return label->text().contains(QStringLiteral("remaining")); }));
            spinFor(50);
            // The picture is taken while the copy is held again. The 200 permits that follow are
            // more than the buffers left, so the copy then runs to its end without waiting.
            progress = window->grab().toImage();
            for (int i = 0; i < 200; ++i)
                clock.letGo();
        });
        EXPECT_TRUE(run(thread));
    }

    // Two files where the first exists: the question about it.
    for (const char* name : {"Budget and forecast for the second half of 2024.xlsx", "Notes.txt"}) {
        // Both names exist on either side, but the Escape at the first question ends the copy, so
        // Notes.txt is never asked about. The sizes differ to give the two halves of the dialog
        // different figures.
        write(f.serverDisk(QString::fromLatin1(name)), randomBytes(40000, 9));
        write(f.localPath(QString::fromLatin1(name)), randomBytes(12500, 8));
    }
    ModalLoop::answerNextWith([&](QWidget* window) {
        question = window->grab().toImage();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    CCopyState state;
    EXPECT_FALSE(DoProgressFileCopy(nullptr, {f.server(QStringLiteral("Budget and forecast for the second half of 2024.xlsx")), f.server(QStringLiteral("Notes.txt"))},
                                    {f.local(QStringLiteral("Budget and forecast for the second half of 2024.xlsx")), f.local(QStringLiteral("Notes.txt"))},
                                    {1500000000, 1500000000}, state));

    // A null image means that its dialog never came up; the drawing below needs both.
    ASSERT_FALSE(progress.isNull());
    ASSERT_FALSE(question.isNull());
    // The width is both pictures plus 10 pixels at the left, between them and at the right; the
    // height is the taller one plus 10 above and below.
    QImage both(20 + progress.width() + question.width() + 10, 20 + std::max(progress.height(), question.height()),
                QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the margins need a colour before anything is drawn.
    both.fill(QColor(90, 90, 90));
    QPainter p(&both);
    p.drawImage(10, 10, progress);
    p.drawImage(20 + progress.width(), 10, question);
    p.end();
    saveArtefact(both, "stream_copy_dialogs.png");
}
