// The remote calls on the archive tree, end to end against the development server.
#include "FolderEvents.h"
#include "DevServer/Archives.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "SessionFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>

namespace {

// Paths travel as DOS Latin bytes in most requests here, so expected request bytes are built with
// this too.
QByteArray dos(const QString& s)
{
    return StringCustom::cStringUsingDOSLatinEncoding(s);
}

// Copies the whole fixed-size record, so the bytes stay valid after r is gone.
QByteArray bytesOf(const TSendRec& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
}

// Copies at most one record. Longer input is cut, and shorter input leaves the rest of the record
// as its constructor made it.
TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::memcpy(r.bytes(), bytes.constData(), std::min<size_t>(size_t(bytes.size()), TSendRec::kSize));
    return r;
}

// Takes the record by value, so the caller's stays untouched. Text that cannot be converted gives
// an empty string.
QString tagString(TSendRec r, uint8_t tag)
{
    return CreateStringFromDOSLatin(_getstrbyid(r.Text(), TSendRec::kTextSize, tag)).value_or(QString());
}

// A new e-mail entry for an archive as a client builds it before directory operation 403.
TSendRec newEntry(const QString& archivePath, const QString& subject, uint32_t jobId = 0)
{
    // The file name tag holds only what the caller passes. For operation 403 that is the archive's
    // path, and the server puts the item name behind it.
    TSendRec r;
    r.setKind(SR_KIND_EMAIL);
    r.setPageCount(1);
    r.setJobID(jobId);
    _addstrbyid(r.Text(), TSendRec::kTextSize, dos(archivePath).constData(), -1, SR_TAG_FILE_NAME);
    SetSRSubjectUnicode(&r, subject);
    _addstrbyid(r.Text(), TSendRec::kTextSize, "1", SR_MAX_ARCHIVE_MARK, SR_TAG_ARCHIVE_MARK);
    return r;
}

// The server's store seen from a test: the user's folders made through the store itself.
struct Tree
{
    // A reference into the server, so a Tree must not outlive the session that owns the server.
    DevStore& store;
    int32_t user;

    QString root() const { return store.userFolder(user); }  // ends with a backslash
    QString path(const QString& rel) const { return root() + rel; }
    // Maps a path below the user's folder to the local file system; a path the store cannot map
    // gives an empty string.
    QString local(const QString& rel) const { return store.localPath(path(rel)).value_or(QString()); }
    // Creates the archive directly in the store, without a request, and returns its record number.
    // An empty parentRel means the user's own folder.
    int32_t archive(const QString& parentRel, const QString& name)
    {
        return DevArchives::createArchive(store, parentRel.isEmpty() ? local(QString()) : local(parentRel), name);
    }

    // The order matters: the user's folder comes first, and "system" must exist before "trash" is
    // made inside it. The check is an EXPECT because the ASSERT macros return from the function
    // and cannot be used in a constructor.
    Tree(DevServer& server, int32_t id) : store(server.store()), user(id)
    {
        EXPECT_TRUE(store.makeFolder(root()));
        archive({}, QStringLiteral("in"));
        archive({}, QStringLiteral("out"));
        archive({}, QStringLiteral("system"));
        archive(QStringLiteral("system"), QStringLiteral("trash"));
    }
};

// A second connection to the same server, logged on like the fixture's.
struct SecondConnection
{
    // Declared before the handle, so it is destroyed after it. The handle is given only a plain
    // pointer to this object.
    IntrusivePtr<CTransportTcp> transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    CApiHandle handle;

    SecondConnection(uint16_t port, const char* login)
    {
        const auto startup = startupFor(port, STARTUP_LOGON);
        EXPECT_EQ(transport->OpenConnection(&startup), 0u);
        tag_SLLOGINFO info;
        // The width less one leaves room for a terminator in the fixed-width field.
        wire::putText(info.b.data(), tag_SLLOGINFO::kUserOffset, tag_SLLOGINFO::kUserWidth - 1, login, std::strlen(login));
        wire::putText(info.b.data(), tag_SLLOGINFO::kPasswordOffset, tag_SLLOGINFO::kPasswordWidth - 1, "s3cret", 6);
        tag_SLLoginResponse reply;
        EXPECT_EQ(transport->Authenticate(&info, &reply), 0u);
        handle.setConnection(transport.get());
    }
    // The handle lets go of the transport before the connection closes, so it never points to a
    // closed one.
    ~SecondConnection()
    {
        handle.setConnection(nullptr);
        transport->CloseConnection();
    }
};

// Creates an entry through operation 403 and returns its record number. No answer at all becomes
// 0, while a refusal by the server comes through as -1. The data object goes out as the new record
// and comes back as the server completed it, which completed hands to the caller.
int32_t createEntry(CApiHandle& handle, const QString& archivePath, const QString& subject, QByteArray* completed = nullptr)
{
    QByteArray data = bytesOf(newEntry(archivePath, subject));
    const auto n = SLDirectory(&handle, 403, data, 430, 0);
    if (completed)
        *completed = data;
    return n.value_or(0);
}

}  // namespace

TEST(RemoteArchive, RecordNumbersPageFortyAtATimeAndEveryRecordReadsBack)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    ASSERT_GT(tree.archive({}, QStringLiteral("Ablage")), 0);
    const QString archive = tree.path(QStringLiteral("Ablage"));
    std::vector<QByteArray> written;
    for (int i = 1; i <= 1000; ++i) {
        // The item name is the number as eight hex digits: record 10 becomes "0000000a".
        TSendRec r = newEntry(archive + QStringLiteral("\\%1").arg(i, 8, 16, QLatin1Char('0')), QStringLiteral("Nachricht %1").arg(i),
                              uint32_t(5000 + i));
        // Number, job id and time differ from record to record, so the comparison at the end would
        // notice a mix-up of two records.
        r.setRecno(uint32_t(i));
        r.setSendTime(uint32_t(1'700'000'000 + i));
        written.push_back(bytesOf(r));
        ASSERT_EQ(tree.store.writeRecord(tree.local(QStringLiteral("Ablage")), 34, i, written.back()), i);
    }

    TExtGetRecNos filter;
    filter.setWord(16, 0xFFFFFFFF);
    filter.setWord(20, 0x301FB);
    std::vector<uint32_t> all;
    int calls = 0;
    // The same filter goes into each call, and the call moves its position on, so the next page
    // starts behind the last one. The loop ends when the total is reached; an empty page ends it
    // too, so missing records show up as a wrong count.
    for (;;) {
        uint32_t numbers[40];
        const uint16_t got = SLGetRecNosEx(&s.handle, archive, RECNOS_ENTRIES, numbers, &filter, 40);
        ++calls;
        ASSERT_LE(got, 40);
        all.insert(all.end(), numbers, numbers + got);
        EXPECT_EQ(filter.total(), 1000u);
        if (got == 0 || all.size() >= filter.total())
            break;
        // Stops a listing that returns numbers without ever reaching the total.
        ASSERT_LT(calls, 100);
    }
    // 1000 records at 40 a page make 25 full pages. The total ends the loop, so no empty 26th page
    // is fetched.
    EXPECT_EQ(calls, 25);
    ASSERT_EQ(all.size(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(all[i], i + 1);

    // Each record comes back as it was written, found by its job id.
    const QByteArray path = dos(archive);
    for (uint32_t n : all) {
        uint8_t got[430] = {};
        // The length includes the path's terminator. The answer 1 is not the record number, which
        // differs for all but the first record.
        ASSERT_EQ(SLDirectoryEx2(&s.handle, 601, reinterpret_cast<const uint8_t*>(path.constData()), uint32_t(path.size() + 1),
                                 got, sizeof got, 5000 + n, 0),
                  1);
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(got), 430), written[n - 1]) << "record " << n;
    }
}

TEST(RemoteArchive, PagingContinuesAfterRecordsAreDeletedBetweenPages)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    const QString folder = tree.local(QStringLiteral("in"));
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(tree.store.writeRecord(folder, 34, i, bytesOf(newEntry(QStringLiteral("x"), QStringLiteral("y")))), i);
    TExtGetRecNos filter;
    uint32_t numbers[40];
    ASSERT_EQ(SLGetRecNosEx(&s.handle, tree.path(QStringLiteral("in")), RECNOS_ENTRIES, numbers, &filter, 40), 40);
    EXPECT_EQ(numbers[39], 40u);
    // Removes 41 records, both from the page already read (10 to 40) and from the one to come (41
    // to 50). Left are 1 to 9 and 51 to 100, which makes 59.
    for (int i = 10; i <= 50; ++i)
        tree.store.deleteRecord(folder, 34, i);
    ASSERT_EQ(SLGetRecNosEx(&s.handle, tree.path(QStringLiteral("in")), RECNOS_ENTRIES, numbers, &filter, 40), 40);
    // Paging resumes behind the last number delivered, 40, and not at an offset. Skipping 40 of
    // the 59 remaining records would start at 82 and lose 51 to 81.
    EXPECT_EQ(numbers[0], 51u);
    EXPECT_EQ(numbers[39], 90u);
    EXPECT_EQ(filter.total(), 59u);
    // 91 to 100 are left; after them the empty page marks the end.
    EXPECT_EQ(SLGetRecNosEx(&s.handle, tree.path(QStringLiteral("in")), RECNOS_ENTRIES, numbers, &filter, 40), 10);
    EXPECT_EQ(SLGetRecNosEx(&s.handle, tree.path(QStringLiteral("in")), RECNOS_ENTRIES, numbers, &filter, 40), 0);
}

TEST(RemoteArchive, RecordNumberRequestCarriesTheFilterAndThePath)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    const QString inbox = tree.path(QStringLiteral("in"));
    createEntry(s.handle, inbox, QStringLiteral("eins"));

    TExtGetRecNos filter;
    // The values differ from each other so that each can be recognised in the request field it is
    // copied to.
    filter.setWord(4, 0x44);
    wire::put16(filter.b.data(), 20, 0x01FB);
    filter.setWord(36, 0xABCDEF01);
    // Copied before the call, because the call writes the new position and total into the filter.
    const TExtGetRecNos sent = filter;
    uint32_t numbers[40];
    EXPECT_EQ(SLGetRecNosEx(&s.handle, inbox, RECNOS_ENTRIES, numbers, &filter, 40), 1);
    // The handle keeps its last request, so the fields can be checked after the exchange.
    const TRequestPacket& req = s.handle.req();
    EXPECT_EQ(req.Options(), 0x81);
    EXPECT_EQ(req.GID(), 0x44);
    EXPECT_EQ(req.Status(), 0x01FB);
    EXPECT_EQ(req.Anzahl(), 40);
    // The path behind the filter is not counted here: the size is 40, and the path starts at byte
    // 40 with its own terminator.
    EXPECT_EQ(req.DataSize(), 40);
    EXPECT_EQ(0, std::memcmp(req.Data(), sent.b.data(), TExtGetRecNos::kSize));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(req.Data()) + 40), dos(inbox));
    EXPECT_EQ(numbers[0], 1u);
    EXPECT_EQ(filter.position(), 1u);
    EXPECT_EQ(filter.total(), 1u);

    // Without a path (and no working directory on the server) nothing is listed.
    TExtGetRecNos fresh;
    EXPECT_EQ(SLGetRecNosEx(&s.handle, std::nullopt, RECNOS_ENTRIES, numbers, &fresh, 40), 0);
    EXPECT_EQ(s.handle.req().Options(), 0x80);

    // Kind 7705 answers the reply's flags and leaves the filter as it was.
    TExtGetRecNos kept;
    kept.setPosition(7);
    kept.setWord(8, 9);
    SLGetRecNosEx(&s.handle, inbox, RECNOS_TEXT, numbers, &kept, 40);
    EXPECT_EQ(kept.position(), 7u);
    EXPECT_EQ(kept.total(), 9u);
}

TEST(RemoteArchive, WatchedFolderGetsEventsUntilUnregistered)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    SecondConnection other(s.ts.port(), "anna");
    // The registration travels in Mac OS Roman and its end in DOS Latin 1: both name the folder.
    for (const QString& name : {QStringLiteral("Projekte"), QStringLiteral("Büro")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_GT(tree.archive({}, name), 0);
        const QString folder = tree.path(name);
        // A second watched folder serves as a marker. It stays registered while the first is
        // removed, so its event can close the silent stretch without a waiting time.
        const QString sync = tree.path(QStringLiteral("out"));
        FolderEvents events;
        ASSERT_TRUE(SLAddNotify(&s.handle, folder, 0, &events));
        ASSERT_TRUE(SLAddNotify(&s.handle, sync, 0, &events));
        EXPECT_EQ(s.handle.notification(), &events);

        // The change comes from the other connection, while the events are received on the first
        // one.
        const int32_t n = createEntry(other.handle, folder, QStringLiteral("neu"));
        ASSERT_GT(n, 0);
        auto heard = events.takeUntilFolder(folder);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->back().code, 5u);
        EXPECT_EQ(heard->back().records, std::vector<uint32_t>{uint32_t(n)});

        SLRemoveNotify(&s.handle, folder);
        ASSERT_GT(createEntry(other.handle, folder, QStringLiteral("ungehört")), 0);
        // An event of another folder, sent after it, shows that nothing came for this one.
        ASSERT_GT(createEntry(other.handle, sync, QStringLiteral("Takt")), 0);
        heard = events.takeUntilFolder(sync);
        ASSERT_TRUE(heard);
        // The list holds what arrived up to the marker's event. One element means the marker
        // alone, so the entry created after the removal sent nothing.
        EXPECT_EQ(heard->size(), 1u);
        SLRemoveNotify(&s.handle, sync);
        // Must come before events goes out of scope at the end of this pass, since the handle
        // holds a pointer to it.
        EXPECT_TRUE(SLCancelNotify(&s.handle));
        EXPECT_EQ(s.handle.notification(), nullptr);
    }
}

TEST(RemoteArchive, RegistrationOfAFolderWithoutMacOSRomanFormIsNoSuccess)
{
    LoggedOnSession s;
    FolderEvents events;
    // Plants a known request number in the handle. Had the call sent a request, it would have
    // replaced the 80.
    s.handle.fullFill(80, 0);
    const QString folder = s.ts.server().store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("\u4E2D");
    EXPECT_FALSE(SLAddNotify(&s.handle, folder, 0, &events));
    EXPECT_EQ(s.handle.req().What(), 80);  // nothing was sent
    // The receiver is set on the handle even though the registration of this folder fails.
    EXPECT_EQ(s.handle.notification(), &events);
}

TEST(RemoteArchive, ChangeCountersMoveWithTheFolders)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    int32_t inbox = 0;
    // The call compares the caller's value with the server's counter, stores the current one and
    // answers whether they differed. This first result is not checked, because a counter still at
    // 0 would report no change.
    SLGetSAChgs(&s.handle, 2, &inbox);
    int32_t again = inbox;
    EXPECT_FALSE(SLGetSAChgs(&s.handle, 2, &again));
    EXPECT_EQ(again, inbox);
    createEntry(s.handle, tree.path(QStringLiteral("in")), QStringLiteral("zählt"));
    EXPECT_TRUE(SLGetSAChgs(&s.handle, 2, &again));
    EXPECT_GT(again, inbox);
    int32_t outbox = 0;
    SLGetSAChgs(&s.handle, 3, &outbox);
    EXPECT_FALSE(SLGetSAChgs(&s.handle, 3, &outbox));  // another folder did not move

    int32_t unknown = 77;
    // An unknown folder number looks like "no change" and leaves the caller's value alone.
    EXPECT_FALSE(SLGetSAChgs(&s.handle, 999, &unknown));
    EXPECT_EQ(unknown, 77);

    uint32_t jobs = 0;
    SLGetJobChgs(&s.handle, &jobs);
    const uint32_t before = jobs;
    EXPECT_FALSE(SLGetJobChgs(&s.handle, &jobs));
    // The empty path moves the counter that the job call reads, by exactly one.
    s.ts.server().store().bumpChangeCounter(QString());
    EXPECT_TRUE(SLGetJobChgs(&s.handle, &jobs));
    EXPECT_EQ(jobs, before + 1);
}

TEST(RemoteArchive, ArchivesAreCreatedLookedUpAndDeleted)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    // The parent is passed without the closing backslash that root() carries.
    const QString root = tree.root().chopped(1);
    const int32_t n = SLCreateArchive(&s.handle, root, QStringLiteral("Büro"), 0, 0);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(QFileInfo(tree.local(QStringLiteral("Büro"))).isDir());
    // Names are compared without regard to case, so "büro" meets the existing "Büro".
    EXPECT_EQ(SLCreateArchive(&s.handle, root, QStringLiteral("büro"), 0, 0), -1);  // exists already
    // A backslash would make the name a path, so it is refused, and so is the parent path of 251
    // characters in the next call.
    EXPECT_EQ(SLCreateArchive(&s.handle, root, QStringLiteral("a\\b"), 0, 0), -1);
    EXPECT_EQ(SLCreateArchive(&s.handle, QString(251, QLatin1Char('x')), QStringLiteral("lang"), 0, 0), -1);

    // The archive's own entry, by its path in Mac OS Roman and as entry n of its parent.
    const QString path = tree.path(QStringLiteral("Büro"));
    tag_SLArcDirInfo own, listed;
    // With -1 the path names the archive itself; with a number it names the parent, and the number
    // picks the entry inside it. Both ways must give the same bytes.
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, path, -1, &own, tag_SLArcDirInfo::kSize), n);
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, root, n, &listed, tag_SLArcDirInfo::kSize), n);
    EXPECT_EQ(own.b, listed.b);
    EXPECT_EQ(own.recno(), uint32_t(n));
    EXPECT_EQ(own.archiveFlags(), 0x1u);
    TSendRec entry = recordOf(QByteArray(reinterpret_cast<const char*>(own.b.data()), 430));
    EXPECT_EQ(tagString(entry, SR_TAG_SUBJECT), QStringLiteral("Büro"));
    EXPECT_EQ(tagString(entry, SR_TAG_FILE_NAME).compare(path, Qt::CaseInsensitive), 0);
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, path + QStringLiteral("\\nichts"), -1, &own, 434), -1);
    // One byte more than the 434 of the structure is refused, although the archive exists.
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, path, -1, &own, 435), -1);

    // Look-up (kind 3): the record number and the entry record.
    QByteArray data = dos(path);
    // The data object is input and output: the path goes in and the 430-byte entry record comes
    // out. That is why the path is set again before each further call.
    EXPECT_EQ(SLDirectory(&s.handle, 3, data, 0, 1), n);
    ASSERT_EQ(data.size(), 430);
    EXPECT_EQ(recordOf(data).recno(), uint32_t(n));

    ASSERT_GT(SLCreateArchive(&s.handle, path, QStringLiteral("Unter"), 0, 0), 0);
    // The parent's flags gain the bit 0x2 once it holds a sub-archive; before that they were 0x1
    // alone.
    EXPECT_TRUE(SLGetArchiveDirInfo(&s.handle, path, -1, &own, 434) == n && (own.archiveFlags() & 0x2));

    // Delete (kind 1): an archive with sub-archives only with flags 0xFFFF.
    data = dos(path);
    EXPECT_EQ(SLDirectory(&s.handle, 1, data, uint32_t(n), 0), 0);
    EXPECT_TRUE(QFileInfo::exists(tree.local(QStringLiteral("Büro"))));
    data = dos(path);
    // Path and record number must belong together. The number after the right one is refused even
    // with the flags that allow deleting sub-archives.
    EXPECT_EQ(SLDirectory(&s.handle, 1, data, uint32_t(n + 1), 0xFFFF), 0);  // not its entry
    data = dos(path);
    EXPECT_EQ(SLDirectory(&s.handle, 1, data, uint32_t(n), 0xFFFF), n);
    EXPECT_FALSE(QFileInfo::exists(tree.local(QStringLiteral("Büro"))));
    data = dos(path);
    EXPECT_EQ(SLDirectory(&s.handle, 3, data, 0, 1), -1);
    data = dos(root);
    EXPECT_EQ(SLDirectory(&s.handle, 1, data, 0, 0xFFFF), 0);  // the personal folder stays
}

TEST(RemoteArchive, ShortcutEntriesAreCreatedAndRemoved)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    const QString shortcuts = tree.path(QStringLiteral("system"));
    // The text before the bar becomes the subject and the path behind it is the target. The top
    // byte of the flags, 7, comes back as SymNumber.
    const int32_t n = SLCreateArchive(&s.handle, shortcuts, QStringLiteral("Eingang|") + tree.path(QStringLiteral("in")), 0,
                                      (7u << 24) | 0x800000);
    ASSERT_GT(n, 0);
    tag_SLArcDirInfo info;
    ASSERT_EQ(SLGetArchiveDirInfo(&s.handle, shortcuts, n, &info, 434), n);
    TSendRec r = recordOf(QByteArray(reinterpret_cast<const char*>(info.b.data()), 430));
    EXPECT_EQ(r.Options() & 0x1, 1);
    EXPECT_EQ(r.SymNumber(), 7);
    EXPECT_EQ(tagString(r, SR_TAG_SUBJECT), QStringLiteral("Eingang"));
    // The shortcut is not the in-box's own entry.
    QByteArray data = dos(tree.path(QStringLiteral("in")));
    EXPECT_NE(SLDirectory(&s.handle, 3, data, 0, 1), n);
    data = dos(shortcuts);
    // For a shortcut the path names the folder that holds it and the number picks the entry. Its
    // target must survive, which the last check confirms.
    EXPECT_EQ(SLDirectory(&s.handle, 1, data, uint32_t(n), 1), n);
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, shortcuts, n, &info, 434), -1);
    EXPECT_TRUE(QFileInfo(tree.local(QStringLiteral("in"))).isDir());
}

TEST(RemoteArchive, NewEntriesGetANameAndShowTheirTextAndDisplayName)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    const QString inbox = tree.path(QStringLiteral("in"));
    QByteArray data;
    // Only the archive's path went in, so the item name found in the completed record was given by
    // the server.
    const int32_t n = createEntry(s.handle, inbox, QStringLiteral("Grüße"), &data);
    ASSERT_GT(n, 0);
    ASSERT_EQ(data.size(), 430);
    TSendRec r = recordOf(data);
    EXPECT_EQ(r.recno(), uint32_t(n));
    const QString item = tagString(r, SR_TAG_FILE_NAME);
    EXPECT_TRUE(item.startsWith(inbox + QLatin1Char('\\'), Qt::CaseInsensitive)) << item.toStdString();
    EXPECT_EQ(tagString(r, SR_TAG_SUBJECT), QStringLiteral("Grüße"));
    EXPECT_EQ(createEntry(s.handle, inbox, QStringLiteral("zwei")), n + 1);

    // An entry's text lives in a file beside it, named by the item path with ".001" added. Writing
    // it here gives the preview something to read.
    QFile body(s.ts.server().store().localPath(item + QStringLiteral(".001")).value());
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write("Hallo Anna, das ist der Text.");
    body.close();

    struct Case
    {
        uint32_t length;
        const char* text;
    } cases[] = {{400, "Hallo Anna, das ist der Text."}, {6, "Hallo"}, {1, ""}};
    // The length includes the terminator: 400 takes all 29 characters, 6 leaves room for "Hallo",
    // and 1 leaves only the empty string. The buffer is filled with "x" first, so a missing
    // terminator would show.
    for (const Case& c : cases) {
        char buffer[400];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(QVGetTextPreview(&s.handle, inbox, uint32_t(n), c.length, 0, buffer), std::strlen(c.text));
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched = 'x';
    // With length 0 there is no room even for a terminator, so the buffer must stay as it is.
    EXPECT_EQ(QVGetTextPreview(&s.handle, inbox, uint32_t(n), 0, 0, &untouched), 0);
    EXPECT_EQ(untouched, 'x');
    const TRequestPacket& req = s.handle.req();
    EXPECT_EQ(req.Data()[0], 0);  // the last request sent: data+0 zero, then the path
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(req.Data()) + 1), dos(inbox));

    char name[300];
    QByteArray stem = item.toUtf8();
    EXPECT_EQ(SLDirectory(&s.handle, 200, stem, 0, 0x1020000, reinterpret_cast<uint8_t*>(name), sizeof name), n);
    EXPECT_EQ(CreateStringFromDOSLatin(name), QStringLiteral("Grüße"));
    char small[4];
    stem = item.toUtf8();
    // Four bytes take three characters and the terminator. The answer is still the record number,
    // so it does not tell that the name was cut.
    EXPECT_EQ(SLDirectory(&s.handle, 200, stem, 0, 0x1020000, reinterpret_cast<uint8_t*>(small), sizeof small), n);
    EXPECT_EQ(std::strlen(small), 3u);
}

TEST(RemoteArchive, EntriesMoveCopyAndLinkWithTheirFiles)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    const QString inbox = tree.path(QStringLiteral("in"));
    const QString outbox = tree.path(QStringLiteral("out"));
    DevStore& store = tree.store;
    struct Case
    {
        uint32_t flags;
        bool sourceKept;
        bool ownFiles;  // the new entry has files of its own
    } cases[] = {{0x48, false, true}, {0x49, true, true}, {0x4B, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        QByteArray data;
        const int32_t n = createEntry(s.handle, inbox, QStringLiteral("wandert"), &data);
        const QString item = tagString(recordOf(data), SR_TAG_FILE_NAME);
        for (const char* ext : {".001", ".0tx"}) {
            QFile f(store.localPath(item + QLatin1String(ext)).value());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Each file holds its own extension as text, so the content read back below proves
            // which file arrived.
            f.write(ext);
        }
        const int32_t m = SLMoveSREntry(&s.handle, 34, inbox, uint32_t(n), outbox, c.flags);
        ASSERT_GT(m, 0);
        EXPECT_EQ(store.readRecord(tree.local(QStringLiteral("in")), 34, n).has_value(), c.sourceKept);
        const auto moved = store.readRecord(tree.local(QStringLiteral("out")), 34, m);
        ASSERT_TRUE(moved);
        TSendRec r = recordOf(*moved);
        EXPECT_EQ(r.recno(), uint32_t(m));
        const QString newItem = tagString(r, SR_TAG_FILE_NAME);
        // The same item path in both entries means shared files, which is expected for the link
        // alone.
        EXPECT_EQ(newItem == item, !c.ownFiles);
        QFile body(store.localPath(newItem + QStringLiteral(".001")).value());
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        EXPECT_EQ(body.readAll(), QByteArray(".001"));
        EXPECT_EQ(QFileInfo::exists(store.localPath(item + QStringLiteral(".0tx")).value()), c.sourceKept);
    }
    // Without the destination path the server cannot know where to.
    QByteArray data;
    const int32_t n = createEntry(s.handle, inbox, QStringLiteral("bleibt"), &data);
    // 0x40 lacks the bit 0x08 that sends the destination path. The refused move must leave entry n
    // in place, because the trash check below still needs it.
    EXPECT_EQ(SLMoveSREntry(&s.handle, 34, inbox, uint32_t(n), outbox, 0x40), 0);
    EXPECT_EQ(SLMoveSREntry(&s.handle, 34, inbox, 999, outbox, 0x48), 0);
    // The move to the trash always moves, whatever the copy bits say.
    EXPECT_GT(SLMoveSREntry(&s.handle, 34, inbox, uint32_t(n), tree.path(QStringLiteral("system\\trash")), 203), 0);
    EXPECT_FALSE(store.readRecord(tree.local(QStringLiteral("in")), 34, n).has_value());
}

TEST(RemoteArchive, DirectoryRequestsAreBuiltAsTheKindSays)
{
    LoggedOnSession s;
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    s.handle.fullFill(80, 0);
    QByteArray data("abc");
    // The result is an optional, so this checks that there is no answer at all. An answer of 0, as
    // for kind 410 below, would count as a value.
    EXPECT_FALSE(SLDirectory(&s.handle, 501, data, 0, 0));
    EXPECT_EQ(s.handle.req().What(), 80);  // nothing was sent
    EXPECT_EQ(data, QByteArray("abc"));

    // Kind 3 with an empty object sends one zero byte, which the object keeps.
    QByteArray empty;
    EXPECT_EQ(SLDirectory(&s.handle, 3, empty, 0, 0), -1);
    EXPECT_EQ(empty, QByteArray(1, '\0'));
    EXPECT_EQ(s.handle.req().What(), 36);
    EXPECT_EQ(s.handle.req().FuncNr(), 3);

    // An object that cannot travel in one request is refused before anything is sent or appended.
    QByteArray big(512, 'a');
    s.handle.fullFill(80, 0);
    EXPECT_FALSE(SLDirectory(&s.handle, 3, big, 0, 0));
    EXPECT_EQ(big.size(), 512);
    EXPECT_EQ(s.handle.req().What(), 80);
    uint8_t buffer[16];
    // The 17 is one more than the buffer's 16 bytes, and the call is refused as a whole.
    EXPECT_FALSE(SLDirectory(&s.handle, 310, data, 0, 17, buffer, sizeof buffer));

    // A kind no operation of the server defines answers a failure, never a crash.
    data = "x";
    EXPECT_EQ(SLDirectory(&s.handle, 410, data, 0, 7), 0);
    EXPECT_EQ(SLDirectoryEx(&s.handle, 404, nullptr, 0, nullptr, 0, 0, 0), 0);

    // The move request names the destination's first byte in GID, widened with its sign.
    SLMoveSREntry(&s.handle, 34, QStringLiteral("a"), 1, QStringLiteral("Übrig"), 0x08);
    // "Ü" is 0x9A in DOS Latin 1, so the sign-extended value is -102 and not 154.
    EXPECT_EQ(s.handle.req().GID(), int32_t(int8_t(0x9A)));
    // The path starts behind two leading bytes. The literal is split because "b" would otherwise
    // be read as a further hex digit.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(s.handle.req().Data()) + 2), QByteArray("\x9A" "brig"));
    SLMoveSREntry(&s.handle, 34, QStringLiteral("a"), 1, QStringLiteral("\\\\x"), 0);
    EXPECT_EQ(s.handle.req().GID(), int32_t('\\'));
    EXPECT_EQ(s.handle.req().Data()[2], 0);  // without flag 0x08 the destination stays home
}

TEST(RemoteArchive, ShortNamesResolveToUsers)
{
    LoggedOnSession s;
    const char request[] = "AB,bernd,xy";
    char answer[512] = {};
    // Initials and login names are both resolved. The unknown "xy" is passed through unchanged and
    // still counts, hence 3.
    EXPECT_EQ(SLDirectoryEx2(&s.handle, 205, reinterpret_cast<const uint8_t*>(request), sizeof request,
                             reinterpret_cast<uint8_t*>(answer), sizeof answer, 0, 0),
              3);
    EXPECT_STREQ(answer, "\"Anna Berger\" <anna>,\"Bernd Kurz\" <bernd>,xy");
}

TEST(RemoteArchive, AnotherUsersFoldersAreClosed)
{
    LoggedOnSession s;
    Tree mine(s.ts.server(), LoggedOnSession::kAnnaId);
    Tree theirs(s.ts.server(), LoggedOnSession::kBerndId);
    const QString inbox = theirs.path(QStringLiteral("in"));
    QByteArray written = bytesOf(newEntry(inbox, QStringLiteral("privat")));
    // Written straight into the store, so there is a real entry to find and the failures below
    // cannot come from an empty folder.
    ASSERT_EQ(theirs.store.writeRecord(theirs.local(QStringLiteral("in")), 34, 1, written), 1);

    tag_SLArcDirInfo info;
    EXPECT_EQ(SLGetArchiveDirInfo(&s.handle, inbox, -1, &info, 434), -1);
    TExtGetRecNos filter;
    uint32_t numbers[40];
    EXPECT_EQ(SLGetRecNosEx(&s.handle, inbox, RECNOS_ENTRIES, numbers, &filter, 40), 0);
    // The calls differ in how they report a refusal: looking up and creating give -1, while
    // listing, moving and the preview give 0.
    EXPECT_EQ(SLCreateArchive(&s.handle, theirs.root().chopped(1), QStringLiteral("fremd"), 0, 0), -1);
    EXPECT_EQ(createEntry(s.handle, inbox, QStringLiteral("eingeschleust")), -1);
    EXPECT_EQ(SLMoveSREntry(&s.handle, 34, inbox, 1, mine.path(QStringLiteral("in")), 0x48), 0);
    char text[64];
    EXPECT_EQ(QVGetTextPreview(&s.handle, inbox, 1, sizeof text, 0, text), 0);
}

// A server that answers with more than it should: every copy stays within the caller's buffer and
// the bytes the reply holds.
TEST(RemoteArchive, OversizedAnswersAreBounded)
{
    LoggedOnSession s;
    DevServer& server = s.ts.server();
    // Claims 5000 numbers in a reply whose data area is far smaller, so the client has to go by
    // its own limits.
    server.registerHandler(32, [](DevSession& session, TRequestPacket& req) {
        TRequestPacket reply;
        beginReply(session, req, reply);
        reply.setAnzahl(5000);
        reply.setGID(5000);
        std::memset(reply.Data(), 0x11, TRequestPacket::kDataSize);
        session.sendReply(reply);
    });
    server.registerHandler(36, [](DevSession& session, TRequestPacket& req) {
        TRequestPacket reply(DevServer::kMaxRequestData);
        beginReply(session, req, reply);
        reply.setAnzahl(60000);
        reply.setPos(42);
        std::memset(reply.Data(), 'z', DevServer::kMaxRequestData);  // no terminator anywhere
        // Only these two kinds state a data size of their own, 600 bytes; the others leave the
        // client to bound the text by itself.
        if (req.FuncNr() == 404 || req.FuncNr() == 411) {
            reply.setOptions(PKT_OPT_LONG_REPLY);
            reply.setDataSize(600);
        }
        session.sendReply(reply);
    });

    struct Guarded
    {
        // One element more than the 40 asked for; the last one shows whether a call writes too
        // far.
        uint32_t numbers[41];
    } g;
    std::fill(std::begin(g.numbers), std::end(g.numbers), 0xCAFEBABE);
    TExtGetRecNos filter;
    EXPECT_EQ(SLGetRecNosEx(&s.handle, QStringLiteral("x"), RECNOS_ENTRIES, g.numbers, &filter, 40), 40);
    EXPECT_EQ(g.numbers[39], 0x11111111u);
    EXPECT_EQ(g.numbers[40], 0xCAFEBABEu);
    std::fill(std::begin(g.numbers), std::end(g.numbers), 0xCAFEBABE);
    EXPECT_EQ(SLGetRecNosEx(&s.handle, QStringLiteral("x"), RECNOS_THREE_BYTE, g.numbers, &filter, 40), 40);
    // Forty numbers of three bytes are 120 bytes, which fill exactly 30 of the 32-bit elements.
    // The element with index 30 must keep its mark.
    EXPECT_EQ(g.numbers[29], 0x11111111u);  // 120 bytes
    EXPECT_EQ(g.numbers[30], 0xCAFEBABEu);
    char text[9] = {};
    std::fill(std::begin(g.numbers), std::end(g.numbers), 0);
    SLGetRecNosEx(&s.handle, QStringLiteral("x"), RECNOS_TEXT, reinterpret_cast<uint32_t*>(text), &filter, 8);
    // The 8 is the buffer size in bytes here, so seven characters and a terminator are written.
    EXPECT_EQ(std::strlen(text), 7u);

    char preview[10];
    EXPECT_EQ(QVGetTextPreview(&s.handle, QStringLiteral("x"), 1, sizeof preview, 0, preview), 9);
    EXPECT_STREQ(preview, "zzzzzzzzz");
    uint8_t buffer[8] = {};
    QByteArray data("p");
    EXPECT_EQ(SLDirectory(&s.handle, 200, data, 0, 0, buffer, sizeof buffer), 42);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "zzzzzzz");
    data = "p";
    // Binary data is not cut to fit as the text above is: a part of it would look like a complete
    // answer, so the call gives none.
    EXPECT_FALSE(SLDirectory(&s.handle, 404, data, 0, 0, buffer, sizeof buffer));  // 600 bytes for 8
    data = "p";
    // On failure the object keeps its old content; the next call, which asks for 500 of the 600
    // bytes, replaces it.
    EXPECT_FALSE(SLDirectory(&s.handle, 411, data, 0, 700));  // 700 bytes of it cannot travel
    EXPECT_EQ(data, QByteArray("p"));
    EXPECT_EQ(SLDirectory(&s.handle, 411, data, 0, 500), 42);
    EXPECT_EQ(data, QByteArray(500, 'z'));
    data = "p";
    EXPECT_EQ(SLDirectory(&s.handle, 5, data, 0, 0), 42);
    EXPECT_EQ(data.size(), 512);
    uint8_t dest[600];
    EXPECT_EQ(SLDirectoryEx(&s.handle, 601, nullptr, 0, dest, sizeof dest, 0, 0), 0);
}

// A look-up whose answer brings fewer bytes than an entry record is no entry: the bytes behind them
// would be those of an earlier reply.
TEST(RemoteArchive, LookUpAnswerShorterThanAnEntryFails)
{
    LoggedOnSession s;
    // The handler captures this by reference and reads it at each request, so one registration
    // serves all cases.
    std::atomic<int> dataSize{0};
    s.ts.server().registerHandler(36, 3, [&](DevSession& session, TRequestPacket& req) {
        TRequestPacket reply(DevServer::kMaxRequestData);
        beginReply(session, req, reply);
        reply.setPos(42);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(uint16_t(dataSize.load()));
        std::memset(reply.Data(), 'e', size_t(dataSize.load()));
        session.sendReply(reply);
    });
    const struct
    {
        int bytes;
        // The limit is the 430 bytes of an entry record: 429 fail, 430 pass, and of 600 only the
        // first 430 are kept.
        bool found;
    } cases[] = {{0, false}, {10, false}, {429, false}, {430, true}, {600, true}};
    // An earlier reply leaves its bytes behind in the reply area.
    s.ts.server().registerHandler(36, 5, [](DevSession& session, TRequestPacket& req) {
        TRequestPacket reply;
        beginReply(session, req, reply);
        std::memset(reply.Data(), 'x', TRequestPacket::kDataSize);
        session.sendReply(reply);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        QByteArray other("p");
        // Fills the reply area with "x" before each case. A short answer completed from these old
        // bytes would otherwise go unnoticed.
        ASSERT_TRUE(SLDirectory(&s.handle, 5, other, 0, 0));
        dataSize = c.bytes;
        QByteArray data("\\\\a");
        const std::optional<int32_t> answer = SLDirectory(&s.handle, 3, data, 0, 1);
        EXPECT_EQ(answer.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*answer, 42);
            EXPECT_EQ(data, QByteArray(430, 'e'));
        }
    }
}

// Every call answers its own failure value without a handle and when the exchange breaks off.
TEST(RemoteArchive, FailuresGiveEachCallsFailureValue)
{
    struct Case
    {
        const char* name;
        // Runs twice for each case, with a null handle and with one whose exchange breaks off, so
        // it may rely only on what both have in common.
        std::function<void(CApiHandle*)> check;
    };
    const Case cases[] = {
        {"SLGetArchiveDirInfo", [](CApiHandle* h) {
             tag_SLArcDirInfo info;
             // A value other than zero shows that a failed call leaves the structure untouched.
             info.b.fill(7);
             EXPECT_EQ(SLGetArchiveDirInfo(h, QStringLiteral("\\\\a"), -1, &info, 434), -1);
             EXPECT_EQ(info.b[0], 7);
         }},
        {"SLGetRecNosEx", [](CApiHandle* h) {
             TExtGetRecNos filter;
             filter.setPosition(3);
             uint32_t numbers[40] = {};
             EXPECT_EQ(SLGetRecNosEx(h, QStringLiteral("\\\\a"), 34, numbers, &filter, 40), 0);
             EXPECT_EQ(filter.position(), 3u);
         }},
        {"SLDirectory", [](CApiHandle* h) {
             QByteArray data = "p";
             EXPECT_FALSE(SLDirectory(h, 3, data, 0, 1).has_value());
         }},
        {"SLDirectoryEx2", [](CApiHandle* h) {
             uint8_t dest[430];
             EXPECT_EQ(SLDirectoryEx2(h, 601, nullptr, 0, dest, sizeof dest, 1, 0), 0);
         }},
        {"QVGetTextPreview", [](CApiHandle* h) {
             char text[8] = "xxxxxxx";
             EXPECT_EQ(QVGetTextPreview(h, QStringLiteral("\\\\a"), 1, sizeof text, 0, text), 0);
             // A failed preview with room in the buffer still ends it as an empty string, so a
             // caller can show it without looking at the result.
             EXPECT_STREQ(text, "");
         }},
        {"SLMoveSREntry", [](CApiHandle* h) { EXPECT_EQ(SLMoveSREntry(h, 34, QStringLiteral("a"), 1, QStringLiteral("b"), 8), 0); }},
        {"SLCreateArchive", [](CApiHandle* h) { EXPECT_EQ(SLCreateArchive(h, QStringLiteral("a"), QStringLiteral("b"), 0, 0), -1); }},
        {"SLGetSAChgs", [](CApiHandle* h) {
             int32_t counter = 5;
             EXPECT_FALSE(SLGetSAChgs(h, 2, &counter));
             EXPECT_EQ(counter, 5);
         }},
        {"SLGetJobChgs", [](CApiHandle* h) {
             uint32_t counter = 5;
             EXPECT_FALSE(SLGetJobChgs(h, &counter));
             EXPECT_EQ(counter, 5u);
         }},
        {"SLAddNotify", [](CApiHandle* h) { EXPECT_FALSE(SLAddNotify(h, QStringLiteral("\\\\a"), 0, nullptr)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(nullptr);
        // The server takes the request and goes away without an answer.
        LoggedOnSession s;
        for (uint16_t what : {32, 36, 37, 89, 120})
            s.ts.server().registerHandler(what, [](DevSession& session, TRequestPacket&) { session.drop(); });
        // Request 199 is replaced only for these two functions, and its other functions keep their
        // handlers.
        for (uint16_t func : {22, 32})
            s.ts.server().registerHandler(199, func, [](DevSession& session, TRequestPacket&) { session.drop(); });
        c.check(&s.handle);
    }
    EXPECT_FALSE(SLCancelNotify(nullptr));
}

TEST(RemoteArchive, JobListNumbersComeFromTheApiFolderWhateverTheRequestNames)
{
    LoggedOnSession s;
    DevStore& store = s.ts.server().store();
    const QString jobs = store.localPath(store.apiPath()).value_or(QString());
    ASSERT_TRUE(QDir().mkpath(jobs));
    for (int i = 0; i < 2; ++i) {
        TSendRec job;
        job.setStatus(0x20);
        // With -1 the store picks the record number itself and returns it.
        ASSERT_GT(store.writeRecord(jobs, 9, -1, bytesOf(job)), 0);
    }
    Tree tree(s.ts.server(), LoggedOnSession::kAnnaId);
    // This archive stays empty. Were the path in the request used, the second pass would list 0
    // numbers instead of the two jobs.
    ASSERT_GT(tree.archive({}, QStringLiteral("Ablage")), 0);
    for (const std::optional<QString>& named : {std::optional<QString>(), std::optional<QString>(tree.path(QStringLiteral("Ablage")))}) {
        TExtGetRecNos filter;
        uint32_t numbers[40];
        EXPECT_EQ(SLGetRecNosEx(&s.handle, named, 9, numbers, &filter, 40), 2) << qPrintable(named.value_or(QString()));
    }
}
