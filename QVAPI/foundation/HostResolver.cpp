/*
 * Turns host names into IPv4 text, probes whether a TCP port accepts connections, and splits
 * account names into user and realm. Name lookup asks the system resolver first and falls back to
 * an external NetBIOS tool. The functions share no state and block the calling thread while they
 * wait for the network or the tool.
 */
#include "QVAPI/foundation/HostResolver.h"

#include "Platform/CodePages.h"

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

bool GetHostAndRealmByName(const QString& name, QString& address, QString& realm)
{
    realm.clear();
    addrinfo hints{};
    // IPv4 only: the cast to sockaddr_in and the size of the text buffer below depend on it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &result) == 0) {
        if (!result) {
            qWarning("gethostbyname failed");
            return false;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
        ::freeaddrinfo(result);
        // Appended, not assigned, so the caller passes an empty text to get the bare address. Only
        // the first result is used.
        address += QString::fromLatin1(text);
        return true;
    }
    // NetBIOS names: asked with an argument vector, never through a shell, and only when the tool exists.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("nmblookup"));
    if (tool.isEmpty())
        return false;
    QProcess p;
    p.start(tool, {name});
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        qWarning("nmblookup failed");
        return false;
    }
    // Answer lines look like "192.168.1.5 NAME<00>".
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // The '<' ends the compared name, so a search for "NAME" does not accept a line for
        // "NAME2<00>".
        if (parts.size() >= 2 && parts[1].startsWith((name + u'<').toUtf8())) {
            in_addr a{};
            // The parsed value is not used; parsing only proves that the first word is an address.
            if (::inet_pton(AF_INET, parts[0].constData(), &a) == 1) {
                address += QString::fromLatin1(parts[0]);
                return true;
            }
        }
    }
    qWarning("nmblookup failed");
    return false;
}

bool HostAcceptsConnections(const QString& host, uint16_t port, int timeoutMs)
{
    if (host.isEmpty())
        return false;
    // One deadline serves all addresses: with 3000 ms, a first address that takes 2000 leaves 1000
    // for the next. Time spent in getaddrinfo counts too, but is not cut short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &result) != 0)
        return false;
    bool connected = false;
    for (const addrinfo* a = result; a && !connected; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A negative timeout would make poll wait without limit, hence the test of the time
            // left. A refused connection also wakes poll, so SO_ERROR decides whether it
            // succeeded.
            connected = left.count() > 0 && ::poll(&p, 1, int(left.count())) == 1
                        && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(result);
    return connected;
}

bool GetRealmByUsername(const QString& name, QString& realm)
{
    // An '@' takes precedence over a backslash: "joe@corp" appends "corp", and "DOM\joe" appends
    // "DOM".
    const qsizetype at = name.indexOf(u'@');
    if (at >= 0) {
        realm += name.mid(at + 1);
    } else {
        const qsizetype slash = name.indexOf(u'\\');
        if (slash >= 0)
            realm += name.left(slash);
    }
    return !realm.isEmpty();
}

bool GetRealmByUsernameChar(const char* name, QString& realm)
{
    if (!name)
        return false;
    return GetRealmByUsername(QString::fromUtf8(name), realm);
}

bool NormalizeUsernameAndRealm(const QString& name, QString& principal)
{
    QString realmPart;
    const qsizetype at = name.indexOf(u'@');
    const qsizetype slash = name.indexOf(u'\\');
    if (at >= 0)
        realmPart = name.mid(at + 1);
    else if (slash >= 0)
        realmPart = name.left(slash);
    QString user;
    if (slash >= 0)
        user = name.mid(slash + 1);
    else if (at >= 0)
        user = name.left(at);
    else
        user = name;
    // Replaces what principal held. "DOM\Joe" becomes "joe@DOM"; a name without a realm becomes
    // just the lower-case user, with no '@'.
    principal = user.toLower();
    if (!realmPart.isEmpty())
        principal += u'@' + realmPart.toUpper();
    return !principal.isEmpty();
}

namespace HostResolver {
QString fromMacRoman(const QByteArray& bytes)
{
    return CodePages::decode(CodePages::CodePage::MacOSRoman, bytes);
}
}  // namespace HostResolver
