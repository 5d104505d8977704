// Dialogs wait for the server on their session worker: while a slowed server holds the answer the
// event loop runs and the dialog stays usable, the answer shows when it comes, and a dialog closed
// before it drops it.
#include "AccountFixture.h"
#include "ServerGate.h"
#include "Client/Dialogs/DialogCommentTextFile.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/SessionWorker.h"
#include "Common/Appearance.h"
#include "QVAPI/connection/Operations.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int kListFolder = 11;  // the system folder of the broadcast lists

// Anna logged on with a broadcast list named "slow.rnd", whose rights question the gate holds.
struct SlowListServer
{
    ProfileHome home;
    SessionServer s;
    std::shared_ptr<ServerGate> gate;
    QString path;

    SlowListServer()
    {
        LoadLayoutInfo();
        path = s.store().sysPath(kListFolder) + QStringLiteral("slow.rnd");
        const QString local = s.store().localPath(path).value_or(QString());
        QDir().mkpath(QFileInfo(local).path());
        QFile f(local);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; Langsam\r\nfax:030 9\r\n");
        f.close();
        EXPECT_TRUE(s.logon());
        gate = ServerGate::install(s.ts.server(), op::EffectiveRights);
    }
    ~SlowListServer()
    {
        gate->release();
        ModalLoop::clearAnswers();
    }

    std::unique_ptr<CDialogCommentTextFile> openList()
    {
        auto dialog = std::make_unique<CDialogCommentTextFile>(s.account);
        dialog->setFileName(path);
        dialog->setReadOnly(false);
        dialog->showWindow();
        return dialog;
    }
};

}  // namespace

TEST(DialogServerWaits, TheEventLoopRunsWhileTheServerIsSlowAndTheAnswerShowsWhenItComes)
{
    SlowListServer f;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);

    const auto dialog = f.openList();
    ASSERT_TRUE(waitFor([&] { return f.gate->held >= 1; }));
    const int before = ticks;
    spinFor(200);
    EXPECT_GT(ticks, before + 5) << "a timer fires while the server holds the answer";
    // The window stays usable; only what would write the file waits for it.
    QAbstractButton* ok = dialog->getButton(DialogFlag::OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(dialog->window()->isEnabled());
    EXPECT_TRUE(dialog->getButton(DialogFlag::Cancel)->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(dialog->textView()->isReadOnly());
    EXPECT_TRUE(dialog->textView()->toPlainText().isEmpty());

    f.gate->release();
    ASSERT_TRUE(waitFor([&] { return ok->isEnabled(); }));
    EXPECT_EQ(dialog->textView()->toPlainText(), QStringLiteral("; Langsam\nfax:030 9\n"));
    EXPECT_FALSE(dialog->readOnly());
    EXPECT_FALSE(dialog->textView()->isReadOnly());
    dialog->closeWindow();
}

TEST(DialogServerWaits, ADialogClosedBeforeTheAnswerGoesAtOnceAndDropsIt)
{
    SlowListServer f;
    auto dialog = f.openList();
    ASSERT_TRUE(waitFor([&] { return f.gate->held >= 1; }));
    QPointer<QPlainTextEdit> text = dialog->textView();
    QElapsedTimer clock;
    clock.start();
    dialog->closeWindow();
    dialog.reset();
    EXPECT_LT(clock.elapsed(), CSessionWorker::kStopMs + 1000);
    EXPECT_TRUE(text.isNull());
    // The late answer finds no dialog (a continuation that ran would touch freed widgets).
    f.gate->release();
    spinFor(300);
    // The session goes on: the next dialog reads the file.
    const auto next = f.openList();
    EXPECT_TRUE(waitFor([&] { return next->getButton(DialogFlag::OK)->isEnabled(); }));
    EXPECT_EQ(next->textView()->toPlainText(), QStringLiteral("; Langsam\nfax:030 9\n"));
    next->closeWindow();
}
