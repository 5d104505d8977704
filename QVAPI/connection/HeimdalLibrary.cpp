#include "QVAPI/connection/HeimdalLibrary.h"

#include "Platform/SharedLibrary.h"

#include <QtGlobal>

namespace {

template <typename Library>
Library failed(const char* soname, const SharedLibrary& file)
{
    qWarning("cannot load %s: %s", soname, file.error().constData());
    return Library{};
}

}  // namespace

#define QORVEL_HEIMDAL_RESOLVE(name) ok = ok && file.resolve(l.name, #name);

const HeimNtlmLibrary& heimNtlm()
{
    static const HeimNtlmLibrary library = [] {
        HeimNtlmLibrary l;
        SharedLibrary file(QORVEL_HEIMNTLM_SONAME);
        bool ok = file.isOpen();
        QORVEL_HEIM_NTLM_FUNCTIONS(QORVEL_HEIMDAL_RESOLVE)
        if (!ok)
            return failed<HeimNtlmLibrary>(QORVEL_HEIMNTLM_SONAME, file);
        l.loaded = true;
        return l;
    }();
    return library;
}

const HeimKerberosLibrary& heimKerberos()
{
    static const HeimKerberosLibrary library = [] {
        HeimKerberosLibrary l;
        // The GSS-API library links the Kerberos one, whose functions its handle finds too.
        SharedLibrary file(QORVEL_HEIMDAL_GSSAPI_SONAME);
        bool ok = file.isOpen();
        QORVEL_HEIM_KERBEROS_FUNCTIONS(QORVEL_HEIMDAL_RESOLVE)
        gss_OID_desc* hostBased = nullptr;
        ok = ok && file.resolve(hostBased, "__gss_c_nt_hostbased_service_oid_desc");
        if (!ok)
            return failed<HeimKerberosLibrary>(QORVEL_HEIMDAL_GSSAPI_SONAME, file);
        l.hostBasedService = hostBased;
        l.loaded = true;
        return l;
    }();
    return library;
}
