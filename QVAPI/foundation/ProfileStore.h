#pragma once
// The client's own settings in the user's preferences: single values by section and key, and the
// list of saved server profiles with the one used last.
#include "QVAPI/foundation/ServerEntry.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

// Section store: the domain is "com.pelquin.Qorvel.qz-Client." followed by the section, with values
// of the current host. Section and key are UTF-8 C strings; when one of them is null or not valid
// UTF-8, a read gives the default (or empty data) and a write stores nothing.
int32_t GetProfileInt32(const char* section, const char* key, int32_t defaultValue);
void WriteProfileInt32(const char* section, const char* key, int32_t value);
void GetProfileString(const char* section, const char* key, const QString& defaultValue, QString& out);
void WriteProfileString(const char* section, const char* key, const QString& value);
void GetProfileBinary(const char* section, const char* key, QByteArray& out);
void WriteProfileBinary(const char* section, const char* key, const QByteArray& value);
// Whether a value of any type is stored under the key (an empty one too).
bool ExistsProfileValue(const char* section, const char* key);

// The same with the key "<server>\<key>"; a null server name makes no key.
int32_t GetServerProfileInt32(const char* section, const QString& server, const char* key, int32_t defaultValue);
void WriteServerProfileInt32(const char* section, const QString& server, const char* key, int32_t value);
void GetServerProfileString(const char* section, const QString& server, const char* key,
                            const QString& defaultValue, QString& out);
void WriteServerProfileString(const char* section, const QString& server, const char* key, const QString& value);

// Whether the profile used last has a server name.
bool LoginCredentialExists();

using ServerEntryList = std::vector<std::shared_ptr<ServerEntry>>;

// The saved server list: keys "Serverlist" (one profile archive each) and "Serverlast" (the index of
// the profile used last) of the domain "com.pelquin.Qorvel.qz-Client", shared by every host.
class Settings
{
public:
    Settings() = delete;

    // Stores the value (an invalid QVariant removes the key); whether storing succeeded.
    static bool setObjectValue(const QVariant& value, const QString& key);
    // The stored value; an invalid QVariant when there is none.
    static QVariant copyObjectValueForKey(const QString& key);
    static bool setNumberValue(qint64 number, const QString& key);
    static QVariant copyNumberForKey(const QString& key);

    // Replaces the saved profile with the same server name (case-sensitive), or appends the
    // profile, and makes it the last used; whether storing the list succeeded. False for null.
    static bool setLastServer(const ServerEntry* entry);
    // The profile used last, or the first when the stored index is out of range; null without a
    // saved profile.
    static std::unique_ptr<ServerEntry> copyLastServer();

    // The profile of the last successful logon, kept in memory only.
    static std::shared_ptr<ServerEntry> lastWorkingServer();
    static void setLastWorkingServer(std::shared_ptr<ServerEntry> entry);

    // Appends every saved profile in stored order; unreadable ones are skipped. Null does nothing.
    static void getLastServerEntries(ServerEntryList* array);
    // Replaces the saved list by the given profiles in their order; "Serverlast" stays. Nothing is
    // stored, and false returned, when a profile cannot be archived or storing fails.
    static bool setLastServerEntries(const ServerEntryList& entries);
};
