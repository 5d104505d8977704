#pragma once
// A Heimdal key distribution centre for one test: a realm made in a temporary folder (configuration,
// database, principals, a keytab for the services) and the centre itself on a free loopback port.
// Nothing is installed outside the folder; the centre stops with the object, and with the test
// process when that crashes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class TestKdc
{
public:
    static constexpr const char* kRealm = "TEST.QORVEL";

    struct Principal
    {
        QString name;      // without realm: "anna", "host/127.0.0.1"
        QString password;  // empty: a random key, exported to the keytab
    };

    // What is missing to run a centre here ("" when it can run): the centre is the Debian package
    // heimdal-kdc, its administration programs come with it.
    static QString missingPrograms();

    TestKdc() = default;
    ~TestKdc();
    TestKdc(const TestKdc&) = delete;
    TestKdc& operator=(const TestKdc&) = delete;

    // Makes the realm with the principals and starts the centre; false with `error` on any failure.
    bool start(const std::vector<Principal>& principals, QString* error);
    void stop();

    uint16_t port() const { return m_port; }
    QString realm() const { return QString::fromLatin1(kRealm); }
    QString keytab() const;  // the services' keys
    QString folder() const { return m_dir.path(); }
    // The centre's log: one line per ticket request.
    QString log() const;
    // The running centre's process id; 0 when none runs.
    qint64 processId() const;

private:
    bool admin(const QStringList& arguments, QString* error);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_kdc;
    uint16_t m_port = 0;
};
