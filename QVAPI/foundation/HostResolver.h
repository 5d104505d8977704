#pragma once
// Resolving the server's name and splitting login names into user and realm.
#include <QByteArray>
#include <QString>

#include <cstdint>

// Resolves the name to a dotted IPv4 address (appended to `address`); falls back to a NetBIOS lookup
// when the name service does not know it. The realm comes back empty.
bool GetHostAndRealmByName(const QString& name, QString& address, QString& realm);
// The realm of a login name: after the first "@", or before the first backslash; appended to `realm`.
bool GetRealmByUsername(const QString& name, QString& realm);
bool GetRealmByUsernameChar(const char* name, QString& realm);
// "user@REALM" (user in lower case, realm in upper case), or the lower-case user alone.
bool NormalizeUsernameAndRealm(const QString& name, QString& principal);

// Whether `host` resolves and accepts a TCP connection on `port` within `timeoutMs` (each address the
// name resolves to is tried in turn, all within that time).
bool HostAcceptsConnections(const QString& host, uint16_t port, int timeoutMs);

namespace HostResolver {
QString fromMacRoman(const QByteArray& bytes);
}
