// The screenshot window with a capture the test finishes by hand: a picture starts exactly one new
// message, a cancelled capture starts again, Escape over the screen ends the tool, the icons tell
// what they do, a failing one stops and tells the user, and the toolbar
// switches the mode, shows the main window, takes the whole screen or loads a picture file.
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using Status = ScreenCaptureResult::Status;

// Takes what the dialog asks for; the test ends each capture.
struct FakeCapture : IScreenCapture
{
    // One request as the dialog made it. The widget is held by a QPointer, so a record that
    // outlives the dialog's window reads as null and does not dangle.
    struct Start
    {
        Mode mode;
        QString path;
        QPointer<QWidget> keepClear;
    };
    // Grows with each start and is not cleared by finish or cancel, so its size tells how many
    // captures the dialog has asked for so far.
    std::vector<Start> starts;
    // The dialog's callback, set exactly while a capture runs; running() relies on this.
    Done pending;
    int cancels = 0;

    void start(Mode mode, const QString& path, QWidget* keepClear, Done done) override
    {
        starts.push_back({mode, path, keepClear});
        pending = std::move(done);
    }
    // Drops the callback without calling it, so the dialog hears nothing more from a capture it
    // cancelled itself.
    void cancel() override
    {
        ++cancels;
        pending = nullptr;
    }
    bool running() const { return bool(pending); }
    // A picture is written to the path first for a capture that took one.
    void finish(Status status, const QPoint& cursor, const QString& errorKey = QString())
    {
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(running());
        if (status == Status::Taken) {
            // The dialog expects the file to be there when it hears of a taken picture, so it is
            // saved to the latest requested path before the callback runs.
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(starts.back().path, "PNG"));
        }
        ScreenCaptureResult result;
        result.status = status;
        result.cursor = cursor;
        result.errorKey = errorKey;
        // Empties pending before the callback is called. The dialog may call start from inside it,
        // as it does after a cancelled capture, and clearing afterwards would wipe out the
        // callback of that new capture.
        std::exchange(pending, nullptr)(result);
    }
};

// Messages 9 (with their parameter) and 5 (for the dialog) on the bus.
struct Bus
{
    QObject context;
    std::vector<int> newMessages;
    int finished = 0;
    // The dialog whose end is counted. It is null until open() sets it, and the handler checks for
    // that, since otherwise a message without an object would compare equal to it.
    QPointer<QObject> dialog;

    Bus()
    {
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [this](const BusNotification& n) {
            if (n.message() == JixMessage::NewMessageScreenshot)
                newMessages.push_back(n.parameter().toInt());
            if (n.message() == JixMessage::WindowFinished && dialog && n.parameterObject() == dialog)
                ++finished;
        });
    }
};

// Members are destroyed in reverse order, so the dialog goes before the main window it was given
// and before the profile folder. Keep that order when adding members.
struct ScreenshotDialog : ::testing::Test
{
    ProfileHome home;
    QWidget mainWindow;
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::unique_ptr<CDialogScreenshot> dialog;
    Bus bus;

    void SetUp() override
    {
        // The main window has to be visible at the start, or the tests could not see the dialog
        // hide it and bring it back.
        mainWindow.resize(400, 300);
        mainWindow.show();
    }
    void TearDown() override { ModalLoop::clearAnswers(); }

    // The bus learns of the dialog before the window shows, so an end announced at any time after
    // that is counted.
    void open()
    {
        dialog = std::make_unique<CDialogScreenshot>(capture, &mainWindow);
        bus.dialog = dialog.get();
        dialog->showWindow();
    }
    // The dialog judges a taken picture by where the cursor was. This point lies 60 pixels beyond
    // the window's lower right corner, so a picture finished there counts; one finished at the
    // window's centre is dropped in rectangle mode.
    QPoint outsideTheDialog() const { return dialog->window()->frameGeometry().bottomRight() + QPoint(60, 60); }
    QPoint overTheDialog() const { return dialog->window()->frameGeometry().center(); }
    // The toolbar's buttons carry their item identifier as object name. The result is null when
    // there is no such item.
    QAbstractButton* item(const char* identifier) const
    {
        return dialog->window()->findChild<QAbstractButton*>(QString::fromLatin1(identifier));
    }
};

// The parameter of the message is the profile's screenshot type, or 0 when the profile has none.
// The case without a value has to come first, because the value written for the second case stays
// in the profile for the rest of the test.
TEST_F(ScreenshotDialog, APictureStartsOneNewMessageOfTheProfilesKind)
{
    const struct
    {
        const char* what;
        int stored;  // -1: nothing in the profile
        int parameter;
    } cases[] = {{"no profile value", -1, 0}, {"attached", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored >= 0)
            WriteProfileInt32("Settings\\MultiMedia", "ScreenShotType", c.stored);
        // A new capture for each round lets the count of starts begin at zero again.
        capture = std::make_shared<FakeCapture>();
        bus.newMessages.clear();
        bus.finished = 0;
        open();
        EXPECT_FALSE(mainWindow.isVisible());
        ASSERT_EQ(capture->starts.size(), 1u);
        EXPECT_EQ(capture->starts[0].mode, IScreenCapture::Mode::Rectangle);
        EXPECT_EQ(capture->starts[0].keepClear, dialog->window());
        const QFileInfo picture(capture->starts[0].path);
        // The pattern allows a second hyphen because the number in the name may be negative: both
        // screenshot-12.png and screenshot--12.png match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^screenshot--?\\d+\\.png$")).match(picture.fileName()).hasMatch())
            << picture.fileName().toStdString();
        // Qt keeps the permissions of owner, user, group and others in one hex digit each, so
        // 0x0077 picks out group and others. A folder with 0x7700 gives 0 and passes, one with
        // 0x7755 gives 0x55 and fails.
        EXPECT_EQ(QFileInfo(picture.path()).permissions() & 0x0077, 0) << "the folder is the user's own";
        EXPECT_EQ(ScreenshotGetCurrentFile(), picture.filePath());
        EXPECT_EQ(ScreenshotGetCurrentFileName(), picture.fileName());
        // Shown again while it shows: nothing happens.
        dialog->showWindow();
        EXPECT_EQ(capture->starts.size(), 1u);

        capture->finish(Status::Taken, outsideTheDialog());
        ASSERT_TRUE(waitFor([&] { return !bus.newMessages.empty(); }));
        EXPECT_EQ(bus.newMessages, std::vector<int>{c.parameter});
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_FALSE(dialog->window()->isVisible());
        EXPECT_TRUE(QFile::exists(ScreenshotGetCurrentFile()));
        // The end of the dialog comes later than the message. The counts are compared again after
        // it, so a second message or a new capture started on the way out would show.
        ASSERT_TRUE(waitFor([&] { return bus.finished == 1; }, 3000));
        EXPECT_EQ(bus.newMessages.size(), 1u);
        EXPECT_EQ(capture->starts.size(), 1u);
    }
}

// After a cancelled capture the dialog starts the next one at once and with the same path. After a
// picture taken over its own window it deletes the file and waits, because the user is still on
// the toolbar, until the pointer leaves the window.
TEST_F(ScreenshotDialog, ACancelledCaptureStartsAgainAndAPictureOverTheDialogIsDropped)
{
    open();
    const QString path = capture->starts[0].path;
    capture->finish(Status::Cancelled, outsideTheDialog());
    // The new start happens inside finish, so no waiting is needed here.
    ASSERT_EQ(capture->starts.size(), 2u);
    EXPECT_EQ(capture->starts[1].path, path);

    capture->finish(Status::Taken, overTheDialog());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(capture->starts.size(), 2u);
    // Leaving the window starts the capture again.
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the count can be compared right away.
    QApplication::sendEvent(dialog->window(), &leave);
    ASSERT_EQ(capture->starts.size(), 3u);
    EXPECT_EQ(capture->starts[2].path, path);
    QApplication::sendEvent(dialog->window(), &leave);
    EXPECT_EQ(capture->starts.size(), 3u) << "one capture at a time";

    // Escape closes the window, ends the capture and brings the main window back.
    QTest::keyClick(dialog->window(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_FALSE(capture->running());
    EXPECT_FALSE(CDialogScreenshot::isCaptureRunning());
    EXPECT_TRUE(mainWindow.isVisible());
    // A leave event that reaches the closed window must not bring the capture back.
    QApplication::sendEvent(dialog->window(), &leave);
    EXPECT_EQ(capture->starts.size(), 3u);
    // Gives a message that was only queued the time to arrive; without the wait an empty list
    // would prove little.
    spinFor(50);
    EXPECT_TRUE(bus.newMessages.empty());
}

// The counterpart of the cancelled capture: with the cursor in the same place, Left closes the
// window and shows the main window again, and no second capture starts.
TEST_F(ScreenshotDialog, EscapeOverTheScreenEndsTheToolAndBringsTheProgramBack)
{
    open();
    ASSERT_FALSE(mainWindow.isVisible());
    capture->finish(Status::Left, outsideTheDialog());
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_FALSE(CDialogScreenshot::isCaptureRunning());
    EXPECT_TRUE(waitFor([&] { return bus.finished == 1; }, 3000));
    // Leaving the closed window starts nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dialog->window(), &leave);
    spinFor(50);
    EXPECT_EQ(capture->starts.size(), 1u);
    EXPECT_TRUE(bus.newMessages.empty());
}

// Qt shows tooltips only in the active window unless a widget asks for more, and here the
// selection is active, not the toolbar's window. The test sets up just that state and then waits
// for the tips.
TEST_F(ScreenshotDialog, TheIconsTellWhatTheyDoWhileTheSelectionHasTheFocus)
{
    open();
    // The selection over the screen is the active window while the user picks an icon.
    QWidget selection;
    selection.resize(200, 100);
    selection.show();
    selection.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&selection));
    // Makes sure of the precondition: with the dialog active the tips would appear anyway and the
    // test would show nothing.
    ASSERT_FALSE(dialog->window()->isActiveWindow());
    const struct
    {
        const char* item;
        const char* key;
    } icons[] = {
        {"TOOLBAR_SCREENSHOTS_LUMIDESK", "IDS_SCREENSHOT_LUMIDESK"},
        {"TOOLBAR_SCREENSHOTS_RECTANGLE", "IDS_SCREENSHOT_RECTANGLE"},
        {"TOOLBAR_SCREENSHOTS_LOADIMAGE", "IDS_SCREENSHOT_LOADIMAGE"},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.item);
        QAbstractButton* button = item(icon.item);
        ASSERT_NE(button, nullptr);
        // Takes the last icon's tip away first, so that the one found below belongs to this icon.
        QToolTip::hideText();
        QTest::mouseMove(button, button->rect().center());
        const QString wanted = StringCustom::newWithResourceKey(QString::fromLatin1(icon.key));
        ASSERT_FALSE(wanted.isEmpty());
        // A tooltip appears only after the style's delay, so its text is polled for up to three
        // seconds.
        EXPECT_TRUE(waitFor([&] { return QToolTip::isVisible() && QToolTip::text() == wanted; }, 3000))
            << QToolTip::text().toStdString();
    }
}

// Unlike a cancelled capture, a failed one is not tried again, since the same error would come up
// over and over. The dialog shows the text for the error key, closes and brings the main window
// back.
TEST_F(ScreenshotDialog, AFailingCaptureStopsAndTellsTheUser)
{
    open();
    QString told;
    // Registered before finish is called, because the message box opens and is answered inside
    // that call; the text is therefore already there when finish returns.
    ModalLoop::answerNextWith([&told](QWidget* box) {
        for (const QWidget* w : box->findChildren<QWidget*>())
            if (const auto* view = qobject_cast<const CMessageTextView*>(w))
                told = view->text();
        ModalLoop::stop(box, DialogResult::OK);
    });
    capture->finish(Status::Failed, outsideTheDialog(), QStringLiteral("IDS_SCREENSHOT_GRAB_FAILED"));
    EXPECT_EQ(told, StringCustom::newWithResourceKey(QStringLiteral("IDS_SCREENSHOT_GRAB_FAILED")));
    EXPECT_EQ(capture->starts.size(), 1u);
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_TRUE(mainWindow.isVisible());
    // Leaves time for a late restart or message before the counts are compared again.
    spinFor(50);
    EXPECT_EQ(capture->starts.size(), 1u);
    EXPECT_TRUE(bus.newMessages.empty());
}

TEST_F(ScreenshotDialog, TheToolbarSwitchesTheModeAndTheMainWindowAndTakesTheWholeScreen)
{
    open();
    EXPECT_EQ(dialog->window()->toolbar()->itemIdentifiers(),
              (QStringList{QStringLiteral("TOOLBAR_SCREENSHOTS_LUMIDESK"), QStringLiteral("TOOLBAR_SCREENSHOTS_WINDOW"),
                           QStringLiteral("TOOLBAR_SCREENSHOTS_RECTANGLE"), QStringLiteral("TOOLBAR_SCREENSHOTS_FULLSCREEN"),
                           QStringLiteral("TOOLBAR_SCREENSHOTS_LOADIMAGE")}));
    // The window is exactly as wide as its five items, so adding or removing an item changes this
    // number too.
    EXPECT_EQ(dialog->window()->width(), 5 * CDialogScreenshot::kItemWidth);

    // The steps build on each other, beginning with rectangle mode and a hidden main window. The
    // mode buttons exclude each other: type 0 is the window, 1 the rectangle. The LUMIDESK item
    // leaves the mode alone and toggles the main window, so its two clicks show it and hide it
    // again.
    const struct
    {
        const char* click;
        int selectionType;
        bool mainShown;
    } steps[] = {
        {"TOOLBAR_SCREENSHOTS_WINDOW", 0, false},
        {"TOOLBAR_SCREENSHOTS_RECTANGLE", 1, false},
        {"TOOLBAR_SCREENSHOTS_LUMIDESK", 1, true},
        {"TOOLBAR_SCREENSHOTS_LUMIDESK", 1, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.click);
        QTest::mouseClick(item(step.click), Qt::LeftButton);
        EXPECT_EQ(dialog->selectionType(), step.selectionType);
        EXPECT_EQ(item("TOOLBAR_SCREENSHOTS_RECTANGLE")->isChecked(), step.selectionType == 1);
        EXPECT_EQ(item("TOOLBAR_SCREENSHOTS_WINDOW")->isChecked(), step.selectionType == 0);
        EXPECT_EQ(item("TOOLBAR_SCREENSHOTS_LUMIDESK")->isChecked(), step.mainShown);
        EXPECT_EQ(mainWindow.isVisible(), step.mainShown);
        // A click on the window ends the capture; leaving it starts the capture again.
        EXPECT_FALSE(capture->running());
    }

    QTest::mouseClick(item("TOOLBAR_SCREENSHOTS_FULLSCREEN"), Qt::LeftButton);
    // The dialog hides itself before the whole screen is taken, so that its window is not in the
    // picture.
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_EQ(capture->starts.back().mode, IScreenCapture::Mode::FullScreen);
    EXPECT_EQ(capture->starts.back().path, ScreenshotGetCurrentFile());
    // The cursor is where the dialog was, which in rectangle mode would drop the picture. In full
    // screen mode it has to be kept.
    capture->finish(Status::Taken, overTheDialog());
    ASSERT_TRUE(waitFor([&] { return !bus.newMessages.empty(); }));
    EXPECT_TRUE(mainWindow.isVisible());
    // The window left the screen for the picture; the dialog still announces its end.
    EXPECT_TRUE(waitFor([&] { return bus.finished == 1; }, 3000));
    EXPECT_EQ(bus.newMessages.size(), 1u);
}

// A chosen file is used where it lies and under its own name, without the generated one. The first
// round closes the file panel without a choice, which must change nothing; the second goes on with
// the same dialog, so the order of the rounds matters.
TEST_F(ScreenshotDialog, ALoadedPictureKeepsItsOwnName)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("holiday.jpg"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photo, "JPG"));

    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        // Runs while the file panel is open. The answer is used up by one dialog, so each round
        // registers its own.
        ModalLoop::answerNextWith([photo, choose](QWidget* window) {
            auto* panel = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(panel, nullptr);
            if (!choose) {
                panel->reject();
                return;
            }
            // The name field inside Qt's own file dialog, found by the object name Qt gives it.
            // Return in that field accepts the path typed there.
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(photo);
            QTest::keyClick(name, Qt::Key_Return);
        });
        // Only the first round opens the dialog; it is still showing in the second.
        if (!dialog)
            open();
        // Kept from before the click, to see that a rejected panel leaves the generated name in
        // force.
        const QString generated = ScreenshotGetCurrentFileName();
        QTest::mouseClick(item("TOOLBAR_SCREENSHOTS_LOADIMAGE"), Qt::LeftButton);
        if (!choose) {
            spinFor(50);
            EXPECT_TRUE(bus.newMessages.empty());
            EXPECT_TRUE(dialog->window()->isVisible());
            EXPECT_EQ(ScreenshotGetCurrentFileName(), generated);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !bus.newMessages.empty(); }));
        // The current file is the user's photo itself, so the new message gets holiday.jpg with
        // its own extension, not a generated PNG name.
        EXPECT_EQ(ScreenshotGetCurrentFile(), photo);
        EXPECT_EQ(ScreenshotGetCurrentFileName(), QStringLiteral("holiday.jpg"));
        EXPECT_FALSE(dialog->window()->isVisible());
    }
}

}  // namespace
