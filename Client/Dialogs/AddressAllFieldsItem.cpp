/*
 * Converts a field between its binary record and a row whose value can be shown and edited.
 * setFieldDefinition() reads a record and getFieldDefinition() builds one, and both go by the type
 * to decide what the value holds: a QString for text, a QDateTime for dates, a number for yes/no,
 * raw bytes for the rest. hasValue() and displayText() read the value by the same scheme.
 */
#include "Client/Dialogs/AddressAllFieldsItem.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <cstring>

namespace {

constexpr int kFileTimeBytes = 8;
constexpr int kNumberBytes = 4;
// Yes/no numbers are negated in a record: -1 is yes, 0 is no, and -2 loads as 2, which is neither.
constexpr int32_t kYesNoUnsetStored = -2;

const uint8_t* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const uint8_t*>(bytes.constData());
}

bool isDateType(uint32_t type)
{
    return type == FIELDTYPE_DATE_TIME || type == FIELDTYPE_TIME || type == FIELDTYPE_DATE;
}

bool isTextType(uint32_t type)
{
    return type == FIELDTYPE_TEXT || type == FIELDTYPE_NUMBER_TEXT;
}

// The moment that stands for no date.
QDateTime noDate()
{
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

bool isNoDate(const QDateTime& date)
{
    // The first second of 1970 in UTC therefore cannot be held as a real date.
    return !date.isValid() || date.toSecsSinceEpoch() == 0;
}

// A record of the row's header and name with room for `valueBytes` bytes of value (at least the
// 74 bytes of a definition); empty when the name does not fit.
QByteArray newRecord(const CAddressAllFieldsItem& row, int valueBytes)
{
    // The last argument is 7 for a date of 8 bytes, 3 for a yes/no of 4 bytes and 0 for values
    // under 4 bytes.
    QByteArray record = QVAllocateFieldString(row.strName(), uint16_t(row.type()), valueBytes >= 4 ? valueBytes - 1 : 0);
    if (record.isEmpty())
        return record;
    auto* b = reinterpret_cast<uint8_t*>(record.data());
    // Source and flags travel in the record, so setFieldDefinition() gets them back on the next
    // load.
    wire::put16(b, tag_TFieldDef::kModeOffset, uint16_t(row.source()));
    wire::put32(b, tag_TFieldDef::kFlagsOffset, row.dwFlags());
    return record;
}

}  // namespace

void CAddressAllFieldsItem::setFieldDefinition(const FieldDefObject& record)
{
    mDwFlags = record.dwFlags();
    mStrName = record.name();
    mSource = record.wMode();
    mType = record.wType();
    const QByteArray value = record.value();
    // Cleared first, so a yes/no record with fewer than 4 value bytes leaves the row without a
    // value.
    mValueObject = QVariant();
    if (isTextType(mType)) {
        // Text ends at its first NUL, or with the value if there is none: the bytes A, B, NUL, C
        // give "AB".
        const qsizetype nul = value.indexOf('\0');
        const QByteArray text = value.left(nul < 0 ? value.size() : nul);
        mValueObject = CreateStringFromWindowsLatin(text.constData()).value_or(QString());
    } else if (isDateType(mType)) {
        // The low half comes first: the words 1 and 2 give 0x200000001. A value under 8 bytes
        // stays 0 and is read as no date.
        uint64_t fileTime = 0;
        if (value.size() >= kFileTimeBytes)
            fileTime = uint64_t(wire::u32(bytesOf(value), 0)) | (uint64_t(wire::u32(bytesOf(value), 4)) << 32);
        mValueObject = fileTime == 0 ? noDate() : DateCustom::dateWithQorvelFileTime(fileTime);
    } else if (mType == FIELDTYPE_YES_NO) {
        // Widened before the sign changes, so the smallest 32-bit number becomes 2147483648
        // without overflow.
        if (value.size() >= kNumberBytes)
            mValueObject = QVariant(-qlonglong(wire::i32(bytesOf(value), 0)));
    } else {
        // A type of another program: its bytes go back as they came.
        mValueObject = value;
    }
}

std::shared_ptr<FieldDefObject> CAddressAllFieldsItem::getFieldDefinition() const
{
    QByteArray record;
    if (isTextType(mType)) {
        const QByteArray text = mValueObject.typeId() == QMetaType::QString
                                    ? StringCustom::cStringUsingWindowsLatinEncoding(mValueObject.toString())
                                    : QByteArray();
        // One byte more for the closing NUL. The copy leaves it out, so that byte has to come
        // zeroed from QVAllocateFieldString().
        record = newRecord(*this, int(text.size()) + 1);
        if (!record.isEmpty())
            std::memcpy(record.data() + tag_TFieldDef::kValueOffset, text.constData(), size_t(text.size()));
    } else if (isDateType(mType)) {
        const QDateTime date = mValueObject.toDateTime();
        // A missing date, or a value that is no QDateTime, is written as 0 and reads back as no
        // date.
        const uint64_t fileTime =
            mValueObject.typeId() == QMetaType::QDateTime && !isNoDate(date) ? DateCustom::qorvelFileTime(date) : 0;
        record = newRecord(*this, kFileTimeBytes);
        if (!record.isEmpty()) {
            auto* b = reinterpret_cast<uint8_t*>(record.data()) + tag_TFieldDef::kValueOffset;
            wire::put32(b, 0, uint32_t(fileTime));
            wire::put32(b, 4, uint32_t(fileTime >> 32));
        }
    } else if (mType == FIELDTYPE_YES_NO) {
        bool isNumber = false;
        // A 1 becomes -1, and 2147483648 becomes the smallest 32-bit number. A value that is no
        // number or is out of range is written as -2.
        const qlonglong number = mValueObject.toLongLong(&isNumber);
        // Every stored 32-bit value, negated, writes back as it was read.
        const bool fits = isNumber && number >= -qlonglong(INT32_MAX) && number <= -qlonglong(INT32_MIN);
        record = newRecord(*this, kNumberBytes);
        if (!record.isEmpty())
            wire::put32(reinterpret_cast<uint8_t*>(record.data()), tag_TFieldDef::kValueOffset,
                        uint32_t(fits ? int32_t(-number) : kYesNoUnsetStored));
    } else {
        const QByteArray value = mValueObject.toByteArray();
        record = newRecord(*this, int(value.size()));
        if (!record.isEmpty()) {
            // The length word names what the value needs (a short value keeps the definition's 74 bytes).
            const qsizetype length = std::max<qsizetype>(record.size(), tag_TFieldDef::kValueOffset + value.size());
            record.resize(length, '\0');
            // data() is fetched again because resize() may have moved the bytes.
            wire::put16(reinterpret_cast<uint8_t*>(record.data()), tag_TFieldDef::kLengthOffset, uint16_t(length));
            std::memcpy(record.data() + tag_TFieldDef::kValueOffset, value.constData(), size_t(value.size()));
        }
    }
    // The name did not fit; CAddressAllFields::save() leaves such a row out of the field list.
    if (record.isEmpty())
        return nullptr;
    auto object = std::make_shared<FieldDefObject>();
    object->setField(std::move(record));
    return object;
}

// Stricter than the validity test in CAddressAllFields::save(): an empty date or a yes/no of 2 has
// no value here, yet still gets a record there. An empty text counts as a value.
bool CAddressAllFieldsItem::hasValue() const
{
    if (!mValueObject.isValid())
        return false;
    if (isDateType(mType))
        return !isNoDate(mValueObject.toDateTime());
    if (mType == FIELDTYPE_YES_NO) {
        const qlonglong v = mValueObject.toLongLong();
        return v == 0 || v == 1;
    }
    return true;
}

QString CAddressAllFieldsItem::displayText() const
{
    if (!mValueObject.isValid())
        return QString();
    if (isTextType(mType))
        return mValueObject.toString();
    if (isDateType(mType)) {
        const QDateTime date = mValueObject.toDateTime();
        if (isNoDate(date))
            return QString();
        const char* pattern = mType == FIELDTYPE_DATE ? "dd.MM.yyyy" : mType == FIELDTYPE_TIME ? "HH:mm:ss" : "dd.MM.yyyy HH:mm:ss";
        // Turned to local time first, so the day shown can differ from the UTC one.
        return date.toLocalTime().toString(QLatin1String(pattern));
    }
    if (mType == FIELDTYPE_YES_NO) {
        const qlonglong v = mValueObject.toLongLong();
        if (v == 1)
            return StringCustom::newWithResourceKey(QStringLiteral("IDS_YES"));
        if (v == 0)
            return StringCustom::newWithResourceKey(QStringLiteral("IDS_NO"));
    }
    // Reached by yes/no values other than 0 and 1 and by unknown types, whose cells stay blank.
    return QString();
}

bool CompareAddressAllFieldsItem(const CAddressAllFieldsItem& left, const CAddressAllFieldsItem& right)
{
    // Strictly less, as sorting needs. Capitals come before small letters, so "ZipCode" precedes
    // "eMail3".
    return QString::compare(left.strName(), right.strName(), Qt::CaseSensitive) < 0;
}
