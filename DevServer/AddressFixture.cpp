/*
 * Turns address descriptions into stored entries through the store: a send record, an address
 * record under the same number, and side files that share the item name as their stem.
 * storeAddress lets the archive pick number and name, writes the rest around them, and takes the
 * entry back out if a later step fails. storeAddresses numbers the entries itself, which works
 * only in an archive without entries. Both notify watchers after the last write, so nobody is
 * called to read half an entry. fieldRecord builds the binary user fields that go into the
 * property file, and storeCountry writes fixed-layout country records on its own.
 */
#include "DevServer/AddressFixture.h"

#include "DevServer/Archives.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/Store.h"
#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/remote/SendRec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr uint16_t kEntryStatus = 0x8001;
constexpr uint8_t kNotesTag = 17;
constexpr int kNotesOffset = 512;
constexpr uint32_t kFieldProperty = 32868;
constexpr uint32_t kHtmlProperty = 1;
constexpr uint32_t kCharsetProperty = 231;
constexpr uint16_t kTypeString = 4096;
constexpr uint16_t kTypeBinary = 4097;
// A field name fills bytes 10 to 68 at most, so byte 69 stays NUL in front of the value at 70. The
// minimum length of 74 leaves four value bytes even when the value is shorter.
constexpr size_t kFieldHead = 74, kFieldNameOffset = 10, kFieldNameMax = 59, kFieldValueOffset = 70;
// The description covers bytes 2 to 31 at most, which leaves byte 32 as its NUL before the code
// starts at 33.
constexpr int kCountrySize = 286, kCountryDescription = 2, kCountryDescriptionMax = 30, kCountryCode = 33;
constexpr int kMaxListName = 95;

// Returns false in every case, so a bool function can report and leave in one statement. A null
// `error` drops the message.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// A path that did not resolve counts as a failed write, and so does a write that takes fewer bytes
// than given. An existing file is replaced, not appended to.
bool writeFile(const std::optional<QString>& local, const QByteArray& bytes)
{
    if (!local)
        return false;
    QFile f(*local);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray serverText(const QString& text)
{
    return StringCustom::cStringUsingDOSLatinEncoding(text);
}

TAddrRec addressRecord(const DevAddress& a)
{
    TAddrRec rec;
    rec.setCategory(int32_t(a.category));
    rec.setDefaultAddress(a.defaultAddress);
    const auto put = [&rec](uint8_t tag, const QString& text) {
        // An empty text adds no tag at all, so a reader finds the tag missing rather than present
        // and empty.
        if (!text.isEmpty())
            _addstrbyid2(rec.Text(), TAddrRec::kTextSize, serverText(text).constData(), 0, -1, tag);
    };
    put(ADDR_TAG_DISPLAY_NAME, a.displayName);
    for (const auto& [tag, text] : a.texts)
        put(tag, text);
    // The notes themselves go to the side file; the record carries just a form feed under this tag
    // to show that they exist.
    if (!a.notes.isEmpty())
        put(kNotesTag, QStringLiteral("\f"));
    return rec;
}

// Builds the list line of an entry. storeAddress calls it with an empty item and number 0, because
// both are known only once the archive has taken the entry.
TSendRec sendRecord(const DevAddress& a, const QString& item, int32_t recno)
{
    TSendRec rec;
    rec.setStatus(kEntryStatus);
    rec.setKind(SR_KIND_ADDRESS);
    if (!a.attachments.isEmpty())
        rec.setOptions(uint16_t(rec.Options() | SR_OPT_HAS_ATTACHMENTS));
    rec.setRecno(uint32_t(recno));
    rec.setLastChangedTime(a.lastChanged);
    _addstrbyid(rec.Text(), TSendRec::kTextSize, serverText(item).constData(), -1, SR_TAG_FILE_NAME);
    _addstrbyid(rec.Text(), TSendRec::kTextSize, serverText(a.displayName).constData(), kMaxListName, SR_TAG_SUBJECT);
    return rec;
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The files of an entry beside `stem`, the local path of its item name (tag 3) without extension.
bool writeFiles(const QString& stem, const DevAddress& a)
{
    // Wrapped in an optional only because writeFile takes one; the path itself is present every
    // time.
    const auto side = [&](const QString& extension) { return std::optional<QString>(stem + QLatin1Char('.') + extension); };
    DevPropertyMap properties;
    if (!a.fields.isEmpty()) {
        QByteArray records;
        for (const DevAddressField& f : a.fields)
            records += DevAddressFixture::fieldRecord(f);
        // All fields share one property, their records laid end to end. Each starts with its own
        // length, which is what a reader needs to step to the next one.
        properties[kFieldProperty] = {kTypeBinary, records};
    }
    if (!a.htmlNotes.isEmpty()) {
        properties[kCharsetProperty] = {kTypeString, QByteArray("Oem")};
        properties[kHtmlProperty] = {kTypeString, a.htmlNotes.toUtf8()};
    }
    // With neither fields nor HTML notes the map is empty and no property file is made.
    if (!properties.empty() && !DevPropertyFile::save(DevPropertyFile::forLocalPath(stem), properties))
        return false;
    if (!a.notes.isEmpty()) {
        QString text = a.notes;
        // Reducing to LF first keeps line ends that are already CR LF from becoming CR CR LF:
        // "a\r\nb\nc" ends up as "a\r\nb\r\nc", and the step below adds the closing line end.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (!text.endsWith(QStringLiteral("\r\n")))
            text += QStringLiteral("\r\n");
        if (!writeFile(side(QStringLiteral("001")), QByteArray(kNotesOffset, '\0') + serverText(text)))
            return false;
    }
    if (!a.attachments.isEmpty()) {
        QByteArray list;
        for (qsizetype i = 0; i < a.attachments.size(); ++i) {
            list += DevMailFixture::listEntry(a.attachments[i]);
            // Attachment files are numbered from 1 in two upper-case hex digits: index 0 gives
            // "$01", index 9 gives "$0A". "$00" stays free for the list.
            const QString extension = QStringLiteral("$%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
            if (!writeFile(side(extension), a.attachments[i].bytes))
                return false;
        }
        // The list comes after the attachments, so it is not written when one of them failed. Its
        // entries stand in the same order as the file numbers.
        if (!writeFile(side(QStringLiteral("$00")), list))
            return false;
    }
    return true;
}

// Deletes by pattern, so it catches whichever side files were written before a failure, hidden
// ones included. A name that does not resolve removes nothing.
void removeFiles(DevStore& store, const QString& item)
{
    if (const std::optional<QString> stem = store.localPath(item)) {
        const QFileInfo info(*stem);
        const QDir dir = info.absoluteDir();
        for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(name));
    }
}

}  // namespace

namespace DevAddressFixture {

QByteArray fieldRecord(const DevAddressField& field)
{
    const QByteArray name = serverText(field.name).left(qsizetype(kFieldNameMax));
    QByteArray value = field.type <= 1 ? CodePages::encodeLossy(CodePages::CodePage::WindowsLatin1, field.text) + '\0'
                                       : field.value;
    // "abc" with its NUL makes four value bytes and a record of 74; "abcdef" makes seven and a
    // record of 77. An empty text still gets the full 74.
    const size_t length = std::max(kFieldHead, kFieldValueOffset + size_t(value.size()));
    QByteArray record(qsizetype(length), '\0');
    auto* b = reinterpret_cast<uint8_t*>(record.data());
    wire::put16(b, 0, uint16_t(length));
    wire::put16(b, 2, field.type);
    wire::put16(b, 4, 1);
    // Copied without a terminator: the zero-filled record supplies the NUL, since the name was cut
    // to 59 of its 60 bytes.
    std::memcpy(b + kFieldNameOffset, name.constData(), size_t(name.size()));
    std::memcpy(b + kFieldValueOffset, value.constData(), size_t(value.size()));
    return record;
}

std::optional<DevStoredMail> storeAddress(DevStore& store, const QString& archive, const DevAddress& address,
                                          QString* error)
{
    const std::optional<QString> folder = store.localPath(archive);
    if (!folder || !QFileInfo(*folder).isDir()) {
        fail(error, QStringLiteral("no archive %1").arg(archive));
        return std::nullopt;
    }
    TSendRec record = sendRecord(address, QString(), 0);
    // The empty item name is taken out again so that the record reaches addEntry without a name
    // tag. The name is read back from `bytes` after that call.
    _removestrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME);
    QByteArray bytes = bytesOf(record.bytes(), TSendRec::kSize);
    const int32_t recno = DevArchives::addEntry(store, *folder, bytes, true, false);
    if (recno < 0) {
        fail(error, QStringLiteral("no entry in %1").arg(archive));
        return std::nullopt;
    }
    DevStoredMail stored;
    stored.recno = recno;
    ConvertDOSLatinUTF8(DevArchives::tagText(bytes, SR_TAG_FILE_NAME).constData(), stored.item);
    const TAddrRec addrRec = addressRecord(address);
    const std::optional<QString> stem = store.localPath(stored.item);
    // The address record is written only after the files succeeded, and under the number the entry
    // already has, because the two records are matched by number.
    if (!stem || !writeFiles(*stem, address)
        || store.writeRecord(*folder, DevArchives::kAddressType, recno, bytesOf(addrRec.bytes(), TAddrRec::kSize))
               != recno) {
        // Undoes what addEntry and writeFiles left behind, so a failed call does not leave an
        // entry in the list.
        removeFiles(store, stored.item);
        store.deleteRecord(*folder, DevArchives::kEntryType, recno);
        fail(error, QStringLiteral("the files of %1 were not written").arg(stored.item));
        return std::nullopt;
    }
    store.notifyChange(*folder, kEventAdded, recno);
    return stored;
}

bool storeAddresses(DevStore& store, const QString& archive, const QList<DevAddress>& addresses, QString* error)
{
    const std::optional<QString> folder = store.localPath(archive);
    if (!folder || !QFileInfo(*folder).isDir())
        return fail(error, QStringLiteral("no archive %1").arg(archive));
    // Numbers and names below are handed out from 1 without a look at what exists, so an entry
    // already there could be overwritten.
    if (!store.recordNumbers(*folder, DevArchives::kEntryType).empty())
        return fail(error, QStringLiteral("%1 has entries already").arg(archive));
    QString base = store.serverPath(*folder);
    if (!base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('\\');
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const int32_t recno = int32_t(i) + 1;
        // The item name is the record number in eight hex digits: the first entry is "00000001",
        // the tenth "0000000A".
        const QString name = QStringLiteral("%1").arg(uint32_t(recno), 8, 16, QLatin1Char('0')).toUpper();
        const TSendRec record = sendRecord(addresses[i], base + name, recno);
        const TAddrRec addrRec = addressRecord(addresses[i]);
        // The folder has no entries yet, so the names are new: resolving each one would list the
        // growing folder again for every entry.
        if (!writeFiles(*folder + QLatin1Char('/') + name, addresses[i])
            || store.writeRecord(*folder, DevArchives::kEntryType, recno, bytesOf(record.bytes(), TSendRec::kSize)) != recno
            || store.writeRecord(*folder, DevArchives::kAddressType, recno, bytesOf(addrRec.bytes(), TAddrRec::kSize))
                   != recno)
            return fail(error, QStringLiteral("entry %1 of %2 not written").arg(recno).arg(archive));
    }
    // One reload stands for the whole batch, with -1 because no single entry is meant. A failure
    // above returns before this event, and entries written until then stay.
    store.notifyChange(*folder, kEventReload, -1);
    return true;
}

bool storeCountry(DevStore& store, int32_t position, const QString& description, const QString& code)
{
    const QString folderPath = store.sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\");
    if (!store.makeFolder(folderPath))
        return false;
    const std::optional<QString> folder = store.localPath(folderPath);
    if (!folder)
        return false;
    // Zero-filled, so both texts end in a NUL once they are cut to leave a byte free.
    QByteArray record(kCountrySize, '\0');
    const QByteArray d = serverText(description).left(kCountryDescriptionMax);
    const QByteArray c = serverText(code).left(kCountrySize - kCountryCode - 1);
    std::memcpy(record.data() + kCountryDescription, d.constData(), size_t(d.size()));
    std::memcpy(record.data() + kCountryCode, c.constData(), size_t(c.size()));
    // Positions count from 0 but records from 1: position 0 is record 1. Success means the store
    // reports exactly that number.
    return store.writeRecord(*folder, 25, position + 1, record) == position + 1;
}

}  // namespace DevAddressFixture
