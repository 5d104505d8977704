// The main view while its session changes server: what the old server still answers is dropped, and
// the view shows the new server's folders.
#include "MainViewFixture.h"
#include "QVAPI/connection/Operations.h"

#include <QElapsedTimer>

#include <condition_variable>

namespace {

// Holds the server's list-row answers until opened (at the latest after 10 s).
struct RowGate
{
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    std::atomic<int> held{0};

    static std::shared_ptr<RowGate> install(DevServer& server)
    {
        auto gate = std::make_shared<RowGate>();
        const DevServer::Handler real = server.handlerFor(op::ShowRecInfo);
        server.registerHandler(op::ShowRecInfo, [gate, real](DevSession& session, TRequestPacket& request) {
            ++gate->held;
            {
                std::unique_lock lk(gate->lock);
                gate->wake.wait_for(lk, std::chrono::seconds(10), [&] { return gate->open; });
            }
            real(session, request);
        });
        return gate;
    }
    void release()
    {
        {
            std::lock_guard lk(lock);
            open = true;
        }
        wake.notify_all();
    }
};

}  // namespace

TEST(MainViewSession, AChangeOfServerWhileTheWindowLoadsShowsTheNewServersList)
{
    MainViewFixture f;
    // The second server: the same user with an in-box of its own.
    SessionServer second;
    const QString secondIn = second.makeFolder(QStringLiteral("in"));
    constexpr int kSecondMails = 7;
    for (int i = 1; i <= kSecondMails; ++i)
        second.addMail(secondIn, QStringLiteral("Second server %1").arg(i));

    const auto gate = RowGate::install(f.s.ts.server());
    CMainClientView& view = f.build(2);
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(f.inbox()));
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }, 10000));

    // As the connect dialog does: logon on the other server, then the window anew.
    QElapsedTimer clock;
    clock.start();
    f.s.account.setServerPort(second.ts.port());
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(f.s.account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &quiet));
    EXPECT_LT(clock.elapsed(), 3000);
    gate->release();
    view.initializeContent();
    const QString in = f.s.account.specialArchive(SpecialArchive::InBox);
    ASSERT_EQ(in.compare(secondIn, Qt::CaseInsensitive), 0) << in.toStdString();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(in));
    EXPECT_TRUE(waitFor(
        [&] {
            return view.shownArchive().compare(in, Qt::CaseInsensitive) == 0 && f.shownList() &&
                   f.shownList()->getItemCount() == kSecondMails && !f.tree().isBusy();
        },
        10000));
    // What the first server answered late changed nothing.
    spinFor(300);
    ASSERT_TRUE(f.shownList());
    EXPECT_EQ(f.shownList()->getItemCount(), kSecondMails);
}
