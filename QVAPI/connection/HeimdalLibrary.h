#pragma once
// Heimdal's NTLM and Kerberos libraries, opened at the first logon that needs them: the client
// starts without them and the libraries they link.
#include "Platform/SharedLibrary.h"
#include "QVAPI/connection/HeimNtlm.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <hcrypto/md4.h>
#include <hcrypto/rc4.h>
#include <krb5.h>

#define QORVEL_HEIM_NTLM_FUNCTIONS(X)                                                                         \
    X(heim_ntlm_calculate_ntlm1) X(heim_ntlm_calculate_ntlm2_sess) X(heim_ntlm_decode_type2)                    \
    X(heim_ntlm_encode_type1) X(heim_ntlm_encode_type3) X(heim_ntlm_free_buf) X(heim_ntlm_free_type2)          \
    X(heim_ntlm_nt_key)

// Heimdal's own MD4 and RC4, which the NTLM library links: NTLM's session keys and sealing take them from
// there, so that a logon does not open OpenSSL as well (some 3,400 symbol lookups and its provider).
#define QORVEL_HEIM_CRYPTO_FUNCTIONS(X) X(hc_MD4_Init) X(hc_MD4_Update) X(hc_MD4_Final) X(hc_RC4_set_key) X(hc_RC4)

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
    QORVEL_HEIM_CRYPTO_FUNCTIONS(QORVEL_TABLE_ENTRY)
    // Heimdal's compare in constant time (its header brings much else).
    int (*ct_memcmp)(const volatile void*, const volatile void*, size_t) = nullptr;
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
