#pragma once
// The client update the development server offers: the package is the file
// "root/updates/client-update.pkg" of the data directory (the client reads it as
// "<root>updates\client-update.pkg" through the file calls), and its internal version is
// `[server] offeredClientVIntern` of "server.ini", which the login reply carries.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace DevClientUpdate {

// The package's place below the data directory.
QString packagePath(const QString& dataDir);

// Puts the package in place (replacing an older one) and writes its version into "server.ini",
// keeping every other setting. False with a message when either cannot be written.
bool offer(const QString& dataDir, const QByteArray& package, uint16_t vIntern, QString* error);

}  // namespace DevClientUpdate
