#pragma once
// What the web engine runs beside this process: its renderer processes and this process's resident
// memory.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <unistd.h>

#include <utility>

namespace WebProcesses {

// Renderer processes below this process (the engine's helper starts them, not we): started as
// "--type=renderer", or forked by the engine's zygote, whose children keep its command line.
inline int renderers()
{
    QHash<int, int> parentOf;
    QSet<int> rendererPids;
    QSet<int> zygotePids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2)
            continue;
        parentOf.insert(pid, rest[1].toInt());
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!command.open(QIODevice::ReadOnly))
            continue;
        const QByteArray arguments = command.readAll();
        if (arguments.contains("--type=renderer"))
            rendererPids.insert(pid);
        else if (arguments.contains("--type=zygote"))
            zygotePids.insert(pid);
    }
    for (const int pid : std::as_const(zygotePids))
        if (zygotePids.contains(parentOf.value(pid)))
            rendererPids.insert(pid);
    const int self = int(getpid());
    int count = 0;
    for (const int pid : std::as_const(rendererPids)) {
        for (int p = parentOf.value(pid), steps = 0; p > 1 && steps < 16; p = parentOf.value(p), ++steps)
            if (p == self) {
                ++count;
                break;
            }
    }
    return count;
}

// This process's resident memory in KiB.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

}  // namespace WebProcesses
