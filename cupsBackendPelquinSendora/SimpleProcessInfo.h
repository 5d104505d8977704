#pragma once
// A snapshot of the running processes, read from the process table under /proc: every process's
// short name as the kernel keeps it, with its id and its owner.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class SimpleProcessInfo
{
public:
    struct Process
    {
        int64_t pid = 0;
        std::optional<uint32_t> uid;  // the real and effective user id; nothing when the two differ
        QString name;
    };

    explicit SimpleProcessInfo(QString procRoot = QStringLiteral("/proc"));

    // Takes a new snapshot in process id order; false, with no count and no list, when the table
    // cannot be read. Processes that end while the table is read are left out.
    bool obtainFreshProcessList();
    // -1 before the first snapshot and after a failed one.
    int numberOfProcesses() const { return m_ok ? int(m_processes.size()) : -1; }
    // The names of the last snapshot; empty before the first snapshot and after a failed one.
    QStringList processList() const;
    // Whether the last snapshot holds a process of exactly this name (case counts).
    bool findProcessWithName(const QString& name) const;
    // The ids of the processes of that name whose real and effective user is that user.
    QList<int64_t> processesWithName(const QString& name, uint32_t uid) const;

    // The paths of the socket files on which the process listens now (abstract names are left out);
    // empty when its descriptors cannot be read (another user's process, for anyone but root).
    QStringList listeningSocketFiles(int64_t pid) const;

private:
    QString m_root;
    QList<Process> m_processes;
    bool m_ok = false;
};
