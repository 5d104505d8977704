/*
 * Checks the small free functions that mail items lean on: cleaning of names, splitting of address
 * text, names of send types, file URLs, archive icons, the cache folder and text files. The tests
 * without a server compare results with fixed values. The last two go through InboxSession, write
 * a text file by its server path, read it back and look at the bytes on disk or at the memory
 * taken meanwhile. The tests share no objects, but the cache folder test changes the process
 * environment and has to put it back.
 */
#include "AccountFixture.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/CallConnection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace {

// The number mark counts at the start alone: "#7-Bernd" loses the hash, the digits and the one
// character after them, while "Anna #12" stays whole.
TEST(ItemUtilities, RemoveStrangeChars)
{
    const std::pair<const char*, const char*> cases[] = {
        {"#12 Anna", "Anna"}, {"#Anna", "Anna"}, {"Anna #12", "Anna #12"}, {"#123", ""},
        {"#", ""},            {"#1", ""},        {"#7-Bernd", "Bernd"},    {"", ""},
    };
    for (const auto& [in, out] : cases) {
        QString text = QString::fromLatin1(in);
        RemoveStrangeChars(text);
        EXPECT_EQ(text, QString::fromLatin1(out)) << in;
    }
}

TEST(ItemUtilities, AddressStringArrayFromBuffer)
{
    struct Case
    {
        QByteArray text;
        // When false, pieces without an @ are dropped, such as "bernd".
        bool keepAll;
        QStringList expected;
    };
    // The last text has an explicit length of 11 because it holds a NUL after seven bytes; the
    // split must end there and not deliver "e@f".
    const Case cases[] = {
        {" anna@x.test ; bernd ;  carl@y.test ", false, {"anna@x.test", "carl@y.test"}},
        {" anna@x.test ; bernd ;  carl@y.test ", true, {"anna@x.test", "bernd", "carl@y.test"}},
        {";;a@b,, ;c@d", false, {"a@b", "c@d"}},
        {"; ;", true, {}},  // a blank piece trims to nothing
        {QByteArray("a@b;c@d\0e@f", 11), false, {"a@b", "c@d"}},
    };
    for (const Case& c : cases) {
        // The list starts with an entry because the function appends and must not clear what the
        // caller already has.
        QStringList array{QStringLiteral("kept")};
        AddressStringArrayFromBuffer(array, c.text, c.keepAll, ";,");
        EXPECT_EQ(array, QStringList{QStringLiteral("kept")} + c.expected) << c.text.constData();
    }
}

TEST(ItemUtilities, SendTypeAndFileUrl)
{
    // A missing address falls back to "eMail", as does the unknown type 9 in the table.
    EXPECT_EQ(GetSendTypeString(nullptr), QStringLiteral("eMail"));
    const std::pair<int32_t, const char*> types[] = {{ADDRTYPE_EMAIL, "eMail"}, {ADDRTYPE_FAX, "Fax"},
                                                     {ADDRTYPE_DIROV, "DIrov"}, {ADDRTYPE_SMS, "SMS"},
                                                     {9, "eMail"}};
    for (const auto& [type, text] : types) {
        CApiAddress address(nullptr, std::weak_ptr<CApiAccount>());
        address.setAddressType(type);
        EXPECT_EQ(GetSendTypeString(&address), QString::fromLatin1(text)) << type;
    }

    const std::tuple<QString, bool, const char*> urls[] = {
        {QStringLiteral("file:///home/a.txt"), true, "/home/a.txt"},
        {QStringLiteral("FILE://x"), true, "x"},
        {QStringLiteral("http://x"), false, "old"},
        {QString(), false, "old"},
    };
    for (const auto& [url, ok, out] : urls) {
        QString path = QStringLiteral("old");
        EXPECT_EQ(GetFileSystemPath(url, path), ok) << url.toStdString();
        EXPECT_EQ(path, QString::fromLatin1(out));
    }
}

TEST(ItemUtilities, MatchArchiveIcon)
{
    // The session's special archives: in-box 2 is "in", the root 1 is also the shared folder 204.
    const auto special = [](int32_t number, const QString& path) {
        if (path == QLatin1String("in"))
            return number == 2;
        if (path == QLatin1String("root"))
            return number == 1 || number == 204;
        if (path == QLatin1String("top"))
            return number == 1;
        return false;
    };
    EXPECT_EQ(MatchArchiveIcon(QStringLiteral("in"), special), 3);
    // Root and "top" both answer to number 1. That the root also answers to 204 is what turns its
    // icon from 1 into 17.
    EXPECT_EQ(MatchArchiveIcon(QStringLiteral("root"), special), 17);
    EXPECT_EQ(MatchArchiveIcon(QStringLiteral("top"), special), 1);
    EXPECT_EQ(MatchArchiveIcon(QStringLiteral("other"), special), -1);
    EXPECT_EQ(MatchArchiveIcon(QStringLiteral("in"), nullptr), -1);
}

TEST(ItemUtilities, CachePathIsMade)
{
    QTemporaryDir dir;
    // A null array means the variable was not set, which differs from set but empty, so the
    // restore below can unset it again.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    // Neither "deep" nor "share" exists yet, so the call has to make the whole chain of folders.
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/deep/share")).toLocal8Bit());
    QString path;
    GetQorvelCachePath(path);
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
    EXPECT_EQ(path, dir.path() + QStringLiteral("/deep/share/Qorvel"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(ItemUtilities, ServerTextFiles)
{
    InboxSession s;
    const QString path = s.path(QStringLiteral("notes.txt"));
    const QString text = QStringLiteral("Grüße\r\n€ 5");
    ASSERT_TRUE(WriteAnsiFile(*s.account, path, text));
    QFile onDisk(s.onServer(QStringLiteral("notes.txt")));
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    // The literal is split after \xe1 because the following "e" is a hex digit and would be taken
    // into the escape.
    EXPECT_EQ(onDisk.readAll(), QByteArray("Gr\x81\xe1" "e\r\n\x7f 5"));  // DOS Latin, euro as 0x7F

    QString read = QStringLiteral("old");
    EXPECT_TRUE(LoadOemFile(*s.account, false, path, read));
    EXPECT_EQ(read, text);

    // A shorter text replaces the whole file.
    ASSERT_TRUE(WriteAnsiFile(*s.account, path, QStringLiteral("ab")));
    EXPECT_TRUE(LoadOemFile(*s.account, false, path, read));
    EXPECT_EQ(read, QStringLiteral("ab"));

    // Local files, UTF-8 behind the marker; empty and missing files give false and an empty text.
    put(s.tmp(QStringLiteral("u.txt")), QByteArray("\x01") + QStringLiteral("Grüße").toUtf8());
    EXPECT_TRUE(LoadOemFile(*s.account, true, s.tmp(QStringLiteral("u.txt")), read));
    EXPECT_EQ(read, QStringLiteral("Grüße"));
    put(s.tmp(QStringLiteral("empty.txt")), QByteArray());
    EXPECT_FALSE(LoadOemFile(*s.account, true, s.tmp(QStringLiteral("empty.txt")), read));
    EXPECT_TRUE(read.isEmpty());
    // The failed load before has emptied the text already; without a new value the next check
    // would prove nothing.
    read = QStringLiteral("old");
    EXPECT_FALSE(LoadOemFile(*s.account, false, s.path(QStringLiteral("missing.txt")), read));
    EXPECT_TRUE(read.isEmpty());

    EXPECT_FALSE(WriteAnsiFile(*s.account, s.path(QStringLiteral("nofolder\\x.txt")), text));
}

// The virtual memory of this process, in KiB.
int64_t virtualMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').front().toLongLong();
    return -1;
}

// A server that names a text file far longer than it is: the text is refused, and memory was
// never taken for the length it named.
TEST(ItemUtilities, ServerTextFileOfALyingLength)
{
    InboxSession s;
    const QString path = s.path(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteAnsiFile(*s.account, path, QStringLiteral("short")));
    // 2,147,418,112 bytes, just below the largest signed 32-bit value, so the length still reads
    // as positive.
    constexpr int64_t kNamed = 0x7FFF0000;
    s.server().registerHandler(199, 7, [](DevSession& session, TRequestPacket& r) {
        TRequestPacket reply;
        beginReply(session, r, reply);
        wire::put32(reply.Data(), 16, uint32_t(kNamed));
        wire::put32(reply.Data(), 20, 0);
        session.sendReply(reply);
    });
    // The present handler is fetched before it is replaced, so that the new one can measure and
    // then pass the request on.
    const DevServer::Handler read = s.server().handlerFor(199, 3);
    ASSERT_TRUE(bool(read));
    std::atomic<int64_t> peak{0};
    s.server().registerHandler(199, 3, [&](DevSession& session, TRequestPacket& r) {
        peak = std::max(peak.load(), virtualMemoryKiB());
        read(session, r);
    });
    const int64_t before = virtualMemoryKiB();
    ASSERT_GT(before, 0);
    QString text = QStringLiteral("old");
    EXPECT_FALSE(LoadOemFile(*s.account, false, path, text));
    EXPECT_TRUE(text.isEmpty());
    // Had no read request arrived, peak would still be 0 and the comparison below would hold
    // without proving anything.
    ASSERT_GT(peak.load(), 0) << "the file was read";
    // The limit is 256 MiB, while the named length would take 2,097,088 KiB. Virtual size is
    // measured because it also grows for memory that was reserved but not touched.
    EXPECT_LT(peak.load() - before, 256 * 1024) << "KiB taken while reading";
}

}  // namespace
