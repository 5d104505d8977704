#pragma once
// The values of an address entry's line in the display-column answer (What 38, record type 34): the
// entry's send record, its address record (system record 43) and its property file.
#include <QByteArray>

#include <cstdint>

class DevStore;

namespace DevAddressLines {

// Field ids of an entry's line.
inline constexpr uint32_t kDisplayName = 0x10010000;    // the address record's tag 4, else the list line's
inline constexpr uint32_t kCategory = 0x0C1B0000;       // the category mask, 4 bytes
inline constexpr uint32_t kPreferredType = 0x04110000;  // the default address, 1 byte
inline constexpr uint32_t kAddressTagMask = 0xFFFF00FF;
inline constexpr uint32_t kAddressTag = 0x28100000;     // | tag << 8: a text of the address record
inline constexpr uint32_t kEntryTag = 0x240F0000;       // | tag << 8: a text of the send record
inline constexpr uint32_t kEntryWordMask = 0xFFFF0000;
inline constexpr uint32_t kEntryWord = 0x201F0000;      // | offset: 4 bytes of the send record
inline constexpr uint32_t kExtraAddresses = 0x38200000;  // the block of further addresses

// Kinds of the entries of the block of further addresses.
inline constexpr uint8_t kExtraMail = 0;
inline constexpr uint8_t kExtraFax = 1;

// The value of one field: a NUL-terminated text, or the bytes of a number; nothing for an unknown
// field. `addrRec` is empty for an entry without address record.
QByteArray value(DevStore& store, const QByteArray& sendRec, const QByteArray& addrRec, uint32_t field);

// The block of further addresses: u16 length of the whole block, then for the user fields "eMail3"
// (kind 0) and "FaxOther" (kind 1) of the entry's property file, when they hold a text, the kind
// byte, the text's bytes and a NUL.
QByteArray extraAddressBlock(DevStore& store, const QByteArray& sendRec);

}  // namespace DevAddressLines
