#pragma once
// The client side of a Kerberos token exchange through GSSAPI, the wrapping of the packets that follow
// it, and the temporary Kerberos configuration that points the library at the server's realm.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Step state (0 not started, 1 a server token is awaited, 2 complete), the imported service name, the
// security context and the credentials it was started with.
struct GssapiClientState;

struct GssapiStepParameters
{
    QString service;     // "host"
    QString serverHost;  // the server name of the start-up record
    QString principal;   // "user@REALM", or the user alone; empty: the default credentials
    QByteArray password;  // UTF-8; empty: no new tickets
    QString kdcHost;     // the server's address; written into the configuration for the realm
    QString realm;       // empty: no temporary configuration
    bool localUser = false;  // the login name begins with the computer's login name
};

// Step results and error numbers of the wrapper.
enum : int {
    kGssComplete = 0,
    kGssContinue = 1,
    kGssBadState = 3,
    kGssNoMemory = 7,
    kGssNotComplete = 31,
    kGssBufferRelease = 37,
    kGssImportName = 38,
    kGssInitFailed = 39,
    kGssUnwrapFailed = 41,
    kGssWrapFailed = 42,
    kGssConfiguration = 47,
    kGssNoService = 58,
    kGssNoHost = 59,
};

// A new zeroed state: 1, or -1 when memory is short.
int gssapi_client_start(GssapiClientState** state);
// The first step writes the configuration, gets tickets with the password and imports the service
// name; every step continues the security context. kGssComplete, kGssContinue or an error number.
int gssapi_client_step(GssapiClientState* state, const GssapiStepParameters& parameters, const uint8_t* input,
                       size_t inputLength, QByteArray& output);
// Wraps with confidentiality once complete; 0 or an error number.
int gssapi_client_encode(GssapiClientState* state, const uint8_t* bytes, size_t len, QByteArray& output);
// Unwraps a message the acceptor wrapped with confidentiality; 0 or an error number.
int gssapi_client_decode(GssapiClientState* state, const uint8_t* bytes, size_t len, QByteArray& output);
// Whether the completed context protects messages with confidentiality.
bool gssapi_client_can_wrap(const GssapiClientState* state);
// The longest message whose wrapped form has at most `wrappedLimit` bytes; 0 before completion.
size_t gssapi_client_max_plain(const GssapiClientState* state, size_t wrappedLimit);
void gssapi_client_finish(GssapiClientState* state);
// The library's texts for a major and a minor status, for the log.
QString gssapi_status_text(uint32_t major, uint32_t minor);

// The transport's Kerberos context builder. Without an input token a new state is started (replacing
// any in `state`); the produced token is copied into `output`, whose capacity `outputLength` gives on
// entry and which receives the token's length. `complete` is set when the exchange is complete. A failed
// step, an empty token or a token larger than the output area is a failure, and so is a login name
// without realm, with a password, while the transport knows no realm.
bool GenClientContextKerberos(const uint8_t* input, size_t inputLength, uint8_t* output, size_t* outputLength,
                              bool* complete, GssapiClientState** state, const QString& loginName,
                              const QByteArray& password, const QString& serverName, const QString& kdcHost,
                              const QString& transportRealm);

namespace kerberos {

// The system's Kerberos configuration, the base of the temporary one.
constexpr const char* kSystemConfig = "/etc/krb5.conf";

// The private per-user folder (mode 0700, owned by the user, not a symbolic link) that holds the
// temporary configuration; empty when it cannot be made safe.
QString privateFolder();
// Checks `path` as such a folder, creating it with mode 0700 when it does not exist.
bool ensurePrivateFolder(const QString& path);
// The system configuration with the realm added, its key distribution centre at `kdcHost` and the
// port of kdcPort(), and the server host mapped to the realm (so that the library need not guess the
// service's realm through the name service). A missing system configuration counts as empty. False for
// texts that do not fit the file's syntax.
bool temporaryConfigText(const QString& realm, const QString& kdcHost, const QString& serverHost, QByteArray& text);
// The configuration's file name: one per process ("krb5-<process id>.conf"), so that two programs of
// the user logging on at the same time do not read each other's; it is removed when the program ends.
QString configFileName();
// Writes the configuration atomically under configFileName() (mode 0600) into `folder`, which must be
// a private folder; the file's path goes to `path`. False when the folder is not private or a write fails.
bool writeTemporaryConfig(const QString& folder, const QString& realm, const QString& kdcHost,
                          const QString& serverHost, QString* path);

// The key distribution centre's port written into the configuration: 88. Tests run their own centre
// on another port.
void setKdcPort(uint16_t port);
uint16_t kdcPort();

}  // namespace kerberos
