#pragma once
// Small install trees and update packages on disk for the maintenance scripts, and running a script
// of the resources with /bin/sh as the current user.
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

// A tree with our programs and resources, and things of others beside them.
inline bool makeTree(const QString& prefix)
{
    return write(prefix + QStringLiteral("/bin/qorvel-client"), "old client", true)
        && write(prefix + QStringLiteral("/bin/qorvel-update"), "old updater", true)
        && write(prefix + QStringLiteral("/bin/sendoraSpooler"), "old spooler", true)
        && write(prefix + QStringLiteral("/bin/someone-elses-tool"), "keep", true)
        && write(prefix + QStringLiteral("/share/qorvel/strings/Resource.strings"), "OLD=old\n")
        && write(prefix + QStringLiteral("/share/someone-else/data"), "keep");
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
    p.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral(QORVEL_SOURCE_DIR "/resources/") + script} + arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

}  // namespace InstallTree
