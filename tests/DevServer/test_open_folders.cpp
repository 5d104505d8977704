// What a session keeps open between its requests (the folders it named and their record files, the
// bytes of the next request): the answers stay those of the tree as it is now.
#include "DevServer/DevServer.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/SendRec.h"
#include "support/TestServer.h"

#include <QDir>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int32_t kAnnaId = 2;
constexpr int32_t kBertId = 3;

void addUsers(ServerConfig& config)
{
    for (const auto& [id, login] : {std::pair{kAnnaId, "anna"}, std::pair{kBertId, "bert"}}) {
        DevUser u;
        u.id = id;
        u.login = QLatin1String(login);
        u.password = QStringLiteral("s3cret");
        config.users.append(u);
    }
}

QByteArray item(uint32_t mark)
{
    TSendRec record;
    record.setRecno(mark);
    return QByteArray(reinterpret_cast<const char*>(record.bytes()), TSendRec::kSize);
}

struct Session
{
    TestServer ts{{}, addUsers};
    std::shared_ptr<CApiAccount> account = std::make_shared<CApiAccount>();

    Session()
    {
        account->setServerPort(ts.port());
        EXPECT_EQ(account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    }
    ~Session() { account->logoff(); }
    DevStore& store() { return ts.server().store(); }
    // The mark of item `n` as the server reads it now; 0 when it refuses.
    uint32_t read(const QString& folder, int32_t n)
    {
        TSendRec record;
        if (!account->getNewSysRecAbsolute(folder, 34, n, record.bytes(), uint32_t(TSendRec::kSize)))
            return 0;
        return record.recno();
    }
};

}  // namespace

TEST(OpenFolders, RecordReadsFollowTheTreeAsItIsNow)
{
    Session s;
    const QString folder = s.store().userFolder(kAnnaId) + QStringLiteral("Liste");
    ASSERT_TRUE(s.store().makeFolder(folder));
    const QString local = s.store().localPath(folder).value();
    ASSERT_EQ(s.store().writeRecord(local, 34, 1, item(11)), 1);
    EXPECT_EQ(s.read(folder, 1), 11u);

    // Written after the file was opened: the next read sees it.
    ASSERT_EQ(s.store().writeRecord(local, 34, 2, item(12)), 2);
    ASSERT_EQ(s.store().writeRecord(local, 34, 1, item(21)), 1);
    EXPECT_EQ(s.read(folder, 2), 12u);
    EXPECT_EQ(s.read(folder, 1), 21u);
    ASSERT_TRUE(s.store().deleteRecord(local, 34, 2));
    EXPECT_EQ(s.read(folder, 2), 0u);

    // The folder replaced on disk behind the server's back: the new one's records, not the old file's.
    ASSERT_TRUE(QDir().rename(local, local + QStringLiteral(".old")));
    EXPECT_EQ(s.read(folder, 1), 0u);
    ASSERT_TRUE(s.store().makeFolder(folder));
    ASSERT_EQ(s.store().writeRecord(s.store().localPath(folder).value(), 34, 1, item(31)), 1);
    EXPECT_EQ(s.read(folder, 1), 31u);

    // Another user's folder stays closed, asked once or again.
    const QString others = s.store().userFolder(kBertId) + QStringLiteral("Post");
    ASSERT_TRUE(s.store().makeFolder(others));
    ASSERT_EQ(s.store().writeRecord(s.store().localPath(others).value(), 34, 1, item(41)), 1);
    EXPECT_EQ(s.read(others, 1), 0u);
    EXPECT_EQ(s.read(others, 1), 0u);
    EXPECT_EQ(s.read(folder, 1), 31u);
    // Positions out of range are refused, also for a folder found before.
    EXPECT_EQ(s.read(folder, 0), 0u);
    EXPECT_EQ(s.read(folder, (1 << 20) + 1), 0u);
}

// A kept folder above another kept folder: a folder between them replaced is still seen.
TEST(OpenFolders, AFolderReplacedBetweenTwoKeptFoldersIsSeen)
{
    Session s;
    const QString upper = s.store().userFolder(kAnnaId) + QStringLiteral("Oben");
    const QString middle = upper + QStringLiteral("\\Mitte");
    const QString lower = middle + QStringLiteral("\\Unten");
    for (const QString& folder : {upper, middle, lower})
        ASSERT_TRUE(s.store().makeFolder(folder));
    const QString middleLocal = s.store().localPath(middle).value();
    ASSERT_EQ(s.store().writeRecord(s.store().localPath(upper).value(), 34, 1, item(1)), 1);
    ASSERT_EQ(s.store().writeRecord(s.store().localPath(lower).value(), 34, 1, item(2)), 1);
    EXPECT_EQ(s.read(lower, 1), 2u);
    EXPECT_EQ(s.read(upper, 1), 1u);

    ASSERT_TRUE(QDir().rename(middleLocal, middleLocal + QStringLiteral(".old")));
    EXPECT_EQ(s.read(lower, 1), 0u);
    ASSERT_TRUE(s.store().makeFolder(lower));
    ASSERT_EQ(s.store().writeRecord(s.store().localPath(lower).value(), 34, 1, item(3)), 1);
    EXPECT_EQ(s.read(lower, 1), 3u);
    EXPECT_EQ(s.read(upper, 1), 1u);
}

TEST(OpenFolders, PagesOfRecordNumbersSeeChangesBetweenThem)
{
    Session s;
    const QString folder = s.store().userFolder(kAnnaId) + QStringLiteral("Gross");
    ASSERT_TRUE(s.store().makeFolder(folder));
    const QString local = s.store().localPath(folder).value();
    std::vector<QByteArray> items;
    for (uint32_t n = 1; n <= 100; ++n)
        items.push_back(item(n));
    ASSERT_EQ(s.store().appendRecords(local, 34, items), 1);

    TExtGetRecNos filter;
    std::vector<uint32_t> page(40), seen;
    uint16_t n = SLGetRecNosEx(s.account->getApiHandle().get(), folder, RECNOS_ENTRIES, page.data(), &filter, 40);
    ASSERT_EQ(n, 40);
    EXPECT_EQ(filter.total(), 100u);
    seen.insert(seen.end(), page.begin(), page.begin() + n);
    // Between two pages one record goes and one comes at the end.
    ASSERT_TRUE(s.store().deleteRecord(local, 34, 50));
    ASSERT_EQ(s.store().writeRecord(local, 34, 101, item(101)), 101);
    for (;;) {
        n = SLGetRecNosEx(s.account->getApiHandle().get(), folder, RECNOS_ENTRIES, page.data(), &filter, 40);
        if (n == 0)
            break;
        seen.insert(seen.end(), page.begin(), page.begin() + n);
    }
    EXPECT_EQ(filter.total(), 100u);
    ASSERT_EQ(seen.size(), 100u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 50u), 0);
    EXPECT_EQ(seen.back(), 101u);
}

// Requests that arrive together in one write are all answered, in order, and an event queued
// between them leaves before the next reply.
TEST(OpenFolders, RequestsThatArriveTogetherAreAnsweredInOrder)
{
    TestServer ts;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), ts.port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    QByteArray two;
    for (const uint16_t what : {uint16_t(80), uint16_t(80)}) {
        TRequestPacket request;
        request.setWhat(what);
        two.append(reinterpret_cast<const char*>(request.bytes()), TRequestPacket::kSize);
    }
    socket.write(two);
    QByteArray replies;
    while (replies.size() < 2 * qsizetype(TRequestPacket::kSize) && (socket.bytesAvailable() || socket.waitForReadyRead(3000)))
        replies += socket.readAll();
    ASSERT_EQ(replies.size(), 2 * qsizetype(TRequestPacket::kSize));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(wire::u16(reinterpret_cast<const uint8_t*>(replies.constData()) + i * TRequestPacket::kSize, 30), 80);

    ASSERT_TRUE(ts.waitForSessions(1));
    uint8_t event[TServerEvent::kSize] = {};
    wire::put32(event, 0, 4);
    EXPECT_EQ(ts.server().pushEvent(event, sizeof event, -1), 1);
    TRequestPacket request;
    request.setWhat(80);
    socket.write(reinterpret_cast<const char*>(request.bytes()), TRequestPacket::kSize);
    replies.clear();
    while (replies.size() < 2 * qsizetype(TRequestPacket::kSize) && (socket.bytesAvailable() || socket.waitForReadyRead(3000)))
        replies += socket.readAll();
    ASSERT_EQ(replies.size(), 2 * qsizetype(TRequestPacket::kSize));
    const auto* p = reinterpret_cast<const uint8_t*>(replies.constData());
    EXPECT_TRUE(p[48] & PKT_OPT_EVENT);  // Options
    EXPECT_EQ(wire::u16(p + TRequestPacket::kSize, 30), 80);
}
