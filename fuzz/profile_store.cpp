// The profile store's reader on a preferences file as it lies on disk. Byte 0 chooses the file: the
// settings of a section (current host) or the saved server list (any host). "%HOST%" in the input
// stands for this machine's name, so that seeds reach the current host's group anywhere.
#include "FuzzSession.h"
#include "Platform/PreferencesStore.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QByteArray>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir* home = [] {
        fuzzQuiet();
        auto* dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
        return dir;
    }();
    (void)home;
    if (size < 1)
        return 0;
    const bool serverList = data[0] & 1;
    QByteArray content(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    content.replace("%HOST%", QSysInfo::machineHostName().toUtf8());
    const QString domain = serverList ? QStringLiteral("com.pelquin.Qorvel.qz-Client")
                                      : QStringLiteral("com.pelquin.Qorvel.qz-Client.Fuzz");
    const QString path = PreferencesStore::filePath(domain);
    if (!FuzzSession::put(path, content))
        std::abort();
    if (serverList) {
        Settings::copyLastServer();
        LoginCredentialExists();
        Settings::copyNumberForKey(QStringLiteral("Serverlast"));
        Settings::copyObjectValueForKey(QStringLiteral("Serverlist"));
    } else {
        GetProfileInt32("Fuzz", "Number", 0);
        QString text;
        GetProfileString("Fuzz", "Text", QString(), text);
        QByteArray bytes;
        GetProfileBinary("Fuzz", "Data", bytes);
        GetServerProfileInt32("Fuzz", QStringLiteral("server"), "Number", 0);
        GetServerProfileString("Fuzz", QStringLiteral("server"), "Text", QString(), text);
        PreferencesStore::copyValue(QStringLiteral("Other"), domain, PreferencesStore::Host::Any);
    }
    QFile::remove(path);
    return 0;
}
