// The columns of the whole main window as the application builds them: the news ticker and the
// folder tree share the left area by a divider the user can drag, and a news item's pane gives the
// list and the reading pane back their widths when it closes.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationWindow.h"
#include "Client/ClientContentViews/InstallMessageList.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/InstallMainView.h"
#include "Client/MainViewPanes.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/MainClientSubViewLeftPane.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/MainWindow/SplitSubviews.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerEntry.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QSplitterHandle>
#include <QTest>

namespace {

// A news item's pane that closes as the real one does: by showing the folder again.
class ClosingHtmlPane : public QWidget, public IHtmlPane
{
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    void setDestination(const QString&, uint32_t, const std::shared_ptr<void>&) override {}
};

// The program started on the demo data, logged on as anna, with its main window shown.
struct RunningClient
{
    ProfileHome home;
    SessionServer s;
    std::unique_ptr<CApplicationDelegate> app;
    CMainClientWindow* window = nullptr;
    CMainClientView* view = nullptr;

    bool start()
    {
        QString error;
        if (!makeDemoData(s.ts.server(), &error))
            return false;
        ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QStringLiteral("anna"), QStringLiteral("s3cret"), 0,
                      QDateTime(), true, 0, QString::number(s.ts.port()), false, true, false, 0, 0, 0, 0, 0, QString());
        Settings::setLastServer(&p);
        app = std::make_unique<CApplicationDelegate>();
        CServerBroadcastSearch::Options search;
        search.address = QStringLiteral("127.0.0.1");
        search.port = s.ts.server().discoveryPort();
        app->setDiscoveryOptions(search);
        app->setDiscoveryWaitMs(300);
        app->setDefaultServerPort(s.ts.port());
        InstallMessageList(*app);
        InstallMainView(*app);
        MainViewPaneFactories::installed().htmlPane = [](QWidget* parent) { return new ClosingHtmlPane(parent); };
        app->applicationWillFinishLaunching();
        if (!app->applicationDidFinishLaunching())
            return false;
        window = app->window().mainWindow();
        view = dynamic_cast<CMainClientView*>(GetMainView());
        return window && view && view->layout().ticker();
    }
    ~RunningClient()
    {
        app.reset();
        MainViewPaneFactories::installed().htmlPane = nullptr;
        ModalLoop::clearAnswers();
    }
    void resize(QSize size)
    {
        window->showNormal();
        window->resize(size);
        QTest::qWait(300);
    }
    void keepPicture(const QString& name)
    {
        QDir().mkpath(qorvelArtefactDir());
        window->grab().save(qorvelArtefactDir() + QStringLiteral("/") + name);
    }
};

QList<int> widthsOf(const QList<QWidget*>& panes)
{
    QList<int> widths;
    for (QWidget* pane : panes)
        widths << pane->width();
    return widths;
}

}  // namespace

TEST(MainWindowColumns, TheTreeHasMostOfTheLeftAreaAndItsDividerMoves)
{
    RunningClient c;
    ASSERT_TRUE(c.start());
    QWidget* ticker = c.view->layout().ticker()->widget();
    QWidget* tree = c.view->subViewNavigator();
    CHorizontalSplitView* split = c.view->layout().leftArea()->splitView();
    for (const QSize size : {QSize(1080, 675), QSize(1440, 900)}) {
        SCOPED_TRACE(size.width());
        c.resize(size);
        ASSERT_TRUE(ticker->isVisible());
        ASSERT_TRUE(tree->isVisible());
        // The ticker is a strip above the tree, not the most of the column.
        EXPECT_GT(tree->height(), 2 * ticker->height()) << tree->height() << " " << ticker->height();
        EXPECT_LE(ticker->height(), split->height() / 3 + 1);
    }
    c.keepPicture(QStringLiteral("main_window_columns_1440x900.png"));

    // The user drags the divider between them down by 80 points, then back up by 120.
    const int divider = split->indexOf(tree);
    ASSERT_GT(divider, 0);
    QSplitterHandle* handle = split->handle(divider);
    ASSERT_TRUE(handle && handle->isVisible());
    const QPoint grip = handle->rect().center();
    for (const int by : {80, -120}) {
        SCOPED_TRACE(by);
        const int tickerBefore = ticker->height(), treeBefore = tree->height();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(0, by));
        // The handle has followed the pointer: the pointer is over its grip again.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip);
        EXPECT_NEAR(ticker->height(), tickerBefore + by, 2);
        EXPECT_NEAR(tree->height(), treeBefore - by, 2);
    }
}

TEST(MainWindowColumns, ClosingANewsItemGivesTheColumnsBackTheirWidths)
{
    RunningClient c;
    ASSERT_TRUE(c.start());
    c.resize(QSize(1440, 900));
    ASSERT_TRUE(waitFor([&] { return !c.view->folders().shownArchive().isEmpty(); }, 10000));
    const QList<QWidget*> panes = SplitSubviews(c.view->layout().mainSplitView());
    const QList<int> before = widthsOf(panes);
    c.view->layout().openRSSFeed(nullptr, QStringLiteral("https://news.example/item"));
    ASSERT_TRUE(c.view->layout().isInHtmlLayout());
    QTest::qWait(100);
    // Its close button shows the folder again.
    c.view->onViewRefresh();
    ASSERT_TRUE(waitFor([&] { return !c.view->layout().isInHtmlLayout(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(SplitSubviews(c.view->layout().mainSplitView()), panes);
    const QList<int> after = widthsOf(panes);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 2) << "pane " << i << ": " << panes[i]->objectName().toStdString();
    c.keepPicture(QStringLiteral("main_window_columns_after_news_item.png"));
}
