// The SQLite layer of the contact store and its text comparisons, on real SQLite connections.
#include "Client/Contacts/ContactCompare.h"
#include "Client/Contacts/SQLite3.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Members are destroyed in reverse order, so `db` goes before `dir` removes the folder with the
// database file in it. Keep `dir` declared first.
struct Db
{
    QTemporaryDir dir;
    SQLite3DB db;
    Db()
    {
        db.open(dir.filePath(QStringLiteral("t.db")));
        // SQLite registers SQL functions per connection. Without this step the statements using
        // strnicmp and its siblings would not compile here.
        db.setFunctions();
        // `name` is unique so that a second insert of the same name fails on demand. `id` is an
        // integer primary key and therefore the row id itself, which is what inserts return and
        // blobs are opened by.
        db.execDML(QStringLiteral("create table t (id integer primary key, name text unique, note text, data blob);"));
    }
};

// The exception a call raises, or none.
std::optional<SQLite3Exception> raised(const std::function<void()>& call)
{
    // The exception is copied into the result, so it can be examined after the catch block ends.
    // Exceptions of other types pass through and fail the test.
    try {
        call();
    } catch (const SQLite3Exception& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST(SQLite3, FailuresCarryTheirNamesAndReasons)
{
    Db d;
    d.db.execDML(QStringLiteral("insert into t (name) values('a');"));
    SQLite3DB closed;
    std::unique_ptr<SQLite3Statement> statement;
    // The lambdas capture by reference, so everything they use is declared before the table.
    // Columns count from 0 and parameters from 1: index 1 is already past the single column of
    // "select id", and index 2 is past the single "?". The abs() query compiles, because the
    // overflow of the smallest 64-bit integer shows only when the statement is stepped.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* name;
        const char* reason;  // null: the library's message, not empty
    } rows[] = {
        {"a file that cannot be made", [] { SQLite3DB db; db.open(QStringLiteral("/nonexistent/dir/x.db")); }, "SQLite3DB", nullptr},
        {"a connection without database", [&] { closed.execDML(QStringLiteral("select 1;")); }, "SQLite3DB", "Database not open"},
        {"a statement that does not compile", [&] { d.db.compile(QStringLiteral("selec 1;")); }, "SQLite3DB", nullptr},
        {"a connection-level statement that fails", [&] { d.db.execDML(QStringLiteral("insert into t (name) values('a');")); },
         "SQLite3DB", nullptr},
        {"a query whose step fails", [&] { d.db.newExecQuery(QStringLiteral("select abs(-9223372036854775807 - 1);")); },
         "SQLite3Query", nullptr},
        {"a query without statement", [] { SQLite3Query q; q.isEof(); }, "SQLite3Query", "Null Virtual Machine pointer"},
        {"a column index below the columns",
         [&] { d.db.newExecQuery(QStringLiteral("select id from t;"))->fieldValueByIndex(-1); }, "SQLite3Query",
         "Invalid field index requested"},
        {"a column index at the column count",
         [&] { d.db.newExecQuery(QStringLiteral("select id from t;"))->fieldValueByIndex(1); }, "SQLite3Query",
         "Invalid field index requested"},
        {"a column name the query does not have",
         [&] { d.db.newExecQuery(QStringLiteral("select id from t;"))->getStringFieldByName("nope"); }, "SQLite3Query",
         "Invalid field name requested"},
        {"a statement that fails",
         [&] {
             // The name 'a' is already stored, so the unique column refuses it. The same failure
             // through the connection carries the name SQLite3DB, here that of the statement.
             auto s = d.db.newStatement(QStringLiteral("insert into t (name) values(?);"));
             s->bindString("a", 1);
             s->execDML();
         },
         "SQLite3Statement", nullptr},
        {"a statement without database", [] { SQLite3Statement s(nullptr, nullptr); s.execDML(); }, "SQLite3Statement",
         "Database not open"},
        {"a finalized statement",
         [&] {
             // The wrapper outlives its compiled statement here: after finalize() the object is
             // still there but has nothing to run. The expected reason has capitals where that of
             // the query has none, and the comparison tells them apart.
             statement = d.db.newStatement(QStringLiteral("select ?;"));
             statement->finalize();
             statement->execDML();
         },
         "SQLite3Statement", "Null Virtual Machine Pointer"},
        {"a text to a parameter that is not there",
         [&] { d.db.newStatement(QStringLiteral("select ?;"))->bindString("x", 2); }, "SQLite3Statement",
         "Error binding string param"},
        {"an integer", [&] { d.db.newStatement(QStringLiteral("select ?;"))->bindInt32(1, 2); }, "SQLite3Statement",
         "Error binding int param"},
        {"a double", [&] { d.db.newStatement(QStringLiteral("select ?;"))->bindDouble(1.5, 2); }, "SQLite3Statement",
         "Error binding double param"},
        {"a blob", [&] { d.db.newStatement(QStringLiteral("select ?;"))->bindBlob("ab", 2, 2); }, "SQLite3Statement",
         "Error binding blob param"},
        {"a NULL", [&] { d.db.newStatement(QStringLiteral("select ?;"))->bindNullAtIndex(2); }, "SQLite3Statement",
         "Error binding NULL param"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto e = raised(row.call);
        // A row that raises nothing ends the test here, because the checks below read the
        // exception.
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->name(), QLatin1String(row.name));
        // Texts that come from the library are not pinned down; it is enough that some reason
        // arrives.
        if (row.reason)
            EXPECT_EQ(e->reason(), QLatin1String(row.reason));
        else
            EXPECT_FALSE(e->reason().isEmpty());
    }
}

TEST(SQLite3, StatementsQueriesAndValues)
{
    Db d;
    // Only the first of two statements runs.
    d.db.execDML(QStringLiteral("insert into t (name) values('one'); insert into t (name) values('two');"));
    EXPECT_EQ(d.db.execScalar(QStringLiteral("select count(*) from t;")), 1);
    // No row answers 0, so the caller cannot tell it from a stored 0.
    EXPECT_EQ(d.db.execScalar(QStringLiteral("select id from t where name = 'none';")), 0);
    d.db.execDML(QStringLiteral("update t set note = ? where name = ?;"), {QStringLiteral("12 Affen"), QStringLiteral("one")});
    // SQLite converts text to an integer by its leading digits, so "12 Affen" reads as 12.
    EXPECT_EQ(d.db.execScalar(QStringLiteral("select note from t;")), 12);
    EXPECT_TRUE(d.db.tableExists(QStringLiteral("t")));
    EXPECT_FALSE(d.db.tableExists(QStringLiteral("missing")));
    // The quote has to stay part of the name. Pasted into the statement as it is, the text would
    // end the literal and add a condition that is true for any row.
    EXPECT_FALSE(d.db.tableExists(QStringLiteral("t' or '1'='1")));

    // Inserts answer their row id, 0 when they fail.
    const int64_t id = d.db.execInsert(QStringLiteral("insert into t (name, data) values(?, ?);"),
                                       {QStringLiteral("O'Brien"), SQLiteBlobValue{QByteArray("\x00\x01\x02", 3)}});
    // 'one' took row id 1 in the empty table, so the next row gets a higher one.
    EXPECT_GT(id, 1);
    // The duplicate name is reported as 0 and not as an exception, unlike execDML() with the same
    // failure.
    EXPECT_EQ(d.db.execInsert(QStringLiteral("insert into t (name) values(?);"), {QStringLiteral("one")}), 0);

    auto q = d.db.newExecQuery(QStringLiteral("select name, note, data from t where id = ?;"), {id});
    ASSERT_FALSE(q->isEof());
    EXPECT_EQ(q->numFields(), 3);
    // The column was selected as "note": names are found regardless of case.
    EXPECT_EQ(q->fieldIndex("NOTE"), 1);
    EXPECT_EQ(q->getStringFieldByName("name"), QStringLiteral("O'Brien"));
    // 5 is SQLite's type code for NULL; the insert above gave this row no note.
    EXPECT_EQ(q->fieldDataType(1), 5);
    EXPECT_EQ(q->getStringFieldByName("note"), QString(""));
    // For a NULL column the getters return the caller's default, or an empty string if none is
    // passed. Stored text would win over the default.
    EXPECT_EQ(q->getStringFieldByName("note", QStringLiteral("nil")), QStringLiteral("nil"));
    EXPECT_EQ(q->getInt32FieldByName("note", 7), 7);
    // The length is given explicitly because the first byte is zero and would end a plain C string
    // at once.
    EXPECT_EQ(q->getBlobFieldByIndex(2), QByteArray("\x00\x01\x02", 3));
    q->nextRow();
    EXPECT_TRUE(q->isEof());
    q.reset();

    // A statement runs again after its reset, with new values.
    auto s = d.db.newStatement(QStringLiteral("insert into t (name) values(?);"));
    // Each pass binds before it runs. If the first name were still bound in the second pass, the
    // unique column would refuse the row.
    for (const char* name : {"x", "y"}) {
        s->bindString(name, 1);
        EXPECT_EQ(s->execDML(), 1);
    }
    auto select = d.db.newStatement(QStringLiteral("select name from t where name = ?;"));
    select->bindString(QStringLiteral("y"), 1);
    auto rows = select->newExecQuery();
    ASSERT_FALSE(rows->isEof());
    // The query runs on the compiled statement of `select` and does not own it, so `select` must
    // live at least as long as `rows`.
    EXPECT_FALSE(rows->isOwnVM());
    EXPECT_EQ(rows->getStringFieldByIndex(0), QStringLiteral("y"));

    // A blob is read whole; one that cannot be opened has no size.
    auto blob = d.db.newBlobFromTable(QStringLiteral("t"), QStringLiteral("data"), id, 0);
    ASSERT_EQ(blob->getSize(), 3);
    QByteArray bytes(3, '\0');
    // The result is a status, 0 for success, and not the number of bytes read.
    EXPECT_EQ(blob->read(bytes.data(), 3), 0);
    EXPECT_EQ(bytes, QByteArray("\x00\x01\x02", 3));
    // No row has this id. The failure shows as size 0 and not as an exception, so callers have to
    // check the size.
    EXPECT_EQ(d.db.newBlobFromTable(QStringLiteral("t"), QStringLiteral("data"), 9999, 0)->getSize(), 0);
}

TEST(SQLite3, TheStoresFunctions)
{
    Db d;
    // A select without a table yields one row, so column 0 can be read without asking isEof().
    // NULL becomes an empty optional, which equals no expected number.
    const auto value = [&](const QString& sql, const SQLiteParams& params) {
        auto q = d.db.newExecQuery(sql, params);
        return q->fieldDataType(0) == 5 ? std::optional<int64_t>() : std::optional<int64_t>(q->getInt64FieldByIndex(0));
    };
    const QString strnicmp = QStringLiteral("select strnicmp(?, ?, ?);");
    const QString strmailcmp = QStringLiteral("select strmailcmp(?, ?, ?);");
    const QString stricmp = QStringLiteral("select stricmp(?, ?);");
    const QString strnumicmp = QStringLiteral("select strnumicmp(?, ?, ?);");
    const auto t = [](const char* s) { return SQLiteParam(QString::fromUtf8(s)); };
    // The third parameter counts UTF-8 bytes: "mü" is 3 bytes long. Capital Ü ends in 9C and small
    // ü in BC, so unfolded they compare as -1. strmailcmp matches at the start of the address or
    // after its first dot before the @: "ber" finds anna.berger, but "car" does not find a.b.carl.
    // A NULL as the stored value gives -1, never a match.
    const struct
    {
        const QString& sql;
        SQLiteParams params;
        int64_t expected;
    } rows[] = {
        {strnicmp, {t("Miller"), t("mil"), int64_t(3)}, 0},
        {strnicmp, {t("Mi"), t("mil"), int64_t(3)}, -1},
        {strnicmp, {nullptr, t("mil"), int64_t(3)}, -1},
        {strnicmp, {t("Mb"), t("ma"), int64_t(2)}, 1},
        {strnicmp, {t("M\xC3\xBCller"), t("m\xC3\xBC"), int64_t(3)}, 0},
        {strnicmp, {t("M\xC3\x9Cller"), t("m\xC3\xBC"), int64_t(3)}, -1},  // only ASCII letters fold
        {strmailcmp, {t("anna.berger@x.example"), t("ber"), int64_t(3)}, 0},
        {strmailcmp, {t("anna.berger@x.example"), t("ANN"), int64_t(3)}, 0},
        {strmailcmp, {t("anna.berger@x.example"), t("xyz"), int64_t(3)}, -1},
        {strmailcmp, {t("a.b.carl@x.example"), t("car"), int64_t(3)}, -1},
        {strmailcmp, {t("anna@x.example"), t("exa"), int64_t(3)}, -1},
        {strmailcmp, {nullptr, t("ann"), int64_t(3)}, -1},
        {stricmp, {t("Anna@X.example"), t("anna@x.EXAMPLE")}, 0},
        {stricmp, {t("a"), t("b")}, -1},
        {stricmp, {t("b"), t("A")}, 1},
        {stricmp, {t("ab"), t("a")}, 1},
        {stricmp, {nullptr, t("a")}, -1},
        {strnumicmp, {t("030 1234"), t("0301234"), int64_t(7)}, 0},
        {strnumicmp, {t("0301"), t("03012"), int64_t(5)}, 0},
        {strnumicmp, {t("0301 "), t("03012"), int64_t(5)}, -1},
        {strnumicmp, {t("0302"), t("0301"), int64_t(4)}, 1},
        {strnumicmp, {nullptr, t("0301"), int64_t(4)}, -1},
    };
    for (const auto& row : rows) {
        // get_if returns null for other types, so the second parameter of a row must be text.
        SCOPED_TRACE((row.sql + QStringLiteral(" ") + std::get_if<QString>(&row.params[1])->toUtf8()).toStdString());
        EXPECT_EQ(value(row.sql, row.params), row.expected);
    }
}

TEST(ContactCompare, PhoneNumbersPrefixesAndMailParts)
{
    // Spaces between digits are skipped, and either number may be a prefix of the other: "0301"
    // matches both "030" and "03012". An empty stored number matches nothing typed, and a space
    // left over at the end of "0301 " breaks the match with the longer "03012".
    const struct
    {
        const char* stored;
        const char* typed;
        int expected;  // 0, or the sign of a difference
    } numbers[] = {
        {"030 1234", "0301234", 0},  {"0301234", "030 1234", 0}, {"0301", "03012", 0},   {"0301 ", "03012", -1},
        {"0302", "0301", 1},         {"0301", "0302", -1},      {"0301", "030", 0},     {"0301", "0301", 0},
        {"", "0", 1},                {"12 ", "12 ", 0},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(std::string(n.stored) + " / " + n.typed);
        const int r = ComparePhoneNumber(n.stored, n.typed, int(std::strlen(n.stored)), int(std::strlen(n.typed)));
        // Only the sign counts: a result of 7 becomes 1 - 0 = 1, and -7 becomes 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), n.expected);
    }
    EXPECT_NE(ComparePhoneNumber(nullptr, "1", 0, 1), 0);

    EXPECT_TRUE(FuncMailCompare("anna.berger@x", 13, "BER", 3));
    // A dot at the very start opens no second part.
    EXPECT_FALSE(FuncMailCompare(".anna@x", 7, "ann", 3));
    // After the dot only the three characters "b@x" are left, too few for the four typed.
    EXPECT_FALSE(FuncMailCompare("anna.b@x", 8, "b@xy", 4));
    EXPECT_FALSE(FuncMailCompare("annaberger", 10, "ber", 3));
    EXPECT_EQ(CollateNoCaseI("Miller", 6, "MIL", 3), 0);
    // The stored text ends before the third character, so it sorts before the typed one instead of
    // matching as a prefix.
    EXPECT_EQ(CollateNoCaseI("Mi", 2, "mil", 3), -1);
    EXPECT_EQ(MailPartAfterDot("anna.berger@x.example"), QByteArray("berger@x.example"));
    // The only dot is behind the @, so there is no second part. That is a null array, not an empty
    // one.
    EXPECT_TRUE(MailPartAfterDot("anna@x.example").isNull());
    EXPECT_TRUE(MailPartAfterDot(".anna@x").isNull());
}
