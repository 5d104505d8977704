/*
 * Loads and saves the server's settings, users, groups and discovery answers as "server.ini" and
 * looks entries up for other code. `load` and `save` mirror each other key by key, so a new
 * setting needs a line in both. Versions travel as text in the file and as a packed word in
 * discovery answers, with `packVersion` and `versionText` converting between the two. The lookups
 * return pointers into the lists, which stay valid only until the list is changed, for example by
 * another `load`.
 */
#include "DevServer/ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QSettings>

// Case is ignored, so "ANNA" finds "anna". `load` does not reject duplicate logins; the first
// entry in file order wins. An unknown login gives nullptr.
const DevUser* ServerConfig::findUser(const QString& login) const
{
    for (const DevUser& u : users)
        if (u.login.compare(login, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

const DevUser* ServerConfig::findUser(int32_t id) const
{
    for (const DevUser& u : users)
        if (u.id == id)
            return &u;
    return nullptr;
}

// A user's group id is not checked against the groups on loading, so nullptr is a possible result
// for a configured user as well.
const DevGroup* ServerConfig::findGroup(int32_t id) const
{
    for (const DevGroup& g : groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

QString ServerConfig::mailOf(const DevUser& user) const
{
    if (!user.mailAddress.isEmpty())
        return user.mailAddress;
    // Only the server name is put in small letters: login "Anna" on "QORVEL-DEV" gives
    // "Anna@qorvel-dev.example".
    return user.login + QLatin1Char('@') + name.toLower() + QStringLiteral(".example");
}

QList<DevDiscoveryAnswer> ServerConfig::discoveryAnswersOrOwn() const
{
    if (!discoveryAnswers.isEmpty())
        return discoveryAnswers;
    // The revision is signed and goes through uint8_t first: -1 becomes 0xFF in the lowest byte,
    // where a direct widening would fill the upper bytes with ones. Version 6.0.0 gives 0x060000.
    const int32_t own = int32_t(uint8_t(versionRevision)) | int32_t(versionMinor) << 8 | int32_t(versionMajor) << 16;
    return {DevDiscoveryAnswer{name, vIntern, own}};
}

int32_t ServerConfig::packVersion(const QString& text)
{
    // A missing or unreadable part counts as 0, so "6.1" gives 0x060100. The revision is read as a
    // signed number, so "6.0.-1" gives 0x0600FF. Each part keeps just its low eight bits.
    const QStringList parts = text.split(u'.');
    return int32_t(uint8_t(parts.value(2).toInt())) | int32_t(uint8_t(parts.value(1).toUInt())) << 8
           | int32_t(uint8_t(parts.value(0).toUInt())) << 16;
}

QString ServerConfig::versionText(int32_t version)
{
    // The cast to int8_t brings the sign of the revision back: 0x0600FF becomes "6.0.-1", which
    // `packVersion` turns into the same word again.
    return QStringLiteral("%1.%2.%3").arg((version >> 16) & 0xFF).arg((version >> 8) & 0xFF).arg(int(int8_t(version & 0xFF)));
}

bool ServerConfig::load(const QString& dataDir, QString* error)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("server.ini"));
    // Nothing is touched in this case, neither the lists nor `error`.
    if (!QFile::exists(path))
        return true;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    ini.beginGroup(QStringLiteral("server"));
    // The present value serves as the fallback, so a key absent from the file leaves its member as
    // it was.
    name = ini.value(QStringLiteral("name"), name).toString();
    vIntern = uint16_t(ini.value(QStringLiteral("vintern"), vIntern).toUInt());
    offeredClientVIntern = uint16_t(ini.value(QStringLiteral("offeredClientVIntern"), offeredClientVIntern).toUInt());
    // The fallback here is the fixed text "6.0.0", not the present members: a file without this
    // key sets the version to 6.0.0.
    const QStringList version = ini.value(QStringLiteral("version"), QStringLiteral("6.0.0")).toString().split(u'.');
    versionMajor = uint8_t(version.value(0).toUInt());
    versionMinor = uint8_t(version.value(1).toUInt());
    versionRevision = int8_t(version.value(2).toInt());
    serverSettings = ini.value(QStringLiteral("settings"), serverSettings).toInt();
    minClientVIntern = ini.value(QStringLiteral("minClientVIntern"), minClientVIntern).toInt();
    backEnd = uint8_t(ini.value(QStringLiteral("backend"), backEnd).toUInt());
    offersKerberos = ini.value(QStringLiteral("kerberos"), offersKerberos).toBool();
    keytab = ini.value(QStringLiteral("keytab"), keytab).toString();
    cryptAlgorithm = ini.value(QStringLiteral("crypt"), cryptAlgorithm).toUInt();
    logonTimeoutMs = ini.value(QStringLiteral("logonTimeoutMs"), logonTimeoutMs).toInt();
    addressCategories = ini.value(QStringLiteral("categories"), addressCategories).toStringList();
    mobilePrefixes = ini.value(QStringLiteral("mobilePrefixes"), mobilePrefixes).toStringList();
    ini.endGroup();

    // Emptied first so that loading again replaces the users instead of adding to them.
    users.clear();
    // The count comes from the array's stored "size" value; entries beyond it are not read.
    const int n = ini.beginReadArray(QStringLiteral("users"));
    for (int i = 0; i < n; ++i) {
        ini.setArrayIndex(i);
        DevUser u;
        u.id = ini.value(QStringLiteral("id")).toInt();
        u.login = ini.value(QStringLiteral("login")).toString();
        // Without a name of its own, the user is shown under the login.
        u.displayName = ini.value(QStringLiteral("name"), u.login).toString();
        u.password = ini.value(QStringLiteral("password")).toString();
        u.rights = ini.value(QStringLiteral("rights")).toUInt();
        u.mailAddress = ini.value(QStringLiteral("mail")).toString();
        u.fax = ini.value(QStringLiteral("fax")).toString();
        u.phone = ini.value(QStringLiteral("phone")).toString();
        u.sms = ini.value(QStringLiteral("sms")).toString();
        u.group = ini.value(QStringLiteral("group")).toInt();
        // Empty parts are dropped, so "a,,b" gives two aliases, but blanks around a name stay part
        // of it. The comma is the separator and cannot occur inside an alias.
        u.aliases = ini.value(QStringLiteral("aliases")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        u.initials = ini.value(QStringLiteral("initials")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        u.options2 = ini.value(QStringLiteral("options2")).toUInt();
        // An id that is missing or not a number reads as 0 and is refused here too. Loading stops
        // at the first bad entry; the settings and users read before it stay in the object, so
        // after false it holds a mixture. The message counts from 1, as the entries in the file
        // do.
        if (u.login.isEmpty() || u.id <= 0) {
            if (error)
                *error = QStringLiteral("user entry %1 of %2 needs a login and an id above 0").arg(i + 1).arg(path);
            return false;
        }
        users.append(u);
    }
    ini.endArray();

    // Read after `endArray`, at the top level; inside the array or the "server" group the key
    // would get their prefix.
    discoveryPort = ini.value(QStringLiteral("discovery/port"), discoveryPort).toInt();
    discoveryAnswers.clear();
    const int d = ini.beginReadArray(QStringLiteral("discoveryAnswers"));
    for (int i = 0; i < d; ++i) {
        ini.setArrayIndex(i);
        DevDiscoveryAnswer a;
        a.name = ini.value(QStringLiteral("name")).toString();
        a.vIntern = uint16_t(ini.value(QStringLiteral("vintern")).toUInt());
        // The version is stored packed, ready for comparison with the word `discoveryAnswersOrOwn`
        // builds from the server's own version.
        a.version = packVersion(ini.value(QStringLiteral("version"), QStringLiteral("6.0.0")).toString());
        discoveryAnswers.append(a);
    }
    ini.endArray();

    groups.clear();
    const int g = ini.beginReadArray(QStringLiteral("groups"));
    for (int i = 0; i < g; ++i) {
        ini.setArrayIndex(i);
        DevGroup group;
        group.id = ini.value(QStringLiteral("id")).toInt();
        group.name = ini.value(QStringLiteral("name")).toString();
        // Id 0 is what a user without a group carries, so no group may have it.
        if (group.id <= 0) {
            if (error)
                *error = QStringLiteral("group entry %1 of %2 needs an id above 0").arg(i + 1).arg(path);
            return false;
        }
        groups.append(group);
    }
    ini.endArray();
    return true;
}

bool ServerConfig::save(const QString& dataDir) const
{
    QSettings ini(QDir(dataDir).filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
    // Removes the old contents, so entries dropped from a list do not linger in the file. Keys
    // that are not written below are lost as well.
    ini.clear();
    ini.beginGroup(QStringLiteral("server"));
    ini.setValue(QStringLiteral("name"), name);
    ini.setValue(QStringLiteral("vintern"), vIntern);
    ini.setValue(QStringLiteral("offeredClientVIntern"), offeredClientVIntern);
    ini.setValue(QStringLiteral("version"),
                 QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionRevision));
    ini.setValue(QStringLiteral("settings"), serverSettings);
    ini.setValue(QStringLiteral("minClientVIntern"), minClientVIntern);
    ini.setValue(QStringLiteral("backend"), backEnd);
    ini.setValue(QStringLiteral("kerberos"), offersKerberos);
    ini.setValue(QStringLiteral("keytab"), keytab);
    ini.setValue(QStringLiteral("crypt"), cryptAlgorithm);
    ini.setValue(QStringLiteral("logonTimeoutMs"), logonTimeoutMs);
    ini.setValue(QStringLiteral("categories"), addressCategories);
    ini.setValue(QStringLiteral("mobilePrefixes"), mobilePrefixes);
    ini.endGroup();
    // Passing the size stores it even for an empty list, which then reads back as 0 entries.
    ini.beginWriteArray(QStringLiteral("users"), int(users.size()));
    for (int i = 0; i < users.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("id"), users[i].id);
        ini.setValue(QStringLiteral("login"), users[i].login);
        ini.setValue(QStringLiteral("name"), users[i].displayName);
        ini.setValue(QStringLiteral("password"), users[i].password);
        ini.setValue(QStringLiteral("rights"), users[i].rights);
        ini.setValue(QStringLiteral("mail"), users[i].mailAddress);
        ini.setValue(QStringLiteral("fax"), users[i].fax);
        ini.setValue(QStringLiteral("phone"), users[i].phone);
        ini.setValue(QStringLiteral("sms"), users[i].sms);
        ini.setValue(QStringLiteral("group"), users[i].group);
        // Joined with the same comma that `load` splits at.
        ini.setValue(QStringLiteral("aliases"), users[i].aliases.join(QLatin1Char(',')));
        ini.setValue(QStringLiteral("initials"), users[i].initials.join(QLatin1Char(',')));
        ini.setValue(QStringLiteral("options2"), users[i].options2);
    }
    ini.endArray();
    // Written between two arrays, so that it lands at the top level where `load` looks for it.
    ini.setValue(QStringLiteral("discovery/port"), discoveryPort);
    ini.beginWriteArray(QStringLiteral("discoveryAnswers"), int(discoveryAnswers.size()));
    for (int i = 0; i < discoveryAnswers.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("name"), discoveryAnswers[i].name);
        ini.setValue(QStringLiteral("vintern"), discoveryAnswers[i].vIntern);
        // Written as text because `load` passes this value through `packVersion`.
        ini.setValue(QStringLiteral("version"), versionText(discoveryAnswers[i].version));
    }
    ini.endArray();
    ini.beginWriteArray(QStringLiteral("groups"), int(groups.size()));
    for (int i = 0; i < groups.size(); ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("id"), groups[i].id);
        ini.setValue(QStringLiteral("name"), groups[i].name);
    }
    ini.endArray();
    // Forces the write now, so that the status below covers it; otherwise the file might be
    // written only when `ini` is destroyed, after the result has been returned.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
