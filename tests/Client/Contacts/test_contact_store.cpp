// The contact store on its own: versions and daily marks, rows of entries and users; and the
// completion index over it, which must find exactly what the reference statements with the store's
// SQL functions find.
#include "Client/Contacts/ContactIndex.h"
#include "Client/Contacts/ContactLines.h"
#include "Client/Contacts/ContactPopupList.h"
#include "Client/Contacts/ContactStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <tuple>

namespace {

// The time is handed to open(), so the daily checks do not depend on the clock of the machine.
constexpr int64_t kNow = 1'700'000'000;

// The directory is declared before the store, so it is destroyed after it and the database file is
// not removed under an open store.
struct Store
{
    QTemporaryDir dir;
    ContactStore store;
    QString file() const { return dir.filePath(QStringLiteral("c.db")); }
    ContactStore::OpenResult open(int64_t now = kNow) { return store.open(file(), now); }
    // Takes the store's lock itself for the length of one query, so callers do not hold it.
    int64_t scalar(const QString& sql, const SQLiteParams& params = {})
    {
        std::lock_guard lk(store.lock());
        return store.db().execScalar(sql, params);
    }
};

// The default address 2 names none of the number columns, so such an entry gives no extra element
// for message type 0. Of the file path the store keeps only the last part, "0000000A".
ContactEntryLine entry(const char* display, const char* mail1, const char* mail2 = "", const char* fax = "",
                       const char* voice = "", const char* sms = "", uint8_t defaultAddr = 2)
{
    ContactEntryLine line;
    line.display = QString::fromUtf8(display);
    line.email1 = QString::fromUtf8(mail1);
    line.email2 = QString::fromUtf8(mail2);
    line.fax1 = QString::fromUtf8(fax);
    line.voice = QString::fromUtf8(voice);
    line.sms = QString::fromUtf8(sms);
    line.defaultAddr = defaultAddr;
    line.filePath = QStringLiteral("\\\\S\\Q\\f\\0000000A");
    return line;
}

using Found = std::tuple<int32_t, int32_t, QString, int32_t>;  // element id, sort, address, message type

// Elements are shared objects, so two answers are compared by these values. The order is kept and
// is part of the comparison.
std::vector<Found> found(const std::vector<CApiContactElementPtr>& elements)
{
    std::vector<Found> out;
    for (const auto& e : elements)
        out.emplace_back(e->elementID(), e->sort(), e->getAddress(), e->messageType());
    return out;
}

// What the reference statements of completion find: every row tested with the SQL functions.
std::vector<Found> reference(SQLite3DB& db, const QString& text, int32_t type)
{
    // ?1 is the typed text and ?2 its length, so each comparison looks only at the beginning of a
    // column.
    const QString names = QStringLiteral("strnicmp(lastname, ?1, ?2) == 0 or strnicmp(display, ?1, ?2) == 0");
    const QString company = QStringLiteral("strnicmp(company, ?1, ?2) == 0");
    QString where;
    std::vector<QString> columns;
    // Types 2, 3 and 4 search the columns of their own numbers; 0, 1 and unknown types such as 7
    // fall to the e-mail columns. The names and the company are searched for each type.
    switch (type) {
    case 2:
        where = names + QStringLiteral(" or strnumicmp(fax_addr1, ?1, ?2) == 0 or strnumicmp(fax_addr2, ?1, ?2) == 0 or "
                                       "strnumicmp(fax_addr3, ?1, ?2) == 0 or ") + company;
        columns = {QStringLiteral("fax_addr1"), QStringLiteral("fax_addr2"), QStringLiteral("fax_addr3")};
        break;
    case 3:
        where = names + QStringLiteral(" or strnumicmp(voice_addr, ?1, ?2) == 0 or ") + company;
        columns = {QStringLiteral("voice_addr")};
        break;
    case 4:
        where = names + QStringLiteral(" or strnumicmp(sms_addr, ?1, ?2) == 0 or ") + company;
        columns = {QStringLiteral("sms_addr")};
        break;
    default:
        where = names + QStringLiteral(" or strmailcmp(email_addr1, ?1, ?2) == 0 or strmailcmp(email_addr2, ?1, ?2) == 0 or "
                                       "strmailcmp(email_addr3, ?1, ?2) == 0 or ") + company;
        columns = {QStringLiteral("email_addr1"), QStringLiteral("email_addr2"), QStringLiteral("email_addr3")};
        break;
    }
    // A single address column is filled up with two empty ones, so the columns behind have the
    // same index for each type: 4 is defaultaddr, 5 and 6 are fax numbers, 7 is voice and 8 is
    // sms.
    const auto q = db.newExecQuery(QStringLiteral("select id, %1, defaultaddr, fax_addr1, fax_addr2, voice_addr, sms_addr "
                                                  "from addresses where (%2) and active != 0 order by priority asc, id asc;")
                                       .arg(columns.size() == 3 ? columns[0] + u',' + columns[1] + u',' + columns[2]
                                                                : columns[0] + QStringLiteral(", '', ''"),
                                            where),
                                   {text, int64_t(text.toUtf8().size())});
    // A matching row gives one element for each address that is not empty, not only for the one
    // that matched; the place of the column, 0 to 2, is the sort value.
    std::vector<Found> out;
    for (; !q->isEof(); q->nextRow()) {
        const int32_t id = q->getInt32FieldByIndex(0);
        for (int i = 0; i < 3; ++i) {
            const QString address = q->getStringFieldByIndex(1 + i);
            if (!address.isEmpty())
                out.emplace_back(id, i, address, type);
        }
        // Type 0 adds the default address with sort 3 and its own message type. For example
        // defaultaddr 3 takes column 7 and type 3, while 0 and 1 take the fax columns 5 and 6 with
        // type 2. The values 2 and 5 lead to column -1 and add nothing.
        if (type == 0) {
            const int def = q->getInt32FieldByIndex(4);
            const int column = def == 0 ? 5 : def == 1 ? 6 : def == 3 ? 7 : def == 4 ? 8 : -1;
            const int kind = def <= 1 ? 2 : def == 3 ? 3 : 4;
            if (column > 0 && !q->getStringFieldByIndex(column).isEmpty())
                out.emplace_back(id, 3, q->getStringFieldByIndex(column), kind);
        }
    }
    return out;
}

}  // namespace

// 112 is the lowest version whose rows are kept, and a newer number such as 113 is left as it is.
// Version 111 loses its initials too, while a store without a version table loses its folders but
// keeps the initials.
TEST(ContactStore, OlderStoresAreMadeAnewNewerOnesKept)
{
    const struct
    {
        const char* what;
        std::optional<int> version;  // none: no table qorvel
        bool rowsKept;
        bool initialsKept;
    } rows[] = {
        {"version 111", 111, false, false},
        {"version 112", 112, true, true},
        {"version 113", 113, true, true},
        {"no version table", std::nullopt, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Store s;
        {
            // The inner block ends this connection before the store opens the same file.
            SQLite3DB db;
            db.open(s.file());
            if (row.version) {
                db.execDML(QStringLiteral("create table qorvel (version integer default 0, lastlocal integer default 0, "
                                          "date_created text, lastusers integer default 0);"));
                // The daily mark is the time open() gets, so a loss of rows can come only from the
                // version and not from the store's age.
                db.execDML(QStringLiteral("insert into qorvel (version, lastlocal) values(?, ?);"),
                           {int64_t(*row.version), kNow});
            }
            db.execDML(QStringLiteral("create table folders (id integer primary key, path text, lastchanged integer, "
                                      "priority integer default 10000, active integer default 1, issql integer default 0, "
                                      "parentid integer default 0);"));
            db.execDML(QStringLiteral("insert into folders (path, lastchanged) values('x', 5);"));
            db.execDML(QStringLiteral("create table initials(name text, reference integer default 0);"));
            db.execDML(QStringLiteral("insert into initials (name) values('AB');"));
        }
        const auto opened = s.open();
        // The file made by hand has no addresses table, so even a store whose rows are kept
        // reports that tables were missing.
        EXPECT_FALSE(opened.allTablesExisted);
        EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from folders;")), row.rowsKept ? 1 : 0);
        EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from initials;")), row.initialsKept ? 1 : 0);
        // 111 and the missing version end as 112; 112 and 113 stay.
        EXPECT_EQ(s.scalar(QStringLiteral("select version from qorvel;")), row.version && *row.version > 111 ? *row.version : 112);
        // A second row in this table would leave it open which version and marks hold.
        EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from qorvel;")), 1);
    }
}

// One case lets the store create the file, the other gives it a file that group and others can
// read; both must end with mode 0600.
TEST(ContactStore, TheFileIsTheUsersAloneAlsoWhenItWasNot)
{
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        Store s;
        if (existed) {
            SQLite3DB db;
            db.open(s.file());
            // SQLite writes the file with the first table, so there is something for chmod to
            // change.
            db.execDML(QStringLiteral("create table t (x);"));
            ASSERT_EQ(::chmod(QFile::encodeName(s.file()).constData(), 0644), 0);
        }
        s.open();
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(s.file()).constData(), &st), 0);
        // The mask removes the file type from st_mode and leaves the permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A damaged file is not reported as an error to the caller: open() starts an empty store, says so
// in rebuilt, and the store can be written to at once. The sound case shows that the check does
// not throw good rows away.
TEST(ContactStore, ADamagedStoreIsMadeAnewASoundOneKept)
{
    // What happens to the file after a store with rows was written and closed.
    const struct
    {
        const char* what;
        std::function<void(QFile&)> damage;
        bool rebuilt;
    } rows[] = {
        {"sound", [](QFile&) {}, false},
        {"not a database", [](QFile& f) { f.resize(0); f.write(QByteArray(8192, 'x')); }, true},
        {"a page of the rows overwritten",
         [](QFile& f) {
             // Leaves the start of the file intact and overwrites bytes 12288 to 16383, so a look
             // at the file header alone would not find the damage.
             f.seek(3 * 4096);
             f.write(QByteArray(4096, '\x5a'));
         },
         true},
        {"cut short", [](QFile& f) { f.resize(f.size() / 2); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Store s;
        s.open();
        // 400 long paths make the file big enough for the damage to hit rows.
        for (int i = 0; i < 400; ++i)
            s.store.insertFolder(QStringLiteral("\\\\server\\user\\address folder %1").arg(i), true, 0, false, i);
        // The store lets go of the file before its bytes are changed from outside.
        s.store.close();
        {
            // The block closes the file, which writes out what QFile still buffers, before the
            // store opens it again.
            QFile f(s.file());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // More than five blocks of 4096 bytes: the overwritten block then lies inside the file
            // and does not just lengthen it.
            ASSERT_GT(f.size(), 5 * 4096);
            row.damage(f);
        }
        const auto opened = s.open();
        EXPECT_EQ(opened.rebuilt, row.rebuilt);
        EXPECT_EQ(opened.allTablesExisted, !row.rebuilt);
        // Either the 400 folders are there in full or none is; a store is not repaired in part.
        EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from folders;")), row.rebuilt ? 0 : 400);
        // The store made anew works.
        EXPECT_GT(s.store.insertFolder(QStringLiteral("again"), true, 0, false, 1), 0);
    }
}

// The limit itself is not yet due: 86400 seconds after the last mark the marks stay, one second
// later they are reset. Only the marks go back to 0; the tables and the folder row remain.
TEST(ContactStore, AStoreADayOldMakesEverythingDue)
{
    for (const int64_t age : {int64_t(86400), int64_t(86401)}) {
        SCOPED_TRACE(age);
        Store s;
        s.open(kNow);
        s.store.insertFolder(QStringLiteral("f"), true, 0, false, 1);
        // The first folder inserted into a new store has the id 1.
        s.store.setFolderMark(1, 77);
        s.store.setLastUsers(kNow);
        s.store.close();
        const auto opened = s.open(kNow + age);
        EXPECT_TRUE(opened.allTablesExisted);
        const bool due = age > 86400;
        // When due, the new time becomes the daily mark, so the next day counts from this opening;
        // otherwise the old mark stands and its day runs on.
        EXPECT_EQ(opened.lastLocal, due ? kNow + age : kNow);
        EXPECT_EQ(s.scalar(QStringLiteral("select lastchanged from folders;")), due ? 0 : 77);
        EXPECT_EQ(s.store.lastUsers(), due ? 0 : kNow);
        EXPECT_EQ(s.scalar(QStringLiteral("select lastlocal from qorvel;")), due ? kNow + age : kNow);
    }
}

TEST(ContactStore, EntriesAndUsersAsRows)
{
    Store s;
    s.open();
    // "Berger, Anna" is stored turned round as "Anna Berger" and also split into first and last
    // name.
    ASSERT_TRUE(s.store.insertEntry(entry("Berger, Anna", "anna@x.example"), 11, 1, 1, true, QByteArray("pic")));
    // An empty picture is stored as null, not as an empty value; the queries below and
    // pictureRow() tell the two apart.
    ASSERT_TRUE(s.store.insertEntry(entry("Dora O'Neill", "dora@x.example"), 12, 1, 1, true, QByteArray()));
    // The initials have a gap in second place. Reading stops there, so "BK" is stored and "never"
    // is not.
    const int64_t user = s.store.insertUser(QStringLiteral("Bernd Kurz"),
                                            {QStringLiteral("bernd@x.example"), QStringLiteral("b.kurz@x.example")},
                                            {QStringLiteral("BK"), QString(), QStringLiteral("never")});
    ASSERT_GT(user, 0);
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from addresses where display='Anna Berger' and firstname='Anna' "
                                      "and lastname='Berger' and file='0000000A' and recno=11 and image is not null;")),
              1);
    // The name is bound as a parameter, so its apostrophe needs no quoting.
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from addresses where display=? and image is null;"),
                       {QStringLiteral("Dora O'Neill")}),
              1);
    // A user's row has -1 for folder and record number and the priority 10000. The third address
    // the user does not have is an empty text, while the fax number and company are null.
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from addresses where folder=-1 and recno=-1 and priority=10000 "
                                      "and email_addr3='' and fax_addr1 is null and company is null;")),
              1);
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from initials;")), 1) << "initials end at the first empty one";
    // Letter case does not matter here, nor for the address below, which is the user's second one.
    const auto byInitials = s.store.findByInitials(QStringLiteral("bk"));
    ASSERT_TRUE(byInitials);
    EXPECT_EQ(byInitials->id, user);
    EXPECT_EQ(byInitials->email1, QStringLiteral("bernd@x.example"));
    const auto byMail = s.store.findByMail(QStringLiteral("B.KURZ@x.example"), std::nullopt);
    ASSERT_TRUE(byMail);
    EXPECT_EQ(byMail->id, user);
    // Two steps: pictureRow() finds the row by address and pictureBytes() reads that row. Row 0
    // means that there is no picture.
    EXPECT_EQ(s.store.pictureBytes(s.store.pictureRow(0, QStringLiteral("anna@x.example"))), QByteArray("pic"));
    EXPECT_EQ(s.store.pictureRow(0, QStringLiteral("dora@x.example")), 0);

    s.store.deleteUsers();
    // The two entries stay; the user's row goes, and with it the initials and search keys that
    // would otherwise point to a row that is gone.
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from addresses;")), 2);
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from initials;")), 0);
    EXPECT_EQ(s.scalar(QStringLiteral("select count(*) from searchkeys where folder = -1;")), 0);
}

TEST(ContactIndex, CompletionElementsByMessageType)
{
    Store s;
    s.open();
    // The last argument, 3, makes the voice number the default address.
    ASSERT_TRUE(s.store.insertEntry(entry("Carla Ruiz", "carla.ruiz@x.example", "c@y.example", "030 1", "0301 55", "0171 9", 3),
                                    1, 1, 1, true, QByteArray("p")));
    ASSERT_TRUE(s.store.insertEntry(entry("Emil Zweit", "", "emil@x.example"), 2, 1, 1, true, QByteArray()));
    ASSERT_TRUE(s.store.insertEntry(entry("M\u00FCller Hans", "hans@x.example", "", "", "", "", 0), 3, 1, 2, false, QByteArray()));

    ContactIndex index;
    // The index is loaded after the inserts, as it reads its rows from the store here.
    index.load(s.store);
    EXPECT_EQ(index.rowCount(), 2u) << "rows of inactive folders are left out";
    // Type 0: both e-mail addresses and the default address (the voice box) with its own type.
    auto e = index.filter(QStringLiteral("carla"), 0);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->sort(), 0);
    EXPECT_EQ(e[1]->sort(), 1);
    // Sort 2 is missing because the third e-mail address is empty; 3 is the place of the default
    // address.
    EXPECT_EQ(e[2]->sort(), 3);
    EXPECT_EQ(e[2]->messageType(), 3);
    // The number was given as "0301 55"; the element carries it without the blank.
    EXPECT_EQ(e[2]->getAddress(), QStringLiteral("030155"));
    EXPECT_TRUE(e[0]->containsImage());
    EXPECT_EQ(e[0]->getDisplayName(), QStringLiteral("Carla Ruiz"));
    EXPECT_EQ(e[0]->firstName(), QStringLiteral("Carla"));
    EXPECT_EQ(e[0]->priority(), 1);
    // Type 1: a row with only its second e-mail gives one element of sort 1.
    e = index.filter(QStringLiteral("emil"), 1);
    ASSERT_EQ(e.size(), 1u);
    // The sort value is the number of the column, not a running count, so it is 1 although this is
    // the only element.
    EXPECT_EQ(e[0]->sort(), 1);
    EXPECT_EQ(e[0]->messageType(), 1);
    // The surname after the first dot of an address.
    EXPECT_EQ(index.filter(QStringLiteral("ruiz@"), 1).size(), 2u);
    // Inactive folders take no part; numbers are found by their digits (blanks skipped).
    EXPECT_TRUE(index.filter(QStringLiteral("m\u00FC"), 1).empty());
    // The blanks drop out on both sides: the typed "0 30 1" and the stored "030 1" both become
    // 0301.
    e = index.filter(QStringLiteral("0 30 1"), 2);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->getAddress(), QStringLiteral("0301"));
    EXPECT_EQ(e[0]->messageType(), 2);
    // A number also matches when it is the shorter of the two: 030155 is the beginning of 0301557.
    EXPECT_EQ(index.filter(QStringLiteral("030155 7"), 3).size(), 1u) << "the stored number begins the typed one";
    // 0172 and the stored 01719 part at the fourth digit, so neither begins the other.
    EXPECT_TRUE(index.filter(QStringLiteral("0172"), 4).empty());
    EXPECT_EQ(index.filter(QStringLiteral("01719"), 4).size(), 1u);
}

// 400 entries of few names and numbers in three folders (one inactive), and a user.
void fillRandomly(ContactStore& store)
{
    // A fixed seed and plain remainders give the same entries in each run. Each draw moves the
    // sequence on, so one added or removed changes the entries after it.
    std::mt19937 random(4711);
    // Many of the names begin alike or differ only in letter case; umlauts, an apostrophe, a
    // leading dot and, below, an empty surname are the harder cases for a comparison of
    // beginnings.
    const char* first[] = {"Anna", "anna", "\u00C4rne", "Mia", "M\u00FCller", "Mu", "O'Neil", "zoe", ".dot", "B"};
    const char* last[] = {"Berger", "berg", "Berg-Ohm", "M\u00FCller", "Maier", "mu", "O'Neil", "", "Zorn", "b"};
    const char* domains[] = {"x.example", "b.example", "m\u00FC.example"};
    const char* numbers[] = {"0301234", "030", "+4930123", "0171", "01712", "", "12", "3", "+49/30-1"};
    for (int i = 0; i < 400; ++i) {
        const QString f = QString::fromUtf8(first[random() % std::size(first)]);
        const QString l = QString::fromUtf8(last[random() % std::size(last)]);
        ContactEntryLine line;
        // About a third of the names come as "last, first", which the store turns round.
        line.display = (random() % 3 == 0) ? l + QStringLiteral(", ") + f : f + QLatin1Char(' ') + l;
        const QString domain = QString::fromUtf8(domains[random() % std::size(domains)]);
        if (random() % 4)
            line.email1 = f.toLower() + QLatin1Char('.') + l.toLower() + QLatin1Char('@') + domain;
        if (random() % 3 == 0)
            line.email2 = l + QLatin1Char('@') + domain;
        // Two dots stand before the surname here, so what follows the first dot is "b." and not
        // the surname.
        if (random() % 5 == 0)
            line.email3 = QStringLiteral("a.b.") + l + QStringLiteral("@") + domain;
        line.fax1 = QString::fromUtf8(numbers[random() % std::size(numbers)]);
        line.fax3 = QString::fromUtf8(numbers[random() % std::size(numbers)]);
        line.voice = QString::fromUtf8(numbers[random() % std::size(numbers)]);
        line.sms = QString::fromUtf8(numbers[random() % std::size(numbers)]);
        line.company = (random() % 4 == 0) ? QStringLiteral("Berg AG") : QString();
        // 0 to 5 also covers values without a number column, for which type 0 must add nothing.
        line.defaultAddr = uint8_t(random() % 6);
        const int32_t folder = 1 + int32_t(random() % 3);
        // Folder 3 is the inactive one. ASSERT_TRUE ends only this function when it fails, not the
        // test that called it.
        ASSERT_TRUE(store.insertEntry(line, i + 1, folder, folder, folder != 3, QByteArray()));
    }
    store.insertUser(QStringLiteral("Berger, Bea"), {QStringLiteral("bea.berger@x.example")}, {});
}

// 39 texts with 6 types each are asked of the index and of the SQL statements. The tuples are
// compared in order, so the index must also return the rows by priority and then by id.
TEST(ContactIndex, CompletionFindsExactlyWhatTheReferenceStatementsFind)
{
    Store s;
    s.open();
    fillRandomly(s.store);
    const char* texts[] = {"a",  "A",  "an",  "ann", "b",    "be",    "BERG", "berg-", "\u00E4", "\u00C4r", "m\u00FC",
                           "mu", "M",  "o'",  "O'N", ".",    ".d",    "z",    "x",     "b.",    "berger@",  "neil@b",
                           "0",  "03", "030", "0301", "+49", "+49/", "01",   "0171",  "1",     "12",       "3",
                           " ",  "0 3", "030 1234 5", "a.b", "@", "b@"};
    ContactIndex index;
    index.load(s.store);
    for (const char* text : texts) {
        // 7 is no known type and must be treated like an e-mail type.
        for (const int32_t type : {0, 1, 2, 3, 4, 7}) {
            SCOPED_TRACE(std::string(text) + " type " + std::to_string(type));
            const QString t = QString::fromUtf8(text);
            // The lock is held only while the statement runs and is free again before the index is
            // asked.
            const auto expected = [&] {
                std::lock_guard lk(s.store.lock());
                return reference(s.store.db(), t, type);
            }();
            EXPECT_EQ(found(index.filter(t, type)), expected);
        }
    }
}

// A keystroke's first rows are the whole answer's first rows in the list's order, however many
// contacts match: the same elements (in the whole answer's order) as far as they reach, and the
// whole answer's size.
TEST(ContactIndex, FirstRowsAreTheWholeAnswersFirstRowsInTheListsOrder)
{
    Store s;
    s.open();
    fillRandomly(s.store);
    ContactIndex index;
    index.load(s.store);
    const char* const texts[] = {"a",  "A",  "an",  "ann", "b",    "be",    "BERG", "berg-", "\u00E4", "\u00C4r", "m\u00FC",
                           "mu", "M",  "o'",  "O'N", ".",    ".d",    "z",    "x",     "b.",    "berger@",  "neil@b",
                           "0",  "03", "030", "0301", "+49", "+49/", "01",   "0171",  "1",     "12",       "3",
                           " ",  "0 3", "030 1234 5", "a.b", "@", "b@"};
    // Counts the answers whose total stopped early, to show at the end that this case came up at
    // all.
    int countedPartly = 0;
    for (const char* text : texts) {
        for (const int32_t type : {0, 1, 2, 3, 4, 7}) {
            const QString t = QString::fromUtf8(text);
            const std::vector<CApiContactElementPtr> whole = index.filter(t, type);
            CApiContactElementCollection wholeCollection;
            // A copy is handed over, since whole is still needed for the comparisons below.
            wholeCollection.addElements(std::vector<CApiContactElementPtr>(whole));
            const ContactPopupRows wholeRows = ContactPopupOrder(wholeCollection).allRows();
            for (const size_t rows : {size_t(1), size_t(5), size_t(64)}) {
                SCOPED_TRACE(std::string(text) + " type " + std::to_string(type) + " rows " + std::to_string(rows));
                const ContactIndex::FirstRows first = index.filterFirst(t, type, rows);
                // The whole answer's size, or a count that stopped beyond twice the rows asked for.
                if (first.totalElements != int32_t(whole.size())) {
                    ++countedPartly;
                    EXPECT_FALSE(first.all);
                    EXPECT_GT(size_t(first.totalElements), 2 * rows);
                    EXPECT_GT(size_t(first.totalElements), first.elements.size());
                    EXPECT_LT(first.totalElements, int32_t(whole.size()));
                }
                // In the whole answer's order: a part of it, all of it when nothing is left out.
                auto at = whole.begin();
                for (const CApiContactElementPtr& e : first.elements) {
                    at = std::find_if(at, whole.end(), [&](const CApiContactElementPtr& w) {
                        // The two answers may hold different objects for the same contact, so id,
                        // address and sort value identify an element.
                        return w->elementID() == e->elementID() && w->getAddress() == e->getAddress() && w->sort() == e->sort();
                    });
                    ASSERT_NE(at, whole.end());
                }
                EXPECT_EQ(first.all, first.elements.size() == whole.size());
                // An answer that leaves something out must hold at least as many elements as rows
                // were asked for; a smaller one is right only when it is the whole.
                if (!first.all) {
                    EXPECT_GE(first.elements.size(), rows);
                }
                // The part is sorted and freed of repeats like the whole answer. Its rows must
                // then be the first rows of the whole list, which fails if an element that belongs
                // further up was left out.
                CApiContactElementCollection firstCollection;
                firstCollection.addElements(std::vector<CApiContactElementPtr>(first.elements));
                const ContactPopupRows firstRows = ContactPopupOrder(firstCollection).allRows();
                // Also keeps the index of the loop below inside wholeRows.
                ASSERT_LE(firstRows.elements.size(), wholeRows.elements.size());
                for (size_t i = 0; i < firstRows.elements.size(); ++i) {
                    EXPECT_EQ(firstRows.elements[i]->getDisplayName(), wholeRows.elements[i]->getDisplayName());
                    EXPECT_EQ(firstRows.elements[i]->getAddress(), wholeRows.elements[i]->getAddress());
                }
            }
        }
    }
    EXPECT_GT(countedPartly, 0) << "short prefixes of many matches stop counting";
}

// A whole answer ends early, with nothing, when it is superseded while it is being made (a keystroke
// came meanwhile); asked and never superseded, it is the same answer.
TEST(ContactIndex, ASupersededWholeAnswerEndsEarly)
{
    Store s;
    s.open();
    fillRandomly(s.store);
    ContactIndex index;
    index.load(s.store);
    const std::vector<Found> whole = found(index.filter(QStringLiteral("b"), 1));
    // With an empty answer the superseded cases could not be told from the finished one.
    ASSERT_FALSE(whole.empty());
    struct Case
    {
        int supersededFromQuestion;  // 0: never
        bool answered;
    };
    // With 1 the first question is already answered yes. With 2 the first gets no and the second
    // yes, so this case passes only if filter() asks again while it works.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.supersededFromQuestion);
        int questions = 0;
        // For 0 the condition stops at its first half, so nothing is counted and the answer is
        // never superseded.
        const auto superseded = [&] { return c.supersededFromQuestion > 0 && ++questions >= c.supersededFromQuestion; };
        EXPECT_EQ(found(index.filter(QStringLiteral("b"), 1, superseded)), c.answered ? whole : std::vector<Found>());
    }
}
