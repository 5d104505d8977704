// The main view while its session changes server: what the old server still answers is dropped, and
// the view shows the new server's folders.
#include "MainViewFixture.h"
#include "ServerGate.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/Foundation.h"
#include "Client/AccountRecords.h"

#include <QElapsedTimer>

TEST(MainViewSession, AChangeOfServerWhileTheWindowLoadsShowsTheNewServersList)
{
    MainViewFixture f;
    // The second server: the same user and demo data, and more mails in the in-box.
    SessionServer second;
    QString error;
    ASSERT_TRUE(makeDemoData(second.ts.server(), &error)) << qPrintable(error);
    CUIntArray numbers;
    const int demoMails = int(f.s.account.records().getArchiveRecNos(f.inbox(), numbers, CAccount::kItemType));
    constexpr int kMoreMails = 7;

    // The server's list-row answers wait until the gate opens.
    const auto gate = ServerGate::install(f.s.ts.server(), op::ShowRecInfo, false);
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
    for (int i = 1; i <= kMoreMails; ++i)
        second.addMail(in, QStringLiteral("Second server %1").arg(i));
    const int secondMails = demoMails + kMoreMails;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(in));
    EXPECT_TRUE(waitFor(
        [&] {
            return view.folders().shownArchive().compare(in, Qt::CaseInsensitive) == 0 && f.shownList() &&
                   f.shownList()->getItemCount() == secondMails && !f.tree().loading().isBusy();
        },
        10000));
    // What the first server answered late changed nothing.
    spinFor(300);
    ASSERT_TRUE(f.shownList());
    EXPECT_EQ(f.shownList()->getItemCount(), secondMails);
}
