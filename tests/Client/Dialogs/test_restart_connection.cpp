// The reconnect dialog: its progress bar runs round, it closes a fifth of a second after it is told
// the connection is back, and the main view's part shows it only for a connection that stays lost
// for three seconds (the development server refusing and then accepting the client again).
#include "AccountFixture.h"
#include "Client/Dialogs/DialogRestartConnection.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/RestartConnectionController.h"
#include "Common/Notification.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"

#include <QElapsedTimer>
#include <QProgressBar>

namespace {

// A test that fails early leaves no answer for the next one's dialogs.
struct RestartConnectionDialog : ::testing::Test
{
    void TearDown() override { ModalLoop::clearAnswers(); }
};

TEST_F(RestartConnectionDialog, TheProgressRunsRoundAndTheDialogClosesAFifthOfASecondAfterItIsTold)
{
    CDialogRestartConnection dialog;
    std::vector<int> values;
    QObject::connect(dialog.progress(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    QElapsedTimer clock;
    ModalLoop::answerNextWith([&](QWidget*) {
        // The bar one step before its end: the next ticks take it to 100, then back to 0.
        dialog.progress()->setValue(99);
        waitFor([&] { return values.size() >= 4; });
        // Told twice: the second only starts the fifth of a second again.
        dialog.closeOnNextTimeout();
        spinFor(100);
        clock.start();
        dialog.closeOnNextTimeout();
    });
    const int result = dialog.runModal();
    const qint64 closedAfter = clock.elapsed();

    EXPECT_EQ(result, ModalLoop::kAborted);
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 4), (std::vector<int>{99, 100, 0, 1}));
    EXPECT_GE(closedAfter, 180);
    EXPECT_LT(closedAfter, 1000);
    EXPECT_FALSE(dialog.window()->isVisible());
}

TEST_F(RestartConnectionDialog, CancelEndsItWithTwo)
{
    CDialogRestartConnection dialog;
    ModalLoop::answerNextWith([&](QWidget*) { dialog.getButton(DialogFlag::Cancel)->click(); });
    EXPECT_EQ(dialog.runModal(), DialogResult::Cancel);
}

// The main view's side: it watches a folder (the server sends events only to a client that watches
// one), pulls its own events and hands them on.
struct MainView
{
    CAccount& account;
    QObject view;
    QObject folderView;
    CRestartConnectionController controller;
    QElapsedTimer clock;
    std::vector<std::pair<int32_t, qint64>> heard;  // event code, when
    std::vector<std::pair<int, qint64>> ended;      // dialog result, when

    MainView(CAccount& a, const QString& folder) : account(a)
    {
        clock.start();
        NotificationCenter::defaultCenter().addObserver(kNotifyQvApiScan, &view, [this](const BusNotification& n) {
            if (n.parameterObject() != &account)
                return;
            while (CApiNotificationEvent* e = account.events().copyNextEvent(&view)) {
                heard.emplace_back(e->code(), clock.elapsed());
                controller.onServerEvent(e->code());
                account.events().releaseEvent(e);
            }
        });
        QObject::connect(&controller, &CRestartConnectionController::dialogEnded,
                         [this](int result) { ended.emplace_back(result, clock.elapsed()); });
        account.events().start(&view);
        EXPECT_TRUE(account.events().registerFolder(folder, &folderView));
        // The tests cut the connection next: the cut must meet their request, not the registration.
        EXPECT_TRUE(waitFor([this] { return account.events().registrationsSettled(); }));
    }
    ~MainView() { account.events().stop(); }

    qint64 heardAt(int32_t code) const
    {
        for (const auto& [c, at] : heard)
            if (c == code)
                return at;
        return -1;
    }
};

// Cuts the client off: the server refuses its next request and every logon until told otherwise.
void loseConnection(SessionServer& s)
{
    s.ts.drops().refuse(true);
    uint32_t counter = 0;
    s.account.files().getJobChgs(&counter);
}

TEST_F(RestartConnectionDialog, ShowsThreeSecondsAfterTheLossAndClosesOnceTheServerTakesTheClientBack)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Attempts at 0, 0.25, 0.75, 1.75 and 3.75 seconds after the loss.
    s.account.getApiAccount()->getConnection()->setReopenDelayMs(250);
    MainView main(s.account, s.makeFolder(QStringLiteral("in")));
    qint64 shownAt = -1;
    ModalLoop::answerNextWith([&](QWidget* window) {
        shownAt = main.clock.elapsed();
        EXPECT_EQ(main.controller.dialog()->window(), window);
        s.ts.drops().refuse(false);
    });
    loseConnection(s);
    ASSERT_TRUE(waitFor([&] { return !main.ended.empty(); }, 15000));

    const qint64 lostAt = main.heardAt(CRestartConnectionController::kEventConnectionLost);
    const qint64 backAt = main.heardAt(CRestartConnectionController::kEventConnectionBack);
    ASSERT_GE(lostAt, 0);
    ASSERT_GE(backAt, 0);
    EXPECT_GE(shownAt - lostAt, 2900);
    EXPECT_GT(backAt, shownAt);
    EXPECT_EQ(main.ended.front().first, ModalLoop::kAborted);
    EXPECT_GE(main.ended.front().second - backAt, 150);
    EXPECT_LT(main.ended.front().second - backAt, 1500);
    EXPECT_EQ(main.controller.dialog(), nullptr);
    // The session works again.
    EXPECT_TRUE(s.account.isConnected());
}

TEST_F(RestartConnectionDialog, AConnectionBackWithinThreeSecondsShowsNoDialog)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    s.account.getApiAccount()->getConnection()->setReopenDelayMs(10);
    MainView main(s.account, s.makeFolder(QStringLiteral("in")));
    int shown = 0;
    ModalLoop::answerNextWith([&](QWidget* window) {
        ++shown;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    s.ts.drops().watch(DevDropRule{1, {}, {}, DevDropRule::Moment::Before});
    uint32_t counter = 0;
    s.account.files().getJobChgs(&counter);
    ASSERT_TRUE(waitFor([&] { return main.heardAt(CRestartConnectionController::kEventConnectionBack) >= 0; }, 5000));
    spinFor(3300);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(main.ended.empty());
    EXPECT_TRUE(ModalLoop::clearAnswers());
    s.ts.drops().stop();
}

TEST_F(RestartConnectionDialog, TheOfferOfANewerClientEndsAShowingDialog)
{
    CRestartConnectionController controller;
    EXPECT_FALSE(controller.abortShowingDialog());
    int result = 0;
    QObject::connect(&controller, &CRestartConnectionController::dialogEnded, [&](int r) { result = r; });
    bool aborted = false;
    ModalLoop::answerNextWith([&](QWidget*) { aborted = controller.abortShowingDialog(); });
    controller.onServerEvent(CRestartConnectionController::kEventConnectionLost);
    ASSERT_TRUE(waitFor([&] { return result != 0; }, 6000));
    EXPECT_TRUE(aborted);
    EXPECT_EQ(result, ModalLoop::kAborted);
    EXPECT_FALSE(controller.abortShowingDialog());
}

}  // namespace
