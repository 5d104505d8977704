#pragma once
// Address-list properties of a job's or an item's property file (the To, Cc and Bcc lists as CR LF
// lines of DOS Latin 1 text) and the property writes the sending and saving of mail share.
//
// An address with a display name is written as `"Name" <address>`, one without as the bare address.
// Short names (three characters or fewer and no "@", such as a user's initials) are resolved by the
// server in batches of ten and written as the server answers them.
#include "QVAPI/remote/PropertyNumbers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

class CApiAddress;
class CApiAddresses;
class CApiHandle;
struct PropertyDescriptor;

// The request the short names of one batch are resolved with.
inline constexpr uint32_t kShortNameRequest = 205;
inline constexpr uint32_t kShortNameBufferSize = 512;
inline constexpr int kShortNameBatch = 10;

// A property with the address's e-mail address (DOS Latin 1); a null address deletes the property; an
// address without e-mail address changes nothing. False when a write failed.
bool WriteAddressProperty(CApiHandle* handle, PropertyDescriptor* property, uint32_t number, const CApiAddress* address);
// Replaces the property by the list's lines; a null list changes nothing. False when a write failed.
bool WriteAddressProperties(CApiHandle* handle, PropertyDescriptor* property, uint32_t number, CApiAddresses* list);

// The text without line breaks and NULs: a value that goes into one command line or one address
// line would otherwise start a line of its own.
QString oneLine(QString text);
// A value for a job line: one line without a leading "@@", so that it cannot start a command of its
// own.
QString jobLineValue(const QString& text);

namespace MailProperties {
// Replaces the property by the bytes (an empty value deletes it). False when the server did not take
// every byte.
bool write(PropertyDescriptor* property, uint32_t number, uint16_t type, QByteArrayView bytes);
// A 32-bit property (type 1).
bool writeLong(PropertyDescriptor* property, uint32_t number, int32_t value);
}  // namespace MailProperties
