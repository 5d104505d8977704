// The contact engine against the development server: the store it builds from address folders and
// the server's users, rescans, stopping, and its answers.
#include "ContactFixture.h"
#include "DevServer/Archives.h"
#include "QVAPI/account/ApiArchive.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountContacts.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"
#include "Client/AccountSettings.h"
#include "Client/AccountUsers.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <future>

namespace {

struct TwoFolders : ContactServer
{
    QString kunden, lieferanten;
    int32_t pictureRecno = 0;
    // Holds no zero byte, so the constructor from a C string takes all of it: 8 bytes of signature
    // and 300 of filling make 308.
    QByteArray pictureBytes = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(300, 'p');

    explicit TwoFolders(const std::function<void(ServerConfig&)>& configure = {}) : ContactServer(configure)
    {
        kunden = addressFolder(QStringLiteral("kunden"));
        lieferanten = addressFolder(QStringLiteral("lieferanten"));
        DevAddress carla = person(QStringLiteral("Ruiz, Carla"), QStringLiteral(" carla.ruiz@ruiz.example "),
                                  {{ADDR_TAG_FAX, QStringLiteral("+34 91 123")}, {ADDR_TAG_COMPANY, QStringLiteral("Ruiz S.L.")}});
        DevMailAttachment pic;
        pic.fileName = QStringLiteral("carla.png");
        pic.bytes = pictureBytes;
        carla.attachments = {pic};
        // Further addresses come as named fields. They end up in the store's third mail and third
        // fax column.
        carla.fields = {{QStringLiteral("eMail3"), 0, QStringLiteral("carla@privat.example"), {}},
                        {QStringLiteral("FaxOther"), 0, QStringLiteral("+34 91 999"), {}}};
        pictureRecno = add(kunden, carla)->recno;
        add(kunden, person(QStringLiteral("Dora O'Neill"), QStringLiteral("dora@oneill.example")));
        // A company without any address or number; it shows that such an entry stays out of the
        // store.
        add(kunden, person(QStringLiteral("Nur Firma"), QString(), {{ADDR_TAG_COMPANY, QStringLiteral("Ohne Adresse GmbH")}}));
        add(lieferanten, person(QStringLiteral("Emil Berg"), QStringLiteral("emil@berg.example"),
                                {{ADDR_TAG_VOICE_BOX, QStringLiteral("030 555 1")}, {ADDR_TAG_SMS, QStringLiteral("0171 222")}}));
        // The order in this list becomes the priority: kunden gets 1 and lieferanten 2.
        useFolders(kunden + QStringLiteral(",") + lieferanten);
    }
};

}  // namespace

TEST(ContactEngine, BuildsItsStoreFromTwoFoldersAndTheUsers)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    EXPECT_TRUE(s.engine.databaseFile().startsWith(s.cache.path() + QStringLiteral("/QORVEL-DEV-anna-contacts.db")));
    auto db = s.openStore();
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from folders;")), 2);
    EXPECT_EQ(db->execScalar(QStringLiteral("select priority from folders where path=?;"), {s.kunden}), 1);
    EXPECT_EQ(db->execScalar(QStringLiteral("select priority from folders where path=?;"), {s.lieferanten}), 2);
    EXPECT_GT(db->execScalar(QStringLiteral("select lastchanged from folders where path=?;"), {s.kunden}), 0);
    // Entries without any address or number are not indexed.
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from addresses where folder != -1;")), 3);
    // Finding the row by last name already shows that "Ruiz, Carla" was split at the comma; the
    // display name then reads "Carla Ruiz".
    auto q = db->newExecQuery(QStringLiteral(
        "select display, firstname, lastname, email_addr1, email_addr3, fax_addr1, fax_addr3, company, recno, priority, "
        "length(image), file from addresses where lastname = 'Ruiz';"));
    ASSERT_FALSE(q->isEof());
    EXPECT_EQ(q->getStringFieldByIndex(0), QStringLiteral("Carla Ruiz"));
    EXPECT_EQ(q->getStringFieldByIndex(1), QStringLiteral("Carla"));
    EXPECT_EQ(q->getStringFieldByIndex(3), QStringLiteral("carla.ruiz@ruiz.example"));
    EXPECT_EQ(q->getStringFieldByIndex(4), QStringLiteral("carla@privat.example"));
    EXPECT_EQ(q->getStringFieldByIndex(5), QStringLiteral("+3491123"));
    EXPECT_EQ(q->getStringFieldByIndex(6), QStringLiteral("+3491999"));
    EXPECT_EQ(q->getStringFieldByIndex(7), QStringLiteral("Ruiz S.L."));
    EXPECT_EQ(q->getInt32FieldByIndex(8), s.pictureRecno);
    EXPECT_EQ(q->getInt32FieldByIndex(9), 1);
    EXPECT_EQ(q->getInt32FieldByIndex(10), s.pictureBytes.size());
    // The column holds a bare file name, not a server path.
    EXPECT_FALSE(q->getStringFieldByIndex(11).contains(QLatin1Char('\\')));
    q.reset();
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from addresses where display = ?;"), {QStringLiteral("Dora O'Neill")}), 1);
    // The users, with their addresses and initials.
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from addresses where folder = -1 and priority = 10000;")), 2);
    // Initials have rows of their own that refer to the user's address row, so one user can have
    // several: Bernd is found by "bk2" here and by "bk" further below.
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from initials;")), 3);
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from initials, addresses where initials.reference = addresses.id "
                                            "and initials.name = 'bk2' and addresses.email_addr1 = 'bernd@qorvel.example';")),
              1);
}

namespace {

// Row ids of a folder's entries in the store, in order.
std::vector<int64_t> rowIds(ContactServer& s, const QString& folder)
{
    auto db = s.openStore();
    // Sorted by id, so that front() is the oldest row and back() the newest. The rescan test
    // relies on that to tell kept rows from newly inserted ones.
    auto q = db->newExecQuery(QStringLiteral("select a.id from addresses a, folders f where a.folder = f.id and f.path = ? "
                                             "order by a.id;"),
                              {folder});
    std::vector<int64_t> ids;
    for (; !q->isEof(); q->nextRow())
        ids.push_back(q->getInt64FieldByIndex(0));
    return ids;
}

// Waits for the worker's end, seen through the phase hook.
struct FinishedSignal
{
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    // A promise may be given its value once and throws the second time, so the exchange lets the
    // first Finished through and ignores later ones.
    std::atomic<bool> set{false};
    // Install it before the engine starts, or a worker that ends quickly could finish unheard. The
    // hook keeps a pointer to this object, which must therefore stay alive while the engine can
    // still call it.
    void install(CApiContactManager& engine)
    {
        engine.setPhaseHook([this](ContactPhase phase) {
            if (phase == ContactPhase::Finished && !set.exchange(true))
                promise.set_value();
        });
    }
    // Gives up after 20 seconds and returns false, so a worker that does not end fails the test
    // instead of blocking it.
    bool wait() { return future.wait_for(20s) == std::future_status::ready; }
};

QList<DevAddress> manyPeople(int count)
{
    QList<DevAddress> people;
    for (int i = 0; i < count; ++i)
        people << person(QStringLiteral("Person %1").arg(i), QStringLiteral("person%1@viele.example").arg(i));
    return people;
}

}  // namespace

TEST(ContactEngine, TheStoreIsTheUsersAloneInAFolderOfTheUsersAlone)
{
    TwoFolders s;
    // The test does not create this folder itself, so the mode read below is the one the engine
    // gave it.
    const QString folder = s.cache.path() + QStringLiteral("/contacts");
    s.engine.setDatabasePath(folder);
    ASSERT_TRUE(s.startAndSettle());
    const auto mode = [](const QString& path) {
        // Zeroed first: if stat fails, the mode reads as 0 and the comparisons fail too.
        struct stat st{};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
        // Cuts off the bits for the kind of file and keeps the nine permission bits.
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(s.engine.databaseFile()), 0600u);
}

TEST(ContactEngine, RescansOnlyTheFoldersThatChanged)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    // Row ids serve as the witness: a folder that is loaded again gets new rows, while one that is
    // skipped keeps the old ids.
    const auto kundenBefore = rowIds(s, s.kunden);
    const auto lieferantenBefore = rowIds(s, s.lieferanten);
    ASSERT_EQ(kundenBefore.size(), 2u);
    s.engine.close();

    s.add(s.lieferanten, person(QStringLiteral("Frida Neu"), QStringLiteral("frida@neu.example")));
    ASSERT_TRUE(s.startAndSettle());
    EXPECT_EQ(rowIds(s, s.kunden), kundenBefore) << "an unchanged folder keeps its rows";
    const auto lieferantenAfter = rowIds(s, s.lieferanten);
    // Emil and Frida. Emil's entry did not change, but the folder is read as a whole, so even his
    // row is new.
    ASSERT_EQ(lieferantenAfter.size(), 2u);
    EXPECT_GT(lieferantenAfter.front(), lieferantenBefore.back()) << "a changed folder is loaded anew";
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses where email_addr1 = 'frida@neu.example';")), 1);
    // Still 2 after the second start on the same day. A repeated load that did not remove the old
    // rows would leave 4.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses where folder = -1;")), 2) << "users once a day";
}

// An entry saved while the engine runs completes at once: told that an address folder changed, the
// engine reads the folders changed since their last scan again.
TEST(ContactEngine, AnEntrySavedWhileItRunsCompletesOnceTheFoldersChanged)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    const auto kundenBefore = rowIds(s, s.kunden);
    auto answers = std::make_shared<AnswerCollector>();
    // Sends one request and takes one answer each time, so that request and answer stay in step
    // however often it is called.
    const auto finds = [&](const QString& text) {
        EXPECT_EQ(s.engine.filterSimple(text, 1, answers), 0);
        const auto result = answers->nextFilter();
        return result && (*result)->getCount() > 0;
    };
    // Makes sure that Frida is unknown beforehand; a later hit then proves the rescan.
    ASSERT_FALSE(finds(QStringLiteral("frida")));
    s.add(s.lieferanten, person(QStringLiteral("Frida Neu"), QStringLiteral("frida@neu.example")));
    s.engine.foldersChanged();
    // Asks again and again, because a request may be answered before the changed folder has been
    // read.
    EXPECT_TRUE(waitFor([&] { return finds(QStringLiteral("frida")); }, 10000));
    ASSERT_TRUE(s.engine.waitForPhase(ContactPhase::Steady, 10s));
    EXPECT_EQ(rowIds(s, s.kunden), kundenBefore) << "an unchanged folder keeps its rows";
}

TEST(ContactEngine, StopsWithinOneBatch)
{
    ContactServer s;
    const QString big = s.addressFolder(QStringLiteral("viele"));
    // Enough people for more than one batch, so that a stop after the first one leaves work
    // undone.
    ASSERT_TRUE(DevAddressFixture::storeAddresses(s.store(), big, manyPeople(200)));
    s.useFolders(big);
    std::atomic<int> batches{0};
    s.engine.setProgressHook([&](const ContactProgress&) {
        // Closed from the worker's own thread: the close does not wait, and no further batch is loaded.
        if (++batches == 1)
            s.engine.close();
    });
    FinishedSignal finished;
    finished.install(s.engine);
    s.engine.start(s.account.getApiAccount());
    ASSERT_TRUE(finished.wait());
    // A second batch would have raised the counter, since the hook runs for each.
    EXPECT_EQ(batches.load(), 1);
    // The folder load was rolled back and its mark not stored: the next start loads it whole.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses;")), 0);
    // A mark of 0 makes the folder count as changed at the next start. If the mark stayed after
    // the rollback, the folder would look up to date while its rows were missing.
    EXPECT_EQ(s.count(QStringLiteral("select lastchanged from folders;")), 0);
}

TEST(ContactEngine, ClosingDoesNotWaitForAWorkerThatHangs)
{
    ContactServer s;
    const QString big = s.addressFolder(QStringLiteral("viele"));
    ASSERT_TRUE(DevAddressFixture::storeAddresses(s.store(), big, manyPeople(80)));
    s.useFolders(big);
    // Two promises hold the order: inBatch tells the test that the worker is inside the hook, and
    // release lets the worker go on. So close() is certain to meet a worker that cannot react.
    std::promise<void> inBatch;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> batches{0};
    s.engine.setProgressHook([&](const ContactProgress&) {
        if (++batches == 1) {
            inBatch.set_value();
            released.wait();  // a server call that does not come back
        }
    });
    FinishedSignal finished;
    finished.install(s.engine);
    // Bounds the wait in close(). The worker is held until release, which comes after close(), so
    // an unlimited wait would lock up the test.
    s.engine.setCloseTimeout(100ms);
    s.engine.start(s.account.getApiAccount());
    ASSERT_EQ(inBatch.get_future().wait_for(20s), std::future_status::ready);
    s.engine.close();  // returns although the worker still hangs
    // The engine reports itself stopped although its worker is still held in the hook.
    EXPECT_EQ(s.engine.phase(), ContactPhase::Stopped);
    release.set_value();
    // Needed before the test returns: the worker's hook uses the local promises and the counter by
    // reference.
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(batches.load(), 1);
}

TEST(ContactEngine, FolderListChangesReachTheStore)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    s.engine.close();
    // Empty entries are skipped; a folder no longer listed loses its rows; a new order and an inactive
    // folder reach the folder rows and their entries.
    s.useFolders(QStringLiteral(",") + s.lieferanten + QStringLiteral("|0,,"));
    // The list ",lieferanten|0,,", with the real path for the name, has four parts, of which three
    // are empty. The one left moves from place 2 to place 1 and is inactive because of the 0.
    ASSERT_TRUE(s.startAndSettle());
    auto db = s.openStore();
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from folders;")), 1);
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from folders where path=? and priority=1 and active=0;"),
                             {s.lieferanten}),
              1);
    // Emil alone is left; the rows of kunden went with their folder.
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from addresses where folder != -1;")), 1);
    // The address rows carry their own copy of priority and activity, and it must follow the
    // folder row even though no entry changed.
    EXPECT_EQ(db->execScalar(QStringLiteral("select count(*) from addresses where folder != -1 and priority=1 and active=0;")), 1);
}

TEST(ContactEngine, AFailingFolderQueryEndsTheSynchronisationWithoutInserting)
{
    TwoFolders s;
    {
        // Prepares a store at the very path the engine will open. The block closes this connection
        // before the engine starts.
        SQLite3DB db;
        db.open(ContactDatabaseFile(s.cache.path(), QStringLiteral("QORVEL-DEV"), QStringLiteral("anna")));
        db.execDML(QStringLiteral("create table qorvel (version integer default 0, lastlocal integer default 0, "
                                  "date_created text, lastusers integer default 0);"));
        db.execDML(QStringLiteral("insert into qorvel (version, lastlocal) values(112, strftime('%s', 'now'));"));
        // Columns the engine reads, such as priority and lastchanged, are left out, so its query
        // of the folders fails.
        db.execDML(QStringLiteral("create table folders (id integer primary key, path text);"));  // no columns to read
    }
    FinishedSignal finished;
    finished.install(s.engine);
    s.engine.start(s.account.getApiAccount());
    ASSERT_TRUE(finished.wait());
    // The worker ended and added nothing. A failed query must not be taken for an empty folder
    // list, or both folders would be inserted as new.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from folders;")), 0);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses;")), 0);
}

TEST(ContactEngine, RequestsOfTheFirstRescanAreAnsweredAfterIt)
{
    TwoFolders s;
    auto answers = std::make_shared<AnswerCollector>();
    s.engine.start(s.account.getApiAccount());
    // Sent straight after the start, without waiting for the steady phase. The 0 says the request
    // was accepted; the answer comes through the collector.
    EXPECT_EQ(s.engine.filterSimple(QStringLiteral("dora"), 1, answers), 0);
    const auto result = answers->nextFilter();
    ASSERT_TRUE(result);
    // An answer given before the scan would have been empty, so the one hit shows that the request
    // was kept until the folders were in.
    ASSERT_EQ((*result)->getCount(), 1);
    EXPECT_EQ((*result)->copyElementAtIndex(0)->getAddress(), QStringLiteral("dora@oneill.example"));
}

TEST(ContactEngine, CompletionAnswers)
{
    TwoFolders s;
    // One name of exactly 100 characters and one of 101, on both sides of the length limit for
    // search texts.
    s.add(s.kunden, person(QString(100, QLatin1Char('h')), QStringLiteral("hundert@x.example")));
    s.add(s.kunden, person(QString(101, QLatin1Char('k')), QStringLiteral("hunderteins@x.example")));
    ASSERT_TRUE(s.startAndSettle());
    auto answers = std::make_shared<AnswerCollector>();
    // Returns address and sort value of each hit. The answer repeats its search text, which is
    // compared to make sure it belongs to this request.
    const auto filter = [&](const QString& text, int32_t type) {
        EXPECT_EQ(s.engine.filterSimple(text, type, answers), 0);
        const auto result = answers->nextFilter();
        EXPECT_TRUE(result);
        EXPECT_EQ((*result)->getFilter(), text);
        std::vector<std::pair<QString, int32_t>> out;
        for (int32_t i = 0; result && i < (*result)->getCount(); ++i)
            out.emplace_back((*result)->copyElementAtIndex(i)->getAddress(), (*result)->copyElementAtIndex(i)->sort());
        return out;
    };
    // One entry gives a hit for each of its mail addresses. The sort value is the address's place
    // counted from 0: the first column gives 0 and the third gives 2.
    EXPECT_EQ(filter(QStringLiteral("ruiz"), 1),
              (std::vector<std::pair<QString, int32_t>>{{QStringLiteral("carla.ruiz@ruiz.example"), 0},
                                                         {QStringLiteral("carla@privat.example"), 2}}));
    // Entries of the folders come first, by their folder's place; the users after them.
    EXPECT_EQ(filter(QStringLiteral("BE"), 1),
              (std::vector<std::pair<QString, int32_t>>{{QStringLiteral("emil@berg.example"), 0},
                                                         {QStringLiteral("anna@qorvel.example"), 0},
                                                         {QStringLiteral("a.berger@qorvel.example"), 1},
                                                         {QStringLiteral("bernd@qorvel.example"), 0}}));
    // Type 3 searches phone numbers. Blanks do not count on either side: "030 555" finds the
    // stored "0305551".
    EXPECT_EQ(filter(QStringLiteral("030 555"), 3),
              (std::vector<std::pair<QString, int32_t>>{{QStringLiteral("0305551"), 0}}));
    EXPECT_EQ(filter(QString(100, QLatin1Char('h')), 1).size(), 1u);
    EXPECT_TRUE(filter(QString(101, QLatin1Char('k')), 1).empty()) << "texts over 100 characters are not searched";
    // An empty text is refused with 1, and no answer is waited for here.
    EXPECT_EQ(s.engine.filterSimple(QString(), 1, answers), 1);
}

TEST(ContactEngine, ResolvingAddressesAndTexts)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    auto answers = std::make_shared<AnswerCollector>();
    // The parameter travels with the request and comes back with the answer, so a caller can tell
    // which request was answered. An address that is not found is answered as well, with null.
    const auto resolve = [&](const QString& mail, bool noMail, const QString& name = QString()) {
        auto address = std::make_shared<CApiAddress>(nullptr, s.account.getApiAccount());
        address->setEmailAddress(mail);
        address->setDisplayName(name);
        EXPECT_EQ(s.engine.resolveAddress(address, noMail, QStringLiteral("token"), answers), 0);
        const auto answer = answers->nextResolved();
        EXPECT_TRUE(answer);
        EXPECT_EQ(std::any_cast<QString>(answer->param), QStringLiteral("token"));
        return answer ? answer->address : nullptr;
    };
    auto emil = resolve(QStringLiteral("EMIL@berg.example"), false);
    ASSERT_NE(emil, nullptr);
    ASSERT_NE(emil->copyArchiveFromAddress(), nullptr);
    EXPECT_EQ(emil->copyArchiveFromAddress()->archivePath().compare(s.lieferanten, Qt::CaseInsensitive), 0);
    EXPECT_EQ(emil->displayName(), QStringLiteral("Emil Berg"));
    // The mail address keeps the caller's spelling, while name, folder and record number come from
    // the entry found.
    EXPECT_EQ(emil->emailAddress(), QStringLiteral("EMIL@berg.example"));
    EXPECT_GT(emil->addressID(), 0);
    auto bernd = resolve(QStringLiteral("bernd@qorvel.example"), false, QStringLiteral("B. K."));
    ASSERT_NE(bernd, nullptr);
    // A user of the server belongs to no address folder, hence the null folder and the record
    // number -1.
    EXPECT_EQ(bernd->copyArchiveFromAddress(), nullptr);
    EXPECT_EQ(bernd->addressID(), -1);
    // A name the caller gave is kept. Emil's request had none, so his was filled in from the
    // entry.
    EXPECT_EQ(bernd->displayName(), QStringLiteral("B. K."));
    EXPECT_EQ(resolve(QStringLiteral("nobody@x.example"), false), nullptr);
    // With numbers: a fax number finds its entry.
    auto carla = resolve(QStringLiteral(" +3491123 "), true);
    ASSERT_NE(carla, nullptr);
    EXPECT_EQ(carla->displayName(), QStringLiteral("Carla Ruiz"));
    // The same number without the flag finds nothing, because then mail addresses alone are
    // compared.
    EXPECT_EQ(resolve(QStringLiteral("+3491123"), false), nullptr);

    // Texts: an address, or the initials of a user.
    const auto resolveText = [&](const QString& text) {
        EXPECT_EQ(s.engine.resolveString(text, 7, answers), 0);
        const auto answer = answers->nextResolved();
        EXPECT_TRUE(answer);
        return answer ? answer->address : nullptr;
    };
    // Initials are found in any case, here "BK2" for the stored "bk2".
    auto byInitials = resolveText(QStringLiteral("BK2"));
    ASSERT_NE(byInitials, nullptr);
    EXPECT_EQ(byInitials->emailAddress(), QStringLiteral("bernd@qorvel.example"));
    // A user is reached by one address for all kinds, so the answer puts the mail address into the
    // fax, SMS and phone fields too.
    EXPECT_EQ(byInitials->faxNumber(), QStringLiteral("bernd@qorvel.example"));
    EXPECT_EQ(byInitials->smsNumber(), QStringLiteral("bernd@qorvel.example"));
    EXPECT_EQ(byInitials->phoneNumber(), QStringLiteral("bernd@qorvel.example"));
    EXPECT_EQ(byInitials->displayName(), QStringLiteral("Bernd Kurz"));
    auto dora = resolveText(QStringLiteral("DORA@oneill.example"));
    ASSERT_NE(dora, nullptr);
    EXPECT_EQ(dora->emailAddress(), QStringLiteral("DORA@oneill.example"));
    EXPECT_EQ(dora->displayName(), QStringLiteral("Dora O'Neill"));
    EXPECT_EQ(resolveText(QStringLiteral("zz@x.example")), nullptr);
    // A text without an @ could be initials, but nobody has these.
    EXPECT_EQ(resolveText(QStringLiteral("zz")), nullptr);

    // The same on the caller's thread: a user's address has no SMS number there.
    const auto now = s.engine.copyResolvedAddressWithString(QStringLiteral("bk"));
    // Returns the address directly, with no collector and no request to the worker.
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->phoneNumber(), QStringLiteral("bernd@qorvel.example"));
    EXPECT_TRUE(now->smsNumber().isEmpty());
    EXPECT_EQ(s.engine.copyResolvedAddressWithString(QString()), nullptr);
}

TEST(ContactEngine, PicturesAndChosenElements)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    auto answers = std::make_shared<AnswerCollector>();
    // With a null element the contact is looked up by the address given; with an element, its row
    // in the store is used.
    const auto picture = [&](const CApiContactElementPtr& element, bool imageOnly, const QString& address) {
        EXPECT_EQ(s.engine.getAddressImage(element, imageOnly, address, 3, answers), 0);
        auto answer = answers->nextPicture();
        EXPECT_TRUE(answer);
        return answer ? *answer : AnswerCollector::Picture{};
    };
    EXPECT_EQ(picture(nullptr, true, QStringLiteral("carla.ruiz@ruiz.example ")).data, s.pictureBytes);
    // A fax number leads to the picture just as the mail address does.
    EXPECT_EQ(picture(nullptr, true, QStringLiteral("+3491123")).data, s.pictureBytes);
    const auto none = picture(nullptr, true, QStringLiteral("dora@oneill.example"));
    // Two outcomes are kept apart: empty bytes mean that there is no picture for the address,
    // while no bytes at all mean that the address was blank and nothing was looked up.
    ASSERT_TRUE(none.data);
    EXPECT_TRUE(none.data->isEmpty()) << "no picture gives empty bytes, not nothing";
    EXPECT_FALSE(picture(nullptr, true, QStringLiteral("   ")).data.has_value());

    // A row id of a contact without picture gives empty bytes too.
    EXPECT_EQ(s.engine.filterSimple(QStringLiteral("dora"), 1, answers), 0);
    const auto dora = answers->nextFilter();
    ASSERT_TRUE(dora && (*dora)->getCount() == 1);
    const auto byRow = picture((*dora)->copyElementAtIndex(0), true, QStringLiteral("x"));
    ASSERT_TRUE(byRow.data);
    EXPECT_TRUE(byRow.data->isEmpty());

    // Without "image only": the entry and its picture's file on the server.
    const auto file = picture(nullptr, false, QStringLiteral("Carla.Ruiz@ruiz.example"));
    // This way gives the entry and a file instead of the bytes.
    ASSERT_NE(file.entry, nullptr);
    EXPECT_EQ(file.entry->recordNo(), s.pictureRecno);
    // The file has the name the server gave it, not the attachment's "carla.png".
    EXPECT_TRUE(file.file.endsWith(QStringLiteral(".$01"), Qt::CaseInsensitive)) << file.file.toStdString();
    // The answer repeats the address as the caller wrote it, so it can be matched to the request
    // in spite of the different case.
    EXPECT_EQ(file.address, QStringLiteral("Carla.Ruiz@ruiz.example"));
    const auto nothing = picture(nullptr, false, QStringLiteral("dora@oneill.example"));
    EXPECT_EQ(nothing.entry, nullptr);
    EXPECT_TRUE(nothing.file.isEmpty());

    // A phone element chosen from the list becomes an address of its entry that prefers the phone.
    EXPECT_EQ(s.engine.filterSimple(QStringLiteral("emil"), 3, answers), 0);
    const auto emil = answers->nextFilter();
    ASSERT_TRUE(emil && (*emil)->getCount() == 1);
    const auto address = s.engine.copyElementAsAddress(*(*emil)->copyElementAtIndex(0));
    ASSERT_NE(address, nullptr);
    // The hit came from a phone search, so the address prefers the phone although Emil also has
    // mail and SMS.
    EXPECT_EQ(address->preferedType(), PREFTYPE_PHONE);
    EXPECT_EQ(address->phoneNumber(), QStringLiteral("0305551"));
    EXPECT_GT(address->addressID(), 0);
    ASSERT_NE(address->copyAddressItem(), nullptr) << "the address finds its entry";
}

TEST(ContactEngine, ADailyRefreshDueAtStartRunsAtOnce)
{
    TwoFolders s;
    ASSERT_TRUE(s.startAndSettle());
    s.engine.close();
    // Taken once and used for both the stored times and the engine's clock, so that the distance
    // is exactly 86400 seconds and does not grow while the test runs.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    {
        auto db = s.openStore();
        // Exactly a day since the last reset: not reset when opened, but the refresh is due at once.
        db->execDML(QStringLiteral("update qorvel set lastlocal = ?, lastusers = ?;"), {now - 86400, now});
        // The users' own time was just set to now, so they are not due by themselves. Rows deleted
        // here can come back through the daily refresh alone.
        db->execDML(QStringLiteral("delete from addresses where folder = -1;"));
    }
    s.engine.setClock([now] { return now; });
    ASSERT_TRUE(s.startAndSettle());
    // Waits, because the refresh may still be running when the engine first reports that it is
    // steady.
    ASSERT_TRUE(waitFor([&] { return s.count(QStringLiteral("select count(*) from addresses where folder = -1;")) == 2; }, 10000));
    EXPECT_EQ(s.count(QStringLiteral("select lastlocal from qorvel;")), now);
}

TEST(ContactEngine, TheSessionStartsItAndAddsFolders)
{
    TwoFolders s;
    ProfileHome home;
    s.account.settings().writeServerProfileString("AddressInputArchives", s.kunden);
    // Plain pointers for looking on; the session owns the engines. Once an engine has been
    // replaced, just the last pointer may be used.
    std::vector<CApiContactManager*> made;
    s.account.contacts().setContactManagerFactory([&] {
        auto engine = std::make_unique<CApiContactManager>();
        engine->setDatabasePath(s.cache.path());
        engine->setQuietPeriod(20ms);
        made.push_back(engine.get());
        return engine;
    });
    s.account.contacts().connectContacts();
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(made.back()->waitForPhase(ContactPhase::Steady, 30s));
    // The session read its one folder from the profile setting written above.
    EXPECT_EQ(made.back()->archiveCollection()->getCount(), 1);

    s.account.users().addContactArchive(s.lieferanten);
    QString stored;
    s.account.settings().getServerProfileString("AddressInputArchives", QString(), stored);
    // The whole list is written anew in the long form, including the first folder, which was
    // stored as a bare path.
    EXPECT_EQ(stored, s.kunden + QStringLiteral("|1|1|0,") + s.lieferanten + QStringLiteral("|1|1|0"));
    ASSERT_EQ(made.size(), 2u) << "a running engine starts again";
    ASSERT_TRUE(made.back()->waitForPhase(ContactPhase::Steady, 30s));
    // Opened by the file name of the session's engine, as the fixture's own engine was not started
    // here.
    SQLite3DB db;
    db.open(made.back()->databaseFile());
    EXPECT_EQ(db.execScalar(QStringLiteral("select count(*) from folders;")), 2);

    // A folder already there (in any case) or an empty path changes nothing.
    s.account.users().addContactArchive(s.lieferanten.toUpper());
    s.account.users().addContactArchive(QString());
    // The factory was not called again, so the running engine was left alone.
    EXPECT_EQ(made.size(), 2u);
    s.account.contacts().disconnectContacts();
    EXPECT_EQ(s.account.contacts().copyContactManager(), nullptr);
}

TEST(ContactEngine, SQLFoldersAndTheUsersAreProcessedOnceADay)
{
    TwoFolders s;
    // The first folder becomes an SQL address archive: its own entry's display type is 14.
    const QString local = s.store().localPath(s.kunden).value_or(QString());
    // The entry that describes an archive is stored in its parent folder, which is why the changed
    // record is written there.
    auto own = DevArchives::ownEntry(s.store(), local);
    ASSERT_TRUE(own);
    QByteArray record = own->second;
    record[111] = char(14);
    const QString parent = QFileInfo(local).absolutePath();
    // Getting the same number back shows that the record was replaced and not added as a second
    // one.
    ASSERT_EQ(s.store().writeRecord(parent, DevArchives::kArchiveType, own->first, record), own->first);

    const int64_t t0 = QDateTime::currentSecsSinceEpoch();
    s.engine.setClock([t0] { return t0; });
    ASSERT_TRUE(s.startAndSettle());
    EXPECT_EQ(s.count(QStringLiteral("select issql from folders where path = ?;"), {s.kunden}), 1);
    // An SQL folder is marked with the time of its processing, taken from the engine's clock.
    EXPECT_EQ(s.count(QStringLiteral("select lastchanged from folders where path = ?;"), {s.kunden}), t0);
    // The folder is processed without any of its entries being indexed.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses a, folders f where a.folder = f.id and f.issql = 1;")), 0);
    s.engine.close();

    // One second before the day is over and exactly at its end. The order matters: the first start
    // must leave the mark at t0, so that the second is measured from t0 as well.
    for (const int64_t later : {t0 + 86399, t0 + 86400}) {
        SCOPED_TRACE(later - t0);
        auto db = s.openStore();
        // With the users removed, their return shows whether this start loaded them: 0 rows when
        // not due, 2 when due.
        db->execDML(QStringLiteral("delete from addresses where folder = -1;"));
        // No daily refresh falls into this start.
        db->execDML(QStringLiteral("update qorvel set lastlocal = ?;"), {later});
        // Closes the test's connection to the store before the engine opens it.
        db.reset();
        s.engine.setClock([later] { return later; });
        ASSERT_TRUE(s.startAndSettle());
        const bool due = later - t0 >= 86400;
        EXPECT_EQ(s.count(QStringLiteral("select lastchanged from folders where path = ?;"), {s.kunden}), due ? later : t0);
        EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses where folder = -1;")), due ? 2 : 0);
        s.engine.close();
    }
}

TEST(ContactEngine, UsersWithoutAnAddressAreLeftOut)
{
    TwoFolders s([](ServerConfig& c) {
        DevUser carl;
        carl.id = 77;
        carl.login = QStringLiteral("carl");
        carl.displayName = QStringLiteral("Carl Ohne");
        carl.password = QStringLiteral("x");
        carl.initials = {QStringLiteral("CO")};
        c.users.append(carl);
    });
    ASSERT_TRUE(s.startAndSettle());
    // The two users with addresses remain. Carl's initials are left out with him, as they would
    // have no address row to refer to.
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from addresses where folder = -1;")), 2);
    EXPECT_EQ(s.count(QStringLiteral("select count(*) from initials where name = 'CO';")), 0);
}

TEST(ContactEngine, ALostConnectionClosesItAndItsReturnStartsItAgain)
{
    TwoFolders s;
    ProfileHome home;
    std::vector<CApiContactManager*> made;
    // The second engine is made on the connection's thread while the test polls the list, so both
    // take the lock.
    std::mutex madeLock;
    s.account.contacts().setContactManagerFactory([&] {
        auto engine = std::make_unique<CApiContactManager>();
        engine->setDatabasePath(s.cache.path());
        engine->setQuietPeriod(20ms);
        std::lock_guard lk(madeLock);
        made.push_back(engine.get());
        return engine;
    });
    s.account.getApiAccount()->getConnection()->setReopenDelayMs(10);
    s.account.contacts().connectContacts();
    ASSERT_TRUE(made.front()->waitForPhase(ContactPhase::Steady, 30s));
    QObject main, view;
    s.account.events().start(&main);
    s.account.events().registerFolder(s.kunden, &view);  // the session hears its connection from then on
    // The session has to be listening to its connection before the drop, or it would not notice
    // the loss.
    ASSERT_TRUE(s.registrationsSent());

    // The connection drops; the session closes the engine and starts a new one when it is back, both
    // on the connection's own thread.
    s.ts.drops().watch(DevDropRule{1, {}, {}, DevDropRule::Moment::Before});
    uint32_t counter = 0;
    // This request is the one that meets the drop; its result does not matter.
    s.account.files().getJobChgs(&counter);
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lk(madeLock);
            // Steady alone would also fit the first engine, so the second one must have been made
            // too.
            return made.size() == 2 && made.back()->phase() == ContactPhase::Steady;
        },
        30000));
    // Ends the dropping, so that the requests below reach the server.
    s.ts.drops().stop();
    auto answers = std::make_shared<AnswerCollector>();
    // Fetched from the session and not from the list, to show that the session itself now holds
    // the new engine.
    const auto engine = std::dynamic_pointer_cast<CApiContactManager>(s.account.contacts().copyContactManager());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->filterSimple(QStringLiteral("bernd@"), 1, answers), 0);
    const auto result = answers->nextFilter();
    ASSERT_TRUE(result);
    // The user and the demo's entry for him in the personal addresses.
    EXPECT_EQ((*result)->getCount(), 2);
    // Without a stored folder list, the worker took the default one: the personal addresses (the
    // public ones are not readable here).
    ASSERT_EQ(engine->archiveCollection()->getCount(), 1);
    EXPECT_EQ(engine->archiveCollection()->copyItemAtIndex(0)->getPath().compare(s.personal() + QStringLiteral("address"),
                                                                              Qt::CaseInsensitive),
              0);
    // Stops the events while the two receiver objects, which are locals of this test, still exist.
    s.account.events().stop();
}
