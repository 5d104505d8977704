// Server texts: the 0x01 UTF-8 form with its retries, code page 850 with the euro sign as 0x7F,
// Windows Latin texts, bounded copies into C buffers and the machine helpers.
#include "QVAPI/foundation/ServerStrings.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace {

const QString kGruesse = QStringLiteral("Gr\u00FC\u00DFe");
const QString kEuro = QStringLiteral("\u20AC");

// This character lies outside the 16-bit range: two UTF-16 units in a QString and four bytes in
// UTF-8. Tests use it to tell counting characters from counting units or bytes.
QString emoji()
{
    return QString::fromUcs4(U"\U0001F600");
}

}  // namespace

TEST(ServerStrings, ReadsServerTexts)
{
    // An empty optional means that the bytes could not be read, while an empty QString means that
    // there was no text. The two results have to stay distinct.
    struct Row {
        const char* name;
        const char* bytes;
        std::optional<QString> text;
    };
    // For "abc" and a lone 0xC3, dropping 2 bytes also loses the complete "c" and gives "ab",
    // since the retries start at 2. In "needs 3 off", 2 bytes less still leave a stray 0xF0 after
    // the emoji and 3 remove it. In "needs 4 off", cuts of 2 and 3 both leave 0xC3 without its
    // second byte.
    const Row rows[] = {
        {"null", nullptr, QString()},
        {"empty", "", QString()},
        {"marker only", "\x01", QString()},
        {"utf-8", "\x01Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", kGruesse + QStringLiteral(" ") + kEuro},
        {"utf-8 keeps 0x7F", "\x01" "ab\x7F", QStringLiteral("ab\u007F")},
        {"cp850 with euro", "Gr\x81\xE1" "e 5\x7F", kGruesse + QStringLiteral(" 5") + kEuro},
        {"cp850 euro alone", "\x7F", kEuro},
        {"cp850 box drawing", "\xC4\xB3", QStringLiteral("\u2500\u2502")},
        // A cut multi-byte character at the end: retried without the last 2, then 3, then 4 bytes.
        {"cut 3-byte, 2 left", "\x01" "ab\xE2\x82", QStringLiteral("ab")},
        {"cut 2-byte, 1 left", "\x01" "abc\xC3", QStringLiteral("ab")},
        {"cut 4-byte, 3 left", "\x01" "a\xF0\x9F\x98", QStringLiteral("a")},
        {"needs 3 off", "\x01\xF0\x9F\x98\x80\xF0\x9F\x98", emoji()},
        {"needs 4 off", "\x01" "a\xC3\xFF\x80\x80", QStringLiteral("a")},
        {"shorter than the cut", "\x01\xE2\x82", QString()},
        // The only cut position of a one-byte text is the marker itself: nothing reads.
        {"one bad byte", "\x01\xFF", std::nullopt},
        {"bad throughout", "\x01\xFF\xFF\xFF\xFF\xFF\xFF", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<QString> got = CreateMutableStringFromDOSLatin(r.bytes);
        ASSERT_EQ(got.has_value(), r.text.has_value());
        if (got) {
            EXPECT_EQ(*got, *r.text);
            // The result is not null even for a null pointer, so callers get an empty string. The
            // comparison above would not notice, as Qt treats null and empty strings as equal.
            EXPECT_FALSE(got->isNull());
        }
        EXPECT_EQ(CreateStringFromDOSLatin(r.bytes), got);
        // This variant has no way to report failure. Unreadable bytes must clear the old text and
        // not leave it standing.
        QString target = QStringLiteral("old");
        ConvertDOSLatinUTF8(r.bytes, target);
        EXPECT_EQ(target, r.text.value_or(QString()));
    }
}

TEST(ServerStrings, ReadsWindowsLatinTexts)
{
    struct Row {
        const char* name;
        const char* bytes;
        std::optional<QString> text;
    };
    // The same cut text that the DOS reader shortens to "ab" is refused here. The marker byte 0x01
    // switches to UTF-8 in both readers, but 0x7F stays a control character in this one.
    const Row rows[] = {
        {"null", nullptr, QString()},
        {"empty", "", QString()},
        {"cp1252 euro is 0x80", "5 \x80", QStringLiteral("5 ") + kEuro},
        {"no 0x7F rule", "a\x7F", QStringLiteral("a\u007F")},
        {"umlauts", "Gr\xFC\xDF" "e", kGruesse},
        {"utf-8", "\x01Gr\xC3\xBC\xC3\x9F" "e", kGruesse},
        {"utf-8 cut, no retries", "\x01" "ab\xE2\x82", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CreateMutableStringFromWindowsLatin(r.bytes), r.text);
        EXPECT_EQ(CreateStringFromWindowsLatin(r.bytes), r.text);
    }
}

TEST(ServerStrings, ConvertsPlainByteRuns)
{
    QString t = QStringLiteral("old");
    // No marker and no euro rule; exactly `length` bytes, zeros included.
    ConvertDOSLatinUTF8_2("\x01\x7F\x81", 3, t);
    // The leading 0x01 comes out as a character and does not select UTF-8, and 0x7F does not
    // become the euro sign. 0x81 is the u umlaut in code page 850.
    EXPECT_EQ(t, QStringLiteral("\u0001\u007F\u00FC"));
    ConvertDOSLatinUTF8_2("a\0b-not-read", 3, t);
    EXPECT_EQ(t, QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"));
    ConvertDOSLatinUTF8_2("abc", 0, t);
    EXPECT_TRUE(t.isEmpty());
    // A null pointer has to win over the length, otherwise five bytes would be read from it.
    ConvertDOSLatinUTF8_2(nullptr, 5, t);
    EXPECT_TRUE(t.isEmpty());

    ConvertUTF8("Gr\xC3\xBC\xC3\x9F" "e", t);
    EXPECT_EQ(t, kGruesse);
    // 0xFC cannot occur in UTF-8. The valid "Gr" before it is dropped too, so a failure leaves
    // nothing of the text.
    ConvertUTF8("Gr\xFC", t);
    EXPECT_TRUE(t.isEmpty());
    ConvertUTF8(nullptr, t);
    EXPECT_TRUE(t.isEmpty());
}

TEST(ServerStrings, SetCStringDecodesByEncodingNumber)
{
    struct Row {
        const char* bytes;
        unsigned long encoding;
        QString text;
    };
    // The euro sign has its own byte in two of these encodings, 0x80 in Windows Latin and 0xDB in
    // Mac Roman. The number 99 is not a known encoding and clears the string, just as bytes that
    // do not decode do.
    const Row rows[] = {
        {"Gr\xC3\xBC", kStringEncodingUTF8, QStringLiteral("Gr\u00FC")},
        {"Gr\xFC", kStringEncodingUTF8, QString()},
        {"\x01\x7F\x81", kStringEncodingDOSLatin1, QStringLiteral("\u0001\u007F\u00FC")},
        {"\x80\xFC", kStringEncodingWindowsLatin1, kEuro + QStringLiteral("\u00FC")},
        {"\xDB\x9F", kStringEncodingMacOSRoman, kEuro + QStringLiteral("\u00FC")},
        {"abc", 99, QString()},
        {nullptr, kStringEncodingUTF8, QString()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoding);
        QString s = QStringLiteral("old");
        // The address check shows that the function returns the string it was given, so calls can
        // be chained without a copy.
        EXPECT_EQ(&StringCustom::setCString(s, r.bytes, r.encoding), &s);
        EXPECT_EQ(s, r.text);
    }
    QString s;
    EXPECT_EQ(StringCustom::setCStringUTF8(s, "\xE2\x82\xAC"), kEuro);
    // The byte stays a control character here, whereas ConvertDOSLatinUTF8 turns it into the euro
    // sign.
    EXPECT_EQ(StringCustom::setCStringDOSLatin(s, "\x7F"), QStringLiteral("\u007F"));
}

TEST(ServerStrings, WritesServerTexts)
{
    struct Row {
        const char* name;
        QString text;
        QByteArray dos;      // cStringUsingDOSLatinEncoding
        QByteArray windows;  // cStringUsingWindowsLatinEncoding
        QByteArray plain;    // getCStringUsingDOSLatinEncoding
    };
    // The columns differ mainly in the euro sign, which code page 850 lacks: the first form writes
    // 0x7F, the Windows form 0x80 and the plain form a question mark. The emoji takes two UTF-16
    // units, so placing the euro by unit index would put it one byte too late.
    const Row rows[] = {
        {"empty", QString(), "", "", ""},
        {"ascii", QStringLiteral("in\\box"), "in\\box", "in\\box", "in\\box"},
        {"umlauts", kGruesse, "Gr\x81\xE1" "e", "Gr\xFC\xDF" "e", "Gr\x81\xE1" "e"},
        {"ends in euro", QStringLiteral("5 ") + kEuro, "5 \x7F", "5 \x80", "5 ?"},
        // Code page 1252 lacks the box character: the whole text falls back to code page 850.
        {"euro and box", kEuro + QStringLiteral(" \u2500"), "\x7F \xC4", "\x7F \xC4", "? \xC4"},
        // A character outside both pages is one substitute; the euro keeps its own position.
        {"euro after emoji", emoji() + kEuro, "?\x7F", "?\x7F", "??"},
        {"greek", QStringLiteral("\u03A9"), "?", "?", "?"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StringCustom::cStringUsingDOSLatinEncoding(r.text), r.dos);
        EXPECT_EQ(StringCustom::cStringUsingWindowsLatinEncoding(r.text), r.windows);
        char buf[64];
        ASSERT_TRUE(StringCustom::getCStringUsingDOSLatinEncoding(r.text, buf, sizeof buf));
        EXPECT_EQ(QByteArray(buf), r.plain);
    }
}

TEST(ServerStrings, RoundTripsUmlautsAndEuro)
{
    // Each character has a byte in both forms, the euro as 0x7F or 0x80, so nothing is lost on the
    // way. The trailing backslash makes sure that path endings survive.
    const QString texts[] = {
        kGruesse + QStringLiteral(" \u00C4\u00D6\u00DC\u00E4\u00F6\u00FC ") + kEuro + QStringLiteral(" 5"),
        kEuro,
        QStringLiteral("\\\\server\\Vertr\u00E4ge\\"),
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        QString back;
        ConvertDOSLatinUTF8(StringCustom::cStringUsingDOSLatinEncoding(t).constData(), back);
        EXPECT_EQ(back, t);
        EXPECT_EQ(CreateStringFromWindowsLatin(StringCustom::cStringUsingWindowsLatinEncoding(t).constData()), t);
        // Built by hand as marker plus UTF-8, the form that both readers recognise by its first
        // byte.
        const QByteArray utf8Form = QByteArray("\x01") + t.toUtf8();
        EXPECT_EQ(CreateStringFromDOSLatin(utf8Form.constData()), t);
        EXPECT_EQ(CreateStringFromWindowsLatin(utf8Form.constData()), t);
    }
}

TEST(ServerStrings, BoundedCopyNeverOverrunsAndNeverCuts)
{
    struct Row {
        const char* name;
        QString text;
        unsigned maxLength;
        bool ok;
        QByteArray written;
    };
    // The limit includes the terminator: "abc" needs 4 bytes and fails with 3. On failure the
    // buffer holds an empty string and not the part that would have fitted.
    const Row rows[] = {
        {"fits exactly", QStringLiteral("abc"), 4, true, "abc"},
        {"one short", QStringLiteral("abc"), 3, false, ""},
        // Lossy text that does not fit is refused as well, never cut into another path.
        {"lossy one short", QStringLiteral("a\u03A9c"), 3, false, ""},
        {"lossy fits", QStringLiteral("a\u03A9c"), 4, true, "a?c"},
        {"empty in one byte", QString(), 1, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        char buf[16];
        std::memset(buf, 'G', sizeof buf);
        EXPECT_EQ(StringCustom::getCStringUsingDOSLatinEncoding(r.text, buf, r.maxLength), r.ok);
        // Has to stop the test when it fails, because the QByteArray below reads up to the first
        // zero and would run past the buffer without one.
        ASSERT_NE(std::memchr(buf, 0, r.maxLength), nullptr);
        EXPECT_EQ(QByteArray(buf), r.written);
        // The fill pattern behind the limit has to be intact, which shows that the function
        // honours the limit and not the real size of 16.
        for (size_t i = r.maxLength; i < sizeof buf; ++i)
            ASSERT_EQ(buf[i], 'G') << "byte " << i << " written";
    }
    // With a size of 0 there is no room even for the terminator, so the call has to fail without
    // writing.
    char untouched = 'G';
    EXPECT_FALSE(StringCustom::getCStringUsingDOSLatinEncoding(QStringLiteral("a"), &untouched, 0));
    EXPECT_EQ(untouched, 'G');
}

TEST(ServerStrings, GetDataAppendsBytesAndOneZero)
{
    const QString text = QStringLiteral("\u00E4") + kEuro;
    struct Row {
        unsigned long encoding;
        bool ok;
        QByteArray data;
    };
    // The "X" in front shows that data is appended. The euro becomes a question mark in the DOS
    // row because the 0x7F rule does not apply here. An unknown encoding leaves the data
    // unchanged, without even a zero.
    const Row rows[] = {
        {kStringEncodingDOSLatin1, true, QByteArray("X\x84?", 3) + '\0'},
        {kStringEncodingWindowsLatin1, true, QByteArray("X\xE4\x80", 3) + '\0'},
        {kStringEncodingMacOSRoman, true, QByteArray("X\x8A\xDB", 3) + '\0'},
        {kStringEncodingUTF8, true, QByteArray("X\xC3\xA4\xE2\x82\xAC", 6) + '\0'},
        {99, false, QByteArray("X")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoding);
        QByteArray data("X");
        EXPECT_EQ(StringCustom::getData(text, data, r.encoding), r.ok);
        EXPECT_EQ(data, r.data);
    }
    QByteArray data;
    EXPECT_TRUE(StringCustom::getDataUsingDOSLatinEncoding(QString(), data));
    // Empty text still adds its terminator, so the data can be used as a C string.
    EXPECT_EQ(data, QByteArray(1, '\0'));
}

TEST(ServerStrings, DOSLatinUSStringIsWindowsLatinOrEmpty)
{
    const QByteArray s = CreateDOSLatinUSString(kGruesse + QStringLiteral(" ") + kEuro);
    EXPECT_EQ(s, QByteArray("Gr\xFC\xDF" "e \x80"));
    // The box character is not in code page 1252. This function then gives nothing, where
    // cStringUsingWindowsLatinEncoding would fall back to code page 850.
    const QByteArray none = CreateDOSLatinUSString(QStringLiteral("a\u2500"));
    EXPECT_EQ(none.size(), 0);
    ASSERT_NE(none.constData(), nullptr);
    EXPECT_EQ(none.constData()[0], '\0');
}

TEST(ServerStrings, KillLastBackSlashRemovesOne)
{
    // Two trailing backslashes lose just the last one, and a backslash in the middle stays.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("a\\\\"), QStringLiteral("a\\")},
        {QStringLiteral("a\\b"), QStringLiteral("a\\b")},
        {QStringLiteral("\\"), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, out] : rows) {
        QString s = in;
        KillLastBackSlash(s);
        EXPECT_EQ(s, out);
    }
}

TEST(ServerStrings, HostNameDropsTheDomainAndNeverOverruns)
{
    struct Row {
        const char* host;
        unsigned long size;
        bool ok;
        const char* name;
        unsigned long length;  // in characters
    };
    // The size goes in as bytes including the terminator and comes out as characters: the umlaut
    // name takes 5 bytes but reports 4. "exact" needs 6 bytes and fits, while "longer" needs 7 and
    // fails with an empty name and length 0.
    const Row rows[] = {
        {"mail.example.com", 80, true, "mail", 4},
        {"plain", 80, true, "plain", 5},
        {"b\xC3\xBCro.lan", 80, true, "b\xC3\xBCro", 4},
        {"exact.lan", 6, true, "exact", 5},
        {"longer.lan", 6, false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.host);
        char buf[16];
        std::memset(buf, 'G', sizeof buf);
        unsigned long size = r.size;
        EXPECT_EQ(ServerStringsDetail::copyHostName(r.host, buf, &size), r.ok);
        EXPECT_STREQ(buf, r.name);
        EXPECT_EQ(size, r.length);
        // The rows with size 80 have no byte at that index in the 16-byte buffer, so the overrun
        // check is limited to the small sizes.
        if (r.size < sizeof buf) {
            EXPECT_EQ(buf[r.size], 'G');
        }
    }

    char buf[80];
    unsigned long size = sizeof buf;
    // The real name depends on the machine, so just the missing domain part is checked, and the
    // string variant is compared with this result.
    ASSERT_TRUE(GetComputerName(buf, &size));
    EXPECT_EQ(std::strchr(buf, '.'), nullptr);
    QString appended = QStringLiteral("x");
    GetComputerNameString(appended);
    EXPECT_EQ(appended, QStringLiteral("x") + QString::fromUtf8(buf));
}

TEST(ServerStrings, UserNameFitsOnlyWithItsTerminator)
{
    // A process can run under a user id without an entry, for example in a container. There is no
    // name to compare with then, so the test is skipped and not failed.
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw)
        GTEST_SKIP() << "no user database entry";
    // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
    const std::string expected = pw->pw_name;

    char buf[80];
    std::memset(buf, 'G', sizeof buf);
    unsigned long size = expected.size() + 1;
    ASSERT_TRUE(GetUserName(buf, &size));
    EXPECT_EQ(std::string(buf), expected);
    EXPECT_EQ(size, expected.size());

    std::memset(buf, 'G', sizeof buf);
    // One byte less than before leaves no room for the terminator. The call then fails, empties
    // the buffer and sets the size to 0, and the byte right behind the given size keeps its fill
    // value.
    size = expected.size();
    EXPECT_FALSE(GetUserName(buf, &size));
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buf[expected.size()], 'G');

    // The string variant appends to what is there and does not replace it.
    QString appended = QStringLiteral("x");
    GetUserNameString(appended);
    EXPECT_EQ(appended, QStringLiteral("x") + QString::fromStdString(expected));
}
