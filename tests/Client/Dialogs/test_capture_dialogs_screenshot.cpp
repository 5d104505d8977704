// Pictures of the screenshot, call and reconnect dialogs and of the recipient field, for a person to
// look at (build/artefacts); each must show its controls.
#include "Common/Appearance.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/CustomControls/TextViewWithPlaceHolder.h"
#include "Client/Dialogs/DialogDialing.h"
#include "Client/Dialogs/DialogQueryEctFrom.h"
#include "Client/Dialogs/DialogRestartConnection.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "PictureChecks.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A capture that never ends, so that the window stays as it is shown.
struct IdleCapture : IScreenCapture
{
    // The completion callback is dropped without being called, so the dialog never learns of a
    // result and has no reason to close.
    void start(Mode, const QString&, QWidget*, Done) override {}
    void cancel() override {}
};

// Enough different colours that the picture cannot be blank or one flat fill.
bool looksDrawn(const QImage& image)
{
    // Every second pixel in both directions is enough to count colours and takes a quarter of the
    // work.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 12;
}

void save(const QImage& image, const char* name)
{
    // A failed check doesn't stop the function, so a picture that looks blank is still written and
    // can be looked at.
    EXPECT_TRUE(looksDrawn(image)) << name;
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name))) << name;
}

// The window of the next modal run as it shows, with the named controls drawn in it; the run then
// ends with Cancel.
QImage pictureOfNextRun(CDialogBase& dialog, const std::function<void()>& prepare, std::initializer_list<const char*> shown)
{
    // The picture is filled in by the queued answer while the dialog runs, and is complete once
    // the modal run below returns.
    QImage shot;
    ModalLoop::answerNextWith([&](QWidget* window) {
        // Values are set before the picture is taken, so they appear in it. An empty function
        // means there is nothing to set.
        if (prepare)
            prepare();
        // The window is grabbed before the run is stopped, since it has to be showing its
        // controls.
        shot = window->grab().toImage();
        for (const char* outlet : shown)
            expectDrawnIn(shot, window, outlet);
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    dialog.runModal();
    return shot;
}

struct ShellDialogPictures : ::testing::Test
{
    ProfileHome home;
    void SetUp() override { LoadLayoutInfo(); }
    // A test that fails early may leave an answer queued, which would otherwise end a dialog of
    // the next test.
    void TearDown() override { ModalLoop::clearAnswers(); }
};

TEST_F(ShellDialogPictures, ScreenshotDialog)
{
    QWidget mainWindow;
    CDialogScreenshot dialog(std::make_shared<IdleCapture>(), &mainWindow);
    // This dialog is shown without a modal run, so no answer is queued. The test waits for the
    // window and closes it itself.
    dialog.showWindow();
    ASSERT_TRUE(waitFor([&] { return dialog.window()->isVisible(); }));
    const QImage shot = dialog.window()->grab().toImage();
    // The width follows from the five items side by side, without any margin added.
    EXPECT_EQ(shot.width(), 5 * CDialogScreenshot::kItemWidth);
    save(shot, "screenshot_dialog.png");
    dialog.closeWindow();
}

TEST_F(ShellDialogPictures, CallDialogs)
{
    CDialogDialing dialling;
    dialling.setEctToNumber(QStringLiteral("+49 30 555 0199"));
    save(pictureOfNextRun(dialling, {}, {"mImageView", "mDialingLabel"}), "dialling_dialog.png");

    CDialogQueryEctFrom query;
    save(pictureOfNextRun(
             query, [&] { query.numberEdit()->setText(QStringLiteral("030 1234 567")); },
             {"mNumberLabel", "mNumberEdit"}),
         "query_number_dialog.png");
    // The run ended with Cancel, yet the field keeps its text, so the picture was taken with the
    // number in it.
    EXPECT_EQ(query.numberEdit()->text(), QStringLiteral("030 1234 567"));
}

TEST_F(ShellDialogPictures, ReconnectDialog)
{
    CDialogRestartConnection reconnect;
    // The progress is set by hand to 35, so the bar is partly filled in the picture.
    save(pictureOfNextRun(
             reconnect, [&] { reconnect.progress()->setValue(35); },
             {"mAttentionLabel", "mAttentionDescription", "mProgressLabel"}),
         "reconnect_dialog.png");
}

TEST_F(ShellDialogPictures, RecipientFieldAndChatInputLine)
{
    QWidget window;
    // Without its own white background the window would take the colours of the platform's theme
    // into the picture.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* column = new QVBoxLayout(&window);
    auto* field = new CEditContactView(&window);
    field->setFixedHeight(22);
    field->addContactsFromString(QStringLiteral("anna@qorvel.example; bernd@qorvel.example"));
    auto* input = new TextViewWithPlaceHolder(&window);
    input->setFixedHeight(48);
    column->addWidget(field);
    column->addWidget(input);
    window.resize(360, 100);
    window.show();
    const QImage shot = window.grab().toImage();
    // Both controls are checked one by one, because a colourful recipient field alone could make
    // the whole picture pass as drawn.
    expectDrawnIn(shot, &window, field, "recipient field");
    expectDrawnIn(shot, &window, input, "chat input line");
    save(shot, "recipient_field.png");
}

}  // namespace
