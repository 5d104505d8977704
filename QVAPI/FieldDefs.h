#pragma once
// User-defined field records (`tag_TFieldDef`, entries of property 32868) of an archive's definition
// file or an item's property file, and the calls that read and write the whole list.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;

inline constexpr uint32_t kFieldDefProperty = 32868;
inline constexpr size_t kFieldDefSize = 74;  // the fixed part; a value record may be longer

// One field record; its first u16 is the record's whole length.
class FieldDefObject
{
public:
    FieldDefObject() = default;
    // Takes the record, replacing any earlier one.
    void setField(QByteArray record) { m_field = std::move(record); }
    const QByteArray& field() const { return m_field; }
    bool hasField() const { return !m_field.isEmpty(); }

private:
    QByteArray m_field;
};

using FieldDefList = std::vector<std::shared_ptr<FieldDefObject>>;

// Replaces `fields` by the records of property 32868 of the file; returns how many complete records
// were read before the first short or malformed one.
int32_t QVGetFieldsFromProperty(CApiAccount* account, const QString& path, FieldDefList& fields);
// Rewrites property 32868 of the file with every record of the list.
void QVWriteFieldsToProperty(CApiAccount* account, const QString& path, const FieldDefList& fields);
