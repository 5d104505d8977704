/*
 * Turns a mail held in memory into a stored item: a record in an archive plus the files that share
 * the item's name. `storeMail` drives it. It puts the short texts into a copy of the record as
 * tags, adds the record to the store, and takes from the added entry the path on which the file
 * names are built. The helpers only build bytes: property map, address lines, list entries and
 * picture entries. The files are written after the record, and a failure among them takes both
 * back.
 */
#include "DevServer/MailFixture.h"

#include "DevServer/Archives.h"
#include "DevServer/Store.h"
#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr uint16_t kTypeLong = 1;
constexpr uint16_t kTypeString = 4096;
constexpr uint16_t kTypeBinary = 4097;

// The attachment list entry.
constexpr int kEntryFlags = 2;
// Each text field's limit stays below its room, so a zero byte follows even a text of full length.
// A 50-byte description fills bytes 4 to 53, byte 54 stays 0 and the file time starts at 55.
constexpr int kEntryDescription = 4, kEntryDescriptionMax = 50;
constexpr int kEntryFileTime = 55;
constexpr int kEntryShortName = 59;
constexpr int kEntryFileSize = 77;
constexpr int kEntryFileName = 85, kEntryFileNameMax = 118;
constexpr uint16_t kEntrySizeInKiB = 0x80;
constexpr int kPictureFileName = 255;
// The same rule fills the 355-byte picture entry: the cid ends at byte 253 at the latest, the file
// name runs from 255 to 353, and bytes 254 and 354 stay 0.
constexpr int kPictureCidMax = 254, kPictureFileNameMax = 99;

// A caller that passed no `error` gets only the failed result; the message is dropped.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

// Copies at most `max` bytes of the text into the entry at the offset (the rest stays 0).
void putText(QByteArray& entry, int offset, const QByteArray& text, int max)
{
    // There is no check against the entry's size, so offset plus `max` must lie inside it. The
    // limit counts encoded bytes, and a longer text is cut without a report.
    const int n = std::min<int>(int(text.size()), max);
    std::memcpy(entry.data() + offset, text.constData(), size_t(n));
}

DevProperty longProperty(int32_t value)
{
    QByteArray bytes(4, '\0');
    // A negative value goes in as its two's complement, so -1 becomes four bytes of 0xFF.
    wire::put32(reinterpret_cast<uint8_t*>(bytes.data()), 0, uint32_t(value));
    return {kTypeLong, bytes};
}

// An empty text makes no property at all. A mail with nothing to say here can therefore end with
// an empty map, and `storeMail` then writes no property file.
void putString(DevPropertyMap& map, uint32_t number, const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        map[number] = {kTypeString, bytes};
}

bool writeFile(const std::optional<QString>& local, const QByteArray& bytes)
{
    // A server path that has no local counterpart counts as a failed write, so callers can pass on
    // the result of `localPath` unchecked.
    if (!local)
        return false;
    QFile f(*local);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool setTag(TSendRec& record, uint8_t tag, const QString& text, int maxLength)
{
    // Nothing to set is a success, and a tag the caller's prepared record already has stays as it
    // is.
    if (text.isEmpty())
        return true;
    const QByteArray bytes = StringCustom::cStringUsingDOSLatinEncoding(text);
    // The limit applies to the encoded bytes, not to the characters of the `QString`.
    if (bytes.size() > maxLength)
        return false;
    _addstrbyid(record.Text(), TSendRec::kTextSize, bytes.constData(), maxLength, tag);
    // Reading the tag back shows whether the record took the whole text; a missing or shortened
    // one makes the call fail, even when the text was within `maxLength`.
    return std::strcmp(_getstrbyid(record.Text(), TSendRec::kTextSize, tag), bytes.constData()) == 0;
}

DevPropertyMap propertiesOf(const DevMail& mail)
{
    using namespace DevMailFixture;
    DevPropertyMap map;
    putString(map, PROP_REPLY_TO, addressLines(mail.replyTo));
    putString(map, PROP_TO, addressLines(mail.to));
    putString(map, PROP_CC, addressLines(mail.cc));
    putString(map, PROP_BCC, addressLines(mail.bcc));
    putString(map, PROP_FULLNAME_FROM, StringCustom::cStringUsingDOSLatinEncoding(mail.fullNameFrom));
    putString(map, PROP_CHARSET, StringCustom::cStringUsingDOSLatinEncoding(mail.charset));
    if (!mail.html.isEmpty()) {
        // The encoding follows the same `utf8` choice that `storeMail` puts into the record's
        // FlagsEx, so the two must change together.
        const QByteArray html = mail.utf8 ? mail.html.toUtf8()
                                          : CodePages::encode(CodePages::CodePage::WindowsLatin1, mail.html).value_or(QByteArray());
        putString(map, PROP_HTML, html);
    }
    putString(map, PROP_CHARSET_HTML, mail.htmlCharset.toLatin1());
    if (!mail.pictures.isEmpty()) {
        QByteArray table;
        // The entries are joined with no count or separator; their fixed size alone divides the
        // table, so two pictures give 710 bytes.
        for (const DevMailPicture& p : mail.pictures)
            table += pictureEntry(p);
        map[PROP_HTML_IMAGES] = {kTypeBinary, table};
    }
    if (mail.sendService)
        map[PROP_SEND_SERVICE] = longProperty(*mail.sendService);
    if (mail.sensitivity)
        map[PROP_SENSITIVITY] = longProperty(*mail.sensitivity);
    if (mail.sendTime)
        map[PROP_SEND_TIME] = longProperty(*mail.sendTime);
    if (mail.optionFlags)
        map[PROP_OPTIONS_EXT_FLAGS] = longProperty(*mail.optionFlags);
    putString(map, PROP_OPTIONS_SENDER, StringCustom::cStringUsingDOSLatinEncoding(mail.optionSender));
    for (const auto& [number, property] : mail.extraProperties) {
        // An extra property without bytes also removes one built above, which lets a caller
        // suppress a property that the mail's other fields would produce.
        if (property.bytes.isEmpty())
            map.erase(number);
        else
            map[number] = property;
    }
    return map;
}

}  // namespace

namespace DevMailFixture {

QByteArray addressLines(const QList<DevMailAddress>& list)
{
    QByteArray text;
    for (const DevMailAddress& a : list) {
        if (!a.name.isEmpty())
            text += '"' + StringCustom::cStringUsingDOSLatinEncoding(a.name) + "\" <" + StringCustom::cStringUsingDOSLatinEncoding(a.address) + '>';
        else
            text += StringCustom::cStringUsingDOSLatinEncoding(a.address);
        text += "\r\n";
    }
    return text;
}

QByteArray listEntry(const DevMailAttachment& attachment)
{
    QByteArray entry(kListEntrySize, '\0');
    auto* b = reinterpret_cast<uint8_t*>(entry.data());
    uint16_t flags = attachment.flags;
    uint32_t size = uint32_t(attachment.bytes.size());
    // From 2^31 bytes on, the size is stored in KiB and the flag says so: 3 GiB (3221225472 bytes)
    // becomes 3145728. Below that the flag is cleared, even if the caller set it, so that flag and
    // unit always agree.
    if (attachment.bytes.size() >= (qsizetype(1) << 31)) {
        size = uint32_t(attachment.bytes.size() / 1024);
        flags |= kEntrySizeInKiB;
    } else {
        flags &= uint16_t(~kEntrySizeInKiB);
    }
    wire::put16(b, kEntryFlags, flags);
    putText(entry, kEntryDescription, StringCustom::cStringUsingDOSLatinEncoding(attachment.description), kEntryDescriptionMax);
    wire::put32(b, kEntryFileTime, attachment.fileTime);
    // Cut before the dot is looked for, so the short name comes from the same bytes as the stored
    // long name.
    const QByteArray name = StringCustom::cStringUsingDOSLatinEncoding(attachment.fileName).left(kEntryFileNameMax);
    putText(entry, kEntryFileName, name, kEntryFileNameMax);
    // The short name: up to 8 bytes before the first ".", then the dot and up to three more.
    const qsizetype dot = name.indexOf('.');
    // "report2024.docx" has its dot at 10 and gives "report20" plus ".doc", the full 12 bytes. A
    // name without a dot leaves this field zero.
    if (dot >= 0)
        putText(entry, kEntryShortName, name.left(std::min<qsizetype>(dot, 8)) + name.mid(dot, 4), 12);
    wire::put32(b, kEntryFileSize, size);
    return entry;
}

QByteArray pictureEntry(const DevMailPicture& picture)
{
    QByteArray entry(kPictureEntrySize, '\0');
    putText(entry, 0, StringCustom::cStringUsingDOSLatinEncoding(picture.cid), kPictureCidMax);
    putText(entry, kPictureFileName, StringCustom::cStringUsingDOSLatinEncoding(picture.fileName), kPictureFileNameMax);
    return entry;
}

std::optional<DevStoredMail> storeMail(DevStore& store, const QString& archive, const DevMail& mail, QString* error)
{
    const std::optional<QString> folder = store.localPath(archive);
    if (!folder || !QFileInfo(*folder).isDir()) {
        fail(error, QStringLiteral("no archive %1").arg(archive));
        return std::nullopt;
    }
    TSendRec record = mail.record;
    // All texts are set before the store is touched, so one that does not fit leaves no entry
    // behind.
    if (!setTag(record, SR_TAG_SUBJECT, mail.subject, SR_MAX_SUBJECT) ||
        !setTag(record, SR_TAG_FROM, mail.fromAddress, SR_MAX_FROM) ||
        !setTag(record, SR_TAG_FROM_DISPLAY_NAME, mail.fromName, SR_MAX_DISPLAY_NAME) ||
        !setTag(record, SR_TAG_TO, mail.toAddress, SR_MAX_TO) ||
        !setTag(record, SR_TAG_TO_EMAIL, mail.toMail, SR_MAX_TO_EMAIL) ||
        !setTag(record, SR_TAG_TO_DISPLAY_NAME, mail.toName, SR_MAX_DISPLAY_NAME)) {
        fail(error, QStringLiteral("a text does not fit the record"));
        return std::nullopt;
    }
    // The mail's own fields decide this bit and the attachment bit below, whatever the prepared
    // record says. A caller giving `plainBodyBytes` must set `utf8` to match them, as those bytes
    // are written unconverted.
    record.setFlagsEx(mail.utf8 ? record.FlagsEx() | SR_FLAGEX_UTF8_BODY : record.FlagsEx() & ~uint32_t(SR_FLAGEX_UTF8_BODY));
    record.setOptions(mail.attachments.isEmpty() ? uint16_t(record.Options() & ~SR_OPT_HAS_ATTACHMENTS)
                                                 : uint16_t(record.Options() | SR_OPT_HAS_ATTACHMENTS));

    if (!mail.itemName.isEmpty() && !setTag(record, SR_TAG_FILE_NAME, archive + QLatin1Char('\\') + mail.itemName, 255)) {
        fail(error, QStringLiteral("the item name does not fit the record"));
        return std::nullopt;
    }
    QByteArray bytes(reinterpret_cast<const char*>(record.bytes()), qsizetype(TSendRec::kSize));
    const int32_t recno = DevArchives::addEntry(store, *folder, bytes, mail.itemName.isEmpty(), false);
    if (recno < 0) {
        fail(error, QStringLiteral("no entry in %1").arg(archive));
        return std::nullopt;
    }
    DevStoredMail stored;
    stored.recno = recno;
    // Tag 3 is a server text: an archive with an umlaut in its name keeps it.
    ConvertDOSLatinUTF8(DevArchives::tagText(bytes, SR_TAG_FILE_NAME).constData(), stored.item);
    // It reads `stored.item` by reference at each call, so the item's path must be filled in
    // before the first use.
    const auto side = [&](const QString& extension) { return store.localPath(stored.item + QLatin1Char('.') + extension); };

    // Once a step fails, `ok` keeps the later ones from running and control falls through to the
    // clean-up.
    bool ok = true;
    if (!mail.plainBodyBytes.isEmpty())
        ok = writeFile(side(QStringLiteral("001")), mail.plainBodyBytes);
    else if (!mail.plainBody.isEmpty())
        ok = writeFile(side(QStringLiteral("001")), mail.utf8 ? mail.plainBody.toUtf8() : StringCustom::cStringUsingDOSLatinEncoding(mail.plainBody));
    const DevPropertyMap properties = propertiesOf(mail);
    if (ok && !properties.empty()) {
        const std::optional<QString> stem = store.localPath(stored.item);
        ok = stem && DevPropertyFile::save(DevPropertyFile::forLocalPath(*stem), properties);
    }
    if (ok && !mail.attachments.isEmpty()) {
        QByteArray list;
        for (qsizetype i = 0; ok && i < mail.attachments.size(); ++i) {
            list += listEntry(mail.attachments[i]);
            // The number is the one-based position in upper-case hex of at least two digits: the
            // first file is "$01", the tenth "$0A", the sixteenth "$10". List entries are added in
            // the same order, so position ties an entry to its file.
            ok = writeFile(side(QStringLiteral("$%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper()), mail.attachments[i].bytes);
        }
        // The list goes last, once every attachment it names has been written.
        ok = ok && writeFile(side(QStringLiteral("$00")), list);
    }
    if (!ok) {
        // A half-written item is taken back whole: its name was free, so every file of that stem is its own.
        if (const std::optional<QString> stem = store.localPath(stored.item)) {
            const QFileInfo info(*stem);
            const QDir dir = info.absoluteDir();
            for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
                QFile::remove(dir.filePath(name));
        }
        // The record was added before the files, so it has to go too, or the archive would keep an
        // entry whose files are gone.
        store.deleteRecord(*folder, DevArchives::kEntryType, recno);
        fail(error, QStringLiteral("the files of %1 were not written").arg(stored.item));
        return std::nullopt;
    }
    store.notifyChange(*folder, kEventAdded, recno);
    return stored;
}

}  // namespace DevMailFixture
