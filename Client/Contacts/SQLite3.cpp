/*
 * Runs SQL on one connection and hands out the rows. SQLite3DB compiles a text, binds the
 * parameters and steps it once; the result is a count, a number or an SQLite3Query that goes on
 * from that first step with nextRow. A compiled statement has one owner at a time:
 * SQLite3Statement gives it up through release, while a query made from a prepared statement
 * borrows it. execInsert and SQLite3Blob report failure by their results instead of raising.
 */
#include "Client/Contacts/SQLite3.h"

#include "Client/Contacts/ContactCompare.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The name tells which layer raised: a text that does not compile comes as kDBName, a failed bind
// as kStatementName, a failed first step of newExecQuery as kQueryName.
const QString kDBName = QStringLiteral("SQLite3DB");
const QString kQueryName = QStringLiteral("SQLite3Query");
const QString kStatementName = QStringLiteral("SQLite3Statement");

// The library's message belongs to the connection and may change with the next call on it, hence
// the copy, taken before any cleanup. A null handle is what sqlite3_open leaves when it cannot
// allocate one.
QString messageOf(sqlite3* db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

[[noreturn]] void raise(const QString& name, const QString& reason)
{
    throw SQLite3Exception(name, reason);
}

void bindAll(const SQLiteParams& params, SQLite3Statement* statement)
{
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = int(i) + 1;
        // A null byte array binds NULL, an empty but non-null one a blob of length 0.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    statement->bindNullAtIndex(index);
                else if constexpr (std::is_same_v<T, int64_t>)
                    statement->bindInt64(v, index);
                else if constexpr (std::is_same_v<T, double>)
                    statement->bindDouble(v, index);
                else if constexpr (std::is_same_v<T, QString>)
                    statement->bindString(v, index);
                else
                    statement->bindBlob(v.bytes.isNull() ? nullptr : v.bytes.constData(), int(v.bytes.size()), index);
            },
            params[i]);
    }
}

}  // namespace

// m_what is built from the members, as the arguments have been moved from by then, and so relies
// on being declared after them. A text reads "SQLite3DB: Database not open".
SQLite3Exception::SQLite3Exception(QString name, QString reason)
    : m_name(std::move(name)), m_reason(std::move(reason)), m_what((m_name + QStringLiteral(": ") + m_reason).toStdString())
{
}

// ---------------------------------------------------------------------------------------------------
// SQLite3Statement

SQLite3Statement::SQLite3Statement(sqlite3* db, sqlite3_stmt* vm) : m_DB(db), m_VM(vm) {}

SQLite3Statement::~SQLite3Statement()
{
    // A destructor must not throw: it may run while another exception unwinds the stack, and the
    // program would end.
    try {
        finalize();
    } catch (const SQLite3Exception&) {
    }
}

void SQLite3Statement::checkDB() const
{
    if (!m_DB)
        raise(kStatementName, QStringLiteral("Database not open"));
}

void SQLite3Statement::checkVM() const
{
    if (!m_VM)
        raise(kStatementName, QStringLiteral("Null Virtual Machine Pointer"));
}

void SQLite3Statement::bindString(const char* utf8, int index)
{
    checkVM();
    if (sqlite3_bind_text(m_VM, index, utf8, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding string param"));
}

void SQLite3Statement::bindString(const QString& text, int index)
{
    checkVM();
    const QByteArray bytes = text.toUtf8();
    // The explicit length keeps text after an embedded zero, and SQLITE_TRANSIENT makes the
    // library copy `bytes` before it goes out of scope. A null QString binds as empty text, not as
    // NULL.
    if (sqlite3_bind_text(m_VM, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding string param"));
}

void SQLite3Statement::bindInt32(int32_t value, int index)
{
    checkVM();
    if (sqlite3_bind_int(m_VM, index, value) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding int param"));
}

void SQLite3Statement::bindInt64(int64_t value, int index)
{
    checkVM();
    if (sqlite3_bind_int64(m_VM, index, sqlite3_int64(value)) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding int param"));
}

void SQLite3Statement::bindDouble(double value, int index)
{
    checkVM();
    if (sqlite3_bind_double(m_VM, index, value) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding double param"));
}

void SQLite3Statement::bindBlob(const void* data, int length, int index)
{
    checkVM();
    const int rc = data ? sqlite3_bind_blob(m_VM, index, data, length, SQLITE_TRANSIENT) : sqlite3_bind_null(m_VM, index);
    if (rc != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding blob param"));
}

void SQLite3Statement::bindNullAtIndex(int index)
{
    checkVM();
    if (sqlite3_bind_null(m_VM, index) != SQLITE_OK)
        raise(kStatementName, QStringLiteral("Error binding NULL param"));
}

void SQLite3Statement::bind(const SQLiteParams& params)
{
    bindAll(params, this);
}

int SQLite3Statement::execDML()
{
    checkDB();
    checkVM();
    // One step must reach the end: a statement that gives a row fails here, while
    // SQLite3DB::execDML accepts it.
    const int rc = sqlite3_step(m_VM);
    if (rc == SQLITE_DONE) {
        const int changes = sqlite3_changes(m_DB);
        reset();
        return changes;
    }
    const QString message = messageOf(m_DB);
    sqlite3_reset(m_VM);
    raise(kStatementName, message);
}

std::unique_ptr<SQLite3Query> SQLite3Statement::newExecQuery()
{
    checkDB();
    checkVM();
    const int rc = sqlite3_step(m_VM);
    // The step above already stands on the first row, so a reader takes that row before calling
    // nextRow; the eof argument tells that there was none.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return std::make_unique<SQLite3Query>(m_DB, m_VM, rc == SQLITE_DONE, false);
    const QString message = messageOf(m_DB);
    sqlite3_reset(m_VM);
    raise(kQueryName, message);
}

void SQLite3Statement::reset()
{
    if (!m_VM)
        return;
    // sqlite3_reset repeats the error of a failed last step, which is why the failure paths above
    // call it directly and raise the message they saved.
    if (sqlite3_reset(m_VM) != SQLITE_OK)
        raise(kStatementName, messageOf(m_DB));
}

sqlite3_stmt* SQLite3Statement::release()
{
    return std::exchange(m_VM, nullptr);
}

void SQLite3Statement::finalize()
{
    if (!m_VM)
        return;
    sqlite3_stmt* vm = m_VM;
    // Cleared before the call, so that after a raise the destructor does not finalize the
    // statement a second time.
    m_VM = nullptr;
    if (sqlite3_finalize(vm) != SQLITE_OK)
        raise(kStatementName, messageOf(m_DB));
}

// ---------------------------------------------------------------------------------------------------
// SQLite3Query

SQLite3Query::SQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownVM)
    : m_DB(db), m_VM(vm), m_Eof(eof), m_Cols(vm ? sqlite3_column_count(vm) : 0), m_OwnVM(ownVM)
{
}

SQLite3Query::~SQLite3Query()
{
    try {
        finalize();
    } catch (const SQLite3Exception&) {
    }
}

void SQLite3Query::checkVM() const
{
    if (!m_VM)
        raise(kQueryName, QStringLiteral("Null Virtual Machine pointer"));
}

void SQLite3Query::checkIndex(int index) const
{
    checkVM();
    if (index < 0 || index > m_Cols - 1)
        raise(kQueryName, QStringLiteral("Invalid field index requested"));
}

bool SQLite3Query::isEof() const
{
    checkVM();
    return m_Eof;
}

int SQLite3Query::numFields() const
{
    checkVM();
    return m_Cols;
}

// Call it while isEof is false: SQLite runs a finished statement from its start when it is stepped
// again.
void SQLite3Query::nextRow()
{
    checkVM();
    const int rc = sqlite3_step(m_VM);
    if (rc == SQLITE_ROW)
        return;
    if (rc == SQLITE_DONE) {
        m_Eof = true;
        return;
    }
    const QString message = messageOf(m_DB);
    if (m_OwnVM)
        sqlite3_finalize(m_VM);
    else
        sqlite3_reset(m_VM);
    // Forgotten whether owned or not, so later reads raise and the destructor leaves the statement
    // alone.
    m_VM = nullptr;
    raise(kQueryName, message);
}

int SQLite3Query::fieldIndex(const char* name) const
{
    checkVM();
    if (name) {
        for (int i = 0; i < m_Cols; ++i) {
            const char* column = sqlite3_column_name(m_VM, i);
            if (column && sqlite3_stricmp(column, name) == 0)
                return i;
        }
    }
    raise(kQueryName, QStringLiteral("Invalid field name requested"));
}

QString SQLite3Query::fieldValueByIndex(int index) const
{
    checkIndex(index);
    // The text is fetched before its length, because the fetch may convert the value and the byte
    // count must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_VM, index));
    if (!text)
        return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(m_VM, index));
}

int SQLite3Query::fieldDataType(int index) const
{
    checkIndex(index);
    return sqlite3_column_type(m_VM, index);
}

QString SQLite3Query::getStringFieldByIndex(int index, const QString& nilValue) const
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nilValue;
    return fieldValueByIndex(index);
}

int32_t SQLite3Query::getInt32FieldByIndex(int index, int32_t nilValue) const
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nilValue;
    // A larger integer is cut to its low 32 bits: 4294967297 reads as 1.
    return sqlite3_column_int(m_VM, index);
}

int64_t SQLite3Query::getInt64FieldByIndex(int index, int64_t nilValue) const
{
    if (fieldDataType(index) == SQLITE_NULL)
        return nilValue;
    return sqlite3_column_int64(m_VM, index);
}

QByteArray SQLite3Query::getBlobFieldByIndex(int index) const
{
    if (fieldDataType(index) == SQLITE_NULL)
        return QByteArray();
    const void* bytes = sqlite3_column_blob(m_VM, index);
    // Copied, since SQLite's buffer does not outlast the next step, reset or finalize. A blob of
    // length 0 comes back empty, just like NULL.
    return QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(m_VM, index));
}

void SQLite3Query::finalize()
{
    if (!m_VM)
        return;
    sqlite3_stmt* vm = m_VM;
    m_VM = nullptr;
    // A borrowed statement is just rewound, so that its SQLite3Statement can run it again and
    // finalize it.
    if (!m_OwnVM) {
        sqlite3_reset(vm);
        return;
    }
    if (sqlite3_finalize(vm) != SQLITE_OK)
        raise(kQueryName, messageOf(m_DB));
}

// ---------------------------------------------------------------------------------------------------
// SQLite3Blob

SQLite3Blob::SQLite3Blob(sqlite3* db, const QString& table, const QString& column, int64_t row, int flags)
{
    if (!db)
        return;
    if (sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), sqlite3_int64(row),
                          flags, &m_Blob)
        != SQLITE_OK) {
        sqlite3_blob_close(m_Blob);
        m_Blob = nullptr;
    }
}

SQLite3Blob::~SQLite3Blob()
{
    if (m_Blob)
        sqlite3_blob_close(m_Blob);
}

int SQLite3Blob::getSize() const
{
    return m_Blob ? sqlite3_blob_bytes(m_Blob) : 0;
}

int SQLite3Blob::read(void* destination, int size)
{
    if (!m_Blob)
        return SQLITE_ERROR;
    // Asking for more bytes than the blob has fails without reading any, so take `size` from
    // getSize.
    return sqlite3_blob_read(m_Blob, destination, size, 0);
}

// ---------------------------------------------------------------------------------------------------
// SQLite3DB

SQLite3DB::SQLite3DB() = default;

SQLite3DB::~SQLite3DB()
{
    close();
}

void SQLite3DB::open(const QString& path)
{
    close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(path.toUtf8().constData(), &db);
    if (rc != SQLITE_OK) {
        // Even a failed open usually leaves a handle. It holds the message and must be closed, in
        // this order.
        const QString message = messageOf(db);
        sqlite3_close(db);
        raise(kDBName, message);
    }
    m_DB = db;
    // Needs m_DB set: the time-out belongs to a connection, so each open applies it anew.
    setBusyTimeout(m_BusyTimeoutMs);
}

void SQLite3DB::close()
{
    if (!m_DB)
        return;
    // Queries may still be open: sqlite3_close_v2 then keeps the connection until their statements
    // are finalized, where sqlite3_close would refuse to close.
    sqlite3_close_v2(m_DB);
    m_DB = nullptr;
}

void SQLite3DB::setBusyTimeout(int milliseconds)
{
    m_BusyTimeoutMs = milliseconds;
    if (m_DB)
        sqlite3_busy_timeout(m_DB, milliseconds);
}

void SQLite3DB::checkDB() const
{
    if (!m_DB)
        raise(kDBName, QStringLiteral("Database not open"));
}

sqlite3_stmt* SQLite3DB::compile(const QString& sql)
{
    checkDB();
    sqlite3_stmt* vm = nullptr;
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; the rest is never run.
    if (sqlite3_prepare_v2(m_DB, text.constData(), int(text.size()), &vm, nullptr) != SQLITE_OK) {
        // A failed prepare leaves `vm` null, and finalizing null does nothing, so the message read
        // next is still that of the prepare.
        sqlite3_finalize(vm);
        raise(kDBName, messageOf(m_DB));
    }
    // An empty text or a mere comment compiles without error but gives no statement.
    if (!vm)
        raise(kDBName, QStringLiteral("no statement in the text"));
    return vm;
}

std::unique_ptr<SQLite3Statement> SQLite3DB::newStatement(const QString& sql)
{
    return std::make_unique<SQLite3Statement>(m_DB, compile(sql));
}

int SQLite3DB::execDML(const QString& sql, const SQLiteParams& params)
{
    SQLite3Statement statement(m_DB, compile(sql));
    statement.bind(params);
    const int rc = sqlite3_step(statement.statement());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        raise(kDBName, messageOf(m_DB));
    const int changes = sqlite3_changes(m_DB);
    // Called here so that a failure raises; the destructor would swallow it.
    statement.finalize();
    return changes;
}

int64_t SQLite3DB::execScalar(const QString& sql, const SQLiteParams& params)
{
    const std::unique_ptr<SQLite3Query> query = newExecQuery(sql, params);
    if (query->isEof() || query->numFields() < 1)
        return 0;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query->statement(), 0));
    // Takes the leading whole number of the text: "12.7" gives 12, and NULL or a text that starts
    // with no number gives 0.
    return text ? std::atoll(text) : 0;
}

std::unique_ptr<SQLite3Query> SQLite3DB::newExecQuery(const QString& sql, const SQLiteParams& params)
{
    SQLite3Statement statement(m_DB, compile(sql));
    statement.bind(params);  // a failure raises; the statement is finalized on every path
    // From here on the statement has no guard: either the query takes it over or the failure path
    // finalizes it.
    sqlite3_stmt* vm = statement.release();
    const int rc = sqlite3_step(vm);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return std::make_unique<SQLite3Query>(m_DB, vm, rc == SQLITE_DONE, true);
    const QString message = messageOf(m_DB);
    sqlite3_finalize(vm);
    raise(kQueryName, message);
}

int64_t SQLite3DB::execInsert(const QString& sql, const SQLiteParams& params)
{
    try {
        SQLite3Statement statement(m_DB, compile(sql));
        statement.bind(params);
        if (sqlite3_step(statement.statement()) != SQLITE_DONE)
            return 0;
        return sqlite3_last_insert_rowid(m_DB);
    } catch (const SQLite3Exception&) {
        return 0;
    }
}

bool SQLite3DB::tableExists(const QString& name)
{
    // The name is compared with exact case, and views do not count. Without a connection this
    // raises rather than returning false.
    return execScalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?;"), {name}) > 0;
}

int64_t SQLite3DB::lastInsertRowId() const
{
    return m_DB ? sqlite3_last_insert_rowid(m_DB) : 0;
}

void SQLite3DB::setFunctions()
{
    checkDB();
    // SQL functions belong to the connection they were registered on, so this is needed again
    // after each open.
    RegisterContactFunctions(m_DB);
}

std::unique_ptr<SQLite3Blob> SQLite3DB::newBlobFromTable(const QString& table, const QString& column, int64_t row,
                                                          int flags)
{
    return std::make_unique<SQLite3Blob>(m_DB, table, column, row, flags);
}
