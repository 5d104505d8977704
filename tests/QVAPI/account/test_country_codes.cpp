// The server's country dialling codes and broadcast lists, read through the development server.
#include "AccountFixture.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiBroadcastLists.h"
#include "QVAPI/account/ApiCountryCodes.h"

// Each pass logs on to a fresh session whose records went in beforehand at positions 0, 1, 2 and
// so on. With 250 stored, the count stops at 200 and the last readable entry is index 199, "Land
// 199" with code "+200".
TEST(CountryCodes, RecordsFromPositionZeroAndNoMoreThanTwoHundred)
{
    for (const int stored : {0, 3, 250}) {
        SCOPED_TRACE(stored);
        AccountSession s;
        for (int i = 0; i < stored; ++i)
            ASSERT_TRUE(DevAddressFixture::storeCountry(s.store(), i, QStringLiteral("Land %1 \u00C4").arg(i),
                                                        QStringLiteral("+%1").arg(i + 1)));
        ASSERT_EQ(s.logon(), 0u);
        CApiCountryCodes codes(s.account);
        ASSERT_EQ(codes.getCount(), std::min(stored, 200));
        // Checks both ends of the list: for 3 records these are indexes 0 and 2. An empty list
        // would give 0 and -1, so the loop leaves before asking for an entry.
        for (int32_t i : {0, codes.getCount() - 1}) {
            if (codes.getCount() == 0)
                break;
            const auto entry = codes.copyItemAtIndex(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->strDescription(), QStringLiteral("Land %1 \u00C4").arg(i));
            EXPECT_EQ(entry->strCode(), QStringLiteral("+%1").arg(i + 1));
        }
        // An index equal to the count is one past the end and must give null. For the 250 case
        // that is index 200, which was stored but lies beyond the limit.
        EXPECT_EQ(codes.copyItemAtIndex(codes.getCount()), nullptr);
    }
}

TEST(CountryCodes, FieldsEndAtTheirNulOrTheirRoom)
{
    // Without a NUL in the record, only the room of each field can end its text, so the lengths
    // read back show that room: 31 characters for the description and the record size less 33 for
    // the code.
    QByteArray record(TCountryRec::kSize, 'x');  // no terminator anywhere
    CApiCountryCode entry;
    ASSERT_TRUE(ReadCountryRecord(reinterpret_cast<const uint8_t*>(record.constData()), size_t(record.size()), entry));
    EXPECT_EQ(entry.strDescription(), QString(31, QLatin1Char('x')));
    EXPECT_EQ(entry.strCode(), QString(int(TCountryRec::kSize - 33), QLatin1Char('x')));
    // The same bytes with a stated length of 33 are refused, so the reader goes by the length
    // passed in and not by what lies behind it.
    EXPECT_FALSE(ReadCountryRecord(reinterpret_cast<const uint8_t*>(record.constData()), 33, entry));
}

TEST(BroadcastLists, DescriptionsOfTheFirstLine)
{
    const struct
    {
        const char* name;
        QByteArray head;
        // No value means that the file has no usable description. That differs from the fallback
        // name, which is expected only for the head without a leading semicolon.
        std::optional<QString> description;
    } rows[] = {
        {"blanks then a word", QByteArray(";  Kunden\r\nfax:1\r\n"), QStringLiteral("Kunden")},
        {"line end then a word", QByteArray(";\r\nPresse\r\n"), QStringLiteral("Presse")},
        {"only white space", QByteArray("; \t\r\n  \r\n"), std::nullopt},
        {"three bytes", QByteArray(";ab"), std::nullopt},
        {"four bytes without a semicolon", QByteArray("abcd"), QStringLiteral("four.rnd")},
        {"a long description", QByteArray(";") + QByteArray(100, 'y'), QString(80, QLatin1Char('y'))},
        {"a server text", QByteArray("; M\x81nchen"), QString::fromUtf8("M\u00FCnchen")},
    };
    // The head is passed as pointer and length. The text may start on the line after the
    // semicolon, is cut from 100 characters to 80, and has the server's byte 0x81 turned into an
    // umlaut.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BroadcastDescription(reinterpret_cast<const uint8_t*>(row.head.constData()), size_t(row.head.size()),
                                       QStringLiteral("four.rnd")),
                  row.description);
    }
}

// Five files go into the folder and two come back. A semicolon with nothing but line ends after it
// and a file of two bytes drop out, and other.txt is left out although its first line would give a
// description.
TEST(BroadcastLists, FilesOfTheServersFolderWithTheirDescriptions)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);
    const QString folder = s.store().sysPath(11);
    ASSERT_TRUE(s.store().makeFolder(folder));
    // The lambda hides the fixture's function of the same name, hence the leading colons in the
    // call. A server path without a local counterpart becomes an empty string.
    const auto put = [&](const char* name, const QByteArray& bytes) {
        ::put(s.store().localPath(folder + QString::fromLatin1(name)).value_or(QString()), bytes);
    };
    put("kunden.rnd", ";  Alle Kunden\r\nfax:030 1\r\n");
    put("leer.rnd", ";\r\n\r\n");
    put("kurz.rnd", "ab");
    put("plain.rnd", "fax:030 2\r\n");
    put("other.txt", "; not a list\r\n");
    CApiBroadcastLists lists(s.account);
    QString location;
    lists.getLocation(location);
    EXPECT_EQ(location, folder);
    ASSERT_EQ(lists.getCount(), 2);
    const auto first = lists.copyItemAtIndex(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->fileName(), QStringLiteral("kunden.rnd"));
    EXPECT_EQ(first->description(), QStringLiteral("Alle Kunden"));
    const auto second = lists.copyItemAtIndex(1);
    EXPECT_EQ(second->fileName(), QStringLiteral("plain.rnd"));
    EXPECT_EQ(second->description(), QStringLiteral("plain.rnd"));
    EXPECT_EQ(lists.copyItemAtIndex(2), nullptr);
}

TEST(CountryCodes, TheDemoDataHoldsCountriesAndABroadcastList)
{
    AccountSession s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    CApiCountryCodes codes(s.account);
    // The count is fatal on failure because the entries below are dereferenced without a null
    // check, and an index past the end gives null.
    ASSERT_EQ(codes.getCount(), 7);
    EXPECT_EQ(codes.copyItemAtIndex(1)->strDescription(), QStringLiteral("\u00D6sterreich"));
    EXPECT_EQ(codes.copyItemAtIndex(1)->strCode(), QStringLiteral("+43"));
    CApiBroadcastLists lists(s.account);
    ASSERT_EQ(lists.getCount(), 1);
    EXPECT_EQ(lists.copyItemAtIndex(0)->description(), QStringLiteral("Alle Kunden"));
}
