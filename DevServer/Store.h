#pragma once
// The development server's data store: the server's file tree under "<data dir>/root", reached by
// server paths without regard to case; fixed-size record files per folder; change counters; and the
// folders each connection watches.
#include <QString>
#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

class DevServer;
class DevRecordFilter;

// Folder event codes: the folder as a whole, records deleted, changed, added.
inline constexpr uint32_t kEventReload = 1;
inline constexpr uint32_t kEventDeleted = 3;
inline constexpr uint32_t kEventChanged = 4;
inline constexpr uint32_t kEventAdded = 5;

class DevStore
{
public:
    explicit DevStore(DevServer& server);

    // The server's share: "\\<server name>\QORVEL\". Every absolute server path begins with it.
    QString shareRoot() const;
    // System paths by index (each ends with a backslash); empty for an index the server does not know.
    QString sysPath(int index) const;
    // API path 0: the folder jobs are handed over in.
    QString apiPath() const { return sysPath(-1); }
    // The server path of a user's personal folder, "<archive root>user\%08lX\".
    QString userFolder(int32_t userId) const;

    // The local file of a server path: the share prefix is taken off, runs of backslashes collapse,
    // and every existing component is found without regard to case; missing components keep their
    // spelling. A path outside the share, with "." or ".." components, or relative without a base is
    // refused. A relative path is taken below `base` (a server path) when one is given.
    std::optional<QString> localPath(const QString& serverPath, const QString& base = {}) const;
    // The user id of the personal folder a local path lies in; nothing outside personal folders.
    std::optional<int32_t> personalFolderOwner(const QString& localPath) const;
    // The server path of a local file below the root.
    QString serverPath(const QString& localPath) const;
    // Creates the folder of a server path with its parents.
    bool makeFolder(const QString& serverPath);

    // Records of a folder (a local folder path as `localPath` gives it). Record numbers count from 1;
    // a record of all zero bytes is free. Every access holds the store lock.
    static size_t recordSize(int type);
    // Whether a file name is one of the store's own record files (never reached as a server file).
    static bool isInternalFile(const QString& fileName);
    std::optional<QByteArray> readRecord(const QString& folder, int type, int32_t recno);
    // The same through the record file open on `fd` (see DevOpenFolders).
    std::optional<QByteArray> readRecordFrom(int fd, int type, int32_t recno);
    QString recordFile(const QString& folder, int type) const;
    // Writes at `recno`, or at the first free record (or the end) for -1. Returns the record number or -1.
    int32_t writeRecord(const QString& folder, int type, int32_t recno, const QByteArray& bytes);
    bool deleteRecord(const QString& folder, int type, int32_t recno);
    // Appends the records behind the last one of the file, in one write (large demo folders).
    // Returns the first new record number, or -1.
    int32_t appendRecords(const QString& folder, int type, const std::vector<QByteArray>& records);
    // Record numbers in use, in order.
    std::vector<int32_t> recordNumbers(const QString& folder, int type);
    // The same, shared rather than copied: a page of a large folder costs no copy of all its numbers.
    std::shared_ptr<const std::vector<int32_t>> sharedRecordNumbers(const QString& folder, int type);
    // Of the item records (type 34) in use, those not marked deleted: what a query that selects lists.
    std::shared_ptr<const std::vector<int32_t>> sharedLiveItemNumbers(const QString& folder);
    // Of the item records, those that pass the filter: kept until the record file changes, so that a
    // filtered folder listed page by page is read once rather than once a page.
    std::shared_ptr<const std::vector<int32_t>> sharedFilteredItemNumbers(const QString& folder, const DevRecordFilter& filter);
    // The records in use with their numbers, in order, read in one pass.
    std::vector<std::pair<int32_t, QByteArray>> records(const QString& folder, int type);

    // Change counters, per folder (local path) and for the job list (an empty folder).
    uint32_t changeCounter(const QString& folder);
    void bumpChangeCounter(const QString& folder);
    // The folder's change time (seconds since 1970), which its "archive.dat" reports: every change
    // counted makes it later than before (at least the current time); a folder without a change
    // since the server started has the modification time of its item records (or of itself); 0 for
    // a folder that does not exist.
    int64_t changeTime(const QString& folder);

    // Items (type-34 records) of the folder without the viewed status bit.
    int32_t unreadItems(const QString& folder);

    // Watched folders per session. `notifyChange` bumps the counter and sends an event (codes 0 to 5)
    // with the record number and the folder's unread items to every session that watches the folder.
    void watch(int sessionId, const QString& folder);
    void unwatch(int sessionId, const QString& folder);
    void forgetSession(int sessionId);
    void notifyChange(const QString& folder, uint32_t code, int32_t recno);

    std::recursive_mutex& lock() { return m_lock; }

private:
    QString canonical(const QString& folder) const;
    // The name of the folder's entry that is `name` without regard to case (the first of the folder's
    // listing); nothing when the folder has no such entry.
    std::optional<QString> entryOf(const QString& folder, const QString& name) const;
    // Counts a change of the folder (its counter and its change time); under the lock.
    void countChange(const QString& folder);
    int64_t storedTime(const QString& folder) const;

    // The record numbers of a record file as last read, with the file's identity and change time:
    // a page of record numbers of a large folder need not read the whole file again.
    struct NumberCache
    {
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t changedNs = 0;
        std::shared_ptr<const std::vector<int32_t>> numbers;
        std::shared_ptr<const std::vector<int32_t>> live;  // item records only: not marked deleted
        std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::shared_ptr<const std::vector<int32_t>>> filtered;
    };
    const NumberCache& numberCache(const QString& folder, int type);

    DevServer& m_server;
    QString m_root;  // "<data dir>/root"
    std::recursive_mutex m_lock;
    std::map<QString, NumberCache> m_numberCache;
    std::map<QString, uint32_t> m_counters;
    std::map<QString, int64_t> m_changeTimes;
    struct FolderListing
    {
        int64_t changed = -1;  // the folder's modification time (ns) when listed
        bool trusted = false;
        QHash<QString, QString> names;  // case-folded name -> name
    };
    mutable std::mutex m_listingLock;
    mutable std::map<QString, FolderListing> m_listings;
    std::map<int, std::set<QString>> m_watched;
};
