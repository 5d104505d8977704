#include "Platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* fileName)
{
    // Local: its symbols answer our lookups alone and never stand in for another library's.
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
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
