#pragma once
// User-defined fields. An archive may define named fields of its own (kept in the property file
// "archive.def" of the archive), and every item of it may carry values for them (kept in the item's
// property file). Both lists are entries of property 32868 in one record layout, `tag_TFieldDef`.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;
class CApiArchive;
struct PropertyDescriptor;
class PropertyFile;

inline constexpr uint32_t kFieldDefProperty = 32868;
inline constexpr size_t kFieldDefSize = 74;  // a definition; a value record may be longer

// The field record (packed, little-endian).
struct tag_TFieldDef
{
    static constexpr size_t kLengthOffset = 0;  // u16 wLength: the whole record's length
    static constexpr size_t kTypeOffset = 2;    // u16 wType: chosen by the users of the fields
    static constexpr size_t kModeOffset = 4;    // u16 wMode: 0 a definition, 1 a value
    static constexpr size_t kFlagsOffset = 6;   // u32 dwFlags
    static constexpr size_t kNameOffset = 10;   // char[60] szName: a server text and its terminator
    static constexpr size_t kNameSize = 60;
    static constexpr size_t kValueOffset = 70;  // the value (at least 4 bytes)
    static constexpr size_t kDefinitionSize = kFieldDefSize;
};

enum : uint16_t {
    FIELDDEF_MODE_DEFINITION = 0,
    FIELDDEF_MODE_VALUE = 1,
};

// One field record; its first u16 is the record's whole length. The accessors never read beyond the
// bytes the record holds.
class FieldDefObject
{
public:
    FieldDefObject() = default;
    // Takes the record, replacing any earlier one.
    void setField(QByteArray record) { m_field = std::move(record); }
    const QByteArray& field() const { return m_field; }
    bool hasField() const { return !m_field.isEmpty(); }

    uint16_t wLength() const;
    uint16_t wType() const;
    uint16_t wMode() const;
    uint32_t dwFlags() const;
    void setFlags(uint32_t flags);
    // The name read as a server text (up to its terminator, at most the 60 bytes of its field).
    QString name() const;
    // The value bytes: from offset 70 up to the record's length.
    QByteArray value() const;

private:
    QByteArray m_field;
};

using FieldDefList = std::vector<std::shared_ptr<FieldDefObject>>;

// Replaces `fields` by the records of property 32868 of the file; returns how many complete records
// were read before the first short or malformed one.
int32_t QVGetFieldsFromProperty(CApiAccount* account, const QString& path, FieldDefList& fields);
// Rewrites property 32868 of the file with every record of the list (records whose length word
// overstates them are left out). False when the file cannot be opened or a record was not taken whole.
bool QVWriteFieldsToProperty(CApiAccount* account, const QString& path, const FieldDefList& fields);
// Writes every record whose length word fits the record as one entry of property 32868 into the open
// property file, in order (the caller deletes the old entries first). False when one was not taken whole.
bool QVWriteFieldRecords(PropertyDescriptor* property, const FieldDefList& fields);

// New value records (`wMode` 1, `dwFlags` 0, the value area zeroed for the caller to fill).
// A text value of `valueLength` bytes and its terminator: 70 + valueLength + 1 bytes, at least 74.
// The empty record when the name does not fit its 59 bytes in code page 850 or the length does not
// fit the length word.
QByteArray QVAllocateFieldString(const QString& name, uint16_t type, int valueLength);
// A value of `valueLength` bytes: 70 + valueLength bytes, at least 74. The name is a server text
// already (NUL-terminated); the empty record as above.
QByteArray QVAllocateField(const char* name, uint16_t type, int valueLength);

// The field definitions of an archive, kept in "<archive>\archive.def".
class FieldDefArchiveArray
{
public:
    // Reads the definitions; the list stays empty when the file cannot be opened. Reading ends at the
    // first record that is not a whole 74-byte definition.
    FieldDefArchiveArray(const std::shared_ptr<CApiArchive>& archive, const std::shared_ptr<CApiAccount>& account);
    FieldDefArchiveArray(const FieldDefArchiveArray&) = delete;
    FieldDefArchiveArray& operator=(const FieldDefArchiveArray&) = delete;

    // The definition file opened in the mode (with bit 8 added); null when it cannot be opened.
    // The caller closes it (SLCloseProperty).
    PropertyFile openArchiveProperty(uint32_t mode) const;
    // The index of the first definition of that name (without regard to case), or -1.
    int findDefinition(const QString& name) const;
    // The definition of that name; a new one is appended and all are written. Null when the name does
    // not fit a definition, or when the new list could not be written (the list is then as before).
    std::shared_ptr<FieldDefObject> add(const QString& name, uint16_t type);
    // -1 removes every definition; an index below the count removes that one; the list is written
    // when something was removed. True when something was removed and written.
    bool deleteByIndex(int index);
    bool deleteByString(const QString& name);
    // Replaces every definition by the list and writes it in one go. False when it could not be
    // written (the definitions are then as before).
    bool replaceDefinitions(const FieldDefList& definitions);
    // A new definition record (74 bytes) of the name and type; null when the name does not fit.
    static std::shared_ptr<FieldDefObject> newDefinition(const QString& name, uint16_t type);
    // Replaces the definitions of the file by the list. False when the file cannot be opened or a
    // record was not taken whole.
    bool writeDefinitions();
    int count() const { return int(mElements.size()); }
    const FieldDefList& elements() const { return mElements; }

private:
    std::shared_ptr<CApiAccount> mAccount;
    std::shared_ptr<CApiArchive> mArchive;
    FieldDefList mElements;
};

// The field values of an item, read from its property file on first use.
class CFieldsHolder
{
public:
    // An empty file name: nothing is ever read or written.
    CFieldsHolder(const std::shared_ptr<CApiAccount>& account, const QString& file);
    CFieldsHolder(const CFieldsHolder&) = delete;
    CFieldsHolder& operator=(const CFieldsHolder&) = delete;

    // Reads the values once.
    void load();
    int count();
    // The field at the index (without loading); null beyond the list.
    std::shared_ptr<FieldDefObject> fieldAtIndex(int index) const;
    // Appends; the object's index.
    int add(const std::shared_ptr<FieldDefObject>& field);
    void removeAtIndex(int index);
    // The index of the first field of that name (without regard to case), or -1.
    int findField(const QString& name);
    // Puts the field in the place of the one with its name. False when there is none (nothing
    // changes) or when writing was asked for and failed.
    bool replace(const std::shared_ptr<FieldDefObject>& field, bool write);
    // Writes the whole list into the file. True when written (or when there is no file); the holder
    // stays dirty when the write failed.
    bool writeFields();
    // Writes every record into the open property file (the caller opens and closes it); the stored
    // values become the list's. False when a record was not taken whole (the holder stays dirty).
    bool writeFields(PropertyDescriptor* property);
    bool isDirty() const { return m_fDirty; }
    const FieldDefList& fieldDefs() const { return m_arDefs; }
    // The file stays the one given at creation.
    void setFileName(const QString&) {}

private:
    std::shared_ptr<CApiAccount> mAccount;
    FieldDefList m_arDefs;
    QString m_strFile;
    bool m_fDirty = false;
    bool m_fLoaded = false;
};
