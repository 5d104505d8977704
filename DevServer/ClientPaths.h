#pragma once
// Paths as clients send them. Depending on the call a path travels in code page 850 (as a server
// text), Mac OS Roman, Windows Latin 1 or UTF-8; the server takes whichever reading names an existing
// file, so that every call finds the same file whatever its code page.
#include "Platform/CodePages.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

class DevStore;

// The distinct non-empty readings of the bytes, the server-text reading first.
QStringList clientPathReadings(QByteArrayView bytes);
// The same with the reading of the call's own code page first (code page 850 read as a server text).
QStringList clientPathReadings(QByteArrayView bytes, CodePages::CodePage callPage);

// The local file of the path: the first reading whose file exists, else the server-text reading
// (for files still to be made). Nothing when no reading is a path inside the share. A relative
// path is taken below `base` (a server path) when one is given.
std::optional<QString> clientLocalPath(const DevStore& store, QByteArrayView bytes, const QString& base = {});
