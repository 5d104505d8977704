/*
 * Stores the package first and its version second, so that a failed package write returns before
 * "server.ini" is touched.
 */
#include "DevServer/ClientUpdateOffer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace DevClientUpdate {

QString packagePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("root/updates/client-update.pkg"));
}

bool offer(const QString& dataDir, const QByteArray& package, uint16_t vIntern, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = packagePath(dataDir);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a short
    // write leaves an older package as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1").arg(path));
    QSettings ini(QDir(dataDir).filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("server/offeredClientVIntern"), vIntern);
    // sync writes the changed value out now, so that status can report a failure before this
    // returns.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("cannot write server.ini in %1").arg(dataDir));
    return true;
}

}  // namespace DevClientUpdate
