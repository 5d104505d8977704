#pragma once
// A module of the client program: a file beside it, opened at the start and loaded when first needed,
// never unloaded. The file is opened at once so that an update that replaces it meanwhile does not
// give the running program another build's module.
#include <QByteArray>
#include <QString>

namespace ProgramModule {

// The module's file of that name, beside the program.
QString path(const QString& fileName);

// Opens the file at the path; -1 when it is missing, which the program says on its error output
// ("... is missing: no <without>").
int open(const QString& path, const char* without);

// Loads the module opened as `file` and answers its entry of that name; null, with the loader's
// reason in `error`, when it cannot.
void* entry(int file, const char* name, QByteArray* error);

}  // namespace ProgramModule
