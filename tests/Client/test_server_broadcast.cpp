// The search for servers on the local network: the datagrams, the list of accepted answers, and the
// search and its dialog against the development server.
#include "Client/CustomControls/EmptyListNotice.h"
#include "Client/Dialogs/DialogLogin.h"
#include "Client/Dialogs/DialogServerBroadcast.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/ServerBroadcastList.h"
#include "Client/ServerBroadcastItem.h"
#include "Client/ServerBroadcastSearch.h"
#include "DevServer/ServerConfig.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/WaitFor.h"
#include "support/TestServer.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QByteArray answerBytes(uint16_t vIntern, const QByteArray& name, int32_t version = 0x060000)
{
    QByteArray a(45, '\0');
    auto* b = reinterpret_cast<uint8_t*>(a.data());
    wire::put32(b, 0, 0x11223344);
    wire::put32(b, 4, 0x80000001);
    wire::put32(b, 8, uint32_t(version));
    wire::put16(b, 12, vIntern);
    std::memcpy(b + 14, name.constData(), size_t(std::min<qsizetype>(name.size(), 31)));
    return a;
}

CServerBroadcastItem item(const char* name)
{
    const QByteArray a = answerBytes(2700, name);
    tag_UdpServerResponse r;
    EXPECT_TRUE(tag_UdpServerResponse::parse(reinterpret_cast<const uint8_t*>(a.constData()), 45, r));
    return CServerBroadcastItem(r);
}

QStringList names(const QList<CServerBroadcastItem>& items)
{
    QStringList list;
    for (const CServerBroadcastItem& i : items)
        list.append(i.serverName());
    return list;
}

}  // namespace

// ---- datagrams -------------------------------------------------------------------------------------

TEST(ServerBroadcastDatagrams, RequestIsTheMagicAndTheInternalVersionTwice)
{
    const QByteArray r = ServerBroadcast::makeRequest(2700);
    ASSERT_EQ(r.size(), 143);
    EXPECT_EQ(r.left(4), QByteArray("\xED\xFE\xAF\xDE", 4));
    EXPECT_EQ(r.mid(4, 4), QByteArray("\x8C\x0A\0\0", 4));
    EXPECT_EQ(r.mid(8, 4), QByteArray("\x8C\x0A\0\0", 4));
    EXPECT_EQ(r.mid(12), QByteArray(131, '\0'));
}

TEST(ServerBroadcastDatagrams, AnswerIsReadAtItsOffsetsWithinItsLength)
{
    const QByteArray thirtyOne(31, 'S');
    const struct
    {
        const char* name;
        QByteArray datagram;
        bool read;
        QString serverName;
        int16_t vIntern;
    } cases[] = {
        {"plain", answerBytes(2611, "mailhost"), true, QStringLiteral("mailhost"), 2611},
        {"31 bytes without a zero", answerBytes(2700, thirtyOne), true, QString::fromLatin1(thirtyOne), 2700},
        {"zero inside the name", answerBytes(2700, QByteArray("Host\0junk", 9)), true, QStringLiteral("Host"), 2700},
        {"UTF-8 name", answerBytes(2700, "M\xC3\xBChle"), true, QStringLiteral("M\u00fchle"), 2700},
        {"internal version read as signed", answerBytes(0xFFFF, "x"), true, QStringLiteral("x"), -1},
        {"longer datagram: its first 45 bytes", answerBytes(2700, "long") + QByteArray(20, 'Z'), true,
         QStringLiteral("long"), 2700},
        {"one byte short", answerBytes(2700, "short").left(44), false, QString(), 0},
        {"empty", QByteArray(), false, QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tag_UdpServerResponse r;
        ASSERT_EQ(tag_UdpServerResponse::parse(reinterpret_cast<const uint8_t*>(c.datagram.constData()),
                                               size_t(c.datagram.size()), r),
                  c.read);
        if (!c.read)
            continue;
        const CServerBroadcastItem i(r);
        EXPECT_EQ(i.serverName(), c.serverName);
        EXPECT_EQ(i.vIntern(), c.vIntern);
        EXPECT_EQ(i.signature(), 0x11223344);
        EXPECT_EQ(i.flags(), int32_t(0x80000001));
        EXPECT_EQ(i.version(), 0x060000);
    }
}

// ---- the accepted answers ----------------------------------------------------------------------------

TEST(ServerBroadcastEntries, FirstAnswerOfANameWinsAndNamesSortWithoutRegardToCase)
{
    const struct
    {
        const char* name;
        std::vector<const char*> answers;
        QStringList listed;
    } cases[] = {
        {"same name twice", {"Alpha", "ALPHA"}, {QStringLiteral("Alpha")}},
        {"sorted by name", {"mailhost", "Archive", "beta"},
         {QStringLiteral("Archive"), QStringLiteral("beta"), QStringLiteral("mailhost")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CServerBroadcastEntries entries;
        for (const char* a : c.answers)
            entries.addItem(item(a));
        EXPECT_EQ(names(entries.all()), c.listed);
    }
}

TEST(ServerBroadcastEntries, SearchTextMatchesPartsOfNamesWithoutRegardToCase)
{
    CServerBroadcastEntries entries;
    for (const char* a : {"mailhost", "Archive", "Host-2", "beta"})
        entries.addItem(item(a));
    EXPECT_EQ(names(entries.matching(QStringLiteral("HOST"))), (QStringList{QStringLiteral("Host-2"), QStringLiteral("mailhost")}));
    EXPECT_EQ(names(entries.matching(QString())).size(), 4);
    EXPECT_TRUE(entries.matching(QStringLiteral("nobody")).isEmpty());
}

// ---- the search against the development server --------------------------------------------------------

namespace {

const QByteArray kThirtyOne = "a-server-name-of-31-bytes-exact";  // exactly 31 bytes

// A development server that answers as if these servers were on the network.
void answersOfTheNetwork(const QString& dir)
{
    ServerConfig config;
    const auto v = ServerConfig::packVersion(QStringLiteral("6.0.0"));
    config.discoveryAnswers = {
        {QStringLiteral("Alpha"), 2700, v},    {QStringLiteral("ALPHA"), 2700, v},
        {QStringLiteral("mailhost"), 2700, v}, {QStringLiteral("Archive"), 2611, v},
        {QStringLiteral("beta"), 2700, v},     {QStringLiteral("Host-2"), 2700, v},
        {QStringLiteral("old"), 2610, v},      {QStringLiteral("negative"), 0x8000, v},
        {QString::fromLatin1(kThirtyOne), 2700, v},
    };
    ASSERT_TRUE(config.save(dir));
}

const QStringList kListed = {QString::fromLatin1(kThirtyOne), QStringLiteral("Alpha"),  QStringLiteral("Archive"),
                             QStringLiteral("beta"),          QStringLiteral("Host-2"), QStringLiteral("mailhost")};

CServerBroadcastSearch::Options towards(uint16_t port)
{
    CServerBroadcastSearch::Options o;
    o.address = QStringLiteral("127.0.0.1");
    o.port = port;
    return o;
}

// A port on which nobody answers.
uint16_t silentPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

TEST(ServerBroadcastSearch, ListsTheServersOnceSortedAndNewEnough)
{
    TestServer ts(answersOfTheNetwork);
    ASSERT_NE(ts.server().discoveryPort(), 0);
    CServerBroadcastSearch search(towards(ts.server().discoveryPort()));
    QSignalSpy finished(&search, &CServerBroadcastSearch::finished);
    QList<CServerBroadcastItem> handed;
    bool onOwnThread = true;
    QObject::connect(&search, &CServerBroadcastSearch::entriesChanged, [&](const QList<CServerBroadcastItem>& e) {
        handed = e;
        onOwnThread = onOwnThread && QThread::currentThread() == search.thread();
    });
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(search.isRunning());
    EXPECT_EQ(names(search.allServerEntries()), kListed);
    EXPECT_EQ(names(handed), kListed);
    EXPECT_TRUE(onOwnThread);
    // The first answer of the two Alphas is the one kept.
    EXPECT_TRUE(names(search.allServerEntries()).contains(QStringLiteral("Alpha"), Qt::CaseSensitive));
}

TEST(ServerBroadcastSearch, WithoutAnswersItEndsASecondAfterTheRequest)
{
    QElapsedTimer clock;
    clock.start();
    CServerBroadcastSearch search(towards(silentPort()));
    QSignalSpy finished(&search, &CServerBroadcastSearch::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_GE(clock.elapsed(), CServerBroadcastSearch::kSilenceMs - 50);
    EXPECT_TRUE(search.allServerEntries().isEmpty());
}

TEST(ServerBroadcastSearch, AnAddressThatIsNoAddressEndsTheSearchAtOnce)
{
    CServerBroadcastSearch::Options o = towards(7564);
    o.address = QStringLiteral("no.such.address");
    CServerBroadcastSearch search(o);
    QSignalSpy finished(&search, &CServerBroadcastSearch::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(search.allServerEntries().isEmpty());
}

TEST(ServerBroadcastSearch, ReleasingARunningSearchEndsItsThread)
{
    auto search = std::make_unique<CServerBroadcastSearch>(towards(silentPort()));
    EXPECT_TRUE(search->isRunning());
    search.reset();  // joins: the thread looks for the end mark every 0.1 s
    spinFor(50);     // nothing queued for the gone search may arrive
}

// ---- the dialog --------------------------------------------------------------------------------------

namespace {

QStringList rowsOf(const CServerBroadcastList* list)
{
    QStringList rows;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        rows.append(list->model()->index(r, 0).data().toString());
    return rows;
}

}  // namespace

TEST(DialogServerBroadcast, ListsTheServersAndTheSearchTextNarrowsThem)
{
    TestServer ts(answersOfTheNetwork);
    CDialogServerBroadcast dialog(towards(ts.server().discoveryPort()));
    dialog.showWindow();
    EXPECT_EQ(dialog.window()->windowTitle(), StringCustom::newWithResourceKey(QStringLiteral("IDD_SERVER_BROADCAST")));
    ASSERT_TRUE(waitFor([&] { return rowsOf(dialog.serverList()) == kListed; }));
    EXPECT_GE(dialog.serverList()->columnWidth(0), CServerBroadcastList::kNameColumnWidth);
    // The longest name a server can send shows whole.
    const QFontMetrics metrics(dialog.serverList()->font());
    EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(kThirtyOne)) + 8, dialog.serverList()->columnWidth(0));

    QTest::keyClicks(dialog.searchField(), QStringLiteral("HOST"));
    EXPECT_EQ(rowsOf(dialog.serverList()), (QStringList{QStringLiteral("Host-2"), QStringLiteral("mailhost")}));
    EXPECT_EQ(names(dialog.displayEntries()), rowsOf(dialog.serverList()));
    dialog.searchField()->clear();
    EXPECT_EQ(rowsOf(dialog.serverList()), kListed);

    // A picture to look at: the whole list, then narrowed.
    QApplication::processEvents();
    const QImage all = dialog.window()->grab().toImage();
    QTest::keyClicks(dialog.searchField(), QStringLiteral("ho"));
    QApplication::processEvents();
    const QImage narrowed = dialog.window()->grab().toImage();
    QImage both(all.width() * 2 + 30, all.height() + 20, QImage::Format_ARGB32_Premultiplied);
    both.fill(QColor(90, 90, 90));
    {
        QPainter p(&both);
        p.drawImage(10, 10, all);
        p.drawImage(all.width() + 20, 10, narrowed);
    }
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(both.save(qorvelArtefactDir() + QStringLiteral("/server_broadcast_dialog.png")));
    dialog.closeWindow();
}

TEST(DialogServerBroadcast, ATextTypedBeforeTheAnswersAppliesToThem)
{
    TestServer ts(answersOfTheNetwork);
    CDialogServerBroadcast dialog(towards(ts.server().discoveryPort()));
    QTest::keyClicks(dialog.searchField(), QStringLiteral("host"));
    ASSERT_TRUE(waitFor([&] { return dialog.allServerEntries().size() == kListed.size(); }));
    EXPECT_EQ(rowsOf(dialog.serverList()), (QStringList{QStringLiteral("Host-2"), QStringLiteral("mailhost")}));
}

TEST(DialogServerBroadcast, DoubleClickingARowAcceptsWithThatServer)
{
    TestServer ts(answersOfTheNetwork);
    CDialogServerBroadcast dialog(towards(ts.server().discoveryPort()));
    ModalLoop::answerNextWith([&](QWidget*) {
        ASSERT_TRUE(waitFor([&] { return rowsOf(dialog.serverList()) == kListed; }));
        QTableView* list = dialog.serverList();
        const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(dialog.runModal(), DialogResult::OK);
    ASSERT_TRUE(dialog.selectedServer().has_value());
    EXPECT_EQ(dialog.selectedServer()->serverName(), kListed[2]);
}

TEST(DialogServerBroadcast, CancelEndsWithTwoAndNoRowMeansNoServer)
{
    TestServer ts(answersOfTheNetwork);
    CDialogServerBroadcast dialog(towards(ts.server().discoveryPort()));
    ModalLoop::answerNextWith([&](QWidget*) {
        ASSERT_TRUE(waitFor([&] { return !dialog.allServerEntries().isEmpty(); }));
        dialog.getButton(DialogFlag::Cancel)->click();
    });
    EXPECT_EQ(dialog.runModal(), DialogResult::Cancel);
    EXPECT_FALSE(dialog.selectedServer().has_value());
}

// ---- the search from the connect dialog -------------------------------------------------------------

namespace {

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// What the search dialog's window shows: its list, search field and the notice over the list.
struct SearchWindow
{
    CServerBroadcastList* list;
    QLineEdit* field;
    CEmptyListNotice* notice;
    explicit SearchWindow(QWidget* window)
        : list(window->findChild<CServerBroadcastList*>(QStringLiteral("serverList"))),
          field(window->findChild<QLineEdit*>(QStringLiteral("searchField"))),
          notice(window->findChild<CEmptyListNotice*>())
    {
    }
    bool found() const { return list && field && notice; }
    QString shownNotice() const { return notice->isShowing() ? notice->notice() : QString(); }
};

}  // namespace

TEST(ConnectDialogSearch, TheSearchButtonRunsTheSearchAndTheChosenServerTakesTheField)
{
    TestServer ts(answersOfTheNetwork);
    CDialogLogin login;
    login.setDiscoveryOptions(towards(ts.server().discoveryPort()));
    login.onDisplay();
    login.setServerName(QStringLiteral("typo"));
    login.setUserName(QStringLiteral("anna"));
    bool ran = false;
    ModalLoop::answerNextWith([&](QWidget* window) {
        const SearchWindow search(window);
        ASSERT_TRUE(search.found());
        ran = true;
        ASSERT_TRUE(waitFor([&] { return rowsOf(search.list) == kListed; }));
        // A text that hides every server says so; the notice goes once the text matches again.
        QTest::keyClicks(search.field, QStringLiteral("zzz"));
        EXPECT_EQ(search.shownNotice(), text("IDS_SERVER_SEARCH_NO_MATCH"));
        search.field->clear();
        EXPECT_TRUE(search.shownNotice().isEmpty());
        // A double click accepts with the row's server.
        const QPoint at = search.list->visualRect(search.list->model()->index(5, 0)).center();
        QTest::mouseClick(search.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(search.list->viewport(), Qt::LeftButton, {}, at);
    });
    QTest::mouseClick(login.serverBroadcast(), Qt::LeftButton);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(ModalLoop::clearAnswers());
    EXPECT_EQ(login.getServerName(), QStringLiteral("mailhost"));
    EXPECT_TRUE(login.getUserName().isEmpty());
}

TEST(ConnectDialogSearch, ASearchWithoutAnswersSaysSoAndCancelKeepsTheFields)
{
    CDialogLogin login;
    login.setDiscoveryOptions(towards(silentPort()));
    login.onDisplay();
    login.setServerName(QStringLiteral("mine"));
    login.setUserName(QStringLiteral("anna"));
    QString whileRunning, afterwards;
    ModalLoop::answerNextWith([&](QWidget* window) {
        const SearchWindow search(window);
        ASSERT_TRUE(search.found());
        whileRunning = search.shownNotice();
        EXPECT_TRUE(waitFor([&] { return search.shownNotice() == text("IDS_SERVER_SEARCH_NOTHING"); }, 5000));
        afterwards = search.shownNotice();
        QTest::keyClick(search.field, Qt::Key_Escape);
    });
    QTest::mouseClick(login.serverBroadcast(), Qt::LeftButton);
    EXPECT_EQ(whileRunning, text("IDS_SERVER_SEARCH_RUNNING"));
    EXPECT_EQ(afterwards, text("IDS_SERVER_SEARCH_NOTHING"));
    EXPECT_EQ(login.getServerName(), QStringLiteral("mine"));
    EXPECT_EQ(login.getUserName(), QStringLiteral("anna"));
}
