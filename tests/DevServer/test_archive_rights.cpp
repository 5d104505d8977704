// Rights per archive: the ".rights" grants, what the rights request answers, and the record calls
// that the server refuses without the right.
#include "DevServer/ArchiveRights.h"
#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The ids must stay 2 and 3, because the grant texts in the tests below spell them out as numbers.
constexpr int32_t kAnnaId = 2;
constexpr int32_t kBerndId = 3;

void addUsers(ServerConfig& config)
{
    // Class template deduction turns both login literals into const char*, so the two pairs share
    // one type although the names differ in length.
    for (const auto& [id, login] : {std::pair{kAnnaId, "anna"}, std::pair{kBerndId, "bernd"}}) {
        DevUser u;
        u.id = id;
        u.login = QLatin1String(login);
        u.password = QStringLiteral("s3cret");
        config.users.append(u);
    }
}

// Anna logged on; Bernd's calendar holds one appointment.
struct RightsSession
{
    TestServer ts{{}, addUsers};
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();
    QString calendar;
    QString local;

    // The appointment goes straight into the store, before any logon and without a rights check,
    // so record 1 exists whatever the grants say later. Failures here can only be EXPECT_*, since
    // ASSERT_* returns from its function and cannot be used in a constructor.
    RightsSession()
    {
        calendar = store().userFolder(kBerndId) + QStringLiteral("cal");
        EXPECT_TRUE(store().makeFolder(calendar));
        local = store().localPath(calendar).value_or(QString());
        TSendRec r;
        r.setFlags(SR_FLAG_CALENDAR);
        QByteArray bytes(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
        EXPECT_EQ(DevArchives::addEntry(store(), local, bytes), 1);
        account->setServerPort(ts.port());
        EXPECT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    }
    // Runs before the members are destroyed, so the server is still up for the logoff.
    ~RightsSession() { account->logoff(); }
    DevStore& store() { return ts.server().store(); }
    CApiHandle* handle() { return handleOf(account); }
    // Replaces the whole grants file in place, as WriteOnly truncates it. The file is closed on
    // return, so the next request meets the complete text. A failed ASSERT leaves only this
    // helper, not the calling test.
    void grant(const QByteArray& text)
    {
        QFile file(local + QStringLiteral("/.rights"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST(ArchiveRights, GrantsAreParsedLineByLine)
{
    // "*" is kept under the key -1, and a literal "-1=7" is dropped instead of overwriting it, so
    // the value stays 0. Also dropped are "x=5" (no number), "4=256" (above 255) and "5=" (no
    // value).
    const auto grants = DevArchiveRights::parse("# shared calendar\n2=130\n 3 = 0x40 # read only\n*=0\nx=5\n4=256\n5=\n-1=7\n");
    const std::map<int32_t, uint32_t> expected{{2, 130}, {3, 0x40}, {-1, 0}};
    EXPECT_EQ(grants, expected);
}

TEST(ArchiveRights, AnotherUsersCalendarAsItsGrantsSay)
{
    const struct
    {
        const char* name;
        QByteArray grants;
        uint32_t rights;
        // What the record calls must achieve with these rights. 130 is 0x82 and allows reading and
        // changing; 0x4A is 0x40 + 0x08 + 0x02 and allows adding as well. In the last case Anna's
        // own entry, 255, wins over the 64 for everybody.
        bool read, change, add, remove;
    } cases[] = {
        {"not shared", {}, 0, false, false, false, false},
        {"shared for changes", "2=130\n", 130, true, true, false, false},
        {"read only", "2=64\n", 64, true, false, false, false},
        {"everybody may add", "*=0x4A\n", 0x4A, true, true, true, false},
        {"another user named", "4=255\n", 0, false, false, false, false},
        {"full", "2=255\n*=64\n", 255, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RightsSession s;
        // Without grants no file is written at all, which must give no rights in another user's
        // folder.
        if (!c.grants.isEmpty())
            s.grant(c.grants);
        EXPECT_EQ(SLGetEffectiveRights(s.handle(), s.calendar, 0x2000000), c.rights);

        TSendRec record;
        EXPECT_EQ(s.account->getNewSysRecAbsolute(s.calendar, 34, 1, record.bytes(), uint32_t(TSendRec::kSize)), c.read);

        record.setFlags(SR_FLAG_CALENDAR);
        // The time 1000 marks this write: it is looked for at offset 26 of the stored record, so a
        // refused change must also leave the store untouched.
        record.setSendTime(1000);
        EXPECT_EQ(SLSetSysRecAbsolute(s.handle(), 34, 1, record.bytes(), s.calendar, uint32_t(TSendRec::kSize)) == 1, c.change);
        const auto stored = s.store().readRecord(s.local, 34, 1);
        ASSERT_TRUE(stored);
        EXPECT_EQ(DevArchives::u32(*stored, 26) == 1000, c.change);

        // The number -1 asks for a new record. The calendar starts with one, so a permitted add
        // shows up as record 2.
        EXPECT_EQ(SLSetSysRecAbsolute(s.handle(), 34, uint32_t(-1), record.bytes(), s.calendar, uint32_t(TSendRec::kSize)) == 1, c.add);
        EXPECT_EQ(s.store().readRecord(s.local, 34, 2).has_value(), c.add);

        // The return value is not looked at; bit 0x100 in the stored record's first word tells
        // whether the change got through.
        SLSetSysStatusEx(s.handle(), 34, s.calendar, 1, 0xFFFF, 0x100);
        EXPECT_EQ((DevArchives::u32(*s.store().readRecord(s.local, 34, 1), 0) & 0x100) != 0, c.change);
    }
}

// A shared folder read record by record has its grants looked at once; a grant written since, in
// place or put in place by a rename, holds from the next record on.
TEST(ArchiveRights, AGrantWrittenWhileAFolderIsReadHoldsFromTheNextRecord)
{
    RightsSession s;
    s.grant("2=64\n");
    TSendRec record;
    auto read = [&] { return s.account->getNewSysRecAbsolute(s.calendar, 34, 1, record.bytes(), uint32_t(TSendRec::kSize)); };
    ASSERT_TRUE(read());
    // The second read runs on grants already looked at, so the refusal after the next write proves
    // that the new file was noticed.
    ASSERT_TRUE(read());
    s.grant("2=0\n");
    EXPECT_FALSE(read());
    ASSERT_TRUE(DevArchiveRights::write(s.local, {{kAnnaId, DevArchiveRights::kRead}}));
    EXPECT_TRUE(read());
    // Anna has no entry now and there is none for everybody, so she is refused.
    ASSERT_TRUE(DevArchiveRights::write(s.local, {{kBerndId, DevArchiveRights::kRead}}));
    EXPECT_FALSE(read());
}

TEST(ArchiveRights, GrantsNarrowSharedFoldersAndReachSubFolders)
{
    RightsSession s;
    const QString common = s.store().sysPath(31) + QStringLiteral("common");
    const QString below = common + QStringLiteral("\\minutes");
    ASSERT_TRUE(s.store().makeFolder(below));
    // Without any grants a folder in this shared area gives full rights, unlike another user's
    // folder, which gives none.
    EXPECT_EQ(SLGetEffectiveRights(s.handle(), below, 0x2000000), 0xFFu);
    ASSERT_TRUE(DevArchiveRights::write(*s.store().localPath(common), {{-1, 0x40}, {kBerndId, 0xFF}}));
    EXPECT_EQ(SLGetEffectiveRights(s.handle(), common, 0x2000000), 0x40u);
    // The subfolder has no grants of its own and takes the 0x40 from its parent.
    EXPECT_EQ(SLGetEffectiveRights(s.handle(), below, 0x2000000), 0x40u);
    // Bernd's own folder stays his whatever a grant inside it says.
    EXPECT_EQ(DevArchiveRights::of(s.store(), kBerndId, s.local), 0xFFu);
    // This names the owner himself with no rights, and the answer must still be 0xFF.
    s.grant("3=0\n");
    EXPECT_EQ(DevArchiveRights::of(s.store(), kBerndId, s.local), 0xFFu);
}

}  // namespace
