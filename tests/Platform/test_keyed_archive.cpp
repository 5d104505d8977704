/*
 * Tests two layers that sit on each other: PropertyList, which turns QVariant trees into XML and
 * back, and the keyed coders, which keep an object's fields in a dictionary and store it through
 * that XML. The property-list tests send one sample tree through both forms, then check what the
 * writer and the reader refuse, including the depth and size limits. The archive tests encode a
 * small struct, wrap it under a root key, and read its fields back through a coder for that nested
 * dictionary. Failure shows differently by layer: a null byte array from the writer, an empty
 * optional from the reader, and an error flag on a coder whose stored value does not fit the
 * request.
 */
#include "Platform/KeyedArchive.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <limits>

namespace {

// Wraps a string in the given number of containers, from the inside out, with dictionaries at even
// steps and lists at odd ones. So nested(2) is a list holding a dictionary holding "leaf", and
// nested(0) is the bare string. The depth checks rely on the leaf not being counted.
QVariant nested(int containers)
{
    QVariant value = QStringLiteral("leaf");
    for (int i = 0; i < containers; ++i)
        value = i % 2 ? QVariant(QVariantList{value}) : QVariant(QVariantMap{{QStringLiteral("k"), value}});
    return value;
}

QVariantMap everyType()
{
    // The text value mixes markup characters, outer spaces and carriage returns. An XML parser
    // turns a raw carriage return into a line feed, so this value survives only if the writer
    // escapes it. The byte arrays with a zero inside need their explicit length, or the literal
    // would end at the zero.
    QVariantMap inner{
        {QStringLiteral("empty"), QString(QLatin1String(""))},
        {QStringLiteral("text"), QStringLiteral(" Grüße <&> ]]> \"x\"\r\n\tend\r ")},
        {QStringLiteral("astral"), QStringLiteral("\U0001F600")},
        {QStringLiteral("min"), qlonglong(std::numeric_limits<qint64>::min())},
        {QStringLiteral("max"), qlonglong(std::numeric_limits<qint64>::max())},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("bytes"), QByteArray("\0\x01\xff<>", 5)},
        {QStringLiteral("nobytes"), QByteArray("")},
        {QStringLiteral("date"), QDateTime(QDate(2023, 3, 26), QTime(1, 59, 58, 123), QTimeZone::utc())},
        {QStringLiteral("emptylist"), QVariantList()},
        {QStringLiteral("emptydict"), QVariantMap()},
    };
    // Dictionary keys get the same treatment as values: one is empty, another holds a carriage
    // return, slashes and a backslash.
    return QVariantMap{
        {QStringLiteral("inner"), inner},
        {QStringLiteral("list"), QVariantList{qlonglong(-7), QStringLiteral("a"), QVariantMap{{QStringLiteral(""), true}}}},
        {QStringLiteral("key with \\ and / and \r"), qlonglong(1)},
    };
}

}  // namespace

TEST(PropertyList, EveryValueTypeRoundTripsInBothForms)
{
    const QVariantMap value = everyType();
    for (const PropertyList::Form form : {PropertyList::Form::Document, PropertyList::Form::Element}) {
        const QByteArray xml = PropertyList::write(value, form);
        ASSERT_FALSE(xml.isNull());
        const std::optional<QVariant> back = PropertyList::read(xml, form);
        ASSERT_TRUE(back.has_value()) << xml.constData();
        EXPECT_EQ(*back, QVariant(value)) << xml.constData();
        const QVariantMap inner = back->toMap().value(QStringLiteral("inner")).toMap();
        // QString compares null and empty as equal, so the comparison of whole trees above would
        // not notice an empty string coming back as null.
        EXPECT_FALSE(inner.value(QStringLiteral("empty")).toString().isNull());
        // QVariant can compare numbers of different types as equal, so the stored type is checked
        // separately here and for the flag below.
        EXPECT_EQ(inner.value(QStringLiteral("min")).typeId(), QMetaType::LongLong);
        EXPECT_EQ(inner.value(QStringLiteral("yes")).typeId(), QMetaType::Bool);
        EXPECT_EQ(inner.value(QStringLiteral("date")).toDateTime().time().msec(), 123);
    }
    // An element starts straight at its value, with no XML declaration or plist root. "inner"
    // comes first because QVariantMap keeps its keys sorted.
    EXPECT_TRUE(PropertyList::write(value, PropertyList::Form::Element).startsWith("<dict><key>"));
    // Each value alone, as a preference keeps it.
    const QVariantMap inner = value.value(QStringLiteral("inner")).toMap();
    for (auto it = inner.cbegin(); it != inner.cend(); ++it) {
        const QByteArray xml = PropertyList::write(*it, PropertyList::Form::Element);
        EXPECT_EQ(PropertyList::read(xml, PropertyList::Form::Element), std::optional<QVariant>(*it)) << xml.constData();
    }
    // One form is not the other.
    EXPECT_FALSE(PropertyList::read(PropertyList::write(value, PropertyList::Form::Element)).has_value());
}

TEST(PropertyList, WriterRefusesWhatItCannotCarry)
{
    // A refusal covers the whole tree: in the last case the list's first item is fine, yet the
    // unsupported second one makes the entire result null instead of dropping an item.
    const struct {
        const char* what;
        QVariant value;
    } cases[] = {
        {"invalid", QVariant()},
        {"real number", QVariant(1.5)},
        {"control character", QVariant(QStringLiteral("a\x01" "b"))},
        {"NUL", QVariant(QString(QChar(0)))},
        {"lone surrogate", QVariant(QString(QChar(0xD800)))},
        {"non-character", QVariant(QString(QChar(0xFFFF)))},
        {"control character in a key", QVariant(QVariantMap{{QStringLiteral("\x02"), true}})},
        {"invalid date", QVariant(QDateTime())},
        {"unsigned beyond int64", QVariant(qulonglong(std::numeric_limits<qulonglong>::max()))},
        {"too deep", nested(PropertyList::kMaxDepth + 1)},
        {"unsupported inside a list", QVariant(QVariantList{true, 2.5})},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(PropertyList::write(c.value).isNull()) << c.what;
    // The limit itself is still allowed; the "too deep" case above has just one container more.
    EXPECT_FALSE(PropertyList::write(nested(PropertyList::kMaxDepth)).isNull());
}

TEST(PropertyList, ReaderRefusesMalformedInput)
{
    // Puts a body inside a valid declaration and plist root, so that the body alone decides
    // whether the reader refuses it.
    const auto doc = [](const char* body) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">") + body
            + QByteArray("</plist>");
    };
    // Several cases sit right at an edge. The large integer is one above the int64 maximum, and
    // "truncated" loses only the last four characters of the closing plist tag. "too deep" swaps
    // the leaf for an empty array in finished XML, giving kMaxDepth + 1 containers, because the
    // writer would refuse to produce that itself.
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"empty", QByteArray()},
        {"not XML", QByteArray("ServerEntry=1")},
        {"binary", QByteArray("\0\x01\x02\xff", 4)},
        {"truncated", doc("<dict><key>a</key><string>x</string></dict>").chopped(4)},
        {"no plist root", QByteArray("<dict></dict>")},
        {"empty plist", doc("")},
        {"two values", doc("<true/><false/>")},
        {"unknown element", doc("<real>1.5</real>")},
        {"integer with letters", doc("<integer>12a</integer>")},
        {"integer beyond int64", doc("<integer>9223372036854775808</integer>")},
        {"empty integer", doc("<integer></integer>")},
        {"bad base64", doc("<data>@@@@</data>")},
        {"non-Latin-1 in data", doc("<data>QU\xc3\xa4JD</data>")},
        {"bad date", doc("<date>2023-02-30T00:00:00Z</date>")},
        {"true with content", doc("<true>1</true>")},
        {"element inside string", doc("<string>a<b/>c</string>")},
        {"key without value", doc("<dict><key>a</key></dict>")},
        {"value without key", doc("<dict><string>a</string></dict>")},
        {"duplicate key", doc("<dict><key>a</key><true/><key>a</key><false/></dict>")},
        {"key in array", doc("<array><key>a</key></array>")},
        {"text in dict", doc("<dict>text<key>a</key><true/></dict>")},
        {"unclosed dict", doc("<dict><key>a</key><true/>")},
        {"mismatched tags", doc("<dict></array>")},
        {"undeclared entity", doc("<string>&foo;</string>")},
        {"internal entity",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                    "<plist><string>&b;</string></plist>")},
        {"processing instruction", doc("<?evil x?><true/>")},
        {"content after the root", doc("<true/>") + "<plist><true/></plist>"},
        {"declared UTF-7", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?><plist><string>+AGEAYgBj-</string></plist>")},
        {"declared Latin-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xe4</string></plist>")},
        {"UTF-16", QByteArray("\xff\xfe<\0p\0l\0i\0s\0t\0>\0<\0t\0r\0u\0e\0/\0>\0<\0/\0p\0l\0i\0s\0t\0>\0", 46)},
        {"too deep",
         PropertyList::write(nested(PropertyList::kMaxDepth)).replace("<string>leaf</string>", "<array/>")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(PropertyList::read(c.xml).has_value()) << c.what;
    // These four show that the refusals above are not too broad: comments and blanks around the
    // value, CDATA, a lower-case encoding name and a missing declaration are all accepted.
    EXPECT_TRUE(PropertyList::read(doc("<!-- note --> <true/> ")).has_value());
    EXPECT_TRUE(PropertyList::read(doc("<string><![CDATA[<x>]]></string>")).has_value());
    EXPECT_TRUE(PropertyList::read("<?xml version=\"1.0\" encoding=\"utf-8\"?><plist><true/></plist>").has_value());
    EXPECT_TRUE(PropertyList::read("<plist><true/></plist>").has_value());
}

TEST(PropertyList, ReaderRefusesInputBeyondTheSizeLimit)
{
    // Base64 turns 3 bytes into 4 characters, so a payload of exactly kMaxArchiveSize bytes gives
    // XML about a third larger than the limit. Twice the limit, passed below, leaves room for it.
    const QByteArray big = PropertyList::write(QByteArray(PropertyList::kMaxArchiveSize, 'x'));
    EXPECT_FALSE(PropertyList::read(big).has_value());
    const std::optional<QVariant> allowed =
        PropertyList::read(big, PropertyList::Form::Document, 2 * PropertyList::kMaxArchiveSize);
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(allowed->toByteArray().size(), PropertyList::kMaxArchiveSize);
}

namespace {

// Uses one field for each of the coder's plain value types. It only encodes; the tests read the
// keys back themselves, so the key strings here and there must match.
struct Sample : KeyedArchivable
{
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeObject(name, QStringLiteral("name"));
        coder.encodeInt32(count, QStringLiteral("count"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeDate(when, QStringLiteral("when"));
        coder.encodeData(bytes, QStringLiteral("bytes"));
    }
    QString name;
    int32_t count = 0;
    bool flag = false;
    // Stays invalid until set, which together with the null name and bytes makes a default Sample
    // the "nothing to store" case.
    QDateTime when;
    QByteArray bytes;
};

}  // namespace

TEST(KeyedArchive, ObjectRoundTripsUnderItsRootKey)
{
    Sample s;
    s.name = QStringLiteral("Büro\\Server/1");
    s.count = std::numeric_limits<int32_t>::min();
    s.flag = true;
    s.when = QDateTime(QDate(2024, 2, 29), QTime(23, 0), QTimeZone::utc());
    s.bytes = QByteArray("\0\xfe", 2);
    // The sample's dictionary is stored under "Root" inside an outer one, so reading takes two
    // steps: open the archive, then ask it for the object, which gives a second coder holding the
    // fields.
    std::optional<KeyedUnarchiver> archive = KeyedUnarchiver::fromData(KeyedArchiver::archivedData(s, QStringLiteral("Root")));
    ASSERT_TRUE(archive.has_value());
    EXPECT_FALSE(archive->decodeObject(QStringLiteral("Other")).has_value());
    std::optional<KeyedUnarchiver> coder = archive->decodeObject(QStringLiteral("Root"));
    ASSERT_TRUE(coder.has_value());
    EXPECT_EQ(coder->decodeString(QStringLiteral("name")), s.name);
    EXPECT_EQ(coder->decodeInt32(QStringLiteral("count")), s.count);
    EXPECT_TRUE(coder->decodeBool(QStringLiteral("flag")));
    EXPECT_EQ(coder->decodeDate(QStringLiteral("when")), s.when);
    EXPECT_EQ(coder->decodeData(QStringLiteral("bytes")), s.bytes);
    EXPECT_FALSE(coder->hasError());
}

// Absence is a normal state, not a failure: a null string, invalid date or null byte array leaves
// no key, and reading a missing key gives the matching empty value, 0 or false without setting the
// error flag.
TEST(KeyedArchive, MissingKeysReadAsNothingAndNilValuesWriteNoKey)
{
    KeyedArchiver archiver;
    Sample().encodeWithCoder(archiver);
    EXPECT_FALSE(archiver.dictionary().contains(QStringLiteral("name")));
    EXPECT_FALSE(archiver.dictionary().contains(QStringLiteral("when")));
    EXPECT_FALSE(archiver.dictionary().contains(QStringLiteral("bytes")));
    KeyedUnarchiver coder(archiver.dictionary());
    EXPECT_TRUE(coder.decodeString(QStringLiteral("name")).isNull());
    EXPECT_FALSE(coder.decodeDate(QStringLiteral("when")).isValid());
    EXPECT_TRUE(coder.decodeData(QStringLiteral("bytes")).isNull());
    EXPECT_EQ(coder.decodeInt32(QStringLiteral("absent")), 0);
    EXPECT_FALSE(coder.decodeBool(QStringLiteral("absent")));
    EXPECT_FALSE(coder.hasError());
}

TEST(KeyedArchive, WrongTypesAndRangesMarkTheCoderFailed)
{
    // Values are not converted: the string "1" does not read as 1, nor the number 1 as true. The
    // "beyond int32" value is 2147483648, one above the maximum, and reads as 0 instead of
    // wrapping. The result alone looks like a missing key, so callers need hasError to tell the
    // two apart.
    const struct {
        const char* what;
        QVariant stored;
        std::function<void(KeyedUnarchiver&)> read;
    } cases[] = {
        {"number as string", QVariant(qlonglong(1)), [](KeyedUnarchiver& c) { EXPECT_TRUE(c.decodeString(QStringLiteral("k")).isNull()); }},
        {"string as number", QVariant(QStringLiteral("1")), [](KeyedUnarchiver& c) { EXPECT_EQ(c.decodeInt32(QStringLiteral("k")), 0); }},
        {"beyond int32", QVariant(qlonglong(1) << 31), [](KeyedUnarchiver& c) { EXPECT_EQ(c.decodeInt32(QStringLiteral("k")), 0); }},
        {"number as flag", QVariant(qlonglong(1)), [](KeyedUnarchiver& c) { EXPECT_FALSE(c.decodeBool(QStringLiteral("k"))); }},
        {"string as object", QVariant(QStringLiteral("x")), [](KeyedUnarchiver& c) { EXPECT_FALSE(c.decodeObject(QStringLiteral("k")).has_value()); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own coder, so an error from one cannot make the next one pass.
        KeyedUnarchiver coder(QVariantMap{{QStringLiteral("k"), c.stored}});
        c.read(coder);
        EXPECT_TRUE(coder.hasError()) << c.what;
    }
}

TEST(KeyedArchive, DataThatIsNoDictionaryIsNoArchive)
{
    // This is a well-formed property list, but its top value is a list, and keys can only be
    // looked up in a dictionary.
    EXPECT_FALSE(KeyedUnarchiver::fromData(PropertyList::write(QVariantList{})).has_value());
    EXPECT_FALSE(KeyedUnarchiver::fromData(QByteArray("garbage")).has_value());
}
