/*
 * Keeps client settings in PreferencesStore. The section functions turn section, key and an
 * optional server into a SectionKey and pass it to shared readers and writers; a name that cannot
 * be converted becomes an empty optional, which reads as a missing value and writes nothing.
 * Settings keeps the profile list and the index of the last used one in a second domain, for any
 * host, with profiles archived as byte arrays. g_listLock is held by the two functions that store
 * the list; g_workingLock guards the in-memory last working server.
 */
#include "QVAPI/foundation/ProfileStore.h"

#include "Platform/PreferencesStore.h"

#include <QStringDecoder>

#include <limits>
#include <mutex>
#include <optional>

using PreferencesStore::Host;

namespace {

const QString kSectionDomainPrefix = QStringLiteral("com.pelquin.Qorvel.qz-Client.");
const QString kListDomain = QStringLiteral("com.pelquin.Qorvel.qz-Client");
const QString kServerList = QStringLiteral("Serverlist");
const QString kServerLast = QStringLiteral("Serverlast");

std::mutex g_listLock;
std::mutex g_workingLock;
std::shared_ptr<ServerEntry> g_lastWorkingServer;

std::optional<QString> textOf(const char* utf8)
{
    if (!utf8)
        return std::nullopt;
    // A byte order mark stays a character of the name, so that two names never meet in one key.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The view ends at the first NUL. Invalid bytes must fail here, because replacement characters
    // could turn two different names into one key.
    QString text = decoder.decode(QByteArrayView(utf8));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct SectionKey
{
    QString domain;
    QString key;
};

std::optional<SectionKey> sectionKey(const char* section, const char* key)
{
    const std::optional<QString> sectionText = textOf(section);
    const std::optional<QString> keyText = textOf(key);
    if (!sectionText || !keyText)
        return std::nullopt;
    return SectionKey{kSectionDomainPrefix + *sectionText, *keyText};
}

std::optional<SectionKey> serverKey(const char* section, const QString& server, const char* key)
{
    std::optional<SectionKey> where = sectionKey(section, key);
    // Server alpha and key Port give alpha\Port. An empty server name that is not null passes and
    // gives \Port.
    if (!where || server.isNull())
        return std::nullopt;
    where->key = server + u'\\' + where->key;
    return where;
}

QVariant readValue(const std::optional<SectionKey>& where)
{
    // An invalid QVariant stands for both a bad key and a missing value, so the typed readers fall
    // back the same way.
    return where ? PreferencesStore::copyValue(where->key, where->domain, Host::Current) : QVariant();
}

void writeValue(const std::optional<SectionKey>& where, const QVariant& value)
{
    if (!where)
        return;
    // A failure to set or to synchronize is only logged, since the Write functions return nothing.
    if (!PreferencesStore::setValue(where->key, value, where->domain, Host::Current)
        || !PreferencesStore::synchronize(where->domain, Host::Current))
        qWarning("Preference %s of %s not stored", qPrintable(where->key), qPrintable(where->domain));
}

int32_t readInt32(const std::optional<SectionKey>& where, int32_t defaultValue)
{
    const QVariant value = readValue(where);
    // Only qlonglong is accepted, the type the Int32 writers store. A number outside 32 bits gives
    // the default instead of being cut: 4294967297 does not read as 1.
    if (value.typeId() != QMetaType::LongLong)
        return defaultValue;
    const qlonglong n = value.toLongLong();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return int32_t(n);
}

void readString(const std::optional<SectionKey>& where, const QString& defaultValue, QString& out)
{
    out = defaultValue;
    const QVariant value = readValue(where);
    // A stored empty string counts as missing, so writing one brings the default back on the next
    // read.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        out = value.toString();
}

void writeString(const std::optional<SectionKey>& where, const QString& value)
{
    // The text is stored as the C string of its UTF-8 form: it ends at the first NUL.
    QByteArray utf8 = value.toUtf8();
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0)
        utf8.truncate(nul);
    writeValue(where, QString::fromUtf8(utf8));
}

QVariantList storedList()
{
    // A missing value or one of another type reads as an empty list, so the next setLastServer
    // starts a new one.
    const QVariant list = Settings::copyObjectValueForKey(kServerList);
    return list.typeId() == QMetaType::QVariantList ? list.toList() : QVariantList();
}

std::unique_ptr<ServerEntry> decodeElement(const QVariant& element)
{
    if (element.typeId() != QMetaType::QByteArray)
        return nullptr;
    return ServerEntry::newDecodeServerEntry(element.toByteArray());
}

}  // namespace

int32_t GetProfileInt32(const char* section, const char* key, int32_t defaultValue)
{
    return readInt32(sectionKey(section, key), defaultValue);
}

void WriteProfileInt32(const char* section, const char* key, int32_t value)
{
    writeValue(sectionKey(section, key), qlonglong(value));
}

void GetProfileString(const char* section, const char* key, const QString& defaultValue, QString& out)
{
    readString(sectionKey(section, key), defaultValue, out);
}

void WriteProfileString(const char* section, const char* key, const QString& value)
{
    writeString(sectionKey(section, key), value);
}

void GetProfileBinary(const char* section, const char* key, QByteArray& out)
{
    out.clear();
    const QVariant value = readValue(sectionKey(section, key));
    if (value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty())
        out.append(value.toByteArray());
}

void WriteProfileBinary(const char* section, const char* key, const QByteArray& value)
{
    writeValue(sectionKey(section, key), value);
}

bool ExistsProfileValue(const char* section, const char* key)
{
    // The type is not looked at, so a typed read of the same key can still give its default.
    return readValue(sectionKey(section, key)).isValid();
}

int32_t GetServerProfileInt32(const char* section, const QString& server, const char* key, int32_t defaultValue)
{
    return readInt32(serverKey(section, server, key), defaultValue);
}

void WriteServerProfileInt32(const char* section, const QString& server, const char* key, int32_t value)
{
    writeValue(serverKey(section, server, key), qlonglong(value));
}

void GetServerProfileString(const char* section, const QString& server, const char* key,
                            const QString& defaultValue, QString& out)
{
    readString(serverKey(section, server, key), defaultValue, out);
}

void WriteServerProfileString(const char* section, const QString& server, const char* key, const QString& value)
{
    writeString(serverKey(section, server, key), value);
}

bool LoginCredentialExists()
{
    const std::unique_ptr<ServerEntry> last = Settings::copyLastServer();
    return last && !last->getServer().isEmpty();
}

bool Settings::setObjectValue(const QVariant& value, const QString& key)
{
    return PreferencesStore::setValue(key, value, kListDomain, Host::Any)
        && PreferencesStore::synchronize(kListDomain, Host::Any);
}

QVariant Settings::copyObjectValueForKey(const QString& key)
{
    return PreferencesStore::copyValue(key, kListDomain, Host::Any);
}

bool Settings::setNumberValue(qint64 number, const QString& key)
{
    // Stored as qlonglong, the type copyLastServer checks for before it uses the index.
    return setObjectValue(QVariant(qlonglong(number)), key);
}

QVariant Settings::copyNumberForKey(const QString& key)
{
    return copyObjectValueForKey(key);
}

bool Settings::setLastServer(const ServerEntry* entry)
{
    if (!entry)
        return false;
    // Archived before the list is read, so a profile that cannot be archived changes nothing.
    const QByteArray archive = entry->newEncodeServerEntry();
    if (archive.isNull())
        return false;
    // The lock covers reading, changing and storing the list; without it two threads could each
    // store a list that lacks the other's profile.
    std::lock_guard<std::mutex> guard(g_listLock);
    QVariantList list = storedList();
    const QString& name = entry->getServer();
    qsizetype index = -1;
    // A profile without a server name matches none.
    for (qsizetype i = 0; !name.isNull() && i < list.size(); ++i) {
        const std::unique_ptr<ServerEntry> stored = decodeElement(list[i]);
        if (stored && !stored->getServer().isNull() && stored->getServer() == name) {
            index = i;
            break;
        }
    }
    // With A, B and C stored, saving B replaces index 1 and saving D appends it at index 3;
    // "Serverlast" gets that index.
    if (index >= 0) {
        list[index] = archive;
    } else {
        index = list.size();
        list.append(archive);
    }
    // This result is not part of the return value, which speaks for the list; copyLastServer copes
    // with an index that is missing or out of range.
    setNumberValue(index, kServerLast);
    return setObjectValue(list, kServerList);
}

std::unique_ptr<ServerEntry> Settings::copyLastServer()
{
    const QVariantList list = storedList();
    if (list.isEmpty())
        return nullptr;
    const QVariant last = copyNumberForKey(kServerLast);
    // A missing or differently typed index counts as 0.
    qlonglong index = last.typeId() == QMetaType::LongLong ? last.toLongLong() : 0;
    // Negative or too large: the first profile.
    if (index < 0 || index >= list.size())
        index = 0;
    return decodeElement(list[qsizetype(index)]);
}

std::shared_ptr<ServerEntry> Settings::lastWorkingServer()
{
    std::lock_guard<std::mutex> guard(g_workingLock);
    // The caller gets its own reference, so the entry lives on when another thread replaces it.
    // The lock protects the pointer, not the entry's content.
    return g_lastWorkingServer;
}

void Settings::setLastWorkingServer(std::shared_ptr<ServerEntry> entry)
{
    std::lock_guard<std::mutex> guard(g_workingLock);
    // The previous entry may be destroyed here with the lock held, so its destructor must not call
    // back into these two functions.
    g_lastWorkingServer = std::move(entry);
}

void Settings::getLastServerEntries(ServerEntryList* array)
{
    if (!array)
        return;
    for (const QVariant& element : storedList()) {
        // Skipped elements shift the positions: with an unreadable second of three, the third
        // lands at index 1 of an empty array, while "Serverlast" would count it as 2.
        if (std::unique_ptr<ServerEntry> entry = decodeElement(element))
            array->push_back(std::move(entry));
    }
}

bool Settings::setLastServerEntries(const ServerEntryList& entries)
{
    QVariantList list;
    for (const std::shared_ptr<ServerEntry>& entry : entries) {
        if (!entry)
            continue;
        const QByteArray archive = entry->newEncodeServerEntry();
        // Returning before anything is stored keeps the old list whole; null entries are passed
        // over instead.
        if (archive.isNull())
            return false;
        list.append(archive);
    }
    std::lock_guard<std::mutex> guard(g_listLock);
    return setObjectValue(list, kServerList);
}
