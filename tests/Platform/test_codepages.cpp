#include "Platform/CodePages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

using CodePages::CodePage;

namespace {

struct PageCase {
    CodePage page;
    const char* iconvName;
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.iconvName;
}

const PageCase kPages[] = {
    {CodePage::DOSLatin1, "CP850"},
    {CodePage::WindowsLatin1, "CP1252"},
    {CodePage::MacOSRoman, "MACINTOSH"},
};

// The C library's reading of one byte, or nothing when it has no character for it.
std::optional<char32_t> iconvDecode(const char* charset, uint8_t byte)
{
    iconv_t cd = ::iconv_open("UTF-32LE", charset);
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[1] = {char(byte)};
    unsigned char out[8] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t rc = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    ::iconv_close(cd);
    if (rc == size_t(-1) || sizeof out - outLeft != 4)
        return std::nullopt;
    return char32_t(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

class CodePageTable : public ::testing::TestWithParam<PageCase> {};

}  // namespace

// Every byte of each table against the C library's converters, so that a typo in a table shows.
TEST_P(CodePageTable, AgreesWithTheCLibraryForEveryByte)
{
    const PageCase& c = GetParam();
    iconv_t probe = ::iconv_open("UTF-32LE", c.iconvName);
    if (probe == iconv_t(-1))
        GTEST_SKIP() << "no iconv converter for " << c.iconvName;
    ::iconv_close(probe);

    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << c.iconvName << " byte 0x" << std::hex << b);
        const char16_t ours = CodePages::toUnicode(c.page, uint8_t(b));
        const std::optional<char32_t> lib = iconvDecode(c.iconvName, uint8_t(b));
        if (c.page == CodePage::WindowsLatin1 && (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)) {
            // Unassigned in code page 1252: the C library refuses them, we read the C1 control.
            EXPECT_FALSE(lib.has_value());
            EXPECT_EQ(ours, char16_t(b));
        } else if (c.page == CodePage::MacOSRoman && b == 0xF0) {
            // The Apple logo is private use; Mac OS Roman's own mapping puts it at U+F8FF.
            EXPECT_EQ(ours, u'\xF8FF');
        } else {
            ASSERT_TRUE(lib.has_value());
            EXPECT_EQ(char32_t(ours), *lib);
        }
        // Every byte writes back as itself.
        EXPECT_EQ(CodePages::fromUnicode(c.page, ours), b);
    }
}

INSTANTIATE_TEST_SUITE_P(AllPages, CodePageTable, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.iconvName); });

TEST(CodePages, UmlautsAndEuroPerPage)
{
    struct Row {
        CodePage page;
        QString text;
        std::optional<QByteArray> bytes;
    };
    const QString umlauts = QStringLiteral("\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF");
    const Row rows[] = {
        {CodePage::DOSLatin1, umlauts, QByteArray("\x8E\x99\x9A\x84\x94\x81\xE1")},
        {CodePage::WindowsLatin1, umlauts, QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF")},
        {CodePage::MacOSRoman, umlauts, QByteArray("\x80\x85\x86\x8A\x9A\x9F\xA7")},
        {CodePage::DOSLatin1, QStringLiteral("5 \u20AC"), std::nullopt},
        {CodePage::WindowsLatin1, QStringLiteral("5 \u20AC"), QByteArray("5 \x80")},
        {CodePage::MacOSRoman, QStringLiteral("5 \u20AC"), QByteArray("5 \xDB")},
        {CodePage::WindowsLatin1, QStringLiteral("\u2500"), std::nullopt},
        {CodePage::DOSLatin1, QStringLiteral("\u2500"), QByteArray("\xC4")},
        {CodePage::DOSLatin1, QString(), QByteArray()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(CodePages::encode(r.page, r.text), r.bytes);
        EXPECT_EQ(CodePages::canEncode(r.page, r.text), r.bytes.has_value());
        if (r.bytes) {
            EXPECT_EQ(CodePages::decode(r.page, *r.bytes), r.text);
        }
    }
}

TEST(CodePages, LossyWritingGivesOneSubstitutePerCharacter)
{
    // U+1F600 is a surrogate pair, a lone U+D800 is broken text: one "?" each, so byte positions
    // keep matching character positions.
    QString text = QStringLiteral("a\u20AC") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b");
    text += QChar(0xD800);
    text += u'c';
    EXPECT_EQ(CodePages::encodeLossy(CodePage::DOSLatin1, text), QByteArray("a??b?c"));
    EXPECT_FALSE(CodePages::canEncode(CodePage::DOSLatin1, text));
    EXPECT_EQ(CodePages::encodeLossy(CodePage::WindowsLatin1, text), QByteArray("a\x80?b?c"));
}

TEST(CodePages, ZeroBytesAndControlsPassThrough)
{
    const QByteArray bytes("a\0\x01\x7F", 4);
    const QString text = CodePages::decode(CodePage::DOSLatin1, bytes);
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text[1], QChar(0));
    EXPECT_EQ(text[3], QChar(0x7F));
    EXPECT_EQ(CodePages::encode(CodePage::DOSLatin1, text), bytes);
}
