// Addresses: the address record and the archive listing lines read into addresses of every kind,
// broken records and lines refused without reading past their end, the typed initializers and
// setters, the address lines of an item's recipient properties, and the server operations (new
// address entries, copies, refresh, file names, the numbers of a server user) end to end.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ClientServices.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/items/MailAddressLines.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One entry for addrRec: the tag number and its text in the bytes the server stores, not in UTF-8
// as the expected values are.
struct Tag
{
    uint8_t tag;
    const char* text;  // server bytes
};

// Puts a record together from tag and text pairs through the same _addstrbyid helper that works on
// real text areas. Tests can so build records that the setters would not produce, for example a
// preferred type of 9.
TAddrRec addrRec(std::initializer_list<Tag> tags, uint8_t defaultAddress, int32_t category = 0)
{
    TAddrRec r;
    for (const Tag& t : tags)
        _addstrbyid(r.Text(), TAddrRec::kTextSize, t.text, -1, t.tag);
    r.setDefaultAddress(defaultAddress);
    r.setCategory(category);
    return r;
}

// What an address holds after it was filled.
struct Expected
{
    int32_t type;
    int32_t preferred;
    const char* name;
    const char* mail;
    const char* fax;
    const char* fax2;
    const char* phone;
    const char* sms;
    // A bit mask of the channels that have a text: 0x01 e-mail, 0x02 second e-mail, 0x04 fax, 0x08
    // second fax, 0x10 SMS or mobile, 0x20 phone. A fax entry with an e-mail address thus gives
    // 0x04 + 0x01 = 0x05.
    uint8_t avail;
};

// Expected texts are taken as UTF-8, whatever encoding the record or line used, so a wrong
// conversion shows up as a different name or address.
void expectAddress(CApiAddress& a, const Expected& e)
{
    EXPECT_EQ(a.addressType(), e.type);
    EXPECT_EQ(a.preferedType(), e.preferred);
    EXPECT_EQ(a.displayName(), QString::fromUtf8(e.name));
    EXPECT_EQ(a.emailAddress(), QString::fromUtf8(e.mail));
    EXPECT_EQ(a.faxNumber(), QString::fromUtf8(e.fax));
    EXPECT_EQ(a.altFaxNumber(), QString::fromUtf8(e.fax2));
    EXPECT_EQ(a.phoneNumber(), QString::fromUtf8(e.phone));
    EXPECT_EQ(a.smsNumber(), QString::fromUtf8(e.sms));
    EXPECT_EQ(a.getAvailability(), e.avail);
}

QString preferred(const CApiAddress& a)
{
    QString s;
    a.getPreferredAddress(s);
    return s;
}

// The bytes of one listing line.
struct Line
{
    std::vector<uint8_t> b;
    Line& str(const char* s)
    {
        // The + 1 takes the terminating NUL along. An empty text is therefore one zero byte, not
        // nothing, and the column still takes up its place.
        b.insert(b.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    Line& u32(uint32_t v)
    {
        // Writes the low byte first: 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Line& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
};

// The columns an archive's address book asks for, in its order.
const std::vector<uint32_t> kBookColumns = {ADDRLINE_DISPLAY_NAME, ADDRLINE_CATEGORY, ADDRLINE_PREFERRED_TYPE,
                                            ADDRLINE_FAX,          ADDRLINE_SECOND_FAX, ADDRLINE_EMAIL,
                                            ADDRLINE_SECOND_EMAIL, ADDRLINE_SMS,      ADDRLINE_PHONE,
                                            ADDRLINE_END};

// The order of the calls has to match kBookColumns, because a line carries no column ids and the
// reader relies on position alone. ADDRLINE_END has no bytes. A line with the name "Fax", the fax
// 111 and no other texts has 4 + 4 + 1 + 4 + 5 = 18 bytes.
Line bookLine(const char* name, uint32_t category, uint8_t pref, const char* fax, const char* fax2, const char* mail,
              const char* mail2, const char* sms, const char* phone)
{
    Line l;
    l.str(name).u32(category).u8(pref).str(fax).str(fax2).str(mail).str(mail2).str(sms).str(phone);
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The address record

TEST(AddrRec, LayoutAndWholeRecordsOnly)
{
    TAddrRec r;
    EXPECT_EQ(sizeof r, 512u);
    // The values have four different bytes each, so a wrong byte order or a shifted offset is
    // visible. The category lies in bytes 8 to 11, the preferred type in byte 12 and the notes
    // pointer, not aligned, in 13 to 16. The text area starts at 76.
    r.setCategory(0x11223344);
    r.setDefaultAddress(5);
    r.setNotesPtr(0xAABBCCDD);
    EXPECT_EQ(r.b[8], 0x44);
    EXPECT_EQ(r.b[11], 0x11);
    EXPECT_EQ(r.b[12], 5);
    EXPECT_EQ(r.b[13], 0xDD);
    EXPECT_EQ(r.b[16], 0xAA);
    EXPECT_EQ(r.Text(), r.bytes() + 76);

    // A record that is not all there is refused.
    std::vector<uint8_t> bytes(600, 0x41);
    EXPECT_FALSE(TAddrRec::fromBytes(nullptr, 512));
    for (size_t n : {0u, 1u, 76u, 511u})
        EXPECT_FALSE(TAddrRec::fromBytes(bytes.data(), n)) << n;
    // Longer input is accepted and its first 512 bytes are taken as they are. The last byte stays
    // 0x41, so a record may come without a terminator, which the unterminated text test below
    // relies on.
    const auto whole = TAddrRec::fromBytes(bytes.data(), 600);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->b[511], 0x41);
}

TEST(Address, RecordsOfEveryKind)
{
    // The preferred type in the record decides the address type: 0 and 1 give a fax (1), 2 and 5
    // an e-mail (0), 3 a telephone message (2) and 4 an SMS (3). An unknown value such as 9 is
    // kept but treated as e-mail. With type 5 the second e-mail moves into the e-mail field. With
    // type 2 it is left aside, yet its bit 0x02 is still set.
    const struct
    {
        const char* what;
        TAddrRec rec;
        // Some fields have a fallback: the second name (18) stands in for a missing display name
        // (4), and the mobile number (39) for a missing SMS number (43). If both are there, the
        // first kind wins. Texts are in code page 850, where \x81 is ü, unless a leading \x01
        // marks them as UTF-8.
        Expected e;
    } rows[] = {
        {"e-mail", addrRec({{4, "Anna Berger"}, {41, "anna@qorvel.example"}}, 2, 3),
         {0, 2, "Anna Berger", "anna@qorvel.example", "", "", "", "", 0x01}},
        {"fax", addrRec({{4, "Office"}, {10, "+49 30 1234"}, {41, "office@x.example"}}, 0),
         {1, 0, "Office", "office@x.example", "+49 30 1234", "", "", "", 0x05}},
        {"second fax", addrRec({{4, "Office"}, {10, "111"}, {40, "222"}}, 1),
         {1, 1, "Office", "", "111", "222", "", "", 0x0C}},
        {"telephone message", addrRec({{4, "Box"}, {42, "+49 89 77"}}, 3), {2, 3, "Box", "", "", "", "+49 89 77", "", 0x20}},
        {"SMS", addrRec({{4, "Mobile"}, {43, "0171 555"}}, 4), {3, 4, "Mobile", "", "", "", "", "0171 555", 0x10}},
        {"second e-mail", addrRec({{4, "Two"}, {41, "first@x.example"}, {48, "second@x.example"}}, 5),
         {0, 5, "Two", "second@x.example", "", "", "", "", 0x03}},
        {"second e-mail kept aside", addrRec({{4, "Two"}, {41, "first@x.example"}, {48, "second@x.example"}}, 2),
         {0, 2, "Two", "first@x.example", "", "", "", "", 0x03}},
        {"second name and mobile", addrRec({{18, "Second Name"}, {39, "0160 1"}, {41, "a@b.example"}}, 4),
         {3, 4, "Second Name", "a@b.example", "", "", "", "0160 1", 0x11}},
        {"own name before the second", addrRec({{4, "Own"}, {18, "Second"}, {43, "1"}, {39, "2"}}, 4),
         {3, 4, "Own", "", "", "", "", "1", 0x10}},
        {"unknown preferred type", addrRec({{4, "Odd"}, {41, "odd@x.example"}}, 9), {0, 9, "Odd", "odd@x.example", "", "", "", "", 0x01}},
        {"code page 850 and UTF-8 texts", addrRec({{4, "M\x81ller"}, {41, "\x01J\xC3\xBCrgen@x.example"}}, 2),
         {0, 2, "Müller", "Jürgen@x.example", "", "", "", "", 0x01}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CApiAddress a(nullptr, {});
        a.initializeWithAddrRec(row.rec, 42);
        expectAddress(a, row.e);
        EXPECT_EQ(a.addressID(), 42);
        EXPECT_EQ(a.category(), row.rec.Category());
    }
}

TEST(Address, UnterminatedRecordTextEndsInsideTheRecord)
{
    // A text area full of bytes without any terminator: the name ends at byte 510 of the record.
    TAddrRec rec;
    // Index 1 of the text area is byte 77 of the record and holds the tag, so the name begins at
    // byte 78.
    rec.Text()[1] = ADDR_TAG_DISPLAY_NAME;
    std::fill(rec.Text() + 2, rec.bytes() + TAddrRec::kSize, uint8_t('A'));
    const TAddrRec before = rec;
    CApiAddress a(nullptr, {});
    a.initializeWithAddrRec(rec, 1);
    // The name covers bytes 78 to 509, which makes 432 characters. Without a limit the reader
    // would run on behind the record, as there is no NUL to stop it.
    EXPECT_EQ(a.displayName(), QString(510 - 78, QLatin1Char('A')));
    EXPECT_EQ(rec.b, before.b) << "the caller's record is read, not changed";
}

TEST(Address, PreferredChannelAndPreferredTypeSetter)
{
    CApiAddress a(nullptr, {});
    a.initializeWithUser(QStringLiteral("All"), QStringLiteral("m@x.example"), QString(), QStringLiteral("F1"),
                         QStringLiteral("F2"), QStringLiteral("S"), QStringLiteral("P"));
    // Each preferred type picks its own channel as the address. Type 1 also changes the answer of
    // getFaxNumber, which then gives the second fax F2, while the other types leave it at F1.
    const struct
    {
        int32_t pref;
        const char* address;
        const char* fax;
    } rows[] = {{0, "F1", "F1"}, {1, "F2", "F2"}, {2, "m@x.example", "F1"}, {3, "P", "F1"}, {4, "S", "F1"}};
    for (const auto& row : rows) {
        a.setPreferedType(row.pref);
        EXPECT_EQ(a.getPreferredType(), row.pref);
        EXPECT_EQ(preferred(a), QString::fromLatin1(row.address)) << row.pref;
        QString fax;
        a.getFaxNumber(fax);
        EXPECT_EQ(fax, QString::fromLatin1(row.fax)) << row.pref;
    }
    // 5 and more, and negative types, are not taken.
    for (int32_t ignored : {5, 6, 255, -1}) {
        a.setPreferedType(ignored);
        EXPECT_EQ(a.getPreferredType(), 4) << ignored;
    }
    // A record's preferred type 5 reads the e-mail.
    CApiAddress r(nullptr, {});
    // Type 5 can enter through a record although the setter refuses it. The e-mail field then
    // already holds the second address.
    r.initializeWithAddrRec(addrRec({{41, "a@x.example"}, {48, "b@x.example"}, {43, "S"}}, 5), 1);
    EXPECT_EQ(preferred(r), QStringLiteral("b@x.example"));
}

TEST(Address, TypedInitializerChoosesTheFirstChannelPresent)
{
    const QString n;
    // The first text present wins, in the order e-mail, second e-mail, fax, second fax, SMS,
    // phone. Each row leaves out one more from the front, so the next in line is chosen. A lone
    // second e-mail goes into the e-mail field with type 2, not 5. Without any text the address
    // counts as an e-mail with type 2.
    const struct
    {
        const char* what;
        QString mail, mail2, fax, fax2, sms, phone;
        int32_t type, pref;
        const char* email;
    } rows[] = {
        {"mail", "m@x.example", n, "F", n, "S", "P", 0, 2, "m@x.example"},
        {"second mail stands in the e-mail field", n, "m2@x.example", "F", n, n, n, 0, 2, "m2@x.example"},
        {"fax", n, n, "F", "F2", "S", "P", 1, 0, ""},
        {"second fax", n, n, n, "F2", "S", "P", 1, 1, ""},
        {"SMS", n, n, n, n, "S", "P", 3, 4, ""},
        {"phone", n, n, n, n, n, "P", 2, 3, ""},
        {"nothing", n, n, n, n, n, n, 0, 2, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CApiAddress a(nullptr, {});
        a.initializeWithUser(QStringLiteral("N"), row.mail, row.mail2, row.fax, row.fax2, row.sms, row.phone);
        EXPECT_EQ(a.addressType(), row.type);
        EXPECT_EQ(a.preferedType(), row.pref);
        EXPECT_EQ(a.emailAddress(), QString::fromLatin1(row.email));
        EXPECT_EQ(a.displayName(), QStringLiteral("N"));
    }
}

TEST(Address, AvailabilityBitsAreOnlyAdded)
{
    CApiAddress a(nullptr, {});
    // An address without a record has the id -1.
    EXPECT_EQ(a.addressID(), -1);
    a.initializeWithUser(QStringLiteral("N"), QStringLiteral("m@x.example"));
    EXPECT_EQ(a.getAvailability(), 0x01);
    // A setter needs a check, which getAvailability runs.
    a.setSmsNumber(QStringLiteral("0171"));
    // The SMS bit joins the e-mail bit: 0x01 + 0x10 = 0x11.
    EXPECT_EQ(a.getAvailability(), 0x11);
    // One channel is cleared with a null string and the other with an empty one, and both count as
    // cleared.
    a.setEmailAddress(QString());
    a.setSmsNumber(QStringLiteral(""));
    EXPECT_TRUE(a.emailAddress().isEmpty());
    EXPECT_EQ(a.getAvailability(), 0x11) << "clearing a channel keeps its bit";
    // The file path is not a channel.
    a.setFilePath(QStringLiteral("x"));
    EXPECT_EQ(a.filePath(), QStringLiteral("x"));
    EXPECT_TRUE(a.description().endsWith(QStringLiteral(" N")));
    EXPECT_EQ(a.getExternal(), 0);
}

TEST(Address, IdentityForTheClientCommand)
{
    CApiAddress a(nullptr, {}, 9);
    a.setAddressID(77);
    int32_t id = 0, uid = 0;
    // The command receives the address through its identity interface and fills in both numbers:
    // 77 as set by setAddressID and 9 as given to the constructor.
    EXPECT_TRUE(QVExecCommand(19, static_cast<IAddressIdentity*>(&a), &id, &uid));
    EXPECT_EQ(id, 77);
    EXPECT_EQ(uid, 9);
}

// ---------------------------------------------------------------------------------------------------
// Listing lines

TEST(AddressLine, LinesOfEveryKind)
{
    // The types follow the same rules as for records, with one addition: a second e-mail also
    // moves into the e-mail field when the first one is empty. That row expects 0x03, the bits of
    // both addresses, although the line held just the second.
    const struct
    {
        const char* what;
        Line line;
        Expected e;
        uint32_t category;
    } rows[] = {
        {"e-mail", bookLine("Anna", 4, 2, "", "", "anna@x.example", "", "", ""), {0, 2, "Anna", "anna@x.example", "", "", "", "", 0x01}, 4},
        {"fax", bookLine("Fax", 0, 0, "111", "", "", "", "", ""), {1, 0, "Fax", "", "111", "", "", "", 0x04}, 0},
        {"second fax", bookLine("Fax2", 0, 1, "111", "222", "", "", "", ""), {1, 1, "Fax2", "", "111", "222", "", "", 0x0C}, 0},
        {"telephone message", bookLine("Box", 0, 3, "", "", "", "", "", "+49 89"), {2, 3, "Box", "", "", "", "+49 89", "", 0x20}, 0},
        {"SMS", bookLine("Mobile", 0x80, 4, "", "", "", "", "0171", ""), {3, 4, "Mobile", "", "", "", "", "0171", 0x10}, 0x80},
        {"second e-mail preferred", bookLine("Two", 0, 5, "", "", "a@x.example", "b@x.example", "", ""),
         {0, 5, "Two", "b@x.example", "", "", "", "", 0x03}, 0},
        {"second e-mail when the first is empty", bookLine("Two", 0, 2, "", "", "", "b@x.example", "", ""),
         {0, 2, "Two", "b@x.example", "", "", "", "", 0x03}, 0},
        {"second e-mail kept aside", bookLine("Two", 0, 2, "", "", "a@x.example", "b@x.example", "", ""),
         {0, 2, "Two", "a@x.example", "", "", "", "", 0x03}, 0},
        {"code page 850", bookLine("M\x81ller", 0, 2, "", "", "m@x.example", "", "", ""), {0, 2, "Müller", "m@x.example", "", "", "", "", 0x01}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CApiAddress a(nullptr, {});
        const uint8_t* begin = row.line.b.data();
        const uint8_t* end = begin + row.line.b.size();
        // The return value is the position behind the line. It must equal the end exactly, which
        // shows that each column took its right number of bytes.
        EXPECT_EQ(a.initializeWithLineInfo(kBookColumns.data(), uint32_t(kBookColumns.size()), begin, end), end);
        expectAddress(a, row.e);
        EXPECT_EQ(a.category(), int32_t(row.category));
    }
}

TEST(AddressLine, EndUnknownIdsAndConsecutiveLines)
{
    // Two lines back to back: each read answers where the next begins.
    Line two = bookLine("One", 1, 2, "", "", "one@x.example", "", "", "");
    const Line second = bookLine("Two", 2, 0, "222", "", "", "", "", "");
    // Taken before the second line is appended, since the size then covers both lines.
    const size_t firstSize = two.b.size();
    two.b.insert(two.b.end(), second.b.begin(), second.b.end());
    // The pointers are taken after the insert, because growing the vector can move its bytes.
    const uint8_t* p = two.b.data();
    const uint8_t* end = p + two.b.size();
    CApiAddress a(nullptr, {}), b(nullptr, {});
    p = a.initializeWithLineInfo(kBookColumns.data(), uint32_t(kBookColumns.size()), p, end);
    // The next read starts at p, so a wrong position has to stop the test here.
    ASSERT_EQ(p, two.b.data() + firstSize);
    EXPECT_EQ(b.initializeWithLineInfo(kBookColumns.data(), uint32_t(kBookColumns.size()), p, end), end);
    EXPECT_EQ(a.displayName(), QStringLiteral("One"));
    EXPECT_EQ(b.faxNumber(), QStringLiteral("222"));
    EXPECT_EQ(b.addressType(), 1);

    // An id of no address column consumes nothing; id 0 ends the line before the ids behind it.
    Line l;
    l.str("Name").str("x@y.example");
    // Two unknown ids stand between the name and the e-mail. If either took bytes, the e-mail
    // would be read from the wrong place. The fax id behind ADDRLINE_END has no bytes left in the
    // buffer, so reading it would make the whole line fail.
    const uint32_t ids[] = {ADDRLINE_DISPLAY_NAME, 0x10220000, 0x28100400, ADDRLINE_EMAIL, ADDRLINE_END, ADDRLINE_FAX};
    CApiAddress c(nullptr, {});
    EXPECT_EQ(c.initializeWithLineInfo(ids, 6, l.b.data(), l.b.data() + l.b.size()), l.b.data() + l.b.size());
    EXPECT_EQ(c.emailAddress(), QStringLiteral("x@y.example"));
    EXPECT_TRUE(c.faxNumber().isEmpty());
}

TEST(AddressLine, TruncatedLinesAreRefusedWithoutReadingPastTheirEnd)
{
    // The line has 51 bytes and a text in each column, so the 51 cuts from 0 to 50 bytes end
    // inside or just before each kind of column.
    const Line full = bookLine("Anna", 7, 4, "111", "222", "a@x.example", "b@x.example", "0171", "089");
    // Every cut of the line, each in a buffer of exactly that size, runs into its end.
    for (size_t n = 0; n < full.b.size(); ++n) {
        SCOPED_TRACE(n);
        // A copy of exactly n bytes lets a memory checker notice a read of even one byte too many,
        // which a longer buffer would hide.
        std::vector<uint8_t> cut(full.b.begin(), full.b.begin() + n);
        CApiAddress a(nullptr, {});
        // Gives the address known values first. Most cuts still contain the complete name "Anna",
        // so finding "Before" afterwards shows that nothing is taken over until the whole line has
        // been read.
        a.initializeWithUser(QStringLiteral("Before"), QStringLiteral("before@x.example"));
        EXPECT_EQ(a.initializeWithLineInfo(kBookColumns.data(), uint32_t(kBookColumns.size()), cut.data(),
                                           cut.data() + cut.size()),
                  nullptr);
        EXPECT_EQ(a.displayName(), QStringLiteral("Before")) << "a refused line changes nothing";
        EXPECT_EQ(a.emailAddress(), QStringLiteral("before@x.example"));
        // Holds even for cuts that include the complete category 7.
        EXPECT_EQ(a.category(), 0);
    }

    // Broken values in a line that is otherwise whole.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> ids;
    } rows[] = {
        {"string without its NUL", {'A', 'B', 'C'}, {ADDRLINE_DISPLAY_NAME}},
        {"category of three bytes", {1, 2, 3}, {ADDRLINE_CATEGORY}},
        {"no byte for the preferred type", {}, {ADDRLINE_PREFERRED_TYPE}},
        {"second e-mail without its NUL", {'x', '@', 'y'}, {ADDRLINE_SECOND_EMAIL}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CApiAddress a(nullptr, {});
        EXPECT_EQ(a.initializeWithLineInfo(row.ids.data(), uint32_t(row.ids.size()), row.bytes.data(),
                                           row.bytes.data() + row.bytes.size()),
                  nullptr);
    }
    CApiAddress a(nullptr, {});
    const uint8_t byte = 0;
    // A missing id list and a missing line are refused in the same way as a line that is too
    // short.
    EXPECT_EQ(a.initializeWithLineInfo(nullptr, 1, &byte, &byte + 1), nullptr);
    EXPECT_EQ(a.initializeWithLineInfo(kBookColumns.data(), 1, nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Writing an address entry's records

TEST(Address, AddressToRecordFillsBothRecords)
{
    CApiAddress a(nullptr, {});
    // Longer than the list line's name may be but short enough for the address record, so the two
    // limits can be told apart: 95 characters stay in the first and 120 in the second.
    const QString longName = QString(120, QLatin1Char('N'));
    a.initializeWithUser(longName, QStringLiteral("m@x.example"), QString(), QStringLiteral("111"),
                         QStringLiteral("222"), QStringLiteral("0171"), QStringLiteral("089"));
    // Needed because the initializer would choose type 2 for an address with an e-mail.
    a.setPreferedType(4);
    a.setCategory(0x40);
    TSendRec sr;
    // The kind of the entry lies in bits 12 to 14. Kind 6 adds 0x6000, so 0x0105 becomes 0x6105
    // with its low bits unchanged.
    sr.setOptions(0x0105);  // bits other than the kind are kept
    TAddrRec ar;
    ASSERT_TRUE(a.addressToRecord(&sr, &ar));

    EXPECT_EQ(std::string(_getstrbyid(sr.Text(), TSendRec::kTextSize, 4)), std::string(95, 'N'));
    EXPECT_EQ(sr.Options(), 0x6105);
    EXPECT_EQ(sr.Status(), 0x8001);
    EXPECT_EQ(ar.DefaultAddress(), 4);
    EXPECT_EQ(ar.Category(), 0x40);
    // Tags in the order display name, e-mail, fax, phone, SMS, second fax.
    const uint8_t* t = ar.Text() + 1;
    std::vector<uint8_t> order;
    while (*t) {
        order.push_back(*t);
        t += std::strlen(reinterpret_cast<const char*>(t + 1)) + 2;
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{4, 41, 10, 42, 43, 40}));

    // Read back, the address record gives the same address with the whole name.
    CApiAddress back(nullptr, {});
    back.initializeWithAddrRec(ar, 3);
    // 0x3D is the sum of the bits for e-mail, fax, second fax, SMS and phone. Bit 0x02 is missing,
    // as there is no second e-mail. The temporary string behind the name lives until the call has
    // returned.
    expectAddress(back, {3, 4, std::string(120, 'N').c_str(), "m@x.example", "111", "222", "089", "0171", 0x3D});
    EXPECT_EQ(back.category(), 0x40);

    // Texts that do not fit the address record whole are reported.
    CApiAddress big(nullptr, {});
    // The two texts need 302 + 202 = 504 bytes with their tags and NULs, more than the 436 of the
    // text area.
    big.initializeWithUser(QString(300, QLatin1Char('a')), QString(200, QLatin1Char('b')));
    TSendRec sr2;
    TAddrRec ar2;
    EXPECT_FALSE(big.addressToRecord(&sr2, &ar2));
}

// ---------------------------------------------------------------------------------------------------
// Address lines of the recipient properties

TEST(AddressLines, QuotedAndBareLines)
{
    const std::string longName(250, 'L');
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::pair<const char*, const char*>> expected;  // name, address
    } rows[] = {
        {"quoted and bare", "\"Anna Berger\" <anna@x.example>\r\nbernd@x.example\r\n",
         {{"Anna Berger", "anna@x.example"}, {"", "bernd@x.example"}}},
        {"bare in brackets, last line without CR", "<c@x.example>", {{"", "c@x.example"}}},
        {"blanks and LF skipped", "  \"A\"   <a@x.example>\r\n\t b@x.example \r\n", {{"A", "a@x.example"}, {"", "b@x.example "}}},
        {"a name without its address", "\"Only a name\r\nd@x.example\r\n", {{"", "d@x.example"}}},
        {"a name cut by the end stops", "e@x.example\r\n\"Cut", {{"", "e@x.example"}}},
        {"an empty line ends the list", "f@x.example\r\n\r\ng@x.example\r\n", {{"", "f@x.example"}}},
        {"a second bracket starts anew", "\"N\" <junk<h@x.example>\r\n", {{"N", "h@x.example"}}},
        {"name ended by a bracket", "\"N<i@x.example>\r\n", {{"N", "i@x.example"}}},
        {"brackets inside a closed name", "\"Dora <Dee>\" <dora@x.example>\r\n\"N<j@x.example>\r\n",
         {{"Dora <Dee>", "dora@x.example"}, {"N", "j@x.example"}}},
        {"code page 850", "\"M\x81ller\" <m@x.example>", {{"Müller", "m@x.example"}}},
        {"nothing", "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The list belongs to no account, which is enough for reading text into it.
        CApiAddresses list{std::weak_ptr<CApiAccount>()};
        GetAddressesFromBuffer(row.text.c_str(), list);
        ASSERT_EQ(list.getCount(), row.expected.size());
        for (size_t i = 0; i < row.expected.size(); ++i) {
            const auto a = list.copyItemAtIndex(uint32_t(i)).address;
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->displayName(), QString::fromUtf8(row.expected[i].first));
            EXPECT_EQ(a->emailAddress(), QString::fromUtf8(row.expected[i].second));
            // Addresses from such lines are plain e-mail addresses, so the preferred type is 2.
            EXPECT_EQ(a->preferedType(), 2);
        }
    }

    // Names and addresses keep at most 199 characters.
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    const std::string text = "\"" + longName + "\" <" + longName + ">";
    GetAddressesFromBuffer(text.c_str(), list);
    // The name and the address, both 250 characters long, are cut to 199 each and the entry is
    // kept.
    ASSERT_EQ(list.getCount(), 1u);
    EXPECT_EQ(list.copyItemAtIndex(0).address->displayName(), QString(199, QLatin1Char('L')));
    EXPECT_EQ(list.copyItemAtIndex(0).address->emailAddress(), QString(199, QLatin1Char('L')));
    // A null text adds nothing and leaves the entry from the call before in place.
    GetAddressesFromBuffer(nullptr, list);
    EXPECT_EQ(list.getCount(), 1u);
}

// ---------------------------------------------------------------------------------------------------
// End to end: the address archive in the user's personal folder

namespace {

// Logs on as Anna and opens the address archive in her personal folder, which the demo data has
// filled already. The contact numbers are written into the configuration up front: Bernd gets a
// fax, a phone and an SMS number, and Anna just a mail address. The last test reads them back.
struct AddressSession : AccountSession
{
    AddressSession()
        : AccountSession([](ServerConfig& cfg) {
              cfg.users[0].mailAddress = QStringLiteral("anna@qorvel.example");
              cfg.users[1].fax = QStringLiteral("+49 30 888");
              cfg.users[1].phone = QStringLiteral("+49 30 889");
              cfg.users[1].sms = QStringLiteral("0171 888");
          })
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
        book = std::make_shared<CApiArchive>(account, addressPath());
    }

    QString addressPath() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("address"); }
    QString localOf(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }
    // The working folder the server holds for this session. Operations that change it have to put
    // it back, so tests compare it before and after.
    QString cwd()
    {
        QString path;
        SLGetCWD(handle(), path);
        return path;
    }
    // The lines of the address book columns for the positions, read into addresses.
    std::vector<std::shared_ptr<CApiAddress>> lines(const std::vector<uint32_t>& positions)
    {
        CUIntArray columns;
        for (uint32_t c : kBookColumns)
            columns.addObject(c);
        // Zeroed, so the length field read below is 0 if the call leaves the buffer alone.
        std::array<uint8_t, kShowRecInfoBufferSize> reply{};
        int32_t pos = 0, status = 0;
        const uint16_t n = account->getShowRecInfo(reply, book->archivePath(), 34, positions.data(),
                                                   uint32_t(positions.size()), columns, columns.count(), 0, &pos,
                                                   &status);
        std::vector<std::shared_ptr<CApiAddress>> out;
        const uint8_t* p = reply.data() + 64;
        // The head of the reply is 64 bytes long, with the length of the lines in its last two.
        // That length is limited to what the buffer can hold, so a wrong value cannot move the end
        // behind the array.
        const uint8_t* end = p + std::min<size_t>(wire::u16(reply.data(), 62), reply.size() - 64);
        for (uint16_t i = 0; i < n; ++i) {
            auto a = std::make_shared<CApiAddress>(book, account);
            // A null return means a broken line. The start of the next one is then unknown, so
            // reading stops there.
            p = a->initializeWithLineInfo(kBookColumns.data(), uint32_t(kBookColumns.size()), p, end);
            if (!p)
                break;
            // The lines hold no record number, so it is set from the requested position with the
            // same index.
            a->setAddressID(int32_t(positions[i]));
            out.push_back(a);
        }
        return out;
    }

    std::shared_ptr<CApiArchive> book;
};

}  // namespace

TEST(AddressServer, NewAddressEntriesReadBackThroughTheListing)
{
    AddressSession s;
    const QString before = s.cwd();
    // Remembers which entries the demo data made, so the new ones can be told apart further down.
    const auto demoEntries = s.store().recordNumbers(s.localOf(s.addressPath()), 34);

    const struct
    {
        QString name, mail, fax, fax2, sms, phone;
        int32_t pref, type;
    } rows[] = {
        {QStringLiteral("Carla Mail"), QStringLiteral("carla@x.example"), {}, {}, {}, {}, 2, 0},
        {QStringLiteral("Dora Fax"), {}, QStringLiteral("+49 40 1"), QStringLiteral("+49 40 2"), {}, {}, 1, 1},
        {QStringLiteral("Emil Phone"), {}, {}, {}, {}, QStringLiteral("+49 89 3"), 3, 2},
        {QStringLiteral("Frieda SMS \u00FC"), QStringLiteral("f@x.example"), {}, {}, QStringLiteral("0171 4"), {}, 4, 3},
    };
    std::vector<uint32_t> positions;
    for (const auto& row : rows) {
        CApiAddress a(nullptr, s.account);
        a.initializeWithUser(row.name, row.mail, QString(), row.fax, row.fax2, row.sms, row.phone);
        // Dora Fax and Frieda SMS need this: the initializer would choose the first fax (0) and
        // the e-mail (2), but the rows ask for 1 and 4.
        a.setPreferedType(row.pref);
        a.setCategory(0x10);
        ASSERT_TRUE(a.addToContacts(s.book)) << row.name.toStdString();
        EXPECT_EQ(a.addressID(), -1) << "the address itself stays without a record";
    }
    EXPECT_EQ(s.cwd(), before) << "the working folder is restored";

    const QString folder = s.localOf(s.addressPath());
    for (int32_t n : s.store().recordNumbers(folder, 34)) {
        if (std::find(demoEntries.begin(), demoEntries.end(), n) != demoEntries.end())
            continue;
        positions.push_back(uint32_t(n));
        TSendRec entry;
        const QByteArray bytes = s.store().readRecord(folder, 34, n).value_or(QByteArray());
        // The size has to be right before 430 bytes are copied into the entry below.
        ASSERT_EQ(bytes.size(), 430);
        std::memcpy(entry.bytes(), bytes.constData(), 430);
        // The same kind value in bits 12 to 14 that addressToRecord writes.
        EXPECT_EQ((entry.Options() >> 12) & 7, 6u);
        EXPECT_EQ(entry.Status(), 0x8001);
        EXPECT_EQ(entry.Owner(), uint32_t(LoggedOnSession::kAnnaId));
        // The list line is in record file 34 and the address record in file 43. They belong
        // together by sharing a number, so a record stored under another one would be lost to its
        // entry.
        EXPECT_TRUE(s.store().readRecord(folder, 43, n).has_value()) << "the address record is at the entry's number";
    }
    // The rows are compared by index further down, so each must have given exactly one new entry.
    ASSERT_EQ(positions.size(), std::size(rows));

    const auto read = s.lines(positions);
    ASSERT_EQ(read.size(), std::size(rows));
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[i];
        EXPECT_EQ(read[i]->displayName(), row.name);
        EXPECT_EQ(read[i]->emailAddress(), row.mail);
        EXPECT_EQ(read[i]->faxNumber(), row.fax);
        EXPECT_EQ(read[i]->altFaxNumber(), row.fax2);
        EXPECT_EQ(read[i]->smsNumber(), row.sms);
        EXPECT_EQ(read[i]->phoneNumber(), row.phone);
        EXPECT_EQ(read[i]->preferedType(), row.pref);
        EXPECT_EQ(read[i]->addressType(), row.type);
        EXPECT_EQ(read[i]->category(), 0x10);
        QString name;
        read[i]->getFileName(name);
        EXPECT_TRUE(name.isEmpty()) << "entries made by kind 401 carry no file name";
    }
}

TEST(AddressServer, CopiedEntriesFileNamesAndAddressItems)
{
    AddressSession s;
    const QString folder = s.localOf(s.addressPath());
    const auto demo = s.store().recordNumbers(folder, 34);
    ASSERT_FALSE(demo.empty());

    // A demo entry read through the listing knows its file name.
    const auto read = s.lines({uint32_t(demo.front())});
    ASSERT_EQ(read.size(), 1u);
    const auto& entry = read.front();
    EXPECT_EQ(entry->displayName(), QStringLiteral("Bernd Kurz"));
    QString fileName;
    entry->getFileName(fileName);
    EXPECT_TRUE(fileName.startsWith(s.addressPath() + QStringLiteral("\\"), Qt::CaseInsensitive))
        << fileName.toStdString();
    CApiAddress missing(s.book, s.account);
    missing.setAddressID(9999);
    // Preset so that the empty result shows the call clearing the name when there is no such
    // record.
    QString none = QStringLiteral("stale");
    missing.getFileName(none);
    EXPECT_TRUE(none.isEmpty());

    // Its address item: by record number, and through the entry's file.
    TAddrRec rec = addrRec({{4, "Bernd Kurz"}, {41, "bernd@x.example"}}, 2);
    ASSERT_EQ(s.store().writeRecord(folder, 43, demo.front(), QByteArray(reinterpret_cast<const char*>(rec.bytes()), 512)),
              demo.front());
    const auto item = entry->copyAddressItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->recordNo(), demo.front());
    EXPECT_EQ(item->addrRec().b, rec.b);
    EXPECT_EQ(item->copyArchiveFromAddress(), s.book);
    // With a file path set, the item is looked up through that file. Both ways must lead to the
    // same address record.
    entry->setFilePath(fileName);
    const auto viaFile = entry->copyAddressItem();
    ASSERT_NE(viaFile, nullptr);
    ASSERT_NE(viaFile->sendRec(), nullptr);
    EXPECT_EQ(viaFile->addrRec().b, rec.b);
    // An address whose parent is the item finds the archive through it.
    CApiAddress child(item, s.account);
    EXPECT_EQ(child.copyArchiveFromAddress(), s.book);
    // With neither parent nor archive there is nothing to read from, and the answer is null.
    EXPECT_EQ(CApiAddress(nullptr, s.account).copyAddressItem(), nullptr);

    // Added to another archive, the entry is copied as a link; its address record stays behind.
    auto in = std::make_shared<CApiArchive>(s.account, s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in"));
    const QString inFolder = s.localOf(in->archivePath());
    const auto inBefore = s.store().recordNumbers(inFolder, 34);
    // This address already stands for an entry in an archive, so that entry is copied. The
    // addresses in the test above had no record and were written anew from their fields.
    ASSERT_TRUE(entry->addToContacts(in));
    const auto inAfter = s.store().recordNumbers(inFolder, 34);
    ASSERT_EQ(inAfter.size(), inBefore.size() + 1);
    const int32_t copy = inAfter.back();
    const QByteArray copied = s.store().readRecord(inFolder, 34, copy).value_or(QByteArray());
    ASSERT_EQ(copied.size(), 430);
    // Byte 2 is the low byte of the entry's options, and its lowest bit marks a link.
    EXPECT_EQ(uint8_t(copied[2]) & 1, 1) << "the copy is a link";
    EXPECT_FALSE(s.store().readRecord(inFolder, 43, copy).has_value());
}

TEST(AddressServer, NoEntryWithoutTheRightToCreate)
{
    AddressSession s;
    // Another user's personal folder grants no rights.
    auto foreign = std::make_shared<CApiArchive>(
        s.account, s.store().userFolder(LoggedOnSession::kBerndId) + QStringLiteral("address"));
    const QString folder = s.localOf(foreign->archivePath());
    const auto before = s.store().recordNumbers(folder, 34);
    CApiAddress a(nullptr, s.account);
    a.initializeWithUser(QStringLiteral("X"), QStringLiteral("x@x.example"));
    EXPECT_FALSE(a.addToContacts(foreign));
    // A missing archive is refused like one without rights.
    EXPECT_FALSE(a.addToContacts(nullptr));
    EXPECT_EQ(s.store().recordNumbers(folder, 34), before);

    // An address too big for its record is not stored cut.
    CApiAddress big(nullptr, s.account);
    // The same texts for which addressToRecord reports that they do not fit. The refusal has to
    // come before an entry is made, so the list of numbers stays as it was.
    big.initializeWithUser(QString(300, QLatin1Char('a')), QString(200, QLatin1Char('b')));
    const auto own = s.store().recordNumbers(s.localOf(s.addressPath()), 34);
    EXPECT_FALSE(big.addToContacts(s.book));
    EXPECT_EQ(s.store().recordNumbers(s.localOf(s.addressPath()), 34), own);
}

TEST(AddressServer, RefreshReadsTheAddressRecordAtTheUserId)
{
    AddressSession s;
    const QString folder = s.localOf(s.addressPath());
    const TAddrRec rec = addrRec({{4, "Refreshed"}, {41, "r@x.example"}, {48, "r2@x.example"}}, 5, 0x20);
    // Writes just the address record at number 12, without a list line, since refresh reads record
    // file 43 alone.
    ASSERT_EQ(s.store().writeRecord(folder, 43, 12, QByteArray(reinterpret_cast<const char*>(rec.bytes()), 512)), 12);
    const QString before = s.cwd();

    // The third argument is the user id, and refresh uses it as the record position. The address
    // id is still -1 and becomes 12 through the refresh.
    CApiAddress a(s.book, s.account, 12);
    a.refresh();
    expectAddress(a, {0, 5, "Refreshed", "r2@x.example", "", "", "", "", 0x03});
    EXPECT_EQ(a.addressID(), 12);
    EXPECT_EQ(a.category(), 0x20);
    EXPECT_EQ(s.cwd(), before);

    // No record at that position, user id -1, or no archive: nothing changes.
    for (int32_t uid : {13, -1}) {
        CApiAddress b(s.book, s.account, uid);
        b.initializeWithUser(QStringLiteral("Kept"), QStringLiteral("k@x.example"));
        b.refresh();
        EXPECT_EQ(b.displayName(), QStringLiteral("Kept")) << uid;
        EXPECT_EQ(b.addressID(), -1);
    }
    CApiAddress orphan(nullptr, s.account, 12);
    orphan.refresh();
    EXPECT_TRUE(orphan.displayName().isEmpty());
}

TEST(AddressServer, LocalAddressReadsTheUsersNumbersOnce)
{
    AddressSession s;
    CApiLocalAddress user(s.account);
    user.setUserID(LoggedOnSession::kBerndId);
    user.setDisplayUser(QStringLiteral("Bernd Kurz"));
    user.initializeWithUser(QStringLiteral("bernd"), QStringLiteral("bernd@x.example"));
    // Until the first request the channels hold what the book put there.
    user.setFaxNumber(QStringLiteral("bernd@x.example"));
    EXPECT_EQ(user.faxNumber(), QStringLiteral("bernd@x.example"));
    QString name;
    // The display user wins over the name given to the initializer, "bernd".
    user.getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("Bernd Kurz"));

    // The first call of this kind asks the server and fills the phone, SMS and fax channels
    // together. The fax read below is therefore the configured number and no longer the mail
    // address.
    EXPECT_EQ(user.strPhoneNumber(), QStringLiteral("+49 30 889"));
    EXPECT_EQ(user.strSMSNumber(), QStringLiteral("0171 888"));
    QString fax;
    user.getFaxNumber(fax);
    EXPECT_EQ(fax, QStringLiteral("+49 30 888"));

    // Read once: a change on the server is not seen by this object.
    s.server().config().users[1].phone = QStringLiteral("changed");
    EXPECT_EQ(user.strPhoneNumber(), QStringLiteral("+49 30 889"));
    // A new object has not asked yet and so sees the changed number.
    CApiLocalAddress fresh(s.account);
    fresh.setUserID(LoggedOnSession::kBerndId);
    EXPECT_EQ(fresh.strPhoneNumber(), QStringLiteral("changed"));

    // A user without numbers has empty channels afterwards.
    CApiLocalAddress anna(s.account);
    anna.setUserID(LoggedOnSession::kAnnaId);
    // The request has to overwrite this text even though the server has no SMS number for Anna.
    // Otherwise a mail address would be left standing as a number.
    anna.setSmsNumber(QStringLiteral("anna@qorvel.example"));
    EXPECT_TRUE(anna.strSMSNumber().isEmpty());
}
