// Pictures of the whole main window, to look at: on the lightest and the darkest program surface, at a
// small and a large size, with a mail shown in the reading pane. Run offscreen they are drawn by the
// widgets; run under a real X server (QT_QPA_PLATFORM=xcb) they come from the screen's own window.
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/Categories/FontCustom.h"
#include "Client/ClientContentViews/InstallMessageList.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/InstallMainView.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientView.h"
#include "Common/Appearance.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

QImage shotOf(QWidget& window)
{
    // On a real display the window manager's frame and what the screen shows count too.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen* screen = window.screen())
            return screen->grabWindow(0, window.frameGeometry().x(), window.frameGeometry().y(),
                                      window.frameGeometry().width(), window.frameGeometry().height())
                .toImage();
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
    const QSize sizes[] = {QSize(600, 400), QSize(1440, 900)};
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
        CMainClientWindow* window = app->mainWindow();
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
        QTest::qWait(500);
        // The reading pane's text has the size of the lists' rows.
        const auto* body = view->findChild<QPlainTextEdit*>(QStringLiteral("previewText"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->font().pointSizeF(), FontCustom::bodyTextFont().pointSizeF());
        for (const QSize& size : sizes) {
            window->showNormal();
            window->resize(size);
            window->raise();
            QTest::qWait(400);
            const QImage shot = shotOf(*window);
            ASSERT_FALSE(shot.isNull());
            const QString dir = QStringLiteral(QORVEL_ARTEFACT_DIR);
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString name = QStringLiteral("%1/main_window_%2_%3_%4x%5.png")
                                     .arg(dir, QGuiApplication::platformName(), QString::fromLatin1(surface.name))
                                     .arg(size.width())
                                     .arg(size.height());
            EXPECT_TRUE(shot.save(name)) << name.toStdString();
            // The list's counter is never cut: its text fits its label, and the label the pane.
            const auto* counter = view->subViewGrid()->findChild<QLabel*>(QStringLiteral("selectionLabel"));
            ASSERT_NE(counter, nullptr);
            EXPECT_FALSE(counter->text().isEmpty());
            // (A window manager may keep the window larger than asked, with the reading pane beside the
            // list at its smallest: there the counter is elided, never cut.)
            if (window->width() == size.width())
                EXPECT_LE(counter->fontMetrics().horizontalAdvance(counter->text()), counter->width()) << qPrintable(counter->text());
            EXPECT_LE(counter->geometry().right(), view->subViewGrid()->width());
            // A small window takes room from the tree, not from the list and the reading pane.
            if (size.width() <= 600)
                EXPECT_LE(view->subViewNavigator()->width(), view->width() / 3) << view->subViewNavigator()->width();
        }
        app.reset();
        ModalLoop::clearAnswers();
    }
}
