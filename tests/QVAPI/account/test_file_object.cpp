// The server file object end to end against the development server, and the local file helpers:
// which paths reach the server and which the local disk, side-file paths, sizes beyond 32 bits, the
// permissions of created local files, and the helpers by path.
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/items/FileHelpers.h"
#include "QVAPI/foundation/ServerTime.h"
#include "AccountFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kRead = APIFILE_BINARY | APIFILE_RDONLY;
constexpr int32_t kCreateWrite = APIFILE_BINARY | APIFILE_CREAT | APIFILE_WRONLY;
constexpr int32_t kCreateReadWrite = APIFILE_BINARY | APIFILE_CREAT | APIFILE_RDWR;
constexpr int32_t kMode0600 = APIFILE_S_IREAD | APIFILE_S_IWRITE;
// The cast comes before the shift because 5 << 30 does not fit a 32-bit int. Cut to 32 bits the
// value would be 1 GiB, a believable but wrong size, which is what the checks for -1 guard
// against.
constexpr int64_t kFiveGiB = int64_t(5) << 30;

struct FileObjectSession : InboxSession
{
    // Counts the descriptors open on the account's connection, so a test can tell that a close
    // reached the server side and left nothing behind.
    size_t descriptors() { return account->getConnection()->fileDescriptorCount(); }
};

// The same seed gives the same bytes on every run, so a failed comparison can be repeated.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(n, '\0');
    for (char& c : out)
        c = char(gen());
    return out;
}

// Keeps the permission bits and drops the file type. If the file is missing, the check fails and
// the zeroed structure yields 0.
mode_t modeOf(const QString& file)
{
    struct stat st{};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st.st_mode & 07777;
}

// What a read-only open of the path finds: the server's copy, the local copy, or nothing.
QByteArray readThrough(CApiFile& file, const QString& path)
{
    // The marker keeps a failed open apart from an empty file, which would give an empty array.
    if (!file.open(path, kRead, APIFILE_SH_DENYNO))
        return "<not opened>";
    char buffer[64] = {};
    const int32_t n = file.read(buffer, sizeof buffer);
    // Closed here so that callers can check that the object no longer counts as open.
    file.close();
    return QByteArray(buffer, n);
}

}  // namespace

// Both sides hold a file of the same name with different contents, so the text read back tells
// which side answered. Two leading separators, slashes or backslashes, mean the server, a single
// one the local disk, and a server path without a session opens nothing.
TEST(ApiFile, LocalOrServerByPathAndAccount)
{
    FileObjectSession s;
    const QString name = QStringLiteral("which.txt");
    put(s.onServer(name), "server");
    put(s.tmp(name), "local");
    QString withSlashes = s.path(name);
    withSlashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // This account object exists but never logs on, which is a different case from passing no
    // account.
    auto notLoggedOn = std::make_shared<CApiAccount>();

    const struct
    {
        const char* what;
        std::shared_ptr<CApiAccount> account;
        QString path;
        QByteArray found;
    } cases[] = {
        {"session, a path with a single leading slash", s.account, s.tmp(name), "local"},
        {"no account, a path with a single leading slash", nullptr, s.tmp(name), "local"},
        {"an account without a session, a local path", notLoggedOn, s.tmp(name), "local"},
        {"session, a server path", s.account, s.path(name), "server"},
        {"session, a server path with two leading slashes", s.account, withSlashes, "server"},
        {"no account, a server path: never the server", nullptr, s.path(name), "<not opened>"},
        {"no account, two leading slashes: a local path that is not there", nullptr, withSlashes, "<not opened>"},
        {"an account without a session, a server path", notLoggedOn, s.path(name), "<not opened>"},
        {"session, a path of one character", s.account, QStringLiteral("/"), "<not opened>"},
    };
    for (const auto& c : cases) {
        CApiFile file(c.account);
        EXPECT_EQ(readThrough(file, c.path), c.found) << c.what;
        EXPECT_FALSE(file.isOpen()) << c.what;
    }
    EXPECT_EQ(s.descriptors(), 0u);
}

// A permission of 0 falls back to 0600, so a caller that states none still gets a private file.
TEST(ApiFile, LocalFilesGetThePermissionsAskedFor)
{
    FileObjectSession s;
    const struct
    {
        int32_t pmode;
        mode_t expected;
    } cases[] = {
        {kMode0600, 0600},  // private stays private, not readable by others
        {APIFILE_S_IREAD, 0400},
        {APIFILE_S_IWRITE, 0200},
        {0, 0600},
    };
    for (const auto& c : cases) {
        const QString file = s.tmp(QStringLiteral("mode-%1").arg(c.pmode));
        for (const auto& account : {s.account, std::shared_ptr<CApiAccount>()}) {
            // Exclusive creation fails on an existing file, so the one from the previous account
            // has to go first.
            QFile::remove(file);
            CApiFile f(account);
            ASSERT_TRUE(f.open(file, kCreateWrite | APIFILE_EXCL, APIFILE_SH_DENYRW, c.pmode));
            // Works even for 0400 and for a file its owner could not open for writing again,
            // because the rights are checked at open and not at each write.
            EXPECT_EQ(f.write("abc", 3), 3);
            EXPECT_TRUE(f.close());
            EXPECT_EQ(modeOf(file), c.expected) << "permission " << c.pmode;
        }
    }
    // Opening an existing file does not change its rights; exclusive creation refuses it.
    const QString file = s.tmp(QStringLiteral("mode-384"));
    // 384 is 0600 in decimal, so this is the file left by the first case. Its rights are set to
    // 0640, which differs from the 0600 asked for below, so that a reset would show.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    CApiFile f(nullptr);
    EXPECT_FALSE(f.open(file, kCreateWrite | APIFILE_EXCL, APIFILE_SH_DENYRW, kMode0600));
    EXPECT_TRUE(f.open(file, kCreateWrite | APIFILE_TRUNC, APIFILE_SH_DENYRW, kMode0600));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(modeOf(file), 0640u);
    // Truncation did take effect: the "abc" written earlier is gone, while the rights stayed as
    // they were.
    EXPECT_EQ(get(file), QByteArray());
}

TEST(ApiFile, LocalPathsThatWouldNameAnotherFileAreRefused)
{
    FileObjectSession s;
    CApiFile f(nullptr);
    const QString cut = s.tmp(QStringLiteral("cut"));
    // As a C string this path would end at the NUL, and the open would create "cut" instead of the
    // file named.
    EXPECT_FALSE(f.open(cut + QChar(0) + QStringLiteral("rest"), kCreateWrite, 0, kMode0600));
    EXPECT_FALSE(QFileInfo::exists(cut));
    // A lone surrogate has no valid UTF-8 form, so any name made from it would be a substitute.
    EXPECT_FALSE(f.open(s.tmp(QStringLiteral("lone")) + QChar(0xD800), kCreateWrite, 0, kMode0600));
    // Lists the whole folder because a file created under a substitute name could not be looked up
    // by name.
    EXPECT_TRUE(QDir(s.dir.path()).entryList(QDir::Files).isEmpty());
    // Names outside ASCII that do convert must still work, so the refusals above cannot be a ban
    // on such characters.
    EXPECT_TRUE(f.open(s.tmp(QStringLiteral("Gr\u00fc\u00dfe \u20ac.txt")), kCreateWrite, 0, kMode0600));
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(QFileInfo::exists(s.tmp(QStringLiteral("Gr\u00fc\u00dfe \u20ac.txt"))));
}

// Only a dot after the last separator starts an extension. For the stem in the dotted folder, a
// search through the whole path would find the dot of "Project.X" and cut the file name away.
TEST(ApiFile, SideFilePathsReplaceTheLastExtensionOnly)
{
    FileObjectSession s;
    put(s.onServer(QStringLiteral("K3F0A2M7.001")), "body");
    put(s.onServer(QStringLiteral("K3F0A2M7.0tx")), "props");
    put(s.onServer(QStringLiteral("Project.X\\K3F0A2M7.001")), "body in a dotted folder");
    const struct
    {
        const char* what;
        QString path;
        QString extension;  // null: open001
        QByteArray found;
    } cases[] = {
        {"attachment to body", s.path(QStringLiteral("K3F0A2M7.$01")), QString(), "body"},
        {"stem without extension", s.path(QStringLiteral("K3F0A2M7")), QString(), "body"},
        {"dotted folder", s.path(QStringLiteral("Project.X\\K3F0A2M7.$02")), QString(), "body in a dotted folder"},
        {"dotted folder, stem only", s.path(QStringLiteral("Project.X\\K3F0A2M7")), QString(), "body in a dotted folder"},
        {"any extension", s.path(QStringLiteral("K3F0A2M7.001")), QStringLiteral("0tx"), "props"},
    };
    for (const auto& c : cases) {
        CApiFile f(s.account);
        // The null string selects open001, which supplies the extension 001 itself. The other
        // overload takes the extension without its dot.
        const bool opened = c.extension.isNull() ? f.open001(c.path, kRead, APIFILE_SH_DENYNO, 0)
                                                 : f.open(c.path, c.extension, kRead, APIFILE_SH_DENYNO, 0);
        ASSERT_TRUE(opened) << c.what;
        char buffer[64] = {};
        // The read runs while the arguments are evaluated, so the buffer is filled before the
        // array copies from it.
        EXPECT_EQ(QByteArray(buffer, f.read(buffer, sizeof buffer)), c.found) << c.what;
    }
}

TEST(ApiFile, AnotherOpenClosesTheFirstFileAndReleaseClosesTheLast)
{
    FileObjectSession s;
    {
        CApiFile f(s.account);
        ASSERT_TRUE(f.open(s.path(QStringLiteral("first.txt")), kCreateWrite, APIFILE_SH_DENYRW, kMode0600));
        EXPECT_EQ(f.write("first", 5), 5);  // still buffered
        ASSERT_TRUE(f.open(s.path(QStringLiteral("second.txt")), kCreateWrite, APIFILE_SH_DENYRW, kMode0600));
        // One descriptor and not two: the second open gave back the first file's before taking its
        // own.
        EXPECT_EQ(s.descriptors(), 1u);
        EXPECT_EQ(get(s.onServer(QStringLiteral("first.txt"))), "first");  // flushed by the close
        EXPECT_EQ(f.write("second", 6), 6);
        // A failed open still closes what was open.
        EXPECT_FALSE(f.open(s.path(QStringLiteral("missing.txt")), kRead, APIFILE_SH_DENYNO));
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(s.descriptors(), 0u);
        EXPECT_EQ(get(s.onServer(QStringLiteral("second.txt"))), "second");
        // Left open on purpose, so that the end of the scope has to send the buffered text and
        // release the descriptor.
        ASSERT_TRUE(f.open(s.path(QStringLiteral("third.txt")), kCreateWrite, APIFILE_SH_DENYRW, kMode0600));
        EXPECT_EQ(f.write("third", 5), 5);
    }
    EXPECT_EQ(s.descriptors(), 0u);
    EXPECT_EQ(get(s.onServer(QStringLiteral("third.txt"))), "third");
}

TEST(ApiFile, AClosedObjectAnswersWithoutTraffic)
{
    FileObjectSession s;
    CApiFile f(s.account);
    // Runs for an object that was never opened and for one that was closed. Counts, sizes and
    // positions answer 0, the status calls -1 and a further close false. As a seek answers 0 here,
    // that value alone does not prove success.
    auto check = [&](const char* when) {
        char buffer[8];
        tag_WINSTAT32 st;
        const _utimbuf times{1, 2};
        EXPECT_FALSE(f.isOpen()) << when;
        EXPECT_EQ(f.read(buffer, 8), 0) << when;
        EXPECT_EQ(f.readStream(buffer, 8), 0) << when;
        EXPECT_EQ(f.write("x", 1), 0) << when;
        EXPECT_EQ(f.length(), 0) << when;
        EXPECT_EQ(f.length64(), 0) << when;
        EXPECT_EQ(f.seek(1, 0), 0) << when;
        EXPECT_EQ(f.seek64(1, 0), 0) << when;
        EXPECT_EQ(f.getFStat(&st), -1) << when;
        EXPECT_EQ(f.changeSize(0), -1) << when;
        EXPECT_EQ(f.setTime(&times), -1) << when;
        EXPECT_FALSE(f.close()) << when;
    };
    check("new");
    ASSERT_TRUE(f.open(s.path(QStringLiteral("x.txt")), kCreateWrite, APIFILE_SH_DENYRW, kMode0600));
    EXPECT_TRUE(f.close());
    check("closed");
    EXPECT_EQ(s.descriptors(), 0u);
}

TEST(ApiFile, ServerFileReadWriteSeekAndSizesBeyond32Bits)
{
    FileObjectSession s;
    // 102417 bytes in pieces of 3001 make 34 full writes and a last one of 383, so the pieces do
    // not line up with round block sizes.
    const QByteArray data = randomBytes(100 * 1024 + 17, 5);
    CApiFile f(s.account);
    ASSERT_TRUE(f.open(s.path(QStringLiteral("big.bin")), kCreateReadWrite | APIFILE_EXCL, APIFILE_SH_DENYRW, kMode0600));
    for (qsizetype at = 0; at < data.size();) {
        const int32_t n = int32_t(std::min<qsizetype>(data.size() - at, 3001));
        ASSERT_EQ(f.write(data.constData() + at, n), n);
        at += n;
    }
    EXPECT_EQ(f.seek(0, 0), 0);
    QByteArray back(data.size(), '\0');
    // One call must deliver the whole file, however many transfers that takes.
    EXPECT_EQ(f.readStream(back.data(), int32_t(back.size())), data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(f.length(), data.size());
    EXPECT_EQ(f.length64(), data.size());
    // The end is at 102417, so this lands on 102400. The read below asks for 32 bytes and gets the
    // 17 that are left.
    EXPECT_EQ(f.seek(-17, 2), data.size() - 17);
    char tail[32];
    EXPECT_EQ(f.read(tail, sizeof tail), 17);
    EXPECT_EQ(QByteArray(tail, 17), data.right(17));

    // Beyond 4 GiB without writing it all: one byte behind 5 GiB.
    EXPECT_EQ(f.seek64(kFiveGiB, 0), kFiveGiB);
    EXPECT_EQ(f.write("x", 1), 1);
    EXPECT_EQ(f.length64(), data.size());  // the byte is still buffered
    EXPECT_EQ(f.seek64(0, 2), kFiveGiB + 1);  // a seek sends it first
    EXPECT_EQ(f.length64(), kFiveGiB + 1);
    EXPECT_EQ(f.length(), -1);  // does not fit 32 bits: a failure, not a cut size
    tag_WINSTAT32 st;
    // The status record fails for the same reason as the 32-bit length, and works again once the
    // file has been cut to 10 bytes.
    EXPECT_EQ(f.getFStat(&st), -1);
    // One byte before the end is exactly 5 GiB, where the byte was written. Asking for four bytes
    // there returns that one.
    EXPECT_EQ(f.seek64(-1, 2), kFiveGiB);
    EXPECT_EQ(f.read(tail, 4), 1);
    EXPECT_EQ(tail[0], 'x');
    EXPECT_EQ(QFileInfo(s.onServer(QStringLiteral("big.bin"))).size(), kFiveGiB + 1);

    EXPECT_EQ(f.changeSize(10), 0);
    EXPECT_EQ(f.length64(), 10);
    // Two different times, so that exchanging access and modification time would be noticed.
    const _utimbuf times{1600000000, 1500000000};
    EXPECT_EQ(f.setTime(&times), 0);
    ASSERT_EQ(f.getFStat(&st), 0);
    EXPECT_EQ(st.size(), 10);
    EXPECT_EQ(st.accessTime(), times.actime);
    EXPECT_EQ(st.modificationTime(), times.modtime);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get(s.onServer(QStringLiteral("big.bin"))), data.left(10));
}

// A write to a file opened for reading seems to succeed because it only fills the buffer. The
// refusal comes when the buffer is sent, so callers have to look at the result of close.
TEST(ApiFile, CloseReportsWritesTheServerDidNotTake)
{
    FileObjectSession s;
    put(s.onServer(QStringLiteral("ro.txt")), "kept");
    CApiFile f(s.account);
    ASSERT_TRUE(f.open(s.path(QStringLiteral("ro.txt")), kRead, APIFILE_SH_DENYNO));
    EXPECT_EQ(f.write("lost", 4), 4);  // taken into the buffer
    EXPECT_FALSE(f.close());
    EXPECT_EQ(get(s.onServer(QStringLiteral("ro.txt"))), "kept");
}

TEST(ApiFile, LocalFileSizesBeyond32Bits)
{
    FileObjectSession s;
    const QString file = s.tmp(QStringLiteral("sparse.bin"));
    put(file, "head");
    // Extends the four bytes to 5 GiB + 3. The added part reads as zeros and need not take up disk
    // space.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), kFiveGiB + 3), 0);

    CApiFile f(s.account);
    ASSERT_TRUE(f.open(file, kRead, APIFILE_SH_DENYNO));
    EXPECT_EQ(f.length64(), kFiveGiB + 3);
    char head[4];
    EXPECT_EQ(f.read(head, 4), 4);
    EXPECT_EQ(QByteArray(head, 4), "head");
    EXPECT_EQ(f.length64(), kFiveGiB + 3);  // the position is kept
    EXPECT_EQ(f.read(head, 1), 1);
    EXPECT_TRUE(f.close());

    EXPECT_EQ(qvfilesize(file), kFiveGiB + 3);
    // The helpers below work on a plain descriptor, which the caller has to close itself.
    const int fd = apifileopen(file, kRead, 0, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GetFileSize(fd), kFiveGiB + 3);
    // Three bytes before the end of 5 GiB + 3 is 5 GiB. Moving by 0 from the current position then
    // reports the same place without changing it.
    EXPECT_EQ(apifileseek64(fd, -3, 2), kFiveGiB);
    EXPECT_EQ(apifileseek64(fd, 0, 1), kFiveGiB);
    // A target before the start of the file and an unknown origin, 3, both fail with -1.
    EXPECT_EQ(apifileseek64(fd, -1, 0), -1);
    EXPECT_EQ(apifileseek64(fd, 0, 3), -1);
    EXPECT_GT(GetFileTime(fd), 0u);  // its time is read although the status record cannot hold its size
    tag_WINSTAT32 st;
    EXPECT_EQ(apifilestat(fd, &st), -1);
    apifileclose(fd);
}

TEST(FileHelpers, ByPath)
{
    FileObjectSession s;
    const QString file = s.tmp(QStringLiteral("helper.txt"));
    const QString missing = s.tmp(QStringLiteral("missing.txt"));
    put(file, "12345");

    tag_WINSTAT32 st;
    // Filled with ones first, so the zeros found below show that a failed call clears the record.
    st.b.fill(0xFF);
    EXPECT_EQ(qvfilestat(missing, &st), -1);
    EXPECT_EQ(st.b, tag_WINSTAT32{}.b);  // all zeros
    ASSERT_EQ(qvfilestat(file, &st), 0);
    EXPECT_EQ(st.size(), 5);
    EXPECT_EQ(st.mode() & 0170000, 0100000);  // a regular file

    EXPECT_EQ(qvfilesize(file), 5);
    // A missing file gives 0, just as an empty one does, so the size cannot tell whether a file
    // exists.
    EXPECT_EQ(qvfilesize(missing), 0);
    EXPECT_TRUE(qvfileexist(file));
    EXPECT_FALSE(qvfileexist(missing));
    EXPECT_FALSE(qvfileexist(QString()));

    EXPECT_FALSE(qvfiledelete(QString()));
    EXPECT_TRUE(qvfiledelete(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The file is already gone, so a second delete reports failure.
    EXPECT_FALSE(qvfiledelete(file));
    EXPECT_FALSE(qvfiledelete(s.dir.path()));  // a folder is no file
    EXPECT_TRUE(QFileInfo(s.dir.path()).isDir());
}

TEST(FileHelpers, FileTimeIsTheStatusChangeTimeInServerTime)
{
    FileObjectSession s;
    const QString file = s.tmp(QStringLiteral("time.txt"));
    put(file, "t");
    const int fd = apifileopen(file, kRead, 0, 0);
    ASSERT_GE(fd, 0);
    struct stat st{};
    // Reads the change time from the same descriptor, as the base for the bounds below.
    ASSERT_EQ(::fstat(fd, &st), 0);
    // Worked out from the current time, independently of the helper. The bounds below accept an
    // offset of one or two hours, and the comparison within 120 seconds then settles which of them
    // applies now.
    const double serverNow = DateCustom::qorvelTime(QDateTime::currentDateTimeUtc());
    const uint32_t t = GetFileTime(fd);
    // The server clock runs one or two hours ahead of UTC; the file was changed a moment ago.
    EXPECT_GE(int64_t(t), int64_t(st.st_ctime) + 3600);
    EXPECT_LE(int64_t(t), int64_t(st.st_ctime) + 7200);
    EXPECT_NEAR(double(t), serverNow, 120.0);
    apifileclose(fd);
    // An invalid descriptor gives 0 as its time.
    EXPECT_EQ(GetFileTime(-1), 0u);
}
