// Our Kerberos and GSS-API calls go to Heimdal even in a process that also has another Kerberos
// library loaded (this test program has one, through the development server's network library).
#include <gtest/gtest.h>

#include <gssapi/gssapi.h>
#include <krb5.h>

#include <dlfcn.h>

#include <string>

namespace {

std::string libraryOf(const void* function)
{
    Dl_info info{};
    if (!::dladdr(function, &info) || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

TEST(KerberosBinding, OurCallsBindToHeimdal)
{
    const struct
    {
        const char* name;
        const void* function;
        const char* library;
    } cases[] = {
        {"krb5_init_context", reinterpret_cast<const void*>(&krb5_init_context), "libkrb5.so.26"},
        {"krb5_get_init_creds_password", reinterpret_cast<const void*>(&krb5_get_init_creds_password), "libkrb5.so.26"},
        {"gss_init_sec_context", reinterpret_cast<const void*>(&gss_init_sec_context), "libgssapi.so.3"},
        {"gss_wrap", reinterpret_cast<const void*>(&gss_wrap), "libgssapi.so.3"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(libraryOf(k.function), k.library) << k.name;
}
