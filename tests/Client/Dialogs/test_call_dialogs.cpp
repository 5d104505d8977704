// Calls placed from the client against the development server: the dialling dialog confirms the call
// by itself after two seconds (and Escape cancels it), and the number of the user's own telephone is
// asked for when neither the client nor the server knows it.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Dialogs/DialogDialing.h"
#include "Client/Dialogs/DialogQueryEctFrom.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/EctConnectSession.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

const QString kCalled = QStringLiteral("0891234");

// Each instance brings its own profile home and server, so the jobs received and the numbers
// stored in one case do not show up in the next.
struct CallServer
{
    ProfileHome home;
    SessionServer s;

    CallServer()
    {
        for (int32_t user : {SessionServer::kAnnaId, SessionServer::kBerndId})
            for (const char* folder : {"in", "out"})
                EXPECT_TRUE(s.store().makeFolder(s.store().userFolder(user) + QString::fromLatin1(folder)));
    }
    // Queued answers belong to no particular test, so one left over would be taken by a later
    // dialog.
    ~CallServer() { ModalLoop::clearAnswers(); }

    std::vector<DevReceivedJob> jobs() { return s.ts.server().receivedJobs(); }

    // Places the call as the program does and waits for its end: nothing when a dialog stopped it.
    std::optional<int32_t> place(CApplicationDelegate* app)
    {
        // The end is tracked apart from the result, because a cancelled call also ends with an
        // empty result and could not be told from one still running.
        bool ended = false;
        std::optional<int32_t> result;
        DoEctConnect(s.account, app, kCalled, [&](std::optional<int32_t> sent) {
            ended = true;
            result = sent;
        });
        // The limit has to leave room for the two seconds of the dialling dialog and for the
        // sending after it.
        EXPECT_TRUE(waitFor([&] { return ended; }, 15000));
        return result;
    }
};

// What a dialling dialog showed, and how the test ended it.
struct Dialling
{
    QString shown;
    bool shownOnce = false;
};

void watchDialling(Dialling& seen, bool escape)
{
    ModalLoop::answerNextWith([&seen, escape](QWidget* window) {
        seen.shown = window->findChild<QLabel*>(QStringLiteral("mDialingLabel"))->text();
        seen.shownOnce = true;
        // Without Escape the handler leaves the window open, so the dialog has to end by its own
        // timer.
        if (escape)
            QTest::keyClick(window, Qt::Key_Escape);
    });
}

TEST(CallDialogs, TheDiallingDialogConfirmsTheCallAfterTwoSecondsAndEscapeCancelsIt)
{
    const struct
    {
        const char* what;
        bool escape;
        bool placed;
    } cases[] = {{"waited", false, true}, {"escape", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallServer call;
        ASSERT_TRUE(call.s.logon());
        // Without an application the server's number for Anna is used.
        Dialling seen;
        QElapsedTimer clock;
        // The clock starts when the dialog is up and not when the call is placed, so the time for
        // connecting doesn't count. The shared helper has no clock, hence this handler of its own.
        ModalLoop::answerNextWith([&seen, &clock, escape = c.escape](QWidget* window) {
            clock.start();
            seen.shown = window->findChild<QLabel*>(QStringLiteral("mDialingLabel"))->text();
            seen.shownOnce = true;
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
        });
        const std::optional<int32_t> result = call.place(nullptr);
        const qint64 took = clock.elapsed();

        EXPECT_TRUE(seen.shownOnce);
        EXPECT_EQ(seen.shown, QStringLiteral("Calling 0891234"));
        EXPECT_EQ(result.has_value(), c.placed);
        if (!c.placed) {
            // An end well before two seconds shows that Escape stopped the dialog and not its
            // timer.
            EXPECT_LT(took, 1500);
            // The short wait gives a job sent by mistake the time to arrive before the list is
            // found empty.
            spinFor(200);
            EXPECT_TRUE(call.jobs().empty());
            continue;
        }
        // The lower bound lies 100 ms under the two seconds, as timers and the clock don't agree
        // exactly. There is no upper bound, because the measured time includes the sending.
        EXPECT_GE(took, 1900);
        EXPECT_EQ(*result, 0);
        ASSERT_TRUE(waitFor([&] { return call.jobs().size() == 1; }));
        const DevReceivedJob job = call.jobs().front();
        // No number was asked for in this case, so the one in the job is the number the server
        // holds for Anna.
        EXPECT_TRUE(job.commands.contains("@@FROM +49 30 1234"));
        EXPECT_TRUE(job.commands.contains("@@NUMMER 0891234"));
    }
}

TEST(CallDialogs, TheDiallingDialogEndsWithOneOrTwo)
{
    ProfileHome home;
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        CDialogDialing dialog;
        dialog.setEctToNumber(kCalled);
        Dialling seen;
        watchDialling(seen, escape);
        // The dialog is run directly here, without a call. Waiting ends it with OK and Escape with
        // Cancel.
        EXPECT_EQ(dialog.runModal(), escape ? DialogResult::Cancel : DialogResult::OK);
        EXPECT_FALSE(dialog.window()->isVisible());
    }
}

TEST(CallDialogs, TheOwnNumberIsAskedForWhenNobodyKnowsIt)
{
    // An empty number confirmed with Return counts like a cancelled question: nothing is stored
    // and no call is placed.
    const struct
    {
        const char* what;
        const char* typed;
        bool ok;
        const char* stored;  // the client's number afterwards; a call was placed when not empty
    } cases[] = {
        {"a number", "0301 555", true, "0301 555"},
        {"cancelled", "0301 555", false, ""},
        {"no number", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CallServer call;
        CApplicationDelegate app;
        // Bernd has no number on the server.
        ASSERT_TRUE(call.s.logon(QStringLiteral("bernd")));
        const QString typed = QString::fromLatin1(c.typed);
        const bool ok = c.ok;
        // This answer is for the question about the number, which comes before the dialling
        // dialog. Answers are used in the order in which they are queued.
        ModalLoop::answerNextWith([typed, ok](QWidget* window) {
            auto* edit = window->findChild<QLineEdit*>(QStringLiteral("mNumberEdit"));
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        const bool placed = *c.stored != '\0';
        Dialling seen;
        // The dialling dialog gets an answer only where a call is expected. In the other cases the
        // flag stays false.
        if (placed)
            watchDialling(seen, false);
        const std::optional<int32_t> result = call.place(&app);
        EXPECT_EQ(result.has_value(), placed);
        EXPECT_EQ(seen.shownOnce, placed);
        // The number typed is kept in the preferences only when it was confirmed, so the cancelled
        // case leaves them empty although "0301 555" was typed.
        EXPECT_EQ(app.preferences().ectFrom(), QString::fromLatin1(c.stored));
        if (placed) {
            ASSERT_TRUE(waitFor([&] { return call.jobs().size() == 1; }));
            EXPECT_TRUE(call.jobs().front().commands.contains("@@FROM 0301 555"));
        } else {
            spinFor(100);
            EXPECT_TRUE(call.jobs().empty());
        }
    }
}

}  // namespace
