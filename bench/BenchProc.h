// A process's line in /proc, for benchmarks that count their helper processes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace bench {

// The fields of /proc/<pid>/stat after the name (which may hold anything up to its last parenthesis):
// [0] the state, [1] the parent, [11] and [12] the user and system ticks; empty when the process is gone.
inline QList<QByteArray> statFields(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// The parent of a process; 0 when it is gone.
inline qint64 parentOf(const QString& pid)
{
    return statFields(pid).value(1).toLongLong();
}

}  // namespace bench
