#pragma once
// Stand-in for the application bundle's string tables: texts by resource key, read from
// share/qorvel/strings/<Table>.strings beside the running executable.
#include <QString>

namespace ResourceTable {

// The text of a key in the named table; a null QString when the table has no entry for it.
QString lookup(const QString& key, const QString& table = QStringLiteral("Resource"));

// The folder that holds the program's resources ("share/qorvel" of the install tree).
QString resourceDir();

// Tests and tools may point the lookup at another folder.
void setResourceDir(const QString& dir);

}  // namespace ResourceTable
