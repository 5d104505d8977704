#pragma once
// The development server's configuration, read from "server.ini" in its data directory.
#include <QString>
#include <QList>

#include <cstdint>

struct DevUser
{
    int32_t id = 0;
    QString login;
    QString displayName;
    QString password;
    uint32_t rights = 0;
};

struct ServerConfig
{
    QString name = QStringLiteral("QORVEL-DEV");
    uint8_t versionMajor = 6;
    uint8_t versionMinor = 0;
    int8_t versionRevision = 0;
    uint16_t vIntern = 2700;         // the server's internal version
    uint16_t offeredClientVIntern = 0;  // internal version of the client update on offer, 0 for none
    QList<DevUser> users;

    const DevUser* findUser(const QString& login) const;

    // Reads "server.ini" of the folder; a missing file leaves the defaults. False with a message
    // when the file exists but cannot be used.
    bool load(const QString& dataDir, QString* error);
    bool save(const QString& dataDir) const;
};
