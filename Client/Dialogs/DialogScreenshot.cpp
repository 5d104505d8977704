/*
 * Runs the screenshot tool: a small window with a toolbar, over which a region capture waits for
 * the user. onDisplay picks a file name and starts the capture; its result comes back to
 * captureDone, which finishes, fails, leaves or starts again. Full screen and loading a file are
 * other ways to the same end, onButtonOk, which posts one message for a new mail. The picture's
 * path and name live outside the dialog, and a flag shared by all dialogs allows one capture at a
 * time.
 */
#include "Client/Dialogs/DialogScreenshot.h"

#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/ScreenWindow.h"
#include "Common/Notification.h"
#include "Platform/PrivateFolder.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>

#include <atomic>

namespace {

constexpr const char* kProfileSection = "Settings\\MultiMedia";
constexpr const char* kProfileOutput = "ScreenShotType";
constexpr quint32 kErrorBox = MessageBoxFlag::IconError | DialogFlag::OK;
// Counted twice in the window's height: as the height of the view and as extra space added to it.
constexpr int kViewHeight = 2;

// The five items the window shows, in order; the table's other rows are never offered.
const QStringList kItems = {QStringLiteral("TOOLBAR_SCREENSHOTS_LUMIDESK"), QStringLiteral("TOOLBAR_SCREENSHOTS_WINDOW"),
                            QStringLiteral("TOOLBAR_SCREENSHOTS_RECTANGLE"),
                            QStringLiteral("TOOLBAR_SCREENSHOTS_FULLSCREEN"),
                            QStringLiteral("TOOLBAR_SCREENSHOTS_LOADIMAGE")};

// Claimed by an atomic exchange before a capture starts. Every way out of a capture has to clear
// it, or no later one could begin in this process.
std::atomic<bool> g_captureRunning{false};

// Path and name are kept apart because a loaded file stays where it is, outside the picture
// folder.
struct CurrentPicture
{
    QString path;  // g_strScreenshot
    QString name;  // g_ScreenshotFile
};

// Kept for the life of the process, so the getters below still answer after the dialog is gone.
CurrentPicture& currentPicture()
{
    static CurrentPicture picture;
    return picture;
}

// The user's own folder for the pictures of this run; null when it cannot be made.
PrivateFolder* pictureFolder()
{
    // Created once, on the first call. A failure is remembered too: later calls then return null
    // without another try.
    static const std::unique_ptr<PrivateFolder> folder =
        PrivateFolder::create(PrivateFolder::defaultRoot(), QStringLiteral("qorvel-screenshots-"));
    return folder.get();
}

// The open panel for a picture file; the empty text when the user cancelled.
QString chooseImageFile(QWidget* parent)
{
    QFileDialog panel(parent, StringCustom::newWithResourceKey(QStringLiteral("IDS_SCREENSHOT_LOADIMAGE")));
    panel.setObjectName(QStringLiteral("loadImagePanel"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(StringCustom::newWithResourceKey(QStringLiteral("IDS_SCREENSHOT_IMAGES"))
                        + QStringLiteral(" (*.jpg *.png *.tiff *.gif *.bmp)"));
    // Translates Qt's result into the codes of ModalLoop, which runs the panel here in place of
    // exec().
    QObject::connect(&panel, &QDialog::finished, &panel, [&panel](int result) {
        ModalLoop::stop(&panel, result == QDialog::Accepted ? DialogResult::OK : DialogResult::Cancel);
    });
    const int result = ModalLoop::run(&panel);
    panel.hide();
    const QStringList files = panel.selectedFiles();
    // The selection alone does not tell an accepted panel from a cancelled one, so the result is
    // checked first.
    return result == DialogResult::OK && !files.isEmpty() ? files.first() : QString();
}

}  // namespace

QString ScreenshotGetCurrentFile() { return currentPicture().path; }
QString ScreenshotGetCurrentFileName() { return currentPicture().name; }

CDialogBaseView* CDialogScreenshot::makeView()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, [] {
            auto* view = new CDialogBaseScreenShotView;
            view->resize(kItemWidth * int(kItems.size()), kViewHeight);
            return view;
        });
    return loadLayout(kLayout);
}

CDialogScreenshot::CDialogScreenshot(std::shared_ptr<IScreenCapture> capture, QWidget* mainWindow)
    : CDialogScreenshot(makeView(), std::move(capture), mainWindow)
{
}

// The view is made before this constructor runs, because its size determines the size of the
// window handed to the base class.
CDialogScreenshot::CDialogScreenshot(CDialogBaseView* view, std::shared_ptr<IScreenCapture> capture,
                                     QWidget* mainWindow)
    : CDialogBase(view, Setup{kLayout, 0, {}, DialogWindowFlag::Closable},
                  std::make_unique<CScreenWindow>(QRect(0, 0, view->width(), view->height() + kViewHeight))),
      m_Capture(std::move(capture)),
      m_MainWindow(mainWindow)
{
    // The cast holds because the initializer list above passed exactly this window type.
    auto* screenWindow = static_cast<CScreenWindow*>(window());
    screenWindow->setDialog(this);
    // Above the other windows, as a panel. The selection over the screen has the focus while the
    // pointer rests on the icons, so they tell what they do all the same.
    screenWindow->setWindowFlag(Qt::WindowStaysOnTopHint);
    screenWindow->setAttribute(Qt::WA_AlwaysShowToolTips);
    m_nOutput = GetProfileInt32(kProfileSection, kProfileOutput, 0);
    // The order matters: the toolbar gets its items through itemForItemIdentifier, which looks
    // them up in the window, and updateToolbar needs the finished buttons.
    initializeToolbarItems();
    initializeToolbar();
    updateToolbar();
}

CDialogScreenshot::~CDialogScreenshot()
{
    // Gives the shared flag back if this dialog still holds it.
    stopScreenCapture();
}

bool CDialogScreenshot::isCaptureRunning()
{
    return g_captureRunning.load();
}

// ---- toolbar ----------------------------------------------------------------------------------------

void CDialogScreenshot::initializeToolbarItems()
{
    InitializeToolbarItemsFromTable(window(), kToolbarLabel, this);
}

void CDialogScreenshot::initializeToolbar()
{
    CToolbar* toolbar = NewDialogToolbar(kToolbarLabel, this);
    toolbar->setShowsBaselineSeparator(false);
    window()->setToolbar(toolbar);
    // Computed after the toolbar is in place, from the items it really has, so each one gets
    // kItemWidth.
    const int width = kItemWidth * int(toolbar->items().size());
    window()->setFixedSize(width, toolbar->sizeHint().height() + view()->height() + kViewHeight);
    window()->update();
}

QStringList CDialogScreenshot::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return kItems;
}

QStringList CDialogScreenshot::toolbarAllowedItemIdentifiers(CToolbar*)
{
    return kItems;
}

QAction* CDialogScreenshot::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

void CDialogScreenshot::updateToolbar()
{
    const auto setState = [this](const QString& identifier, bool on) {
        // An item that is missing, or whose view is no button, is skipped.
        auto* item = qobject_cast<CToolbarItem*>(window()->toolbarItem(identifier, false));
        if (auto* button = item ? qobject_cast<QAbstractButton*>(item->view()) : nullptr)
            button->setChecked(on);
    };
    // The indexes follow the order of kItems: 2 is the rectangle, 1 the window, 0 the main window
    // switch. Reordering that list means changing these lines.
    setState(kItems[2], m_nSelectionType == 1);
    setState(kItems[1], m_nSelectionType == 0);
    setState(kItems[0], m_fLumidesk);
}

void CDialogScreenshot::updateButtonBar(CButtonBarController* bar)
{
    if (!bar)
        return;
    // Shows the same state as updateToolbar, but finds the buttons by tag.
    const auto setState = [bar](int tag, bool on) {
        if (auto* button = qobject_cast<QAbstractButton*>(bar->buttonWithTag(tag)))
            button->setChecked(on);
    };
    setState(kTagRectangle, m_nSelectionType == 1);
    setState(kTagWindow, m_nSelectionType == 0);
    setState(kTagLumidesk, m_fLumidesk);
}

void CDialogScreenshot::onToolBar(QObject* sender)
{
    auto* control = qobject_cast<QWidget*>(sender);
    if (!control)
        return;
    // A click on the window ends the capture going on; leaving the window starts it again.
    stopScreenCapture();
    switch (ViewCustom::tag(control)) {
    case kTagLumidesk: {
        // A switch: a visible main window is hidden, a hidden one is shown.
        const bool visible = !(m_MainWindow && m_MainWindow->isVisible());
        setMainWindowVisible(visible);
        m_fLumidesk = visible;
        // Brings the tool's window back to the front after the main window has changed.
        window()->activateWindow();
        updateToolbar();
        break;
    }
    case kTagWindow:
        // Only the choice is stored here; the two types exclude each other because they share one
        // number.
        m_nSelectionType = 0;
        updateToolbar();
        break;
    case kTagRectangle:
        m_nSelectionType = 1;
        updateToolbar();
        break;
    case kTagFullScreen:
        takeFullScreen();
        break;
    case kTagLoadImage:
        loadImage();
        break;
    default:
        updateToolbar();
        break;
    }
}

// ---- showing and ending -----------------------------------------------------------------------------

bool CDialogScreenshot::onDisplay()
{
    // Hidden before the tool appears, so that the program does not cover what the user wants to
    // capture.
    setMainWindowVisible(false);
    const bool shown = CDialogBase::onDisplay();
    // The top left corner of the screen's usable area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window()->move(screen->availableGeometry().topLeft());

    PrivateFolder* folder = pictureFolder();
    if (!folder) {
        // Once the window is up, so that ending the dialog closes it.
        QMetaObject::invokeMethod(
            this, [this] { failCapture(QStringLiteral("IDS_SCREENSHOT_SAVE_FAILED")); }, Qt::QueuedConnection);
        return shown;
    }
    // The cast to a signed type can give a negative number: 4294967291 becomes -5 and the name
    // "screenshot--5.png".
    const auto number = qint32(QRandomGenerator::global()->generate());
    CurrentPicture& picture = currentPicture();
    picture.name = QStringLiteral("screenshot-%1.png").arg(number);
    picture.path = folder->filePath(picture.name);
    // Comes after the path is set, because the capture is given that path when it starts.
    startScreenCapture();
    return shown;
}

bool CDialogScreenshot::onButtonOk()
{
    const bool ended = CDialogBase::onButtonOk();
    // One picture, one new message.
    if (!m_MessagePosted) {
        m_MessagePosted = true;
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::NewMessageScreenshot, int(m_nOutput));
    }
    return ended;
}

void CDialogScreenshot::finishLater()
{
    // Queued, so that the capture callback or toolbar handler calling this returns before the
    // dialog ends. Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, [this] { onButtonOk(); }, Qt::QueuedConnection);
}

void CDialogScreenshot::abortModal(int code)
{
    // Set before the capture is cancelled: a result that still arrives then stops early in
    // captureDone and cannot start a new capture.
    m_Ended = true;
    stopScreenCapture();
    CDialogBase::abortModal(code);
    setMainWindowVisible(true);
}

void CDialogScreenshot::closeWindow()
{
    m_Ended = true;
    stopScreenCapture();
    // A window hidden by takeFullScreen is not visible here, so the end is announced directly and
    // the flag is cleared to do it once.
    if (m_OrderedOut && !window()->isVisible()) {
        // Hidden for the picture of the whole screen: it is closed all the same, so that the dialog
        // announces its end.
        m_OrderedOut = false;
        windowWillClose();
    } else {
        CDialogBase::closeWindow();
    }
    // Whichever way the dialog closes, the main window hidden by onDisplay comes back.
    setMainWindowVisible(true);
}

void CDialogScreenshot::setMainWindowVisible(bool visible)
{
    if (m_MainWindow)
        m_MainWindow->setVisible(visible);
}

void CDialogScreenshot::failCapture(const QString& key)
{
    PelquinMessageBox(window(), key, kErrorBox);
    // Runs after the message box returns. Ending with Cancel does not go through onButtonOk, so no
    // new message is posted.
    endDialog(DialogResult::Cancel);
}

// ---- capture ----------------------------------------------------------------------------------------

void CDialogScreenshot::startScreenCapture()
{
    if (m_Ended || !m_Capture)
        return;
    bool idle = false;
    // Sets the flag only if it was false, in one step. When another capture holds it, this returns
    // with m_Capturing untouched, so a later stop does not cancel a foreign capture.
    if (!g_captureRunning.compare_exchange_strong(idle, true))
        return;
    m_Capturing = true;
    // Becomes null when the dialog is destroyed; the callback then does no more than release the
    // flag.
    const QPointer<CDialogScreenshot> self(this);
    m_Capture->start(IScreenCapture::Mode::Rectangle, currentPicture().path, window(),
                     [self](const ScreenCaptureResult& result) {
                         if (self)
                             self->captureDone(result);
                         else
                             g_captureRunning = false;
                     });
}

void CDialogScreenshot::stopScreenCapture()
{
    // Acts only for a capture this dialog started, which makes it harmless to call from several
    // places.
    if (!m_Capturing)
        return;
    // Cleared before cancel(), so a nested call made from there returns at once.
    m_Capturing = false;
    if (m_Capture)
        m_Capture->cancel();
    g_captureRunning = false;
}

void CDialogScreenshot::captureDone(const ScreenCaptureResult& result)
{
    // Both flags are released first, because the restart at the end has to claim them again.
    m_Capturing = false;
    g_captureRunning = false;
    if (m_Ended)
        return;
    const QString path = currentPicture().path;
    if (result.status == ScreenCaptureResult::Status::Failed) {
        failCapture(result.errorKey);
        return;
    }
    // Escape over the screen ends the tool as Escape over its window does, and the program is back.
    if (result.status == ScreenCaptureResult::Status::Left) {
        endDialog(DialogResult::Cancel);
        return;
    }
    // Taken over the dialog itself: not the picture the user wanted.
    if (window()->isVisible() && window()->frameGeometry().contains(result.cursor)) {
        // The unwanted file is deleted and no capture is started here, since the pointer is still
        // over the tool.
        QFile::remove(path);
        return;
    }
    // A reported picture counts only if its file exists; otherwise the code falls through to
    // another capture.
    if (result.status == ScreenCaptureResult::Status::Taken && QFile::exists(path)) {
        // The end is queued, so the main window is already shown when onButtonOk runs.
        finishLater();
        setMainWindowVisible(true);
        return;
    }
    startScreenCapture();
}

void CDialogScreenshot::takeFullScreen()
{
    if (!m_Capture)
        return;
    bool idle = false;
    if (!g_captureRunning.compare_exchange_strong(idle, true))
        return;
    m_Capturing = true;
    // Hidden before the grab, so that the tool is not in the picture; m_OrderedOut tells
    // closeWindow about it.
    window()->hide();
    m_OrderedOut = true;
    const QPointer<CDialogScreenshot> self(this);
    m_Capture->start(IScreenCapture::Mode::FullScreen, currentPicture().path, nullptr,
                     [self](const ScreenCaptureResult& result) {
                         // Released before the check for the dialog, so that a dialog already gone
                         // does not leave the flag set.
                         g_captureRunning = false;
                         if (!self)
                             return;
                         self->m_Capturing = false;
                         // Unlike the region capture, this one is not repeated: anything but a
                         // taken picture ends the tool, with a general error text when the result
                         // brings none.
                         if (result.status == ScreenCaptureResult::Status::Taken)
                             self->finishLater();
                         else
                             self->failCapture(result.errorKey.isEmpty() ? QStringLiteral("IDS_SCREENSHOT_GRAB_FAILED")
                                                                         : result.errorKey);
                     });
}

void CDialogScreenshot::loadImage()
{
    const QString file = chooseImageFile(window());
    // After a cancelled panel the tool stays open, with path and name unchanged.
    if (file.isEmpty())
        return;
    CurrentPicture& picture = currentPicture();
    // Points at the user's own file; no copy is made in the picture folder.
    picture.path = file;
    // The picture is attached under its own name, with its own type.
    picture.name = QFileInfo(file).fileName();
    finishLater();
}
