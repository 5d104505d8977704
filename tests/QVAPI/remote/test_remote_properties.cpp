// Property files and profile strings end to end against the development server.
#include "DevServer/PropertyFiles.h"
#include "Platform/CodePages.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "SessionFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// A logged-on session with an in-box folder and the stem of one item in it.
struct PropertySession : LoggedOnSession
{
    // A server path that ends in a backslash, so item names are simply appended to it.
    QString folder;
    // The path carries no extension, because the property calls work from the stem and the file on
    // disk gets .0tx added.
    QString item;

    // Makes the folder on the server but no property file, so each test starts with an item that
    // has none. EXPECT is used because ASSERT returns from the function, which a constructor does
    // not allow.
    PropertySession()
    {
        DevStore& store = ts.server().store();
        folder = store.userFolder(kAnnaId) + QStringLiteral("in\\");
        EXPECT_TRUE(store.makeFolder(folder));
        item = folder + QStringLiteral("ITEM0001");
    }

    // Turns a server path into the path on disk, for tests that look behind the client's back. It
    // is for paths that map into the store, since the optional result is dereferenced directly.
    QString local(const QString& serverPath) { return *ts.server().store().localPath(serverPath); }

    // Reads the property file straight from disk, without a client call, so a test can compare
    // what was stored with what the client reports. A file that is absent or does not load gives
    // an empty map, so an empty result says nothing about whether the file exists.
    DevPropertyMap storedProperties(const QString& serverPath)
    {
        return DevPropertyFile::load(DevPropertyFile::forLocalPath(local(serverPath))).value_or(DevPropertyMap{});
    }
};

// The bytes of a literal, embedded NULs included, without its terminator.
template <size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    // N counts the terminator the compiler adds. For "\x00\x01\x00\xFF\x00" N is 6 and 5 bytes are
    // kept, whereas a length found by searching for the first NUL would be 0.
    return QByteArray(literal, qsizetype(N - 1));
}

// Fills a buffer so that misplaced chunks show up. The term i * 7 alone would repeat every 256
// bytes, and i / 251 shifts each further stretch. Byte 0 is 0, while byte 1968, the first of a
// second chunk, is (13776 + 7) & 0xFF = 215, so a chunk sent twice or at the wrong offset does not
// compare equal.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Requests a handler saw, copied on the server's session thread.
struct Recorder
{
    // Guards the vector between the server's session thread, which adds, and the test thread,
    // which counts.
    std::mutex lock;
    // Tests index this directly once the client call has returned. That relies on handlers adding
    // the request before they send the reply the client is waiting for.
    std::vector<TRequestPacket> requests;

    void add(const TRequestPacket& r)
    {
        std::lock_guard g(lock);
        requests.push_back(r);
    }
    size_t count()
    {
        std::lock_guard g(lock);
        return requests.size();
    }
};

// A reply with the property fields and optional data behind them.
void answer(DevSession& s, const TRequestPacket& req, uint32_t n, uint32_t more, uint32_t continuation,
            const QByteArray& data = {}, bool longReply = false)
{
    // Sized for the largest request data, so that the 16 bytes of fields and a full chunk of 1968
    // bytes fit.
    TRequestPacket reply(DevServer::kMaxRequestData);
    beginReply(s, req, reply);
    wire::put32(reply.Data(), 0, 1);
    // The count is whatever the caller passes and is not derived from data, which lets a test
    // claim more bytes than it sends.
    wire::put32(reply.Data(), 4, n);
    wire::put32(reply.Data(), 8, more);
    wire::put32(reply.Data(), 12, continuation);
    std::memcpy(reply.Data() + 16, data.constData(), size_t(data.size()));
    // A long reply states its own size, fields included: 600 data bytes give 616. Without the
    // option the reply keeps the size beginReply gave it.
    if (longReply) {
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(uint16_t(16 + data.size()));
    }
    s.sendReply(reply);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Properties against the server's store

TEST(RemoteProperties, FourThousandBytesRoundTripInChunksAndPieces)
{
    PropertySession s;
    const QByteArray value = pattern(4000);

    PropertyDescriptor* w = SLOpenProperty(&s.handle, s.item, PROPOPEN_WRITE);
    ASSERT_NE(w, nullptr);
    // The word carries the position from one call to the next, and 0 starts at the beginning.
    // Against this server it ends at the number of bytes written, but it is the server's value and
    // not the client's own count.
    int32_t word = 0;
    EXPECT_EQ(SLWriteProperty(w, 32, PROPTYPE_BINARY, value.constData(), uint32_t(value.size()), &word, 0), 4000);
    EXPECT_EQ(word, 4000);
    EXPECT_TRUE(SLCloseProperty(w, 0));
    EXPECT_TRUE(QFileInfo(s.local(s.folder) + QStringLiteral("/ITEM0001.0tx")).isFile());

    // Read back in pieces that continue where the last one stopped.
    PropertyDescriptor* r = SLOpenProperty(&s.handle, s.item, PROPOPEN_READ);
    ASSERT_NE(r, nullptr);
    // A null buffer with size 0 asks for the length and transfers nothing.
    EXPECT_EQ(SLReadProperty(r, 32, nullptr, 0, nullptr, 0), 4000);
    QByteArray back;
    int32_t pos = 0;
    // With 1500-byte pieces the reads give 1500, 1500 and 1000 bytes and then 0, which ends the
    // loop. The last data read is short, so only n bytes of the piece may be appended.
    for (;;) {
        char piece[1500];
        const int32_t n = SLReadProperty(r, 32, piece, sizeof piece, &pos, 0);
        if (n <= 0)
            break;
        back.append(piece, n);
    }
    EXPECT_EQ(back, value);
    EXPECT_TRUE(SLCloseProperty(r, 0));

    // In one call: above 1968 bytes through open, read and close; up to 1968 by path.
    QByteArray whole(4000, '\0');
    EXPECT_EQ(SLGetProperty(&s.handle, s.item, 32, whole.data(), 4000, 0), 4000);
    EXPECT_EQ(whole, value);
    QByteArray first(1968, '\0');
    // A buffer smaller than the value is no error: the call fills it and returns the bytes
    // delivered, so only the size query reveals that 4000 are stored.
    EXPECT_EQ(SLGetProperty(&s.handle, s.item, 32, first.data(), 1968, 0), 1968);
    EXPECT_EQ(first, value.left(1968));
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.item, 32), 4000);

    // The path names the same property file with its extension and in another case.
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.item.toLower() + QStringLiteral(".0TX"), 32), 4000);
}

TEST(RemoteProperties, EveryTypeIsStoredAndReadBack)
{
    PropertySession s;
    // Zero bytes in the middle and a set top bit show that the four bytes pass through unchanged.
    const QByteArray longValue = bytesOf("\x2A\x00\x00\x80");
    // String properties travel as bytes already encoded, so lengths here count encoded bytes and
    // not QString characters.
    const QByteArray text = StringCustom::cStringUsingDOSLatinEncoding(QStringLiteral("Grüße für 5 €"));
    // NULs at both ends make the value depend on the length passed; code that looked for a
    // terminator would store nothing.
    const QByteArray binary = bytesOf("\x00\x01\x00\xFF\x00");
    struct Case
    {
        uint32_t number;
        uint16_t type;
        QByteArray bytes;
    } cases[] = {{306, PROPTYPE_LONG, longValue}, {20, PROPTYPE_STRING, text}, {305, PROPTYPE_BINARY, binary}};
    for (const Case& c : cases)
        EXPECT_EQ(SLSetProperty(&s.handle, s.item, c.number, c.type, c.bytes.constData(), uint32_t(c.bytes.size()), 0),
                  c.bytes.size());

    // Sum structures are appended, one entry per write: a fixed part of 8 bytes and a text list.
    const QByteArray entry1 = bytesOf("FLAGTIME\x01" "a@x\x00\x02" "Ann\x00\x00");
    const QByteArray entry2 = bytesOf("flagtime\x01" "b@y\x00\x00");
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_WRITE);
    ASSERT_NE(p, nullptr);
    int32_t word = 0;
    // The size argument is only the fixed part of 8 bytes; the call finds the end of the text list
    // itself. Success is 0 here and not a byte count. The entries are 19 and 14 bytes, so the
    // shared word goes from 0 to 19 to 33, and the second entry lands behind the first.
    EXPECT_EQ(SLWriteProperty(p, 39, PROPTYPE_SUMSTRUCT, entry1.constData(), 8, &word, 0), 0);
    EXPECT_EQ(SLWriteSumStructProperty(p, 39, entry2, 8, &word, 0), 0);
    EXPECT_EQ(word, entry1.size() + entry2.size());
    EXPECT_TRUE(SLCloseProperty(p, 0));

    const DevPropertyMap stored = s.storedProperties(s.item);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(stored.count(c.number), 1u);
        EXPECT_EQ(stored.at(c.number).type, c.type);
        EXPECT_EQ(stored.at(c.number).bytes, c.bytes);
        // The buffer is larger than each value and filled with 0x55, so the returned length has to
        // come from the server and the bytes before it have to be really written.
        QByteArray back(64, '\x55');
        EXPECT_EQ(SLGetProperty(&s.handle, s.item, c.number, back.data(), 64, 0), c.bytes.size());
        EXPECT_EQ(back.left(c.bytes.size()), c.bytes);
    }
    ASSERT_EQ(stored.count(39), 1u);
    EXPECT_EQ(stored.at(39).type, PROPTYPE_SUMSTRUCT);
    EXPECT_EQ(stored.at(39).bytes, entry1 + entry2);

    QString decoded = QStringLiteral("old");
    // The result counts the stored bytes, while the text itself comes back decoded from the DOS
    // code page.
    EXPECT_EQ(SLGetStringProperty(&s.handle, s.item, 20, decoded, 100, 0), text.size());
    EXPECT_EQ(decoded, QStringLiteral("Grüße für 5 €"));
}

TEST(RemoteProperties, WritesReplaceAppendOrContinue)
{
    PropertySession s;
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_WRITE);
    ASSERT_NE(p, nullptr);
    // Loads the file anew on each call, so the expectations below see what is on disk while the
    // property file is still open. A number that is not stored gives empty bytes.
    auto value = [&] { return s.storedProperties(s.item)[1].bytes; };
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "first", 5, nullptr, 0), 5);
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "second", 6, nullptr, 0), 6);
    EXPECT_EQ(value(), QByteArray("second"));  // a new write replaces
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "+more", 5, nullptr, 1), 5);
    EXPECT_EQ(value(), QByteArray("second+more"));  // flag bit 0 appends
    // Starting at 0 the first write replaces "second+more" with "ab" and leaves 2 in the word; the
    // second continues there and makes "abcd". A null word would have made "cd" replace "ab".
    int32_t word = 0;
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "ab", 2, &word, 0), 2);
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "cd", 2, &word, 0), 2);
    EXPECT_EQ(value(), QByteArray("abcd"));  // a shared word goes on
    // A length of 0 leaves the value alone; it neither empties nor truncates it, even with a word
    // that stands at the end.
    EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, "x", 0, &word, 0), 0);  // nothing to write
    EXPECT_EQ(value(), QByteArray("abcd"));

    // Watchers of the folder learn of the change when the file is closed.
    DevStore& store = s.ts.server().store();
    // Taken before the close, because all the writes through one open file count as a single
    // change, made at the close.
    const uint32_t before = store.changeCounter(s.local(s.folder));
    EXPECT_TRUE(SLCloseProperty(p, 0));
    EXPECT_EQ(store.changeCounter(s.local(s.folder)), before + 1);
    // Removing by path returns the property number, here 1, and counts as a change of its own
    // without a separate close.
    EXPECT_EQ(SLRemoveProperty(&s.handle, s.item, 1), 1);
    EXPECT_EQ(store.changeCounter(s.local(s.folder)), before + 2);
}

TEST(RemoteProperties, StringReadsCarryTheirNulAndJoinUp)
{
    PropertySession s;
    const QByteArray text("abcdefghij");
    ASSERT_EQ(SLSetProperty(&s.handle, s.item, 204, PROPTYPE_STRING, text.constData(), 10, 0), 10);
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_READ);
    ASSERT_NE(p, nullptr);

    char buf[32];
    std::memset(buf, 'Z', sizeof buf);
    // The size includes room for the NUL but the result does not count it: a size of 11 holds the
    // 10 characters and returns 10.
    EXPECT_EQ(SLReadStringProperty(p, 204, buf, 11, nullptr, 0), 10);
    EXPECT_STREQ(buf, "abcdefghij");

    // Pieces of 3 bytes and a NUL join up without NULs between them.
    std::memset(buf, 'Z', sizeof buf);
    int32_t word = 0;
    char* at = buf;
    int32_t total = 0, n;
    // A size of 4 gives pieces of 3, 3, 3 and 1 characters. Advancing by n, which leaves out the
    // NUL, puts each piece over the terminator of the one before.
    while ((n = SLReadStringProperty(p, 204, at, 4, &word, 0)) > 0) {
        at += n;
        total += n;
    }
    EXPECT_EQ(total, 10);
    EXPECT_STREQ(buf, "abcdefghij");

    // A size of 1 leaves only room for the NUL.
    std::memset(buf, 'Z', sizeof buf);
    // The result 0 is the same as at the end of the value, so a loop cannot tell a buffer that is
    // too small from having read everything.
    EXPECT_EQ(SLReadStringProperty(p, 204, buf, 1, nullptr, 0), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'Z');

    // Streams: the text is terminated and keeps its last character, whether it arrives in one chunk
    // or not.
    for (uint32_t size : {11u, 30u}) {
        SCOPED_TRACE(size);
        std::memset(buf, 'Z', sizeof buf);
        // Unlike SLReadStringProperty, the stream call with the last argument true counts the NUL
        // in its result: 10 characters give 11. Size 11 is the exact fit, and 30 leaves room to
        // spare.
        EXPECT_EQ(SLReadPropertyStream(p, 204, buf, size, nullptr, true), 11);
        EXPECT_STREQ(buf, "abcdefghij");
    }
    std::memset(buf, 'Z', sizeof buf);
    // When the text does not fit, the NUL takes the last place: 5 characters and the NUL fill the
    // 6 bytes.
    EXPECT_EQ(SLReadPropertyStream(p, 204, buf, 6, nullptr, true), 6);
    EXPECT_STREQ(buf, "abcde");
    std::memset(buf, 'Z', sizeof buf);
    // With the last argument false no terminator is written, so the byte after the text is still
    // the fill character.
    EXPECT_EQ(SLReadPropertyStream(p, 204, buf, 30, nullptr, false), 10);
    EXPECT_EQ(QByteArray(buf, 11), QByteArray("abcdefghijZ"));
    EXPECT_TRUE(SLCloseProperty(p, 0));
}

TEST(RemoteProperties, LargePropertyStreamsInFull)
{
    PropertySession s;
    // The size is ten chunks of 1968 bytes and 320 bytes more, so positions must carry across many
    // requests and a short last one.
    const QByteArray value = pattern(20000);
    ASSERT_EQ(SLSetProperty(&s.handle, s.item, 18, PROPTYPE_BINARY, value.constData(), uint32_t(value.size()), 0), 20000);
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_READ);
    ASSERT_NE(p, nullptr);
    QByteArray back(20000, '\0');
    EXPECT_EQ(SLReadPropertyStream(p, 18, back.data(), 20000, nullptr, false), 20000);
    EXPECT_EQ(back, value);
    EXPECT_TRUE(SLCloseProperty(p, 0));
}

TEST(RemoteProperties, DeleteAndRemove)
{
    PropertySession s;
    ASSERT_EQ(SLSetProperty(&s.handle, s.item, 303, PROPTYPE_BINARY, "12345678", 8, 0), 8);
    ASSERT_EQ(SLSetProperty(&s.handle, s.item, 311, PROPTYPE_BINARY, "abcd", 4, 0), 4);
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_WRITE);
    ASSERT_NE(p, nullptr);
    // Deleting through an open file returns 1 when something was removed and 0 when it was already
    // gone, while SLRemoveProperty below returns the property number.
    EXPECT_EQ(SLDeleteProperty(p, 303), 1);
    EXPECT_EQ(SLDeleteProperty(p, 303), 0);
    // A file opened for writing can also be read, and a size query for a deleted property gives 0.
    EXPECT_EQ(SLReadProperty(p, 303, nullptr, 0, nullptr, 0), 0);
    EXPECT_TRUE(SLCloseProperty(p, 0));

    EXPECT_EQ(SLRemoveProperty(&s.handle, s.item, 311), 311);
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.item, 311), 0);
    EXPECT_TRUE(s.storedProperties(s.item).empty());
}

TEST(RemoteProperties, MissingPropertiesFilesAndPaths)
{
    PropertySession s;
    // Creates the file with property 1, so that the first checks are about a missing property in
    // an existing file.
    ASSERT_EQ(SLSetProperty(&s.handle, s.item, 1, PROPTYPE_STRING, "x", 1, 0), 1);
    char buf[16] = {};
    QString text = QStringLiteral("unchanged");

    // A property the file does not have.
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.item, 2), 0);
    EXPECT_EQ(SLGetProperty(&s.handle, s.item, 2, buf, sizeof buf, 0), 0);
    EXPECT_EQ(SLGetStringProperty(&s.handle, s.item, 2, text, 10, 0), 0);
    // The server answered that there is nothing, and the text is emptied. Without a connection the
    // same call leaves the text as it was.
    EXPECT_EQ(text, QString());
    PropertyDescriptor* p = SLOpenProperty(&s.handle, s.item, PROPOPEN_READ);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SLReadProperty(p, 2, buf, sizeof buf, nullptr, 0), 0);
    EXPECT_EQ(SLReadStringProperty(p, 2, buf, sizeof buf, nullptr, 0), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_TRUE(SLCloseProperty(p, 0));

    // An item without a property file: reads find nothing, a reading open fails, a writing one creates it.
    const QString other = s.folder + QStringLiteral("ITEM0002");
    // A missing file gives size 0 just like a missing property; -1 is kept for a failed
    // connection.
    EXPECT_EQ(SLGetPropertySize(&s.handle, other, 1), 0);
    EXPECT_EQ(SLOpenProperty(&s.handle, other, PROPOPEN_READ), nullptr);
    EXPECT_FALSE(QFileInfo(s.local(other) + QStringLiteral(".0tx")).exists());
    p = SLOpenProperty(&s.handle, other, PROPOPEN_WRITE | 8);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(SLCloseProperty(p, 0));
    EXPECT_TRUE(QFileInfo(s.local(other) + QStringLiteral(".0tx")).isFile());

    // Paths the server cannot take, or the client cannot send.
    const QString share = s.ts.server().store().shareRoot();
    // In order: the share root itself, the same without its backslash, a folder that does not
    // exist, another server, a path that climbs out of the share, a character Mac Roman cannot
    // encode, and a path too long to send. The last two concern the client, which sends paths in
    // Mac Roman.
    for (const QString& bad : {share, share.chopped(1), share + QStringLiteral("NOFOLDER\\ITEM"), QStringLiteral("\\\\ELSEWHERE\\QORVEL\\ITEM"),
                               share + QStringLiteral("..\\ITEM"), s.folder + QStringLiteral("ITEM\u4E2D"),
                               s.folder + QString(500, u'x')}) {
        SCOPED_TRACE(bad.left(80).toStdString());
        EXPECT_EQ(SLOpenProperty(&s.handle, bad, PROPOPEN_WRITE), nullptr);
        EXPECT_EQ(SLSetProperty(&s.handle, bad, 1, PROPTYPE_STRING, "x", 1, 0), 0);
    }

    // A file that is not a property file is not taken for one.
    QFile junk(s.local(s.folder) + QStringLiteral("/JUNK.0tx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a property file");
    junk.close();
    EXPECT_EQ(SLOpenProperty(&s.handle, s.folder + QStringLiteral("JUNK"), PROPOPEN_WRITE), nullptr);
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.folder + QStringLiteral("JUNK"), 1), 0);
}

// The open flags of the user's configuration file: 10 reads an existing file, 9 makes it and writes.
// A handle opened for reading (10, or 2) takes no write and no delete.
TEST(RemoteProperties, OpensForReadingTakeNoWrites)
{
    PropertySession s;
    // A name that has an extension keeps it, so the property file is jix.cfg itself and not a file
    // with .0tx behind it.
    const QString config = s.ts.server().store().userFolder(PropertySession::kAnnaId) + QStringLiteral("jix.cfg");
    const QString local = s.local(config);
    // Has to run before the open with 9 creates the file, since it checks that 10 fails on a
    // missing file and leaves none behind.
    EXPECT_EQ(SLOpenProperty(&s.handle, config, 10), nullptr);
    EXPECT_FALSE(QFileInfo::exists(local));
    PropertyDescriptor* w = SLOpenProperty(&s.handle, config, 9);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(QFileInfo(local).isFile());
    EXPECT_EQ(SLWriteProperty(w, 1, PROPTYPE_LONG, "\x06\x00\x00\x00", 4, nullptr, 0), 4);
    EXPECT_TRUE(SLCloseProperty(w, 0));

    for (uint32_t flags : {10u, uint32_t(PROPOPEN_READ)}) {
        SCOPED_TRACE(flags);
        // Flags 10 use the configuration file written above. The plain read flag uses the item,
        // which has no file until the set call below makes one.
        const QString path = flags == 10 ? config : s.item;
        if (flags != 10) {
            ASSERT_EQ(SLSetProperty(&s.handle, path, 1, PROPTYPE_LONG, "\x06\x00\x00\x00", 4, 0), 4);
        }
        PropertyDescriptor* r = SLOpenProperty(&s.handle, path, flags);
        ASSERT_NE(r, nullptr);
        // Both kinds of write are tried: property 1 exists and would be replaced, property 2 would
        // be new. The value 6 and the single stored property checked afterwards prove that neither
        // took effect.
        EXPECT_EQ(SLWriteProperty(r, 1, PROPTYPE_LONG, "\x08\x00\x00\x00", 4, nullptr, 0), 0);
        EXPECT_EQ(SLWriteProperty(r, 2, PROPTYPE_LONG, "\x08\x00\x00\x00", 4, nullptr, 0), 0);
        EXPECT_EQ(SLDeleteProperty(r, 1), 0);
        char value[4] = {};
        EXPECT_EQ(SLReadProperty(r, 1, value, 4, nullptr, 0), 4);
        EXPECT_EQ(value[0], 6);
        EXPECT_TRUE(SLCloseProperty(r, 0));
        EXPECT_EQ(s.storedProperties(path).size(), 1u);
    }
}

TEST(RemoteProperties, NoHandleOrConnectionGivesTheFailureValues)
{
    CApiHandle unconnected;
    // Stands for a property file left open when its connection is gone. It lives on the stack, so
    // it is passed to reads, writes and deletes but not to SLCloseProperty.
    PropertyDescriptor orphan{5, &unconnected};
    const QString path = QStringLiteral("\\\\S\\QORVEL\\X");
    char buf[8] = {};
    QString text = QStringLiteral("kept");
    for (CApiHandle* h : {static_cast<CApiHandle*>(nullptr), &unconnected}) {
        SCOPED_TRACE(h ? "no connection" : "no handle");
        EXPECT_EQ(SLOpenProperty(h, path, PROPOPEN_READ), nullptr);
        EXPECT_EQ(SLGetPropertySize(h, path, 1), -1);  // never a size of 0
        EXPECT_EQ(SLGetProperty(h, path, 1, buf, sizeof buf, 0), 0);
        EXPECT_EQ(SLGetStringProperty(h, path, 1, text, 5, 0), 0);
        // The call fails before there is an answer, so the caller's text stays, unlike for a
        // property the server reports as missing.
        EXPECT_EQ(text, QStringLiteral("kept"));
        EXPECT_EQ(SLSetProperty(h, path, 1, PROPTYPE_STRING, "x", 1, 0), 0);
        EXPECT_EQ(SLRemoveProperty(h, path, 1), 0);
    }
    // The failure value depends on the form of the call: -1 for a size query, where 0 would mean
    // an absent property, and 0 for a read into a buffer.
    EXPECT_EQ(SLReadProperty(&orphan, 1, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(SLReadProperty(&orphan, 1, buf, sizeof buf, nullptr, 0), 0);
    EXPECT_EQ(SLWriteProperty(&orphan, 1, PROPTYPE_STRING, "x", 1, nullptr, 0), 0);
    EXPECT_EQ(SLDeleteProperty(&orphan, 1), 0);
    EXPECT_EQ(SLReadProperty(nullptr, 1, buf, sizeof buf, nullptr, 0), 0);
    EXPECT_FALSE(SLCloseProperty(nullptr, 0));
    // The close takes over a descriptor made with new, even when it returns false: nothing here
    // keeps the pointer to delete it.
    EXPECT_FALSE(SLCloseProperty(new PropertyDescriptor{5, &unconnected}, 0));
}

// ---------------------------------------------------------------------------------------------
// The requests on the wire, and replies the client must not trust

TEST(RemotePropertyRequests, WriteOfFourThousandBytesGoesInThreeChunks)
{
    PropertySession s;
    Recorder rec;
    // Replaces the server's own write function for this session. It accepts each chunk whole, asks
    // for more and hands out 100, 200 and 300 as continuation words. The request is added before
    // the count is taken, so the first reply carries 100. Since 100 is not a byte position, the
    // test can tell an echoed word from one the client worked out.
    s.ts.server().registerHandler(198, 6, [&](DevSession& ds, TRequestPacket& req) {
        rec.add(req);
        answer(ds, req, uint32_t(req.Pos()), 1, uint32_t(100 * rec.count()));
    });
    const QByteArray value = pattern(4000);
    // Handle 77 was never opened; the handler does not look it up, so any recognisable number
    // serves.
    PropertyDescriptor d{77, &s.handle};
    int32_t word = 0;
    EXPECT_EQ(SLWriteProperty(&d, 32, PROPTYPE_BINARY, value.constData(), 4000, &word, 9), 4000);
    EXPECT_EQ(word, 300);
    ASSERT_EQ(rec.count(), 3u);
    const uint32_t chunks[] = {1968, 1968, 64};
    uint32_t at = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TRequestPacket& r = rec.requests[i];
        EXPECT_EQ(r.Options(), PKT_OPT_LONG_REQUEST);
        EXPECT_EQ(r.Status(), PROPTYPE_BINARY);
        EXPECT_EQ(uint32_t(r.Pos()), chunks[i]);
        // Each request has 16 bytes of fields before its data, which gives sizes of 1984, 1984 and
        // 80.
        EXPECT_EQ(r.DataSize(), chunks[i] + 16);
        EXPECT_EQ(wire::u32(r.Data(), 0), 77u);
        EXPECT_EQ(wire::u32(r.Data(), 4), 9u);
        EXPECT_EQ(wire::u32(r.Data(), 8), 32u);
        // Each request returns the word from the previous reply: 0, 100 and 200. The 300 of the
        // last reply ends up in the caller's word.
        EXPECT_EQ(wire::u32(r.Data(), 12), 100u * i);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.Data() + 16), chunks[i]), value.mid(at, chunks[i]));
        at += chunks[i];
    }

    // Nothing to write sends nothing; a server that takes no more stops the write.
    EXPECT_EQ(SLWriteProperty(&d, 32, PROPTYPE_BINARY, value.constData(), 0, nullptr, 0), 0);
    EXPECT_EQ(rec.count(), 3u);
    s.ts.server().registerHandler(198, 6, [&](DevSession& ds, TRequestPacket& req) {
        rec.add(req);
        answer(ds, req, uint32_t(req.Pos()), 0, 0);
    });
    // The first reply has 0 in the field for more, so the client stops after one chunk and reports
    // the 1968 bytes accepted, not the 4000 asked for.
    EXPECT_EQ(SLWriteProperty(&d, 32, PROPTYPE_BINARY, value.constData(), 4000, nullptr, 0), 1968);
    // A server that keeps only part of a chunk is not credited with the whole of it.
    s.ts.server().registerHandler(198, 6, [&](DevSession& ds, TRequestPacket& req) { answer(ds, req, 100, 1, 0); });
    // Only 100 of 1968 bytes were accepted. Going on with the next chunk would leave a gap in the
    // value, so the write ends there although the server asks for more.
    EXPECT_EQ(SLWriteProperty(&d, 32, PROPTYPE_BINARY, value.constData(), 4000, nullptr, 0), 100);
    s.ts.server().registerHandler(198, 6, [&](DevSession& ds, TRequestPacket& req) { answer(ds, req, 0, 1, 0); });
    EXPECT_EQ(SLWriteProperty(&d, 32, PROPTYPE_BINARY, value.constData(), 4000, nullptr, 0), 0);
}

TEST(RemotePropertyRequests, SumStructureSendsItsBytesWithTheFixedLength)
{
    PropertySession s;
    Recorder rec;
    s.ts.server().registerHandler(198, 6, [&](DevSession& ds, TRequestPacket& req) {
        rec.add(req);
        answer(ds, req, 1, 1, 5);
    });
    PropertyDescriptor d{3, &s.handle};
    // Ten fixed bytes, then "a" and "b" with their NULs and the empty string that ends the list,
    // 15 bytes in all.
    const QByteArray entry = bytesOf("0123456789a\0b\0\0");
    int32_t word = 0;
    EXPECT_EQ(SLWriteSumStructProperty(&d, 39, entry, 10, &word, 0), 0);
    EXPECT_EQ(word, 5);
    ASSERT_EQ(rec.count(), 1u);
    // The packet's length field holds just the fixed part, while the data size covers everything:
    // 16 + 15 = 31.
    EXPECT_EQ(rec.requests[0].Pos(), 10);
    EXPECT_EQ(rec.requests[0].Status(), PROPTYPE_SUMSTRUCT);
    EXPECT_EQ(rec.requests[0].DataSize(), 31);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.requests[0].Data() + 16), 15), entry);

    // A list without its end, or one longer than a chunk, is not sent.
    EXPECT_EQ(SLWriteSumStructProperty(&d, 39, QByteArrayView(entry).first(14), 10, nullptr, 0), -1);
    QByteArray big(2000, 'x');
    // The list is properly ended, so it is the 2000 bytes against the limit of 1968 that get it
    // refused. The size of 8 passed below does not hide this, because the whole entry is measured.
    big[1998] = big[1999] = '\0';
    EXPECT_EQ(SLWriteSumStructProperty(&d, 39, big, 8, nullptr, 0), -1);
    EXPECT_EQ(SLWriteProperty(&d, 39, PROPTYPE_SUMSTRUCT, big.constData(), 8, nullptr, 0), -1);
    EXPECT_EQ(rec.count(), 1u);
}

TEST(RemotePropertyRequests, GetPropertyUsesOneRequestUpTo1968Bytes)
{
    PropertySession s;
    Recorder byPath;
    s.ts.server().registerHandler(198, 7, [&](DevSession& ds, TRequestPacket& req) {
        byPath.add(req);
        // A length of 0 is the size query and gets a made-up 4321; other requests are granted
        // exactly what they ask for.
        const int32_t n = req.Pos() == 0 ? 4321 : req.Pos();
        answer(ds, req, uint32_t(n), 0, 0, QByteArray(req.Pos(), 'v'), true);
    });
    // Counted on the server's session thread and read on the test's, hence atomic.
    std::atomic<int> opens{0};
    s.ts.server().registerHandler(198, 1, [&](DevSession& ds, TRequestPacket& req) {
        ++opens;
        TRequestPacket reply;
        beginReply(ds, req, reply);  // property handle 0: the open fails
        ds.sendReply(reply);
    });
    QByteArray buf(2000, '\0');
    EXPECT_EQ(SLGetProperty(&s.handle, s.item, 5, buf.data(), 1968, 3), 1968);
    EXPECT_EQ(opens.load(), 0);
    // One byte over the limit switches to opening the file. The handler refuses the open, so the
    // result is 0 and no request by path is made, which is why byPath holds just two requests in
    // the end.
    EXPECT_EQ(SLGetProperty(&s.handle, s.item, 5, buf.data(), 1969, 3), 0);
    EXPECT_EQ(opens.load(), 1);
    EXPECT_EQ(SLGetPropertySize(&s.handle, s.item, 5), 4321);
    ASSERT_EQ(byPath.count(), 2u);
    const TRequestPacket& sized = byPath.requests[1];
    EXPECT_EQ(sized.Pos(), 0);
    EXPECT_EQ(wire::u32(sized.Data(), 4), 0u);
    EXPECT_EQ(wire::u32(sized.Data(), 8), 5u);
    // The path follows the 16 bytes of fields as NUL-terminated Mac Roman text, and the property
    // number sits at offset 8.
    const QByteArray path = *CodePages::encode(CodePages::CodePage::MacOSRoman, s.item);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sized.Data() + 16)), path);
}

TEST(RemotePropertyRequests, LengthsFromTheServerAreBounded)
{
    PropertySession s;
    PropertyDescriptor d{1, &s.handle};
    // The count is checked against the reply before it is cut to the buffer. 100 bytes that did
    // arrive are cut to the 10 asked for, but 3000 claimed with 600 sent gives 0, not the 600 that
    // are there.
    struct Case
    {
        const char* name;
        uint32_t declared;  // the count the server claims
        int carried;        // data bytes it really sends
        bool longReply;
        int32_t expected;   // what a 10-byte read gives
    } cases[] = {
        {"more than asked is cut to the buffer", 100, 100, true, 10},
        {"more than the plain reply holds is refused", 5000, 100, false, 0},
        {"more than the long reply holds is refused", 3000, 600, true, 0},
        {"a failure count is no count", 0xFFFFFFFF, 600, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data(c.carried, 'd');
        // The case and its data are captured by value, because the handler runs on another thread
        // and stays registered after the loop variables are gone.
        for (uint16_t funcNr : {3, 7, 9})
            s.ts.server().registerHandler(198, funcNr, [c, data](DevSession& ds, TRequestPacket& req) {
                answer(ds, req, c.declared, 0, 0, data, c.longReply);
            });
        // The calls are told of 10 bytes, and the other 6 show whether anything was written past
        // them.
        char buf[16];
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(SLReadProperty(&d, 1, buf, 10, nullptr, 0), c.expected);
        EXPECT_EQ(QByteArray(buf + 10, 6), QByteArray("ZZZZZZ"));
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(SLGetProperty(&s.handle, s.item, 1, buf, 10, 0), c.expected);
        EXPECT_EQ(QByteArray(buf + 10, 6), QByteArray("ZZZZZZ"));
        std::memset(buf, 'Z', sizeof buf);
        // The NUL takes one of the 10 places, so an accepted reply gives 9 characters with the NUL
        // at index 9. A refused one gives 0 and still an empty string, with the NUL at index 0.
        EXPECT_EQ(SLReadStringProperty(&d, 1, buf, 10, nullptr, 0), c.expected ? c.expected - 1 : 0);
        EXPECT_EQ(buf[c.expected ? 9 : 0], '\0');
        EXPECT_EQ(QByteArray(buf + 10, 6), QByteArray("ZZZZZZ"));
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(SLReadPropertyStream(&d, 1, buf, 10, nullptr, false), c.expected);
        // Without a terminator a refused stream leaves the whole buffer untouched: with 0
        // expected, all 16 bytes are still fill.
        EXPECT_EQ(QByteArray(buf + c.expected, 16 - c.expected), QByteArray(16 - c.expected, 'Z'));
    }
}

// ---------------------------------------------------------------------------------------------
// Profile strings

TEST(RemoteProfileStrings, UmlautsAndTheEuroRoundTrip)
{
    PropertySession s;
    const QString file = s.ts.server().store().shareRoot() + QStringLiteral("Client.ini");
    const QString value = QStringLiteral("Grüße, 5 € für Jürgen");
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("Größen"), QStringLiteral("Währung€"), value, &file), 1);
    QString back;
    // Section and key are matched without regard to case, umlauts included. The result counts
    // characters of the value.
    EXPECT_EQ(SLGetProfileString(&s.handle, QStringLiteral("größen"), QStringLiteral("WÄHRUNG€"), QStringLiteral("none"),
                                 &back, &file),
              value.size());
    EXPECT_EQ(back, value);

    // The server keeps the file as Windows Latin 1 text.
    QFile f(s.local(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray onDisk = f.readAll();
    EXPECT_TRUE(onDisk.contains("=" + *CodePages::encode(CodePages::CodePage::WindowsLatin1, value) + "\r\n"));
    // The section name is in Windows Latin 1 on disk too, F6 and DF for ö and ß, although requests
    // carry it in the DOS code page. The literal is split because the e would otherwise be read as
    // part of the hex escape.
    EXPECT_TRUE(onDisk.startsWith("[Gr\xF6\xDF" "en]\r\n"));
}

TEST(RemoteProfileStrings, DefaultsNumbersAndFileNames)
{
    PropertySession s;
    DevStore& store = s.ts.server().store();
    // The folder is made first because writing a profile string does not create one, as the write
    // to nofolder below shows.
    ASSERT_TRUE(store.makeFolder(store.shareRoot() + QStringLiteral("clients\\windows")));
    const QString relative = QStringLiteral("clients\\windows\\pelquin!.eng");
    // The same file as the relative name, which is taken from the share root, with the letters in
    // another case.
    const QString absolute = store.shareRoot() + QStringLiteral("CLIENTS\\Windows\\PELQUIN!.ENG");
    const QString missing = QStringLiteral("nothing.ini");
    const QString sec = QStringLiteral("CalendarLabels");
    ASSERT_EQ(SLWriteProfileString(&s.handle, sec, QStringLiteral("Label01"), QStringLiteral("Urlaub"), &relative), 1);
    ASSERT_EQ(SLWriteProfileString(&s.handle, sec, QStringLiteral("Count"), QStringLiteral(" 42 days"), &absolute), 1);
    ASSERT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("MARKFLAGS"), QStringLiteral("FLAG01"), QStringLiteral("x"),
                                   &relative), 1);
    // Replaces the first value through the other spelling of the name. The line keeps its place
    // before Count, which the comparison of the whole file below depends on.
    ASSERT_EQ(SLWriteProfileString(&s.handle, sec, QStringLiteral("Label01"), QStringLiteral("Ferien"), &absolute), 1);

    struct Case
    {
        QString section, key;
        const QString* file;
        QString expected;
    } cases[] = {
        {sec, QStringLiteral("label01"), &absolute, QStringLiteral("Ferien")},
        {sec, QStringLiteral("Label01"), nullptr, QStringLiteral("Ferien")},  // the previous file name
        {QStringLiteral("markflags"), QStringLiteral("FLAG01"), &relative, QStringLiteral("x")},
        {sec, QStringLiteral("Label02"), &relative, QStringLiteral("dflt")},
        {QStringLiteral("Other"), QStringLiteral("Label01"), &relative, QStringLiteral("dflt")},
        {sec, QStringLiteral("Label01"), &missing, QStringLiteral("dflt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.section + u'/' + c.key).toStdString());
        QString back = QStringLiteral("stale");
        EXPECT_EQ(SLGetProfileString(&s.handle, c.section, c.key, QStringLiteral("dflt"), &back, c.file), c.expected.size());
        EXPECT_EQ(back, c.expected);
    }
    // The stored text is " 42 days": the leading blank is skipped and reading stops at the first
    // character that is no digit. "Ferien" has no digits at all and gives the default.
    EXPECT_EQ(SLGetProfileInt(&s.handle, sec, QStringLiteral("Count"), 7, &relative), 42);
    EXPECT_EQ(SLGetProfileInt(&s.handle, sec, QStringLiteral("Label01"), 7, &relative), 7);  // not a number
    EXPECT_EQ(SLGetProfileInt(&s.handle, sec, QStringLiteral("None"), 7, &relative), 7);
    EXPECT_EQ(SLGetProfileInt(&s.handle, sec, QStringLiteral("Count"), 7, &missing), 7);

    // The file keeps its other lines when a key changes.
    QFile f(s.local(absolute));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[CalendarLabels]\r\nLabel01=Ferien\r\nCount= 42 days\r\n\r\n[MARKFLAGS]\r\nFLAG01=x\r\n"));

    // Writes the server cannot keep fail.
    const QString noFolder = QStringLiteral("nofolder\\x.ini");
    EXPECT_EQ(SLWriteProfileString(&s.handle, sec, QStringLiteral("k"), QStringLiteral("v"), &noFolder), 0);
    // The first equals sign in a line ends the key, so a key that contains one could not be found
    // again.
    EXPECT_EQ(SLWriteProfileString(&s.handle, sec, QStringLiteral("a=b"), QStringLiteral("v"), &relative), 0);
    EXPECT_EQ(SLWriteProfileString(&s.handle, QString(), QStringLiteral("k"), QStringLiteral("v"), &relative), 0);
}

TEST(RemoteProfileStrings, TextsTooLongForTheirFieldsAreRefused)
{
    PropertySession s;
    const QString file = QStringLiteral("limits.ini");
    // The value field starts at offset 500 of 736 bytes, which leaves 236: 235 characters of one
    // byte each and the NUL. By the same count section and key have 120 bytes, so 119 characters,
    // and the file name has 260, so 259.
    const QString fits(235, u'ä');
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), fits, &file), 1);
    QString back;
    EXPECT_EQ(SLGetProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), QString(), &back, &file), 235);
    EXPECT_EQ(back, fits);

    const QString section119(119, u's'), key119(119, u'k');
    EXPECT_EQ(SLWriteProfileString(&s.handle, section119, key119, QStringLiteral("v"), &file), 1);
    EXPECT_EQ(SLGetProfileString(&s.handle, section119, key119, QString(), &back, &file), 1);

    const QString tooLong(236, u'ä');
    back = QStringLiteral("stale");
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), tooLong, &file), 0);
    // The default shares the value's field in the request, so a default of 300 characters makes
    // the read fail. The result is then an empty text and not a shortened default.
    EXPECT_EQ(SLGetProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), QString(300, u'd'), &back, &file), 0);
    EXPECT_EQ(back, QString());
    EXPECT_EQ(SLWriteProfileString(&s.handle, QString(120, u's'), QStringLiteral("K"), QStringLiteral("v"), &file), 0);
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("S"), QString(120, u'k'), QStringLiteral("v"), &file), 0);
    const QString longFile = QString(260, u'f');
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), &longFile), 0);
    // A number read that cannot be sent returns the caller's default.
    EXPECT_EQ(SLGetProfileInt(&s.handle, QStringLiteral("S"), QStringLiteral("K"), 5, &longFile), 5);

    // The stored value was not touched by the refused writes.
    EXPECT_EQ(SLGetProfileString(&s.handle, QStringLiteral("S"), QStringLiteral("K"), QString(), &back, &file), 235);
    EXPECT_EQ(back, fits);
}

TEST(RemoteProfileStrings, NoHandleOrConnection)
{
    CApiHandle unconnected;
    const QString file = QStringLiteral("x.ini");
    for (CApiHandle* h : {static_cast<CApiHandle*>(nullptr), &unconnected}) {
        QString back = QStringLiteral("stale");
        EXPECT_EQ(SLGetProfileString(h, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d"), &back, &file), 0);
        // An unconnected handle empties the text while a null one leaves it alone, and neither
        // hands out the default.
        EXPECT_EQ(back, h ? QString() : QStringLiteral("stale"));
        // The number read is different: it returns the default even without a handle, so its
        // result does not show that the call failed.
        EXPECT_EQ(SLGetProfileInt(h, QStringLiteral("S"), QStringLiteral("K"), -12, &file), -12);
        EXPECT_EQ(SLWriteProfileString(h, QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), &file), 0);
    }
}

TEST(RemoteProfileStrings, RequestLayout)
{
    PropertySession s;
    Recorder rec;
    for (uint16_t f : {24, 25, 26})
        s.ts.server().registerHandler(199, f, [&](DevSession& ds, TRequestPacket& req) {
            rec.add(req);
            TRequestPacket reply;
            beginReply(ds, req, reply);
            reply.setAnzahl(3);
            // The text and number reads return the 3 set above, but the write takes its result
            // from the status. It gives -1 for 0x01FF, which fits the low byte FF read as a signed
            // number.
            reply.setStatus(0x01FF);
            std::memcpy(reply.Data(), "abc", 4);
            ds.sendReply(reply);
        });
    const QString file = QStringLiteral("f.ini");
    QString back;
    EXPECT_EQ(SLGetProfileString(&s.handle, QStringLiteral("Sec€"), QStringLiteral("Key"), QStringLiteral("d€"), &back, &file), 3);
    EXPECT_EQ(back, QStringLiteral("abc"));
    // The default is wider than 16 bits, so a shortened field would show. It goes as a 32-bit word
    // at offset 500, where the text read has its default text.
    EXPECT_EQ(SLGetProfileInt(&s.handle, QStringLiteral("Sec"), QStringLiteral("Key"), 0x12345, nullptr), 3);
    EXPECT_EQ(SLWriteProfileString(&s.handle, QStringLiteral("Sec"), QStringLiteral("Key"), QStringLiteral("v"), nullptr), -1);
    ASSERT_EQ(rec.count(), 3u);

    const TRequestPacket& get = rec.requests[0];
    EXPECT_EQ(get.Options(), PKT_OPT_LONG_REQUEST);
    // The fields lie at fixed offsets, 0, 120, 240 and 500, and the request always has its full
    // size however short the texts are.
    EXPECT_EQ(get.DataSize(), 736);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(get.Data())), QByteArray("Sec\x7F"));  // DOS, euro as 0x7F
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(get.Data() + 120)), QByteArray("Key"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(get.Data() + 240)), QByteArray("f.ini"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(get.Data() + 500)), QByteArray("d\x80"));  // Windows Latin 1

    const TRequestPacket& num = rec.requests[1];
    EXPECT_EQ(num.Options(), 0);
    EXPECT_EQ(num.DataSize(), 0);
    EXPECT_EQ(wire::u32(num.Data(), 500), 0x12345u);
    // No file name was passed, so this depends on the text read above having come first and set
    // it.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(num.Data() + 240)), QByteArray("f.ini"));  // kept from before

    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.requests[2].Data() + 500)), QByteArray("v"));
}
