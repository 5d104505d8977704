#pragma once
// Heimdal's NTLM and Kerberos libraries, opened at the first logon that needs them: the client
// starts without them and the libraries they link.
#include "Platform/SharedLibrary.h"
#include "QVAPI/connection/HeimNtlm.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <krb5.h>

#define QORVEL_HEIM_NTLM_FUNCTIONS(X)                                                                         \
    X(heim_ntlm_calculate_ntlm1) X(heim_ntlm_calculate_ntlm2_sess) X(heim_ntlm_decode_type2)                    \
    X(heim_ntlm_encode_type1) X(heim_ntlm_encode_type3) X(heim_ntlm_free_buf) X(heim_ntlm_free_type2)          \
    X(heim_ntlm_nt_key)

#define QORVEL_HEIM_KERBEROS_FUNCTIONS(X)                                                                     \
    X(gss_delete_sec_context) X(gss_display_status) X(gss_import_name) X(gss_init_sec_context)                 \
    X(gss_krb5_import_cred) X(gss_release_buffer) X(gss_release_cred) X(gss_release_name) X(gss_unwrap)        \
    X(gss_wrap) X(gss_wrap_size_limit) X(krb5_cc_destroy) X(krb5_cc_initialize) X(krb5_cc_new_unique)          \
    X(krb5_cc_store_cred) X(krb5_free_context) X(krb5_free_cred_contents) X(krb5_free_error_message)           \
    X(krb5_free_principal) X(krb5_get_error_message) X(krb5_get_init_creds_password) X(krb5_init_context)      \
    X(krb5_parse_name)

// False in `loaded` when the library or one of its functions is missing (the reason went to the log
// once); every entry is then null, and whoever starts a logon or a computation checks this first.
struct HeimNtlmLibrary
{
    QORVEL_HEIM_NTLM_FUNCTIONS(QORVEL_TABLE_ENTRY)
    bool loaded = false;
};

struct HeimKerberosLibrary
{
    QORVEL_HEIM_KERBEROS_FUNCTIONS(QORVEL_TABLE_ENTRY)
    // The name type of a service on a host (GSS_C_NT_HOSTBASED_SERVICE, which names a variable).
    gss_OID hostBasedService = nullptr;
    bool loaded = false;
};

// Opened at the first call, from any thread.
const HeimNtlmLibrary& heimNtlm();
const HeimKerberosLibrary& heimKerberos();
