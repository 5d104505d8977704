#include "Platform/SharedLibrary.h"

#include <dlfcn.h>

// The address sanitizer's runtime refuses libraries bound to their own first.
#if defined(__SANITIZE_ADDRESS__)
#define QORVEL_NO_DEEPBIND 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORVEL_NO_DEEPBIND 1
#endif
#endif

SharedLibrary::SharedLibrary(const char* fileName, Binding binding)
{
    // Local: its symbols answer our lookups alone and never stand in for another library's.
    int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef QORVEL_NO_DEEPBIND
    if (binding == Binding::OwnFirst)
        flags |= RTLD_DEEPBIND;
#else
    Q_UNUSED(binding);
#endif
    m_handle = dlopen(fileName, flags);
    if (!m_handle)
        m_error = dlerror();
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    dlerror();
    void* found = dlsym(m_handle, name);
    if (!found && m_error.isEmpty())
        m_error = QByteArray(name) + ": " + dlerror();
    return found;
}
