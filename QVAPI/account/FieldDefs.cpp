/*
 * Builds, reads and writes field records: binary values of varying size, kept one after another
 * under a single property of a file. A length word in each record's header says where it ends, and
 * both directions check it before using it. FieldDefArchiveArray reads an archive's definitions at
 * construction and writes them back on each change, while CFieldsHolder reads a file's fields on
 * first need and writes them only when asked. Both replace the stored values as a whole: the
 * property is deleted, then QVWriteFieldRecords writes the current list.
 */
#include "QVAPI/account/FieldDefs.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <cstring>

namespace {

constexpr uint32_t kOpenArchiveDefinitions = 8;  // added to the mode of every open of "archive.def"
constexpr size_t kMaxRecordLength = 0xFFFF;

const uint8_t* bytesOf(const QByteArray& record)
{
    return reinterpret_cast<const uint8_t*>(record.constData());
}

// A record too short to hold the word gives 0, which is below kFieldDefSize and so fails the
// checks made before writing and while reading.
uint16_t lengthWord(const QByteArray& record)
{
    return record.size() >= 2 ? wire::u16(bytesOf(record), tag_TFieldDef::kLengthOffset) : 0;
}

// A record's length word must name at least the fixed part and no more than the record holds;
// otherwise writing it would send bytes from beyond it.
bool writable(const QByteArray& record)
{
    // A length word of 80 in a 74-byte record is refused; a word of 74 in an 80-byte record
    // passes, and only the first 74 bytes are sent.
    const uint16_t length = lengthWord(record);
    return length >= kFieldDefSize && length <= record.size();
}

// A zeroed record of the length with its header and the name's bytes (at most 59 and a terminator).
QByteArray newRecord(const QByteArray& name, uint16_t type, uint16_t mode, size_t length)
{
    // The name must leave room for its terminator, and the length must fit the 16-bit length word.
    // A refusal gives an empty record, which hasField and the size checks of the callers have to
    // catch.
    if (size_t(name.size()) >= tag_TFieldDef::kNameSize || length < kFieldDefSize || length > kMaxRecordLength)
        return {};
    QByteArray record(qsizetype(length), '\0');
    auto* b = reinterpret_cast<uint8_t*>(record.data());
    wire::put16(b, tag_TFieldDef::kLengthOffset, uint16_t(length));
    wire::put16(b, tag_TFieldDef::kTypeOffset, type);
    wire::put16(b, tag_TFieldDef::kModeOffset, mode);
    wire::put32(b, tag_TFieldDef::kFlagsOffset, 0);
    // The terminator is not copied: the record is zeroed and the name is shorter than its field,
    // so a zero already follows it.
    std::memcpy(b + tag_TFieldDef::kNameOffset, name.constData(), size_t(name.size()));
    return record;
}

// The name in code page 850 when it fits the name field with its terminator; null otherwise.
QByteArray serverName(const QString& name)
{
    char buffer[tag_TFieldDef::kNameSize];
    if (!StringCustom::getCStringUsingDOSLatinEncoding(name, buffer, sizeof buffer))
        return QByteArray();
    // An array built from the buffer is not null even when it is empty, so callers can tell a
    // refused name by isNull alone.
    return QByteArray(buffer);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Adds the records to the property without removing what is there, so callers delete the old
// values first. Null entries and entries without a writable record are skipped and do not make the
// result false. A failed write does, but the records after it are still tried. An empty list gives
// true.
bool QVWriteFieldRecords(PropertyDescriptor* property, const FieldDefList& fields)
{
    bool complete = true;
    int32_t continuation = 0;
    for (const auto& object : fields) {
        if (!object || !object->hasField())
            continue;
        const QByteArray& record = object->field();
        if (!writable(record))
            continue;
        const uint16_t length = lengthWord(record);
        if (SLWriteProperty(property, kFieldDefProperty, PROPTYPE_BINARY, record.constData(), length, &continuation, 0)
            != int32_t(length))
            complete = false;
    }
    return complete;
}

// ---------------------------------------------------------------------------------------------------
// FieldDefObject

uint16_t FieldDefObject::wLength() const
{
    return lengthWord(m_field);
}

// This getter and the two after it test that the record reaches the end of their own field, so an
// empty or cut record answers 0 instead of being read past its end.
uint16_t FieldDefObject::wType() const
{
    return m_field.size() >= 4 ? wire::u16(bytesOf(m_field), tag_TFieldDef::kTypeOffset) : 0;
}

uint16_t FieldDefObject::wMode() const
{
    return m_field.size() >= 6 ? wire::u16(bytesOf(m_field), tag_TFieldDef::kModeOffset) : 0;
}

uint32_t FieldDefObject::dwFlags() const
{
    return m_field.size() >= 10 ? wire::u32(bytesOf(m_field), tag_TFieldDef::kFlagsOffset) : 0;
}

// Changes the record in place; one too short to hold the flags is left as it is, without a sign to
// the caller.
void FieldDefObject::setFlags(uint32_t flags)
{
    if (m_field.size() >= 10)
        wire::put32(reinterpret_cast<uint8_t*>(m_field.data()), tag_TFieldDef::kFlagsOffset, flags);
}

QString FieldDefObject::name() const
{
    if (size_t(m_field.size()) <= tag_TFieldDef::kNameOffset)
        return QString();
    const size_t room = std::min<size_t>(tag_TFieldDef::kNameSize, size_t(m_field.size()) - tag_TFieldDef::kNameOffset);
    const char* start = m_field.constData() + tag_TFieldDef::kNameOffset;
    // The search stops at the end of the name field or of the record, whichever comes first, so a
    // name without a terminator is taken at the full width available.
    const void* nul = std::memchr(start, 0, room);
    const QByteArray bytes(start, nul ? static_cast<const char*>(nul) - start : qsizetype(room));
    QString text;
    ConvertDOSLatinUTF8(bytes.constData(), text);
    return text;
}

QByteArray FieldDefObject::value() const
{
    // The smaller of the length word and the bytes really held bounds the value, so a length word
    // that is too large cannot reach beyond the record.
    const size_t end = std::min<size_t>(wLength(), size_t(m_field.size()));
    if (end <= tag_TFieldDef::kValueOffset)
        return QByteArray();
    return m_field.mid(qsizetype(tag_TFieldDef::kValueOffset), qsizetype(end - tag_TFieldDef::kValueOffset));
}

// ---------------------------------------------------------------------------------------------------
// Property 32868 of a file

int32_t QVGetFieldsFromProperty(CApiAccount* account, const QString& path, FieldDefList& fields)
{
    // Emptied before the checks, so that after a failure the caller does not go on with the former
    // list.
    fields.clear();
    if (!account || !account->getApiHandle())
        return 0;
    const PropertyFile property(account->getApiHandle().get(), path, PROPOPEN_READ);
    if (!property)
        return 0;
    int32_t continuation = 0;
    for (;;) {
        QByteArray record(kFieldDefSize, '\0');
        if (SLReadProperty(property.get(), kFieldDefProperty, record.data(), kFieldDefSize, &continuation, 0)
            != int32_t(kFieldDefSize))
            break;
        const uint16_t length = lengthWord(record);
        if (length < kFieldDefSize)
            break;
        // Only the fixed part tells the full length, hence two reads: a length word of 100 asks
        // for 26 more bytes, placed right behind the first 74. If they do not all arrive, this
        // record is dropped and the ones before it are kept.
        if (length > kFieldDefSize) {
            record.resize(length);
            const uint32_t rest = length - uint32_t(kFieldDefSize);
            if (SLReadProperty(property.get(), kFieldDefProperty, record.data() + kFieldDefSize, rest, &continuation, 0)
                != int32_t(rest))
                break;
        }
        auto object = std::make_shared<FieldDefObject>();
        object->setField(std::move(record));
        fields.push_back(std::move(object));
    }
    return int32_t(fields.size());
}

bool QVWriteFieldsToProperty(CApiAccount* account, const QString& path, const FieldDefList& fields)
{
    if (!account || !account->getApiHandle())
        return false;
    PropertyFile property(account->getApiHandle().get(), path, PROPOPEN_WRITE);
    if (!property)
        return false;
    SLDeleteProperty(property.get(), kFieldDefProperty);
    const bool complete = QVWriteFieldRecords(property.get(), fields);
    // The close comes first in the condition so that it also runs after an incomplete write; a
    // failed close makes the result false as well.
    return property.close() && complete;
}

QByteArray QVAllocateFieldString(const QString& name, uint16_t type, int valueLength)
{
    if (valueLength < 0)
        return {};
    const QByteArray bytes = serverName(name);
    if (bytes.isNull())
        return {};
    // One byte more than valueLength is reserved for the text's terminator: 10 characters take 11
    // bytes behind the value offset. Lengths below 3 get the plain fixed-size record.
    const size_t length = valueLength >= 3 ? tag_TFieldDef::kValueOffset + size_t(valueLength) + 1 : kFieldDefSize;
    return newRecord(bytes, type, FIELDDEF_MODE_VALUE, length);
}

QByteArray QVAllocateField(const char* name, uint16_t type, int valueLength)
{
    if (valueLength < 0)
        return {};
    const QByteArray bytes(name ? name : "");
    // No terminator is added here, so the limit is 4 rather than 3. The name's bytes are used as
    // given, without conversion, and a null name becomes an empty one.
    const size_t length = valueLength >= 4 ? tag_TFieldDef::kValueOffset + size_t(valueLength) : kFieldDefSize;
    return newRecord(bytes, type, FIELDDEF_MODE_VALUE, length);
}

// ---------------------------------------------------------------------------------------------------
// FieldDefArchiveArray

FieldDefArchiveArray::FieldDefArchiveArray(const std::shared_ptr<CApiArchive>& archive,
                                           const std::shared_ptr<CApiAccount>& account)
    : mAccount(account), mArchive(archive)
{
    const PropertyFile property = openArchiveProperty(PROPOPEN_READ);
    if (!property)
        return;
    int32_t continuation = 0;
    for (;;) {
        QByteArray record(kFieldDefSize, '\0');
        if (SLReadProperty(property.get(), kFieldDefProperty, record.data(), kFieldDefSize, &continuation, 0)
            != int32_t(kFieldDefSize))
            break;
        // A definition is 74 bytes whole; any other length word means the entries behind it cannot
        // be found either.
        if (lengthWord(record) != kFieldDefSize)
            break;
        auto object = std::make_shared<FieldDefObject>();
        object->setField(std::move(record));
        mElements.push_back(std::move(object));
    }
}

PropertyFile FieldDefArchiveArray::openArchiveProperty(uint32_t mode) const
{
    if (!mAccount || !mAccount->getApiHandle() || !mArchive)
        return {};
    const QString archivePath = mArchive->archivePath();
    QString path = archivePath;
    // The path already holds the archive path at this point, so it stays usable if the call does
    // not change it.
    mAccount->checkMakeLocalPath(&archivePath, path);
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    path += QStringLiteral("archive.def");
    return PropertyFile(mAccount->getApiHandle().get(), path, mode | kOpenArchiveDefinitions);
}

int FieldDefArchiveArray::findDefinition(const QString& name) const
{
    for (size_t i = 0; i < mElements.size(); ++i)
        if (mElements[i] && sameName(mElements[i]->name(), name))
            return int(i);
    return -1;
}

std::shared_ptr<FieldDefObject> FieldDefArchiveArray::add(const QString& name, uint16_t type)
{
    // Names are compared without regard to case. A definition that exists is returned with the
    // type it has, whatever type was asked for, and nothing is written.
    const int existing = findDefinition(name);
    if (existing >= 0)
        return mElements[size_t(existing)];
    // A name longer than its field is refused rather than cut, so that it never matches another one.
    const QByteArray bytes = serverName(name);
    if (bytes.isNull())
        return nullptr;
    auto object = std::make_shared<FieldDefObject>();
    object->setField(newRecord(bytes, type, FIELDDEF_MODE_DEFINITION, kFieldDefSize));
    mElements.push_back(object);
    if (!writeDefinitions()) {
        // Takes the new entry out again, so that the list does not show a definition whose write
        // failed.
        mElements.pop_back();
        return nullptr;
    }
    return object;
}

bool FieldDefArchiveArray::deleteByIndex(int index)
{
    // An index of -1 stands for the whole list; on an empty list it answers false without a write.
    if (index == -1) {
        if (mElements.empty())
            return false;
        mElements.clear();
        return writeDefinitions();
    }
    if (index < 0 || size_t(index) >= mElements.size())
        return false;
    mElements.erase(mElements.begin() + index);
    return writeDefinitions();
}

bool FieldDefArchiveArray::deleteByString(const QString& name)
{
    const int index = findDefinition(name);
    // The test for a found index must stay: findDefinition answers -1 for an unknown name, and
    // deleteByIndex would take that as the order to delete everything.
    return index >= 0 && deleteByIndex(index);
}

bool FieldDefArchiveArray::replaceDefinitions(const FieldDefList& definitions)
{
    // The former list is kept aside until the write has succeeded, and put back if it fails.
    FieldDefList previous = std::move(mElements);
    mElements = definitions;
    if (writeDefinitions())
        return true;
    mElements = std::move(previous);
    return false;
}

// Only builds the record: it neither looks for an existing definition of that name nor lists or
// writes the new one, as add does.
std::shared_ptr<FieldDefObject> FieldDefArchiveArray::newDefinition(const QString& name, uint16_t type)
{
    const QByteArray bytes = serverName(name);
    if (bytes.isNull())
        return nullptr;
    auto object = std::make_shared<FieldDefObject>();
    object->setField(newRecord(bytes, type, FIELDDEF_MODE_DEFINITION, kFieldDefSize));
    return object;
}

// Writes mElements as it stands, so callers change the list first and then call this.
bool FieldDefArchiveArray::writeDefinitions()
{
    PropertyFile property = openArchiveProperty(PROPOPEN_WRITE);
    if (!property)
        return false;
    SLDeleteProperty(property.get(), kFieldDefProperty);
    const bool complete = QVWriteFieldRecords(property.get(), mElements);
    return property.close() && complete;
}

// ---------------------------------------------------------------------------------------------------
// CFieldsHolder

CFieldsHolder::CFieldsHolder(const std::shared_ptr<CApiAccount>& account, const QString& file)
    : mAccount(account), m_strFile(file.isNull() ? QStringLiteral("") : file)
{
}

void CFieldsHolder::load()
{
    if (m_fLoaded)
        return;
    // Set before the read, so a file that cannot be read is tried once and then counts as having
    // no fields.
    m_fLoaded = true;
    if (!m_strFile.isEmpty())
        QVGetFieldsFromProperty(mAccount.get(), m_strFile, m_arDefs);
}

int CFieldsHolder::count()
{
    load();
    return int(m_arDefs.size());
}

// Being const, this does not load the fields: until count, findField or another loading call has
// run, it finds only an empty list and returns null.
std::shared_ptr<FieldDefObject> CFieldsHolder::fieldAtIndex(int index) const
{
    if (index < 0 || size_t(index) >= m_arDefs.size())
        return nullptr;
    return m_arDefs[size_t(index)];
}

// Returns the new entry's index. The name is not checked against the list, so duplicates are
// possible, and findField then finds the first.
int CFieldsHolder::add(const std::shared_ptr<FieldDefObject>& field)
{
    load();
    m_fDirty = true;
    m_arDefs.push_back(field);
    return int(m_arDefs.size() - 1);
}

void CFieldsHolder::removeAtIndex(int index)
{
    load();
    if (index < 0 || size_t(index) >= m_arDefs.size())
        return;
    m_fDirty = true;
    // Indexes behind the removed entry move down by one, so those a caller kept are no longer
    // valid.
    m_arDefs.erase(m_arDefs.begin() + index);
}

int CFieldsHolder::findField(const QString& name)
{
    load();
    for (size_t i = 0; i < m_arDefs.size(); ++i)
        if (m_arDefs[i] && sameName(m_arDefs[i]->name(), name))
            return int(i);
    return -1;
}

bool CFieldsHolder::replace(const std::shared_ptr<FieldDefObject>& field, bool write)
{
    if (!field)
        return false;
    // The new field's own name selects the entry to replace, and findField also loads the list
    // first. An unknown name is refused, not added.
    const int index = findField(field->name());
    if (index < 0)
        return false;
    m_arDefs[size_t(index)] = field;
    m_fDirty = true;
    return !write || writeFields();
}

bool CFieldsHolder::writeFields()
{
    // Without a file there is nothing to write, which counts as success; the dirty mark stays set.
    if (m_strFile.isEmpty())
        return true;
    // Writing replaces all stored values, so a list not yet loaded must be read first, or an
    // untouched holder would write back an empty one.
    load();
    if (!QVWriteFieldsToProperty(mAccount.get(), m_strFile, m_arDefs))
        return false;
    m_fDirty = false;
    return true;
}

bool CFieldsHolder::writeFields(PropertyDescriptor* property)
{
    if (!property)
        return false;
    // The stored values become exactly the list's, also when fewer fields are left than were stored.
    SLDeleteProperty(property, kFieldDefProperty);
    // The dirty mark is cleared only after a complete write. The property stays open, since
    // closing it is left to the caller.
    if (!QVWriteFieldRecords(property, m_arDefs))
        return false;
    m_fDirty = false;
    return true;
}
