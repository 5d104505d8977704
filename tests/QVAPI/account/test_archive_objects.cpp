// The user object and the archive objects over the development server: the demo data's archive tree,
// record numbers page by page, an archive's own record loaded once, rights, parents and names.
#include "AccountFixture.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <map>

namespace {

// A logged-on account (anna) on a server with the demo data.
struct DemoSession : AccountSession
{
    // The changed configuration is handed to the base class, which is built before the body makes
    // the demo data and logs on. The address and the rights 0x10 are read back through the user
    // object later.
    DemoSession()
        : AccountSession([](ServerConfig& cfg) {
              cfg.users[0].mailAddress = QStringLiteral("anna@qorvel.example");
              cfg.users[0].rights = 0x10;
          })
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
    }

    // Without the closing separator, so that callers can append a backslash and a folder name.
    QString personal() { return store().userFolder(LoggedOnSession::kAnnaId).chopped(1); }
    QString localOf(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }
};

// Every record number of a kind, 40 at a time; counts the requests.
std::vector<uint32_t> recordNumbers(CApiHandle* handle, const QString& path, uint32_t kind, int* requests = nullptr)
{
    // Repeats the request with the same filter object and collects what each page holds. The loop
    // relies on the filter for the total, so the filter must live outside the loop.
    std::vector<uint32_t> all;
    TExtGetRecNos filter;
    filter.setWord(16, 0xFFFFFFFF);
    filter.setWord(20, kind == RECNOS_SUBARCHIVES ? 0x8000FFFF : 0x301FB);
    std::array<uint32_t, 40> page{};
    for (;;) {
        // n is the number of slots to look at in this page, at most 40.
        const uint16_t n = SLGetRecNosEx(handle, path, kind, page.data(), &filter, uint32_t(page.size()));
        if (requests)
            ++*requests;
        // A slot holding 0xFFFFFFFF carries no record number and is skipped, so a page can add
        // fewer numbers than n.
        for (uint16_t i = 0; i < n; ++i)
            if (page[i] != 0xFFFFFFFF)
                all.push_back(page[i]);
        // Reaching the total saves a last empty request: 1000 records end after 25 pages. An empty
        // page also ends the loop, which matters when skipped slots keep the sum below the total.
        if (n == 0 || all.size() >= filter.total())
            break;
    }
    return all;
}

QString subjectOf(TSendRec& r)
{
    QString s;
    GetSRSubjectUnicode(&r, s);
    return s;
}

// The sub-archives of an archive, as archive objects.
std::vector<std::shared_ptr<CApiArchive>> subArchives(CApiAccount& account, CApiArchive& archive)
{
    // Goes from number to record to path to object: each listed number is read as a type 35
    // record, and the file name tag in it gives the path to look up. Entries that cannot be read
    // or opened are left out, so callers check the size.
    std::vector<std::shared_ptr<CApiArchive>> out;
    for (uint32_t n : recordNumbers(account.getApiHandle().get(), archive.archivePath(), RECNOS_SUBARCHIVES)) {
        TSendRec r;
        if (!account.getNewSysRecAbsolute(archive.archivePath(), 35, int32_t(n), r.bytes(), TSendRec::kSize))
            continue;
        QString path;
        // The tag holds DOS Latin bytes, which must become Unicode before they can serve as a
        // path.
        ConvertDOSLatinUTF8(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), path);
        if (auto a = account.copyArchiveFromID(path))
            out.push_back(a);
    }
    return out;
}

}  // namespace

TEST(ArchiveObjects, DemoArchiveTreeListsThroughArchiveAndUserObjects)
{
    DemoSession s;
    const std::shared_ptr<CApiUser> user = s.account->user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->userID(), LoggedOnSession::kAnnaId);
    EXPECT_EQ(user->userTrustees(), 0x10);
    QString mail;
    user->getMailAddress(mail);
    EXPECT_EQ(mail, QStringLiteral("anna@qorvel.example"));

    const std::shared_ptr<CApiArchive> personal = s.account->copySpecialArchive(ApiArchiveType::PersonalFolder);
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->copyDisplayName(), user->userDisplayName());

    // Keyed by display name, so the order of the listing does not matter here. Two archives with
    // one name would fall together and fail the size check below.
    std::map<QString, std::shared_ptr<CApiArchive>> byName;
    for (const auto& a : subArchives(*s.account, *personal))
        byName[a->copyDisplayName()] = a;
    // Each row gives a display name, the type number that must lead to the same folder, and the
    // subjects in the order in which they are listed.
    const struct
    {
        const char* name;
        ApiArchiveType number;
        std::vector<QString> subjects;
    } expected[] = {
        {"Inbox", ApiArchiveType::InBox,
         {QStringLiteral("Welcome to Qorvel"), QStringLiteral("Server maintenance on Friday"), QStringLiteral("Lunch tomorrow?"),
          QStringLiteral("Project kick-off"), QStringLiteral("Call back"), QStringLiteral("Running late"),
          QStringLiteral("Qorvel news"), QStringLiteral("Planning workshop"), QStringLiteral("Signed order"),
          QStringLiteral("Voice message")}},
        {"Outbox", ApiArchiveType::OutBox, {QStringLiteral("Re: Lunch tomorrow?")}},
        {"Calendar", ApiArchiveType::Calendar, {QStringLiteral("Team meeting"), QStringLiteral("Project review")}},
        {"Tasks", ApiArchiveType::Tasks, {QStringLiteral("Prepare the quarterly report")}},
        {"Addresses", ApiArchiveType::PersonalAddresses, {QStringLiteral("Bernd Kurz")}},
        {"Reminders", ApiArchiveType::Reminders, {}},
    };
    ASSERT_EQ(byName.size(), std::size(expected));
    for (const auto& e : expected) {
        const auto it = byName.find(QString::fromLatin1(e.name));
        ASSERT_NE(it, byName.end()) << e.name;
        CApiArchive& archive = *it->second;
        QString path;
        // Two independent ways must meet: the path found by listing the personal folder and the
        // path worked out from the archive type.
        EXPECT_EQ(archive.archivePath().compare(s.account->getArchivePathFromType(e.number, path), Qt::CaseInsensitive), 0)
            << e.name;
        EXPECT_FALSE(archive.isRootArchive());
        QString full;
        archive.getFullPath(full);
        // The full path is made of display names joined by a slash and begins at the personal
        // folder, which bears the user's display name. The users' folder and the root do not
        // appear in it.
        EXPECT_EQ(full, user->userDisplayName() + QLatin1Char('/') + QString::fromLatin1(e.name));

        std::vector<QString> subjects;
        for (uint32_t n : recordNumbers(s.handle(), archive.archivePath(), RECNOS_ENTRIES)) {
            TSendRec r;
            ASSERT_GE(archive.getNewSysRecAbsolute(34, int32_t(n), r.bytes(), TSendRec::kSize), 0);
            // The record has to carry the number it was asked for, not just the right text.
            EXPECT_EQ(r.recno(), n);
            subjects.push_back(subjectOf(r));
        }
        EXPECT_EQ(subjects, e.subjects) << e.name;
    }
    // Calendar entries are calendar items, tasks are tasks.
    TSendRec appointment;
    ASSERT_GE(byName[QStringLiteral("Calendar")]->getNewSysRecAbsolute(34, 1, appointment.bytes(), TSendRec::kSize), 0);
    EXPECT_EQ(GetSRExtDocType(appointment), 9u);
    TSendRec task;
    ASSERT_GE(byName[QStringLiteral("Tasks")]->getNewSysRecAbsolute(34, 1, task.bytes(), TSendRec::kSize), 0);
    EXPECT_TRUE(IsTask(task));

    // Upwards: in-box, personal folder, the users' folder, the root.
    const auto up1 = byName[QStringLiteral("Inbox")]->copyParentArchive();
    ASSERT_NE(up1, nullptr);
    EXPECT_EQ(up1->archivePath().compare(personal->archivePath(), Qt::CaseInsensitive), 0);
    const auto up2 = up1->copyParentArchive();
    ASSERT_NE(up2, nullptr);
    EXPECT_EQ(up2->copyDisplayName(), QStringLiteral("Users"));
    const auto up3 = up2->copyParentArchive();
    ASSERT_NE(up3, nullptr);
    // The walk upwards ends at the very object the account hands out as its root, not at a second
    // one with the same path.
    EXPECT_EQ(up3, s.account->copyArchiveRoot());
    EXPECT_TRUE(up3->isRootArchive());
    // A null parent is what ends a walk upwards.
    EXPECT_EQ(up3->copyParentArchive(), nullptr);
    QString rootPath;
    up3->getFullPath(rootPath);
    EXPECT_EQ(rootPath, QString());

    // Making the demo data again leaves existing users as they are.
    QString error;
    // A second run that added entries again would leave more than 10 items in the in-box or more
    // than 6 sub-archives.
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    EXPECT_EQ(recordNumbers(s.handle(), byName[QStringLiteral("Inbox")]->archivePath(), RECNOS_ENTRIES).size(), 10u);
    EXPECT_EQ(subArchives(*s.account, *personal).size(), std::size(expected));
}

TEST(ArchiveObjects, ThousandRecordsPageByFortyAndReadBackAsWritten)
{
    DemoSession s;
    const auto parent = s.localOf(s.personal());
    ASSERT_GE(DevArchives::createArchive(s.store(), parent, QStringLiteral("big")), 0);
    const QString bigPath = s.personal() + QStringLiteral("\\big");
    const QString big = s.localOf(bigPath);
    // Keeps the written bytes under the number the store gave them, so the read-back does not
    // depend on the order of the list.
    std::map<uint32_t, QByteArray> written;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(4711);
    for (int i = 0; i < 1000; ++i) {
        TSendRec r;
        for (auto& b : r.b)
            b = uint8_t(random.bounded(256));
        // The text area holds tagged strings. It is emptied after the random fill so that the
        // subject is added to a well-formed area and not to noise.
        std::fill(r.Text(), r.Text() + TSendRec::kTextSize, 0);
        // Not the deleted mark, which takes an item out of every list.
        r.setStatus(uint16_t(r.Status() & ~0x0C00u));
        SetSRSubjectUnicode(&r, QStringLiteral("Item %1").arg(i));
        QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize));
        const int32_t n = DevArchives::addEntry(s.store(), big, bytes, false, false);
        ASSERT_GT(n, 0);
        written[uint32_t(n)] = bytes;
    }

    auto archive = s.account->copyArchiveFromID(bigPath);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->copyDisplayName(), QStringLiteral("big"));
    int requests = 0;
    const std::vector<uint32_t> numbers = recordNumbers(s.handle(), archive->archivePath(), RECNOS_ENTRIES, &requests);
    // 1000 records at 40 a page are exactly 25 requests; a 26th would mean that the total was not
    // used to stop.
    EXPECT_EQ(requests, 25);
    ASSERT_EQ(numbers.size(), 1000u);
    for (uint32_t n : numbers) {
        ASSERT_TRUE(written.count(n)) << n;
        // A new zeroed buffer for each record, so that a read which fills nothing cannot pass with
        // the bytes of the one before.
        std::array<uint8_t, TSendRec::kSize> buffer{};
        ASSERT_GE(archive->getNewSysRecAbsolute(34, int32_t(n), buffer.data(), uint32_t(buffer.size())), 0) << n;
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size())), written[n]) << n;
    }
}

TEST(ArchiveObjects, OwnRecordIsLoadedOnceOnFirstUse)
{
    DemoSession s;
    CApiArchive in(s.account, s.personal() + QStringLiteral("\\in"));
    // Building the object sends no lookup; the record number kNotLoaded marks a record that is
    // still to be fetched.
    EXPECT_EQ(in.getSendRec()->recno(), CApiArchive::kNotLoaded);
    // 0xBEEF is a marker in the request buffer. A request overwrites it with its own code, so
    // finding it unchanged later proves that nothing was sent.
    s.handle()->req().setWhat(0xBEEF);
    in.getStatus();
    EXPECT_EQ(s.handle()->req().What(), 36) << "one directory lookup";
    EXPECT_NE(in.getSendRec()->recno(), CApiArchive::kNotLoaded);
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_EQ(in.copyDisplayName(), QStringLiteral("Inbox"));
    EXPECT_FALSE(in.isShortcut());
    EXPECT_FALSE(in.isPacked());
    EXPECT_FALSE(in.isHidden());
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF) << "no second lookup";

    // setData changes a loaded record no more.
    TSendRec other;
    // The same record is tried twice: on the loaded archive it is ignored, on the fresh one it is
    // taken.
    SetSRSubjectUnicode(&other, QStringLiteral("Other"));
    in.setData(other);
    EXPECT_EQ(in.copyDisplayName(), QStringLiteral("Inbox"));
    CApiArchive fresh(s.account, s.personal() + QStringLiteral("\\in"));
    // With a number other than kNotLoaded the given record counts as loaded, so the display name
    // is "Other" and the server's "Inbox" is not fetched over it.
    other.setRecno(12);
    fresh.setData(other);
    EXPECT_EQ(fresh.copyDisplayName(), QStringLiteral("Other"));
    // setArchive takes over path and record.
    CApiArchive copy(s.account);
    EXPECT_EQ(copy.archivePath(), QString(""));
    copy.setArchive(in);
    EXPECT_EQ(copy.archivePath(), in.archivePath());
    EXPECT_EQ(copy.copyDisplayName(), QStringLiteral("Inbox"));
}

TEST(ArchiveObjects, ArchiveWithoutEntryStaysUnloaded)
{
    DemoSession s;
    // Makes the bare folder without an entry in the parent, so there is an archive to open but no
    // record to load.
    ASSERT_TRUE(s.store().makeFolder(s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("loose")));
    const QString path = s.personal() + QStringLiteral("\\loose");
    auto loose = s.account->copyArchiveFromID(path);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getSendRec()->recno(), CApiArchive::kNotLoaded);
    // Even unloaded, the record already holds the archive's path in its file name tag.
    EXPECT_EQ(QByteArray(_getstrbyid(loose->getSendRec()->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)), path.toLatin1());
    // Every accessor works on the zeroed record, and asks again each time.
    EXPECT_EQ(loose->getStatus(), 0);
    EXPECT_EQ(loose->copyDisplayName(), QString());
    // The marker is replaced by 36 although getStatus() and copyDisplayName() have asked before: a
    // lookup that finds nothing leaves the record unloaded, and the next accessor tries again.
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_FALSE(loose->isPacked());
    EXPECT_EQ(s.handle()->req().What(), 36);
    // A path that cannot travel gives no archive.
    EXPECT_EQ(s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\\u7528")), nullptr);
}

TEST(ArchiveObjects, RightsAndPackedArchives)
{
    DemoSession s;
    auto in = s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\in"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->accessRights(), 0xFFu);
    EXPECT_EQ(in->getAccessRights(), 0xFFu);
    EXPECT_TRUE(in->checkAccess(ARCHIVE_RIGHT_WRITE_RECORD));

    // Pack the archive on the server: its rights lose 0x92.
    const QString parent = s.localOf(s.personal());
    const auto entry = DevArchives::ownEntry(s.store(), s.localOf(in->archivePath()));
    ASSERT_TRUE(entry);
    QByteArray record = entry->second;
    // The bit is added with OR, so the other flags of the entry stay as they are.
    DevArchives::setU32(record, DevArchives::kFlagsExOffset, DevArchives::u32(record, DevArchives::kFlagsExOffset) | 0x08000000);
    // Passing the existing number overwrites that entry, and the same number comes back.
    ASSERT_EQ(s.store().writeRecord(parent, DevArchives::kArchiveType, entry->first, record), entry->first);
    // A new lookup is needed, as an archive that has loaded its record does not read it again.
    auto packed = s.account->copyArchiveFromID(in->archivePath());
    ASSERT_NE(packed, nullptr);
    EXPECT_TRUE(packed->isPacked());
    // 0xFF without 0x92 is 0x6D, in bits 11111111 without 10010010 gives 01101101.
    EXPECT_EQ(packed->accessRights(), 0x6Du);
    EXPECT_EQ(packed->getAccessRights(), 0x6Du);
    // 0x80 is one of the bits taken away above, yet checkAccess() still grants it: it does not
    // apply the reduction for packed archives.
    EXPECT_TRUE(packed->checkAccess(0x80)) << "no packed rule";

    // An address archive kept in the server's database answers 65 without asking.
    CApiArchive sql(s.account, s.personal() + QStringLiteral("\\address"));
    TSendRec r;
    r.setDisplayAs(14);
    // The record is left marked as not loaded, so the answer 65 must come from the display value
    // 14 alone; the untouched marker confirms that no request went out.
    r.setRecno(CApiArchive::kNotLoaded);
    sql.setData(r);
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_EQ(sql.getAccessRights(), 65u);
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF);

    // Another user's personal folder is closed: no rights, and its record is not written.
    const QString bernd = s.store().userFolder(LoggedOnSession::kBerndId) + QStringLiteral("in");
    CApiArchive foreign(s.account, bernd);
    EXPECT_EQ(foreign.accessRights(), 0u);
    // Asking for all bits at once is refused as well, and the write below fails with its own
    // result code instead of the general "not stored".
    EXPECT_FALSE(foreign.checkAccess(0xFFFFFFFF));
    EXPECT_EQ(foreign.setDisplayName(QStringLiteral("Mine")), ARCHIVE_ACCESS_DENIED);
}

TEST(ArchiveObjects, DisplayNameAndHiddenBitAreStoredInTheParent)
{
    DemoSession s;
    auto in = s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\in"));
    ASSERT_NE(in, nullptr);
    // The umlaut checks that a name outside ASCII survives storing and reading back.
    EXPECT_EQ(in->setDisplayName(QStringLiteral("Posteingang \u00e4")), ARCHIVE_STORED);
    in->setHidden(true);

    // Read through a new object, so that the values come from the stored entry and not from what
    // "in" holds in memory.
    auto reread = s.account->copyArchiveFromID(in->archivePath());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->copyDisplayName(), QStringLiteral("Posteingang \u00e4"));
    EXPECT_EQ(reread->getStatus() & 0x0800, 0x0800);
    // The status bit 0x0800 was stored, but isHidden() does not follow it. Code that needs this
    // bit has to look at getStatus().
    EXPECT_FALSE(reread->isHidden());
    in->setHidden(false);
    EXPECT_EQ(s.account->copyArchiveFromID(in->archivePath())->getStatus() & 0x0800, 0);
    // The sub-archive list of "in" itself was not touched.
    EXPECT_TRUE(s.store().recordNumbers(s.localOf(in->archivePath()), 35).empty());
}

TEST(ArchiveObjects, OwnRecordNamedByLastComponentBelowTheWorkingFolder)
{
    DemoSession s;
    auto personal = s.account->copyArchiveFromID(s.personal());
    auto out = s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\out"));
    ASSERT_NE(personal, nullptr);
    ASSERT_NE(out, nullptr);
    // A record whose file name does not name its archive: the server finds the archive by its last
    // component only below the working folder.
    TSendRec record = *out->getSendRec();
    _addstrbyid(record.Text(), TSendRec::kTextSize, "", -1, SR_TAG_FILE_NAME);
    SetSRSubjectUnicode(&record, QStringLiteral("Sent"));
    // With an empty file name and the working folder elsewhere, the server cannot tell which
    // archive is meant.
    EXPECT_EQ(out->storeSendRec(record), ARCHIVE_NOT_STORED);
    // Starts with text to show that setFolder() overwrites it: no working folder was set before,
    // so the previous one is empty.
    QString previous = QStringLiteral("x");
    personal->setFolder(previous);
    EXPECT_TRUE(previous.isEmpty());
    QString cwd;
    SLGetCWD(s.handle(), cwd);
    EXPECT_EQ(cwd.compare(s.personal(), Qt::CaseInsensitive), 0) << cwd.toStdString();
    // The same call with the same record now succeeds; the working folder is the only thing that
    // has changed.
    EXPECT_EQ(out->storeSendRec(record), ARCHIVE_STORED);
    const auto stored = s.store().readRecord(s.localOf(s.personal()), 35, int32_t(record.recno()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(DevArchives::tagText(*stored, SR_TAG_SUBJECT), QByteArray("Sent"));
}

TEST(ArchiveObjects, RecordReadsRefuseABufferTooSmallForThePath)
{
    DemoSession s;
    auto in = s.account->copyArchiveFromID(s.personal() + QStringLiteral("\\in"));
    ASSERT_NE(in, nullptr);
    // Eight bytes cannot hold the path. Both reads must refuse before sending, which the marker
    // proves afterwards; the archive's read reports a negative number, the account's returns
    // false.
    std::array<uint8_t, 8> small{};
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_LT(in->getNewSysRecAbsolute(34, 1, small.data(), uint32_t(small.size())), 0);
    EXPECT_FALSE(s.account->getNewSysRecAbsolute(in->archivePath(), 34, 1, small.data(), uint32_t(small.size())));
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF);
    // A record that does not exist is no record.
    TSendRec r;
    // Here the buffer is large enough, so the failure comes from the missing record 999.
    EXPECT_LT(in->getNewSysRecAbsolute(34, 999, r.bytes(), TSendRec::kSize), 0);
    EXPECT_FALSE(s.account->getNewSysRecAbsolute(in->archivePath(), 34, 999, r.bytes(), TSendRec::kSize));
}

TEST(ArchiveObjects, UserCopiesAndReloads)
{
    DemoSession s;
    const std::shared_ptr<CApiUser> user = s.account->user();
    ASSERT_NE(user, nullptr);
    int32_t trustees = 0;
    // A missing target gives the code 2, success gives 0; the value itself comes through the
    // pointer.
    EXPECT_EQ(user->apiGetTrustees(nullptr), 2u);
    EXPECT_EQ(user->apiGetTrustees(&trustees), 0u);
    EXPECT_EQ(trustees, 0x10);
    EXPECT_EQ(user->account(), s.account);

    s.handle()->req().setWhat(0xBEEF);
    CApiUser copy(*user);
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF) << "a copy asks nothing";
    EXPECT_EQ(copy.userName(), QStringLiteral("anna"));
    EXPECT_EQ(copy.userDisplayName(), QStringLiteral("Anna Berger"));
    EXPECT_EQ(copy.account(), s.account);

    // The name is changed on the running server. Only the reloaded copy sees it, while the
    // original keeps its old value, so the two share no data.
    s.server().config().users[0].displayName = QStringLiteral("Anna B.");
    copy.reinit();
    EXPECT_EQ(copy.userDisplayName(), QStringLiteral("Anna B."));
    EXPECT_EQ(user->userDisplayName(), QStringLiteral("Anna Berger"));

    // Without an account the user is empty, and loading fails as a whole never.
    CApiUser orphan({}, std::weak_ptr<CApiAccount>{});
    EXPECT_EQ(orphan.userID(), 0);
    EXPECT_TRUE(orphan.userName().isEmpty());
    // Starts with text to show that the address is cleared and not just left alone.
    QString mail = QStringLiteral("x");
    orphan.getMailAddress(mail);
    EXPECT_TRUE(mail.isEmpty());
}

TEST(ArchiveObjects, ArchivesOutliveTheirAccountSafely)
{
    // Held by pointer so that the session can be destroyed in the middle of the test while the
    // archive lives on.
    auto s = std::make_unique<DemoSession>();
    auto in = s->account->copyArchiveFromID(s->personal() + QStringLiteral("\\in"));
    ASSERT_NE(in, nullptr);
    s.reset();
    // The archive does not keep its account alive: once the session is gone it gets null. Rights
    // then fall to 0 and no parent can be found, while values from the loaded record remain
    // readable.
    EXPECT_EQ(in->account(), nullptr);
    EXPECT_EQ(in->accessRights(), 0u);
    EXPECT_EQ(in->copyDisplayName(), QStringLiteral("Inbox")) << "the loaded record stays";
    EXPECT_EQ(in->copyParentArchive(), nullptr);
}
