// The development server's property files and profile files on disk.
#include "DevServer/PropertyFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Taking the array by reference keeps zero bytes inside the literal, which a plain char pointer
// would end at. N counts the closing NUL, so "\x01\x00\x00\x00" has N = 5 and gives the 4 bytes
// wanted.
template <size_t N>
QByteArray bytesOf(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

// A file that can't be opened reads as empty, so a caller can't tell it from one without content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so a test can reuse one path for several contents. The
// assertion returns from this helper only; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(DevPropertyFile, LayoutOnDisk)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ITEM.0tx"));
    DevPropertyMap properties;
    // The larger id goes in first on purpose: the expected bytes below have 20 before 306, so the
    // file is in ascending id order whatever the order of insertion.
    properties[306] = DevProperty{1, bytesOf("\x01\x00\x00\x00")};
    properties[20] = DevProperty{4096, QByteArray("ab")};
    ASSERT_TRUE(DevPropertyFile::save(file, properties));
    // After the 8-byte signature comes, for each property, a 4-byte id, a 2-byte type, a 4-byte
    // length and the value, low byte first: 306 is 0x132 and so 32 01 00 00, and type 4096 is 00
    // 10. The literals are split because a hex escape takes in the hex digits after it; "\x00ab"
    // would be a single escape.
    EXPECT_EQ(readFile(file), bytesOf("QVPROPS1"
                                      "\x14\x00\x00\x00" "\x00\x10" "\x02\x00\x00\x00" "ab"
                                      "\x32\x01\x00\x00" "\x01\x00" "\x04\x00\x00\x00" "\x01\x00\x00\x00"));
    const auto back = DevPropertyFile::load(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2u);
    EXPECT_EQ(back->at(20).bytes, QByteArray("ab"));
    EXPECT_EQ(back->at(306).type, 1);
}

TEST(DevPropertyFile, MissingEmptyAndMalformedFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.0tx"));
    ASSERT_TRUE(DevPropertyFile::load(file));  // missing: no properties
    EXPECT_TRUE(DevPropertyFile::load(file)->empty());
    writeFile(file, {});
    ASSERT_TRUE(DevPropertyFile::load(file));
    EXPECT_TRUE(DevPropertyFile::load(file)->empty());
    // The first has a wrong signature. In the others the 10-byte header decides: a length of 5
    // with 3 bytes left, a header ending after the type, a length far beyond the file, and id 1
    // appearing twice with empty values.
    const QByteArray bad[] = {
        QByteArray("QVPROPSX"),
        bytesOf("QVPROPS1" "\x01\x00\x00\x00" "\x01\x00" "\x05\x00\x00\x00" "abc"),                // cut short
        bytesOf("QVPROPS1" "\x01\x00\x00\x00" "\x01\x00"),                                      // cut header
        bytesOf("QVPROPS1" "\x01\x00\x00\x00" "\x01\x00" "\xFF\xFF\xFF\xFF"),                   // absurd length
        bytesOf("QVPROPS1" "\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00" "\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00"),  // twice
    };
    for (const QByteArray& b : bad) {
        SCOPED_TRACE(b.toHex().toStdString());
        writeFile(file, b);
        // A malformed file gives no map, while a missing or empty one gives an empty map, so
        // callers can tell damage from having no properties.
        EXPECT_FALSE(DevPropertyFile::load(file));
    }
}

TEST(DevPropertyFile, PropertyFileOfAPath)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("ITEM1.0TX")), {});
    // The file ITEM1.0TX exists with an upper-case extension, so the stem item1 must yield the
    // name as it is on disk. ITEM2 has no file yet and gets the default extension .0tx.
    const struct
    {
        const char* path;
        const char* file;
    } cases[] = {
        {"item1", "ITEM1.0TX"},          // a stem, matched without regard to case
        {"ITEM2", "ITEM2.0tx"},          // a new one
        {"JOB.0tx", "JOB.0tx"},          // the property file itself
        {"archive.def", "archive.def"},  // an archive's definitions
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevPropertyFile::forLocalPath(dir.filePath(QLatin1String(c.path))), dir.filePath(QLatin1String(c.file)));
}

TEST(DevProfileFile, ReadsAndWritesKeepingTheRest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.ini"));
    // The line ends are mixed on purpose: after the writes below the [Two] lines end in CRLF as
    // well.
    writeFile(file, "; comment\r\n[One]\r\nA = 1\r\n\r\n[Two]\nB=2\n");
    // Section and key match without regard to case, and the value is what follows the equals sign,
    // its leading blank included.
    EXPECT_EQ(DevProfileFile::read(file, QStringLiteral("one"), QStringLiteral("a")), QByteArray(" 1"));
    EXPECT_EQ(DevProfileFile::read(file, QStringLiteral("Two"), QStringLiteral("B")), QByteArray("2"));
    EXPECT_FALSE(DevProfileFile::read(file, QStringLiteral("Two"), QStringLiteral("A")));
    EXPECT_FALSE(DevProfileFile::read(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("One"), QStringLiteral("A")));

    // A new key goes after the section's last entry, before the blank line that separates it from
    // the next section.
    ASSERT_TRUE(DevProfileFile::write(file, QStringLiteral("ONE"), QStringLiteral("C"), "3"));
    // An existing key keeps its spelling in the file, B rather than b, and the value is stored as
    // the raw byte 0x80.
    ASSERT_TRUE(DevProfileFile::write(file, QStringLiteral("two"), QStringLiteral("b"), "\x80"));
    // A section not found is appended after a blank line, and an empty value still writes its key.
    ASSERT_TRUE(DevProfileFile::write(file, QStringLiteral("Drei"), QStringLiteral("D"), ""));
    EXPECT_EQ(readFile(file), QByteArray("; comment\r\n[One]\r\nA = 1\r\nC=3\r\n\r\n[Two]\r\nB=\x80\r\n\r\n[Drei]\r\nD=\r\n"));

    // Each of these would change the file's structure when read back: a bracket or line break in a
    // section name, an equals sign or leading semicolon in a key, a line break in a value, or no
    // section name.
    for (const auto& [section, key, value] : {std::tuple{"S]", "k", "v"}, std::tuple{"S", "k=", "v"},
                                              std::tuple{"S", "k", "v\r\n[X]"}, std::tuple{"S\n", "k", "v"},
                                              std::tuple{"", "k", "v"}, std::tuple{"S", ";k", "v"}}) {
        SCOPED_TRACE(std::string(section) + "/" + key + "/" + value);
        EXPECT_FALSE(DevProfileFile::write(file, QString::fromLatin1(section), QString::fromLatin1(key), value));
    }
    // The directory "no" doesn't exist, and writing doesn't create it.
    EXPECT_FALSE(DevProfileFile::write(dir.filePath(QStringLiteral("no/c.ini")), QStringLiteral("S"), QStringLiteral("k"), "v"));
}
