#pragma once
// Small install trees and update packages on disk for the maintenance scripts, and running a script
// of the resources with /bin/sh as the current user.
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace InstallTree {

inline bool write(const QString& path, const QByteArray& content, bool executable = false)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    return !executable
        || f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

inline QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// What an install lays out besides bin/ and share/qorvel/ (cmake/QorvelInstall.cmake), below the tree.
inline const char* const kInstalledFiles[] = {
    "/share/applications/qorvel-client.desktop",
    "/share/applications/pelquin-sendora.desktop",
    "/lib/cups/backend/pelquinSendora",
    "/lib/systemd/user/sendora-spooler.service",
    "/etc/xdg/autostart/sendora-spooler.desktop",
};
inline const char* const kSpoolerUnitLink = "/lib/systemd/user/graphical-session.target.wants/sendora-spooler.service";

// A tree with our programs, resources, menu entries, backend and the daemon's start, and things of
// others beside them.
inline bool makeTree(const QString& prefix)
{
    bool ok = write(prefix + QStringLiteral("/bin/qorvel-client"), "old client", true)
              && write(prefix + QStringLiteral("/bin/qorvel-update"), "old updater", true)
              && write(prefix + QStringLiteral("/bin/pelquin-sendora"), "old fax program", true)
              && write(prefix + QStringLiteral("/bin/sendoraSpooler"), "old spooler", true)
              && write(prefix + QStringLiteral("/bin/someone-elses-tool"), "keep", true)
              && write(prefix + QStringLiteral("/share/qorvel/strings/Resource.strings"), "OLD=old\n")
              && write(prefix + QStringLiteral("/share/someone-else/data"), "keep")
              && write(prefix + QStringLiteral("/share/applications/someone-else.desktop"), "keep")
              && write(prefix + QStringLiteral("/lib/cups/backend/someone-elses-backend"), "keep", true)
              && write(prefix + QStringLiteral("/lib/systemd/user/someone-else.service"), "keep")
              && write(prefix + QStringLiteral("/etc/xdg/autostart/someone-else.desktop"), "keep");
    for (const char* file : kInstalledFiles)
        ok = ok && write(prefix + QLatin1String(file), "old");
    const QString link = prefix + QLatin1String(kSpoolerUnitLink);
    return ok && QDir().mkpath(QFileInfo(link).absolutePath())
           && QFile::link(QStringLiteral("../sendora-spooler.service"), link);
}

struct Run
{
    int status = -1;
    QString output;
};

// Runs resources/<script> with the arguments.
inline Run runScript(const QString& script, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), QStringList{qorvelSourceDir() + QStringLiteral("/resources/") + script} + arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

#ifdef QORVEL_CMAKE_COMMAND
// Installs the build tree's programs (or one component of the install) under `destdir` for the
// prefix, as `DESTDIR=<destdir> cmake --install <build> --prefix <prefix>` does.
inline Run installBuild(const QString& destdir, const QString& prefix, const QString& component = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), destdir);
    p.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("--install"), qorvelBuildDir(), QStringLiteral("--prefix"), prefix};
    if (!component.isEmpty())
        arguments << QStringLiteral("--component") << component;
    p.start(QStringLiteral(QORVEL_CMAKE_COMMAND), arguments);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, QString::fromUtf8(p.readAll())};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}
#endif

}  // namespace InstallTree
