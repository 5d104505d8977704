#pragma once
// The contact store: the SQLite database of the contact engine with its tables qorvel (version and
// times), folders (the indexed address folders), addresses (one row per address-book entry and per
// server user) and initials (short names of the users), and a table of search keys that lets the
// lookups of resolution and pictures find rows by index instead of reading every row: the e-mail
// addresses in small ASCII letters and the numbers. Completion reads the rows into ContactIndex.
//
// Every statement binds its values as parameters. The store has one connection; every method holds
// the store's lock, so the connection is never used by two threads at once. Failures of the library
// are raised as SQLite3Exception.
#include "Client/Contacts/ContactCollections.h"
#include "Client/Contacts/SQLite3.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ContactEntryLine;

// One row of table addresses as the answers of the engine read it.
struct ContactRow
{
    int64_t id = 0;
    int32_t folder = 0;
    int32_t recno = 0;
    QString display, email1, fax1, sms, voice, file;
};

class ContactStore
{
public:
    static constexpr int kVersion = 112;
    static constexpr int kLastOldVersion = 111;
    static constexpr int64_t kDay = 86400;
    static constexpr int32_t kUserFolder = -1;
    static constexpr int kMaxFilterCharacters = 100;

    // Kinds of search keys.
    enum KeyKind : int32_t {
        KeyMail = 2,  // an e-mail address (small ASCII letters)
        KeyFax = 4,   // the numbers as stored
        KeyVoice = 5,
        KeySms = 6,
    };

    struct OpenResult
    {
        bool allTablesExisted = true;
        int64_t lastLocal = 0;
        bool rebuilt = false;  // the file was found damaged and made anew
    };

    ContactStore();
    ~ContactStore();
    ContactStore(const ContactStore&) = delete;
    ContactStore& operator=(const ContactStore&) = delete;

    // Opens or creates the store file (mode 0600): a damaged or older store is dropped and made anew,
    // missing tables are made, the SQL functions registered; a `lastlocal` more than a day before `now` makes every
    // folder and the users due (and becomes `now`).
    OpenResult open(const QString& file, int64_t now);
    void close();
    bool isOpen() const;
    std::recursive_mutex& lock() { return m_lock; }
    // The connection, for tests that look at the tables (hold `lock()`).
    SQLite3DB& db() { return m_db; }

    // ---- Folders ------------------------------------------------------------------------------------

    std::vector<CApiContactManagerArchive> readFolders();
    // Removes the folder's row, its entries and their keys.
    void deleteFolder(int32_t id);
    // New priority and active flag, for the folder and all its entries.
    void updateFolder(int32_t id, int32_t priority, bool active);
    // The new row's id.
    int64_t insertFolder(const QString& path, bool active, int32_t parentId, bool isSQL, int32_t priority);
    int32_t folderIdByPath(const QString& path);
    std::optional<QString> folderPath(int32_t id);
    void setFolderMark(int32_t id, int64_t lastChanged);
    // The daily reset: every folder's mark and the users' time become 0, `lastlocal` becomes `now`.
    void resetMarks(int64_t now);
    int64_t lastUsers();
    void setLastUsers(int64_t time);

    // ---- Entries and users ------------------------------------------------------------------------------

    void begin();
    void commit();
    // Rolls back an open transaction; never raises.
    void rollback();
    // Removes the entries of a folder (-1: the server's users) with their keys.
    void deleteEntries(int32_t folder);
    // Stores an entry of a folder (the display name split into first and last name); false when the
    // statement failed (the entry is skipped).
    bool insertEntry(const ContactEntryLine& line, int32_t recno, int32_t folder, int32_t priority, bool active,
                     const QByteArray& image);
    // Stores a server user with up to three addresses and its initials; the user's row id, 0 when the
    // row could not be stored (its initials then refer to 0).
    int64_t insertUser(const QString& display, const QStringList& mails, const QStringList& initials);
    void deleteUsers();

    // ---- Queries ------------------------------------------------------------------------------------------

    // The best row whose e-mail (or, with `number`, whose number) equals the text.
    std::optional<ContactRow> findByMail(const QString& mail, const std::optional<QString>& number);
    // The user row that initials (no regard to case) refer to.
    std::optional<ContactRow> findByInitials(const QString& initials);
    std::optional<ContactRow> findById(int64_t id);
    // The row id of the best row with a picture: by row id, e-mail or number (blanks removed).
    int64_t pictureRow(uint32_t rowId, const QString& address);
    // The picture's bytes of a row (empty when it has none).
    QByteArray pictureBytes(int64_t rowId);

private:
    void createKeysTable();
    void insertKeys(int64_t id, int32_t folder, const QStringList& mails, const QStringList& faxes,
                    const QString& voice, const QString& sms);
    void finalizeStatements();

    std::recursive_mutex m_lock;
    SQLite3DB m_db;
    std::unique_ptr<SQLite3Statement> m_insertEntry;
    std::unique_ptr<SQLite3Statement> m_insertKey;
};
