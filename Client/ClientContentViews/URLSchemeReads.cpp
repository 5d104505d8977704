/*
 * Reads the bytes behind a web view's resource requests: server files, item properties, cid
 * resources and local pictures. Each reader answers with an empty array when it fails, so callers
 * cannot tell a missing resource from an empty one. Both cid overloads find a server path first
 * and then read it through ReadServedFile, which applies the size limit.
 */
#include "Client/ClientContentViews/URLSchemeReads.h"

#include "Client/ClientContentViews/URLSchemes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QFile>
#include <QStringDecoder>

#include <memory>
#include <vector>

QByteArray ReadServedFile(CApiAccount& account, const QString& path)
{
    const std::unique_ptr<CApiFileStream> stream = account.newFileStream(path, 0);
    if (!stream || !stream->isOpen())
        return {};
    const uint64_t size = stream->getSize();
    // Tested before the buffer is allocated and before the size is narrowed to 32 bits for the
    // read.
    if (size == 0 || !ServedFileSize(int64_t(size)))
        return {};
    QByteArray body(qsizetype(size), Qt::Uninitialized);
    uint32_t got = 0;
    stream->read(body.data(), uint32_t(size), &got);
    // The buffer starts uninitialized, so it is cut to what arrived: 600 bytes read of 1000 leave
    // 600.
    body.truncate(qsizetype(got));
    return body;
}

QByteArray ReadServedProperty(CApiHandle* handle, const QString& path, int32_t number)
{
    if (!handle || number < 0 || number == kRefusedProperty)
        return {};
    PropertyDescriptor* property = SLOpenProperty(handle, path, 2);
    if (!property)
        return {};
    QByteArray body;
    // Without a buffer the call only gives the length, which sizes the buffer for the second read.
    const int32_t length = SLReadProperty(property, uint32_t(number), nullptr, 0, nullptr, 0);
    if (length > 0 && length <= kMaxServedFileSize) {
        std::vector<char> buffer(size_t(length) + 200, '\0');
        const int32_t got = SLReadStringProperty(property, uint32_t(number), buffer.data(), uint32_t(length) + 1, nullptr, 0);
        if (got > 0) {
            // The read may fill length + 1 bytes, so the count is held to length: for a length of
            // 5, a count of 6 becomes 5.
            const QByteArray text(buffer.data(), qsizetype(std::min(got, length)));
            const QByteArray upToZero = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = decoder(upToZero);
            if (!decoder.hasError())
                body = decoded.toUtf8();
        }
    }
    // No path returns between opening and this line, so the property is closed after a failed read
    // too.
    SLCloseProperty(property, 0);
    return body;
}

QByteArray ReadCidResource(const std::shared_ptr<CApiAccount>& account, const QString& itemPath, TSendRec* record,
                           const QString& cidUrl)
{
    if (!account || SchemeOf(cidUrl) != UrlScheme::Cid)
        return {};
    CApiAttachments list(std::weak_ptr<CApiObject>(), account);
    list.fromFile(itemPath);
    // Positions count from 0, side files from 1: the attachment at position 0 is read from side
    // file 1.
    if (const CApiAttachmentPtr attachment = list.findByDescription(cidUrl); attachment && attachment->position() >= 0)
        return ReadServedFile(*account, BinFileSidePath(list.strBinFile(), attachment->position() + 1));
    if (!record)
        return {};
    QString path, name;
    // The scheme was checked above, so the first four characters are "cid:" in some letter case.
    CIDToFileName(account, record, cidUrl.mid(4), path, &name);
    return path.isEmpty() ? QByteArray() : ReadServedFile(*account, path);
}

QByteArray ReadCidResource(const std::shared_ptr<CApiAccount>& account, CApiMailItem& message, const QString& cidUrl)
{
    QString path;
    message.getTextFileName(path);
    TSendRec* record = message.sendRec();
    // The lookup gets a copy, which leaves the message's own record untouched; without a record,
    // null is passed and the picture table is not consulted.
    TSendRec copy = record ? *record : TSendRec{};
    return ReadCidResource(account, path, record ? &copy : nullptr, cidUrl);
}

QByteArray ReadLocalPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !ServedFileSize(file.size()))
        return {};
    return file.readAll();
}
