/*
 * Writes feed data into the store in the layout that the rest of the server reads. storeFeedItem()
 * makes sure that the feeds folder exists, turns a feed item into a mail record with extra
 * properties and files it there. storeFeedRecord() builds a configuration record byte by byte and
 * appends it to the user's list, from which the fetcher later takes the addresses. Failures come
 * back as an empty result, false or -1.
 */
#include "DevServer/FeedFixture.h"

#include "DevServer/Archives.h"
#include "DevServer/Store.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <QFileInfo>

namespace DevFeedFixture {

namespace {

// The id as eight upper-case hex digits, used as a folder name: 26 gives "0000001A". The cast to
// unsigned gives negative ids eight digits too, so -1 becomes "FFFFFFFF".
QString userId8(int32_t userId)
{
    return QStringLiteral("%1").arg(uint32_t(userId), 8, 16, QLatin1Char('0')).toUpper();
}

// The folder below the parent (server paths), made with its entry when missing.
bool ensureArchive(DevStore& store, const QString& parent, const QString& name)
{
    const auto local = store.localPath(parent + QLatin1Char('\\') + name);
    if (!local)
        return false;
    // A folder that is already there counts as success, which makes repeated calls harmless.
    // Otherwise the parent must exist, because the new folder's entry is made in it.
    if (QFileInfo(*local).isDir())
        return true;
    const auto parentLocal = store.localPath(parent);
    return parentLocal && QFileInfo(*parentLocal).isDir() && DevArchives::createArchive(store, *parentLocal, name) >= 0;
}

QByteArray textProperty(const QString& text)
{
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

}  // namespace

QString feedsArchive(const DevStore& store, int32_t userId)
{
    return store.userFolder(userId) + QStringLiteral("system\\feeds");
}

bool makeFeedsArchive(DevStore& store, int32_t userId)
{
    QString personal = store.userFolder(userId);
    // userFolder() ends in a backslash, which is taken off here because the subfolder paths below
    // add their own.
    personal.chop(1);
    // A user without demo data has no personal folder yet.
    if (!store.makeFolder(personal))
        return false;
    // The system folder holds the user's special folders and is no entry of the personal folder's list.
    return store.makeFolder(personal + QStringLiteral("\\system")) &&
           ensureArchive(store, personal + QStringLiteral("\\system"), QStringLiteral("feeds"));
}

std::optional<DevStoredMail> storeFeedItem(DevStore& store, int32_t userId, const DevFeedItem& item)
{
    if (!makeFeedsArchive(store, userId))
        return std::nullopt;
    DevMail mail;
    TSendRec& r = mail.record;
    r.setKind(SR_KIND_EMAIL);
    // The priority takes bits 2 and 3 of the options: 2 (high) becomes 0x8. The mask keeps larger
    // values from spilling into other bits.
    r.setOptions(uint16_t(r.Options() | ((item.priority & 3) << 2)));
    r.setStatus(uint16_t(0x8 | (item.read ? 0x100 : 0)));
    r.setFlagsEx(0x10);  // an item the server made from a feed
    r.setStatusTime(item.time);
    wire::put32(r.bytes(), 26, item.time);  // the start time, which the ticker sorts feed items by
    mail.subject = item.title;
    mail.fromAddress = item.feedTitle;
    mail.utf8 = true;
    // Properties of no bytes are left out.
    mail.extraProperties[kLinkProperty] = DevProperty{4096, textProperty(item.link)};
    mail.extraProperties[kContentProperty] = DevProperty{4096, textProperty(item.content)};
    return DevMailFixture::storeMail(store, feedsArchive(store, userId), mail);
}

int32_t storeFeedRecord(DevStore& store, int32_t userId, const QString& title, const QString& url, uint16_t rank,
                        uint16_t status, const QString& archivePath)
{
    const QString folder = store.sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\%1\\").arg(userId8(userId));
    if (!store.makeFolder(folder))
        return -1;
    const auto local = store.localPath(folder);
    if (!local)
        return -1;
    QByteArray record(int(store.recordSize(kFeedRecordType)), '\0');
    auto* b = reinterpret_cast<uint8_t*>(record.data());
    // An archive path sets the archive bit by itself: with the default status the record gets 0x10
    // | 0x08 = 0x18, and the fetcher skips it.
    wire::put16(b, 0, uint16_t(status | (archivePath.isEmpty() ? 0 : kArchive)));
    // At most 99 bytes, which leaves the last of the field's 100 bytes zero as the terminator.
    const QByteArray name = StringCustom::cStringUsingDOSLatinEncoding(title).left(99);
    wire::putText(b, 2, 100, name.constData(), size_t(name.size()));
    wire::put32(b, 102, uint32_t(userId));
    wire::put32(b, 106, uint32_t(-1));
    wire::put16(b, 111, rank);
    constexpr size_t kTextOffset = 126, kTextSize = 800;
    // Address and archive path share one 800-byte block and are told apart by their ids, 1 and 2.
    // An empty text is not added.
    if (!url.isEmpty())
        _addstrbyid(b + kTextOffset, kTextSize, StringCustom::cStringUsingDOSLatinEncoding(url).constData(), 250, 1);
    if (!archivePath.isEmpty())
        _addstrbyid(b + kTextOffset, kTextSize, StringCustom::cStringUsingDOSLatinEncoding(archivePath).constData(), 250,
                    2);
    return store.writeRecord(*local, kFeedRecordType, -1, record);
}

}  // namespace DevFeedFixture
