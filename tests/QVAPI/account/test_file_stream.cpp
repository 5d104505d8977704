// The stream's read-ahead buffer over a file that counts the calls it gets, and its reads of a large
// attachment from the development server counted in round trips.
#include "AttachmentFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/connection/Operations.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Compared as a whole, so one check covers the counts, the order of the reads of each kind and the
// size of every request. The sizes are what the caller asked for, not what it got.
struct FileCalls
{
    int reads = 0, streamReads = 0, seeks = 0, writes = 0;
    std::vector<int32_t> readSizes, streamSizes;
    bool operator==(const FileCalls&) const = default;
};

// A file in memory that keeps its own position, as the server does, and counts every call.
class CountingFile final : public IStreamFile
{
public:
    // Both references belong to the test: the stream owns this object while the test goes on
    // looking at the bytes and the counts from outside, so they must be declared before the stream
    // and outlive it.
    CountingFile(QByteArray& bytes, FileCalls& calls) : m_Bytes(bytes), m_Calls(calls) {}
    bool open(CApiHandle*, const QString&, int32_t, int32_t, int32_t) override { return m_Open = true; }
    bool isOpen() const override { return m_Open; }
    bool close() override
    {
        m_Open = false;
        m_Pos = 0;
        return true;
    }
    int32_t read(void* buffer, int32_t size) override
    {
        ++m_Calls.reads;
        m_Calls.readSizes.push_back(size);
        return take(buffer, size);
    }
    // Delivers the same bytes as read and differs in the counter it raises, which is how a test
    // sees which of the two calls the stream chose.
    int32_t readStream(void* buffer, int32_t size) override
    {
        ++m_Calls.streamReads;
        m_Calls.streamSizes.push_back(size);
        return take(buffer, size);
    }
    int32_t write(const void* buffer, int32_t size) override
    {
        ++m_Calls.writes;
        if (m_Pos + size > m_Bytes.size())
            m_Bytes.resize(m_Pos + size);
        std::memcpy(m_Bytes.data() + m_Pos, buffer, size_t(size));
        m_Pos += size;
        return size;
    }
    int64_t seek(int64_t offset, int32_t method) override
    {
        ++m_Calls.seeks;
        // Method 1 counts from the current position, 2 from the end and anything else from the
        // start. In a 5000-byte file an offset of -4995 with method 2 gives 5. A target past the
        // end is accepted; take then finds nothing to copy.
        const int64_t target = offset + (method == 1 ? m_Pos : method == 2 ? m_Bytes.size() : 0);
        if (target < 0)
            return -1;
        m_Pos = target;
        return target;
    }
    int64_t length() override { return m_Bytes.size(); }
    int32_t changeSize(int64_t size) override
    {
        m_Bytes.resize(qsizetype(size));
        return 0;
    }
    int32_t fstat(tag_WINSTAT32*) override { return -1; }
    int32_t setTime(const _utimbuf*) override { return 0; }

private:
    int32_t take(void* buffer, int32_t size)
    {
        // Clamped at both ends: at position 1968 of 3000 a request for 1968 yields 1032, and at or
        // past the end the difference is zero or negative and the answer is 0.
        const int64_t n = std::clamp<int64_t>(m_Bytes.size() - m_Pos, 0, size);
        std::memcpy(buffer, m_Bytes.constData() + m_Pos, size_t(n));
        m_Pos += n;
        return int32_t(n);
    }

    QByteArray& m_Bytes;
    FileCalls& m_Calls;
    bool m_Open = false;
    int64_t m_Pos = 0;
};

// The products i * 7 repeat every 256 bytes; adding i / 251 shifts them, so that data from a wrong
// block does not look right: byte 0 is 0, while byte 256 is 1793, which leaves 1 in a char. A
// shorter pattern is the beginning of a longer one, which the resize tests use.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

enum class Op { Read, Seek, Write };

// One call on the stream with what must come of it. The position is absolute, and a read's
// expected byte count is its difference from the position before. The added calls are those of
// this step alone, not a running total.
struct Step
{
    Op op;
    int64_t a;  // read and write: the count; seek: the offset
    int32_t method = 0;
    int result = 0;
    int64_t position = 0;  // after the step
    FileCalls added;       // the calls the step made
};

struct EdgeCase
{
    const char* name;
    int fileSize;
    std::vector<Step> steps;
};

FileCalls reads(std::vector<int32_t> sizes)
{
    FileCalls c;
    c.reads = int(sizes.size());
    c.readSizes = std::move(sizes);
    return c;
}

FileCalls streamRead(int32_t size)
{
    FileCalls c;
    c.streamReads = 1;
    c.streamSizes = {size};
    return c;
}

FileCalls seeks(int n)
{
    FileCalls c;
    c.seeks = n;
    return c;
}

// A buffered read leaves the file ahead of the stream, at 1968 when the caller is at 10, so a
// write needs a seek before it.
FileCalls seekAndWrite()
{
    FileCalls c;
    c.seeks = 1;
    c.writes = 1;
    return c;
}

FileCalls operator+(FileCalls a, const FileCalls& b)
{
    a.reads += b.reads;
    a.streamReads += b.streamReads;
    a.seeks += b.seeks;
    a.writes += b.writes;
    a.readSizes.insert(a.readSizes.end(), b.readSizes.begin(), b.readSizes.end());
    a.streamSizes.insert(a.streamSizes.end(), b.streamSizes.begin(), b.streamSizes.end());
    return a;
}

}  // namespace

// Each step's answer, position, bytes and calls; the bytes read must be the file's at the position.
TEST(FileStream, ReadAheadEdgeTable)
{
    // The fields of a step are operation, count or offset, method, answer, position afterwards and
    // added calls. One fill asks for 1968 bytes. After a read of 10 there are 1958 left, so a read
    // of 4000 lacks 2042, more than a fill, and goes to the stream read. In the 3000-byte file the
    // read of 1500 at 1968 gets 1032 from its first fill and nothing from the second, hence two
    // requests, the answer 1 and position 3000.
    const std::vector<EdgeCase> cases = {
        {"10 bytes read 1968 once, then up to 1958 come from the buffer", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Read, 1000, 0, 0, 1010, {}}, {Op::Read, 958, 0, 0, 1968, {}},
          {Op::Read, 1, 0, 0, 1969, reads({1968})}}},
        {"a read across the buffer's end refills it once", 5000,
         {{Op::Read, 1900, 0, 0, 1900, reads({1968})}, {Op::Read, 100, 0, 0, 2000, reads({1968})}}},
        {"seeking back by 100 inside the buffer makes no call", 5000,
         {{Op::Read, 500, 0, 0, 500, reads({1968})}, {Op::Seek, -100, 1, 0, 400, {}}, {Op::Read, 100, 0, 0, 500, {}},
          {Op::Seek, 1967, 0, 0, 1967, {}}, {Op::Read, 1, 0, 0, 1968, {}}}},
        {"seeking outside the buffer drops it and positions the file", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Seek, 1968, 0, 0, 1968, seeks(1)}, {Op::Read, 10, 0, 0, 1978, reads({1968})},
          {Op::Seek, -1978, 1, 0, 0, seeks(1)}, {Op::Read, 1, 0, 0, 1, reads({1968})}}},
        {"from the end always asks the file", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Seek, -4995, 2, 0, 5, seeks(1)}, {Op::Read, 5, 0, 0, 10, reads({1968})}}},
        {"4000 after 10: 1958 from the buffer, 2042 by the stream read", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Read, 4000, 0, 0, 4010, streamRead(2042)},
          {Op::Read, 10, 0, 0, 4020, reads({1968})}}},
        {"1968 is buffered, 1969 goes by the stream read", 5000,
         {{Op::Read, 1968, 0, 0, 1968, reads({1968})}, {Op::Read, 1969, 0, 0, 3937, streamRead(1969)}}},
        {"at the end a buffered read keeps what was there and answers 1, then reads nothing", 3000,
         {{Op::Read, 1968, 0, 0, 1968, reads({1968})}, {Op::Read, 1500, 0, 1, 3000, reads({1968, 1968})},
          {Op::Read, 10, 0, 1, 3000, reads({1968})}}},
        {"a stream read past the end answers 1 with what there was", 3000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Read, 4000, 0, 1, 3000, streamRead(2042)}}},
        {"a write after buffered reads lands at the stream's position", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Write, 4, 0, 0, 14, seekAndWrite()}, {Op::Read, 6, 0, 0, 20, reads({1968})}}},
        {"a seek before the start is refused and the position stays", 5000,
         {{Op::Read, 10, 0, 0, 10, reads({1968})}, {Op::Seek, -11, 1, 1, 10, seeks(1)}, {Op::Read, 2, 0, 0, 12, reads({1968})}}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = pattern(c.fileSize);
        QByteArray expected = bytes;
        FileCalls calls;
        CApiFileStream stream(std::make_unique<CountingFile>(bytes, calls), QStringLiteral("\\\\srv\\QORVEL\\a.bin"));
        ASSERT_TRUE(stream.open(0, 64, 0));
        int64_t at = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE(i);
            const FileCalls before = calls;
            if (s.op == Op::Read) {
                std::vector<char> buffer(size_t(s.a), '\xEE');
                uint32_t got = 99;
                EXPECT_EQ(stream.read(buffer.data(), uint32_t(s.a), &got), s.result);
                EXPECT_EQ(int64_t(got), s.position - at);
                EXPECT_EQ(QByteArray(buffer.data(), got), expected.mid(at, got));
            } else if (s.op == Op::Seek) {
                // A refused seek must also report the position, so this start value may not
                // survive: after -11 from 10 the answer is 1 and the position 10.
                int64_t out = -7;
                EXPECT_EQ(stream.seek(s.a, s.method, &out), s.result);
                EXPECT_EQ(out, s.position);
            } else {
                const QByteArray text(int(s.a), 'W');
                uint32_t put = 0;
                EXPECT_EQ(stream.write(text.constData(), uint32_t(s.a), &put), s.result);
                EXPECT_EQ(int64_t(put), s.a);
                // The expected content is changed at the caller's position. A write at the file's
                // own position, 1968 after a fill, would differ here.
                expected.replace(int(at), int(s.a), text);
                EXPECT_EQ(bytes, expected);
            }
            EXPECT_EQ(stream.position(), s.position);
            EXPECT_EQ(calls, before + s.added);
            at = s.position;
        }
    }
}

TEST(FileStream, ClosedAndReopenedStreams)
{
    QByteArray bytes = pattern(100);
    FileCalls calls;
    CApiFileStream stream(std::make_unique<CountingFile>(bytes, calls), QStringLiteral("\\\\srv\\QORVEL\\b.bin"));
    char buffer[10];
    uint32_t count = 7;
    int64_t out = -1;
    EXPECT_EQ(stream.read(buffer, 10, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream.write(buffer, 10, &count), 1);
    EXPECT_EQ(stream.seek(5, 0, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(stream.setSize(10), 1);
    // All four calls on the closed stream were refused without reaching the file.
    EXPECT_EQ(calls, FileCalls{});

    ASSERT_TRUE(stream.open(0, 64, 0));
    EXPECT_FALSE(stream.open(0, 64, 0)) << "an open stream keeps its file";
    EXPECT_EQ(stream.read(buffer, 10, &count), 0);
    EXPECT_EQ(stream.getSize(), 100u);
    EXPECT_EQ(stream.setSize(50), 0);
    EXPECT_EQ(bytes.size(), 50);
    // 2^32 is the first size that does not fit in 32 bits. It must be refused outright: cut to its
    // low 32 bits it would be 0 and empty the file, which is why the size is checked again.
    EXPECT_EQ(stream.setSize(uint64_t(1) << 32), 1) << "the server's length call takes 32 bits";
    EXPECT_EQ(bytes.size(), 50);
    // Closing forgets the buffer and the position: the next read starts at 0 with a new fill.
    EXPECT_TRUE(stream.close());
    ASSERT_TRUE(stream.open(0, 64, 0));
    const int fills = calls.reads;
    EXPECT_EQ(stream.read(buffer, 10, &count), 0);
    EXPECT_EQ(calls.reads, fills + 1);
    EXPECT_EQ(QByteArray(buffer, 10), pattern(10));

    const QString& name = stream.getName();
    EXPECT_EQ(&stream.getName(), &name);
    EXPECT_EQ(name, QStringLiteral("\\\\srv\\QORVEL\\b.bin"));
}

// A local file (no account) seeks, writes at the position and changes its length through the disk.
TEST(FileStream, LocalFilesSeekWriteAndResize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.bin"));
    put(path, pattern(5000));
    CApiFileStream stream(nullptr, path);
    ASSERT_TRUE(stream.open(APIFILE_RDWR, APIFILE_SH_DENYNO, 0));
    char buffer[10];
    uint32_t count = 0;
    int64_t out = 0;
    // The read moves the stream to 10, and the write that follows must land there, however much
    // was read ahead.
    ASSERT_EQ(stream.read(buffer, 10, &count), 0);
    ASSERT_EQ(stream.write("WXYZ", 4, &count), 0);
    EXPECT_EQ(stream.seek(-100, 2, &out), 0);
    EXPECT_EQ(out, 4900);
    ASSERT_EQ(stream.read(buffer, 10, &count), 0);
    EXPECT_EQ(QByteArray(buffer, 10), pattern(5000).mid(4900, 10));
    EXPECT_EQ(stream.setSize(3000), 0);
    EXPECT_TRUE(stream.close());
    // The first 3000 bytes of the longer pattern, with the four written bytes in place at 10.
    QByteArray expected = pattern(3000);
    expected.replace(10, 4, "WXYZ");
    EXPECT_EQ(get(path), expected);
}

namespace {

// Counts the server's file reads (a plain read and a stream read are one request each).
std::shared_ptr<std::atomic<int>> countReads(DevServer& server)
{
    // Shared by the test and the handler, which stays registered; atomic so that the two may use
    // it from different threads.
    auto count = std::make_shared<std::atomic<int>>(0);
    // Fetched before the new handler takes its place, so that the wrapper can pass the request on
    // to it.
    const DevServer::Handler read = server.handlerFor(op::Files, op::files::Read);
    server.registerHandler(op::Files, op::files::Read, [read, count](DevSession& s, TRequestPacket& r) {
        ++*count;
        read(s, r);
    });
    return count;
}

}  // namespace

// A 3 MB attachment of a stored mail read three ways: in 1000-byte reads straight from the file
// calls (one round trip each), in 1000-byte reads through the stream (one per 1968 bytes), and in
// one read through the stream (one multi-packet request).
TEST(FileStreamServer, ThreeMegabyteAttachmentInFewRoundTrips)
{
    AttachSession s;
    const QByteArray bytes = pattern(3'000'000);
    DevMailAttachment attachment;
    attachment.fileName = QStringLiteral("scan.tif");
    attachment.bytes = bytes;
    const DevStoredMail stored = s.put({attachment});
    const QString path = stored.item + QStringLiteral(".$01");
    const std::shared_ptr<std::atomic<int>> trips = countReads(s.server());

    // The floor: the file calls without the stream.
    {
        const SLFILE file = SLOpenFile(s.handle(), path, 0x8000, 64, 0);
        ASSERT_NE(file, nullptr);
        QByteArray read;
        char block[1000];
        int32_t n = 0;
        while ((n = SLReadFile(file, block, 1000)) > 0)
            read.append(block, n);
        SLCloseFile(file);
        EXPECT_EQ(read, bytes);
    }
    // Reads the count and sets it to 0 in one step, so each of the three ways is counted by
    // itself. Here 3000 full reads and the one that answers 0 make 3001.
    const int plain = trips->exchange(0);

    std::unique_ptr<CApiFileStream> stream = s.account->newFileStream(path, 0);
    ASSERT_TRUE(stream && stream->isOpen());
    EXPECT_EQ(stream->getSize(), uint64_t(bytes.size()));
    QByteArray read;
    char block[1000];
    uint32_t got = 0;
    int answer = 0;
    do {
        answer = stream->read(block, 1000, &got);
        // Appended before the answer is looked at, since a read that reaches the end can answer 1
        // and still deliver bytes.
        read.append(block, got);
    } while (answer == 0);
    EXPECT_EQ(read, bytes);
    const int buffered = trips->exchange(0);

    int64_t out = -1;
    // The loop left the stream at the end. The seek is no read request and so does not add to the
    // next count.
    ASSERT_EQ(stream->seek(0, 0, &out), 0);
    QByteArray whole(bytes.size(), '\0');
    // Far above 1968 bytes, so it goes by the stream read, which the server receives as one
    // request however many packets the answer takes.
    EXPECT_EQ(stream->read(whole.data(), uint32_t(whole.size()), &got), 0);
    EXPECT_EQ(whole, bytes);
    const int single = trips->exchange(0);

    // 3,000,000 / 1968 = 1524.4: 1525 fills, the file call's further request after the short last
    // packet, and the fill that finds the end.
    EXPECT_EQ(plain, 3001);
    EXPECT_EQ(buffered, 1527);
    EXPECT_EQ(single, 1);
    RecordProperty("plain_1000_byte_reads", plain);
    RecordProperty("buffered_1000_byte_reads", buffered);
    RecordProperty("one_read", single);
}
