#pragma once
// The user's configuration file on the server ("jix.cfg" in the user's own folder): a property file
// whose numbered entries carry settings that follow the user from machine to machine, and the
// favourites configuration read from it.
//
// Entries: 1 favourites flags (long), 2 image base v, the object image offset being 64 - v (long),
// 3 watched folders (a run of ReminderFolderRecord), 4 favourites set up (long), 100 to 111 the
// fixed favourites and 200 to 998 the variable ones (one TOTLSaveNew each), 1000 the hierarchy text
// (string) and 2000 + k the image of variable favourite k (binary, its own size). The variable
// favourites stop at 799 so that they never reach entry 1000.
//
// Reading and writing never go beyond the bytes an entry holds or a record's size; a failed
// exchange is told apart from an empty or missing entry.
#include "Client/ConfigRecords.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CAccount;

// The configuration file of one user, open from a successful open until close. Its handle belongs
// to the thread that opened it.
class CServerConfigFile
{
public:
    static constexpr uint32_t kOpenForWriting = 9;
    static constexpr uint32_t kOpenForReading = 10;
    static constexpr const char* kFileName = "jix.cfg";
    // No entry larger than this is read (an entry's size is the server's word).
    static constexpr int32_t kMaxEntryBytes = 16 * 1024 * 1024;

    CServerConfigFile() = default;
    ~CServerConfigFile() { close(); }
    CServerConfigFile(const CServerConfigFile&) = delete;
    CServerConfigFile& operator=(const CServerConfigFile&) = delete;

    // Opens the file of the session's user; true when it opened. A file already open is closed first.
    bool openWithAccount(CAccount& session, bool write = false);
    // The same with the current session.
    bool open(bool write = false);
    // Takes a property file opened elsewhere (a null one leaves the file closed).
    void attach(PropertyFile file);
    void close();
    bool isOpen() const { return bool(mDescr); }
    PropertyDescriptor* descriptor() const { return mDescr.get(); }

    // The entry's size: 0 for a missing entry, -1 when the file is closed or the exchange failed.
    int32_t entrySize(uint32_t entry);
    // Sets `data` to the whole entry: its size, 0 for an empty or missing entry, -1 when the file is
    // closed, the exchange failed or the entry is larger than kMaxEntryBytes. `data` changes only
    // when the answer is above 0.
    int32_t getBinary(uint32_t entry, QByteArray& data);
    // Up to `maxBytes` from the entry's start: fewer when the entry is shorter; nothing when the file
    // is closed or the exchange failed.
    std::optional<QByteArray> readEntry(uint32_t entry, uint32_t maxBytes);
    // Writes the data as a binary entry, replacing it or behind its present bytes. False when the
    // file is closed, the server took less than all, or there is nothing to write.
    bool writeBinary(uint32_t entry, const QByteArray& data, bool append = false);
    int32_t getInt32(uint32_t entry, int32_t defValue);
    // The entry's first 4 bytes as a value; nothing when it holds fewer, the file is closed or the
    // exchange failed. With `failed`, tells a failure apart from a short or missing entry.
    std::optional<int32_t> readInt32(uint32_t entry, bool* failed = nullptr);
    bool writeInt32(uint32_t entry, int32_t value);
    // Sets `string` to the entry's text (DOS Latin 1; the empty text when it does not convert). A
    // missing or empty entry leaves it as it was. The text's bytes, 0 for a missing or empty entry,
    // -1 on failure as getBinary.
    int32_t getString(uint32_t entry, QString& string);
    // Writes the text in DOS Latin 1 without an ending zero. False for a text without that form, an
    // empty text (the service keeps no empty entry) or a failed write.
    bool writeString(uint32_t entry, const QString& text);
    // Deletes the entries first to last; the number the server removed.
    uint32_t deleteEntries(uint32_t first, uint32_t last);

    // The same on a handle the caller opened (a null one gives the default or false).
    static int32_t getString(PropertyDescriptor* handle, uint32_t entry, QString& string);
    static int32_t getInt32(PropertyDescriptor* handle, uint32_t entry, int32_t defValue);
    static bool writeInt32(PropertyDescriptor* handle, uint32_t entry, int32_t value);

private:
    PropertyFile mDescr;
};

// One favourite of the configuration.
struct CFavoritesConfigEntry
{
    TOTLSaveNew x;  // zero-filled when new
    QString mHierarchy;
};

using CFavoritesConfigEntryPtr = std::shared_ptr<CFavoritesConfigEntry>;

// The favourites bar's configuration: the 12 fixed favourites, the variable ones in entry order,
// their images and the offset for large image numbers.
class CFavoritesConfig
{
public:
    enum Entry : uint32_t {
        FlagsEntry = 1,
        ImageBaseEntry = 2,
        WatchedFoldersEntry = 3,
        SetUpEntry = 4,
        FirstFixedEntry = 100,
        FirstVariableEntry = 200,
        HierarchyEntry = 1000,
        FirstImageEntry = 2000,
    };
    static constexpr size_t kFixedCount = 12;
    static constexpr size_t kMaxVariables = 799;
    static constexpr int32_t kMaxImageBytes = 99999;
    static constexpr int32_t kInitialObjectImageOffset = 63;
    static constexpr int32_t kImageBase = 64;
    // Flags that show the favourites were set up before; without them a first use writes these.
    static constexpr int32_t kSetUpFlagsMask = 0x1 | 0x4 | 0x8;
    static constexpr int32_t kFirstUseFlags = 6;

    enum class LoadResult {
        Loaded,
        NotOpened,    // nothing loaded
        ReadFailed,   // an exchange failed; what came before it is kept
        WriteFailed,  // the first-use flags did not reach the server
    };

    CFavoritesConfig() = default;

    // The file's server path for the session's user; empty while the session has no user folder.
    static QString& getDatabaseName(const CAccount& session, QString& name);

    // Loads the session user's configuration (opened for writing, so that a first use can be marked).
    LoadResult load(CAccount& session);
    // Loads from a file the caller opened and keeps open.
    LoadResult load(CServerConfigFile& file);

    std::vector<CFavoritesConfigEntryPtr> fixedArray() const;
    std::vector<CFavoritesConfigEntryPtr> variablesArray() const;
    // One per variable favourite, empty where it has no image.
    QList<QByteArray> imageArray() const;
    int32_t objectImageOffset() const;
    int32_t flags() const;

private:
    void reset();
    LoadResult loadLocked(CServerConfigFile& file);

    mutable std::recursive_mutex mLock;
    std::vector<CFavoritesConfigEntryPtr> mFixed;
    std::vector<CFavoritesConfigEntryPtr> mVariables;
    QList<QByteArray> mImages;
    int32_t mObjectImageOffset = kInitialObjectImageOffset;
    int32_t mFlags = 0;
};

// The number of fixed favourites: entries 100 to 111.
int GetFixedFavoritesCount();
