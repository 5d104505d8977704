/*
 * Keeps a local cache of address folders, their entries and the server's users in an SQLite file,
 * with a separate table of search keys for lookups. Opening comes first: it replaces a damaged
 * file, creates or renews the tables and clears the load marks once a day. A reload then deletes a
 * folder's rows and inserts new ones between begin and commit. The methods share one connection,
 * two prepared insert statements and one lock. Since methods call each other while holding that
 * lock, as deleteFolder does with deleteEntries, it has to be recursive.
 */
#include "Client/Contacts/ContactStore.h"

#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/ContactLines.h"
#include "QVAPI/items/ItemHelpers.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

const QString kCreateDatabaseTable = QStringLiteral(
    "create table qorvel (version integer default 0, lastlocal integer default 0, date_created text, lastusers "
    "integer default 0);");
// The column lastchanged holds the mark of the last load, and 0 asks for a new one. New folders
// start with 0, and the resets below write it.
const QString kCreateFoldersTable = QStringLiteral(
    "create table folders (id integer primary key, path text, lastchanged integer, priority integer default 10000, "
    "active integer default 1, issql integer default 0, parentid integer default 0);");
// Each row belongs to a folder or, under a reserved folder number, to the server's users. Priority
// and active repeat the folder's values, so updateFolder must change them in both tables.
const QString kCreateAddressTable = QStringLiteral(
    "create table addresses (id integer primary key, display text, email_addr1 text, email_addr2 text, email_addr3 "
    "text, fax_addr1 text, fax_addr2 text, fax_addr3 text, sms_addr text, voice_addr text, recno integer, folder "
    "integer, lastchanged integer, firstname text, lastname text, image blob, priority integer default 10000, active "
    "integer default 1, file text, company text, defaultaddr integer default 2);");
// The reference is the ID of the user's row in addresses.
const QString kCreateInitialsTable = QStringLiteral("create table initials(name text, reference integer default 0);");
// One row per search key of an address: addr is the ID in addresses. The folder is repeated here
// so that deleteEntries can remove a folder's keys without a join.
const QString kCreateKeysTable = QStringLiteral("create table searchkeys (key blob, kind integer, addr integer, folder integer);");
const QString kCreateKeysIndex = QStringLiteral("create index searchkeys_key on searchkeys (kind, key);");

SQLiteParam blob(const QByteArray& bytes)
{
    return SQLiteBlobValue{bytes};
}

SQLiteParam text(const QString& s)
{
    // A null QString is bound as empty text, not as NULL. Columns that an insert does not name,
    // such as the fax numbers of users, are still NULL.
    return s.isNull() ? QStringLiteral("") : s;
}

// The store holds the user's address books: the file is the user's alone. SQLite gives a file it makes
// the mode of the umask, and a journal the mode of its database, so the file is made (or set) first.
void makePrivate(const QString& file)
{
    // The mode given here applies only to a file that is being created, so fchmod sets it for an
    // existing one too. O_NOFOLLOW refuses a symbolic link in the last part of the path. SQLite
    // accepts the empty file as a new database, and a failure here is left for the real open to
    // meet.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    ::close(fd);
}

bool isDamage(int rc)
{
    // The low byte of an extended result code is the primary code: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xFF is 11, SQLITE_CORRUPT.
    return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

// Whether SQLite finds the file damaged. A file that cannot be read for another reason (locked, no
// right) is not damaged: it is left alone and its open fails as before.
bool isDamaged(const QString& file)
{
    sqlite3* db = nullptr;
    // Read and write, so that the journal a crash left behind is rolled back before the check.
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite reads little or nothing of the file when opening it, so damage usually shows only in
    // the check below.
    bool damaged = isDamage(rc);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, SQLite3DB::kDefaultBusyTimeoutMs);
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check;", -1, &check, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(check);
        // The first row is "ok" for a sound file and otherwise describes a problem. Without a row
        // the result code decides, so a busy database is not taken for a damaged one.
        if (rc == SQLITE_ROW) {
            const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            damaged = !verdict || std::strcmp(verdict, "ok") != 0;
        } else {
            damaged = isDamage(rc);
        }
        sqlite3_finalize(check);
    }
    // A failed open can still leave a handle that has to be released, so this runs in both cases.
    sqlite3_close_v2(db);
    return damaged;
}

}  // namespace

ContactStore::ContactStore() = default;

ContactStore::~ContactStore()
{
    close();
}

bool ContactStore::isOpen() const
{
    return m_db.isOpen();
}

// The statements belong to the connection and must be gone before it is closed. The insert methods
// prepare them again when they are next needed.
void ContactStore::finalizeStatements()
{
    m_insertEntry.reset();
    m_insertKey.reset();
}

void ContactStore::close()
{
    std::lock_guard lk(m_lock);
    finalizeStatements();
    m_db.close();
}

void ContactStore::createKeysTable()
{
    m_db.execDML(kCreateKeysTable);
    m_db.execDML(kCreateKeysIndex);
}

// Makes the store ready in a fixed order: check the file, set its mode, open it, bring the tables
// to the current layout, then clear the marks if a day has passed. The result tells the caller
// whether the file was rebuilt and whether the expected tables were there.
ContactStore::OpenResult ContactStore::open(const QString& file, int64_t now)
{
    std::lock_guard lk(m_lock);
    close();
    OpenResult result;
    // Writes are not synced (below), so a crash can leave the file damaged: the store is a cache of the
    // server's addresses, and a damaged one is made anew rather than read.
    if (QFile::exists(file) && isDamaged(file)) {
        // The side files must go as well: a journal left from the old database could otherwise be
        // applied to the new one.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(file + QLatin1String(suffix));
        result.rebuilt = true;
    }
    makePrivate(file);
    m_db.setBusyTimeout(SQLite3DB::kDefaultBusyTimeoutMs);
    m_db.open(file);
    try {
        m_db.execDML(QStringLiteral("PRAGMA synchronous = OFF;"));
        // The completion index reads every row at once: through memory rather than a call per page.
        m_db.execScalar(QStringLiteral("PRAGMA mmap_size = 1073741824;"));
        const auto insertVersionRow = [this] {
            m_db.execDML(QStringLiteral("insert into qorvel (version, date_created) values(?, datetime('now'));"),
                         {int64_t(kVersion)});
        };
        // SQL parameters cannot stand for table names, so the name is put into the text; the
        // callers here pass fixed names.
        const auto dropIfThere = [this](const char* table) {
            if (m_db.tableExists(QLatin1String(table)))
                m_db.execDML(QStringLiteral("drop table %1;").arg(QLatin1String(table)));
        };
        if (m_db.tableExists(QStringLiteral("qorvel"))) {
            // An old layout is not converted. Its tables are dropped and made empty, and the next
            // scans fill them from the server.
            if (m_db.execScalar(QStringLiteral("select version from qorvel")) <= kLastOldVersion) {
                for (const char* table : {"qorvel", "folders", "addresses", "initials", "searchkeys"})
                    dropIfThere(table);
                m_db.execDML(kCreateDatabaseTable);
                insertVersionRow();
                m_db.execDML(QStringLiteral("update qorvel set version = ?;"), {int64_t(kVersion)});
            }
        } else {
            m_db.execDML(kCreateDatabaseTable);
            insertVersionRow();
            // Without the version table nothing tells which layout these tables have, so they are
            // dropped and created again below.
            for (const char* table : {"folders", "addresses", "searchkeys"})
                dropIfThere(table);
        }
        const struct
        {
            const char* name;
            const QString& statement;
        } tables[] = {{"folders", kCreateFoldersTable}, {"addresses", kCreateAddressTable}, {"initials", kCreateInitialsTable}};
        // Tells two cases apart when the key table is missing: a new address table is empty
        // anyway, while an old one holds rows that have no keys.
        bool addressesExisted = true;
        for (const auto& t : tables) {
            if (!m_db.tableExists(QLatin1String(t.name))) {
                m_db.execDML(t.statement);
                result.allTablesExisted = false;
                if (QLatin1String(t.name) == QLatin1String("addresses"))
                    addressesExisted = false;
            }
        }
        if (!m_db.tableExists(QStringLiteral("searchkeys"))) {
            createKeysTable();
            result.allTablesExisted = false;
            // Rows stored without keys cannot be found: everything is loaded anew.
            if (addressesExisted) {
                m_db.execDML(QStringLiteral("update folders set lastchanged=0;"));
                m_db.execDML(QStringLiteral("update qorvel set lastusers=0;"));
            }
        }
        // Done once the tables are in place.
        m_db.setFunctions();
        result.lastLocal = m_db.execScalar(QStringLiteral("select lastlocal from qorvel;"));
        // In a new file lastlocal is 0, so the reset normally runs at the first open. Afterwards
        // it runs when more than a day has passed; a difference of exactly kDay does not count
        // yet.
        if (now - result.lastLocal > kDay) {
            result.lastLocal = now;
            m_db.execDML(QStringLiteral("update folders set lastchanged=0;"));
            m_db.execDML(QStringLiteral("update qorvel set lastusers=0;"));
            m_db.execDML(QStringLiteral("update qorvel set lastlocal=?;"), {now});
        }
    } catch (...) {
        // An error during the setup closes the database again, so isOpen does not report a
        // half-prepared store. The exception still reaches the caller.
        close();
        throw;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Folders

std::vector<CApiContactManagerArchive> ContactStore::readFolders()
{
    std::lock_guard lk(m_lock);
    std::vector<CApiContactManagerArchive> out;
    const auto q = m_db.newExecQuery(
        QStringLiteral("select path, id, lastchanged, priority, active, parentid, issql from folders order by id;"));
    for (; !q->isEof(); q->nextRow()) {
        CApiContactManagerArchive f;
        // The field numbers follow the order of the columns in the select, so the two must be
        // changed together.
        f.m_strFolder = q->getStringFieldByIndex(0);
        f.m_ID = q->getInt32FieldByIndex(1);
        f.m_LastChanged = q->getInt32FieldByIndex(2);
        f.m_Priority = q->getInt32FieldByIndex(3);
        f.m_IsActive = q->getInt32FieldByIndex(4) > 0;
        f.m_ParentID = q->getInt32FieldByIndex(5);
        f.m_IsSQL = q->getInt32FieldByIndex(6) > 0;
        out.push_back(std::move(f));
    }
    return out;
}

void ContactStore::deleteFolder(int32_t id)
{
    std::lock_guard lk(m_lock);
    // The entries go first: an error between the two steps leaves an empty folder, not entries
    // whose folder is gone.
    deleteEntries(id);
    m_db.execDML(QStringLiteral("delete from folders where id=?;"), {int64_t(id)});
}

void ContactStore::updateFolder(int32_t id, int32_t priority, bool active)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("update folders set priority=?, active=? where id=?;"),
                 {int64_t(priority), int64_t(active ? 1 : 0), int64_t(id)});
    // The address rows carry copies of both values and would keep the old ones without this second
    // update.
    m_db.execDML(QStringLiteral("update addresses set priority=?, active=? where folder=?;"),
                 {int64_t(priority), int64_t(active ? 1 : 0), int64_t(id)});
}

// The mark starts at 0, so the next scan loads the folder. The row ID returned is also the
// folder's ID, because that column is the integer primary key.
int64_t ContactStore::insertFolder(const QString& path, bool active, int32_t parentId, bool isSQL, int32_t priority)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(
        QStringLiteral("insert into folders (path, lastchanged, active, parentid, issql, priority) values(?, 0, ?, ?, ?, ?);"),
        {text(path), int64_t(active ? 1 : 0), int64_t(parentId), int64_t(isSQL ? 1 : 0), int64_t(priority)});
    return m_db.lastInsertRowId();
}

int32_t ContactStore::folderIdByPath(const QString& path)
{
    std::lock_guard lk(m_lock);
    return int32_t(m_db.execScalar(QStringLiteral("select id from folders where path=?;"), {text(path)}));
}

std::optional<QString> ContactStore::folderPath(int32_t id)
{
    std::lock_guard lk(m_lock);
    const auto q = m_db.newExecQuery(QStringLiteral("select path from folders where id=?;"), {int64_t(id)});
    // An unknown ID gives no value, which keeps it distinct from a folder stored with an empty
    // path.
    if (q->isEof())
        return std::nullopt;
    return q->getStringFieldByIndex(0);
}

void ContactStore::setFolderMark(int32_t id, int64_t lastChanged)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("update folders set lastchanged=? where id=?;"), {lastChanged, int64_t(id)});
}

// Forces a reload of the folders and users. Writing the current time to lastlocal starts a new
// day, so an open soon afterwards does not clear the marks a second time.
void ContactStore::resetMarks(int64_t now)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("update folders set lastchanged=0;"));
    m_db.execDML(QStringLiteral("update qorvel set lastusers=0;"));
    m_db.execDML(QStringLiteral("update qorvel set lastlocal=?;"), {now});
}

int64_t ContactStore::lastUsers()
{
    std::lock_guard lk(m_lock);
    return m_db.execScalar(QStringLiteral("select lastusers from qorvel;"));
}

void ContactStore::setLastUsers(int64_t time)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("update qorvel set lastusers=?;"), {time});
}

// ---------------------------------------------------------------------------------------------------
// Entries and users

void ContactStore::begin()
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("begin;"));
}

void ContactStore::commit()
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("commit;"));
}

void ContactStore::rollback()
{
    std::lock_guard lk(m_lock);
    // Callers use this while already handling an error, possibly one from begin itself, when there
    // is no transaction to undo. The exception SQLite then causes is swallowed.
    try {
        if (m_db.isOpen())
            m_db.execDML(QStringLiteral("rollback;"));
    } catch (const SQLite3Exception&) {
    }
}

void ContactStore::deleteEntries(int32_t folder)
{
    std::lock_guard lk(m_lock);
    m_db.execDML(QStringLiteral("delete from searchkeys where folder=?;"), {int64_t(folder)});
    m_db.execDML(QStringLiteral("delete from addresses where folder=?;"), {int64_t(folder)});
}

void ContactStore::deleteUsers()
{
    std::lock_guard lk(m_lock);
    deleteEntries(kUserFolder);
    // Only insertUser fills this table, so it can be emptied as a whole.
    m_db.execDML(QStringLiteral("delete from initials;"));
}

// Writes the search keys of one address. The set removes duplicates within a kind, so the same
// number as first and second fax gives one key, while the same number as fax and as SMS gives two.
// Empty values give no key.
void ContactStore::insertKeys(int64_t id, int32_t folder, const QStringList& mails, const QStringList& faxes,
                              const QString& voice, const QString& sms)
{
    if (!m_insertKey)
        m_insertKey = m_db.newStatement(QStringLiteral("insert into searchkeys (key, kind, addr, folder) values(?, ?, ?, ?);"));
    std::set<std::pair<int32_t, QByteArray>> keys;
    const auto add = [&keys](int32_t kind, const QByteArray& key) {
        if (!key.isEmpty())
            keys.emplace(kind, key);
    };
    // Mail keys are folded, so two spellings that differ only in the case of ASCII letters share
    // one key. Numbers are used as given and must already be free of blanks.
    for (const QString& mail : mails)
        add(KeyMail, AsciiFold(mail.toUtf8()));
    for (const QString& fax : faxes)
        add(KeyFax, fax.toUtf8());
    add(KeyVoice, voice.toUtf8());
    add(KeySms, sms.toUtf8());
    for (const auto& [kind, key] : keys) {
        // Parameters count from 1 and follow the column list of the insert: key, kind, addr,
        // folder.
        m_insertKey->bindBlob(key.constData(), int(key.size()), 1);
        m_insertKey->bindInt64(kind, 2);
        m_insertKey->bindInt64(id, 3);
        m_insertKey->bindInt64(folder, 4);
        m_insertKey->execDML();
    }
}

// Cleans the line, stores it as an address row and then adds its search keys. A database error is
// returned as false instead of being thrown, so one row that cannot be stored does not end the
// load of its folder.
bool ContactStore::insertEntry(const ContactEntryLine& given, int32_t recno, int32_t folder, int32_t priority,
                               bool active, const QByteArray& image)
{
    std::lock_guard lk(m_lock);
    // Numbers are kept without blanks and addresses without blanks at their ends (the number keys rely
    // on it), whoever made the line.
    ContactEntryLine line = given;
    for (QString* number : {&line.fax1, &line.fax2, &line.fax3, &line.voice, &line.sms})
        *number = WithoutBlanks(*number);
    for (QString* mail : {&line.email1, &line.email2, &line.email3})
        *mail = mail->trimmed();
    QString display = line.display;
    QString first;
    QString last;
    CheckDisplayNameSplit(display, first, last);
    try {
        if (!m_insertEntry)
            m_insertEntry = m_db.newStatement(QStringLiteral(
                "insert into addresses (image, display, email_addr1, email_addr2, email_addr3, recno, folder, fax_addr1, "
                "fax_addr2, fax_addr3, sms_addr, voice_addr, firstname, lastname, lastchanged, priority, active, file, "
                "company, defaultaddr) values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        // The values must follow the order of the column list above, which starts with the image.
        // A null image is stored as NULL, an empty one as an empty blob.
        m_insertEntry->bind({image.isNull() ? SQLiteParam(nullptr) : blob(image), text(display), text(line.email1),
                             text(line.email2), text(line.email3), int64_t(recno), int64_t(folder), text(line.fax1),
                             text(line.fax2), text(line.fax3), text(line.sms), text(line.voice), text(first), text(last),
                             int64_t(line.lastChanged), int64_t(priority), int64_t(active ? 1 : 0), text(line.fileName()),
                             text(line.company), int64_t(line.defaultAddr)});
        m_insertEntry->execDML();
        // The ID is taken before the keys are written, because each key insert changes the
        // connection's last row ID.
        const int64_t id = m_db.lastInsertRowId();
        insertKeys(id, folder, {line.email1, line.email2, line.email3}, {line.fax1, line.fax2, line.fax3}, line.voice,
                   line.sms);
        return true;
    } catch (const SQLite3Exception&) {
        return false;
    }
}

int64_t ContactStore::insertUser(const QString& displayIn, const QStringList& mails, const QStringList& initials)
{
    std::lock_guard lk(m_lock);
    QString display = displayIn;
    QString first;
    QString last;
    CheckDisplayNameSplit(display, first, last);
    // For a missing address value() gives a null string, which is stored as empty text and gets no
    // key.
    const QString mail1 = mails.value(0), mail2 = mails.value(1), mail3 = mails.value(2);
    // Users have no record number, so recno is -1. The folder -1 in this text must agree with
    // kUserFolder, which deleteUsers and the key rows use.
    const int64_t id = m_db.execInsert(
        QStringLiteral("insert into addresses (display, email_addr1, email_addr2, email_addr3, recno, folder, firstname, "
                       "lastname, lastchanged, active) values(?, ?, ?, ?, -1, -1, ?, ?, 0, 1);"),
        {text(display), text(mail1), text(mail2), text(mail3), text(first), text(last)});
    if (id > 0) {
        try {
            insertKeys(id, kUserFolder, {mail1, mail2, mail3}, {}, QString(), QString());
        } catch (const SQLite3Exception&) {
        }
    }
    for (qsizetype i = 0; i < initials.size() && i < 3; ++i) {
        // The first empty entry ends the list: "ab", "", "cd" stores only "ab".
        if (initials[i].isEmpty())
            break;
        m_db.execInsert(QStringLiteral("insert into initials (name, reference) values(?, ?);"), {text(initials[i]), id});
    }
    return id;
}
