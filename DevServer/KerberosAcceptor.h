#pragma once
// The server's side of a Kerberos login through GSSAPI: accepts the client's context with the key of
// the service "host/<server name>" from a keytab, and then wraps and unwraps the session's packets.
#include "DevServer/DevServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

class KerberosAcceptor final : public PacketWrapping
{
public:
    enum Step { Failed = -1, Complete = 0, Continue = 1 };

    explicit KerberosAcceptor(const QString& keytabPath);
    ~KerberosAcceptor() override;
    KerberosAcceptor(const KerberosAcceptor&) = delete;
    KerberosAcceptor& operator=(const KerberosAcceptor&) = delete;

    // The keytab could be read; `error` says why not.
    bool ready() const { return m_ready; }
    const QString& error() const { return m_error; }

    // Continues the context with the client's token; `output` gets the token to send back.
    Step step(const QByteArray& input, QByteArray& output);
    // The client's principal ("user@REALM") once complete.
    QString clientName() const { return m_clientName; }
    // Whether the established context protects messages with confidentiality.
    bool canWrap() const;

    bool wrap(const uint8_t* bytes, size_t len, QByteArray& out) override;
    bool unwrap(const uint8_t* bytes, size_t len, QByteArray& out) override;

private:
    struct Handles;
    std::unique_ptr<Handles> m;
    bool m_ready = false;
    bool m_complete = false;
    QString m_error;
    QString m_clientName;
};
