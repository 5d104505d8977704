// Server files end to end against the development server: open, write, read, seek, length, status,
// searches, copy, rename, delete, existence, and the local files behind paths with a single "/".
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "AccountFixture.h"
#include "SessionFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace {

// In the open flags the two lowest bits choose the access (0 reads, 1 writes, 2 does both), 0x0100
// creates, and 0x0400 makes an existing file an error. The rows of the OpenFlags test show each
// effect. kCreateExclusiveWrite is therefore kCreateWrite plus 0x0400.
constexpr int32_t kCreateWrite = 0x8101;
constexpr int32_t kCreateExclusiveWrite = 0x8501;
constexpr int32_t kRead = 0x8000;
constexpr int32_t kReadWrite = 0x8002;
// Share value 64 lets other opens read and write. The tests also pass 16, which admits no other
// open, and 32, which admits readers but no writers.
constexpr int32_t kShareAll = 64;
// 0x180 is octal 0600: read and write for the owner, nothing for others.
constexpr int32_t kMode0600 = 0x180;

// A logged-on session with its own folder on the share. The same file can be reached in two ways:
// path() names it for the calls under test, while local(), put() and get() go straight to the disk
// behind the server, so a result is checked without relying on the calls being tested.
struct FileSession : LoggedOnSession
{
    // The folder must exist before put() or an open can use it. The check is an EXPECT because
    // GoogleTest's ASSERT macros return from the function and cannot be used in a constructor.
    FileSession() { EXPECT_TRUE(ts.server().store().makeFolder(folder())); }

    QString folder() { return ts.server().store().shareRoot() + QStringLiteral("Files\\"); }
    QString path(const QString& name) { return folder() + name; }
    // An empty name gives the folder itself, with its trailing slash; the wildcard test relies on
    // that.
    QString local(const QString& name) const { return ts.dataDir() + QStringLiteral("/root/Files/") + name; }

    // ASSERT_TRUE needs a void function, and a failure leaves only this helper, not the test that
    // called it.
    void put(const QString& name, const QByteArray& bytes) const
    {
        QFile f(local(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The marker tells an absent file from an empty one, so the expected content in a table can
    // also say that no file may exist. Any file that cannot be opened for reading gives the same
    // marker.
    QByteArray get(const QString& name) const
    {
        QFile f(local(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Counts what the first connection holds. Tests compare it before and after to see that
    // closing a file or a search gives its descriptor back.
    size_t descriptors() { return transport->fileDescriptorCount(); }
};

// A second connection to the same server, logged on as bernd.
struct SecondConnection
{
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    CApiHandle handle;

    // The order matters: the connection is opened, then logged on, and only then given to the
    // handle, so no call can travel on a connection that is not logged on.
    explicit SecondConnection(uint16_t port)
    {
        const auto startup = startupFor(port, STARTUP_LOGON);
        EXPECT_EQ(transport->OpenConnection(&startup), 0u);
        tag_SLLOGINFO info;
        wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, 99, "bernd", 5);
        wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, 99, "s3cret", 6);
        tag_SLLoginResponse reply;
        EXPECT_EQ(transport->Authenticate(&info, &reply), 0u);
        handle.setConnection(transport.get());
    }
    // The handle received only a raw pointer to the transport, so it is detached before the
    // connection closes and the transport goes away.
    ~SecondConnection()
    {
        handle.setConnection(nullptr);
        transport->CloseConnection();
    }
};

// The fixed seed makes a failure repeatable, since std::mt19937 yields the same sequence for the
// same seed everywhere. Each byte is the low byte of one generated number.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(n, '\0');
    for (char& c : out)
        c = char(gen());
    return out;
}

// SLFileExists and TRenRec take encoded bytes, whereas the other path calls take a QString and
// encode it themselves.
QByteArray dos(const QString& text)
{
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

}  // namespace

// Sends the same bytes through three read patterns: buffer-sized chunks, one stream beyond the
// end, and one stream from the middle. The content is compared on disk as well, so that a matching
// error in writing and reading cannot hide.
TEST(RemoteFiles, HundredKilobytesWrittenAndReadInBufferSizedChunksComeBackExact)
{
    FileSession s;
    const QByteArray data = randomBytes(100 * 1024, 1);
    const size_t before = s.descriptors();

    SLFILE out = SLOpenFile(&s.handle, s.path(QStringLiteral("big.bin")), kCreateExclusiveWrite, 16, kMode0600);
    ASSERT_TRUE(out);
    // The server answers 0 in place of a handle when it opens nothing, so a real handle is above
    // 0.
    EXPECT_GT(out->fileDescr(), 0);
    EXPECT_EQ(s.descriptors(), before + 1);
    for (int at = 0; at < data.size(); at += 1968) {
        // The last chunk is shorter: 102400 bytes are 52 chunks of 1968, which make 102336, and a
        // rest of 64.
        const int32_t n = std::min<int32_t>(1968, int32_t(data.size() - at));
        ASSERT_EQ(SLWriteFile(out, data.constData() + at, n), n);
    }
    EXPECT_EQ(SLCloseFile(out), 0);
    EXPECT_EQ(s.descriptors(), before);
    EXPECT_EQ(s.get(QStringLiteral("big.bin")), data);

    // The name differs in case from the one that created the file, because server paths are
    // matched without regard to case.
    SLFILE in = SLOpenFile(&s.handle, s.path(QStringLiteral("BIG.BIN")), kRead, kShareAll, 0);
    ASSERT_TRUE(in);
    EXPECT_EQ(SLFileLength(in), data.size());
    EXPECT_EQ(SLFileLength64(in), data.size());
    QByteArray back;
    char chunk[1968];
    for (;;) {
        // SLReadFile gives 0 both at the end and on failure, so the loop cannot tell them apart.
        // The comparison after it catches a read that stopped early.
        const int32_t n = SLReadFile(in, chunk, sizeof chunk);
        if (n <= 0)
            break;
        back.append(chunk, n);
    }
    EXPECT_EQ(back, data);

    // The same bytes once more as one streamed read; asking for more than there is gives what is there.
    ASSERT_EQ(SLSeekFile(in, 0, 0), 0);
    // The 100 extra bytes make the request 102500 long, and the result must still be the 102400
    // that exist.
    QByteArray streamed(data.size() + 100, '\0');
    EXPECT_EQ(SLReadStream(in, streamed.data(), int32_t(streamed.size())), data.size());
    EXPECT_EQ(streamed.left(data.size()), data);
    EXPECT_EQ(SLReadStream(in, streamed.data(), 10), 0);  // at the end
    ASSERT_EQ(SLSeekFile(in, 1000, 0), 1000);
    // This read ends at byte 6000, in the middle of the file, so the stream has to stop at the
    // requested count and not at the end of the file.
    EXPECT_EQ(SLReadStream(in, streamed.data(), 5000), 5000);
    EXPECT_EQ(streamed.left(5000), data.mid(1000, 5000));
    EXPECT_EQ(SLCloseFile(in), 0);
}

// The buffer holds 1968 bytes and is sent when full. Of 2000 bytes written, 1968 go out at once
// and 32 wait for a flush, a close or more data.
TEST(RemoteFiles, WritesGatherInTheBufferUntilItIsFullOrFlushed)
{
    FileSession s;
    const QByteArray data = randomBytes(2000, 2);
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("w.bin")), kCreateWrite, kShareAll, kMode0600);
    ASSERT_TRUE(f);
    // A flush with an empty buffer returns 1, otherwise the number of bytes sent. A result of 1
    // can thus also mean that a single byte went out.
    EXPECT_EQ(SLFileFlush(f), 1);  // nothing buffered: nothing sent
    // The result counts the bytes taken over, whether sent or still buffered, so it does not prove
    // that the server accepted them.
    EXPECT_EQ(SLWriteFile(f, data.constData(), 2000), 2000);
    EXPECT_EQ(f->bytesInBuffer(), 32);
    EXPECT_EQ(SLFileLength(f), 1968);  // the length counts only what was sent
    EXPECT_EQ(SLFileFlush(f), 32);
    EXPECT_EQ(f->bytesInBuffer(), 0);
    EXPECT_EQ(SLFileLength(f), 2000);
    EXPECT_EQ(SLWriteFile(f, "tail", 4), 4);
    EXPECT_EQ(SLCloseFile(f), 0);  // the close sends the rest
    EXPECT_EQ(s.get(QStringLiteral("w.bin")), data + "tail");
}

// Every row gets a session of its own, so no row sees the file another one left behind. Writing
// "new" over "old-content" without truncating replaces just the first three bytes and leaves
// "new-content"; truncating leaves "new", and appending "old-contentnew".
TEST(RemoteFiles, OpenFlags)
{
    const struct
    {
        const char* name;
        bool exists;
        int32_t oflag;
        int32_t pmode;
        bool opens;
        // A refused write shows up here. On a read-only open the three bytes still enter the
        // buffer, and the server turns them down when the close sends them, which gives -1.
        int32_t closeResult;  // after writing "new"
        const char* content;  // afterwards; the old content is "old-content"
    } rows[] = {
        {"create a missing file", false, 0x8101, kMode0600, true, 0, "new"},
        {"no create: a missing file", false, 0x8001, kMode0600, false, 0, "<missing>"},
        {"exclusive create of a missing file", false, 0x8501, kMode0600, true, 0, "new"},
        {"exclusive create of an existing file", true, 0x8501, kMode0600, false, 0, "old-content"},
        {"write over an existing file", true, 0x8001, 0, true, 0, "new-content"},
        {"truncate", true, 0x8201, 0, true, 0, "new"},
        {"create and truncate", true, 0x8301, kMode0600, true, 0, "new"},
        {"append", true, 0x8009, 0, true, 0, "old-contentnew"},
        {"read and write", true, 0x8002, 0, true, 0, "new-content"},
        {"read only refuses the write", true, 0x8000, 0, true, -1, "old-content"},
        {"truncate without write access", true, 0x8200, 0, false, 0, "old-content"},
        {"access 3", true, 0x8003, 0, false, 0, "old-content"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileSession s;
        if (row.exists)
            s.put(QStringLiteral("f.txt"), "old-content");
        SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("f.txt")), row.oflag, kShareAll, row.pmode);
        // This compares success itself, so a row fails both when an open is wrongly refused and
        // when it is wrongly granted. The ASSERT ends the whole test, including the rows that
        // follow.
        ASSERT_EQ(f != nullptr, row.opens);
        if (f) {
            // The count is 3 in each row that opens, even in the read-only one, because the bytes
            // have only reached the buffer.
            EXPECT_EQ(SLWriteFile(f, "new", 3), 3);
            EXPECT_EQ(SLCloseFile(f), row.closeResult);
        }
        EXPECT_EQ(s.get(QStringLiteral("f.txt")), QByteArray(row.content));
    }
}

TEST(RemoteFiles, FileCreatedWithReadPermissionOnlyIsReadOnlyLater)
{
    FileSession s;
    // Mode 0x100 is octal 0400, read permission without write permission. It governs later opens
    // and not the one that creates the file.
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("ro.txt")), kCreateWrite, kShareAll, 0x100);
    ASSERT_TRUE(f);
    EXPECT_EQ(SLWriteFile(f, "abc", 3), 3);
    EXPECT_EQ(SLCloseFile(f), 0);  // the creating open may write
    EXPECT_FALSE(SLOpenFile(&s.handle, s.path(QStringLiteral("ro.txt")), 0x8001, kShareAll, 0));
    // 0x21 is the 0x20 that an ordinary file reports plus 0x01 for read-only.
    EXPECT_EQ(SLFileGetAttributes(&s.handle, s.path(QStringLiteral("ro.txt"))), 0x21);
    SLFILE r = SLOpenFile(&s.handle, s.path(QStringLiteral("ro.txt")), kRead, kShareAll, 0);
    ASSERT_TRUE(r);
    char buf[8] = {};
    EXPECT_EQ(SLReadFile(r, buf, sizeof buf), 3);
    EXPECT_EQ(SLCloseFile(r), 0);
}

// A new open is checked in both directions: its access against what the first open shares, and its
// own share value against the access the first already has. With the first open for writing, a
// second that asks for 32 is refused, although it only wants to read; with the first open for
// reading, the same request succeeds.
TEST(RemoteFiles, ShareFlagsHoldAcrossConnections)
{
    const struct
    {
        const char* name;
        int32_t firstFlags, firstShare;
        int32_t secondFlags, secondShare;
        bool secondOpens;
    } rows[] = {
        {"no other open at all", kRead, 16, kRead, kShareAll, false},
        {"no other writer: a reader", kRead, 32, kRead, kShareAll, true},
        {"no other writer: a writer", kRead, 32, 0x8001, kShareAll, false},
        {"everything shared", kReadWrite, kShareAll, kReadWrite, kShareAll, true},
        {"a new open may not deny what is open", 0x8001, kShareAll, kRead, 32, false},
        {"a new open may deny what is not open", kRead, kShareAll, kRead, 32, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FileSession s;
        s.put(QStringLiteral("shared.txt"), "x");
        // Declared after the session, so it disconnects before the server of that session goes
        // away.
        SecondConnection other(s.ts.port());
        SLFILE first = SLOpenFile(&s.handle, s.path(QStringLiteral("shared.txt")), row.firstFlags, row.firstShare, 0);
        ASSERT_TRUE(first);
        SLFILE second = SLOpenFile(&other.handle, s.path(QStringLiteral("shared.txt")), row.secondFlags, row.secondShare, 0);
        EXPECT_EQ(second != nullptr, row.secondOpens);
        // The second open may have been refused, and closing nothing returns -1, so the result is
        // not checked.
        SLCloseFile(second);
        EXPECT_EQ(SLCloseFile(first), 0);
        // Once the first is closed, the second gets in.
        SLFILE later = SLOpenFile(&other.handle, s.path(QStringLiteral("shared.txt")), row.secondFlags, row.secondShare, 0);
        EXPECT_TRUE(later);
        SLCloseFile(later);
    }
}

TEST(RemoteFiles, SeekAndLengthIn32And64Bits)
{
    FileSession s;
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("seek.bin")), 0x8102, kShareAll, kMode0600);
    ASSERT_TRUE(f);
    EXPECT_EQ(SLWriteFile(f, "0123456789", 10), 10);
    // Each seek starts from where the one before left the position: 4 from the start, then 2 on
    // from there makes 6, then 3 before the end of 10 makes 7. The end counts the ten bytes just
    // written, so they must have reached the server by then. A target before the start and an
    // unknown origin both give -1.
    const struct
    {
        int32_t offset, origin, expected;
    } seeks[] = {{4, 0, 4}, {2, 1, 6}, {-3, 2, 7}, {-1, 0, -1}, {0, 7, -1}, {0, 2, 10}};
    for (const auto& c : seeks)
        EXPECT_EQ(SLSeekFile(f, c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
    ASSERT_EQ(SLSeekFile(f, 3, 0), 3);
    char buf[4] = {};
    EXPECT_EQ(SLReadFile(f, buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), "345");

    // Beyond 4 GiB without writing it: a sparse file of 5 GiB and one byte.
    const int64_t fiveGiB = int64_t(5) << 30;
    // 3 GiB fits in 32 bits unsigned but not signed, so it exposes a low word that is wrongly
    // extended as negative. The third row goes back 5 from 5 GiB + 5, which only works if the
    // second really moved the position.
    const struct
    {
        int64_t offset;
        int32_t origin;
        int64_t expected;
    } seeks64[] = {
        {int64_t(3) << 30, 0, int64_t(3) << 30},  // low word above 2^31
        {fiveGiB + 5, 0, fiveGiB + 5},            // high word in use
        {-5, 1, fiveGiB},
        {-1, 0, -1},
    };
    for (const auto& c : seeks64)
        EXPECT_EQ(SLSeekFile64(f, c.offset, c.origin), c.expected) << c.offset;
    // One byte at offset 5 GiB makes the file 5 GiB + 1 long while the gap before it is never
    // sent.
    ASSERT_EQ(SLSeekFile64(f, fiveGiB, 0), fiveGiB);
    EXPECT_EQ(SLWriteFile(f, "x", 1), 1);
    EXPECT_EQ(SLFileFlush(f), 1);
    EXPECT_EQ(SLFileLength64(f), fiveGiB + 1);
    EXPECT_EQ(SLSeekFile64(f, 0, 2), fiveGiB + 1);
    EXPECT_EQ(SLFileLength(f), -1);  // does not fit: a failure, not a cut value
    EXPECT_EQ(SLSeekFile(f, 0, 2), -1);
    tag_WINSTAT32 st;
    // The record holds a 32-bit size, so the call fails as a whole and does not report a cut
    // length.
    EXPECT_EQ(SLFileFStat(f, &st), -1);
    ASSERT_EQ(SLSeekFile64(f, -1, 2), fiveGiB);
    // Four bytes are asked for, but the position is one before the end.
    EXPECT_EQ(SLReadFile(f, buf, 4), 1);
    EXPECT_EQ(buf[0], 'x');

    // Change size, both ways.
    EXPECT_EQ(SLFileChangeSize(f, 6), 0);
    EXPECT_EQ(SLFileLength64(f), 6);
    EXPECT_EQ(SLFileChangeSize(f, 100000), 0);
    EXPECT_EQ(SLFileLength(f), 100000);
    EXPECT_EQ(SLFileChangeSize(f, -1), -1);
    EXPECT_EQ(SLCloseFile(f), 0);
    EXPECT_EQ(QFileInfo(s.local(QStringLiteral("seek.bin"))).size(), 100000);
    // The length is given explicitly because a plain C string would end at the zero byte that is
    // being checked.
    EXPECT_EQ(s.get(QStringLiteral("seek.bin")).left(7), QByteArray("012345\0", 7));
}

TEST(RemoteFiles, StatusTimesAndAttributes)
{
    FileSession s;
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("st.txt")), kCreateWrite, kShareAll, kMode0600);
    ASSERT_TRUE(f);
    EXPECT_EQ(SLWriteFile(f, "hello", 5), 5);
    // The bytes must be sent before the time is set; written later, by the close, they would
    // change the modification time again.
    EXPECT_EQ(SLFileFlush(f), 5);
    _utimbuf times;
    // The two times differ so that swapped fields are noticed.
    times.actime = 1000000000;
    times.modtime = 1200000000;
    EXPECT_EQ(SLFileFSetTime(f, &times), 0);
    tag_WINSTAT32 st;
    ASSERT_EQ(SLFileFStat(f, &st), 0);
    EXPECT_EQ(st.size(), 5);
    // 0x8180 is 0x8000 for a regular file plus the 0x180 it was created with.
    EXPECT_EQ(st.mode(), 0x8180);
    EXPECT_EQ(st.modificationTime(), 1200000000);
    EXPECT_EQ(st.accessTime(), 1000000000);
    EXPECT_EQ(SLCloseFile(f), 0);

    tag_WINSTAT32 byPath;
    ASSERT_EQ(SLFileStat(&s.handle, s.path(QStringLiteral("ST.TXT")), &byPath), 0);
    EXPECT_EQ(byPath.size(), 5);
    EXPECT_EQ(byPath.modificationTime(), 1200000000);
    EXPECT_EQ(QFileInfo(s.local(QStringLiteral("st.txt"))).lastModified().toSecsSinceEpoch(), 1200000000);
    ASSERT_EQ(SLFileStat(&s.handle, s.folder(), &byPath), 0);
    // The mask keeps only the type bits of the mode; 0x4000 marks a folder.
    EXPECT_EQ(byPath.mode() & 0xF000, 0x4000);

    const struct
    {
        const char* name;
        QString path;
        int32_t stat, attributes;
    } rows[] = {
        {"file", s.path(QStringLiteral("st.txt")), 0, 0x20},
        {"folder", s.folder(), 0, 0x10},
        {"missing", s.path(QStringLiteral("none.txt")), -1, -1},
        {"outside the share", QStringLiteral("\\\\OTHER\\QORVEL\\x.txt"), -1, -1},
        {"two characters", QStringLiteral("ab"), -1, -1},
        {"local path", QStringLiteral("/tmp"), -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tag_WINSTAT32 rec;
        EXPECT_EQ(SLFileStat(&s.handle, row.path, &rec), row.stat);
        EXPECT_EQ(SLFileGetAttributes(&s.handle, row.path), row.attributes);
        // row.path is const in this loop. A QString that is not const can select a different
        // overload, which has to give the same answer.
        QString mutablePath = row.path;
        EXPECT_EQ(SLFileGetAttributes(&s.handle, mutablePath), row.attributes);
    }
    EXPECT_EQ(SLFileGetAttributes(&s.handle, QString()), -1);
}

TEST(RemoteFiles, FindWithWildcards)
{
    FileSession s;
    for (const char* name : {"a.rnd", "B.RND", "c.cvp", "d.rnd.bak", "readme"})
        s.put(QString::fromLatin1(name), "x");
    ASSERT_TRUE(QDir().mkpath(s.local(QStringLiteral("Sub"))));
    // The store's own record file of the folder is not a server file.
    ASSERT_GT(s.ts.server().store().writeRecord(s.local(QString()), 34, -1, QByteArray(430, 'r')), 0);

    // Names are compared in order, so the listing has to come sorted without regard to case:
    // "a.rnd" before "B.RND". "*.*" also matches names without a dot, such as "readme", "*.rnd"
    // does not match "d.rnd.bak", and square brackets are ordinary characters and not a set.
    const struct
    {
        const char* pattern;
        QStringList names;
    } rows[] = {
        {"*.rnd", {"a.rnd", "B.RND"}},
        {"?.cvp", {"c.cvp"}},
        {"A.RND", {"a.rnd"}},
        {"*.rnd.*", {"d.rnd.bak"}},
        {"*.*", {"a.rnd", "B.RND", "c.cvp", "d.rnd.bak", "readme", "Sub"}},
        {"*", {"a.rnd", "B.RND", "c.cvp", "d.rnd.bak", "readme", "Sub"}},
        {"x*", {}},
        {"[a].rnd", {}},
    };
    const size_t before = s.descriptors();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        QStringList found;
        tag_SLFindFileStruct entry;
        SLFILE search = SLFindFirstFile(&s.handle, s.path(QString::fromLatin1(row.pattern)), &entry, 0);
        // The check is needed because SLFindNextFile gives -1 for no search, which the loop below
        // would take for another entry.
        if (search) {
            // SLFindFirstFile has already filled in the first match, so the entry is used before
            // the next one is fetched. The end of the list is 0.
            do
                found << entry.name();
            while (SLFindNextFile(search, &entry, 0) != 0);
            // Success is 1 here, unlike SLCloseFile, which returns 0.
            EXPECT_EQ(SLFindClose(search), 1);
        }
        EXPECT_EQ(found, row.names);
        // Holds for patterns without a match too: a search that finds nothing must not leave its
        // descriptor behind.
        EXPECT_EQ(s.descriptors(), before);
    }
    tag_SLFindFileStruct entry;
    EXPECT_FALSE(SLFindFirstFile(&s.handle, s.path(QStringLiteral("Nowhere\\*")), &entry, 0));
    EXPECT_FALSE(SLFindFirstFile(&s.handle, QStringLiteral("*.rnd"), &entry, 0));
    EXPECT_FALSE(SLFindFirstFile(&s.handle, s.path(QString(300, QLatin1Char('a'))), &entry, 0));
    EXPECT_EQ(SLFindNextFile(nullptr, &entry, 0), -1);
    EXPECT_EQ(SLFindClose(nullptr), -1);
}

// These calls return 1 for success and 0 for failure. The steps build on each other: c.txt is
// copied, renamed to d.txt, then to D.TXT and e.txt, and finally deleted, so a step moved or
// removed changes what later ones find.
TEST(RemoteFiles, CopyRenameDeleteAndExistence)
{
    FileSession s;
    s.put(QStringLiteral("a.txt"), "alpha");
    s.put(QStringLiteral("b.txt"), "beta");
    const QString a = s.path(QStringLiteral("a.txt"));
    const QString b = s.path(QStringLiteral("b.txt"));
    const QString c = s.path(QStringLiteral("c.txt"));

    EXPECT_EQ(SLFileExists(&s.handle, dos(a).constData()), 1);
    EXPECT_EQ(SLFileExists(&s.handle, dos(a.toUpper()).constData()), 1);
    EXPECT_EQ(SLFileExists(&s.handle, dos(s.folder()).constData()), 1);
    EXPECT_EQ(SLFileExists(&s.handle, dos(c).constData()), 0);
    EXPECT_EQ(SLFileExists(&s.handle, nullptr), 0);
    EXPECT_EQ(SLFileExists(nullptr, dos(a).constData()), 0);

    // The last argument decides whether an existing target may be replaced.
    EXPECT_EQ(SLCopyFile(&s.handle, a, c, 0), 1);
    EXPECT_EQ(s.get(QStringLiteral("c.txt")), "alpha");
    EXPECT_EQ(SLCopyFile(&s.handle, b, c, 0), 0);  // exists, no overwrite
    EXPECT_EQ(s.get(QStringLiteral("c.txt")), "alpha");
    EXPECT_EQ(SLCopyFile(&s.handle, b, c, 1), 1);
    EXPECT_EQ(s.get(QStringLiteral("c.txt")), "beta");
    // The failing copies that follow allow overwriting and name c.txt as their target. They must
    // leave it alone, which shows when it still holds "beta" after the rename.
    EXPECT_EQ(SLCopyFile(&s.handle, s.path(QStringLiteral("none")), c, 1), 0);
    EXPECT_EQ(SLCopyFile(&s.handle, QStringLiteral("C:\\x.txt"), c, 1), 0);
    EXPECT_EQ(SLCopyFile(&s.handle, s.folder() + QString(300, QLatin1Char('n')), c, 1), 0);  // does not fit
    EXPECT_EQ(SLCopyFile(nullptr, a, c, 1), 0);

    const QString d = s.path(QStringLiteral("d.txt"));
    EXPECT_EQ(SLRenameFile(&s.handle, c, d), 1);
    EXPECT_EQ(s.get(QStringLiteral("c.txt")), "<missing>");
    EXPECT_EQ(s.get(QStringLiteral("d.txt")), "beta");
    EXPECT_EQ(SLRenameFile(&s.handle, d, a), 0);  // onto an existing file
    EXPECT_EQ(SLRenameFile(&s.handle, c, d), 0);  // gone
    EXPECT_EQ(SLRenameFile(&s.handle, QStringLiteral("C:\\old"), d), 0);
    EXPECT_EQ(SLRenameFile(&s.handle, QStringLiteral("//x"), d), 0);
    EXPECT_EQ(SLRenameFile(nullptr, d, c), 0);
    // Without regard to case the new name already exists, but it is the file itself, so this must
    // not be refused like a rename onto another file.
    EXPECT_EQ(SLRenameFile(&s.handle, d, s.path(QStringLiteral("D.TXT"))), 1);  // a change of case
    EXPECT_TRUE(QFileInfo::exists(s.local(QStringLiteral("D.TXT"))));

    // The record form carries both names in one structure and answers with a bool. Its setter
    // refuses a name of 152 bytes.
    TRenRec rec;
    ASSERT_TRUE(rec.setOldName(dos(s.path(QStringLiteral("d.txt")))));
    ASSERT_TRUE(rec.setNewName(dos(s.path(QStringLiteral("e.txt")))));
    EXPECT_TRUE(SLRenameFile(&s.handle, &rec));
    EXPECT_EQ(s.get(QStringLiteral("e.txt")), "beta");
    EXPECT_FALSE(SLRenameFile(&s.handle, &rec));  // the old name is gone
    EXPECT_FALSE(rec.setNewName(QByteArray(152, 'x')));

    // Sharing everything covers reading and writing only; the open file can still be neither
    // deleted nor renamed.
    SLFILE open = SLOpenFile(&s.handle, s.path(QStringLiteral("e.txt")), kRead, kShareAll, 0);
    ASSERT_TRUE(open);
    EXPECT_EQ(SLDeleteFile(&s.handle, s.path(QStringLiteral("e.txt"))), 0);  // open
    EXPECT_EQ(SLRenameFile(&s.handle, s.path(QStringLiteral("e.txt")), c), 0);
    SLCloseFile(open);
    EXPECT_EQ(SLDeleteFile(&s.handle, s.path(QStringLiteral("E.TXT"))), 1);
    EXPECT_EQ(s.get(QStringLiteral("e.txt")), "<missing>");
    EXPECT_EQ(SLDeleteFile(&s.handle, s.path(QStringLiteral("e.txt"))), 0);
    EXPECT_EQ(SLDeleteFile(&s.handle, s.folder()), 0);  // folders are not deleted
    EXPECT_EQ(SLDeleteFile(&s.handle, QString()), 0);
}

// The same name travels as different bytes depending on the call: "ü" is 0x9F in Mac OS Roman and
// 0x81 in DOS Latin 1. The server has to decode each call with its own code page to arrive at one
// file on disk.
TEST(RemoteFiles, PathsWithUmlautsMeetAcrossTheCallsCodePages)
{
    FileSession s;
    const QString name = QStringLiteral("Müller.txt");
    SLFILE f = SLOpenFile(&s.handle, s.path(name), kCreateWrite, kShareAll, kMode0600);  // Mac OS Roman
    ASSERT_TRUE(f);
    EXPECT_EQ(SLWriteFile(f, "x", 1), 1);
    EXPECT_EQ(SLCloseFile(f), 0);
    EXPECT_TRUE(QFileInfo::exists(s.local(name)));

    tag_WINSTAT32 st;
    EXPECT_EQ(SLFileStat(&s.handle, s.path(name), &st), 0);  // DOS Latin 1
    EXPECT_EQ(st.size(), 1);
    // Ignoring case must work beyond ASCII: "MÜLLER.TXT" has to find "Müller.txt".
    EXPECT_EQ(SLFileExists(&s.handle, dos(s.path(name.toUpper())).constData()), 1);
    tag_SLFindFileStruct entry;
    SLFILE search = SLFindFirstFile(&s.handle, s.path(QStringLiteral("m*")), &entry, 0);
    ASSERT_TRUE(search);
    EXPECT_EQ(entry.name(), name);
    SLFindClose(search);
    EXPECT_EQ(SLDeleteFile(&s.handle, s.path(name)), 1);
    // A character no code page of the calls has does not travel as a substitute.
    EXPECT_EQ(SLDeleteFile(&s.handle, s.path(QStringLiteral("\u4e2d.txt"))), 0);
    EXPECT_FALSE(SLOpenFile(&s.handle, s.path(QStringLiteral("\u4e2d.txt")), kCreateWrite, kShareAll, kMode0600));
}

// Data calls answer 0 without a usable file, while positions, lengths, status, flush and close
// answer -1. Code that only looks for negative values would therefore miss a failed read or write.
TEST(RemoteFiles, OperationsOnNoFileOrAnInvalidHandleFail)
{
    FileSession s;
    char buf[16];
    tag_WINSTAT32 st;
    _utimbuf times;
    // No file at all.
    EXPECT_EQ(SLReadFile(nullptr, buf, 4), 0);
    EXPECT_EQ(SLReadStream(nullptr, buf, 4), 0);
    EXPECT_EQ(SLWriteFile(nullptr, "x", 1), 0);
    EXPECT_EQ(SLFileFlush(nullptr), -1);
    EXPECT_EQ(SLSeekFile(nullptr, 0, 0), -1);
    EXPECT_EQ(SLSeekFile64(nullptr, 0, 0), -1);
    EXPECT_EQ(SLFileLength(nullptr), -1);
    EXPECT_EQ(SLFileLength64(nullptr), -1);
    EXPECT_EQ(SLFileFStat(nullptr, &st), -1);
    EXPECT_EQ(SLFileChangeSize(nullptr, 0), -1);
    EXPECT_EQ(SLFileFSetTime(nullptr, &times), -1);
    EXPECT_EQ(SLCloseFile(nullptr), -1);

    // A closed descriptor.
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("c.txt")), kCreateWrite, kShareAll, kMode0600);
    ASSERT_TRUE(f);
    EXPECT_EQ(SLCloseFile(f), 0);
    // Closing resets the descriptor to -1, but the object lives on as long as an SLFILE refers to
    // it, so a late call meets a closed file and not a dangling pointer.
    EXPECT_EQ(f->fileDescr(), -1);
    EXPECT_EQ(SLCloseFile(f), -1);
    EXPECT_EQ(SLWriteFile(f, "x", 1), 0);
    EXPECT_EQ(SLFileLength(f), -1);

    // A handle the server never gave out.
    SLFILE bogus = s.transport->CreateFileDescriptor();
    bogus->setApiHandle(&s.handle);
    bogus->setFileDescr(999);
    EXPECT_EQ(SLReadFile(bogus, buf, 4), 0);
    EXPECT_EQ(SLReadStream(bogus, buf, 4), 0);
    EXPECT_EQ(SLSeekFile(bogus, 0, 0), -1);
    EXPECT_EQ(SLSeekFile64(bogus, 0, 0), -1);
    EXPECT_EQ(SLFileLength(bogus), -1);
    EXPECT_EQ(SLFileLength64(bogus), -1);
    EXPECT_EQ(SLFileFStat(bogus, &st), -1);
    EXPECT_EQ(SLFileChangeSize(bogus, 0), -1);
    EXPECT_EQ(SLFileFSetTime(bogus, &times), -1);
    EXPECT_EQ(SLFindNextFile(bogus, nullptr, 0), 0);
    tag_SLFindFileStruct entry;
    EXPECT_EQ(SLFindNextFile(bogus, &entry, 0), 0);
    EXPECT_EQ(SLWriteFile(bogus, "abc", 3), 3);  // taken into the buffer
    EXPECT_EQ(SLFileFlush(bogus), -1);           // and refused
    EXPECT_TRUE(bogus->writeFailed());
    EXPECT_EQ(SLCloseFile(bogus), -1);

    // A handle without a connection, and calls without a handle.
    CApiHandle unconnected;
    EXPECT_FALSE(SLOpenFile(&unconnected, s.path(QStringLiteral("c.txt")), kRead, kShareAll, 0));
    EXPECT_EQ(SLDeleteFile(&unconnected, s.path(QStringLiteral("c.txt"))), 0);
    EXPECT_EQ(SLFileGetAttributes(nullptr, s.path(QStringLiteral("c.txt"))), -1);
    EXPECT_EQ(SLFileStat(nullptr, s.path(QStringLiteral("c.txt")), &st), -1);
    EXPECT_FALSE(SLFindFirstFile(nullptr, s.path(QStringLiteral("*")), &entry, 0));
    // "x" starts with neither one slash nor two, so it is neither a local nor a server path.
    EXPECT_FALSE(SLOpenFile(&s.handle, QStringLiteral("x"), kRead, kShareAll, 0));
}

TEST(RemoteFiles, ReplyCountsBeyondTheCallersBufferOrTheReplyAreRefusedOrCut)
{
    FileSession s;
    // A server that answers every read with more than it was asked for: `extra` bytes beyond Pos,
    // or a count its packet does not carry.
    int extra = 0;
    bool claimTooMuch = false;
    // Takes the place of the server's own answer to read requests. The two variables are captured
    // by reference, so changing them alters the answers to the requests that follow.
    s.ts.server().registerHandler(199, 3, [&](DevSession& session, TRequestPacket& r) {
        TRequestPacket reply(DevServer::kMaxRequestData);
        beginReply(session, r, reply);
        // Pos() is the number of bytes asked for. With 50 asked and an extra of 1, the reply
        // claims and carries 51.
        const int32_t n = claimTooMuch ? 5000 : r.Pos() + extra;
        const int32_t carried = claimTooMuch ? 400 : n;
        std::memset(reply.Data() + 16, 'z', size_t(carried));
        reply.setFfs72(n);
        // More than 490 bytes do not fit a plain reply, so the long form is used and its size set
        // to the 16 bytes before the payload plus the payload: 3066 for 3050. A streamed read also
        // needs the mark for the last packet, since that is how its end is told.
        if (carried > 490) {
            reply.setOptions(PKT_OPT_LONG_REPLY | ((r.Options() & PKT_OPT_STREAM_READ) ? PKT_OPT_LAST : 0));
            reply.setDataSize(uint16_t(16 + carried));
        } else if (r.Options() & PKT_OPT_STREAM_READ) {
            reply.setOptions(PKT_OPT_LAST);
        }
        session.sendReply(reply);
    });
    // No file is opened, because the handler above never looks at one; any descriptor number will
    // do.
    SLFILE f = s.transport->CreateFileDescriptor();
    f->setApiHandle(&s.handle);
    f->setFileDescr(1);

    // 1 and 100 stay within a plain reply (51 and 150 bytes), 3000 needs a long one.
    for (int e : {1, 100, 3000}) {
        SCOPED_TRACE(e);
        extra = e;
        // The buffer is larger than the 50 bytes requested, so its last 14 dots reveal a copy that
        // runs past the request.
        QByteArray buf(64, '.');
        EXPECT_EQ(SLReadFile(f, buf.data(), 50), 50);
        EXPECT_EQ(buf, QByteArray(50, 'z') + QByteArray(14, '.'));
        buf.fill('.');
        EXPECT_EQ(SLReadStream(f, buf.data(), 50), 50);
        EXPECT_EQ(buf, QByteArray(50, 'z') + QByteArray(14, '.'));
    }
    claimTooMuch = true;
    // The buffer could take all 5000 claimed bytes. Only the check against what the packet carries
    // can stop the copy, and nothing may be written before that check.
    QByteArray buf(8000, '.');
    EXPECT_EQ(SLReadFile(f, buf.data(), 6000), 0);  // 5000 claimed, 490 carried: refused
    EXPECT_EQ(buf, QByteArray(8000, '.'));
    s.transport->ReleaseFileDescriptor(f);
}

// Sends hand-made write requests, since SLWriteFile would never produce counts that disagree with
// the packet.
TEST(RemoteFiles, ServerRefusesWriteCountsBeyondTheRequest)
{
    FileSession s;
    SLFILE f = SLOpenFile(&s.handle, s.path(QStringLiteral("len.bin")), kCreateWrite, kShareAll, kMode0600);
    ASSERT_TRUE(f);
    const struct
    {
        const char* name;
        bool longRequest;
        // Includes the 16 bytes before the payload, so 16 + 100 carries exactly 100 and a count of
        // 101 is one too many. A plain request has room for 496.
        size_t dataSize;
        int32_t count;
        int32_t expected;
    } rows[] = {
        {"long request carrying the count", true, 16 + 100, 100, 100},
        {"count beyond a long request", true, 16 + 100, 101, -1},
        {"count beyond a plain request", false, 0, 497, -1},
        {"count within a plain request", false, 0, 496, 496},
        {"negative count", true, 16, -5, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.handle.fullFill(199, 4);
        s.handle.req().setFfsHandle(f->fileDescr());
        s.handle.req().setFfs68(row.count);
        if (row.longRequest) {
            ASSERT_TRUE(s.handle.setLongRequest(row.dataSize));
        }
        // The request itself succeeds in every row; the refusal is the -1 in the reply, and the
        // connection stays usable for the next one.
        ASSERT_EQ(s.handle.transmit(), 0u);
        EXPECT_EQ(s.handle.rev().ffs72(), row.expected);
    }
    EXPECT_EQ(SLCloseFile(f), 0);
    // 100 + 496: only the two accepted writes left bytes in the file.
    EXPECT_EQ(QFileInfo(s.local(QStringLiteral("len.bin"))).size(), 596);

    // A path that is not terminated within the packet opens nothing.
    s.handle.fullFill(199, 1);
    s.handle.req().setFfs68(kCreateWrite);
    // Fills everything after the first 16 bytes, leaving no room for the terminating zero.
    std::memset(s.handle.req().Data() + 16, 'a', 496);
    ASSERT_EQ(s.handle.transmit(), 0u);
    EXPECT_EQ(s.handle.rev().ffsHandle(), 0);
}

// A path with one leading slash never reaches the server, even when a connected handle is passed.
// The file then has no handle and takes no descriptor from the transport.
TEST(RemoteFiles, LocalFilesBehindASingleSlash)
{
    FileSession s;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/local.bin");
    const QByteArray data = randomBytes(5000, 3);

    SLFILE out = SLOpenFile(&s.handle, path, kCreateExclusiveWrite, 16, kMode0600);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->apiHandle(), nullptr);
    EXPECT_EQ(s.descriptors(), 0u);
    EXPECT_EQ(SLWriteFile(out, data.constData(), int32_t(data.size())), data.size());
    EXPECT_EQ(SLFileLength64(out), data.size());
    EXPECT_EQ(SLFileFlush(out), -1);  // nothing to send for a local file
    EXPECT_EQ(SLCloseFile(out), 0);
    struct stat st0;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st0), 0);
    EXPECT_EQ(st0.st_mode & 0777, 0600u);  // private as asked, not readable by others
    EXPECT_FALSE(SLOpenFile(&s.handle, path, kCreateExclusiveWrite, 16, kMode0600));

    SLFILE in = SLOpenFile(nullptr, path, kRead, kShareAll, 0);  // without a handle: local as well
    ASSERT_TRUE(in);
    tag_WINSTAT32 st;
    ASSERT_EQ(SLFileFStat(in, &st), 0);
    EXPECT_EQ(st.size(), 5000);
    QByteArray back(6000, '\0');
    EXPECT_EQ(SLReadFile(in, back.data(), 3000), 3000);
    // Both kinds of read share one position: this one goes on at byte 3000 and finds 2000 of the
    // 3000 it asks for.
    EXPECT_EQ(SLReadStream(in, back.data() + 3000, 3000), 2000);
    EXPECT_EQ(back.left(5000), data);
    EXPECT_EQ(SLSeekFile(in, 0, 0), -1);  // no local counterpart
    EXPECT_EQ(SLFileChangeSize(in, 0), -1);
    EXPECT_EQ(SLCloseFile(in), 0);
    EXPECT_EQ(SLCloseFile(in), -1);

    // Two slashes go to the server.
    QString viaServer = s.path(QStringLiteral("slashes.txt"));
    // The two leading backslashes become two slashes, which keeps the path a server path.
    viaServer.replace(QLatin1Char('\\'), QLatin1Char('/'));
    SLFILE remote = SLOpenFile(&s.handle, viaServer, kCreateWrite, kShareAll, kMode0600);
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->apiHandle(), &s.handle);
    EXPECT_EQ(SLCloseFile(remote), 0);
    EXPECT_TRUE(QFileInfo::exists(s.local(QStringLiteral("slashes.txt"))));
}

TEST(ApiFileStream, OpensServerAndLocalFiles)
{
    FileSession s;
    {
        CApiFileStream stream(&s.handle, s.path(QStringLiteral("stream.txt")));
        EXPECT_EQ(stream.getName(), s.path(QStringLiteral("stream.txt")));
        // The name is returned by reference to one lasting string, not built anew for each call.
        EXPECT_EQ(&stream.getName(), &stream.getName());
        EXPECT_FALSE(stream.isOpen());
        // 0x0502 creates the file, insists that it is new, and opens it for reading and writing.
        EXPECT_TRUE(stream.open(0x0502, 0x40, 0x180));
        EXPECT_TRUE(stream.isOpen());
        EXPECT_FALSE(stream.open(0x0502, 0x40, 0x180));  // already open
        EXPECT_EQ(s.descriptors(), 1u);
    }
    EXPECT_EQ(s.descriptors(), 0u);  // released closes
    EXPECT_TRUE(QFileInfo::exists(s.local(QStringLiteral("stream.txt"))));
    CApiFileStream again(&s.handle, s.path(QStringLiteral("stream.txt")));
    EXPECT_FALSE(again.open(0x0502, 0x40, 0x180));  // exclusive: it exists now
    EXPECT_TRUE(again.open(0x0002, 0x40, 0x180));
    EXPECT_TRUE(again.close());
    EXPECT_FALSE(again.isOpen());

    QTemporaryDir dir;
    CApiFileStream local(nullptr, dir.path() + QStringLiteral("/local.txt"));
    EXPECT_TRUE(local.open(0x0102, 0x40, 0x180));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/local.txt")));
}

// Runs the same steps on a server file and a local one, because the stream must behave alike for
// both. The error code for a file that does not exist is the one difference.
TEST(ApiFileStream, SizeTimeExistenceAndRemovalOnServerAndLocalFiles)
{
    FileSession s;
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        bool server;
    } cases[] = {{"server", true}, {"local", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.server ? s.path(QStringLiteral("times.bin")) : dir.filePath(QStringLiteral("times.bin"));
        const QString onDisk = c.server ? s.local(QStringLiteral("times.bin")) : path;
        CApiFileStream stream(c.server ? &s.handle : nullptr, path);

        EXPECT_FALSE(stream.existFile());
        EXPECT_EQ(stream.getSize(), 0u);
        EXPECT_EQ(stream.getTime(), 0);
        EXPECT_FALSE(stream.setTime(1200000000));
        EXPECT_FALSE(stream.deleteFile());
        // Cleared first, so that the value checked below comes from this open and not from an
        // earlier call.
        errno = 0;
        EXPECT_FALSE(stream.open(0x0000, kShareAll, 0));
        EXPECT_EQ(errno, c.server ? EACCES : ENOENT);

        const QByteArray data(5000, 'q');
        uint32_t put = 0;
        ASSERT_TRUE(stream.open(0x0102, kShareAll, kMode0600));
        // Here 0 means success, unlike SLWriteFile, which returns the number of bytes.
        EXPECT_EQ(stream.write(data.constData(), uint32_t(data.size()), &put), 0);
        EXPECT_TRUE(stream.close());
        EXPECT_TRUE(stream.existFile());
        // A closed stream measures and dates its file without staying open.
        EXPECT_EQ(stream.getSize(), 5000u);
        EXPECT_TRUE(stream.setTime(1200000000));
        EXPECT_EQ(stream.getTime(), 1200000000);
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(QFileInfo(onDisk).lastModified().toSecsSinceEpoch(), 1200000000);

        // Bytes still buffered are written before the time is set, so they cannot change it again.
        ASSERT_TRUE(stream.open(0x0001 | 0x0008, kShareAll, 0));
        EXPECT_EQ(stream.write("0123456789", 10, &put), 0);
        EXPECT_TRUE(stream.setTime(1300000000));
        EXPECT_EQ(stream.getSize(), 5010u);
        EXPECT_EQ(stream.getTime(), 1300000000);
        EXPECT_TRUE(stream.close());
        EXPECT_EQ(QFileInfo(onDisk).size(), 5010);
        EXPECT_EQ(QFileInfo(onDisk).lastModified().toSecsSinceEpoch(), 1300000000);

        // Removing an open file closes it first.
        ASSERT_TRUE(stream.open(0x0000, kShareAll, 0));
        EXPECT_TRUE(stream.deleteFile());
        EXPECT_FALSE(stream.isOpen());
        EXPECT_FALSE(stream.existFile());
        EXPECT_FALSE(QFileInfo::exists(onDisk));
    }
    EXPECT_EQ(s.descriptors(), 0u);
}

// Files, searches and property files keep the account's handle alive after logoff. Calls on them
// then return their usual failure values and do not touch a destroyed object.
TEST(RemoteFiles, StreamsStillOpenAtLogoffKeepTheirHandleAndFailCleanly)
{
    InboxSession s;
    SLFILE file = SLOpenFile(s.handle(), s.path(QStringLiteral("open.txt")), kCreateWrite, kShareAll, kMode0600);
    SLFILE search;
    tag_SLFindFileStruct entry;
    PropertyFile property(s.handle(), s.path(QStringLiteral("ITEM0001")), PROPOPEN_WRITE);
    ASSERT_TRUE(file && property);
    ASSERT_EQ(SLWriteFile(file, "abc", 3), 3);
    search = SLFindFirstFile(s.handle(), s.path(QStringLiteral("*.txt")), &entry, 0);
    ASSERT_TRUE(search);
    // A weak pointer observes the handle without keeping it alive, which a shared one would do and
    // so spoil both checks on it.
    const std::weak_ptr<CApiHandle> handle = s.account->getApiHandle();

    s.account->logoff();
    ASSERT_FALSE(handle.expired());
    char buffer[8];
    const int32_t value = 5;
    EXPECT_EQ(SLReadFile(file, buffer, sizeof buffer), 0);
    EXPECT_EQ(SLReadStream(file, buffer, sizeof buffer), 0);
    EXPECT_EQ(SLFileLength(file), -1);
    EXPECT_EQ(SLFindNextFile(search, &entry, 0), 0);
    EXPECT_EQ(SLWriteProperty(property.get(), 1, PROPTYPE_LONG, &value, sizeof value, nullptr, 0), 0);
    // The three bytes written before the logoff are still in the buffer and can no longer be sent,
    // so the close reports failure.
    EXPECT_EQ(SLCloseFile(file), -1);
    EXPECT_EQ(SLFindClose(search), 0);
    EXPECT_FALSE(property.close());

    // Once the last of them is gone, so is the handle.
    file.reset();
    search.reset();
    // Only the file and the search are reset here, so the property file must have let go of the
    // handle when it was closed, even though that close failed.
    EXPECT_TRUE(handle.expired());
}
