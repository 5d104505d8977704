// The check that keeps server requests off the GUI thread, and what the session keeps so that the
// windows need not ask.
#include "AccountFixture.h"
#include "QVAPI/connection/GuiThreadRequests.h"
#include "QVAPI/connection/RequestPacket.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountEvents.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Runs the call as the program's continuations run: queued to the GUI thread's event loop.
void runAsAnEvent(const std::function<void()>& call)
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            call();
            ran = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return ran; }));
}

// How many failures the check reported while `body` ran (they are kept from the test itself).
int reportedFailures(const std::function<void()>& body)
{
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
    }
    int reported = 0;
    for (int i = 0; i < failures.size(); ++i)
        reported += std::string(failures.GetTestPartResult(i).message()).find("the GUI thread sent a request") != std::string::npos;
    return reported;
}

TEST(GuiThreadRequests, ARequestTheGuiThreadSendsWhileHandlingAnEventFailsTheTest)
{
    ASSERT_TRUE(GuiThreadRequests::enabled()) << "the test programs switch the check on";
    SessionServer s;
    ASSERT_TRUE(s.logon());
    TFWInfoRec info;
    const struct
    {
        const char* name;
        std::function<void()> body;
        int reported;
    } cases[] = {
        {"from an event of the GUI thread", [&] { runAsAnEvent([&] { s.account.getServerInfo(&info); }); }, 1},
        {"allowed in a scope", [&] { runAsAnEvent([&] {
             AllowGuiThreadRequests setUp;
             s.account.getServerInfo(&info);
         }); },
         0},
        {"from a worker thread", [&] { std::thread([&] { s.account.getServerInfo(&info); }).join(); }, 0},
        // A test's own set-up and checks between events.
        {"from the test's body", [&] { s.account.getServerInfo(&info); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportedFailures(c.body), c.reported);
    }
}

TEST(GuiThreadRequests, TheSessionKeepsTheUsersOwnAddressFromTheLogon)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    EXPECT_EQ(s.account.getUserMailAddress(), QStringLiteral("anna@qorvel.example"));
}

TEST(GuiThreadRequests, AFolderWatchedFromAnEventIsRegisteredByTheHubAndItsEventsArrive)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString in = s.makeFolder(QStringLiteral("in"));
    QObject main, view;
    s.account.events().start(&main);
    // As a folder switch does it: on the GUI thread, inside an event; the check reports any request.
    runAsAnEvent([&] { EXPECT_TRUE(s.account.events().registerFolder(in, &view)); });
    ASSERT_TRUE(waitFor([&] { return s.account.events().registrationsSettled(); }));
    s.addMail(in, QStringLiteral("Heard"));
    CApiNotificationEvent* heard = nullptr;
    ASSERT_TRUE(waitFor([&] { return (heard = s.account.events().copyNextEvent(&view)) != nullptr; }, 10000));
    EXPECT_EQ(heard->code(), 5);
    s.account.events().releaseEvent(heard);
    runAsAnEvent([&] { s.account.events().unregisterFolder(QString(), &view); });
    ASSERT_TRUE(waitFor([&] { return s.account.events().registrationsSettled(); }));
    s.account.events().stop();
}

}  // namespace
