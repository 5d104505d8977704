/*
 * Wraps the NTLM and Kerberos client handshakes behind one ClientSecurityContext interface, so a
 * login can drive either in the same way. The factories at the end only store the credentials; the
 * handshake runs in step, called once for each token from the server until it reports completion.
 * encode and decode then work on the state that step built up. Each context owns that state and
 * finishes it in its destructor.
 */
#include "QVAPI/connection/SecurityContexts.h"

#include "QVAPI/connection/GssapiClient.h"
#include "QVAPI/connection/NtlmClient.h"

#include <vector>

namespace {

// The login's token buffers hold at most this many bytes.
constexpr size_t kTokenCapacity = 12000;

// NTLM side of the interface. m_state starts as null and is handed to step's handshake function by
// address, so it carries the exchange from one call to the next.
class NtlmClientContext final : public ClientSecurityContext
{
public:
    NtlmClientContext(const QString& user, const QString& domain, const QByteArray& password, bool seal)
        : m_user(user), m_domain(domain), m_password(password), m_seal(seal)
    {
    }
    ~NtlmClientContext() override { ntlm_client_finish(m_state); }

    int step(const uint8_t* input, size_t inputLength, QByteArray& output) override
    {
        output.clear();
        std::vector<uint8_t> buffer(kTokenCapacity);
        // Goes in as the capacity of the buffer and comes back as the length of the token.
        size_t length = buffer.size();
        bool complete = false;
        // output was cleared above, so a failed step leaves no token that could be sent by
        // mistake.
        if (!GenClientContextNtlm(input, inputLength, buffer.data(), &length, &complete, &m_state, m_user, m_domain,
                                  m_password, m_seal))
            return ntlm::kProtocolFailure;
        output = QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(length));
        // The caller sends output and calls step again with the server's answer. A completing step
        // can also leave a token in output, and that one must be sent as well.
        if (!complete)
            return kNtlmContinue;
        // The password is not needed once the exchange is done.
        m_password.fill('\0');
        // The handshake cannot be run again on this object afterwards, as later steps would see an
        // empty password.
        m_password.clear();
        return kNtlmComplete;
    }
    int encode(const uint8_t* bytes, size_t len, QByteArray& out) override
    {
        return ntlm_client_encode(m_state, bytes, len, out);
    }
    int decode(const uint8_t* bytes, size_t len, QByteArray& out) override
    {
        return ntlm_client_decode(m_state, bytes, len, out);
    }
    // Depends on the negotiated state, not on m_seal alone, which only records what was asked for.
    bool canWrap() const override { return ntlm_client_can_seal(m_state); }
    size_t maxPlainLength(size_t wrappedLimit) const override
    {
        // Sealing adds exactly the 16-byte signature: a limit of 576 leaves 560 plain bytes. A
        // limit of 16 or less, or a session that cannot seal, gives 0, so callers must not treat
        // the result as a usable chunk size unchecked.
        return canWrap() && wrappedLimit > ntlm::kSignatureSize ? wrappedLimit - ntlm::kSignatureSize : 0;
    }

private:
    QString m_user;
    QString m_domain;
    QByteArray m_password;
    bool m_seal;
    NtlmClientState* m_state = nullptr;
};

// Kerberos counterpart with the same life cycle, but its step returns the kGss codes, so the
// meaning of a result depends on which factory made the context.
class KerberosClientContext final : public ClientSecurityContext
{
public:
    KerberosClientContext(const QString& loginName, const QByteArray& password, const QString& serverName,
                          const QString& kdcHost, const QString& realm)
        : m_loginName(loginName), m_password(password), m_serverName(serverName), m_kdcHost(kdcHost), m_realm(realm)
    {
    }
    ~KerberosClientContext() override { gssapi_client_finish(m_state); }

    int step(const uint8_t* input, size_t inputLength, QByteArray& output) override
    {
        output.clear();
        std::vector<uint8_t> buffer(kTokenCapacity);
        size_t length = buffer.size();
        bool complete = false;
        if (!GenClientContextKerberos(input, inputLength, buffer.data(), &length, &complete, &m_state, m_loginName,
                                      m_password, m_serverName, m_kdcHost, m_realm))
            return kGssInitFailed;
        output = QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(length));
        if (!complete)
            return kGssContinue;
        // Wiped only on completion, since each earlier step passes the password on again.
        m_password.fill('\0');
        m_password.clear();
        return kGssComplete;
    }
    int encode(const uint8_t* bytes, size_t len, QByteArray& out) override
    {
        return gssapi_client_encode(m_state, bytes, len, out);
    }
    int decode(const uint8_t* bytes, size_t len, QByteArray& out) override
    {
        return gssapi_client_decode(m_state, bytes, len, out);
    }
    bool canWrap() const override { return gssapi_client_can_wrap(m_state); }
    // Left to the GSSAPI layer, because the wrapping overhead is not a fixed 16 bytes as it is for
    // NTLM.
    size_t maxPlainLength(size_t wrappedLimit) const override { return gssapi_client_max_plain(m_state, wrappedLimit); }

private:
    QString m_loginName;
    QByteArray m_password;
    QString m_serverName;
    QString m_kdcHost;
    QString m_realm;
    GssapiClientState* m_state = nullptr;
};

}  // namespace

std::unique_ptr<ClientSecurityContext> makeKerberosClientContext(const QString& loginName, const QByteArray& password,
                                                                 const QString& serverName, const QString& kdcHost,
                                                                 const QString& transportRealm)
{
    // No token is produced yet; a wrong password or an unreachable KDC shows up in step, not here.
    return std::make_unique<KerberosClientContext>(loginName, password, serverName, kdcHost, transportRealm);
}

std::unique_ptr<ClientSecurityContext> makeNtlmClientContext(const QString& user, const QString& domain,
                                                             const QByteArray& password, bool seal)
{
    return std::make_unique<NtlmClientContext>(user, domain, password, seal);
}
