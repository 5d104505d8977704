#pragma once
// A program of another user on a local link: a child process that drops to the user nobody
// (setresgid/setresuid, so the tests that use it need root, as in CI) and then either connects to a
// local socket name (a path, or a name in the abstract namespace) or listens on one. It was forked from a process with threads, so it
// makes plain system calls only. What it saw comes back over a pipe, read while the caller's event
// loop keeps running (a server of the test process goes on serving meanwhile).
#include "Toolkit/WaitFor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// A temporary folder that another user can reach: below the temporary folder when every folder on
// its path lets others pass, else below /tmp (a build under a home folder of mode 0700 may have a
// temporary folder of its own there).
inline QString reachableTempRoot()
{
    QString path = QDir::tempPath();
    for (QString at = path; !at.isEmpty() && at != QStringLiteral("/"); at = QFileInfo(at).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return QStringLiteral("/tmp");
    }
    return path;
}

// A folder for another user: reachable, that user's own, with this mode.
struct FolderForUser
{
    QTemporaryDir dir{reachableTempRoot() + QStringLiteral("/qvuser-XXXXXX")};
    bool give(uid_t uid, mode_t mode)
    {
        const QByteArray path = QFile::encodeName(dir.path());
        return dir.isValid() && ::chown(path.constData(), uid, gid_t(-1)) == 0 && ::chmod(path.constData(), mode) == 0;
    }
    QString path() const { return dir.path(); }
};

// A copy of a program of the build, under a name of the caller's, that every user can run wherever the
// build lies: a link into the build would not do for another user when the checkout is under a folder
// that only its owner may enter.
struct ProgramCopy
{
    QTemporaryDir dir{reachableTempRoot() + QStringLiteral("/qvprog-XXXXXX")};
    QString path;
    bool make(const QString& program, const QString& name)
    {
        path = dir.filePath(name);
        return dir.isValid() && ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0 && QFile::copy(program, path)
               && QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
    }
};

class OtherUser
{
public:
    static bool available() { return ::geteuid() == 0; }
    static uid_t nobody()
    {
        const passwd* user = ::getpwnam("nobody");
        return user ? user->pw_uid : 65534;
    }

    // Connects `count` times, sends `payload` on each connection at once (without waiting for the
    // greeting, as a hostile caller would) and reports one byte per connection: the greeting's byte,
    // 'X' when the connection ended without one, '-' when it could not be made. The connections stay
    // open until the object goes.
    static std::unique_ptr<OtherUser> connectTo(const QString& name, int count, const QByteArray& payload = {})
    {
        return start(name, [count, payload](const sockaddr_un& address, socklen_t length, int report, int release) {
            int held[64];
            const int n = count < 64 ? count : 64;
            for (int i = 0; i < n; ++i) {
                held[i] = ::socket(AF_UNIX, SOCK_STREAM, 0);
                char seen = '-';
                if (held[i] >= 0 && ::connect(held[i], reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                    if (!payload.isEmpty())
                        ::send(held[i], payload.constData(), size_t(payload.size()), MSG_NOSIGNAL);
                    char greeting[5];
                    seen = readFully(held[i], greeting, sizeof greeting, 5000) ? greeting[4] : 'X';
                }
                ignore(::write(report, &seen, 1));
            }
            waitForRelease(release);
        });
    }

    // Listens on the name and greets every caller as ready; reports 'L' once it listens ('E' when it
    // cannot), and on release the number of bytes callers sent it, as decimal text.
    static std::unique_ptr<OtherUser> listenOn(const QString& name)
    {
        return start(name, [](const sockaddr_un& address, socklen_t length, int report, int release) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 || ::bind(server, reinterpret_cast<const sockaddr*>(&address), length) != 0
                || ::listen(server, 8) != 0) {
                ignore(::write(report, "E", 1));
                return;
            }
            ignore(::write(report, "L", 1));
            long received = 0;
            pollfd fds[18];
            int open = 2;
            fds[0] = {release, POLLIN, 0};
            fds[1] = {server, POLLIN, 0};
            for (;;) {
                if (::poll(fds, nfds_t(open), -1) < 0 && errno != EINTR)
                    break;
                if (fds[0].revents)
                    break;
                if ((fds[1].revents & POLLIN) && open < 18) {
                    const int caller = ::accept(server, nullptr, nullptr);
                    if (caller >= 0) {
                        static const char ready[5] = {0, 0, 0, 1, 'R'};
                        ::send(caller, ready, sizeof ready, MSG_NOSIGNAL);
                        fds[open++] = {caller, POLLIN, 0};
                    }
                }
                for (int i = 2; i < open; ++i) {
                    if (!fds[i].revents)
                        continue;
                    char buffer[4096];
                    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (got > 0) {
                        received += got;
                    } else {
                        ::close(fds[i].fd);
                        fds[i--] = fds[--open];
                    }
                }
            }
            char text[24];
            int digits = 0;
            do {
                text[digits++] = char('0' + received % 10);
                received /= 10;
            } while (received > 0);
            for (int i = digits - 1; i >= 0; --i)
                ignore(::write(report, &text[i], 1));
        });
    }

    ~OtherUser()
    {
        release();
        if (m_report >= 0)
            ::close(m_report);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // The next `count` bytes of the child's report (fewer when it does not send them in time).
    QByteArray report(int count, int timeoutMs = 10000)
    {
        QByteArray got;
        waitFor(
            [&] {
                char c;
                while (got.size() < count && ::read(m_report, &c, 1) == 1)
                    got += c;
                return got.size() >= count;
            },
            timeoutMs);
        return got;
    }

    // Lets the child finish and returns the rest of its report.
    QByteArray finish(int timeoutMs = 10000)
    {
        release();
        QByteArray got;
        waitFor(
            [&] {
                char c;
                ssize_t n;
                while ((n = ::read(m_report, &c, 1)) == 1)
                    got += c;
                return n == 0;
            },
            timeoutMs);
        return got;
    }

private:
    template <class Work>
    static std::unique_ptr<OtherUser> start(const QString& name, Work work)
    {
        // A name that begins with a slash is a socket file's path, any other one an abstract name.
        const QByteArray encoded = name.toUtf8();
        const size_t lead = name.startsWith(u'/') ? 0 : 1;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(encoded.size()) + 1 > sizeof address.sun_path)
            return nullptr;
        std::memcpy(address.sun_path + lead, encoded.constData(), size_t(encoded.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + lead + size_t(encoded.size()));
        const uid_t uid = nobody();
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return nullptr;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return nullptr;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Nothing of the parent's stays open here: another child's release pipe would otherwise
            // never reach its end while this child lives.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != report[1] && fd != release[0])
                    ::close(fd);
            if (::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0)
                work(address, length, report[1], release[0]);
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        auto child = std::unique_ptr<OtherUser>(new OtherUser);
        child->m_pid = pid;
        child->m_report = report[0];
        child->m_release = release[1];
        ::fcntl(child->m_report, F_SETFL, O_NONBLOCK);
        return pid > 0 ? std::move(child) : nullptr;
    }

    static bool readFully(int fd, char* buffer, size_t size, int timeoutMs)
    {
        size_t got = 0;
        while (got < size) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = ::read(fd, buffer + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    static void waitForRelease(int release)
    {
        char c;
        while (::read(release, &c, 1) < 0 && errno == EINTR) {
        }
    }

    static void ignore(ssize_t) {}

    void release()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
    }

    OtherUser() = default;
    pid_t m_pid = -1;
    int m_report = -1;
    int m_release = -1;
};
