#pragma once
// What the "qvise-0tx" scheme reads from the server for a web view: a whole server file or the text of
// an item's property. Both block while they talk to the server, so they run on the session's worker.
#include <QByteArray>
#include <QString>

#include <cstdint>

class CApiAccount;
class CApiHandle;

// The file's bytes, read in one request when it opens and holds at most kMaxServedFileSize bytes;
// empty otherwise.
QByteArray ReadServedFile(CApiAccount& account, const QString& path);
// The property's text up to its first zero byte when it is UTF-8; empty when it is missing, larger
// than a served file or not UTF-8. The refused property number is never read.
QByteArray ReadServedProperty(CApiHandle* handle, const QString& path, int32_t number);
