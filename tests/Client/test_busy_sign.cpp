// The busy pointer of the work the user waits for: it shows only once a wait lasts a moment, goes with
// the answer (before a question the answer asks), never shows for work in the background, and goes with
// the window whose worker hangs.
#include "AccountFixture.h"
#include "BusyPointer.h"
#include "Client/BusySign.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/SessionWorker.h"
#include "Toolkit/WaitFor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace {

bool busyPointer() { return BusySign::shown() && busyPointerShown(); }

// Work that lasts until the test lets it end (at the latest after 10 s).
std::function<int(CAccount&)> lastingWork(std::shared_ptr<std::atomic<bool>> go)
{
    return [go](CAccount&) {
        for (int i = 0; i < 10000 && !go->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 7;
    };
}

}  // namespace

TEST(BusySign, AWaitShowsAfterAMomentAndGoesWithTheAnswer)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CSessionWorker worker;
    worker.setSession(&s.account);
    auto go = std::make_shared<std::atomic<bool>>(false);
    int answer = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(worker.runAwaited<int>(0, lastingWork(go), [&answer](int v) { answer = v; }));
    ASSERT_TRUE(waitFor(busyPointer));
    EXPECT_GE(clock.elapsed(), BusySign::kDelayMs - 20) << "a short wait does not flicker";

    go->store(true);
    ASSERT_TRUE(waitFor([&] { return answer == 7; }));
    EXPECT_TRUE(waitFor([] { return !BusySign::shown(); }, 1000));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusySign, WorkInTheBackgroundNeverShows)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CSessionWorker worker;
    worker.setSession(&s.account);
    auto go = std::make_shared<std::atomic<bool>>(false);
    bool ever = false;
    int background = 0;
    ASSERT_TRUE(worker.run<int>(5, lastingWork(go), [&background](int v) { background = v; }));
    waitFor([&] {
        ever = ever || BusySign::shown();
        return false;
    }, BusySign::kDelayMs + 300);
    go->store(true);
    ASSERT_TRUE(waitFor([&] {
        ever = ever || BusySign::shown();
        return background == 7;
    }));
    EXPECT_FALSE(ever);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(BusySign, AWindowThatGoesWhileItsWorkHangsTakesTheSignWithIt)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    auto go = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<CSessionWorker>();
    worker->setSession(&s.account);
    bool answered = false;
    ASSERT_TRUE(worker->runAwaited<int>(0, lastingWork(go), [&answered](int) { answered = true; }));
    ASSERT_TRUE(waitFor(busyPointer));
    worker.reset();  // abandons the hanging piece after a while
    EXPECT_TRUE(waitFor([] { return !BusySign::shown(); }, 1000)) << "the sign stays while nobody waits";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    go->store(true);
    spinFor(100);
    EXPECT_FALSE(answered);
}

TEST(BusySign, AQuestionAskedWithTheAnswerIsNoWait)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    CSessionWorker worker;
    worker.setSession(&s.account);
    bool ever = false;
    bool asked = false;
    // The answer asks a question, which the user answers after a while; the sign is looked at from
    // the moment it would show for a wait begun with the work.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { ever = ever || BusySign::shown(); });
    ModalLoop::answerNextWith([&poll](QWidget* box) {
        QTimer::singleShot(BusySign::kDelayMs, box, [&poll] { poll.start(10); });
        QTimer::singleShot(BusySign::kDelayMs + 300, box, [box] { ModalLoop::stop(box, DialogResult::OK); });
    });
    ASSERT_TRUE(worker.runAwaited<int>(0, [](CAccount&) { return 1; }, [&](int) {
        PelquinMessageBox(nullptr, QStringLiteral("IDS_CHANGESSAVE"), 78);
        poll.stop();
        asked = true;
    }));
    ASSERT_TRUE(waitFor([&] { return asked; }));
    EXPECT_FALSE(ever) << "the pointer said busy while the program asked the user";
}
