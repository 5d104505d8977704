#pragma once
// The item property table: 45 named properties of an item, each reached by a numeric identifier and
// served by a put and a get routine over the item's property file and body file on the server.
//
// An identifier is 0xC0000000 + value type × 0x1000 + the row; the value types are the OLE
// Automation variant codes, with 0x2000 added for an array.
//
// Every routine that reaches the server names the item by its file name (tag 3 of the record)
// through the account's path expansion: that path names the item's property file and is the stem of
// its side files.
#include "QVAPI/remote/SendRec.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <span>

class CApiAccount;

// Value types of an identifier.
enum : uint32_t {
    PROPVT_I4 = 3,
    PROPVT_DATE = 7,
    PROPVT_STRING = 8,
    PROPVT_OBJECT = 9,
    PROPVT_I8 = 20,
    PROPVT_ARRAY = 0x2000,
};

// Flags of invoke: callers read with ITEMPROP_GET and write with ITEMPROP_PUT; only bit 1 counts.
enum : uint16_t {
    ITEMPROP_GET = 2,
    ITEMPROP_PUT = 4,
};

inline constexpr uint32_t kItemPropertyMark = 0xC0000000;  // the top four bits of every identifier
inline constexpr size_t kItemPropertyCount = 45;
inline constexpr int32_t kComputedProperty = -1;  // the number of a row without a stored property
// The longest string property a get routine reads; a longer size from the server fails the read.
inline constexpr int32_t kMaxItemStringProperty = 16 * 1024 * 1024;

struct TItemProperty;

// A put or get routine: the item's account, its record copy, the table row and the value. Puts take
// the value from the variant, gets set it. ITEM_DONE (0), or ITEM_FAILED (1) when refused or failed.
using ItemPropertyRoutine = int32_t (*)(CApiAccount* account, TSendRec* record, const TItemProperty& row,
                                        QVariant& value);

struct TItemProperty
{
    const char* name;
    ItemPropertyRoutine put;
    ItemPropertyRoutine get;
    int32_t number;  // in the item's property file; kComputedProperty for a computed one
    uint32_t identifier;

    constexpr uint32_t row() const { return identifier & 0xFFF; }
    constexpr uint32_t valueType() const { return (identifier >> 12) & 0xFFFF; }
};

// The table, in row order.
std::span<const TItemProperty, kItemPropertyCount> ItemPropertyTable();
// The row an identifier names: null unless its top four bits are 0xC and its row is at most 44.
// The value-type bits are not checked against the row.
const TItemProperty* FindItemProperty(uint32_t identifier);

// The item's path on the server: its file name (tag 3) through the account's path expansion. False,
// with the empty path, without account, record or file name.
bool GetItemFilePath(CApiAccount* account, TSendRec* record, QString& path);

// Routines.

// A string (the variant must hold a QString) written in DOS Latin 1 as a string property without
// its zero byte; the empty string removes the property.
int32_t PropertyPutStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
// As PropertyPutStr in UTF-8; first sets `FlagsEx` bit 12 of the record copy (it reaches the server
// when the record is written).
int32_t PropertyPutHTMLStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
// The string property (the variant must hold a QString); the empty text when it is absent.
int32_t PropertyGetStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
// A 32-bit integer (the variant must hold an integer that fits 32 bits) written as a long property;
// read back as an int, 0 when it is absent.
int32_t PropertyPutI4(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetI4(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);

// Routines whose values belong to other item classes: they do nothing; the puts of a tracking sum
// structure, of the reply/forward list and of the size answer ITEM_FAILED, the others ITEM_DONE.
int32_t PropertyPutARRStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetARRStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutIMAGEIDs(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutSUMStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetTracking(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutNil(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetRepFor(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutDate(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetDate(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetHTMLDisplay(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutExcl(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetExcl(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutAttObj(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetAttObj(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutFailure(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetSize(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutRecip(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetRecip(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);

// The body routines (item body text): "HTML" reads property 1 through an HTML text stream; "Content"
// writes and reads the plain body file "<item>.001" for the records that have one.
int32_t PropertyGetHTMLStr(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyPutContent(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
int32_t PropertyGetContent(CApiAccount* account, TSendRec* record, const TItemProperty& row, QVariant& value);
