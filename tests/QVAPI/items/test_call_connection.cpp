/*
 * Checks how a connect call picks its own number, passes two dialogs and ends up as a sent job. A
 * fake session stands in for the dialogs and the stored number, so each table row scripts the
 * answers and then reads back the counters and the stored value. The number choice is tested alone
 * first, then the paths where a dialog ends the call. Last comes the full path, where the number
 * returned by AskEctConnect is handed to SendEctConnect and the received job is inspected.
 */
#include "MailSendFixture.h"
#include "QVAPI/items/CallConnection.h"

#include <gtest/gtest.h>

namespace {

struct FakeEctSession : IEctConnectSession
{
    // accountSetting is not part of the interface: the tests pass it to AskEctConnect as an
    // argument. entered is what the query dialog hands back.
    QString stored, accountSetting, entered;
    // 1 means the dialog was accepted; the cancel cases use 2 for the query and 0 for dialling.
    int queryResult = 1, dialingResult = 1;
    int queries = 0, dialings = 0;
    QString dialled;

    QString ectFrom() const override { return stored; }
    void setEctFrom(const QString& number) override { stored = number; }
    int queryEctFrom(QString& number) override
    {
        ++queries;
        // The number is filled in even when the result reports a cancel, so a caller that ignored
        // the result would go on with 555.
        number = entered;
        return queryResult;
    }
    int dialing(const QString& called) override
    {
        ++dialings;
        dialled = called;
        return dialingResult;
    }
};

TEST(CallConnection, ChooseEctFrom)
{
    struct Case
    {
        const char *stored, *setting, *expected;
    };
    // A leading "!" makes the setting win over the stored number: "111" with "!222" gives 222,
    // while plain "222" leaves 111 in place and only fills an empty one.
    const Case cases[] = {
        {"111", "!222", "222"}, {"", "!222", "222"}, {"111", "222", "111"},
        {"", "222", "222"},     {"111", "", "111"},  {"", "", ""},
        {"111", "!", ""},  // a forced empty setting leaves no number: the dialog asks
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseEctFrom(QString::fromLatin1(c.stored), QString::fromLatin1(c.setting)), QString::fromLatin1(c.expected))
            << c.stored << " / " << c.setting;
}

TEST(CallConnection, DialogsStopTheCall)
{
    struct Case
    {
        const char* what;
        const char *stored, *setting, *entered;
        int queryResult, dialingResult;
        int queries, dialings;
    };
    // A query that ends without a usable number must keep the dialling dialog from opening, hence
    // 1 query and 0 diallings. With 555 stored, the query is skipped and only dialling can stop
    // the call.
    const Case cases[] = {
        {"query cancelled", "", "", "555", 2, 1, 1, 0},
        {"query without number", "", "", "", 1, 1, 1, 0},
        {"dialling cancelled", "555", "", "", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEctSession session;
        session.stored = QString::fromLatin1(c.stored);
        session.accountSetting = QString::fromLatin1(c.setting);
        session.entered = QString::fromLatin1(c.entered);
        session.queryResult = c.queryResult;
        session.dialingResult = c.dialingResult;
        EXPECT_FALSE(AskEctConnect(session, session.accountSetting, QStringLiteral("0301234")).has_value());
        EXPECT_EQ(session.queries, c.queries);
        EXPECT_EQ(session.dialings, c.dialings);
        // A number typed into a cancelled query must not be kept.
        EXPECT_EQ(session.stored, QString::fromLatin1(c.stored));
    }
}

struct CallJobCase
{
    const char* what;
    const char *stored, *setting, *entered;
    const char* from;        // on the job's @@FROM line
    const char* storedAfter; // the application's number afterwards
    int queries;
};

TEST(CallConnection, JobIsSentAndDelivered)
{
    // Only a number asked for is written back to the session; one taken from the account setting,
    // forced or not, leaves the stored value as it was.
    const CallJobCase cases[] = {
        {"stored number", "0401111", "", "", "0401111", "0401111", 0},
        {"forced account number", "0401111", "!0402222", "", "0402222", "0401111", 0},
        {"account number when none stored", "", "0403333", "", "0403333", "", 0},
        {"asked for", "", "", "0404444", "0404444", "0404444", 1},
        // A line break in a stored number cannot start a command of its own.
        {"number with a line break", "0405\r\n@@PRIORITY 9", "", "", "0405@@PRIORITY 9", "0405\r\n@@PRIORITY 9", 0},
    };
    for (const CallJobCase& c : cases) {
        SCOPED_TRACE(c.what);
        MailSendSession s;
        FakeEctSession session;
        session.stored = QString::fromLatin1(c.stored);
        session.accountSetting = QString::fromLatin1(c.setting);
        session.entered = QString::fromLatin1(c.entered);

        const std::optional<QString> from = AskEctConnect(session, session.accountSetting, QStringLiteral("0891234"));
        // Must be an ASSERT, because *from below is undefined on an empty optional.
        ASSERT_TRUE(from.has_value());
        EXPECT_EQ(SendEctConnect(s.account, *from, QStringLiteral("0891234")), 0);
        EXPECT_EQ(session.queries, c.queries);
        EXPECT_EQ(session.dialings, 1);
        EXPECT_EQ(session.dialled, QStringLiteral("0891234"));
        EXPECT_EQ(session.stored, QString::fromLatin1(c.storedAfter));

        const std::vector<DevReceivedJob> jobs = s.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        const DevReceivedJob& job = jobs[0];
        EXPECT_FALSE(job.failed) << job.failure.toStdString();
        // Checks the raw text for order and line ends, which the single command checks below
        // cannot show.
        EXPECT_TRUE(job.content.contains("@@CONNECT\r\n@@FROM " + QByteArray(c.from) + "\r\n@@USERHOLD no\r\n"))
            << job.content.constData();
        EXPECT_TRUE(job.commands.contains("@@DATAFORMAT DIROV"));
        EXPECT_TRUE(job.commands.contains("@@CONNECT"));
        EXPECT_TRUE(job.commands.contains("@@FROM " + QByteArray(c.from)));
        EXPECT_TRUE(job.commands.contains("@@USERHOLD no"));
        // In the line break case this text still occurs inside the @@FROM line, so the check is
        // for a separate command.
        EXPECT_FALSE(job.commands.contains("@@PRIORITY 9"));
        // The called number travels as a DIrov number; the server files the sent job in the out-box.
        EXPECT_TRUE(job.commands.contains("@@NUMMER 0891234"));
        ASSERT_EQ(job.delivered.size(), 1u);
        EXPECT_EQ(job.delivered[0].place, DevDeliveredItem::Place::OutBox);
        EXPECT_EQ(job.delivered[0].userId, LoggedOnSession::kAnnaId);
    }
}

}  // namespace
