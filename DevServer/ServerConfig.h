#pragma once
// The development server's configuration, read from "server.ini" in its data directory.
#include <QString>
#include <QStringList>
#include <QList>

#include <cstdint>

struct DevUser
{
    int32_t id = 0;
    QString login;
    QString displayName;
    QString password;
    uint32_t rights = 0;  // the user's option bits (What 87)
    QString mailAddress;
    QString fax;
    QString phone;
    QString sms;
    int32_t group = 0;  // id of the user's group, 0 for none
    QStringList aliases;    // further own addresses (system record 32, parts 1 and 4)
    uint32_t options2 = 0;  // the second option word (record numbers of kind 7705)
    QStringList initials;   // short names the user is also known by (the user list's address column)
};

struct DevGroup
{
    int32_t id = 0;
    QString name;
};

// One answer to a search of the local network, as if from a server of that name and versions.
struct DevDiscoveryAnswer
{
    QString name;
    uint16_t vIntern = 0;
    int32_t version = 0;  // revision, minor and major version in its three low bytes
};

struct ServerConfig
{
    static constexpr int kDiscoveryPort = 7564;

    QString name = QStringLiteral("QORVEL-DEV");
    uint8_t versionMajor = 6;
    uint8_t versionMinor = 0;
    int8_t versionRevision = 0;
    uint16_t vIntern = 2700;         // the server's internal version
    uint16_t offeredClientVIntern = 0;  // internal version of the client update on offer, 0 for none
    int32_t serverSettings = 0;    // numbered server value 5: non-zero enables registered delivery and tracking
    int32_t minClientVIntern = 0;  // numbered server value 8: the lowest client internal version accepted
    uint8_t backEnd = 1;           // first byte of system record 2003 (1, 2 or 3)
    bool offersKerberos = false;   // the login reply offers Kerberos (accepted only with a keytab)
    QString keytab;                // the keytab of the service "host/<server name>"; empty: no Kerberos
    uint32_t cryptAlgorithm = 0;   // named by the login's final reply; 16 wraps every later packet
    // A connection that sends no request for this long before it has logged on is closed; 0 never.
    int logonTimeoutMs = 60000;
    QStringList addressCategories;
    // The UDP port on 127.0.0.1 that answers searches of the local network; 0 a free one, -1 none.
    int discoveryPort = kDiscoveryPort;
    // What a search is answered with: one datagram per entry; none configured: one answer with the
    // server's own name and versions (discoveryAnswersOrOwn).
    QList<DevDiscoveryAnswer> discoveryAnswers;
    // Numbers that begin with one of these (after blanks and separators are dropped) are mobile
    // numbers: the number classification (What 36, kind 206) answers 1 (SMS) for them.
    QStringList mobilePrefixes = {QStringLiteral("+4915"), QStringLiteral("+4916"), QStringLiteral("+4917"),
                                  QStringLiteral("015"), QStringLiteral("016"), QStringLiteral("017")};
    QList<DevUser> users;
    QList<DevGroup> groups;

    const DevUser* findUser(const QString& login) const;
    const DevUser* findUser(int32_t id) const;
    const DevGroup* findGroup(int32_t id) const;
    // The user's mail address: `mail`, else "<login>@<server name in small letters>.example".
    QString mailOf(const DevUser& user) const;
    QList<DevDiscoveryAnswer> discoveryAnswersOrOwn() const;
    // "major.minor.revision" as the 32-bit version word (revision in the lowest byte).
    static int32_t packVersion(const QString& text);
    static QString versionText(int32_t version);

    // Reads "server.ini" of the folder; a missing file leaves the defaults. False with a message
    // when the file exists but cannot be used.
    bool load(const QString& dataDir, QString* error);
    bool save(const QString& dataDir) const;
};
