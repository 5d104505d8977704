#include "QVAPI/connection/GssapiClient.h"

#include "QVAPI/connection/HeimdalLibrary.h"
#include "QVAPI/foundation/HostResolver.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct GssapiClientState
{
    int step = 0;
    gss_name_t name = GSS_C_NO_NAME;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    OM_uint32 flags = 0;
    bool ticketsRefused = false;
    // The credential cache of the tickets got with the password, and the Kerberos context it lives in.
    krb5_context krb = nullptr;
    krb5_ccache cache = nullptr;
};

namespace {

// Mutual authentication, confidentiality and DCE style (the client answers the server's token).
constexpr OM_uint32 kContextFlags = GSS_C_MUTUAL_FLAG | GSS_C_CONF_FLAG | GSS_C_DCE_STYLE;

std::atomic<uint16_t> g_kdcPort{88};
// One login at a time writes the configuration and runs the step that reads it.
std::mutex g_stepLock;

// GSSAPI keeps one Kerberos context per thread and reads the configuration once, when that context is
// made. A step on a thread of its own therefore reads the configuration written for this login, not the
// one in force when the calling thread first used the library.
template <class F>
int onFreshThread(F&& f)
{
    int result = kGssInitFailed;
    try {
        std::thread worker([&] { result = f(); });
        worker.join();
    } catch (const std::system_error&) {
        return kGssNoMemory;
    }
    return result;
}

void pointLibraryAt(const QString& configPath)
{
    const QByteArray path = QFile::encodeName(configPath);
    if (qgetenv("KRB5_CONFIG") != path)
        qputenv("KRB5_CONFIG", path);
}

// Initial tickets for the principal with the password, in a credential cache of this login's own; the
// process's default cache is left alone.
bool acquireTickets(GssapiClientState* s, const GssapiStepParameters& p)
{
    krb5_context k = nullptr;
    if (heimKerberos().krb5_init_context(&k) != 0)
        return false;
    krb5_principal me = nullptr;
    krb5_ccache cache = nullptr;
    krb5_creds creds{};
    bool haveCreds = false;
    krb5_error_code rc = heimKerberos().krb5_parse_name(k, p.principal.toUtf8().constData(), &me);
    if (rc == 0) {
        rc = heimKerberos().krb5_get_init_creds_password(k, &creds, me, p.password.constData(), nullptr, nullptr, 0, nullptr, nullptr);
        haveCreds = rc == 0;
    }
    if (rc == 0)
        rc = heimKerberos().krb5_cc_new_unique(k, "MEMORY", nullptr, &cache);
    if (rc == 0)
        rc = heimKerberos().krb5_cc_initialize(k, cache, me);
    if (rc == 0)
        rc = heimKerberos().krb5_cc_store_cred(k, cache, &creds);
    if (rc != 0) {
        const char* message = heimKerberos().krb5_get_error_message(k, rc);
        qWarning("Kerberos: no tickets for %s: %s", p.principal.toUtf8().constData(), message);
        heimKerberos().krb5_free_error_message(k, message);
    }
    if (haveCreds)
        heimKerberos().krb5_free_cred_contents(k, &creds);
    if (me)
        heimKerberos().krb5_free_principal(k, me);
    OM_uint32 minor = 0;
    if (rc == 0 && heimKerberos().gss_krb5_import_cred(&minor, cache, nullptr, nullptr, &s->credential) != GSS_S_COMPLETE)
        rc = -1;
    if (rc != 0) {
        if (cache)
            heimKerberos().krb5_cc_destroy(k, cache);
        heimKerberos().krb5_free_context(k);
        return false;
    }
    s->krb = k;
    s->cache = cache;
    return true;
}

int stepHere(GssapiClientState* s, const GssapiStepParameters& p, const uint8_t* input, size_t inputLength,
             QByteArray& output)
{
    if (s->name == GSS_C_NO_NAME) {
        if (p.service.isEmpty())
            return kGssNoService;
        if (p.serverHost.isEmpty())
            return kGssNoHost;
        // KRB5_CONFIG is changed only for a realm. Set to the empty text, as other systems do before the
        // first step, it would leave this library without any configuration.
        if (!p.realm.isEmpty()) {
            QString path;
            if (!kerberos::writeTemporaryConfig(kerberos::privateFolder(), p.realm, p.kdcHost, p.serverHost, &path))
                return kGssConfiguration;
            pointLibraryAt(path);
        }
        // Without a password only the credentials already present are used, also for the computer's
        // own user (`localUser`): asking for tickets the library's own way has no counterpart here.
        if (!p.principal.isEmpty() && !p.password.isEmpty() && !acquireTickets(s, p))
            s->ticketsRefused = true;
        const QByteArray serviceName = (p.service + u'@' + p.serverHost).toUtf8();
        gss_buffer_desc nameBuffer{size_t(serviceName.size()), const_cast<char*>(serviceName.constData())};
        OM_uint32 minor = 0;
        if (heimKerberos().gss_import_name(&minor, &nameBuffer, heimKerberos().hostBasedService, &s->name) != GSS_S_COMPLETE) {
            s->name = GSS_C_NO_NAME;
            return kGssImportName;
        }
    }
    // A password the key distribution centre refused never logs on with whatever tickets exist.
    if (s->ticketsRefused)
        return kGssInitFailed;

    gss_buffer_desc in{inputLength, const_cast<uint8_t*>(input)};
    gss_buffer_t inPtr = GSS_C_NO_BUFFER;
    if (s->step == 1)
        inPtr = &in;
    else if (s->step != 0)
        return kGssBadState;
    gss_buffer_desc out{0, nullptr};
    OM_uint32 minor = 0;
    OM_uint32 retFlags = 0;
    const OM_uint32 major = heimKerberos().gss_init_sec_context(&minor, s->credential, &s->context, s->name, GSS_C_NO_OID, kContextFlags,
                                                 0, GSS_C_NO_CHANNEL_BINDINGS, inPtr, nullptr, &out, &retFlags, nullptr);
    if (major != GSS_S_COMPLETE && major != GSS_S_CONTINUE_NEEDED) {
        qWarning("Kerberos: context not established: %s", qPrintable(gssapi_status_text(major, minor)));
        heimKerberos().gss_release_buffer(&minor, &out);
        return kGssInitFailed;
    }
    output = QByteArray(static_cast<const char*>(out.value), qsizetype(out.length));
    if (heimKerberos().gss_release_buffer(&minor, &out) != GSS_S_COMPLETE)
        return kGssBufferRelease;
    if (major == GSS_S_COMPLETE) {
        s->step = 2;
        s->flags = retFlags;
        return kGssComplete;
    }
    s->step = 1;
    return kGssContinue;
}

// Text that goes into the configuration: no blanks, no line ends and nothing of the file's syntax.
bool safeConfigWord(const QString& word)
{
    if (word.isEmpty())
        return false;
    for (const QChar c : word) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || QStringLiteral("{}[]=#;\"\\").contains(c))
            return false;
    }
    return true;
}

}  // namespace

int gssapi_client_start(GssapiClientState** state)
{
    *state = nullptr;
    if (!heimKerberos().loaded)
        return -1;
    *state = new (std::nothrow) GssapiClientState;
    return *state ? 1 : -1;
}

int gssapi_client_step(GssapiClientState* state, const GssapiStepParameters& parameters, const uint8_t* input,
                       size_t inputLength, QByteArray& output)
{
    output.clear();
    if (!state)
        return kGssBadState;
    std::lock_guard lock(g_stepLock);
    return onFreshThread([&] { return stepHere(state, parameters, input, inputLength, output); });
}

int gssapi_client_encode(GssapiClientState* state, const uint8_t* bytes, size_t len, QByteArray& output)
{
    if (!state || state->step != 2)
        return kGssNotComplete;
    gss_buffer_desc in{len, const_cast<uint8_t*>(bytes)};
    gss_buffer_desc out{0, nullptr};
    OM_uint32 minor = 0;
    int confidential = 0;
    if (heimKerberos().gss_wrap(&minor, state->context, 1, GSS_C_QOP_DEFAULT, &in, &confidential, &out) != GSS_S_COMPLETE || !confidential) {
        heimKerberos().gss_release_buffer(&minor, &out);
        return kGssWrapFailed;
    }
    output = QByteArray(static_cast<const char*>(out.value), qsizetype(out.length));
    return heimKerberos().gss_release_buffer(&minor, &out) == GSS_S_COMPLETE ? 0 : kGssBufferRelease;
}

int gssapi_client_decode(GssapiClientState* state, const uint8_t* bytes, size_t len, QByteArray& output)
{
    if (!state || state->step != 2)
        return kGssNotComplete;
    gss_buffer_desc in{len, const_cast<uint8_t*>(bytes)};
    gss_buffer_desc out{0, nullptr};
    OM_uint32 minor = 0;
    int confidential = 0;
    // Only messages that were sealed are taken: a merely signed one would have travelled readable.
    if (heimKerberos().gss_unwrap(&minor, state->context, &in, &out, &confidential, nullptr) != GSS_S_COMPLETE || !confidential) {
        heimKerberos().gss_release_buffer(&minor, &out);
        return kGssUnwrapFailed;
    }
    output = QByteArray(static_cast<const char*>(out.value), qsizetype(out.length));
    return heimKerberos().gss_release_buffer(&minor, &out) == GSS_S_COMPLETE ? 0 : kGssBufferRelease;
}

bool gssapi_client_can_wrap(const GssapiClientState* state)
{
    return state && state->step == 2 && (state->flags & GSS_C_CONF_FLAG);
}

size_t gssapi_client_max_plain(const GssapiClientState* state, size_t wrappedLimit)
{
    if (!state || state->step != 2)
        return 0;
    OM_uint32 minor = 0;
    OM_uint32 maxInput = 0;
    if (heimKerberos().gss_wrap_size_limit(&minor, state->context, 1, GSS_C_QOP_DEFAULT, OM_uint32(wrappedLimit), &maxInput)
        != GSS_S_COMPLETE)
        return 0;
    return maxInput;
}

QString gssapi_status_text(uint32_t major, uint32_t minor)
{
    QString text;
    if (!heimKerberos().loaded)
        return text;
    for (const auto& [code, type] : {std::pair{major, GSS_C_GSS_CODE}, std::pair{minor, GSS_C_MECH_CODE}}) {
        OM_uint32 more = 0;
        do {
            OM_uint32 m = 0;
            gss_buffer_desc b{0, nullptr};
            if (heimKerberos().gss_display_status(&m, code, type, GSS_C_NO_OID, &more, &b) != GSS_S_COMPLETE)
                break;
            if (!text.isEmpty())
                text += QStringLiteral("; ");
            text += QString::fromUtf8(static_cast<const char*>(b.value), qsizetype(b.length));
            heimKerberos().gss_release_buffer(&m, &b);
        } while (more != 0);
    }
    return text;
}

void gssapi_client_finish(GssapiClientState* state)
{
    if (!state)
        return;
    OM_uint32 minor = 0;
    if (state->name != GSS_C_NO_NAME)
        heimKerberos().gss_release_name(&minor, &state->name);
    if (state->context != GSS_C_NO_CONTEXT)
        heimKerberos().gss_delete_sec_context(&minor, &state->context, GSS_C_NO_BUFFER);
    if (state->credential != GSS_C_NO_CREDENTIAL)
        heimKerberos().gss_release_cred(&minor, &state->credential);
    if (state->cache)
        heimKerberos().krb5_cc_destroy(state->krb, state->cache);
    if (state->krb)
        heimKerberos().krb5_free_context(state->krb);
    delete state;
}

bool GenClientContextKerberos(const uint8_t* input, size_t inputLength, uint8_t* output, size_t* outputLength,
                              bool* complete, GssapiClientState** state, const QString& loginName,
                              const QByteArray& password, const QString& serverName, const QString& kdcHost,
                              const QString& transportRealm)
{
    if (!output || !outputLength || !complete || !state)
        return false;
    *complete = false;

    GssapiStepParameters p;
    p.service = QStringLiteral("host");
    p.serverHost = serverName;
    p.password = password;
    p.kdcHost = kdcHost;
    NormalizeUsernameAndRealm(loginName, p.principal);
    // The transport's realm completes a principal that has none of its own.
    if (!p.principal.isEmpty() && !transportRealm.isEmpty() && !p.principal.contains(u'@'))
        p.principal += u'@' + transportRealm.toUpper();
    QString localName;
    GetUserNameString(localName);
    p.localUser = !localName.isEmpty() && loginName.startsWith(localName, Qt::CaseInsensitive);

    // The configuration names the realm as the principal does, in upper case.
    QString realm;
    if (GetRealmByUsername(loginName, realm))
        p.realm = realm.toUpper();
    else if (!transportRealm.isEmpty() && !loginName.contains(u'@'))
        p.realm = transportRealm.toUpper();
    else if (transportRealm.isEmpty() && !password.isEmpty())
        return false;  // no realm to get tickets in: the logon goes on with NTLM

    if (!input) {
        gssapi_client_finish(*state);
        *state = nullptr;
        if (gssapi_client_start(state) != 1)
            return false;
    }
    QByteArray token;
    const int rc = gssapi_client_step(*state, p, input, inputLength, token);
    if ((rc != kGssComplete && rc != kGssContinue) || token.isEmpty() || size_t(token.size()) > *outputLength)
        return false;
    std::memcpy(output, token.constData(), size_t(token.size()));
    *outputLength = size_t(token.size());
    *complete = rc == kGssComplete;
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace kerberos {

void setKdcPort(uint16_t port)
{
    g_kdcPort = port;
}

uint16_t kdcPort()
{
    return g_kdcPort;
}

QString configFileName()
{
    return QStringLiteral("krb5-%1.conf").arg(::getpid());
}

namespace {
// Removes the configuration this process wrote when the process ends.
struct WrittenConfig
{
    std::mutex lock;
    QByteArray path;
    ~WrittenConfig()
    {
        if (!path.isEmpty())
            ::unlink(path.constData());
    }
};
WrittenConfig g_written;
}  // namespace

QString privateFolder()
{
    // The user's runtime folder when the session has one, else the temporary folder; either way a
    // folder of our own inside it.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    const QString folder = QDir(base).filePath(QStringLiteral("qorvel-%1").arg(::geteuid()));
    return ensurePrivateFolder(folder) ? folder : QString();
}

bool ensurePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        qWarning("%s is not a private folder (owner, mode or a link): the Kerberos configuration is not written there",
                 native.constData());
        return false;
    }
    return true;
}

// Inserts the lines directly behind the section's name, or appends the section.
static void addToSection(QByteArray& text, const QByteArray& section, const QByteArray& lines)
{
    const qsizetype at = text.indexOf(section);
    if (at >= 0) {
        text.insert(at + section.size(), '\n' + lines);
        return;
    }
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += section + " \n" + lines;
}

bool temporaryConfigText(const QString& realm, const QString& kdcHost, const QString& serverHost, QByteArray& text)
{
    if (!safeConfigWord(realm) || !safeConfigWord(kdcHost) || (!serverHost.isEmpty() && !safeConfigWord(serverHost)))
        return false;
    QFile system(QString::fromLatin1(kSystemConfig));
    text.clear();
    if (system.exists()) {
        if (!system.open(QIODevice::ReadOnly))
            return false;
        text = system.readAll();
    }
    addToSection(text, "[realms]",
                 realm.toUtf8() + " = {\n   kdc = " + kdcHost.toUtf8() + ':' + QByteArray::number(kdcPort()) + "\n}\n");
    if (!serverHost.isEmpty())
        addToSection(text, "[domain_realm]", "   " + serverHost.toUtf8() + " = " + realm.toUtf8() + '\n');
    return true;
}

bool writeTemporaryConfig(const QString& folder, const QString& realm, const QString& kdcHost,
                          const QString& serverHost, QString* path)
{
    QByteArray text;
    if (!ensurePrivateFolder(folder) || !temporaryConfigText(realm, kdcHost, serverHost, text))
        return false;
    const QString file = QDir(folder).filePath(configFileName());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(text) != text.size() || !out.commit())
        return false;
    if (::chmod(QFile::encodeName(file).constData(), 0600) != 0)
        return false;
    {
        std::lock_guard lock(g_written.lock);
        if (!g_written.path.isEmpty() && g_written.path != QFile::encodeName(file))
            ::unlink(g_written.path.constData());
        g_written.path = QFile::encodeName(file);
    }
    if (path)
        *path = file;
    return true;
}

}  // namespace kerberos
