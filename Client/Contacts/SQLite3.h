#pragma once
// A thin layer over the SQLite C API for the contact store: one connection (SQLite3DB), a compiled
// statement with bound parameters (SQLite3Statement), the rows of a statement being stepped
// (SQLite3Query) and the reading of one blob value (SQLite3Blob). Every failure of the library is
// raised as an SQLite3Exception that carries a name and a reason, so that the store handles a failed
// statement in one place.
//
// Values always travel as bound parameters, never inside the SQL text. The classes take no locks: a
// connection is used by one thread at a time, which its owner guarantees.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

class SQLite3Exception : public std::exception
{
public:
    SQLite3Exception(QString name, QString reason);
    const QString& name() const { return m_name; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_name;
    QString m_reason;
    std::string m_what;
};

// A parameter value: NULL, an integer, a double, a text (bound as UTF-8) or a blob.
struct SQLiteBlobValue
{
    QByteArray bytes;
};
using SQLiteParam = std::variant<std::nullptr_t, int64_t, double, QString, SQLiteBlobValue>;
using SQLiteParams = std::vector<SQLiteParam>;

class SQLite3Query;

class SQLite3Statement
{
public:
    // Takes over the compiled statement.
    SQLite3Statement(sqlite3* db, sqlite3_stmt* vm);
    // Finalizes the statement; a failure doing so is swallowed.
    ~SQLite3Statement();
    SQLite3Statement(const SQLite3Statement&) = delete;
    SQLite3Statement& operator=(const SQLite3Statement&) = delete;

    sqlite3* database() const { return m_DB; }
    sqlite3_stmt* statement() const { return m_VM; }

    // Parameters count from 1. Texts and blobs are copied by the library; a null blob binds NULL.
    void bindString(const char* utf8, int index);
    void bindString(const QString& text, int index);
    void bindInt32(int32_t value, int index);
    void bindInt64(int64_t value, int index);
    void bindDouble(double value, int index);
    void bindBlob(const void* data, int length, int index);
    void bindNullAtIndex(int index);
    // Binds the values to the parameters 1, 2, ...
    void bind(const SQLiteParams& params);

    // Steps the statement to its end: the number of changed rows; the statement is reset for the
    // next run. Any other result resets it and raises.
    int execDML();
    // Runs the statement as a query over its rows; the query does not own the statement, which must
    // outlive it (reset it before the next run).
    std::unique_ptr<SQLite3Query> newExecQuery();
    void reset();
    // Finalizes and forgets the statement; a failure raises after it was forgotten.
    void finalize();
    // Gives the statement up to the caller, who finalizes it.
    sqlite3_stmt* release();

private:
    void checkDB() const;
    void checkVM() const;

    sqlite3* m_DB = nullptr;
    sqlite3_stmt* m_VM = nullptr;
};

class SQLite3Query
{
public:
    // An empty query: no connection, no statement, at its end, no columns.
    SQLite3Query() = default;
    // Takes over the statement (when `ownVM`) that was stepped once; `eof` when that gave no row.
    SQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownVM = true);
    // Finalizes an owned statement; a failure doing so is swallowed.
    ~SQLite3Query();
    SQLite3Query(const SQLite3Query&) = delete;
    SQLite3Query& operator=(const SQLite3Query&) = delete;

    sqlite3* dataBase() const { return m_DB; }
    sqlite3_stmt* statement() const { return m_VM; }
    bool isOwnVM() const { return m_OwnVM; }

    bool isEof() const;
    int numFields() const;
    // Steps to the next row (or the end); a failure finalizes an owned statement and raises.
    void nextRow();
    // The first column of that name (ASCII case ignored); raises when there is none.
    int fieldIndex(const char* name) const;
    // The column's text (null for NULL); raises for an index outside the columns.
    QString fieldValueByIndex(int index) const;
    QString fieldValueByName(const char* name) const { return fieldValueByIndex(fieldIndex(name)); }
    // The library's type code of the column (5 for NULL).
    int fieldDataType(int index) const;
    QString getStringFieldByIndex(int index, const QString& nilValue = QStringLiteral("")) const;
    QString getStringFieldByName(const char* name, const QString& nilValue = QStringLiteral("")) const
    {
        return getStringFieldByIndex(fieldIndex(name), nilValue);
    }
    int32_t getInt32FieldByIndex(int index, int32_t nilValue = 0) const;
    int32_t getInt32FieldByName(const char* name, int32_t nilValue = 0) const
    {
        return getInt32FieldByIndex(fieldIndex(name), nilValue);
    }
    int64_t getInt64FieldByIndex(int index, int64_t nilValue = 0) const;
    // The column's bytes (a blob, or a text's UTF-8); empty for NULL.
    QByteArray getBlobFieldByIndex(int index) const;
    // Finalizes an owned statement and forgets it; a failure raises.
    void finalize();

private:
    void checkVM() const;
    void checkIndex(int index) const;

    sqlite3* m_DB = nullptr;
    sqlite3_stmt* m_VM = nullptr;
    bool m_Eof = true;
    int m_Cols = 0;
    bool m_OwnVM = false;
};

class SQLite3Blob
{
public:
    // Opens the blob of the column at the row of the table in database "main" (flags 0: read only).
    // A failed open leaves no handle.
    SQLite3Blob(sqlite3* db, const QString& table, const QString& column, int64_t row, int flags);
    ~SQLite3Blob();
    SQLite3Blob(const SQLite3Blob&) = delete;
    SQLite3Blob& operator=(const SQLite3Blob&) = delete;

    sqlite3_blob* blob() const { return m_Blob; }
    // The blob's size in bytes; 0 without handle.
    int getSize() const;
    // Reads `size` bytes from offset 0; the library's result code.
    int read(void* destination, int size);

private:
    sqlite3_blob* m_Blob = nullptr;
};

class SQLite3DB
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    SQLite3DB();
    // Closes the connection.
    ~SQLite3DB();
    SQLite3DB(const SQLite3DB&) = delete;
    SQLite3DB& operator=(const SQLite3DB&) = delete;

    sqlite3* dataBase() const { return m_DB; }
    int busyTimeout() const { return m_BusyTimeoutMs; }
    bool isOpen() const { return m_DB != nullptr; }

    // Opens or creates the file; raises on failure. The stored busy time-out applies.
    void open(const QString& path);
    void close();
    void setBusyTimeout(int milliseconds);

    // The first statement of the text compiled; raises on failure.
    sqlite3_stmt* compile(const QString& sql);
    // Runs the first statement of the text once with the values bound; the number of changed rows.
    int execDML(const QString& sql, const SQLiteParams& params = {});
    // The first column of the first row read as a decimal number (0 without a row or a column).
    int64_t execScalar(const QString& sql, const SQLiteParams& params = {});
    // Runs the text as a query: the rows, owned by the caller; raises on failure.
    std::unique_ptr<SQLite3Query> newExecQuery(const QString& sql, const SQLiteParams& params = {});
    // Runs an insert: the row id of the new row; 0, without raising, when it failed.
    int64_t execInsert(const QString& sql, const SQLiteParams& params = {});
    bool tableExists(const QString& name);
    // The row id of the connection's last insert.
    int64_t lastInsertRowId() const;
    // Registers the contact store's own SQL functions (ContactCompare.h).
    void setFunctions();
    std::unique_ptr<SQLite3Statement> newStatement(const QString& sql);
    std::unique_ptr<SQLite3Blob> newBlobFromTable(const QString& table, const QString& column, int64_t row, int flags);
    // Raises "Database not open" without a connection.
    void checkDB() const;

private:
    sqlite3* m_DB = nullptr;
    int m_BusyTimeoutMs = kDefaultBusyTimeoutMs;
};
