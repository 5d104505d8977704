/*
 * Reads and writes properties of an item through a fixed table whose rows tie a name and an
 * identifier to a put routine, a get routine and a server property number. FindItemProperty leads
 * from the identifier to the row, which the routines take as an argument. GetItemFilePath turns
 * account and record into the item's server path; strings and integers then go through the
 * server's property calls, plain bodies through text streams. The string, integer and body
 * routines want a QVariant that already holds the right type, even for reading.
 * SR_FLAGEX_UTF8_BODY on the record links both directions: writing a body sets it, and reading a
 * body chooses the encoding by it.
 */
#include "QVAPI/items/PropertyTable.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <array>
#include <limits>

namespace {

constexpr uint32_t id(uint32_t valueType, uint32_t row)
{
    // The row takes the low 12 bits and the value type the bits above them. A value type of
    // 0x10000 or more would run into the top four bits, which FindItemProperty compares with the
    // mark.
    return kItemPropertyMark + valueType * 0x1000 + row;
}

constexpr uint32_t kStr = PROPVT_STRING;
constexpr uint32_t kStrArray = PROPVT_ARRAY | PROPVT_STRING;
constexpr uint32_t kI4 = PROPVT_I4;

// clang-format off
constexpr std::array<TItemProperty, kItemPropertyCount> kTable{{
    {"HTML",                  PropertyPutHTMLStr,  PropertyGetHTMLStr,     1,   id(kStr, 0)},
    {"RTF",                   PropertyPutStr,      PropertyGetStr,         2,   id(kStr, 1)},
    {"TrackingReplyAddress",  PropertyPutStr,      PropertyGetStr,         14,  id(kStr, 2)},
    {"MessageID",             PropertyPutStr,      PropertyGetStr,         15,  id(kStr, 3)},
    {"HTMLImages",            PropertyPutIMAGEIDs, PropertyGetARRStr,      16,  id(kStrArray, 4)},
    {"SMTPHeader",            PropertyPutStr,      PropertyGetStr,         17,  id(kStr, 5)},
    {"OrigMessage",           PropertyPutStr,      PropertyGetStr,         18,  id(kStr, 6)},
    {"Comment",               PropertyPutStr,      PropertyGetStr,         20,  id(kStr, 7)},
    {"Communication",         PropertyPutStr,      PropertyGetStr,         21,  id(kStr, 8)},
    {"AttachCount",           PropertyPutI4,       PropertyGetI4,          23,  id(kI4, 9)},
    {"ReplyTo",               PropertyPutARRStr,   PropertyGetARRStr,      24,  id(kStr, 10)},
    {"To",                    PropertyPutARRStr,   PropertyGetARRStr,      25,  id(kStrArray, 11)},
    {"Cc",                    PropertyPutARRStr,   PropertyGetARRStr,      26,  id(kStrArray, 12)},
    {"Bcc",                   PropertyPutARRStr,   PropertyGetARRStr,      27,  id(kStrArray, 13)},
    {"FullnameFrom",          PropertyPutStr,      PropertyGetStr,         28,  id(kStr, 14)},
    {"FullnameTo",            PropertyPutStr,      PropertyGetStr,         29,  id(kStr, 15)},
    {"Tracking",              PropertyPutSUMStr,   PropertyGetTracking,    30,  id(PROPVT_ARRAY, 16)},
    {"ExternalAddress",       PropertyPutStr,      PropertyGetStr,         31,  id(kStr, 17)},
    {"ExternalArchive",       PropertyPutStr,      PropertyGetStr,         32,  id(kStr, 18)},
    {"SendTimeMsg",           PropertyPutI4,       PropertyGetI4,          33,  id(kI4, 19)},
    {"ExternalDomain",        PropertyPutStr,      PropertyGetStr,         34,  id(kStr, 20)},
    {"InfoComment",           PropertyPutI4,       PropertyGetI4,          35,  id(kI4, 21)},
    {"OCRDone",               PropertyPutI4,       PropertyGetI4,          36,  id(kI4, 22)},
    {"PDAMessageID",          PropertyPutI4,       PropertyGetI4,          37,  id(kI4, 23)},
    {"Reference",             PropertyPutStr,      PropertyGetStr,         42,  id(kStr, 24)},
    {"ForwardReplyAddresses", PropertyPutNil,      PropertyGetRepFor,      39,  id(kStrArray, 25)},
    {"Attendees",             PropertyPutARRStr,   PropertyGetARRStr,      40,  id(kStrArray, 26)},
    {"ICalendar",             PropertyPutStr,      PropertyGetStr,         41,  id(kStr, 27)},
    {"Content",               PropertyPutContent,  PropertyGetContent,     kComputedProperty, id(kStr, 28)},
    {"PDAJobRecordID",        PropertyPutStr,      PropertyGetStr,         49,  id(kStr, 29)},
    {"TaskCompanies",         PropertyPutStr,      PropertyGetStr,         204, id(kStr, 30)},
    {"TaskDateCompleted",     PropertyPutDate,     PropertyGetDate,        201, id(PROPVT_DATE, 31)},
    {"TaskActualWork",        PropertyPutI4,       PropertyGetI4,          203, id(kI4, 32)},
    {"TaskTotalWork",         PropertyPutI4,       PropertyGetI4,          202, id(kI4, 33)},
    {"HTMLDisplayContent",    PropertyPutStr,      PropertyGetHTMLDisplay, 1,   id(kStr, 34)},
    {"Charset",               PropertyPutStr,      PropertyGetStr,         231, id(kStr, 35)},
    {"CharsetHtml",           PropertyPutStr,      PropertyGetStr,         230, id(kStr, 36)},
    {"Sensitivity",           PropertyPutI4,       PropertyGetI4,          310, id(kI4, 37)},
    {"ExclusionDates",        PropertyPutExcl,     PropertyGetExcl,        303, id(PROPVT_OBJECT, 38)},
    {"AttendeesObject",       PropertyPutAttObj,   PropertyGetAttObj,      kComputedProperty, id(PROPVT_OBJECT, 39)},
    {"Size",                  PropertyPutFailure,  PropertyGetSize,        kComputedProperty, id(PROPVT_I8, 40)},
    {"TVShowLength",          PropertyPutI4,       PropertyGetI4,          102, id(kI4, 41)},
    {"TVInternalID",          PropertyPutI4,       PropertyGetI4,          58,  id(kI4, 42)},
    {"Recipients",            PropertyPutRecip,    PropertyGetRecip,       25,  id(PROPVT_OBJECT, 43)},
    {"RecipientsCc",          PropertyPutRecip,    PropertyGetRecip,       26,  id(PROPVT_OBJECT, 44)},
}};
// clang-format on

constexpr bool rowsInOrder()
{
    for (size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].row() != i)
            return false;
    return true;
}
// FindItemProperty uses the low bits of an identifier directly as an index. A row inserted or
// moved without renumbering would hand out its neighbour's routines; this stops the build instead.
static_assert(rowsInOrder(), "every row's identifier carries its own index");

// The pointer is borrowed from the account. The property routines come here after GetItemFilePath
// has already refused a null account.
CApiHandle* handleOf(CApiAccount* account)
{
    return account ? account->getApiHandle().get() : nullptr;
}

bool isString(const QVariant& value)
{
    // The type must match exactly, with no conversion: an invalid QVariant or a number fails,
    // while one that holds an empty QString passes.
    return value.typeId() == QMetaType::QString;
}

bool isInteger(const QVariant& value)
{
    // Booleans and floating-point values are refused, although QVariant could convert them.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The 32 bits of an integer value: signed or unsigned, as long as it fits one of them.
std::optional<uint32_t> int32Bits(const QVariant& value)
{
    // Unsigned 64-bit values are tested in their own type. Read as signed, 18446744073709551615
    // would become -1 and pass the range test below.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong v = value.toULongLong();
        if (v > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        return uint32_t(v);
    }
    const qlonglong v = value.toLongLong();
    // The range runs from -2147483648 to 4294967295. Both -1 and 4294967295 are accepted and give
    // the same 32 bits, 0xFFFFFFFF.
    if (v < std::numeric_limits<int32_t>::min() || v > qlonglong(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return uint32_t(v);
}

int32_t putString(CApiAccount* account, TSendRec* record, const TItemProperty& row, const QString& text, bool utf8)
{
    QString path;
    // A negative number means that the row has no server property; it has to be caught before the
    // cast to unsigned.
    if (row.number < 0 || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    CApiHandle* handle = handleOf(account);
    // An empty string is not stored but removes the property. PropertyGetStr answers an empty
    // property with an empty string, so both directions agree.
    if (text.isEmpty())
        return SLRemoveProperty(handle, path, uint32_t(row.number)) != 0 ? ITEM_DONE : ITEM_FAILED;
    // The encoding is fixed here by the caller: UTF-8 for the HTML body, the DOS Latin encoding
    // for other strings.
    const QByteArray bytes = utf8 ? text.toUtf8() : StringCustom::cStringUsingDOSLatinEncoding(text);
    const int32_t taken =
        SLSetProperty(handle, path, uint32_t(row.number), PROPTYPE_STRING, bytes.constData(), uint32_t(bytes.size()), 0);
    // The size is that of the encoded bytes, not of the characters, and a property stored only in
    // part counts as failed.
    return taken == bytes.size() ? ITEM_DONE : ITEM_FAILED;
}

}  // namespace

std::span<const TItemProperty, kItemPropertyCount> ItemPropertyTable()
{
    // The span refers to the constant table itself, so it stays valid as long as the program runs.
    return kTable;
}

const TItemProperty* FindItemProperty(uint32_t identifier)
{
    // The value type inside the identifier is not compared: mark and row alone decide. A wrong
    // mark or a row behind the table's end gives null, so callers must test the result.
    if ((identifier & 0xF0000000) != kItemPropertyMark)
        return nullptr;
    const uint32_t row = identifier & 0xFFF;
    return row < kTable.size() ? &kTable[row] : nullptr;
}

bool GetItemFilePath(CApiAccount* account, TSendRec* record, QString& path)
{
    // Cleared first, so that a failure leaves no path of an earlier item behind. True means that
    // the path is not empty.
    path.clear();
    if (!account || !record)
        return false;
    QString name;
    GetSRFileNameUnicode(record, name);
    if (name.isEmpty())
        return false;
    account->checkMakeLocalPath(&name, path);
    return !path.isEmpty();
}

int32_t PropertyPutStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value)
{
    if (!isString(value))
        return ITEM_FAILED;
    return putString(account, record, row, value.toString(), false);
}

int32_t PropertyPutHTMLStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value)
{
    if (!isString(value))
        return ITEM_FAILED;
    // The flag tells PropertyGetHTMLStr how the stored body is encoded, so it has to go with the
    // UTF-8 text written below. A null record is skipped here and refused by putString.
    if (record)
        record->setFlagsEx(record->FlagsEx() | SR_FLAGEX_UTF8_BODY);
    return putString(account, record, row, value.toString(), true);
}

int32_t PropertyGetStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value)
{
    if (!isString(value))
        return ITEM_FAILED;
    // From here on a failure leaves an empty string, not the caller's old value.
    value = QString();
    QString path;
    if (row.number < 0 || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    CApiHandle* handle = handleOf(account);
    const int32_t size = SLGetPropertySize(handle, path, uint32_t(row.number));
    // The limit is tested before the size is used for reading; a negative size is a failed query.
    if (size < 0 || size > kMaxItemStringProperty)
        return ITEM_FAILED;  // no answer is not an empty property
    if (size == 0)
        return ITEM_DONE;
    QString text;
    // The size is known to be above 0 here, so a read that brings nothing is an error.
    if (SLGetStringProperty(handle, path, uint32_t(row.number), text, uint32_t(size) + 1, 0) <= 0)
        return ITEM_FAILED;
    value = text;
    return ITEM_DONE;
}

int32_t PropertyPutI4(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value)
{
    if (!isInteger(value))
        return ITEM_FAILED;
    const std::optional<uint32_t> bits = int32Bits(value);
    QString path;
    // The test of bits also covers the access below: a value beyond 32 bits ends here, before the
    // item is touched.
    if (!bits || row.number < 0 || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    uint8_t bytes[4];
    // The bytes are laid out by wire::put32 and read back by its counterpart in PropertyGetI4; the
    // two must keep the same order.
    wire::put32(bytes, 0, *bits);
    return SLSetProperty(handleOf(account), path, uint32_t(row.number), PROPTYPE_LONG, bytes, sizeof bytes, 0) ==
                   int32_t(sizeof bytes)
               ? ITEM_DONE
               : ITEM_FAILED;
}

int32_t PropertyGetI4(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value)
{
    // The value's type is a condition, not a format: whichever integer type comes in, the result
    // is a 32-bit int. On failure the caller's value stays unchanged, unlike in PropertyGetStr.
    if (!isInteger(value))
        return ITEM_FAILED;
    QString path;
    if (row.number < 0 || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    CApiHandle* handle = handleOf(account);
    const int32_t size = SLGetPropertySize(handle, path, uint32_t(row.number));
    // An empty property reads as 0 and counts as success.
    if (size == 0) {
        value = QVariant(int32_t(0));
        return ITEM_DONE;
    }
    uint8_t bytes[4];
    // The size test comes first and prevents the read, so only a property of exactly 4 bytes
    // reaches the buffer.
    if (size != int32_t(sizeof bytes) ||
        SLGetProperty(handle, path, uint32_t(row.number), bytes, sizeof bytes, 0) != int32_t(sizeof bytes))
        return ITEM_FAILED;  // no answer, or not a 32-bit value
    value = QVariant(wire::i32(bytes, 0));
    return ITEM_DONE;
}

// Values that belong to other item classes.

int32_t PropertyPutARRStr(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
// The routines in this group that return ITEM_DONE leave the value as the caller passed it, so
// their success does not mean that something was read or written. They share the signature the
// table needs.
int32_t PropertyGetARRStr(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyPutIMAGEIDs(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
// Writing "Tracking" through the table is refused, while reading it reports success.
int32_t PropertyPutSUMStr(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_FAILED; }
int32_t PropertyGetTracking(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
// Makes "ForwardReplyAddresses" a row that cannot be written.
int32_t PropertyPutNil(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_FAILED; }
int32_t PropertyGetRepFor(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyPutDate(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyGetDate(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyGetHTMLDisplay(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyPutExcl(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyGetExcl(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyPutAttObj(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyGetAttObj(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
// The size has no server number and cannot be set, so a put reports failure instead of passing
// silently.
int32_t PropertyPutFailure(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_FAILED; }
int32_t PropertyGetSize(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyPutRecip(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }
int32_t PropertyGetRecip(CApiAccount*, TSendRec*, const TItemProperty&, QVariant&) { return ITEM_DONE; }

// Body routines.

namespace {

// The records whose plain body lives in "<item>.001": e-mail, DIrov, SMS, appointments and the
// documents of kind 5.
bool hasPlainBody(const TSendRec& record)
{
    // PropertyPutContent and PropertyGetContent both ask here, so they agree on which records have
    // the extra file. A kind added to the list gets reading and writing together.
    switch (GetSRExtDocType(record)) {
    case 2: case 3: case 7: case 9: case 12: case 13: case 14: case 15:
        return true;
    default:
        return false;
    }
}

// The account for the body streams; they need it shared, and a stream without one would take the
// item's server path for a local file.
std::shared_ptr<CApiAccount> streamAccount(CApiAccount* account)
{
    // weak_from_this gives an empty pointer for an account that no shared_ptr owns, where
    // shared_from_this would throw. The returned pointer keeps the account alive while a stream
    // works with it.
    std::shared_ptr<CApiAccount> shared = account ? account->weak_from_this().lock() : nullptr;
    return shared && shared->getApiHandle() ? shared : nullptr;
}

QString bodyFilePath(const QString& itemPath)
{
    return itemPath + QStringLiteral(".001");
}

}  // namespace

// The body is loaded from the item's path through a stream; the row and its number are not used.
int32_t PropertyGetHTMLStr(CApiAccount* account, TSendRec* record, const TItemProperty&, QVariant& value)
{
    if (!isString(value))
        return ITEM_FAILED;
    value = QString();
    QString path;
    const std::shared_ptr<CApiAccount> shared = streamAccount(account);
    if (!shared || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    CApiHtmlTextStream stream(shared);
    // The record may be used without a test here, because GetItemFilePath has refused a null one.
    // The flag selects the load mode for a UTF-8 body or for an old one.
    stream.loadText(path, (record->FlagsEx() & SR_FLAGEX_UTF8_BODY) ? TEXTLOAD_HTML_FILE : TEXTLOAD_HTML_FILE_OLD, 0);
    value = stream.textValue();
    return ITEM_DONE;
}

int32_t PropertyPutContent(CApiAccount* account, TSendRec* record, const TItemProperty&, QVariant& value)
{
    if (!isString(value) || !record)
        return ITEM_FAILED;
    // This comes before the account and path are looked at, so a record without a plain body
    // reports success even where no path could be built. The record itself was tested above
    // because the check reads it.
    if (!hasPlainBody(*record))
        return ITEM_DONE;  // nothing to write for this kind of record
    QString path;
    const std::shared_ptr<CApiAccount> shared = streamAccount(account);
    if (!shared || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    // Set before writing, so that PropertyGetContent later loads the file as UTF-8. The flag is
    // shared with the HTML body, whose reading it also controls.
    record->setFlagsEx(record->FlagsEx() | SR_FLAGEX_UTF8_BODY);
    CApiPlainTextStream stream(shared);
    stream.setTextValue(value.toString());
    // The text goes to the file beside the item, not to a server property of the item, and the
    // result of the write decides between done and failed.
    return WritePlainTextStream(bodyFilePath(path), stream, true) ? ITEM_DONE : ITEM_FAILED;
}

int32_t PropertyGetContent(CApiAccount* account, TSendRec* record, const TItemProperty&, QVariant& value)
{
    if (!isString(value) || !record)
        return ITEM_FAILED;
    // Reset before the kind is tested: a record without a plain body gives an empty string and
    // success, the counterpart of the put that writes nothing.
    value = QString();
    if (!hasPlainBody(*record))
        return ITEM_DONE;
    QString path;
    const std::shared_ptr<CApiAccount> shared = streamAccount(account);
    if (!shared || !GetItemFilePath(account, record, path))
        return ITEM_FAILED;
    CApiPlainTextStream stream(shared);
    // Without the flag the file is read in the server's encoding, as the mode says; with it, as
    // the UTF-8 text PropertyPutContent marks.
    stream.loadText(bodyFilePath(path),
                    (record->FlagsEx() & SR_FLAGEX_UTF8_BODY) ? TEXTLOAD_PLAIN_UTF8 : TEXTLOAD_PLAIN_SERVER, 0);
    value = stream.textValue();
    return ITEM_DONE;
}
