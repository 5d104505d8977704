// The cover pages and fax forms the server offers, read from the development server: which files and
// records are listed, what their descriptions and names are, and where the lists end.
#include "AccountFixture.h"
#include "QVAPI/items/ApiCoverpages.h"
#include "QVAPI/items/ApiFaxForms.h"

#include <gtest/gtest.h>

namespace {

struct FaxListSession : AccountSession
{
    FaxListSession() { EXPECT_EQ(logon(), 0u); }

    QString coverFolder() { return store().sysPath(int(CApiCoverpages::kCoverpageSysPath)); }
    void putCover(const QString& name, const QByteArray& bytes)
    {
        put(store().localPath(coverFolder() + name).value_or(QString()), bytes);
    }

    // A form record at a position of the server-wide records (numbered from 0).
    void putForm(int32_t position, uint8_t flags, const QByteArray& name)
    {
        const QString records = store().sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\");
        ASSERT_TRUE(store().makeFolder(records));
        QByteArray record(qsizetype(DevStore::recordSize(int(CApiFaxForms::kFormRecordType))), '\0');
        record[0] = char(flags);
        record.replace(2, name.size(), name);
        ASSERT_EQ(store().writeRecord(store().localPath(records).value_or(QString()), 30, position + 1, record),
                  position + 1);
    }
};

QStringList descriptions(const CApiCoverpages& list)
{
    QStringList out;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        out += list.copyItemAtIndex(i)->description();
    return out;
}

QStringList names(const CApiFaxForms& list)
{
    QStringList out;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        out += list.copyItemAtIndex(i)->name();
    return out;
}

}  // namespace

TEST(Coverpages, FilesThatBeginWithTheMarkAreListedWithTheirFirstLine)
{
    FaxListSession s;
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* listedAs;  // null: not listed (files are listed in name order)
    } rows[] = {
        {"a.cvp", "@@;   Standard\r\nthe page itself", "Standard"},
        {"b.cvp", "@@;" + QByteArray(100, 'L') + "\r\n", "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
        {"c.cvp", "@@ Title\r\n", nullptr},
        {"d.cvp", "@@; \t \r\nSecond line", nullptr},
        {"e.cvp", "@@;", nullptr},
        {"f.cvp", "@@;x", "x"},
        {"g.txt", "@@;Not a cover page", nullptr},
        {"h.cvp", "@@;Gr\x81\xE1" "e\nrest", "Gr\u00FC\u00DFe"},  // a server text (code page 850)
        {"i.cvp", QByteArrayLiteral("@@;Ends\0hidden\r\n"), "Ends"},
        // Only the first 256 bytes are read: the description ends there.
        {"j.cvp", "@@;" + QByteArray(250, ' ') + "Late\r\n", "Lat"},
    };
    for (const auto& row : rows)
        s.putCover(QString::fromLatin1(row.file), row.bytes);
    ASSERT_TRUE(s.store().makeFolder(s.coverFolder() + QStringLiteral("folder.cvp")));

    const CApiCoverpages list(s.account);
    QStringList expected;
    for (const auto& row : rows)
        if (row.listedAs)
            expected += QString::fromUtf8(row.listedAs);
    EXPECT_EQ(descriptions(list), expected);
    uint32_t count = 0;
    list.getCount(&count);
    EXPECT_EQ(count, 6u);
    const std::unique_ptr<CApiCoverpage> first = list.copyItemAtIndex(0);
    EXPECT_EQ(first->fileName(), s.coverFolder() + QStringLiteral("a.cvp"));
    EXPECT_EQ(first->account(), s.account);
    EXPECT_EQ(list.copyItemAtIndex(5)->fileName(), s.coverFolder() + QStringLiteral("j.cvp"));
    EXPECT_EQ(list.copyItemAtIndex(6), nullptr);
    QString location;
    list.getLocation(location);
    EXPECT_EQ(location, s.coverFolder());
}

TEST(Coverpages, NoFolderGivesAnEmptyList)
{
    FaxListSession s;
    const CApiCoverpages list(s.account);
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_EQ(list.copyItemAtIndex(0), nullptr);
    // Without a session nothing is asked.
    EXPECT_EQ(CApiCoverpages(std::make_shared<CApiAccount>()).getCount(), 0u);
}

TEST(FaxForms, OfferedFormsUpToTheFirstMissingRecord)
{
    FaxListSession s;
    s.putForm(0, 0, "Letter");
    s.putForm(1, 0x02, "Invoice");  // other flag bits do not hide a form
    s.putForm(2, CApiFaxForms::kNotOffered, "Hidden");
    s.putForm(3, 0, "Gr\x81\xE1" "e");
    s.putForm(4, 0, QByteArray(98, 'N'));  // a name that fills the block without a zero byte
    s.putForm(6, 0, "After the gap");
    const CApiFaxForms list(s.account);
    EXPECT_EQ(names(list), (QStringList{QStringLiteral("Letter"), QStringLiteral("Invoice"),
                                        QStringLiteral("Gr\u00FC\u00DFe"), QString(98, u'N')}));
    EXPECT_EQ(list.copyItemAtIndex(4), nullptr);
    EXPECT_EQ(list.copyItemAtIndex(0)->account(), s.account);
}

TEST(FaxForms, RecordsBeyondIndex99AreNeverRead)
{
    FaxListSession s;
    for (int32_t i = 0; i <= 100; ++i)
        s.putForm(i, 0, "Form " + QByteArray::number(i));
    const QStringList list = names(CApiFaxForms(s.account));
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list.last(), QStringLiteral("Form 99"));
}
