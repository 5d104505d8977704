// The capture of the screen in the process: the File menu's command opens the screenshot window, a
// rectangle dragged over the still of the screen becomes the picture of a new message; Escape
// leaves the tool; a screen that cannot be read or a picture that cannot be written is a failure.
#include "Client/Application.h"
#include "Client/ApplicationCommands.h"
#include "Client/ApplicationDocuments.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Client/Dialogs/InstallCaptureDialogs.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/ScreenCapture.h"
#include "Client/Dialogs/ScreenSelectionOverlay.h"
#include "Common/Notification.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Status = ScreenCaptureResult::Status;

// Looks through the application's top-level windows because the test that starts the capture from
// the menu holds no capture object to ask. Hidden overlays are passed over, so null means that no
// selection is on the screen; the test uses this both to wait for the overlay and to see it gone.
CScreenSelectionOverlay* shownOverlay()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* overlay = qobject_cast<CScreenSelectionOverlay*>(w); overlay && overlay->isVisible())
            return overlay;
    return nullptr;
}

// Moves through the midpoint before reaching the end, so the overlay sees a press, two moves and a
// release as in a real drag. From (300, 200) to (420, 290) the stop on the way is (360, 245).
void drag(QWidget* on, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    QTest::mouseMove(on, (from + to) / 2);
    QTest::mouseMove(on, to);
    QTest::mouseRelease(on, Qt::LeftButton, {}, to);
}

// Runs the whole chain with the real capture: the menu command opens the dialog, the dialog puts
// the overlay on the screen, and the dragged rectangle is written to a file before the message on
// the bus asks for a new mail.
TEST(ScreenCapture, TheFileMenuCommandTurnsADraggedRectangleIntoANewMessage)
{
    ProfileHome home;
    CApplicationDelegate app;
    InstallCaptureDialogs(app);
    app.applicationWillFinishLaunching();
    ASSERT_TRUE(app.commands().isCommandAvailable(QStringLiteral("newFileNewScreenshot:")));
    QObject context;
    std::vector<int> messages;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& n) {
        if (n.message() == JixMessage::NewMessageScreenshot)
            messages.push_back(n.parameter().toInt());
    });

    app.commands().newFileNewScreenshot(nullptr);
    auto* dialog = qobject_cast<CDialogScreenshot*>(app.documents().findOpenDialogByClass(CDialogScreenshot::staticMetaObject));
    ASSERT_NE(dialog, nullptr);
    // Becomes null when the dialog is deleted, which is how the test sees the dialog go without
    // touching a dead object.
    const QPointer<CDialogScreenshot> alive(dialog);
    CScreenSelectionOverlay* overlay = nullptr;
    ASSERT_TRUE(waitFor([&] { return (overlay = shownOverlay()) != nullptr; }));
    // The screenshot window stays clickable through the selection window.
    const QRect window = dialog->window()->frameGeometry();
    // The mask is in the overlay's own coordinates, so its top-left corner is taken off the global
    // points. Where a widget's mask leaves a hole, mouse clicks go to the window below; 40 pixels
    // beyond the dialog's corner the overlay must take them again.
    EXPECT_FALSE(overlay->mask().contains(window.center() - overlay->geometry().topLeft()));
    EXPECT_TRUE(overlay->mask().contains(window.bottomRight() + QPoint(40, 40) - overlay->geometry().topLeft()));

    drag(overlay, QPoint(300, 200), QPoint(420, 290));
    ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<int>{0});
    // The picture has the size of the drag: 420 - 300 = 120 wide and 290 - 200 = 90 high. The size
    // is asked for first, then the read proves that the image data can be decoded.
    QImageReader reader(ScreenshotGetCurrentFile(), "png");
    EXPECT_EQ(reader.size(), QSize(120, 90));
    EXPECT_FALSE(reader.read().isNull());
    // The dialog goes once it announced its end.
    EXPECT_TRUE(waitFor([&] { return alive.isNull(); }, 3000));
    EXPECT_EQ(shownOverlay(), nullptr);
    // Both lines reset state reached through static calls, so that nothing from this test carries
    // over to a later one in the same process.
    CEditContactView::historyPreference() = {};
    ModalLoop::clearAnswers();
}

// The two ways out must stay apart, because the screenshot dialog closes on Left but starts a new
// capture on Cancelled. Neither may leave a file or an overlay behind.
TEST(ScreenCapture, EscapeLeavesAndAClickWithoutADragTakesNothing)
{
    QTemporaryDir dir;
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        CScreenGrabCapture capture;
        // Stays empty until the callback has run, so waiting for a value also proves that the
        // capture reported its end.
        std::optional<ScreenCaptureResult> result;
        const QString path = dir.filePath(QStringLiteral("cancelled.png"));
        capture.start(IScreenCapture::Mode::Rectangle, path, nullptr, [&](const ScreenCaptureResult& r) { result = r; });
        ASSERT_TRUE(waitFor([&] { return capture.overlay() && capture.overlay()->isVisible(); }));
        if (escape)
            QTest::keyClick(capture.overlay(), Qt::Key_Escape);
        else
            QTest::mouseClick(capture.overlay(), Qt::LeftButton, {}, QPoint(50, 50));
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, escape ? Status::Left : Status::Cancelled);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(capture.overlay(), nullptr);
    }
}

// The three cases share a path in a folder that does not exist. The unreadable screen still
// reports the grab error, so that failure is found before the file matters; only a readable screen
// gets as far as the save error.
TEST(ScreenCapture, AScreenThatCannotBeReadOrAPictureThatCannotBeWrittenIsAFailure)
{
    const struct
    {
        const char* what;
        bool readable;
        IScreenCapture::Mode mode;
        const char* errorKey;
    } cases[] = {
        {"unreadable screen, rectangle", false, IScreenCapture::Mode::Rectangle, "IDS_SCREENSHOT_GRAB_FAILED"},
        {"unreadable screen, whole screen", false, IScreenCapture::Mode::FullScreen, "IDS_SCREENSHOT_GRAB_FAILED"},
        {"unwritable file", true, IScreenCapture::Mode::FullScreen, "IDS_SCREENSHOT_SAVE_FAILED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool readable = c.readable;
        // Replaces the grabbing of the screen. A null pixmap stands for a screen that cannot be
        // read, a filled one of 64 by 48 for a good still.
        CScreenGrabCapture capture([readable](QScreen*) {
            QPixmap still;
            if (readable) {
                still = QPixmap(64, 48);
                still.fill(Qt::gray);
            }
            return still;
        });
        std::optional<ScreenCaptureResult> result;
        capture.start(c.mode, QStringLiteral("/nonexistent-folder/picture.png"), nullptr,
                      [&](const ScreenCaptureResult& r) { result = r; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(result->status, Status::Failed);
        EXPECT_EQ(result->errorKey, QString::fromLatin1(c.errorKey));
        // No selection may stay on the screen after a failure, in rectangle mode either.
        EXPECT_EQ(capture.overlay(), nullptr);
    }
}

}  // namespace
