#include "Client/ProgramModule.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>

namespace ProgramModule {

QString path(const QString& fileName)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + fileName;
}

int open(const QString& path, const char* without)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        std::fprintf(stderr, "qorvel-client: %s is missing: no %s\n", qPrintable(path), without);
    return file;
}

void* entry(int file, const char* name, QByteArray* error)
{
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(file);
    void* library = file >= 0 ? dlopen(opened.constData(), RTLD_NOW) : nullptr;
    void* found = library ? dlsym(library, name) : nullptr;
    if (!found && error) {
        const char* reason = dlerror();
        *error = reason ? QByteArray(reason) : QByteArrayLiteral("the module is not open");
    }
    return found;
}

}  // namespace ProgramModule
