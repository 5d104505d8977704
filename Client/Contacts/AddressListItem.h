#pragma once
// One row of the address book dialog's lists: an address entry, a user of the server or a folder,
// with its kind, its recipient mark (To, Cc, Bcc in the recipient list), the name and address it
// shows and a byte of state: whether the row's entry has several usable addresses and is unfolded
// into one row per address.
//
// The selection type of a list (the message type of the editor that opened the dialog) decides which
// addresses of an entry count and which one a row shows.
#include "QVAPI/items/AddressList.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiAddress;

// Row kinds.
enum AddressRowKind : uint32_t {
    ADDRROW_LOCAL_USER = 0,
    ADDRROW_FOLDER = 1,
    ADDRROW_ENTRY = 2,
    ADDRROW_PARENT_FOLDER = 3,
};

// Bits of a row's state.
enum : uint8_t {
    ADDRROW_TESTED = 0x01,    // the multiple-address test was made
    ADDRROW_MULTIPLE = 0x02,  // two or more usable addresses: the row can be unfolded
    ADDRROW_UNFOLDED = 0x04,  // the row's address rows follow it
    ADDRROW_ADDRESS = 0x10,   // one address of an unfolded entry
};

// Recipient marks.
enum : uint32_t {
    ADDRMARK_NONE = 0,
    ADDRMARK_TO = 1,
    ADDRMARK_CC = 2,
    ADDRMARK_BCC = 3,
};

namespace AddressSelectionType {

// The availability bits of an address that count for the selection type: e-mail (0x01, 0x02) for
// 0, 1 and 102, fax (0x04, 0x08) for 0 and 2, SMS (0x10) for 0 and 4, the phone (0x20) for 3.
uint8_t availabilityMask(int32_t selectionType);
// How many of the address's usable addresses count for the selection type.
int usableAddressCount(CApiAddress& address, int32_t selectionType);
// Whether an address type (0 e-mail, 1 fax, 2 DIrov, 3 SMS) counts for the selection type.
bool checkAddressType(int32_t addressType, int32_t selectionType);
// The address a row of an entry shows for the selection type; empty for an unknown type.
QString addressFor(CApiAddress& address, int32_t selectionType);

}  // namespace AddressSelectionType

class CAddressListItem
{
public:
    // Kind 2, mark 0, flags 0, no object, empty texts.
    CAddressListItem() = default;

    // An address (a user of the server too) or a folder; any other object leaves the row as it is.
    void initializeWithAddress(const CApiAddressElement& object, uint32_t mark, uint32_t kind, int32_t selectionType);

    const QString& strName() const { return m_strName; }
    const QString& strShowName() const { return m_strShowName; }
    const QString& strAddress() const { return m_strAddress; }
    void setShowName(const QString& text) { m_strShowName = text; }
    void setAddress(const QString& text) { m_strAddress = text; }
    const CApiAddressElement& objectValue() const { return m_pObjectValue; }
    void setObjectValue(const CApiAddressElement& object) { m_pObjectValue = object; }
    uint32_t sendFlag() const { return m_SendFlag; }
    void setSendFlag(uint32_t mark) { m_SendFlag = mark; }
    uint8_t flags() const { return m_Flags; }
    void setFlags(uint8_t flags) { m_Flags = flags; }
    bool hasFlag(uint8_t bit) const { return m_Flags & bit; }
    void addFlags(uint8_t bits) { m_Flags |= bits; }
    void clearFlags(uint8_t bits) { m_Flags &= uint8_t(~bits); }
    uint32_t type() const { return m_type; }
    void setType(uint32_t kind) { m_type = kind; }

    // The row's name with its address: "name <address>", or "name eMail:<address>" (the address's
    // send type) for selection type 0.
    QString nameWithAddress(int32_t selectionType) const;

    // The multiple-address test: made once; sets ADDRROW_MULTIPLE for an entry with two or more
    // usable addresses for the selection type.
    static void checkMultipleAddressesAtItem(CAddressListItem& row, int32_t selectionType);

private:
    QString m_strName;
    QString m_strShowName;
    QString m_strAddress;
    CApiAddressElement m_pObjectValue;
    uint32_t m_SendFlag = ADDRMARK_NONE;
    uint8_t m_Flags = 0;
    uint32_t m_type = ADDRROW_ENTRY;
};

using AddressListItemPtr = std::shared_ptr<CAddressListItem>;

// Whether two rows stand for the same stored entry: the same record number in the same folder. An
// address that was never stored is the same as no other.
bool isSameEntry(const CAddressListItem& a, const CAddressListItem& b);
