/*
 * Keeps archives as folders and their entries as fixed-size records, and holds the two in step.
 * The tag and number helpers edit a record's bytes in memory; nothing reaches disk until a caller
 * passes the record to the store. Lookups go from a record's tag 3 to a local path by trying the
 * possible readings of that text. Both creating functions write a record twice: first with -1 to
 * obtain a number, then under that number with the number inside. They hold the store's lock while
 * doing so and announce the change after their own guard is gone.
 */
#include "DevServer/ClientPaths.h"
#include "DevServer/Archives.h"

#include "DevServer/Store.h"
#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace DevArchives {

namespace {

// The copy is capped at the structure's size, so a longer array cannot overrun it. Callers check
// for kRecordSize first, so a short array does not get here.
TSendRec toRecord(const QByteArray& bytes)
{
    TSendRec r;
    std::memcpy(r.bytes(), bytes.constData(), std::min<size_t>(size_t(bytes.size()), TSendRec::kSize));
    return r;
}

}  // namespace

// A record shorter than kRecordSize gives an empty text, the same result as an absent tag.
QByteArray tagText(const QByteArray& record, uint8_t tag)
{
    if (record.size() < kRecordSize)
        return {};
    TSendRec r = toRecord(record);
    return QByteArray(_getstrbyid(r.Text(), TSendRec::kTextSize, tag));
}

bool setTagText(QByteArray& record, uint8_t tag, const QByteArray& text)
{
    if (record.size() < kRecordSize)
        return false;
    // The edit happens on a copy, which is what lets a failed fit leave the caller's record
    // untouched. The text is read back and compared to detect that failure; an empty text means
    // removal and has nothing to compare.
    TSendRec r = toRecord(record);
    _addstrbyid(r.Text(), TSendRec::kTextSize, text.constData(), -1, tag);
    // A text that does not fit whole is not stored: the record stays as it was.
    if (!text.isEmpty() && std::strcmp(_getstrbyid(r.Text(), TSendRec::kTextSize, tag), text.constData()) != 0)
        return false;
    // Replaces the first kRecordSize bytes; bytes beyond them stay in the array.
    record.replace(0, kRecordSize, QByteArray(reinterpret_cast<const char*>(r.bytes()), kRecordSize));
    return true;
}

// Yields 0 when the field does not lie wholly inside the record, so a caller cannot tell that from
// a stored 0. Offset 16, for example, needs at least 20 bytes.
uint32_t u32(const QByteArray& record, int offset)
{
    if (record.size() < offset + 4)
        return 0;
    return wire::u32(reinterpret_cast<const uint8_t*>(record.constData()), size_t(offset));
}

void setU32(QByteArray& record, int offset, uint32_t value)
{
    // A record too short for the field is left as it is, without any sign to the caller.
    if (record.size() >= offset + 4)
        wire::put32(reinterpret_cast<uint8_t*>(record.data()), size_t(offset), value);
}

// Compares cleaned text without asking the file system: "a/./B/" equals "A/b", but a symbolic link
// and its target differ.
bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

std::optional<QString> entryArchive(DevStore& store, const QString& parent, const QByteArray& record)
{
    const QByteArray path = tagText(record, 3);
    if (path.isEmpty())
        return std::nullopt;
    const QString parentServer = store.serverPath(parent);
    // The stored bytes can be read as more than one text. The first reading that leads to an
    // existing folder wins, so the order of the readings matters.
    for (const QString& text : clientPathReadings(path)) {
        const auto local = store.localPath(text, parentServer);
        if (local && QFileInfo(*local).isDir())
            return local;
    }
    return std::nullopt;
}

// Searches the parent folder's type-35 records for one whose tag 3 leads back to this archive. The
// lock is held for the whole search, so records and folders are judged against one state of the
// store.
std::optional<std::pair<int32_t, QByteArray>> ownEntry(DevStore& store, const QString& archive)
{
    std::lock_guard lk(store.lock());
    const QString parent = QFileInfo(archive).path();
    for (auto& [n, record] : store.records(parent, kArchiveType)) {
        if (u32(record, kOptionsOffset) & 0x1)  // a shortcut is not the archive's own entry
            continue;
        const auto named = entryArchive(store, parent, record);
        if (named && samePath(*named, archive)) {
            // The number comes from the store's key, so the returned record carries it whatever
            // its stored field held.
            setU32(record, kRecnoOffset, uint32_t(n));
            return std::make_pair(n, record);
        }
    }
    return std::nullopt;
}

bool hasSubArchives(DevStore& store, const QString& archive)
{
    // Goes by record numbers without opening a record, so shortcuts count as well.
    return !store.recordNumbers(archive, kArchiveType).empty();
}

int32_t createArchive(DevStore& store, const QString& parent, const QString& name)
{
    // Separators, drive colons and dot names are refused because the name is appended to the
    // parent's server path and could otherwise lead out of the parent.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 200 ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.contains(QLatin1Char('\0')))
        return -1;
    int32_t n = -1;
    {
        std::lock_guard lk(store.lock());
        if (!QFileInfo(parent).isDir())
            return -1;
        const auto local = store.localPath(store.serverPath(parent) + QLatin1Char('\\') + name);
        if (!local || QFileInfo::exists(*local) || !QDir().mkdir(*local))
            return -1;
        // The folder exists from here on, so the failure branches below remove it again before
        // returning -1.
        QByteArray record(kRecordSize, '\0');
        // Tag 3 must hold the full path, since entryArchive finds the folder through it. Tag 4 is
        // cut to 95 bytes, so a 120-letter name keeps its whole folder name but shows a shortened
        // one.
        if (!setTagText(record, 3, StringCustom::cStringUsingDOSLatinEncoding(store.serverPath(*local))) ||
            !setTagText(record, 4, StringCustom::cStringUsingDOSLatinEncoding(name).left(95))) {
            QDir().rmdir(*local);
            return -1;
        }
        n = store.writeRecord(parent, kArchiveType, -1, record);
        if (n < 0) {
            QDir().rmdir(*local);
            return -1;
        }
        // The number is known only after the first write, hence the second write to put it into
        // the stored record.
        setU32(record, kRecnoOffset, uint32_t(n));
        store.writeRecord(parent, kArchiveType, n, record);
    }
    store.notifyChange(parent, kEventReload, n);
    return n;
}

int32_t addEntry(DevStore& store, const QString& archive, QByteArray& record, bool nameItem, bool notify)
{
    // Brings the caller's record to exactly kRecordSize, cutting or zero-filling it. The argument
    // is changed in place, so the caller also sees the new name and number.
    record = record.left(kRecordSize);
    record.append(kRecordSize - record.size(), '\0');
    int32_t n = -1;
    {
        std::lock_guard lk(store.lock());
        if (!QFileInfo(archive).isDir())
            return -1;
        // Reserve the number first; the record then gets its item name and number.
        QByteArray placeholder = record;
        // Until the final write, the stored placeholder carries 0xFFFFFFFF instead of a valid
        // number.
        setU32(placeholder, kRecnoOffset, 0xFFFFFFFF);
        n = store.writeRecord(archive, kEntryType, -1, placeholder);
        if (n < 0)
            return -1;
        if (nameItem) {
            // A name is free when no file starts with it and no entry of the archive has it yet
            // (an entry's files may not be written yet).
            QStringList taken = QDir(archive).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const auto& [m, other] : store.records(archive, kEntryType)) {
                const QByteArray name = tagText(other, 3);
                // Without a backslash lastIndexOf gives -1, so mid(0) keeps the whole name.
                taken << QString::fromLatin1(name.mid(name.lastIndexOf('\\') + 1));
            }
            // The dot matters: "0000001a.dat" blocks stem 0000001A, while "0000001A2.dat" does
            // not.
            auto inUse = [&taken](const QString& stem) {
                for (const QString& e : taken)
                    if (e.compare(stem, Qt::CaseInsensitive) == 0 || e.startsWith(stem + QLatin1Char('.'), Qt::CaseInsensitive))
                        return true;
                return false;
            };
            // The search starts at the record number: 26 gives 0000001A, and if that is in use
            // 0000001B is tried. A stem can therefore differ from its record's number.
            uint32_t id = uint32_t(n);
            QString stem;
            do
                stem = QStringLiteral("%1").arg(id++, 8, 16, QLatin1Char('0')).toUpper();
            while (inUse(stem));
            const QString item = store.serverPath(archive) + QLatin1Char('\\') + stem;
            if (!setTagText(record, 3, StringCustom::cStringUsingDOSLatinEncoding(item))) {
                // Gives the reserved number back, so no placeholder stays in the archive.
                store.deleteRecord(archive, kEntryType, n);
                return -1;
            }
        }
        setU32(record, kRecnoOffset, uint32_t(n));
        if (store.writeRecord(archive, kEntryType, n, record) != n) {
            store.deleteRecord(archive, kEntryType, n);
            return -1;
        }
    }
    if (notify)
        store.notifyChange(archive, kEventAdded, n);
    return n;
}

std::pair<QString, QStringList> itemFiles(DevStore& store, const QByteArray& record)
{
    // The stem itself need not exist as a file. The first reading with at least one matching file
    // decides; the names returned are relative to the stem's folder.
    for (const QString& text : clientPathReadings(tagText(record, 3))) {
        const auto stem = store.localPath(text);
        if (!stem)
            continue;
        const QFileInfo info(*stem);
        QStringList files;
        for (const QString& e : QDir(info.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (e.compare(info.fileName(), Qt::CaseInsensitive) == 0 ||
                e.startsWith(info.fileName() + QLatin1Char('.'), Qt::CaseInsensitive))
                files << e;
        }
        if (!files.isEmpty())
            return {*stem, files};
    }
    return {};
}

}  // namespace DevArchives
