// String additions: numbers, path pieces, extensions, trimming, cutting, comparing, Base64.
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <gtest/gtest.h>

#include <climits>

using namespace StringCustom;

namespace {
// Turns an empty literal into an empty but non-null QString. The difference matters to
// setExtension, which treats a null argument differently from an empty one.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}
}  // namespace

// Groups of three are counted from the right, and the sign takes no part: -999 gets no dot.
// INT_MIN is included because its positive counterpart does not fit in an int, so simply negating
// the number would overflow.
TEST(StringCustom, NumberWithThousandsSeparator)
{
    const std::pair<int, const char*> cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1.000"},
        {1500000, "1.500.000"}, {-1234, "-1.234"}, {-999, "-999"},
        {INT_MAX, "2.147.483.647"}, {INT_MIN, "-2.147.483.648"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(stringFromNumber(n), S(text)) << n;
}

// Both functions cut at the same separator: the last slash if there is one, otherwise the last
// backslash. So "a/b\\c" gives "b\\c" and "a". Without a separator both return the whole text,
// which means justPathName("plain") is "plain" and not empty.
TEST(StringCustom, PathPieces)
{
    struct Case {
        const char* path;
        const char* file;
        const char* folder;
    };
    const Case cases[] = {
        {"a/b\\c", "b\\c", "a"},  // a slash anywhere wins over later backslashes
        {"x\\y\\z.txt", "z.txt", "x\\y"},
        {"x/y/z", "z", "x/y"},
        {"plain", "plain", "plain"},
        {"", "", ""},
        {"\\top", "top", ""},
        {"dir\\", "", "dir"},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a case expecting an empty result fails if the function leaves
        // its target alone.
        QString target = QStringLiteral("old");
        justFileName(S(c.path), target);
        EXPECT_EQ(target, S(c.file)) << c.path;
        justPathName(S(c.path), target);
        EXPECT_EQ(target, S(c.folder)) << c.path;
    }
    // The result never depends on what the target held before, also when it is the path itself.
    QString same = QStringLiteral("x\\y\\z.txt");
    // Source and target are one object here, so the path must not be overwritten before the piece
    // has been taken from it.
    justFileName(same, same);
    EXPECT_EQ(same, QStringLiteral("z.txt"));
    // The target merely equals the path in value this time; the cut still has to happen.
    QString equal = QStringLiteral("x\\y");
    justPathName(QStringLiteral("x\\y"), equal);
    EXPECT_EQ(equal, QStringLiteral("x"));
}

// The extension is what follows the last dot, without the dot itself, and only if that dot comes
// after the last separator of either kind. "a.b\\c" therefore has none, and "name." has an empty
// one.
TEST(StringCustom, GetExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"name", ""},      {"a.tar.gz", "gz"},  {"x\\y.txt", "txt"}, {"name.", ""},
        {"a.b\\c", ""},    {"a.b/c", ""},       {"", ""},            {"$remind$\\f.0tx", "0tx"},
    };
    for (const auto& [path, ext] : cases) {
        QString target = QStringLiteral("old");
        // Compares addresses to show that the return value is the caller's own target, not a copy.
        EXPECT_EQ(&getExtension(S(path), target), &target);
        EXPECT_EQ(target, S(ext)) << path;
    }
}

TEST(StringCustom, SetAndKillExtension)
{
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"a\\b.c", "txt", "a\\b.txt"},
        {"a\\b", "txt", "a\\b.txt"},
        {"a\\b.c", "", "a\\b"},
        {"a\\b", "", "a\\b"},
        {"a.b\\c", "d", "a.b\\c.d"},           // a dot in a folder name stays
        {"a.b/c", "", "a.b/c"},
        {"$remind$\\x.y", "$00", "$remind$\\x.$00"},
        {"f.tar.gz", "zip", "f.tar.zip"},
    };
    for (const Case& c : cases) {
        // The old content must not leak into the result, which is built from the name and
        // extension arguments.
        QString s = QStringLiteral("receiver");
        EXPECT_EQ(setExtension(s, S(c.name), S(c.ext)), S(c.result)) << c.name << " " << c.ext;
    }
    QString s = QStringLiteral("keep");
    // A null name or a null extension leaves the receiver unchanged. An empty extension is a real
    // request, as in the table, where "a\\b.c" becomes "a\\b".
    setExtension(s, QString(), QStringLiteral("x"));
    setExtension(s, QStringLiteral("n"), QString());
    EXPECT_EQ(s, QStringLiteral("keep"));
    EXPECT_EQ(killExtension(s, QStringLiteral("dir.d\\file.txt")), QStringLiteral("dir.d\\file"));
    EXPECT_EQ(killExtension(s, QStringLiteral("dir.d\\file")), QStringLiteral("dir.d\\file"));
    // The receiver serves as its own source. It has no extension left, and the dot in "dir.d" must
    // not be taken for one.
    EXPECT_EQ(killExtension(s, s), QStringLiteral("dir.d\\file"));
}

TEST(StringCustom, ShortenLeftRight)
{
    QString t;
    EXPECT_TRUE(shortenFileName(QStringLiteral("0123456789"), &t, 10));
    EXPECT_EQ(t, QStringLiteral("0123456789"));
    EXPECT_TRUE(shortenFileName(QStringLiteral("0123456789"), &t, 4));
    EXPECT_EQ(t, QStringLiteral("0123"));
    // Asking for more than the text holds returns false, yet the target still receives the whole
    // text. A length equal to the text's own counts as success.
    EXPECT_FALSE(shortenFileName(QStringLiteral("0123456789"), &t, 11));
    EXPECT_EQ(t, QStringLiteral("0123456789"));
    EXPECT_FALSE(shortenFileName(QStringLiteral("abc"), nullptr, 1));

    struct Case {
        unsigned n;
        const char* left;
        const char* right;
    };
    // The two are not mirror images: left keeps the first n characters, while right drops them, so
    // n = 2 gives "ab" and "cdef". From n = 6, the full length, both return the whole text; right
    // does not become empty.
    const Case cases[] = {{0, "", "abcdef"}, {2, "ab", "cdef"}, {5, "abcde", "f"}, {6, "abcdef", "abcdef"},
                          {99, "abcdef", "abcdef"}};
    for (const Case& c : cases) {
        QString l = QStringLiteral("abcdef");
        QString r = l;
        EXPECT_EQ(left(l, c.n), S(c.left)) << c.n;
        EXPECT_EQ(right(r, c.n), S(c.right)) << c.n;
    }
}

// Just the space character counts as a blank. In " \tx\n " the outer spaces go, but the tab and
// the newline stay and also shield whatever lies behind them.
TEST(StringCustom, TrimOnlyBlanks)
{
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"  a b  ", "a b  ", "  a b", "a b"},
        {" \tx\n ", "\tx\n ", " \tx\n", "\tx\n"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& [in, l, r, both] : cases) {
        QString a = S(in), b = S(in), c = S(in);
        trimLeft(a);
        trimRight(b);
        trim(c);
        EXPECT_EQ(a, S(l));
        EXPECT_EQ(b, S(r));
        EXPECT_EQ(c, S(both));
    }
}

TEST(StringCustom, CompareByLength)
{
    // Used to test whether a text begins with a constant.
    EXPECT_EQ(compare(QStringLiteral("<meta http"), QStringLiteral("<meta"), 5), 0);
    // A text that ends before the given length is unequal even if it agrees as far as it goes;
    // otherwise "<me" would pass as starting with "<meta".
    EXPECT_NE(compare(QStringLiteral("<me"), QStringLiteral("<meta"), 5), 0);
    EXPECT_NE(compare(QStringLiteral(""), QStringLiteral("<meta"), 5), 0);
    EXPECT_NE(compare(QStringLiteral("<META x"), QStringLiteral("<meta"), 5), 0);
    EXPECT_EQ(caseInsensitiveCompare(QStringLiteral("<META x"), QStringLiteral("<meta"), 5), 0);
    EXPECT_NE(caseInsensitiveCompare(QStringLiteral("<ME"), QStringLiteral("<meta"), 5), 0);
    EXPECT_EQ(compare(QStringLiteral("abc"), QStringLiteral("abd"), 3), -1);
    EXPECT_EQ(compare(QStringLiteral("abd"), QStringLiteral("abc"), 3), 1);
    // The euro sign counts as one character, although it takes three bytes in UTF-8.
    EXPECT_EQ(count(QStringLiteral("\u20ACx")), 2);
}

// Runs of digits compare by value, so "a2" comes before "a10". Leading zeros carry no weight,
// which means a result of 0 does not prove the strings identical: "a007" equals "a7". Letters
// compare by code, putting "B" before "a".
TEST(StringCustom, NumericalCompare)
{
    const std::tuple<const char*, const char*, int> cases[] = {
        {"a2", "a10", -1}, {"file10", "file9", 1}, {"x", "x", 0},   {"abc", "abcd", -1},
        {"a1b", "a1c", -1}, {"2", "10", -1},       {"a007", "a7", 0}, {"B", "a", -1},
    };
    for (const auto& [a, b, r] : cases) {
        EXPECT_EQ(numericalCompare(S(a), S(b)), r) << a << " " << b;
        // Swapping the arguments must flip the sign, as a sort needs a consistent order.
        EXPECT_EQ(numericalCompare(S(b), S(a)), -r) << b << " " << a;
    }
}

TEST(StringCustom, ReplaceAndBackSlash)
{
    QString s = QStringLiteral("aaa");
    // Matches are taken from the left without overlap: the first two letters of "aaa" are used up,
    // and the single "a" left over is no match.
    EXPECT_EQ(replaceOccurrencesOfString(s, QStringLiteral("aa"), QStringLiteral("X")), 1);
    EXPECT_EQ(s, QStringLiteral("Xa"));
    s = QStringLiteral("a.b.c");
    // Inserted text is not searched again, otherwise replacing "." with ".." would not end.
    EXPECT_EQ(replaceOccurrencesOfString(s, QStringLiteral("."), QStringLiteral("..")), 2);
    EXPECT_EQ(s, QStringLiteral("a..b..c"));
    EXPECT_EQ(replaceOccurrencesOfString(s, QStringLiteral("z"), QStringLiteral("y")), 0);
    // An empty search text matches nothing and leaves the string as it is.
    EXPECT_EQ(replaceOccurrencesOfString(s, QString(), QStringLiteral("y")), 0);
    EXPECT_EQ(s, QStringLiteral("a..b..c"));

    // A trailing slash does not count as a backslash, so "a/" still gets one.
    const std::pair<const char*, const char*> cases[] = {{"", "\\"}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/\\"}};
    for (const auto& [in, out] : cases) {
        QString p = S(in);
        EXPECT_EQ(addBackSlash(p), S(out));
    }
    empty(s);
    EXPECT_TRUE(s.isEmpty());
}

TEST(StringCustom, ResourceKeyStandsForItselfWhenMissing)
{
    EXPECT_EQ(newWithResourceKey(QStringLiteral("IDS_NO_SUCH_KEY_ANYWHERE")), QStringLiteral("IDS_NO_SUCH_KEY_ANYWHERE"));
    EXPECT_EQ(newWithResourceKey(QString()), QStringLiteral(""));
    // A null key comes back as an empty string that is not null, so callers can tell it from a
    // null QString.
    EXPECT_FALSE(newWithResourceKey(QString()).isNull());
    EXPECT_EQ(newWithResourceID(987654), QStringLiteral("987654"));
}

TEST(StringBase64, Decode)
{
    EXPECT_EQ(StringBase64::decodeBase64(QStringLiteral("SGVsbG8=")), QByteArray("Hello"));
    EXPECT_EQ(StringBase64::decodeBase64WithNewlines(QStringLiteral("SGVsbG8="), false), QByteArray("Hello"));
    EXPECT_TRUE(StringBase64::decodeBase64(QString()).isEmpty());

    QByteArray bytes;
    // 37 is odd, so the low byte runs through all 256 values before it repeats. The data therefore
    // contains zeros and bytes above 127.
    for (int i = 0; i < 1500; ++i)
        bytes.append(static_cast<char>((i * 37 + 11) & 0xFF));
    // Broken into lines, as mail bodies carry it; and on one line without breaks.
    EXPECT_EQ(StringBase64::decodeBase64(DataBase64::encodeBase64(bytes)), bytes);
    EXPECT_EQ(StringBase64::decodeBase64WithNewlines(DataBase64::encodeBase64WithNewlines(bytes, false), false),
              bytes);
    // Lines of 76 characters (MIME), the last one without a line break.
    QString mime = DataBase64::encodeBase64WithNewlines(bytes, false);
    // The step is 77 because each inserted newline moves the rest by one: 76 characters plus the
    // break put the next insertion at 153. The 1500 bytes encode to 2000 characters, so the last
    // line is shorter and stays open.
    for (qsizetype at = 76; at < mime.size(); at += 77)
        mime.insert(at, QLatin1Char('\n'));
    EXPECT_EQ(StringBase64::decodeBase64(mime), bytes);
    QString crlf = DataBase64::encodeBase64(bytes);
    // Carriage returns have to be skipped as well as newlines.
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(StringBase64::decodeBase64(crlf), bytes);
}
