// The item property table: every row's name, number, identifier, value type and routines, the
// decoding of identifiers, and string and long properties of an item written and read on the
// development server.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFile>

#include <cstring>

namespace {

// The value types as they stand in an identifier, in the bits above the lowest twelve. A string
// array is the array flag plus the string type, 0x2000 + 8 = 0x2008, which gives HTMLImages in row
// 4 the identifier 0xC2008004.
enum : uint32_t {
    kString = 8,
    kStringArray = 0x2008,
    kInt32 = 3,
    kArray = 0x2000,
    kDate = 7,
    kObject = 9,
    kInt64 = 20,
};
// For rows without a stored property number: Content, AttendeesObject and Size.
constexpr int32_t kNone = -1;

// The table as it is specified, row by row.
const struct
{
    // Index into the table and also the low twelve bits of the identifier, so inserting or moving
    // a row changes the identifiers of the rows after it.
    uint32_t row;
    const char* name;
    // The key under which the server's property file keeps the value. It is not unique: HTML and
    // HTMLDisplayContent share 1, To and Recipients share 25, Cc and RecipientsCc share 26. It
    // does not follow the row order either; row 24 has 42 and row 25 has 39.
    int32_t number;
    // Written out in full although it can be derived from type and row, so that
    // EveryRowAsSpecified can check the literal against the sum.
    uint32_t identifier;
    uint32_t valueType;
    ItemPropertyRoutine put;
    ItemPropertyRoutine get;
} kSpecified[] = {
    {0, "HTML", 1, 0xC0008000, kString, PropertyPutHTMLStr, PropertyGetHTMLStr},
    {1, "RTF", 2, 0xC0008001, kString, PropertyPutStr, PropertyGetStr},
    {2, "TrackingReplyAddress", 14, 0xC0008002, kString, PropertyPutStr, PropertyGetStr},
    {3, "MessageID", 15, 0xC0008003, kString, PropertyPutStr, PropertyGetStr},
    {4, "HTMLImages", 16, 0xC2008004, kStringArray, PropertyPutIMAGEIDs, PropertyGetARRStr},
    {5, "SMTPHeader", 17, 0xC0008005, kString, PropertyPutStr, PropertyGetStr},
    {6, "OrigMessage", 18, 0xC0008006, kString, PropertyPutStr, PropertyGetStr},
    {7, "Comment", 20, 0xC0008007, kString, PropertyPutStr, PropertyGetStr},
    {8, "Communication", 21, 0xC0008008, kString, PropertyPutStr, PropertyGetStr},
    {9, "AttachCount", 23, 0xC0003009, kInt32, PropertyPutI4, PropertyGetI4},
    {10, "ReplyTo", 24, 0xC000800A, kString, PropertyPutARRStr, PropertyGetARRStr},
    {11, "To", 25, 0xC200800B, kStringArray, PropertyPutARRStr, PropertyGetARRStr},
    {12, "Cc", 26, 0xC200800C, kStringArray, PropertyPutARRStr, PropertyGetARRStr},
    {13, "Bcc", 27, 0xC200800D, kStringArray, PropertyPutARRStr, PropertyGetARRStr},
    {14, "FullnameFrom", 28, 0xC000800E, kString, PropertyPutStr, PropertyGetStr},
    {15, "FullnameTo", 29, 0xC000800F, kString, PropertyPutStr, PropertyGetStr},
    {16, "Tracking", 30, 0xC2000010, kArray, PropertyPutSUMStr, PropertyGetTracking},
    {17, "ExternalAddress", 31, 0xC0008011, kString, PropertyPutStr, PropertyGetStr},
    {18, "ExternalArchive", 32, 0xC0008012, kString, PropertyPutStr, PropertyGetStr},
    {19, "SendTimeMsg", 33, 0xC0003013, kInt32, PropertyPutI4, PropertyGetI4},
    {20, "ExternalDomain", 34, 0xC0008014, kString, PropertyPutStr, PropertyGetStr},
    {21, "InfoComment", 35, 0xC0003015, kInt32, PropertyPutI4, PropertyGetI4},
    {22, "OCRDone", 36, 0xC0003016, kInt32, PropertyPutI4, PropertyGetI4},
    {23, "PDAMessageID", 37, 0xC0003017, kInt32, PropertyPutI4, PropertyGetI4},
    {24, "Reference", 42, 0xC0008018, kString, PropertyPutStr, PropertyGetStr},
    {25, "ForwardReplyAddresses", 39, 0xC2008019, kStringArray, PropertyPutNil, PropertyGetRepFor},
    {26, "Attendees", 40, 0xC200801A, kStringArray, PropertyPutARRStr, PropertyGetARRStr},
    {27, "ICalendar", 41, 0xC000801B, kString, PropertyPutStr, PropertyGetStr},
    {28, "Content", kNone, 0xC000801C, kString, PropertyPutContent, PropertyGetContent},
    {29, "PDAJobRecordID", 49, 0xC000801D, kString, PropertyPutStr, PropertyGetStr},
    {30, "TaskCompanies", 204, 0xC000801E, kString, PropertyPutStr, PropertyGetStr},
    {31, "TaskDateCompleted", 201, 0xC000701F, kDate, PropertyPutDate, PropertyGetDate},
    {32, "TaskActualWork", 203, 0xC0003020, kInt32, PropertyPutI4, PropertyGetI4},
    {33, "TaskTotalWork", 202, 0xC0003021, kInt32, PropertyPutI4, PropertyGetI4},
    {34, "HTMLDisplayContent", 1, 0xC0008022, kString, PropertyPutStr, PropertyGetHTMLDisplay},
    {35, "Charset", 231, 0xC0008023, kString, PropertyPutStr, PropertyGetStr},
    {36, "CharsetHtml", 230, 0xC0008024, kString, PropertyPutStr, PropertyGetStr},
    {37, "Sensitivity", 310, 0xC0003025, kInt32, PropertyPutI4, PropertyGetI4},
    {38, "ExclusionDates", 303, 0xC0009026, kObject, PropertyPutExcl, PropertyGetExcl},
    {39, "AttendeesObject", kNone, 0xC0009027, kObject, PropertyPutAttObj, PropertyGetAttObj},
    {40, "Size", kNone, 0xC0014028, kInt64, PropertyPutFailure, PropertyGetSize},
    {41, "TVShowLength", 102, 0xC0003029, kInt32, PropertyPutI4, PropertyGetI4},
    {42, "TVInternalID", 58, 0xC000302A, kInt32, PropertyPutI4, PropertyGetI4},
    {43, "Recipients", 25, 0xC000902B, kObject, PropertyPutRecip, PropertyGetRecip},
    {44, "RecipientsCc", 26, 0xC000902C, kObject, PropertyPutRecip, PropertyGetRecip},
};

// Looks the name up in kSpecified, not in the table under test, by exact and case-sensitive
// comparison. A misspelt name returns 0, which decodes to no row, so invoke would answer
// ITEM_FAILED. The added failure keeps a test that expects ITEM_FAILED from passing because of a
// typing error.
uint32_t idOf(const char* name)
{
    for (const auto& row : kSpecified)
        if (std::strcmp(row.name, name) == 0)
            return row.identifier;
    ADD_FAILURE() << "no row " << name;
    return 0;
}

// A logged-on account (anna) on a server with the demo data, and a new e-mail item in her inbox.
struct PropertySession : AccountSession
{
    std::shared_ptr<CApiArchive> inbox;
    std::shared_ptr<CApiDocumentItem> item;

    // The demo data has to be in place before the logon and the search for the inbox. The checks
    // here are EXPECT and not ASSERT, since a fatal assertion cannot leave a constructor. A failed
    // set-up therefore still yields an object, and each test has to check item (or inbox) itself
    // before using it.
    PropertySession()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
        inbox = account->copySpecialArchive(ApiArchiveType::InBox);
        EXPECT_NE(inbox, nullptr);
        if (inbox)
            item = inbox->newArchiveEntryWithMailItem(nullptr, ITEMTYPE_MAIL, QStringLiteral("Properties"), 0, 0);
        EXPECT_NE(item, nullptr);
    }

    // Needs a non-null item. The result is a server path; stored() turns it into a local one.
    QString itemPath()
    {
        QString path;
        EXPECT_TRUE(GetItemFilePath(account.get(), item->sendRec(), path));
        return path;
    }
    // The item's properties as the server keeps them on disk.
    DevPropertyMap stored()
    {
        // Loads the file anew at each call, so the returned map is a snapshot: after another put
        // it has to be fetched again. A path or file that cannot be had is recorded as a test
        // failure, and the empty map that follows only keeps the test running without an
        // exception.
        const std::optional<QString> local = store().localPath(itemPath());
        EXPECT_TRUE(local);
        const std::optional<DevPropertyMap> map = DevPropertyFile::load(DevPropertyFile::forLocalPath(local.value_or(QString())));
        EXPECT_TRUE(map);
        return map.value_or(DevPropertyMap{});
    }
    // Takes the value by copy because invoke wants a modifiable variant. What invoke might do to
    // it is therefore not visible to the caller; tests that check this call invoke directly.
    int32_t put(const char* name, QVariant value) { return item->invoke(idOf(name), ITEMPROP_PUT, value); }
    // The variant is input as well as output: its kind on entry must suit the row, or the read is
    // refused. Callers therefore start with a QString for text rows and an int for long rows.
    int32_t get(const char* name, QVariant& value) { return item->invoke(idOf(name), ITEMPROP_GET, value); }
    // Puts a marker into the session's request block. A call that prepares a request replaces it,
    // so finding it intact in nothingSent() means no request was made. The marker has to be set
    // directly before the call under test, as any earlier request would have replaced it.
    void markRequest() { handle()->req().setWhat(0xBEEF); }
    bool nothingSent() { return handle()->req().What() == 0xBEEF; }
};

// Takes uint8_t so that values above 0x7F can stand in braces, where a signed char would be a
// narrowing error. The bytes are copied, so the result outlives the initializer list.
QByteArray bytesOf(std::initializer_list<uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(std::data(bytes)), qsizetype(bytes.size()));
}

}  // namespace

TEST(PropertyTable, EveryRowAsSpecified)
{
    const auto table = ItemPropertyTable();
    // Fatal on purpose: the loop below indexes the table with the specified rows, and a shorter
    // table would be read past its end.
    ASSERT_EQ(table.size(), std::size(kSpecified));
    for (const auto& want : kSpecified) {
        SCOPED_TRACE(want.name);
        const TItemProperty& row = table[want.row];
        EXPECT_STREQ(row.name, want.name);
        EXPECT_EQ(row.number, want.number);
        EXPECT_EQ(row.identifier, want.identifier);
        EXPECT_EQ(row.row(), want.row);
        EXPECT_EQ(row.valueType(), want.valueType);
        // Compares the function addresses, so two rows with equal numbers and types but exchanged
        // routines are still told apart.
        EXPECT_EQ(row.put, want.put);
        EXPECT_EQ(row.get, want.get);
        // Decoding the identifier finds the same row.
        EXPECT_EQ(FindItemProperty(want.identifier), &row);
        // The formula of an identifier: 0xC0000000, plus the value type times 0x1000, plus the
        // row. For Size it is 0xC0000000 + 0x14000 (type 20) + 0x28 (row 40) = 0xC0014028.
        EXPECT_EQ(want.identifier, 0xC0000000 + want.valueType * 0x1000 + want.row);
    }
}

TEST(PropertyTable, IdentifierDecoding)
{
    // Row addresses from this table are compared with the pointer from FindItemProperty. That
    // works only while the returned object is a view of the one table and not a copy of its rows.
    const auto table = ItemPropertyTable();
    const struct
    {
        // The cases pin down which bits count. The top four must be 0xC, the low twelve give the
        // row, and those between are ignored: 0xCFFFF02C has 0x02C = 44 at the end and finds the
        // last row, while 0xC000802D asks for row 45 and finds none.
        uint32_t identifier;
        int row;  // -1: none
    } cases[] = {
        {0xC0008000, 0},
        {0xC0003000, 0},   // the type bits are not checked against the row
        {0xC0014000, 0},
        {0xCFFFF02C, 44},
        {0xC000802C, 44},
        {0xC000802D, -1},  // row 45
        {0xC0008FFF, -1},
        {0xB0008000, -1},  // not an item property
        {0x40008000, -1},
        {0xD0008000, -1},
        {0x00000000, -1},
    };
    for (const auto& c : cases) {
        const TItemProperty* row = FindItemProperty(c.identifier);
        if (c.row < 0)
            EXPECT_EQ(row, nullptr) << std::hex << c.identifier;
        else
            EXPECT_EQ(row, &table[size_t(c.row)]) << std::hex << c.identifier;
    }
}

TEST(PropertyTable, InvokeRefusesUnknownIdentifiersWithoutTraffic)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    // One identifier for each way to fail: a row past the end of the table, and top bits that do
    // not mark an item property.
    for (uint32_t identifier : {0xC000802Du, 0xB0008000u}) {
        for (uint16_t flags : {ITEMPROP_GET, ITEMPROP_PUT}) {
            QVariant value = QStringLiteral("x");
            s.markRequest();
            EXPECT_EQ(s.item->invoke(identifier, flags, value), ITEM_FAILED) << std::hex << identifier;
            EXPECT_TRUE(s.nothingSent());
            // The caller's value has to survive a refused call, for a get as well as for a put.
            EXPECT_EQ(value, QVariant(QStringLiteral("x")));
        }
    }
}

TEST(PropertyTable, StringPropertiesRoundTripInDosLatin)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    const struct
    {
        const char* name;
        uint32_t number;
        QString text;
        // TaskCompanies shows the server's character set: ü is stored as 0x81, ß as 0xE1 and € as
        // 0x7F, one byte for each character. In UTF-8 the same seven characters would take eleven
        // bytes.
        QByteArray bytes;  // as stored, without a zero byte
    } cases[] = {
        {"Comment", 20, QStringLiteral("A comment"), QByteArrayLiteral("A comment")},
        {"MessageID", 15, QStringLiteral("<1@x>"), QByteArrayLiteral("<1@x>")},
        {"Charset", 231, QStringLiteral("iso-8859-1"), QByteArrayLiteral("iso-8859-1")},
        {"TaskCompanies", 204, QStringLiteral("Grüße €"), bytesOf({'G', 'r', 0x81, 0xE1, 'e', ' ', 0x7F})},
        {"ICalendar", 41, QStringLiteral("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
         QByteArrayLiteral("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n")},
        {"HTMLDisplayContent", 1, QStringLiteral("<p>x</p>"), QByteArrayLiteral("<p>x</p>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.put(c.name, c.text), ITEM_DONE);
        const DevPropertyMap stored = s.stored();
        ASSERT_TRUE(stored.count(c.number));
        EXPECT_EQ(stored.at(c.number).type, PROPTYPE_STRING);
        EXPECT_EQ(stored.at(c.number).bytes, c.bytes);
        // HTMLDisplayContent is written by the plain string routine under number 1 but read by a
        // routine of its own, so the text just written cannot be expected back from its get.
        if (c.number == 1)
            continue;  // read through the body
        QVariant value = QString();
        EXPECT_EQ(s.get(c.name, value), ITEM_DONE);
        EXPECT_EQ(value.toString(), c.text);
    }

    // A long text goes in several chunks and comes back whole.
    QString longText;
    // Makes 4890 characters: 500 times seven fixed ones plus 1390 digits. Each line carries its
    // own number, so a lost, repeated or exchanged chunk shows up in the comparison.
    for (int i = 0; i < 500; ++i)
        longText += QStringLiteral("line %1\r\n").arg(i);
    EXPECT_EQ(s.put("SMTPHeader", longText), ITEM_DONE);
    QVariant value = QString();
    EXPECT_EQ(s.get("SMTPHeader", value), ITEM_DONE);
    EXPECT_EQ(value.toString(), longText);

    // An absent property reads as the empty text.
    value = QStringLiteral("stale");
    // Reference has not been written in this test. The read still succeeds and has to replace the
    // stale text; leaving the variant alone would look like a value.
    EXPECT_EQ(s.get("Reference", value), ITEM_DONE);
    EXPECT_EQ(value, QVariant(QString()));
}

TEST(PropertyTable, EmptyStringRemovesTheProperty)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    ASSERT_EQ(s.put("Charset", QStringLiteral("utf-8")), ITEM_DONE);
    ASSERT_EQ(s.put("Comment", QStringLiteral("stays")), ITEM_DONE);
    // Shows that the property exists first, so that its absence further down can only come from
    // the empty put.
    ASSERT_TRUE(s.stored().count(231));
    EXPECT_EQ(s.put("Charset", QString()), ITEM_DONE);
    const DevPropertyMap stored = s.stored();
    EXPECT_FALSE(stored.count(231));
    // Removing one property must leave the others in the same file alone.
    EXPECT_TRUE(stored.count(20));
    QVariant value = QStringLiteral("x");
    EXPECT_EQ(s.get("Charset", value), ITEM_DONE);
    EXPECT_EQ(value, QVariant(QString()));
}

TEST(PropertyTable, HtmlIsWrittenInUtf8AndMarksTheRecord)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    // A new record does not carry the mark. Without this check the test below could pass on a mark
    // that had been there before the put.
    ASSERT_EQ(s.item->sendRec()->FlagsEx() & SR_FLAGEX_UTF8_BODY, 0u);
    // The type bits of the identifier do not matter: row 0 is "HTML".
    QVariant html = QStringLiteral("<p>Grüße € ☃</p>");
    EXPECT_EQ(s.item->invoke(0xC0003000, ITEMPROP_PUT, html), ITEM_DONE);
    // The mark belongs to the record and not to the property file. Readers choose the decoding of
    // the body by it, so text and mark have to change together.
    EXPECT_NE(s.item->sendRec()->FlagsEx() & SR_FLAGEX_UTF8_BODY, 0u);
    const DevPropertyMap stored = s.stored();
    ASSERT_TRUE(stored.count(1));
    EXPECT_EQ(stored.at(1).type, PROPTYPE_STRING);
    // HTML does not go through the one-byte character set of the other strings. The 16 characters
    // become 22 bytes, and the snowman, which that kind of character set would lose, is kept.
    EXPECT_EQ(stored.at(1).bytes, QStringLiteral("<p>Grüße € ☃</p>").toUtf8());
}

TEST(PropertyTable, LongPropertiesRoundTrip)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    const struct
    {
        const char* name;
        uint32_t number;
        QVariant value;
        // What a signed 32-bit reader sees. 0xFFFFFFF0 is 4294967280 as unsigned, beyond the
        // signed range, yet it is accepted: its 32 bits are kept and read back as -16.
        int32_t readBack;
    } cases[] = {
        {"Sensitivity", 310, QVariant(2), 2},
        {"AttachCount", 23, QVariant(qlonglong(-5)), -5},
        {"SendTimeMsg", 33, QVariant(uint32_t(0xFFFFFFF0)), int32_t(0xFFFFFFF0)},
        {"TaskActualWork", 203, QVariant(qulonglong(90)), 90},
        {"TVInternalID", 58, QVariant(int32_t(0x7FFFFFFF)), 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.put(c.name, c.value), ITEM_DONE);
        const DevPropertyMap stored = s.stored();
        ASSERT_TRUE(stored.count(c.number));
        EXPECT_EQ(stored.at(c.number).type, PROPTYPE_LONG);
        // Fatal because the memcpy below takes four bytes whatever the size is.
        ASSERT_EQ(stored.at(c.number).bytes.size(), 4);
        uint32_t raw;
        // Copies in the byte order of the host, so on a little-endian machine the comparison
        // proves the stored order: -5 is 0xFFFFFFFB and lies in the file as FB FF FF FF.
        std::memcpy(&raw, stored.at(c.number).bytes.constData(), 4);
        EXPECT_EQ(raw, uint32_t(c.readBack)) << "little-endian";
        QVariant value = 0;
        EXPECT_EQ(s.get(c.name, value), ITEM_DONE);
        EXPECT_EQ(value, QVariant(c.readBack));
    }
    // Absent reads as 0.
    QVariant value = 77;
    // A missing long property is a successful read of 0, so a caller cannot tell it from a stored
    // 0.
    EXPECT_EQ(s.get("OCRDone", value), ITEM_DONE);
    EXPECT_EQ(value, QVariant(0));
}

TEST(PropertyTable, BinaryPropertiesOfTheItemFile)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    // The item's path names its own property file: "<stem>.0tx" beside its other files.
    QString name;
    GetSRFileNameUnicode(s.item->sendRec(), name);
    const QString path = s.itemPath();
    EXPECT_EQ(path, name);
    // Takes 430 bytes of the record with an explicit length, so a zero byte inside does not end
    // the value early.
    const QByteArray record(reinterpret_cast<const char*>(s.item->sendRec()->bytes()), 430);
    // Success is the number of bytes transferred, here 430, and not a zero status. The read below
    // follows the same rule.
    ASSERT_EQ(SLSetProperty(s.handle(), path, 309, PROPTYPE_BINARY, record.constData(), 430, 0), 430);
    const DevPropertyMap stored = s.stored();
    ASSERT_TRUE(stored.count(309));
    EXPECT_EQ(stored.at(309).type, PROPTYPE_BINARY);
    EXPECT_EQ(stored.at(309).bytes, record);
    QByteArray back(430, '\0');
    EXPECT_EQ(SLGetProperty(s.handle(), path, 309, back.data(), 430, 0), 430);
    EXPECT_EQ(back, record);
    // A binary value is no long: the long reader refuses it instead of taking 4 of its bytes.
    ASSERT_EQ(SLSetProperty(s.handle(), path, 310, PROPTYPE_BINARY, "\x01\x02\x03\x04\x05\x06", 6, 0), 6);
    QVariant value = 0;
    EXPECT_EQ(s.get("Sensitivity", value), ITEM_FAILED);
}

TEST(PropertyTable, PathsUseThePathExpansion)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    // Works on a copy of the record, so the item of the session keeps its full path and can serve
    // as the second way to the same file.
    TSendRec r = *s.item->sendRec();
    QString name;
    GetSRFileNameUnicode(&r, name);
    const QString root = s.account->copyArchiveRoot()->archivePath();
    ASSERT_TRUE(name.startsWith(root + QLatin1Char('\\'), Qt::CaseInsensitive));
    // Replaces only the archive root and keeps the rest from its backslash on, so that
    // "<root>\dir\file" becomes "%QA%\dir\file". The check above makes sure that the name really
    // begins with the root before it is cut by length.
    const QString placeholder = QStringLiteral("%QA%") + name.mid(root.size());
    _addstrbyid(r.Text(), TSendRec::kTextSize, placeholder.toLatin1().constData(), -1, SR_TAG_FILE_NAME);
    CApiDocumentItem viaPlaceholder(s.inbox, s.account, r);
    QVariant text = QStringLiteral("through %QA%");
    EXPECT_EQ(viaPlaceholder.invoke(idOf("Comment"), ITEMPROP_PUT, text), ITEM_DONE);
    QVariant value = QString();
    // Reads through the item with the full path. Finding the text there proves that both spellings
    // lead to the same property file. The "%QA%" inside the text has to come back as it was, since
    // expansion applies to paths and not to values.
    EXPECT_EQ(s.get("Comment", value), ITEM_DONE);
    EXPECT_EQ(value.toString(), QStringLiteral("through %QA%"));
}

TEST(PropertyTable, RefusalsAndFailuresAreNotSuccess)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    // Both rows get a valid value first, so that the refusals below have something they could
    // damage.
    ASSERT_EQ(s.put("Comment", QStringLiteral("kept")), ITEM_DONE);
    ASSERT_EQ(s.put("Sensitivity", 1), ITEM_DONE);

    // Values of the wrong kind are refused without traffic and left as they are.
    const struct
    {
        const char* name;
        uint16_t flags;
        // The long rows convert nothing: text and fractions are refused, and so are integers that
        // do not fit. Cutting 1 << 32 to 32 bits would store 0, and INT32_MIN - 1 would become
        // 2147483647, both plausible but wrong. A get is refused by the same rule when the variant
        // on entry has the wrong kind.
        QVariant value;
    } refused[] = {
        {"Comment", ITEMPROP_PUT, QVariant(5)},
        {"Comment", ITEMPROP_GET, QVariant(5)},
        {"Comment", ITEMPROP_GET, QVariant()},
        {"HTML", ITEMPROP_PUT, QVariant(QByteArray("<p>"))},
        {"Sensitivity", ITEMPROP_PUT, QVariant(QStringLiteral("2"))},
        {"Sensitivity", ITEMPROP_PUT, QVariant(qlonglong(1) << 32)},
        {"Sensitivity", ITEMPROP_PUT, QVariant(qlonglong(INT32_MIN) - 1)},
        {"Sensitivity", ITEMPROP_PUT, QVariant(2.5)},
        {"Sensitivity", ITEMPROP_GET, QVariant(QString())},
    };
    for (const auto& c : refused) {
        QVariant value = c.value;
        s.markRequest();
        EXPECT_EQ(s.item->invoke(idOf(c.name), c.flags, value), ITEM_FAILED) << c.name << " " << c.flags;
        EXPECT_TRUE(s.nothingSent());
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(s.item->sendRec()->FlagsEx() & SR_FLAGEX_UTF8_BODY, 0u) << "a refused HTML value marks nothing";
    const DevPropertyMap stored = s.stored();
    EXPECT_EQ(stored.at(20).bytes, QByteArrayLiteral("kept"));

    // An item without a file name has no properties to reach.
    TSendRec unnamed = *s.item->sendRec();
    // Removes the name from a copy of the record only; the session's item is still needed below.
    _removestrbyid(unnamed.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME);
    CApiDocumentItem nameless(s.inbox, s.account, unnamed);
    for (const char* name : {"Comment", "Sensitivity"}) {
        for (uint16_t flags : {ITEMPROP_GET, ITEMPROP_PUT}) {
            // Gives each row a value of the right kind, so that the missing file name is the only
            // reason left for the refusal.
            QVariant value = std::strcmp(name, "Comment") == 0 ? QVariant(QStringLiteral("x")) : QVariant(1);
            s.markRequest();
            EXPECT_EQ(nameless.invoke(idOf(name), flags, value), ITEM_FAILED) << name << " " << flags;
            EXPECT_TRUE(s.nothingSent());
        }
    }

    // Without a session nothing reads or writes: no answer is not an empty property.
    CApiDocumentItem offline(s.inbox, s.account, *s.item->sendRec());
    // Ends the session after the offline item has been built from the live record. The cases below
    // use values of the right kind and a named item, so only the missing session can make them
    // fail. That includes the empty Comment, whose removal also has to reach the server.
    s.account->logoff();
    const struct
    {
        const char* name;
        uint16_t flags;
        QVariant value;
    } offlineCases[] = {
        {"Comment", ITEMPROP_GET, QVariant(QStringLiteral("x"))},
        {"Comment", ITEMPROP_PUT, QVariant(QStringLiteral("x"))},
        {"Comment", ITEMPROP_PUT, QVariant(QString())},
        {"HTML", ITEMPROP_PUT, QVariant(QStringLiteral("<p>"))},
        {"Sensitivity", ITEMPROP_GET, QVariant(1)},
        {"Sensitivity", ITEMPROP_PUT, QVariant(1)},
    };
    for (const auto& c : offlineCases) {
        QVariant value = c.value;
        EXPECT_EQ(offline.invoke(idOf(c.name), c.flags, value), ITEM_FAILED) << c.name << " " << c.flags;
    }
}

TEST(PropertyTable, RowsOfOtherItemClassesDoNothing)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    const struct
    {
        const char* name;
        // Only the put result differs between these rows. ITEM_DONE here does not mean that
        // something was stored: the put accepts the value and drops it. Tracking,
        // ForwardReplyAddresses and Size answer ITEM_FAILED instead.
        int32_t putResult;
    } cases[] = {
        {"HTMLImages", ITEM_DONE},          {"ReplyTo", ITEM_DONE},          {"To", ITEM_DONE},
        {"Cc", ITEM_DONE},                  {"Bcc", ITEM_DONE},              {"Tracking", ITEM_FAILED},
        {"ForwardReplyAddresses", ITEM_FAILED}, {"Attendees", ITEM_DONE},    {"TaskDateCompleted", ITEM_DONE},
        {"ExclusionDates", ITEM_DONE},      {"AttendeesObject", ITEM_DONE},  {"Size", ITEM_FAILED},
        {"Recipients", ITEM_DONE},          {"RecipientsCc", ITEM_DONE},
    };
    for (const auto& c : cases) {
        // The same string goes to date, object and array rows alike; these routines do not look at
        // the kind of the value.
        QVariant value = QStringLiteral("a@b.example");
        s.markRequest();
        EXPECT_EQ(s.put(c.name, value), c.putResult) << c.name;
        // The get reports success without writing to the variant, so a caller finds its own value
        // there and must not take it for the item's.
        EXPECT_EQ(s.get(c.name, value), ITEM_DONE) << c.name;
        EXPECT_TRUE(s.nothingSent()) << c.name;
        EXPECT_EQ(value, QVariant(QStringLiteral("a@b.example"))) << c.name;
    }
    QVariant value = QString();
    s.markRequest();
    EXPECT_EQ(s.get("HTMLDisplayContent", value), ITEM_DONE);
    EXPECT_TRUE(s.nothingSent());
    // Confirms on disk what the request marker says: none of the puts above left a property
    // behind.
    EXPECT_TRUE(s.stored().empty());
}

namespace {

const QString kUtf8Meta = QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">");

// A file that cannot be opened gives a marker text instead of empty bytes, so it cannot be
// mistaken for an empty file.
QByteArray fileBytes(const QString& local)
{
    QFile f(local);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(PropertyTable, HtmlBodyReadsBackThroughTheBodyStream)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    const QString html = QStringLiteral("<p>Grüße € ☃</p>");
    ASSERT_EQ(s.put("HTML", html), ITEM_DONE);
    QVariant value = QString();
    EXPECT_EQ(s.get("HTML", value), ITEM_DONE);
    EXPECT_EQ(value.toString(), kUtf8Meta + html) << "the body stream sets the charset META tag";

    // A body written before the UTF-8 mark, in Windows Latin 1, reads back as well.
    const QByteArray old = bytesOf({'<', 'p', '>', 'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x80, '<', '/', 'p', '>'});
    // Writes number 1 directly, so the bytes go in as they are and the HTML put routine neither
    // converts them nor sets the mark.
    ASSERT_EQ(SLSetProperty(s.handle(), s.itemPath(), 1, PROPTYPE_STRING, old.constData(), uint32_t(old.size()), 0),
              old.size());
    // The put at the top of this test has set the mark. It must be cleared, or the reader would
    // take the old bytes for UTF-8, in which 0xFC and 0x80 are not valid here. Without the mark
    // they are read as ü and €.
    s.item->sendRec()->setFlagsEx(s.item->sendRec()->FlagsEx() & ~uint32_t(SR_FLAGEX_UTF8_BODY));
    EXPECT_EQ(s.get("HTML", value), ITEM_DONE);
    EXPECT_EQ(value.toString(), kUtf8Meta + QStringLiteral("<p>Grüße €</p>"));

    // No HTML body: the empty text.
    PropertySession other;
    // A second session with a fresh item is needed, as the first one already has an HTML body.
    ASSERT_NE(other.item, nullptr);
    value = QStringLiteral("stale");
    EXPECT_EQ(other.get("HTML", value), ITEM_DONE);
    EXPECT_EQ(value, QVariant(QString()));
}

TEST(PropertyTable, ContentIsThePlainBodyFileOfRecordsThatHaveOne)
{
    PropertySession s;
    ASSERT_NE(s.inbox, nullptr);
    const QString text = QStringLiteral("Hello Bernd,\r\nGrüße € ☃\r\n");
    const struct
    {
        int32_t type;
        // Tells whether records of this type have a plain body file.
        bool body;
    } cases[] = {
        {ITEMTYPE_MAIL, true},  {ITEMTYPE_DIROV, true}, {ITEMTYPE_SMS, true},        {ITEMTYPE_APPOINTMENT, true},
        {ITEMTYPE_LINK, false}, {ITEMTYPE_TASK, true},  {ITEMTYPE_FAX, false},       {ITEMTYPE_VOICE, false},
        {ITEMTYPE_ADDRESS, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::shared_ptr<CApiDocumentItem> item =
            s.inbox->newArchiveEntryWithMailItem(nullptr, c.type, QStringLiteral("Body"), 0, 0);
        ASSERT_NE(item, nullptr);
        QString path;
        ASSERT_TRUE(GetItemFilePath(s.account.get(), item->sendRec(), path));
        // The plain body lies beside the property file, under the item's path with ".001" added.
        const QString local = s.store().localPath(path + QStringLiteral(".001")).value();
        // Taken before the put, so that the kinds without a body can be shown to keep their flags
        // unchanged.
        const uint32_t flagsEx = item->sendRec()->FlagsEx();

        QVariant value = text;
        s.markRequest();
        EXPECT_EQ(item->invoke(idOf("Content"), ITEMPROP_PUT, value), ITEM_DONE);
        // For these kinds the put has already answered ITEM_DONE although nothing is stored, and
        // the get gives the empty text. Success alone does not tell a caller that the text was
        // kept.
        if (!c.body) {
            EXPECT_TRUE(s.nothingSent()) << "nothing is written for this kind";
            EXPECT_FALSE(QFile::exists(local));
            EXPECT_EQ(item->sendRec()->FlagsEx(), flagsEx);
            value = QStringLiteral("stale");
            EXPECT_EQ(item->invoke(idOf("Content"), ITEMPROP_GET, value), ITEM_DONE);
            EXPECT_EQ(value, QVariant(QString()));
            continue;
        }
        EXPECT_NE(item->sendRec()->FlagsEx() & SR_FLAGEX_UTF8_BODY, 0u);
        // The file holds the bare UTF-8 bytes, without a byte order mark, a closing zero byte or
        // changed line ends.
        EXPECT_EQ(fileBytes(local), text.toUtf8());
        value = QString();
        EXPECT_EQ(item->invoke(idOf("Content"), ITEMPROP_GET, value), ITEM_DONE);
        EXPECT_EQ(value.toString(), text);
    }

    // A body file written as a server text (no UTF-8 mark) reads as one.
    std::shared_ptr<CApiDocumentItem> old = s.inbox->newArchiveEntryWithMailItem(nullptr, ITEMTYPE_MAIL, QStringLiteral("Old"), 0, 0);
    ASSERT_NE(old, nullptr);
    QString path;
    ASSERT_TRUE(GetItemFilePath(s.account.get(), old->sendRec(), path));
    {
        // The file object lives in a block of its own so that it is closed, and its buffer written
        // out, before the item reads the body.
        QFile f(s.store().localPath(path + QStringLiteral(".001")).value());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Without the mark the plain body is read in the server's character set, where ü is 0x81
        // and € is 0x7F. An unmarked HTML body is read as Windows Latin 1 instead, with 0xFC and
        // 0x80 for the same characters.
        f.write(bytesOf({'G', 'r', 0x81, 0xE1, 'e', ' ', 0x7F}));
    }
    QVariant value = QString();
    EXPECT_EQ(old->invoke(idOf("Content"), ITEMPROP_GET, value), ITEM_DONE);
    EXPECT_EQ(value.toString(), QStringLiteral("Grüße €"));

    // A record of document type 10 (Flags bit 18) has no plain body either.
    TSendRec ext10 = *old->sendRec();
    // The copy keeps the file name of the old item, so a put that did write would overwrite that
    // item's body. Reading through the old item afterwards shows that it did not.
    ext10.setFlags(ext10.Flags() | SR_FLAG_EXT_DOC_TYPE_10);
    CApiDocumentItem item10(s.inbox, s.account, ext10);
    value = QStringLiteral("not written");
    EXPECT_EQ(item10.invoke(idOf("Content"), ITEMPROP_PUT, value), ITEM_DONE);
    value = QString();
    EXPECT_EQ(old->invoke(idOf("Content"), ITEMPROP_GET, value), ITEM_DONE);
    EXPECT_EQ(value.toString(), QStringLiteral("Grüße €"));
}

TEST(PropertyTable, BodyRoutinesFailWithoutSessionOrValue)
{
    PropertySession s;
    ASSERT_NE(s.item, nullptr);
    for (const char* name : {"HTML", "Content"}) {
        // A get into an int variant is refused although the session is up; the body routines need
        // a string on entry.
        QVariant wrong = 7;
        EXPECT_EQ(s.item->invoke(idOf(name), ITEMPROP_GET, wrong), ITEM_FAILED) << name;
    }
    QVariant wrong = 7;
    EXPECT_EQ(s.item->invoke(idOf("Content"), ITEMPROP_PUT, wrong), ITEM_FAILED);

    // An account that is not shared, or has no session: nothing is written, not even locally.
    CApiAccount loose;
    CApiDocumentItem unshared(nullptr, nullptr, *s.item->sendRec());
    QVariant text = QStringLiteral("x");
    // Calls the routine of row 28, Content, directly, because this is the way to hand it an
    // account of the test's choosing. The item built without inbox and account only lends its
    // record.
    EXPECT_EQ(PropertyPutContent(&loose, unshared.sendRec(), ItemPropertyTable()[28], text), ITEM_FAILED);
    s.account->logoff();
    for (const char* name : {"HTML", "Content"}) {
        QVariant value = QString();
        // The value is a string this time, so the refusal comes from the ended session. It must
        // not look like the empty text that an item without a body gives.
        EXPECT_EQ(s.get(name, value), ITEM_FAILED) << name;
    }
    EXPECT_EQ(s.put("Content", QStringLiteral("x")), ITEM_FAILED);
}
