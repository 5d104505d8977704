#pragma once
// Stand-in for the per-user preferences service. Values are property-list values (see
// PropertyList) by domain and key. Each domain is one INI file, "<domain>.ini" in the folder
// "pelquin" of the user's config folder ($XDG_CONFIG_HOME, else ~/.config), readable by its owner
// only. Inside it, the group named after the domain holds the values for any host, and the group
// "<domain>@<host name>" those for the current host.
//
// Every change is written to the file at once, so a value set without a later synchronize is kept
// too. Keys and domains may hold any character, "/" and "\" included.
#include <QString>
#include <QVariant>

namespace PreferencesStore {

enum class Host {
    Current,  // the values of this machine only
    Any,      // the values shared by every machine of the user
};

// The stored value; an invalid QVariant when the key is missing or its stored text is unreadable.
QVariant copyValue(const QString& key, const QString& domain, Host host);

// Stores the value; an invalid QVariant removes the key. False, and nothing changed, when the value
// is not a property-list value or the file cannot be written.
bool setValue(const QString& key, const QVariant& value, const QString& domain, Host host);

// Re-reads the domain's file; false when it cannot be read or written.
bool synchronize(const QString& domain, Host host);

// The file that holds the domain.
QString filePath(const QString& domain);

}  // namespace PreferencesStore
