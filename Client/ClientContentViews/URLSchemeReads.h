#pragma once
// What the "qvise-0tx" scheme reads from the server for a web view: a whole server file or the text of
// an item's property. Both block while they talk to the server, so they run on the session's worker.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiMailItem;
class CApiHandle;
struct TSendRec;

// The file's bytes, read in one request when it opens and holds at most kMaxServedFileSize bytes;
// empty otherwise.
QByteArray ReadServedFile(CApiAccount& account, const QString& path);
// The property's text up to its first zero byte when it is UTF-8; empty when it is missing, larger
// than a served file or not UTF-8. The refused property number is never read.
QByteArray ReadServedProperty(CApiHandle* handle, const QString& path, int32_t number);
// The bytes of a "cid:" resource of a stored item: the attachment whose description is the URL, else
// the one the item's picture table names (when its record is given), read through the file stream;
// empty when there is none or it is larger than a served file.
QByteArray ReadCidResource(const std::shared_ptr<CApiAccount>& account, const QString& itemPath,
                           TSendRec* record, const QString& cidUrl);
// The same for a message in hand: its own side files and record.
QByteArray ReadCidResource(const std::shared_ptr<CApiAccount>& account, CApiMailItem& message, const QString& cidUrl);
// The bytes of a picture file of the local disk, when it holds at most kMaxServedFileSize bytes.
QByteArray ReadLocalPicture(const QString& path);
