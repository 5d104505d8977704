#include "QVAPI/connection/HeimdalLibrary.h"

#include "Platform/SharedLibrary.h"

const HeimNtlmLibrary& heimNtlm()
{
    static const HeimNtlmLibrary ntlm = SharedLibrary::loadTable<HeimNtlmLibrary>(
        QORVEL_HEIMNTLM_SONAME, [](SharedLibrary& library, HeimNtlmLibrary& table) {
            // The library's handle finds the functions of the libraries it links too.
            return true QORVEL_HEIM_NTLM_FUNCTIONS(QORVEL_RESOLVE_INTO) QORVEL_HEIM_CRYPTO_FUNCTIONS(QORVEL_RESOLVE_INTO)
                && library.resolve(table.ct_memcmp, "ct_memcmp");
        });
    return ntlm;
}

const HeimKerberosLibrary& heimKerberos()
{
    // The GSS-API library links the Kerberos one, whose functions its handle finds too.
    static const HeimKerberosLibrary kerberos = SharedLibrary::loadTable<HeimKerberosLibrary>(
        QORVEL_HEIMDAL_GSSAPI_SONAME, [](SharedLibrary& library, HeimKerberosLibrary& table) {
            gss_OID_desc* hostBased = nullptr;
            const bool all = true QORVEL_HEIM_KERBEROS_FUNCTIONS(QORVEL_RESOLVE_INTO)
                && library.resolve(hostBased, "__gss_c_nt_hostbased_service_oid_desc");
            table.hostBasedService = hostBased;
            return all;
        });
    return kerberos;
}
