// C path helpers with bounded buffers, Base64 encoding, byte appending.
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A buffer of `size` bytes holding `text`, with a guard area behind it that must stay untouched.
struct Buf {
    // Space behind the text's zero is filled with '#', not zeros, so a function that forgets its
    // terminator shows up as stray '#' in str(). The text and its zero have to fit into size + 8
    // bytes, because the copy itself is not checked.
    explicit Buf(size_t size, const char* text = "") : size(size), bytes(size + 8, '#')
    {
        std::memcpy(bytes.data(), text, std::strlen(text) + 1);
    }
    char* p() { return bytes.data(); }
    std::string str() const { return std::string(bytes.data()); }
    // Compares the eight bytes past the usable size; a single byte written too far changes them.
    bool guardIntact() const { return bytes.substr(size) == std::string(8, '#'); }
    size_t size;
    std::string bytes;
};

}  // namespace

TEST(PathHelpers, AddBackSlashAndSlash)
{
    const std::pair<const char*, const char*> cases[] = {{"", "\\"}, {"a", "a\\"}, {"a\\", "a\\"}, {"a/", "a/\\"}};
    for (const auto& [in, out] : cases) {
        Buf b(16, in);
        EXPECT_EQ(AddBackSlash(b.p(), b.size), b.p());
        EXPECT_EQ(b.str(), out);
    }
    Buf s(16, "x");
    EXPECT_EQ(AddSlash(s.p(), s.size), s.p());
    // The second call finds the slash in place and adds no other.
    EXPECT_EQ(AddSlash(s.p(), s.size), s.p());
    EXPECT_EQ(s.str(), "x/");
}

TEST(PathHelpers, AddBackSlashRefusesWhatDoesNotFit)
{
    Buf full(2, "a");  // "a" + zero fills it
    EXPECT_EQ(AddBackSlash(full.p(), full.size), nullptr);
    EXPECT_EQ(full.str(), "a");
    EXPECT_TRUE(full.guardIntact());

    // The same two bytes that were too few for "a" are enough here, since the size matters only
    // when something has to be added.
    Buf done(2, "\\");  // already ends with one: nothing to write
    EXPECT_EQ(AddBackSlash(done.p(), done.size), done.p());

    Buf fits(3, "a");
    EXPECT_EQ(AddBackSlash(fits.p(), fits.size), fits.p());
    EXPECT_EQ(fits.str(), "a\\");
    EXPECT_TRUE(fits.guardIntact());

    // The search for the end stops at the given size, so text without a zero inside it is refused
    // instead of being read past the array.
    char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(AddBackSlash(unterminated, sizeof unterminated), nullptr);
    EXPECT_EQ(AddBackSlash(nullptr, 10), nullptr);
}

// Both return pointers into the caller's text. For an empty string LastStrChar gives the string
// itself, not the byte before it, and GetExtensionPtr points at the closing zero if there is no
// extension. Otherwise it points at the dot, so "name." shows ".".
TEST(PathHelpers, LastStrCharAndExtensionPtr)
{
    const char* e = "";
    EXPECT_EQ(LastStrChar(e), e);
    const char* abc = "abc";
    EXPECT_EQ(LastStrChar(abc), abc + 2);

    struct Case {
        const char* path;
        const char* ext;  // what the pointer shows
    };
    const Case cases[] = {
        {"x/y.tar.gz", ".gz"}, {"x.y/z", ""}, {"a\\b.c", ".c"},   {"x.y\\z", ""},
        {"name.", "."},        {"", ""},      {"f.txt", ".txt"}, {"d\\.hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        const char* p = GetExtensionPtr(c.path);
        EXPECT_GE(p, c.path);
        EXPECT_STREQ(p, c.ext) << c.path;
    }
}

// The extension may come with or without its dot. An empty one or a lone "." removes what is
// there, and an empty name still takes one: "e" gives ".e".
TEST(PathHelpers, SetExtension)
{
    struct Case {
        const char* src;
        const char* ext;
        const char* result;
    };
    const Case cases[] = {
        {"a\\b.c", "txt", "a\\b.txt"}, {"a\\b.c", ".txt", "a\\b.txt"}, {"a\\b.c", "", "a\\b"},
        {"a.b\\c", "d", "a.b\\c.d"},   {"a.b/c", "", "a.b/c"},         {"x", "$00", "x.$00"},
        {"x", ".", "x"},               {"", "e", ".e"},                {"$remind$\\r.y", "", "$remind$\\r"},
    };
    for (const Case& c : cases) {
        Buf d(260, "old");
        EXPECT_EQ(SetExtension(d.p(), d.size, c.src, c.ext), d.p());
        EXPECT_EQ(d.str(), c.result) << c.src << " " << c.ext;
        // The overload without a source edits the buffer itself and must agree with the copying
        // form in every case.
        Buf in(260, c.src);  // in place
        EXPECT_EQ(SetExtension(in.p(), in.size, c.ext), in.p());
        EXPECT_EQ(in.str(), c.result) << c.src << " " << c.ext;
    }
    EXPECT_EQ(SetExtension(nullptr, 10, "a", "b"), nullptr);
}

TEST(PathHelpers, SetExtensionRefusesWhatDoesNotFit)
{
    Buf exact(8, "old");  // "a\\b.txt" is 7 bytes plus the zero
    EXPECT_EQ(SetExtension(exact.p(), exact.size, "a\\b.c", "txt"), exact.p());
    EXPECT_EQ(exact.str(), "a\\b.txt");
    EXPECT_TRUE(exact.guardIntact());

    // One byte too few. The size is judged before anything is written, so the old content survives
    // whole, not cut off.
    Buf small(7, "old");
    EXPECT_EQ(SetExtension(small.p(), small.size, "a\\b.c", "txt"), nullptr);
    EXPECT_EQ(small.str(), "old");
    EXPECT_TRUE(small.guardIntact());

    // The buffer holds exactly "a\\b.c" and its zero; the longer extension would need 8 bytes.
    Buf inPlace(6, "a\\b.c");
    EXPECT_EQ(SetExtension(inPlace.p(), inPlace.size, "txt"), nullptr);
    EXPECT_EQ(inPlace.str(), "a\\b.c");
    EXPECT_TRUE(inPlace.guardIntact());
}

// Joins folder and name with a backslash, which is left out if the folder is empty or already ends
// with one. The slash at the start of the name is dropped, so "d" and "/n" give "d\\n". A folder
// ending in "/" still gets the backslash.
TEST(PathHelpers, Fncatx)
{
    struct Case {
        const char* folder;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"", "/n", "n"},   {"d", "n", "d\\n"},    {"d\\", "n", "d\\n"}, {"d", "/n", "d\\n"},
        {"", "", ""},      {"d", "", "d\\"},      {"d/", "n", "d/\\n"}, {"c:\\api", "/x/y.JOB", "c:\\api\\x/y.JOB"},
    };
    for (const Case& c : cases) {
        Buf d(260, "old");
        EXPECT_EQ(fncatx(d.p(), d.size, c.folder, c.name), d.p());
        EXPECT_EQ(d.str(), c.result) << c.folder << " " << c.name;
    }
    // With the folder already in the destination, the name has to be appended without first
    // clearing the buffer.
    Buf same(16, "dir");  // the folder is the destination itself
    EXPECT_EQ(fncatx(same.p(), same.size, same.p(), "f"), same.p());
    EXPECT_EQ(same.str(), "dir\\f");

    Buf small(5, "old");  // "d\\nn" needs 5 bytes with the zero; "d\\nnn" does not fit
    EXPECT_EQ(fncatx(small.p(), small.size, "d", "nn"), small.p());
    EXPECT_EQ(fncatx(small.p(), small.size, "d", "nnn"), nullptr);
    // Still the result of the earlier call, as the refused one wrote nothing.
    EXPECT_EQ(small.str(), "d\\nn");
    EXPECT_TRUE(small.guardIntact());
}

TEST(DataBase64, Encode)
{
    using DataBase64::encodeBase64WithNewlines;
    EXPECT_EQ(encodeBase64WithNewlines(QByteArray("abc"), false), QStringLiteral("YWJj"));
    EXPECT_EQ(encodeBase64WithNewlines(QByteArray("ab"), false), QStringLiteral("YWI="));
    EXPECT_EQ(encodeBase64WithNewlines(QByteArray(), true), QString());

    // 49 bytes are one more than a line takes: 48 fill 64 characters, and the last byte becomes a
    // padded group of 4.
    const QString lines = DataBase64::encodeBase64(QByteArray(49, '\xFF'));
    const QStringList parts = lines.split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 3);  // two lines, each ending in a newline
    EXPECT_EQ(parts[0].size(), 64);
    EXPECT_EQ(parts[1].size(), 4);
    EXPECT_TRUE(parts[2].isEmpty());

    const QString one = encodeBase64WithNewlines(QByteArray(49, '\xFF'), false);
    // The same 64 + 4 characters, without the two newlines.
    EXPECT_EQ(one.size(), 68);
    EXPECT_FALSE(one.contains(QLatin1Char('\n')));
}

TEST(DataCustom, AppendZeroTerminated)
{
    QByteArray d("x", 1);
    DataCustom::appendCString(d, "ab");
    // The explicit length is needed because the expected bytes contain zeros, at which a plain
    // literal would end.
    EXPECT_EQ(d, QByteArray("xab\0", 4));
    DataCustom::appendCStringZero(d);
    EXPECT_EQ(d, QByteArray("xab\0\0", 5));
    // An empty string still adds its closing zero, taking the size from 5 to 6.
    DataCustom::appendCString(d, "");
    EXPECT_EQ(d.size(), 6);
}
