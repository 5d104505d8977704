/*
 * Translates server paths into local files under one root, keeps fixed-size records in a file per
 * folder and record type, and tells watching sessions about changes. A server path goes through
 * localPath first, and the local folder it yields is what the record, counter and watch methods
 * take. Record writers drop the cached number list of their file, and readers rebuild it when the
 * file's identity, size or time differs. Writing a record neither counts a change nor sends an
 * event; that takes a separate call to notifyChange or bumpChangeCounter. The store lock is
 * recursive because these methods call one another while holding it; folder listings have a lock
 * of their own.
 */
#include "DevServer/Store.h"

#include "DevServer/DevServer.h"
#include "DevServer/RecordFilter.h"
#include "Platform/CodePages.h"
#include "QVAPI/connection/RequestPacket.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kItemType = 34;  // the item records, whose lists leave out those marked deleted

}  // namespace

DevStore::DevStore(DevServer& server) : m_server(server), m_root(server.dataDir() + QStringLiteral("/root")) {}

QString DevStore::shareRoot() const
{
    return QStringLiteral("\\\\") + m_server.config().name + QStringLiteral("\\QORVEL\\");
}

QString DevStore::sysPath(int index) const
{
    switch (index) {
    case -1:
        return shareRoot() + QStringLiteral("API\\");
    case 30:
        return shareRoot();
    case 31:
        return shareRoot() + QStringLiteral("ARCHIVE\\");
    case 14:
        return shareRoot() + QStringLiteral("SYSTEM\\NMR\\");
    default:
        // The number goes in without padding, so index 7 gives "SYSTEM\PATH7\". The empty result
        // for other indexes is what answerPath turns into a refusal.
        if (index < 0 || index > 9999)
            return {};
        return shareRoot() + QStringLiteral("SYSTEM\\PATH%1\\").arg(index);
    }
}

QString DevStore::userFolder(int32_t userId) const
{
    // The cast to unsigned gives a negative id eight hex digits instead of a minus sign. User 26
    // gets "USER\0000001A\" below the archive root: toUpper covers this last part, not the share
    // name in front.
    return sysPath(31) + QStringLiteral("user\\%1\\").arg(uint32_t(userId), 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<QString> DevStore::localPath(const QString& serverPathIn, const QString& base) const
{
    QString path = serverPathIn;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString share = shareRoot();
    QString rest;
    if (path.startsWith(share, Qt::CaseInsensitive)) {
        rest = path.mid(share.size());
    } else if (path.compare(share.chopped(1), Qt::CaseInsensitive) == 0) {
        // The share named without its closing backslash still means the root, so no components are
        // left to look up.
        rest.clear();
    } else if (!path.startsWith(QLatin1Char('\\')) && !base.isEmpty() && !path.contains(QLatin1Char(':'))) {
        // The base is resolved without a base of its own, so a relative base is refused and the
        // recursion ends. The joined path then starts with the share and takes the first branch on
        // the second call; a doubled backslash at the join disappears in the split.
        const auto baseLocal = localPath(base);
        if (!baseLocal)
            return std::nullopt;
        return localPath(serverPath(*baseLocal) + QLatin1Char('\\') + path);
    } else {
        return std::nullopt;
    }
    QString local = m_root;
    const QStringList parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    bool exists = true;
    for (const QString& part : parts) {
        // Refusing these components keeps the built path textually below m_root, since nothing
        // later cleans or checks it.
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('\0')))
            return std::nullopt;
        QString name = part;
        // Below a missing component nothing can exist, so the lookups stop there. With "Docs" on
        // disk, "docs\New\a.txt" becomes "Docs/New/a.txt": the first name takes the disk's
        // spelling, the rest keep the caller's.
        if (exists) {
            const std::optional<QString> found = entryOf(local, part);
            exists = found.has_value();
            if (found)
                name = *found;
        }
        local += QLatin1Char('/') + name;
    }
    return local;
}

std::optional<QString> DevStore::entryOf(const QString& folder, const QString& name) const
{
    // The folder's time is read before its entries. A change that slips in between leaves the
    // older time in the listing, so the next call sees a difference and lists again.
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return std::nullopt;
    const int64_t changed = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::lock_guard lk(m_listingLock);
    FolderListing& listing = m_listings[folder];
    if (!listing.trusted || listing.changed != changed) {
        // A listing made well after the folder's last change is kept until the folder's time moves:
        // file times are coarse, so a change right after the listing could keep the old time.
        const int64_t listedAt = QDateTime::currentMSecsSinceEpoch() * 1000000;
        listing.names.clear();
        listing.changed = changed;
        // The limit is 50 ms in nanoseconds. A listing made 20 ms after the folder's change serves
        // this call and is redone on the next; one made 80 ms after it is kept. A folder time in
        // the future gives a negative difference, so such a listing is redone each time.
        listing.trusted = listedAt - changed > 50'000'000;
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // As before: the first entry of the listing that matches wins.
        for (const QString& e : entries) {
            const QString key = e.toCaseFolded();
            if (!listing.names.contains(key))
                listing.names.insert(key, e);
        }
    }
    const auto it = listing.names.constFind(name.toCaseFolded());
    if (it == listing.names.constEnd())
        return std::nullopt;
    return *it;
}

QString DevStore::serverPath(const QString& localPathIn) const
{
    // The root is cut off by length without a comparison, so the argument must begin with m_root
    // exactly as it is spelled there. The root itself yields the share with its closing backslash;
    // a path from localPath below it yields no closing backslash.
    QString rel = localPathIn.mid(m_root.size());
    if (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return shareRoot() + rel;
}

std::optional<int32_t> DevStore::personalFolderOwner(const QString& local) const
{
    const auto users = localPath(sysPath(31) + QStringLiteral("user"));
    if (!users)
        return std::nullopt;
    // cleanPath drops a closing slash, so one is added back; without it a sibling such as "users2"
    // would match the prefix "user".
    const QString prefix = QDir::cleanPath(*users) + QLatin1Char('/');
    const QString path = QDir::cleanPath(local);
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    // The first component below the prefix is read as hex, the reverse of userFolder: "0000001A"
    // gives 26 and "FFFFFFFF" gives -1. A name that is not a hex number has no owner.
    const uint32_t id = path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toUInt(&ok, 16);
    return ok ? std::optional<int32_t>(int32_t(id)) : std::nullopt;
}

bool DevStore::makeFolder(const QString& serverPathIn)
{
    const auto local = localPath(serverPathIn);
    return local && QDir().mkpath(*local);
}

size_t DevStore::recordSize(int type)
{
    // The size fixes where each record lies: number n starts at (n - 1) * size, so record 3 of a
    // 430-byte type starts at byte 860. Changing a size makes existing files of that type read at
    // the wrong offsets.
    switch (type) {
    case 43:
        return 512;
    case 247:  // a news-feed configuration, moved in two halves
        return 1024;
    default:
        return 430;
    }
}

QString DevStore::recordFile(const QString& folder, int type) const
{
    // This path is also the key of the number cache, so a writer's erase reaches a reader's entry
    // when both spell the folder alike, as localPath gives it.
    return folder + QStringLiteral("/.records-%1").arg(type);
}

bool DevStore::isInternalFile(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(".records-"), Qt::CaseInsensitive);
}

QString DevStore::canonical(const QString& folder) const
{
    // Counters, change times and watches share this key, so two spellings of a folder count as
    // one. An empty folder stays empty and serves as the key of the job list.
    return QDir::cleanPath(folder).toLower();
}

std::optional<QByteArray> DevStore::readRecord(const QString& folder, int type, int32_t recno)
{
    std::lock_guard lk(m_lock);
    const qint64 size = qint64(recordSize(type));
    if (recno < 1)
        return std::nullopt;
    QFile f(recordFile(folder, type));
    if (!f.open(QIODevice::ReadOnly) || !f.seek((recno - 1) * size))
        return std::nullopt;
    QByteArray bytes = f.read(size);
    // A short read means the number lies at or past the end of the file, and all zero bytes mean a
    // free record. The caller gets the same empty result for both.
    if (bytes.size() != size || bytes.count('\0') == size)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> DevStore::readRecordFrom(int fd, int type, int32_t recno)
{
    std::lock_guard lk(m_lock);
    const qint64 size = qint64(recordSize(type));
    if (recno < 1 || fd < 0)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    // pread takes the offset as an argument and leaves the descriptor's own position alone, so
    // other users of the descriptor are not disturbed.
    if (::pread(fd, bytes.data(), size_t(size), off_t(recno - 1) * size) != ssize_t(size) || bytes.count('\0') == size)
        return std::nullopt;
    return bytes;
}

int32_t DevStore::writeRecord(const QString& folder, int type, int32_t recno, const QByteArray& bytesIn)
{
    std::lock_guard lk(m_lock);
    const qint64 size = qint64(recordSize(type));
    // Input is cut or zero-filled to exactly one record, so the neighbours keep their places: 100
    // bytes for a 430-byte type get 330 zeros behind them. A record of nothing but zeros would
    // read as free afterwards.
    QByteArray bytes = bytesIn.left(size);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    if (!QDir().mkpath(folder))
        return -1;
    QFile f(recordFile(folder, type));
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    // Any number below 1 asks for a free place. With five records of which the second is all zeros
    // the result is 2; with none free it is 6. The division ignores an incomplete record at the
    // end, which the new one then overwrites.
    if (recno < 1) {
        const qint64 count = f.size() / size;
        recno = int32_t(count) + 1;
        for (qint64 i = 0; i < count; ++i) {
            f.seek(i * size);
            if (f.read(size).count('\0') == size) {
                recno = int32_t(i) + 1;
                break;
            }
        }
    }
    // Writing past the end first extends the file with zeros. Writing record 10 to a file of three
    // leaves records 4 to 9 free, and a later search hands them out.
    if (f.size() < (recno - 1) * size && !f.resize((recno - 1) * size))
        return -1;
    // Overwriting a record leaves the file size as it is and may fall within the same time stamp,
    // so the check in numberCache could miss it. The entry is dropped here, and the lock keeps
    // readers from rebuilding it before the write is done.
    m_numberCache.erase(recordFile(folder, type));
    if (!f.seek((recno - 1) * size) || f.write(bytes) != size || !f.flush())
        return -1;
    return recno;
}

int32_t DevStore::appendRecords(const QString& folder, int type, const std::vector<QByteArray>& records)
{
    std::lock_guard lk(m_lock);
    const qint64 size = qint64(recordSize(type));
    if (!QDir().mkpath(folder))
        return -1;
    QFile f(recordFile(folder, type));
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    const qint64 count = f.size() / size;
    QByteArray all;
    all.reserve(qsizetype(records.size()) * size);
    for (const QByteArray& r : records) {
        QByteArray bytes = r.left(size);
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        all += bytes;
    }
    m_numberCache.erase(recordFile(folder, type));
    // Unlike writeRecord, this leaves free records in the middle unused. The resize cuts off an
    // incomplete record at the end so that the block starts on a record boundary: 1000 bytes at
    // 430 each are cut to 860, and the first new number is 3.
    if (!f.resize(count * size) || !f.seek(count * size) || f.write(all) != all.size() || !f.flush())
        return -1;
    return int32_t(count + 1);
}

bool DevStore::deleteRecord(const QString& folder, int type, int32_t recno)
{
    std::lock_guard lk(m_lock);
    // A number that is free or past the end returns false. readRecord takes the store lock a
    // second time, which works because the mutex is recursive.
    if (!readRecord(folder, type, recno))
        return false;
    QFile f(recordFile(folder, type));
    const qint64 size = qint64(recordSize(type));
    m_numberCache.erase(recordFile(folder, type));
    // Deleting overwrites with zeros and never shrinks the file, so the other numbers stay valid
    // and writeRecord can reuse this one. The file object is destroyed before the lock guard, so
    // its buffer is written out while the lock is still held.
    return f.open(QIODevice::ReadWrite) && f.seek((recno - 1) * size) && f.write(QByteArray(size, '\0')) == size;
}

std::vector<int32_t> DevStore::recordNumbers(const QString& folder, int type)
{
    return *sharedRecordNumbers(folder, type);
}

std::shared_ptr<const std::vector<int32_t>> DevStore::sharedRecordNumbers(const QString& folder, int type)
{
    std::lock_guard lk(m_lock);
    // The pointer is copied under the lock. The list it points to is not altered once cached; a
    // changed file gets a new list, so a caller can go on paging through the old one.
    return numberCache(folder, type).numbers;
}

std::shared_ptr<const std::vector<int32_t>> DevStore::sharedLiveItemNumbers(const QString& folder)
{
    std::lock_guard lk(m_lock);
    return numberCache(folder, kItemType).live;
}

std::shared_ptr<const std::vector<int32_t>> DevStore::sharedFilteredItemNumbers(const QString& folder, const DevRecordFilter& filter)
{
    std::lock_guard lk(m_lock);
    // Called for its effect: it brings the entry up to date, and a changed file loses its filtered
    // lists on the way. The entry is then looked up again because numberCache returns it as const.
    numberCache(folder, kItemType);
    const auto cache = m_numberCache.find(recordFile(folder, kItemType));
    if (cache == m_numberCache.end())
        return std::make_shared<const std::vector<int32_t>>();
    auto& filtered = cache->second.filtered;
    if (const auto known = filtered.find(filter.key()); known != filtered.end())
        return known->second;
    auto kept = std::make_shared<std::vector<int32_t>>();
    for (const auto& [number, record] : records(folder, kItemType)) {
        if (filter.passes(record))
            kept->push_back(number);
    }
    // A client asks with a handful of filters at most; a stray one must not keep every other's list.
    if (filtered.size() >= 8)
        filtered.clear();
    filtered.emplace(filter.key(), kept);
    return kept;
}

// The result refers into m_numberCache, so the caller must hold the store lock and copy the
// pointers it needs before letting go. A missing or unreadable file gives empty lists, not null
// ones.
const DevStore::NumberCache& DevStore::numberCache(const QString& folder, int type)
{
    static const auto none = std::make_shared<const std::vector<int32_t>>();
    static const NumberCache missing{0, -1, 0, none, none, {}};
    const QString file = recordFile(folder, type);
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        m_numberCache.erase(file);
        return missing;
    }
    NumberCache& cache = m_numberCache[file];
    const int64_t changed = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A new entry has no list yet and falls through to reading. The values compared come from a
    // stat made before the read, so a change by another process during the read normally shows up
    // at the next call.
    if (cache.numbers && cache.inode == uint64_t(st.st_ino) && cache.size == int64_t(st.st_size) && cache.changedNs == changed)
        return cache;
    auto out = std::make_shared<std::vector<int32_t>>();
    // For other types both names share one vector, and the test for live != out below keeps a
    // number from being added twice. For items, with record 3 all zeros and 4 marked deleted out
    // of four, numbers holds 1, 2, 4 and live holds 1, 2.
    auto live = type == kItemType ? std::make_shared<std::vector<int32_t>>() : out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_numberCache.erase(file);
        return missing;
    }
    // Read in parts: a folder of a million items has a record file of some 430 MB.
    const qint64 size = qint64(recordSize(type));
    const qint64 perPart = 4096;
    QByteArray part(perPart * size, Qt::Uninitialized);
    for (qint64 first = 0;; first += perPart) {
        const qint64 got = f.read(part.data(), part.size());
        if (got <= 0)
            break;
        const char* p = part.constData();
        for (qint64 i = 0; (i + 1) * size <= got; ++i) {
            const char* record = p + i * size;
            if (!std::any_of(record, record + size, [](char c) { return c != 0; }))
                continue;
            // first counts whole records already passed, from zero: the first record of the second
            // part has first = 4096 and i = 0, hence number 4097.
            out->push_back(int32_t(first + i + 1));
            if (live != out && !DevRecordMarkedDeleted(record, size_t(size)))
                live->push_back(int32_t(first + i + 1));
        }
        if (got < part.size())
            break;
    }
    // The whole entry is replaced, which also empties the filtered lists made from the old
    // content.
    cache = NumberCache{uint64_t(st.st_ino), int64_t(st.st_size), changed, out, live, {}};
    return cache;
}

std::vector<std::pair<int32_t, QByteArray>> DevStore::records(const QString& folder, int type)
{
    std::lock_guard lk(m_lock);
    std::vector<std::pair<int32_t, QByteArray>> out;
    QFile f(recordFile(folder, type));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const qint64 size = qint64(recordSize(type));
    const QByteArray all = f.readAll();
    for (qint64 i = 0; (i + 1) * size <= all.size(); ++i) {
        const char* record = all.constData() + i * size;
        if (std::any_of(record, record + size, [](char c) { return c != 0; }))
            out.emplace_back(int32_t(i + 1), QByteArray(record, size));
    }
    return out;
}

uint32_t DevStore::changeCounter(const QString& folder)
{
    std::lock_guard lk(m_lock);
    // A folder not seen before is entered with 0. The counters live in memory and begin again with
    // each store object.
    return m_counters[canonical(folder)];
}

void DevStore::bumpChangeCounter(const QString& folder)
{
    std::lock_guard lk(m_lock);
    countChange(folder);
}

int64_t DevStore::storedTime(const QString& folder) const
{
    // Rewriting a record in place does not move the folder's own time, so the time of the item
    // record file is asked first.
    const QFileInfo records(recordFile(folder, 34));
    if (records.exists())
        return records.lastModified().toSecsSinceEpoch();
    const QFileInfo dir(folder);
    return dir.isDir() ? dir.lastModified().toSecsSinceEpoch() : 0;
}

void DevStore::countChange(const QString& folder)
{
    const QString key = canonical(folder);
    ++m_counters[key];
    const auto known = m_changeTimes.find(key);
    const int64_t before = known != m_changeTimes.end() ? known->second : storedTime(folder);
    // The time grows by at least one second per change, so two changes within one second can be
    // told apart: with the clock at 100 and 100 already recorded, the next is 101. A burst can
    // therefore run ahead of the clock.
    m_changeTimes[key] = std::max<int64_t>(QDateTime::currentSecsSinceEpoch(), before + 1);
}

int64_t DevStore::changeTime(const QString& folder)
{
    std::lock_guard lk(m_lock);
    // Checked before the recorded times, so a folder removed after a counted change still reports
    // 0.
    if (!QFileInfo(folder).isDir())
        return 0;
    const auto known = m_changeTimes.find(canonical(folder));
    return known != m_changeTimes.end() ? known->second : storedTime(folder);
}

void DevStore::watch(int sessionId, const QString& folder)
{
    std::lock_guard lk(m_lock);
    // The folders form a set: watching one twice leaves one entry, and a single unwatch ends it.
    m_watched[sessionId].insert(canonical(folder));
}

void DevStore::unwatch(int sessionId, const QString& folder)
{
    std::lock_guard lk(m_lock);
    m_watched[sessionId].erase(canonical(folder));
}

void DevStore::forgetSession(int sessionId)
{
    std::lock_guard lk(m_lock);
    m_watched.erase(sessionId);
}

int32_t DevStore::unreadItems(const QString& folder)
{
    constexpr uint16_t kViewedStatus = 0x0100;
    int32_t unread = 0;
    for (const auto& [recno, bytes] : records(folder, kItemType))
        if (bytes.size() >= 2 && !(wire::u16(reinterpret_cast<const uint8_t*>(bytes.constData()), 0) & kViewedStatus)
            && !DevRecordMarkedDeleted(bytes.constData(), size_t(bytes.size())))
            ++unread;
    return unread;
}

void DevStore::notifyChange(const QString& folder, uint32_t code, int32_t recno)
{
    // The watchers are collected under the lock and the events sent after this method has released
    // it, so sending does not itself hold up other users of the store.
    std::vector<int> sessions;
    {
        std::lock_guard lk(m_lock);
        const QString key = canonical(folder);
        countChange(folder);
        for (const auto& [id, folders] : m_watched)
            if (folders.count(key))
                sessions.push_back(id);
    }
    // The change is already counted here. Leaving early saves unreadItems, which reads the whole
    // item record file.
    if (sessions.empty())
        return;
    uint8_t record[TServerEvent::kSize] = {};
    wire::put32(record, 0, code);
    const QByteArray bytes = CodePages::encodeLossy(CodePages::CodePage::DOSLatin1, serverPath(folder));
    // The text gets one byte less than the field, and the record starts out zeroed, which leaves
    // room for the terminator.
    wire::putText(record, TServerEvent::kFolderOffset, TServerEvent::kFolderWidth - 1, bytes.constData(), size_t(bytes.size()));
    // A negative number means no particular record: the count is 0, and -1 goes out below as
    // 0xFFFFFFFF.
    wire::put32(record, TServerEvent::kCountOffset, recno >= 0 ? 1 : 0);
    wire::put32(record, TServerEvent::kUnreadOffset, uint32_t(unreadItems(folder)));
    wire::put32(record, TServerEvent::kRecordsOffset, uint32_t(recno));
    for (int id : sessions)
        m_server.pushEvent(record, sizeof record, id);
}
