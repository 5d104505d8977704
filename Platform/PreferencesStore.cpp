#include "Platform/PreferencesStore.h"

#include "Platform/KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include <mutex>

// Each value is kept as the one-line property-list element of its value, so that its type survives
// the INI file (which keeps text only).
namespace {

constexpr qsizetype kMaxValueSize = 16 * 1024 * 1024;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::mutex g_lock;

// QSettings splits keys and groups at "/" and "\" and refuses empty keys; "@" joins a domain to its
// host. Each of them becomes "%XX", and the empty text "%", which no other text becomes.
QString escaped(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("%");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'%' || u == u'/' || u == u'\\' || u == u'@' || u < 0x20)
            out += QStringLiteral("%%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString folderPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/pelquin");
}

QString groupName(const QString& domain, PreferencesStore::Host host)
{
    if (host == PreferencesStore::Host::Any)
        return escaped(domain);
    return escaped(domain) + u'@' + escaped(QSysInfo::machineHostName());
}

// The folder and an empty file, made for the owner only before QSettings writes: it keeps the
// permissions of the file it replaces.
bool prepareFile(const QString& path)
{
    const QString folder = folderPath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(QFileInfo(folder).path()))
            return false;
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            && !QFileInfo(folder).isDir())
            return false;
    }
    QFile file(path);
    if (!file.exists() && !file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) && !file.exists())
        return false;
    file.close();
    return true;
}

}  // namespace

namespace PreferencesStore {

QString filePath(const QString& domain)
{
    const QString folder = folderPath();
    return folder.isEmpty() ? QString() : folder + u'/' + escaped(domain) + QStringLiteral(".ini");
}

QVariant copyValue(const QString& key, const QString& domain, Host host)
{
    const QString path = filePath(domain);
    if (path.isEmpty())
        return QVariant();
    std::lock_guard<std::mutex> guard(g_lock);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(groupName(domain, host));
    const QVariant stored = settings.value(escaped(key));
    if (stored.typeId() != QMetaType::QString)
        return QVariant();
    const std::optional<QVariant> value =
        PropertyList::read(stored.toString().toUtf8(), PropertyList::Form::Element, kMaxValueSize);
    return value ? *value : QVariant();
}

bool setValue(const QString& key, const QVariant& value, const QString& domain, Host host)
{
    const QString path = filePath(domain);
    if (path.isEmpty())
        return false;
    QByteArray xml;
    if (value.isValid()) {
        xml = PropertyList::write(value, PropertyList::Form::Element);
        if (xml.isNull() || xml.size() > kMaxValueSize)
            return false;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (!prepareFile(path))
        return false;
    bool ok = false;
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(groupName(domain, host));
        // A value stored again as it stands (a window's layout at every start) costs no write to disk.
        const QVariant stored = settings.value(escaped(key));
        const QString text = QString::fromUtf8(xml);
        const bool same = value.isValid() ? stored.typeId() == QMetaType::QString && stored.toString() == text
                                          : !stored.isValid();
        if (!same) {
            if (value.isValid())
                settings.setValue(escaped(key), text);
            else
                settings.remove(escaped(key));
            settings.endGroup();
            settings.sync();
        }
        ok = settings.status() == QSettings::NoError;
    }
    // A file made by hand or by an older program may be open to others; it can hold passwords.
    if (QFile::exists(path))
        ok = QFile::setPermissions(path, kOwnerOnly) && ok;
    return ok;
}

bool synchronize(const QString& domain, Host host)
{
    const QString path = filePath(domain);
    if (path.isEmpty())
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    QSettings settings(path, QSettings::IniFormat);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace PreferencesStore
