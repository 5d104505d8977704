// cupsBackendPelquinSendora: the print system's backend of the virtual fax printer.
#include "cupsBackendPelquinSendora/BackendJob.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    // Copied before the QCoreApplication exists, since it may remove options it recognises from
    // argv.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments += QByteArray(argv[i]);
    QCoreApplication app(argc, argv);
    QFile input;
    // If standard input cannot be opened, the run still goes on: only a job without a file
    // argument needs it.
    if (!input.open(stdin, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        input.close();
    const int status = backend::runBackend(arguments, input, stdout, stderr, backend::BackendSettings::fromEnvironment());
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
