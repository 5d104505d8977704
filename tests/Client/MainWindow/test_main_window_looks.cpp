// Pictures of the whole main window, to look at: on the lightest and the darkest program surface, at a
// small and a large size, with a mail shown in the reading pane. Run offscreen they are drawn by the
// widgets; run under a real X server (QT_QPA_PLATFORM=xcb) they come from the screen's own window.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationWindow.h"
#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/InstallMessageList.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/InstallMainView.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/News/MainClientSubViewTicker.h"
#include "Client/News/RSSItem.h"
#include "Client/News/RSSTickerBar.h"
#include "Common/Appearance.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QTextEdit>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

QImage shotOf(QWidget& window)
{
    // On a real display the window manager's frame and what the screen shows count too. The screen
    // keeps only what lies on it: a window larger than the screen (xvfb-run's is 1280x1024) would be
    // cut, and a screen of fewer colours changes the picture's colours.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QScreen* screen = window.screen();
        if (!screen)
            return {};
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(screen->geometry().contains(frame))
            << "the screen " << screen->geometry().width() << "x" << screen->geometry().height()
            << " does not hold the window; run Xvfb with -screen 0 1920x1200x24";
        EXPECT_GE(screen->depth(), 24);
        return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    }
    return window.grab().toImage();
}

}  // namespace

TEST(MainWindowLooks, LightestAndDarkestSurfaceSmallAndLarge)
{
    const struct
    {
        const char* name;
        uint16_t surface;
    } surfaces[] = {{"lightest", 3}, {"darkest", 0}};
    for (const auto& surface : surfaces) {
        SCOPED_TRACE(surface.name);
        ProfileHome home;
        SessionServer s;
        QString error;
        ASSERT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        SetSurfaceIndex(surface.surface);
        {
            ServerEntry p(QString(), QStringLiteral("127.0.0.1"), QString(), QStringLiteral("anna"),
                          QStringLiteral("s3cret"), 0, QDateTime(), true, 0, QString::number(s.ts.port()), false, true,
                          false, 0, 0, 0, 0, 0, QString());
            Settings::setLastServer(&p);
        }
        auto app = std::make_unique<CApplicationDelegate>();
        CServerBroadcastSearch::Options search;
        search.address = QStringLiteral("127.0.0.1");
        search.port = s.ts.server().discoveryPort();
        app->setDiscoveryOptions(search);
        app->setDiscoveryWaitMs(300);
        app->setDefaultServerPort(s.ts.port());
        InstallMessageList(*app);
        InstallMainView(*app);
        app->applicationWillFinishLaunching();
        ASSERT_TRUE(app->applicationDidFinishLaunching());
        EXPECT_EQ(GetSurfaceIndex(), surface.surface);
        CMainClientWindow* window = app->window().mainWindow();
        ASSERT_NE(window, nullptr);
        auto* view = dynamic_cast<CMainClientView*>(GetMainView());
        ASSERT_NE(view, nullptr);
        // The menu bar's titles stand off the surface it lies on.
        const auto* menuBar = window->findChild<QMenuBar*>();
        ASSERT_NE(menuBar, nullptr);
        const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
        EXPECT_GT(std::abs(luminance(menuBar->palette().color(QPalette::ButtonText)) -
                           luminance(menuBar->palette().color(QPalette::Window))),
                  0.35);
        CMessageGrid* list = view->subViewGrid()->messageList();
        ASSERT_TRUE(waitFor([&] { return list && list->getItemCount() > 0; }, 10000));
        list->selectRow(0);
        // The reading pane's text has the size of the lists' rows.
        auto* pane = dynamic_cast<CMessageViewPreview*>(view->subViewContent()->messagePreview());
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(waitFor([&] { return pane->isIdle() && pane->textContent(); }, 10000));
        const auto* body = pane->textContent()->view()->findChild<QTextEdit*>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->font().pointSizeF(), FontCustom::bodyTextFont().pointSizeF());
        // The news ticker shows the demo's feed items beside the mail, so that the pictures hold it filled.
        auto* ticker = dynamic_cast<CMainClientSubViewTicker*>(view->layout().ticker());
        ASSERT_NE(ticker, nullptr);
        const auto tickerTitles = [&] {
            QStringList titles;
            for (int row = 0; row < ticker->tickerBar()->itemCount(); ++row)
                titles << ticker->tickerBar()->copyItemAtIndex(row)->getTitle();
            return titles;
        };
        ASSERT_TRUE(waitFor([&] { return tickerTitles().contains(QStringLiteral("Compilers get faster again")); }, 10000))
            << qPrintable(tickerTitles().join(QLatin1String(", ")));
        EXPECT_TRUE(tickerTitles().contains(QStringLiteral("Ferry timetable changes next week")));
        // The small picture at the smallest size the window takes.
        for (const QSize& size : {window->minimumSize(), QSize(1440, 900)}) {
            window->showNormal();
            window->resize(size);
            window->raise();
            QTest::qWait(400);
            // Nothing inside holds the window larger than asked.
            EXPECT_EQ(window->size(), size);
            const QImage shot = shotOf(*window);
            ASSERT_FALSE(shot.isNull());
            const QString dir = qorvelArtefactDir();
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString name = QStringLiteral("%1/main_window_%2_%3_%4x%5.png")
                                     .arg(dir, QGuiApplication::platformName(), QString::fromLatin1(surface.name))
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(shot.save(name)) << name.toStdString();
            if (size.width() >= 1440) {
                // The ticker lies inside the window and shows rows.
                QWidget* strip = ticker->widget();
                EXPECT_TRUE(strip->isVisible());
                EXPECT_TRUE(window->rect().contains(QRect(strip->mapTo(window, QPoint()), strip->size())));
                EXPECT_GT(ticker->tickerBar()->visualRect(ticker->tickerBar()->model()->index(0, 0)).height(), 0);
            }
            // The list's counter is never cut: its text fits its label, and the label the pane.
            const auto* counter = view->subViewGrid()->findChild<QLabel*>(QStringLiteral("selectionLabel"));
            ASSERT_NE(counter, nullptr);
            EXPECT_FALSE(counter->text().isEmpty());
            // In a large window it is whole; in a small one it may be elided (drawn with "..."), never
            // cut by the reading pane.
            if (size.width() >= 1440) {
                EXPECT_LE(counter->fontMetrics().horizontalAdvance(counter->text()), counter->width()) << qPrintable(counter->text());
            }
            EXPECT_LE(counter->geometry().right(), view->subViewGrid()->width());
            // The reading pane's enabled Delete is drawn as firmly as Print, not pale as if disabled.
            if (size.width() >= 1440) {
                const auto button = [&](int tag) -> CButtonBarButton* {
                    for (auto* b : view->subViewContent()->findChildren<CButtonBarButton*>())
                        if (ViewCustom::tag(b) == tag && b->isVisible())
                            return b;
                    return nullptr;
                };
                // As the window draws it, over the bar's own background.
                const auto darkest = [&](QWidget* w) {
                    const QImage img = window->grab(QRect(w->mapTo(window, QPoint()), w->size())).toImage();
                    int d = 255;
                    for (int y = 0; y < img.height(); ++y)
                        for (int x = 0; x < img.width(); ++x)
                            d = std::min(d, qGray(img.pixel(x, y)));
                    return d;
                };
                CButtonBarButton* del = button(2004);
                CButtonBarButton* print = button(2007);
                ASSERT_NE(del, nullptr);
                ASSERT_NE(print, nullptr);
                EXPECT_TRUE(del->isEnabled());
                EXPECT_LE(darkest(del), darkest(print) + 8);
            }
            // A small window takes room from the tree, not from the list and the reading pane.
            if (size == window->minimumSize()) {
                EXPECT_LE(view->subViewNavigator()->width(), view->width() / 3) << view->subViewNavigator()->width();
            }
        }
        app.reset();
        ModalLoop::clearAnswers();
    }
}
