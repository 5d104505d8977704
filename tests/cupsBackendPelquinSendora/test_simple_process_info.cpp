// The process snapshot: names, ids and owners from a process table, exact name matches, and the
// owner filter that keeps another user's process of the daemon's name from being taken for it.
#include "cupsBackendPelquinSendora/SimpleProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A process table of the test's own: folders by process id with the two files read from them.
class FakeTable
{
public:
    void add(const QString& entry, const QByteArray& comm, const QByteArray& uidLine)
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(entry)));
        write(entry + QStringLiteral("/comm"), comm);
        write(entry + QStringLiteral("/status"), "Name:\tx\nUmask:\t0022\nState:\tS\n" + uidLine + "\nGid:\t0\t0\t0\t0\n");
    }
    QString path() const { return m_dir.path(); }

private:
    void write(const QString& relative, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir m_dir;
};

}  // namespace

TEST(SimpleProcessInfo, NothingBeforeTheFirstSnapshotOrAfterAFailedOne)
{
    SimpleProcessInfo info(QStringLiteral("/nonexistent-process-table"));
    EXPECT_EQ(info.numberOfProcesses(), -1);
    EXPECT_TRUE(info.processList().isEmpty());
    EXPECT_FALSE(info.obtainFreshProcessList());
    EXPECT_EQ(info.numberOfProcesses(), -1);
    EXPECT_FALSE(info.findProcessWithName(QStringLiteral("init")));
}

TEST(SimpleProcessInfo, NamesAndOwnersFromTheTable)
{
    FakeTable table;
    table.add(QStringLiteral("1"), "init\n", "Uid:\t0\t0\t0\t0");
    table.add(QStringLiteral("4711"), "sendoraSpooler\n", "Uid:\t1000\t1000\t1000\t1000");
    table.add(QStringLiteral("812"), "sendoraSpooler\n", "Uid:\t1001\t1001\t1001\t1001");
    table.add(QStringLiteral("90"), "sendoraspooler\n", "Uid:\t1000\t1000\t1000\t1000");
    table.add(QStringLiteral("91"), "sendoraSpooler\n", "Uid:\t1000\t0\t0\t0");      // real and effective differ
    table.add(QStringLiteral("5000"), "sendoraSpooler\n", "Uid:\t1000\t1000\t1000\t1000");
    table.add(QStringLiteral("5001"), "sendoraSpooler\nx\n", "Uid:\t1000\t1000\t1000\t1000");  // a line end in the name
    table.add(QStringLiteral("self"), "sendoraSpooler\n", "Uid:\t1000\t1000\t1000\t1000");     // no process id
    table.add(QStringLiteral("0012"), "sendoraSpooler\n", "Uid:\t1000\t1000\t1000\t1000");     // not as the kernel writes ids
    table.add(QStringLiteral("77"), "gone\n", "Name:\tgone");                                  // no owner line

    SimpleProcessInfo info(table.path());
    ASSERT_TRUE(info.obtainFreshProcessList());
    EXPECT_EQ(info.numberOfProcesses(), 7);
    EXPECT_EQ(info.processList(),
              QStringList({QStringLiteral("init"), QStringLiteral("sendoraspooler"), QStringLiteral("sendoraSpooler"),
                           QStringLiteral("sendoraSpooler"), QStringLiteral("sendoraSpooler"), QStringLiteral("sendoraSpooler"),
                           QStringLiteral("sendoraSpooler\nx")}));
    EXPECT_TRUE(info.findProcessWithName(QStringLiteral("sendoraSpooler")));
    EXPECT_FALSE(info.findProcessWithName(QStringLiteral("SENDORASPOOLER")));
    EXPECT_FALSE(info.findProcessWithName(QStringLiteral("sendoraSpoole")));
    EXPECT_EQ(info.processesWithName(QStringLiteral("sendoraSpooler"), 1000), QList<int64_t>({4711, 5000}));
    EXPECT_EQ(info.processesWithName(QStringLiteral("sendoraSpooler"), 1001), QList<int64_t>({812}));
    EXPECT_EQ(info.processesWithName(QStringLiteral("sendoraSpooler"), 0), QList<int64_t>());
}

TEST(SimpleProcessInfo, FindsThisProcessInTheSystemsTable)
{
    const QByteArray name = "qvpi" + QByteArray::number(qint64(::getpid()));
    ASSERT_EQ(::prctl(PR_SET_NAME, name.constData(), 0, 0, 0), 0);
    SimpleProcessInfo info;
    ASSERT_TRUE(info.obtainFreshProcessList());
    EXPECT_GT(info.numberOfProcesses(), 1);
    EXPECT_EQ(info.processesWithName(QString::fromLatin1(name), ::geteuid()), QList<int64_t>({::getpid()}));
    EXPECT_TRUE(info.processesWithName(QString::fromLatin1(name), ::geteuid() + 1).isEmpty());
}

TEST(SimpleProcessInfo, TheSocketFilesAProcessListensOn)
{
    // The process holds the sockets 101 to 104 and a file; the table of local sockets also lists
    // sockets of other processes.
    QTemporaryDir proc;
    const QString fd = proc.filePath(QStringLiteral("4711/fd"));
    ASSERT_TRUE(QDir().mkpath(fd));
    ASSERT_TRUE(QDir().mkpath(proc.filePath(QStringLiteral("4711/net"))));
    const QList<QPair<const char*, const char*>> links{{"3", "socket:[101]"}, {"4", "socket:[102]"}, {"5", "socket:[103]"},
                                                       {"6", "socket:[104]"}, {"7", "/home/anna/file"}};
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(target, QFile::encodeName(fd + u'/' + QLatin1String(name)).constData()), 0);
    QFile table(proc.filePath(QStringLiteral("4711/net/unix")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("Num       RefCount Protocol Flags    Type St Inode Path\n"
                // listening socket files of the process, one with blanks in its path
                "0000000000000000: 00000002 00000000 00010000 0001 01 101 /run/user/1000/sendoraSpooler.4711\n"
                "0000000000000000: 00000002 00000000 00010000 0001 01 104 /tmp/a folder/x y\n"
                // a listening abstract name, and a connected socket file of the process
                "0000000000000000: 00000002 00000000 00010000 0001 01 102 @sendoraSpooler.4711\n"
                "0000000000000000: 00000003 00000000 00000000 0001 03 103 /run/user/1000/bus\n"
                // another process's listening socket file, and a socket without a name
                "0000000000000000: 00000002 00000000 00010000 0001 01 999 /run/user/1001/sendoraSpooler.4711\n"
                "0000000000000000: 00000002 00000000 00000000 0001 01 105\n");
    table.close();
    const SimpleProcessInfo info(proc.path());
    EXPECT_EQ(info.listeningSocketFiles(4711),
              QStringList({QStringLiteral("/run/user/1000/sendoraSpooler.4711"), QStringLiteral("/tmp/a folder/x y")}));
    EXPECT_EQ(info.listeningSocketFiles(4712), QStringList());
}
