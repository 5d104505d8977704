#pragma once
// One row of the address editor's all-fields list: a field's name, type, source, flags and value,
// and the field record (property 32868) it is read from and written as. The value is a text for text
// and number fields, a date for the date and time fields, a number for yes/no fields (1 yes, 0 no,
// anything else unset) and the record's own value bytes for a type this program does not know, so
// that such a field is written back as it came.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class FieldDefObject;

class CAddressAllFieldsItem
{
public:
    // Bits of `dwFlags`.
    static constexpr uint32_t kHidden = 0x1;
    static constexpr uint32_t kStandard = 0x2;
    static constexpr uint32_t kBuiltIn = 0x4;
    // Sources: a field the archive defines for all its entries, and one of this entry only.
    static constexpr uint32_t kSourceArchive = 0;
    static constexpr uint32_t kSourceRecord = 1;

    // Type 0, source 1, flags 0, no value, an empty name.
    CAddressAllFieldsItem() = default;

    // Takes over type, name, flags, value and source of the other row.
    void reinitWithItem(const CAddressAllFieldsItem& other) { *this = other; }

    // Reads flags, name, source, type and value of a field record; the value is bounded by the bytes
    // the record holds (a short value reads as none).
    void setFieldDefinition(const FieldDefObject& record);
    // A new field record of the row; null when the name does not fit a record.
    std::shared_ptr<FieldDefObject> getFieldDefinition() const;

    // The text the value column shows ("dd.MM.yyyy" dates, the yes/no texts, empty for no value).
    QString displayText() const;
    // Whether the row holds a value of its type (an unset yes/no and the empty date hold none).
    bool hasValue() const;

    const QString& strName() const { return mStrName; }
    void setStrName(const QString& name) { mStrName = name; }
    uint32_t type() const { return mType; }
    void setType(uint32_t type) { mType = type; }
    uint32_t source() const { return mSource; }
    void setSource(uint32_t source) { mSource = source; }
    uint32_t dwFlags() const { return mDwFlags; }
    void setDwFlags(uint32_t flags) { mDwFlags = flags; }
    const QVariant& valueObject() const { return mValueObject; }
    void setValueObject(const QVariant& value) { mValueObject = value; }

    bool operator==(const CAddressAllFieldsItem& other) const = default;

private:
    QString mStrName;
    uint32_t mType = 0;
    uint32_t mSource = kSourceRecord;
    uint32_t mDwFlags = 0;
    QVariant mValueObject;
};

using AddressAllFieldsItemPtr = std::shared_ptr<CAddressAllFieldsItem>;

// The order of the list: the names compared literally, with regard to case (upper case first).
bool CompareAddressAllFieldsItem(const CAddressAllFieldsItem& left, const CAddressAllFieldsItem& right);
