#pragma once
// The named fields of an address-book entry (a field is one user field of the entry), as the editor
// and the tables that remember its row choices read and write them.
#include <QString>

#include <cstdint>

class CApiAddressItem;
class QDateTime;

namespace AddressFields {

// 0 unless the entry has a text field of that name (no regard to case): the number its text begins with.
int32_t getFieldLong(CApiAddressItem* item, const QString& name);
// The text of such a field; empty otherwise.
void getFieldString(CApiAddressItem* item, QString& out, const QString& name);
// The date of a date field of that name; the 1970 moment (no date) otherwise.
QDateTime getFieldDate(CApiAddressItem* item, const QString& name);
// Replaces the field by a date field; no date (the 1970 moment, or invalid) removes it.
void setFieldDate(CApiAddressItem* item, const QDateTime& date, const QString& name);
// A text field with the number in decimal and the flags 3 (hidden from the all-fields list).
void setFieldInt(CApiAddressItem* item, int32_t value, const QString& name);
// Replaces every field of that name (no regard to case) by a text field with the flags | 2; the
// empty text removes the field.
void setFieldString(CApiAddressItem* item, const QString& text, const QString& name, uint32_t flags = 0);

}  // namespace AddressFields
