// Address books end to end: an address archive read as a book, the server's users as the local
// book, the local-user cache over it, and recipient lists and attendees expanding an archive.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "Platform/WireBytes.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/remote/SendRec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 42 is 0x2A, which the lookups by hexadecimal user id further down rely on.
constexpr int32_t kCarlId = 42;

void configureUsers(ServerConfig& cfg)
{
    // Positions 0 and 1 are Anna and Bernd because AccountSession adds the standard users before
    // it calls this function. Bernd alone gets fax, phone and SMS numbers, so tests can tell a
    // configured number from an empty one.
    cfg.users[0].mailAddress = QStringLiteral("anna@qorvel.example");
    cfg.users[1].mailAddress = QStringLiteral("bernd@qorvel.example");
    cfg.users[1].fax = QStringLiteral("+49 30 888");
    cfg.users[1].phone = QStringLiteral("+49 30 889");
    cfg.users[1].sms = QStringLiteral("0171 888");
    DevUser carl;
    carl.id = kCarlId;
    carl.login = QStringLiteral("carl");
    carl.displayName = QStringLiteral("Carl M\u00FCller");
    carl.password = QStringLiteral("s3cret");
    carl.mailAddress = QStringLiteral("carl@qorvel.example");
    cfg.users.append(carl);
}

// Anna logged on, with an empty address archive of her own.
struct BookSession : AccountSession
{
    std::shared_ptr<CApiArchive> archive;

    explicit BookSession(const std::function<void(ServerConfig&)>& configure = configureUsers)
        : AccountSession(configure)
    {
        EXPECT_EQ(logon(), 0u);
        EXPECT_TRUE(store().makeFolder(path()));
        // Built straight from the path after the folder exists, without looking the archive up
        // through the account. The folder starts without records, so a test knows the whole
        // content of the book.
        archive = std::make_shared<CApiArchive>(account, path());
    }
    QString path() { return store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("book"); }
    QString local() { return store().localPath(path()).value_or(QString()); }

    // An address entry written straight into the server's store: its send record and its address
    // record at the same number.
    int32_t storeEntry(const QByteArray& name, const QByteArray& mail)
    {
        TSendRec entry;
        entry.setKind(SR_KIND_ADDRESS);
        entry.setStatus(0x8001);
        _addstrbyid(entry.Text(), TSendRec::kTextSize, name.constData(), -1, SR_TAG_SUBJECT);
        // Number -1 lets the store choose the record number, which it returns. The address record
        // below must go to that same number, because the number is what ties the two halves of an
        // entry together.
        const int32_t n = store().writeRecord(local(), 34, -1, QByteArray(reinterpret_cast<const char*>(entry.bytes()), 430));
        TAddrRec rec;
        _addstrbyid(rec.Text(), TAddrRec::kTextSize, name.constData(), -1, ADDR_TAG_DISPLAY_NAME);
        _addstrbyid(rec.Text(), TAddrRec::kTextSize, mail.constData(), -1, ADDR_TAG_EMAIL);
        rec.setDefaultAddress(PREFTYPE_EMAIL);
        // Writing to a given number must return that number; any other result would mean that the
        // halves have come apart.
        EXPECT_EQ(store().writeRecord(local(), 43, n, QByteArray(reinterpret_cast<const char*>(rec.bytes()), 512)), n);
        return n;
    }
};

// One page a fake server answers to a user-list request.
struct Page
{
    QByteArray data;
    uint16_t lines;
    // Sent as the reply's position, where the client is to go on reading; 0 says there is no
    // further page.
    int32_t next;
    // A value of 2 sets bit 1, which ends the reading whatever the next position says.
    uint16_t status;
};

// The bytes of one user line in the column order of the local book.
QByteArray userLine(const QByteArray& name, const QByteArray& extension, const QByteArray& display,
                    const QByteArray& addresses, int32_t id, int32_t logins, const QByteArray& mail)
{
    // A line is four NUL-terminated strings followed by a counted block. The block holds its own
    // length in one byte, the id in bytes 1 to 4, the login count in bytes 5 to 8, and then the
    // mail address with its NUL.
    QByteArray line = name + '\0' + extension + '\0' + display + '\0' + addresses + '\0';
    QByteArray block(9, '\0');
    // The length counts itself, both numbers, the address and the NUL: "u@x" gives 9 + 3 + 1 = 13.
    // One byte has to hold it, so an address may have at most 245 characters.
    block[0] = char(uint8_t(9 + mail.size() + 1));
    wire::put32(reinterpret_cast<uint8_t*>(block.data()), 1, uint32_t(id));
    wire::put32(reinterpret_cast<uint8_t*>(block.data()), 5, uint32_t(logins));
    return line + block + mail + '\0';
}

// The first four ids stand for the strings of userLine in their order and USERLINE_ACCOUNT for its
// counted block. The end mark is part of the count handed to the book, which makes six ids, or 24
// bytes in a request.
const std::vector<uint32_t> kUserInfo = {USERLINE_NAME,      USERLINE_EXTENSION, USERLINE_DISPLAY_USER,
                                         USERLINE_ADDRESSES, USERLINE_ACCOUNT,   USERLINE_END};

std::vector<std::shared_ptr<CApiLocalAddress>> usersOf(const CApiLocalAddressBook& book)
{
    std::vector<std::shared_ptr<CApiAddress>> all;
    book.getItems(all);
    std::vector<std::shared_ptr<CApiLocalAddress>> users;
    for (const auto& a : all)
        users.push_back(std::dynamic_pointer_cast<CApiLocalAddress>(a));
    return users;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The book of an address archive

TEST(ArchiveAddressBook, EntriesWrittenByTheClientReadBackWithEveryField)
{
    BookSession s;
    const struct
    {
        QString name, mail, fax, fax2, sms, phone;
        // The type is only expected, not set below. It follows from the preferred kind: 2 reads
        // back as type 0, 1 as 1, 3 as 2 and 4 as 3. The last row fills every number and still
        // gets type 0 from its preference 2.
        int32_t pref, type, category;
    } rows[] = {
        {QStringLiteral("Carla Mail"), QStringLiteral("carla@x.example"), {}, {}, {}, {}, 2, 0, 0x1},
        {QStringLiteral("Dora Fax"), {}, QStringLiteral("+49 40 1"), QStringLiteral("+49 40 2"), {}, {}, 1, 1, 0x2},
        {QStringLiteral("Emil Phone"), {}, {}, {}, {}, QStringLiteral("+49 89 3"), 3, 2, 0},
        {QStringLiteral("Frieda SMS \u00FC"), QStringLiteral("f@x.example"), {}, {}, QStringLiteral("0171 4"), {}, 4, 3,
         0x30},
        {QStringLiteral("Gustav All"), QStringLiteral("g@x.example"), QStringLiteral("+1 5"), QStringLiteral("+1 6"),
         QStringLiteral("+1 7"), QStringLiteral("+1 8"), 2, 0, 0x4},
    };
    for (const auto& row : rows) {
        // The address starts without a parent; addToContacts writes it into the archive. The
        // copies read back later are expected to name the archive as their parent.
        CApiAddress a(nullptr, s.account);
        a.initializeWithUser(row.name, row.mail, QString(), row.fax, row.fax2, row.sms, row.phone);
        a.setPreferedType(row.pref);
        a.setCategory(row.category);
        ASSERT_TRUE(a.addToContacts(s.archive)) << row.name.toStdString();
    }
    // Asked of the server's store directly, so the ids that the client reports are checked against
    // a source that does not pass through the client.
    const std::vector<int32_t> numbers = s.store().recordNumbers(s.local(), 34);
    ASSERT_EQ(numbers.size(), std::size(rows));

    const std::shared_ptr<CApiAddressBook> book = s.archive->copyAddressBook();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->archive(), s.archive);
    EXPECT_EQ(book->account(), s.account);
    ASSERT_EQ(book->getCount(), std::size(rows));
    for (uint32_t i = 0; i < book->getCount(); ++i) {
        SCOPED_TRACE(i);
        // The entries must come back in the order they were written, since row, record number and
        // book entry share one index.
        const auto& row = rows[i];
        const std::shared_ptr<CApiAddress> a = book->copyItemAtIndex(i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->displayName(), row.name);
        EXPECT_EQ(a->emailAddress(), row.mail);
        EXPECT_EQ(a->faxNumber(), row.fax);
        EXPECT_EQ(a->altFaxNumber(), row.fax2);
        EXPECT_EQ(a->smsNumber(), row.sms);
        EXPECT_EQ(a->phoneNumber(), row.phone);
        EXPECT_EQ(a->preferedType(), row.pref);
        EXPECT_EQ(a->addressType(), row.type);
        EXPECT_EQ(a->category(), row.category);
        EXPECT_EQ(a->addressID(), numbers[i]) << "each entry knows its record number";
        EXPECT_EQ(a->parent(), s.archive) << "the entries belong to the archive";
        EXPECT_EQ(a->copyArchiveFromAddress(), s.archive);
    }
    // One past the last index gives null, not a failure.
    EXPECT_EQ(book->copyItemAtIndex(book->getCount()), nullptr);
    std::vector<std::shared_ptr<CApiAddress>> items;
    book->getItems(items);
    ASSERT_EQ(items.size(), std::size(rows));
    // Compares pointers: both ways of reading hand out the same shared object, so despite its name
    // copyItemAtIndex makes no duplicate.
    EXPECT_EQ(items.front(), book->copyItemAtIndex(0));
    book->add(nullptr);
    EXPECT_EQ(book->getCount(), std::size(rows)) << "null is not added";
}

TEST(ArchiveAddressBook, PagesOverMoreEntriesThanOneReplyHolds)
{
    // 45 short entries: numbers come 40 and 5, lines 20, 20 and 5. Long entries do not fit 20 to a
    // reply, so the server answers fewer lines and the next batch starts behind the last line.
    const struct
    {
        int entries;
        int nameLength;
        size_t numberCalls;
        size_t lineCalls;  // 0: at least 4 (the server chose the page sizes)
    } rows[] = {
        {45, 8, 2, 3},
        {45, 200, 2, 0},
        {0, 8, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.nameLength);
        BookSession s;
        std::vector<int32_t> numbers;
        std::vector<QByteArray> names;
        for (int i = 0; i < row.entries; ++i) {
            // The zero-padded number makes the names distinct and keeps them in order: entry 7
            // with length 8 is "007 nnnnnnnn". With length 200 a name takes 204 bytes, which is
            // what forces the server to send short pages.
            QByteArray name = QByteArray::number(i).rightJustified(3, '0') + ' ';
            name += QByteArray(row.nameLength, 'n');
            names.push_back(name);
            numbers.push_back(s.storeEntry(name, "p" + QByteArray::number(i) + "@x.example"));
        }
        size_t numberCalls = 0;
        // Holds how many positions each request asks for, noted before the server answers, not how
        // many lines come back.
        std::vector<uint16_t> lineAnswers;
        // The real handlers are fetched before they are replaced, because the replacements count
        // and check a request and then pass it on to them. The replies therefore still come from
        // the store.
        const DevServer::Handler recnos = s.server().handlerFor(32);
        const DevServer::Handler lines = s.server().handlerFor(38);
        ASSERT_TRUE(recnos && lines);
        s.server().registerHandler(32, [&](DevSession& session, TRequestPacket& request) {
            // The client asks for 40 numbers even when fewer are left: with 45 entries the second
            // request also says 40 and gets 5.
            EXPECT_EQ(request.Anzahl(), 40);
            EXPECT_EQ(wire::u32(request.Data(), 20), 0x08038FFBu);
            EXPECT_EQ(wire::u32(request.Data(), 16), 0xFFFFFFFFu);
            ++numberCalls;
            recnos(session, request);
        });
        s.server().registerHandler(38, [&](DevSession& session, TRequestPacket& request) {
            const uint8_t* d = request.Data();
            // The request data begins with the path and its NUL. Then come a length byte, here 40
            // for ten ids of four bytes, the ids themselves, and the count of positions at offset
            // 1 + 40 behind the path.
            const size_t at = std::strlen(reinterpret_cast<const char*>(d)) + 1;
            EXPECT_EQ(d[at], 40) << "ten column ids";
            lineAnswers.push_back(d[at + 1 + 40]);
            lines(session, request);
        });
        // Reading takes place inside this call, so both hooks must be in place before it and the
        // counters are final after it.
        const std::shared_ptr<CApiAddressBook> book = s.archive->copyAddressBook();
        ASSERT_NE(book, nullptr);
        ASSERT_EQ(book->getCount(), uint32_t(row.entries));
        for (uint32_t i = 0; i < book->getCount(); ++i) {
            const auto a = book->copyItemAtIndex(i);
            EXPECT_EQ(a->displayName(), QString::fromLatin1(names[i])) << i;
            EXPECT_EQ(a->addressID(), numbers[i]) << i;
            EXPECT_EQ(a->emailAddress(), QStringLiteral("p%1@x.example").arg(i)) << i;
        }
        EXPECT_EQ(numberCalls, row.numberCalls) << "40 numbers, then the rest";
        if (row.entries == 0) {
            EXPECT_TRUE(lineAnswers.empty()) << "no entries, no line requests";
        } else if (row.lineCalls) {
            // Lines are asked for within each batch of numbers: the first 40 make 20 and 20, the
            // remaining 5 make the last request.
            EXPECT_EQ(lineAnswers, (std::vector<uint16_t>{20, 20, 5}));
        } else {
            // Three full pages of 20 would be enough for 45 lines, so a fourth request shows that
            // the server sent short pages and the client asked again for what was missing. The
            // names checked above prove that no entry was lost or read twice on the way.
            EXPECT_GE(lineAnswers.size(), 4u);
            uint32_t asked = 0;
            for (uint16_t n : lineAnswers)
                asked = std::max<uint32_t>(asked, n);
            EXPECT_LE(asked, 20u);
        }
    }
}

TEST(ArchiveAddressBook, MalformedLinesAreRefused)
{
    // A reply whose second line runs past the data, or that claims more lines than positions asked:
    // the lines before the fault are kept, nothing is read beyond the reply.
    BookSession s;
    // The three entries are real, so the number request succeeds and three positions are asked
    // for. Only the line reply is forged.
    const int32_t first = s.storeEntry("One", "one@x.example");
    s.storeEntry("Two", "two@x.example");
    s.storeEntry("Three", "three@x.example");
    const struct
    {
        const char* what;
        QByteArray data;
        uint16_t lines;
        uint32_t kept;
    } rows[] = {
        // display name, category (4), preferred (1), then 6 strings: fax, fax2, mail, mail2, sms, phone.
        {"a whole line, then a cut one",
         QByteArray("One\0", 4) + QByteArray(4, '\0') + QByteArray(1, '\2') + QByteArray("\0\0one@x\0\0\0\0", 11) +
             QByteArray("Two", 3),
         2, 1},
        {"lines claimed without data", QByteArray(), 200, 0},
        {"a name without its NUL", QByteArray(200, 'x'), 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Answers the same bytes to any line request, whatever positions it names.
        s.server().registerHandler(38, [&](DevSession& session, TRequestPacket& request) {
            TRequestPacket reply;
            beginReply(session, request, reply);
            std::memcpy(reply.Data(), row.data.constData(), size_t(row.data.size()));
            reply.setOptions(PKT_OPT_LONG_REPLY);
            // The size says how much of the data area counts. The client must stop there even when
            // the line count promises more, as in the row with 200 lines and no bytes.
            reply.setDataSize(uint16_t(row.data.size()));
            reply.setAnzahl(row.lines);
            reply.setStatus(2);
            session.sendReply(reply);
        });
        const auto book = s.archive->copyAddressBook();
        // A faulty reply shortens the book but does not make it null, even when no line could be
        // kept.
        ASSERT_NE(book, nullptr);
        EXPECT_EQ(book->getCount(), row.kept);
        if (row.kept) {
            EXPECT_EQ(book->copyItemAtIndex(0)->displayName(), QStringLiteral("One"));
            EXPECT_EQ(book->copyItemAtIndex(0)->emailAddress(), QStringLiteral("one@x"));
            // The line carries no record number, so the id has to come from the number list,
            // matched by position.
            EXPECT_EQ(book->copyItemAtIndex(0)->addressID(), first);
        }
    }
}

TEST(ArchiveAddressBook, PersonalAndGlobalBooksOfTheAccount)
{
    AccountSession s(configureUsers);
    QString error;
    // The demo data goes in before the logon, on top of the three configured users. Anna is left
    // out of her own address archive, which leaves two entries.
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    // The demo's personal address archive lists the other users.
    const auto personal = s.account->copyPersonalAddressBook();
    ASSERT_NE(personal, nullptr);
    ASSERT_EQ(personal->getCount(), 2u);
    EXPECT_EQ(personal->copyItemAtIndex(0)->displayName(), QStringLiteral("Bernd Kurz"));
    EXPECT_EQ(personal->copyItemAtIndex(1)->displayName(), QStringLiteral("Carl M\u00FCller"));
    ASSERT_NE(personal->archive(), nullptr);
    EXPECT_TRUE(personal->archive()->archivePath().endsWith(QStringLiteral("address"), Qt::CaseInsensitive));
    // No global address archive on this server.
    EXPECT_EQ(s.account->copyGlobalAddressBook(), nullptr);
    // Without a session there is no book to read.
    CApiAccount idle;
    EXPECT_EQ(idle.copyPersonalAddressBook(), nullptr);
    EXPECT_EQ(CApiArchive(std::weak_ptr<CApiAccount>(), QStringLiteral("x")).copyAddressBook(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The local address book

TEST(LocalAddressBook, ListsTheConfiguredUsersWithAddressesAndNumbers)
{
    AccountSession s(configureUsers);
    ASSERT_EQ(s.logon(), 0u);
    std::shared_ptr<CApiLocalAddressBook> book;
    // Without a place for the result the call returns an error code of its own; with one it
    // returns 0 and fills it.
    EXPECT_EQ(s.account->apiGetLocalAddressBook(nullptr), CApiAccount::kNoOutPointer);
    ASSERT_EQ(s.account->apiGetLocalAddressBook(&book), 0u);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->account(), s.account);

    const struct
    {
        int32_t id;
        const char* login;
        QString display;
        const char* mail;
        // Anna has one login because this test is logged on as her; the two others have none.
        int32_t logins;
        const char* fax;
        const char* phone;
        const char* sms;
    } rows[] = {
        {7, "anna", QStringLiteral("Anna Berger"), "anna@qorvel.example", 1, "", "", ""},
        {8, "bernd", QStringLiteral("Bernd Kurz"), "bernd@qorvel.example", 0, "+49 30 888", "+49 30 889", "0171 888"},
        {kCarlId, "carl", QStringLiteral("Carl M\u00FCller"), "carl@qorvel.example", 0, "", "", ""},
    };
    const auto users = usersOf(*book);
    ASSERT_EQ(users.size(), std::size(rows));
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(rows[i].login);
        const auto& u = users[i];
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->userID(), rows[i].id);
        // For a local user displayName() is the login, while displayUser() and getDisplayName()
        // give the full name. Mixing them up would show "bernd" where "Bernd Kurz" is meant.
        EXPECT_EQ(u->displayName(), QString::fromLatin1(rows[i].login));
        EXPECT_EQ(u->displayUser(), rows[i].display);
        QString shown;
        u->getDisplayName(shown);
        EXPECT_EQ(shown, rows[i].display);
        EXPECT_EQ(u->emailAddress(), QString::fromLatin1(rows[i].mail));
        EXPECT_EQ(u->getEMail(), QString::fromLatin1(rows[i].mail));
        EXPECT_EQ(u->addresses(), QStringList{QString::fromLatin1(rows[i].mail)});
        EXPECT_EQ(u->loginCount(), rows[i].logins);
        EXPECT_TRUE(u->localExtension().isEmpty());
        EXPECT_EQ(u->addressType(), ADDRTYPE_EMAIL);
        EXPECT_EQ(u->preferedType(), PREFTYPE_EMAIL);
        // Until the numbers are asked for, the user is reached under the mail address.
        EXPECT_EQ(u->faxNumber(), QString::fromLatin1(rows[i].mail));
        EXPECT_EQ(u->smsNumber(), QString::fromLatin1(rows[i].mail));
        EXPECT_EQ(u->phoneNumber(), QString::fromLatin1(rows[i].mail));
        // These give the configured numbers, empty where there is none. They are called after the
        // three checks above, which hold only until the numbers are asked for.
        EXPECT_EQ(u->strFaxNumber(), QString::fromLatin1(rows[i].fax));
        EXPECT_EQ(u->strPhoneNumber(), QString::fromLatin1(rows[i].phone));
        EXPECT_EQ(u->strSMSNumber(), QString::fromLatin1(rows[i].sms));
    }

    // Found by user id as "%08lX" writes it, or as any hexadecimal text.
    const struct
    {
        QString text;
        // 0 can stand for "none" because no configured user has that id. "2a" and "0000002A" both
        // mean 42, "00000009" is well formed but belongs to nobody, and "zz", the empty text and
        // the Chinese character are not hexadecimal.
        int32_t id;  // 0: none
    } lookups[] = {
        {QStringLiteral("0000002A"), kCarlId}, {QStringLiteral("2a"), kCarlId}, {QStringLiteral("00000007"), 7},
        {QStringLiteral("8"), 8},              {QStringLiteral("00000009"), 0}, {QStringLiteral("zz"), 0},
        {QString(), 0},                         {QStringLiteral("\u4E2D"), 0},
    };
    for (const auto& l : lookups) {
        const auto found = book->copyItemWithUserID(l.text);
        EXPECT_EQ(found ? found->userID() : 0, l.id) << l.text.toStdString();
    }
    // Every book is a fresh read.
    EXPECT_NE(s.account->copyLocalAddressBook(), book);
    EXPECT_EQ(s.account->copyLocalAddressBook()->getCount(), 3u);
}

TEST(LocalAddressBook, ReadsPageByPageAndAsksAsTheServerExpects)
{
    // More users than one reply holds.
    AccountSession s([](ServerConfig& cfg) {
        // These 60 come on top of the two standard users, so the book must list 62. The long names
        // and domains make sure that one reply cannot hold them.
        for (int i = 0; i < 60; ++i) {
            DevUser u;
            u.id = 100 + i;
            u.login = QStringLiteral("user%1").arg(i);
            u.displayName = QStringLiteral("A rather long display name of user number %1").arg(i);
            u.password = QStringLiteral("s3cret");
            u.mailAddress = QStringLiteral("user%1@a-long-domain-name.qorvel.example").arg(i);
            cfg.users.append(u);
        }
    });
    ASSERT_EQ(s.logon(), 0u);
    std::vector<int32_t> starts;
    const DevServer::Handler original = s.server().handlerFor(38);
    s.server().registerHandler(38, [&](DevSession& session, TRequestPacket& request) {
        EXPECT_EQ(request.FuncNr(), 35);
        EXPECT_EQ(request.Flags(), 0x13) << "the book's 16, bit 0 and the account's bit 1";
        EXPECT_EQ(request.Data()[0], 0) << "the empty path";
        // Byte 0 is the NUL of the empty path, byte 1 the length of the ids, bytes 2 to 25 the
        // ids, byte 26 the number of positions, and the start position follows as four bytes from
        // 27.
        EXPECT_EQ(request.Data()[1], 24) << "six field ids";
        EXPECT_EQ(request.Data()[2 + 24], 1) << "one position";
        starts.push_back(wire::i32(request.Data(), 2 + 24 + 1));
        // Passed on so that the server chooses the page sizes itself; the hook only records where
        // each page starts.
        original(session, request);
    });
    const auto book = s.account->copyLocalAddressBook();
    const auto& users = s.server().config().users;
    ASSERT_EQ(book->getCount(), uint32_t(users.size()));
    for (uint32_t i = 0; i < book->getCount(); ++i)
        EXPECT_EQ(book->copyItemAtIndex(i)->userID(), users[int(i)].id) << i;
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts.front(), 0);
    // Starts that rise strictly from 0 show that the client moves forward with each reply and does
    // not fetch a page again.
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GT(starts[i], starts[i - 1]);
}

TEST(LocalAddressBook, PagesEndByPositionStatusOrFault)
{
    // The ids 11 and 12 belong to no configured user, so finding them in the book proves that the
    // forged pages were read.
    const QByteArray one = userLine("u1", "", "U One", "u1@x", 11, 0, "u1@x");
    const QByteArray two = userLine("u2", "", "U Two", "u2@x", 12, 0, "u2@x");
    const struct
    {
        const char* what;
        std::vector<Page> pages;
        size_t requests;
        std::vector<int32_t> ids;
    } rows[] = {
        {"two pages", {{one, 1, 5, 0}, {two, 1, 0, 0}}, 2, {11, 12}},
        {"status bit 1 ends even with a next position", {{one, 1, 5, 2}, {two, 1, 0, 0}}, 1, {11}},
        {"an empty page ends", {{QByteArray(), 0, 5, 0}, {two, 1, 0, 0}}, 1, {}},
        {"the same page again ends", {{one, 1, 5, 0}, {two, 1, 5, 0}, {one, 1, 0, 0}}, 2, {11, 12}},
        {"a malformed page ends with the lines before it",
         {{one + two.left(two.size() - 3), 2, 5, 0}, {two, 1, 0, 0}}, 1, {11}},
        {"more lines than the page holds", {{one, 9, 0, 2}}, 1, {11}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        AccountSession s;
        ASSERT_EQ(s.logon(), 0u);
        size_t served = 0;
        // Registered after the logon, so the counter sees only what happens from here on.
        s.server().registerHandler(38, [&](DevSession& session, TRequestPacket& request) {
            // The index stops at the last page, so a client that asks too often gets that page
            // again. The surplus then shows in the request count instead of reading past the
            // vector.
            const Page& p = row.pages[std::min(served++, row.pages.size() - 1)];
            TRequestPacket reply;
            beginReply(session, request, reply);
            std::memcpy(reply.Data(), p.data.constData(), size_t(p.data.size()));
            reply.setOptions(PKT_OPT_LONG_REPLY);
            reply.setDataSize(uint16_t(p.data.size()));
            reply.setAnzahl(p.lines);
            reply.setPos(p.next);
            reply.setStatus(p.status);
            session.sendReply(reply);
        });
        const auto book = s.account->copyLocalAddressBook();
        // The request count matters as much as the ids: a client that asked once too often could
        // still end up with the right users.
        EXPECT_EQ(served, row.requests);
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < book->getCount(); ++i)
            ids.push_back(book->copyItemAtIndex(i)->userID());
        EXPECT_EQ(ids, row.ids);
    }
}

TEST(LocalAddressBook, LinesOfTheUserList)
{
    AccountSession s;
    ASSERT_EQ(s.logon(), 0u);  // anna, id 7
    // Made without an account so that no line comes from the server. The account is set afterwards
    // because the parser needs it to recognise the logged-on user, id 7.
    CApiLocalAddressBook book(nullptr, std::weak_ptr<CApiAccount>());
    EXPECT_EQ(book.getCount(), 0u) << "nothing to read without an account";
    book.setAccount(s.account);

    const struct
    {
        const char* what;
        QByteArray line;
        QString extension;
        QStringList addresses;
        int32_t logins;
    } rows[] = {
        {"one exclamation mark goes", userLine("u", "!!12", "", "u@x", 9, 3, "u@x"), QStringLiteral("!12"),
         {QStringLiteral("u@x")}, 3},
        {"blanks around two addresses", userLine("u", "12", "", " a@x , b@y ", 9, 0, "a@x"), QStringLiteral("12"),
         {QStringLiteral("a@x"), QStringLiteral("b@y")}, 0},
        {"the own user counts as logged on", userLine("anna", "", "", "a@x", 7, 0, "a@x"), QString(),
         {QStringLiteral("a@x")}, 1},
        {"the own user's real count stays", userLine("anna", "", "", "a@x", 7, 4, "a@x"), QString(),
         {QStringLiteral("a@x")}, 4},
        {"another user at 0 stays", userLine("bernd", "", "", "b@x", 8, 0, "b@x"), QString(), {QStringLiteral("b@x")},
         0},
        {"a negative count of the own user", userLine("anna", "", "", "a@x", 7, -1, "a@x"), QString(),
         {QStringLiteral("a@x")}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The book keeps growing from row to row, so the tests compare with the count just before
        // and look for the new user at that index.
        const uint32_t before = book.getCount();
        const auto* begin = reinterpret_cast<const uint8_t*>(row.line.constData());
        const uint8_t* end = begin + row.line.size();
        // On success the parser returns the position behind the last line it used. Equal to end,
        // it shows that the line was consumed to its final byte.
        EXPECT_EQ(book.initialize(1, kUserInfo.data(), uint32_t(kUserInfo.size()), begin, end), end);
        ASSERT_EQ(book.getCount(), before + 1);
        const auto u = std::dynamic_pointer_cast<CApiLocalAddress>(book.copyItemAtIndex(before));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->localExtension(), row.extension);
        EXPECT_EQ(u->addresses(), row.addresses);
        EXPECT_EQ(u->loginCount(), row.logins);
    }

    // Malformed lines: refused whole, nothing read beyond the data.
    const QByteArray good = userLine("u", "", "", "u@x", 9, 0, "u@x");
    // The sample has 21 bytes, 8 for the four strings and 13 for the block, so the block starts at
    // offset 8.
    const qsizetype block = good.size() - 13;  // the counted block: 9 bytes, "u@x" and its NUL
    QByteArray shortBlock = good;
    // A length of 9 covers the length byte and the two numbers but leaves no room even for the NUL
    // of an empty address.
    shortBlock[block] = 9;
    QByteArray longBlock = good;
    // 21 - 8 + 1 = 14, one byte more than the data still has.
    longBlock[block] = char(good.size() - block + 1);
    QByteArray mailWithoutNul = good;
    // The length stays right at 13, but the block now ends without a NUL. Searching on for one
    // would run past the data.
    mailWithoutNul[good.size() - 1] = 'x';
    const struct
    {
        const char* what;
        QByteArray bytes;
    } bad[] = {
        {"a name without its NUL", QByteArray("name")},
        {"a line cut before its block", good.left(block)},
        {"a block shorter than its fields", shortBlock},
        {"a block longer than the data", longBlock},
        {"a mail address without its NUL", mailWithoutNul},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.what);
        const uint32_t before = book.getCount();
        const auto* begin = reinterpret_cast<const uint8_t*>(row.bytes.constData());
        // The exact end is passed, so a parser that trusts the length byte or looks for a NUL
        // further on goes wrong here.
        EXPECT_EQ(book.initialize(1, kUserInfo.data(), uint32_t(kUserInfo.size()), begin, begin + row.bytes.size()),
                  nullptr);
        EXPECT_EQ(book.getCount(), before);
    }
    // Two lines, the second one cut: the first stays.
    const QByteArray two = good + good.left(good.size() - 1);
    const uint32_t before = book.getCount();
    const auto* begin = reinterpret_cast<const uint8_t*>(two.constData());
    // Null reports the fault but does not mean that the book is unchanged: lines completed before
    // it have already been added.
    EXPECT_EQ(book.initialize(2, kUserInfo.data(), uint32_t(kUserInfo.size()), begin, begin + two.size()), nullptr);
    EXPECT_EQ(book.getCount(), before + 1);
    book.add(nullptr);
    EXPECT_EQ(book.getCount(), before + 1);
}

// ---------------------------------------------------------------------------------------------
// The local-user cache of the account reads the local book by default

TEST(LocalAddressBook, TheAccountsLocalUserCacheFindsUsersThroughTheDefaultBook)
{
    AccountSession s(configureUsers);
    ASSERT_EQ(s.logon(), 0u);
    // Written in capitals on purpose: the configured address is in small letters, so the lookup
    // must ignore case. It is also the first lookup here, after which the cache has its users.
    const ILocalUserPtr bernd = s.account->copyFindLocalUserByAddress(QStringLiteral("BERND@qorvel.example"));
    ASSERT_NE(bernd, nullptr);
    EXPECT_EQ(bernd->userID(), 8);
    const auto address = std::dynamic_pointer_cast<CApiLocalAddress>(bernd);
    ASSERT_NE(address, nullptr) << "the cache's users are the local book's addresses";
    EXPECT_EQ(address->displayUser(), QStringLiteral("Bernd Kurz"));
    EXPECT_EQ(s.account->copyFindLocalUserByUserID(kCarlId, false)->getEMail(), QStringLiteral("carl@qorvel.example"));
    EXPECT_EQ(s.account->copyFindLocalUserAll(QStringLiteral("anna@qorvel.example"))->userID(), 7);
    EXPECT_EQ(s.account->copyFindLocalUserByAddress(QStringLiteral("nobody@qorvel.example")), nullptr);

    // A user added on the server is found after a forced refresh.
    DevUser dora;
    dora.id = 77;
    dora.login = QStringLiteral("dora");
    dora.password = QStringLiteral("s3cret");
    dora.mailAddress = QStringLiteral("dora@qorvel.example");
    // Goes straight into the server's configuration, and nothing tells the client about it.
    s.server().config().users.append(dora);
    // With false the cache answers from the users it has already read, so a newcomer stays
    // unknown. With true, as in the next call, it reads the book again before giving up.
    EXPECT_EQ(s.account->copyFindLocalUserByUserID(77, false), nullptr);
    const ILocalUserPtr found = s.account->copyFindLocalUserByUserID(77, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getEMail(), QStringLiteral("dora@qorvel.example"));
}

// ---------------------------------------------------------------------------------------------
// Recipient lists and attendees expand an archive

TEST(ArchiveAddressBook, RecipientListsAndAttendeesExpandAnArchive)
{
    BookSession s;
    // Entries in a braced list are evaluated from left to right, so the records are written in
    // this order and numbers[i] belongs to mails[i].
    const std::vector<int32_t> numbers = {s.storeEntry("One", "one@x.example"), s.storeEntry("Two", "two@x.example"),
                                          s.storeEntry("Three", "three@x.example")};
    const QStringList mails = {QStringLiteral("one@x.example"), QStringLiteral("two@x.example"),
                               QStringLiteral("three@x.example")};

    CApiAddresses list(s.account);
    // An entry that is there beforehand shows that the archive is appended: the result 4 is the
    // new count, 1 + 3, and the archive's entries begin at index 1.
    list.addByMailAddress(QStringLiteral("first@x.example"), QString());
    EXPECT_EQ(list.addByArchive(s.archive, false), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        const CApiAddressElement e = list.copyItemAtIndex(i + 1);
        ASSERT_NE(e.address, nullptr);
        // An expanded element holds an address and no archive. The element added with the flag
        // below carries the archive itself.
        EXPECT_EQ(e.archive, nullptr);
        EXPECT_EQ(e.address->emailAddress(), mails[int(i)]);
        EXPECT_EQ(e.address->addressID(), numbers[i]);
    }
    // One element is added for the whole archive, so the count goes from 4 to 5 and not to 7.
    EXPECT_EQ(list.addByArchive(s.archive, true), 5u) << "with the flag the archive stands for its book";
    EXPECT_EQ(list.copyItemAtIndex(4).archive, s.archive);
    EXPECT_EQ(list.addByArchive(nullptr, false), CApiAddresses::NSNotFound);
    // An archive whose book cannot be read adds nothing.
    auto orphan = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), s.path());
    EXPECT_EQ(list.addByArchive(orphan, false), CApiAddresses::NSNotFound);
    // Neither the null archive nor the unreadable one left a partial entry behind.
    EXPECT_EQ(list.getCount(), 5u);

    CApiAttendees attendees(s.account);
    attendees.addByObject(CApiAddressObject(QStringLiteral("lead@x.example")), QString(), ADDRTYPE_EMAIL);
    // 99 is no possible count here, so finding 4 afterwards proves that the call has written the
    // value.
    uint32_t position = 99;
    EXPECT_EQ(attendees.addByObject(CApiAddressObject(s.archive), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 4u) << "the new count";
    ASSERT_EQ(attendees.getCount(), 4u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The archive holds plain addresses. The cast checks that the list turned them into
        // attendees and did not just take over the pointers.
        const auto attendee = std::dynamic_pointer_cast<CApiAttendee>(attendees.copyItemAtIndex(i + 1).address);
        ASSERT_NE(attendee, nullptr) << "each entry becomes an attendee";
        EXPECT_EQ(attendee->emailAddress(), mails[int(i)]);
    }
    // Set back to 99 because the previous call left 4, which is also the expected answer now.
    position = 99;
    // Here an unreadable book still returns 0, unlike CApiAddresses, which answers NSNotFound. A
    // caller can tell that nothing was added only by comparing the count with the one before.
    EXPECT_EQ(attendees.addByObject(CApiAddressObject(orphan), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 4u) << "the count before when the book cannot be read";
    EXPECT_EQ(attendees.getCount(), 4u);
}
