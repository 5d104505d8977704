#pragma once
// The File menu's screenshot window: a small toolbar window at the top left of the screen that hides
// the client's main window and keeps a capture going until the user drags a rectangle, takes the
// whole screen or picks a picture file. The picture then starts a new message: internal message 9
// with the profile's "ScreenShotType" (0 the picture in the body, 1 attached). Pictures stay in a
// private folder of the user under a random name; a cancelled capture starts again, a failing one
// stops and tells the user.
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/ScreenCapture.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class CButtonBarController;

class CDialogScreenshot : public CDialogBase, public CToolbarDelegate
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogScreenshot");
    static inline const QString kToolbarLabel = QStringLiteral("TOOLBAR_SCREENSHOTS");
    static constexpr int kTagLumidesk = 2017;
    static constexpr int kTagWindow = 2018;
    static constexpr int kTagRectangle = 2019;
    static constexpr int kTagFullScreen = 2021;
    static constexpr int kTagLoadImage = 2022;
    // The window is this wide for every toolbar item.
    static constexpr int kItemWidth = 36;

    // The main window (not owned) is hidden while the dialog shows; null when there is none.
    CDialogScreenshot(std::shared_ptr<IScreenCapture> capture, QWidget* mainWindow);
    ~CDialogScreenshot() override;

    bool onDisplay() override;
    // Ends the dialog and starts the new message (once).
    bool onButtonOk() override;
    void abortModal(int code) override;
    void closeWindow() override;

    // Starts the capture unless one is running in the process.
    void startScreenCapture();
    static bool isCaptureRunning();

    // The toolbar buttons, and those with the same tags of a button bar, show the mode and whether
    // the main window shows.
    void updateToolbar();
    void updateButtonBar(CButtonBarController* bar);

    // 1 rectangle mode, 0 window mode.
    int32_t selectionType() const { return m_nSelectionType; }
    int32_t output() const { return m_nOutput; }
    bool isLumidesk() const { return m_fLumidesk; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;
    QAction* itemForItemIdentifier(CToolbar* toolbar, const QString& identifier, bool willBeInserted) override;

public Q_SLOTS:
    // A toolbar button; its tag chooses.
    void onToolBar(QObject* sender);

private:
    CDialogScreenshot(CDialogBaseView* view, std::shared_ptr<IScreenCapture> capture, QWidget* mainWindow);
    static CDialogBaseView* makeView();
    void initializeToolbarItems();
    void initializeToolbar();
    void stopScreenCapture();
    void captureDone(const ScreenCaptureResult& result);
    void takeFullScreen();
    void loadImage();
    // Tells the user why no picture could be taken, and ends the dialog.
    void failCapture(const QString& key);
    void finishLater();
    void setMainWindowVisible(bool visible);

    std::shared_ptr<IScreenCapture> m_Capture;
    QPointer<QWidget> m_MainWindow;
    int32_t m_nSelectionType = 1;
    int32_t m_nOutput = 0;
    bool m_fLumidesk = false;
    bool m_Capturing = false;    // this dialog's capture is the one running
    bool m_OrderedOut = false;   // hidden for a picture of the whole screen
    bool m_Ended = false;
    bool m_MessagePosted = false;
};

// The picture of the last screenshot and the name under which it is attached; main thread.
QString ScreenshotGetCurrentFile();
QString ScreenshotGetCurrentFileName();
