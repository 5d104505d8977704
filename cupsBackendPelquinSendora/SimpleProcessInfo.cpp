/*
 * Reads the process table into a list of ids, owners and names, and answers the questions about
 * names from that list alone. obtainFreshProcessList() has to run first, since the list is empty
 * until then and ages afterwards. listeningSocketFiles() does not use the list: it reads the table
 * anew for the id it is given, so a process that has ended since the snapshot simply yields no
 * paths. The backend joins the two, first finding ids by name and user, then asking each for its
 * sockets.
 */
#include "cupsBackendPelquinSendora/SimpleProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

// Reads up to a fixed limit instead of asking for the size, which files under /proc report as 0.
// Nothing is returned when opening or reading fails, as when the process has just ended; an empty
// file gives an empty array.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(8192);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// The real and effective user ids of the "Uid:" line when they are one id.
std::optional<uint32_t> ownerFromStatus(const QByteArray& status, bool& found)
{
    // Tells a missing line from an unusable one: the caller leaves out a process without the line,
    // but keeps one whose ids differ, with no owner.
    found = false;
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        found = true;
        // The ids are separated by tabs: "Uid:\t1000\t0\t0\t0" becomes "1000 0 0 0", real id
        // first, effective id second. Here they differ, so no owner is returned.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 2)
            return std::nullopt;
        bool realOk = false;
        bool effectiveOk = false;
        const uint real = ids[0].toUInt(&realOk);
        const uint effective = ids[1].toUInt(&effectiveOk);
        if (!realOk || !effectiveOk || real != effective)
            return std::nullopt;
        return uint32_t(real);
    }
    return std::nullopt;
}

}  // namespace

SimpleProcessInfo::SimpleProcessInfo(QString procRoot) : m_root(std::move(procRoot)) {}

bool SimpleProcessInfo::obtainFreshProcessList()
{
    // Emptied before anything can fail, so a failed call never leaves the previous snapshot
    // behind.
    m_processes.clear();
    m_ok = false;
    const QDir root(m_root);
    if (!root.exists())
        return false;
    QList<int64_t> pids;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qlonglong pid = entry.toLongLong(&ok);
        // Comparing with the number written back refuses spellings such as "007", which would
        // otherwise stand for process 7.
        if (ok && pid > 0 && entry == QString::number(pid))
            pids += pid;
    }
    if (pids.isEmpty())
        return false;
    // The folder lists its entries by name, which puts "10" before "9".
    std::sort(pids.begin(), pids.end());
    for (const int64_t pid : std::as_const(pids)) {
        const QString folder = root.filePath(QString::number(pid));
        const std::optional<QByteArray> comm = readSmallFile(folder + QStringLiteral("/comm"));
        const std::optional<QByteArray> status = readSmallFile(folder + QStringLiteral("/status"));
        if (!comm || !status)
            continue;
        bool hasOwner = false;
        const std::optional<uint32_t> uid = ownerFromStatus(*status, hasOwner);
        if (!hasOwner)
            continue;
        // The kernel ends the name with one line feed of its own.
        QByteArray name = *comm;
        if (name.endsWith('\n'))
            name.chop(1);
        m_processes += Process{pid, uid, QString::fromUtf8(name)};
    }
    // Also reached when every process was skipped; the count is then 0, not -1.
    m_ok = true;
    return true;
}

QStringList SimpleProcessInfo::processList() const
{
    QStringList names;
    for (const Process& process : m_processes)
        names += process.name;
    return names;
}

bool SimpleProcessInfo::findProcessWithName(const QString& name) const
{
    return std::any_of(m_processes.begin(), m_processes.end(), [&](const Process& p) { return p.name == name; });
}

QList<int64_t> SimpleProcessInfo::processesWithName(const QString& name, uint32_t uid) const
{
    QList<int64_t> pids;
    // An owner that is absent equals no id, so a process with differing ids is never returned
    // here.
    for (const Process& process : m_processes)
        if (process.name == name && process.uid == uid)
            pids += process.pid;
    return pids;
}

QStringList SimpleProcessInfo::listeningSocketFiles(int64_t pid) const
{
    const QString folder = QDir(m_root).filePath(QString::number(pid));
    // The process's open sockets, by their inode numbers ("socket:[<inode>]").
    QSet<QByteArray> inodes;
    const QDir descriptors(folder + QStringLiteral("/fd"));
    // The descriptors are links, and those of sockets point to no existing file; QDir lists such
    // links only with the System filter.
    for (const QString& entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t length =
            ::readlink(QFile::encodeName(descriptors.filePath(entry)).constData(), target, sizeof target);
        const QByteArray link(target, length > 0 ? qsizetype(length) : 0);
        // For "socket:[12345]", 14 characters long, this takes 5 characters from position 8:
        // "12345".
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    if (inodes.isEmpty())
        return {};
    // The process's own view of the local sockets: "Num RefCount Protocol Flags Type St Inode Path".
    QFile table(folder + QStringLiteral("/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    constexpr uint kListening = 0x10000;
    QStringList paths;
    // Skips the line of column titles.
    table.readLine();
    while (!table.atEnd()) {
        QByteArray line = table.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        QList<QByteArray> fields;
        qsizetype at = 0;
        // Split by hand and only up to the inode, because the path may itself contain spaces.
        // Afterwards "at" stands on the path's first character; a socket without a name has no
        // space after its inode and stops at six fields.
        while (fields.size() < 7) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            const qsizetype end = line.indexOf(' ', at);
            if (end < 0)
                break;
            fields += line.mid(at, end - at);
            at = end + 1;
        }
        if (fields.size() < 7 || at >= line.size() || line[at] != '/')
            continue;
        bool ok = false;
        // The table also lists sockets of other processes, so the inode has to be one of this
        // process's own. Flags are hexadecimal: "00010000" is a listening socket, "00000000" is
        // not.
        if ((fields[3].toUInt(&ok, 16) & kListening) == 0 || !ok || !inodes.contains(fields[6]))
            continue;
        paths += QFile::decodeName(line.mid(at));
    }
    return paths;
}
