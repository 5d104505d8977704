#include "Client/ProgramModule.h"

#include "Platform/SharedLibrary.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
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
    if (file < 0) {
        if (error)
            *error = QByteArrayLiteral("the module is not open");
        return nullptr;
    }
    SharedLibrary module(("/proc/self/fd/" + QByteArray::number(file)).constData());
    void* found = nullptr;
    if (!module.resolve(found, name) && error)
        *error = module.error();
    return found;
}

}  // namespace ProgramModule
