/*
 * Runs the accepting side of a GSSAPI context with a key read from a keytab file. The constructor
 * builds the credential and sets m_ready only if every stage worked; step then takes the client's
 * tokens one by one until it returns Complete, and only from then on do wrap and unwrap do
 * anything. A failed constructor or a token refused by the library leaves its reason in m_error.
 */
#include "DevServer/KerberosAcceptor.h"

#include "QVAPI/connection/GssapiClient.h"

#include <QFile>

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>

// Keeps the GSSAPI and krb5 types out of the header. Each handle starts at its null value, so the
// destructor can tell how far a constructor that returned early had got.
struct KerberosAcceptor::Handles
{
    krb5_context krb = nullptr;
    krb5_keytab keytab = nullptr;
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    OM_uint32 flags = 0;
};

KerberosAcceptor::KerberosAcceptor(const QString& keytabPath) : m(std::make_unique<Handles>())
{
    // Checked here because krb5_kt_resolve only takes the name apart and does not open the file.
    if (keytabPath.isEmpty() || !QFile::exists(keytabPath)) {
        m_error = QStringLiteral("no keytab at \"%1\"").arg(keytabPath);
        return;
    }
    if (krb5_init_context(&m->krb) != 0) {
        m_error = QStringLiteral("no Kerberos context");
        return;
    }
    // The explicit type keeps a colon in the path, as after a drive letter, from being read as the
    // end of a keytab type.
    const QByteArray name = "FILE:" + QFile::encodeName(keytabPath);
    if (krb5_kt_resolve(m->krb, name.constData(), &m->keytab) != 0) {
        m_error = QStringLiteral("keytab \"%1\" cannot be opened").arg(keytabPath);
        return;
    }
    OM_uint32 minor = 0;
    // No principal is named, so any service key in the keytab may match the client's ticket;
    // without a credential cache the credential serves for accepting only.
    const OM_uint32 major = gss_krb5_import_cred(&minor, nullptr, nullptr, m->keytab, &m->credential);
    if (major != GSS_S_COMPLETE) {
        m_error = QStringLiteral("keytab \"%1\" unusable: %2").arg(keytabPath, gssapi_status_text(major, minor));
        return;
    }
    m_ready = true;
}

KerberosAcceptor::~KerberosAcceptor()
{
    // The order matters: the keytab is closed through the krb5 context, so that context must be
    // freed last.
    OM_uint32 minor = 0;
    if (m->context != GSS_C_NO_CONTEXT)
        gss_delete_sec_context(&minor, &m->context, GSS_C_NO_BUFFER);
    if (m->credential != GSS_C_NO_CREDENTIAL)
        gss_release_cred(&minor, &m->credential);
    if (m->keytab)
        krb5_kt_close(m->krb, m->keytab);
    if (m->krb)
        krb5_free_context(m->krb);
}

KerberosAcceptor::Step KerberosAcceptor::step(const QByteArray& input, QByteArray& output)
{
    output.clear();
    // A completed context takes no further token; such a call fails without touching it.
    if (!m_ready || m_complete)
        return Failed;
    gss_buffer_desc in{size_t(input.size()), const_cast<char*>(input.constData())};
    gss_buffer_desc out{0, nullptr};
    gss_name_t source = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    OM_uint32 flags = 0;
    const OM_uint32 major = gss_accept_sec_context(&minor, &m->context, m->credential, &in, GSS_C_NO_CHANNEL_BINDINGS,
                                                   &source, nullptr, &out, &flags, nullptr, nullptr);
    // The library owns this buffer, so its bytes are copied before the release.
    output = QByteArray(static_cast<const char*>(out.value), qsizetype(out.length));
    gss_release_buffer(&minor, &out);
    if (major != GSS_S_COMPLETE && major != GSS_S_CONTINUE_NEEDED) {
        m_error = gssapi_status_text(major, minor);
        if (source != GSS_C_NO_NAME)
            gss_release_name(&minor, &source);
        return Failed;
    }
    if (major == GSS_S_CONTINUE_NEEDED) {
        if (source != GSS_C_NO_NAME)
            gss_release_name(&minor, &source);
        return Continue;
    }
    gss_buffer_desc name{0, nullptr};
    // A name that cannot be displayed leaves m_clientName empty while the step still completes, so
    // the caller has to compare the name itself.
    if (source != GSS_C_NO_NAME && gss_display_name(&minor, source, &name, nullptr) == GSS_S_COMPLETE) {
        m_clientName = QString::fromUtf8(static_cast<const char*>(name.value), qsizetype(name.length));
        gss_release_buffer(&minor, &name);
    }
    if (source != GSS_C_NO_NAME)
        gss_release_name(&minor, &source);
    m->flags = flags;
    m_complete = true;
    return Complete;
}

bool KerberosAcceptor::canWrap() const
{
    return m_complete && (m->flags & GSS_C_CONF_FLAG);
}

bool KerberosAcceptor::wrap(const uint8_t* bytes, size_t len, QByteArray& out)
{
    if (!m_complete)
        return false;
    gss_buffer_desc in{len, const_cast<uint8_t*>(bytes)};
    gss_buffer_desc wrapped{0, nullptr};
    OM_uint32 minor = 0;
    int confidential = 0;
    // Asking for confidentiality is not enough: the library may protect integrity alone and still
    // report success, so its answer in confidential must be set too.
    const bool ok = gss_wrap(&minor, m->context, 1, GSS_C_QOP_DEFAULT, &in, &confidential, &wrapped) == GSS_S_COMPLETE
                    && confidential;
    if (ok)
        out = QByteArray(static_cast<const char*>(wrapped.value), qsizetype(wrapped.length));
    gss_release_buffer(&minor, &wrapped);
    return ok;
}

bool KerberosAcceptor::unwrap(const uint8_t* bytes, size_t len, QByteArray& out)
{
    // Before completion, or when the library refuses the bytes, out keeps its old content; callers
    // must go by the result.
    if (!m_complete)
        return false;
    gss_buffer_desc in{len, const_cast<uint8_t*>(bytes)};
    gss_buffer_desc plain{0, nullptr};
    OM_uint32 minor = 0;
    int confidential = 0;
    const bool ok = gss_unwrap(&minor, m->context, &in, &plain, &confidential, nullptr) == GSS_S_COMPLETE;
    if (ok)
        out = QByteArray(static_cast<const char*>(plain.value), qsizetype(plain.length));
    gss_release_buffer(&minor, &plain);
    return ok;
}
