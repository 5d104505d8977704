#pragma once
// The base of every dialog: a controller that owns its window, lays a button bar or a status strip
// under its content view, makes the standard buttons from a flag word, maps every way of ending the
// dialog to a result code, runs modally (through ModalLoop) or modelessly, and announces the end of a
// modeless dialog on the internal bus (JixMessage::WindowFinished, one second after its window closed).
//
// Geometry in comments and in the accessors named "BottomLeft" is in the layouts' own bottom-left
// terms (y grows upwards from the window's bottom edge).
#include "Client/CustomControls/CustomWindows.h"

#include <QAbstractButton>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CTimerController;

class QLabel;
class QPushButton;

namespace DialogFlag {
inline constexpr quint32 OK = 0x0001;
inline constexpr quint32 Cancel = 0x0002;
inline constexpr quint32 Yes = 0x0004;
inline constexpr quint32 No = 0x0008;
// Counts for the button bar but makes no button.
inline constexpr quint32 BarOnly = 0x0010;
inline constexpr quint32 ButtonBarMask = 0x001F;
// Without a button bar: a 22-point status strip under the view instead of 2 points.
inline constexpr quint32 StatusStrip = 0x1000;
// No separator line on top of the button bar.
inline constexpr quint32 NoBarLine = 0x2000;
}  // namespace DialogFlag

namespace DialogWindowFlag {
inline constexpr quint32 Closable = 0x1;
// Resizable, with minimise and maximise buttons.
inline constexpr quint32 Resizable = 0x2;
}  // namespace DialogWindowFlag

namespace DialogResult {
inline constexpr int None = 0;
inline constexpr int OK = 1;  // also Yes
inline constexpr int Cancel = 2;
inline constexpr int No = 3;
inline constexpr int Close = 4;
}  // namespace DialogResult

// The content view of every dialog. Its hooks let the view veto or confirm the end of the dialog.
class CDialogBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit CDialogBaseView(QWidget* parent = nullptr);

    virtual bool onDisplay() { return true; }
    virtual bool onSubmit() { return true; }
    virtual bool onOK() { return true; }
    virtual bool onCancel() { return true; }
    // The view's frame changed.
    virtual void viewDidChanged() {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window's content: paints the button bar (grey 0.85) and its top line (grey 0.6), and keeps the
// dialog's view, buttons and status label in place when the window is resized.
class CDialogBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit CDialogBackgroundView(QWidget* parent = nullptr);

    bool line() const { return m_Line; }
    void setLine(bool line);
    // Bottom-left; the zero rectangle paints nothing.
    QRect buttonBarFrame() const { return m_ButtonBarFrame; }
    void setButtonBarFrame(const QRect& frame);

    enum class Anchor {
        FillAboveBottom,  // grows in width and height, its bottom stays at the same height
        BottomRight,      // keeps its size and its distances to the right and bottom edges
        BottomWidth,      // grows in width, keeps its distances to the left, right and bottom edges
    };
    // Places the child at the bottom-left frame and keeps it anchored from then on.
    void addAnchored(QWidget* child, const QRect& bottomLeftFrame, Anchor anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchored
    {
        QPointer<QWidget> child;
        Anchor anchor;
        int left, right, bottom, width, height;  // margins and size when added
    };
    void place(const Anchored& a);

    bool m_Line = true;
    QRect m_ButtonBarFrame;
    std::vector<Anchored> m_Anchored;
};

class CDialogBase : public QObject
{
    Q_OBJECT
public:
    // Builds the content view of a named layout, with its controls named by their outlets (objectName).
    using LayoutBuilder = std::function<CDialogBaseView*()>;
    static void registerLayout(const QString& name, LayoutBuilder builder);
    static bool hasLayout(const QString& name);

    struct Setup
    {
        QString layout;
        quint32 dialogFlags = 0;
        // Button titles by dialog flag; a flag without a title gets its resource text.
        QMap<quint32, QString> buttonText;
        quint32 windowFlags = 0;
    };
    // A dialog around the named layout's view; none for a layout nobody registered.
    static std::unique_ptr<CDialogBase> create(const Setup& setup);
    // The same, in a window made elsewhere, which the dialog takes over (null: a window of its own).
    static std::unique_ptr<CDialogBase> create(const Setup& setup, std::unique_ptr<CWindow> window);

    // A dialog around a view built in code (message boxes); takes the view. The window is always
    // resizable; there is neither a title dictionary nor a status label.
    CDialogBase(CDialogBaseView* view, quint32 dialogFlags, quint32 windowFlags);
    ~CDialogBase() override;

    // The application delegate's addDialog: set by the shell, called by showWindow() for a dialog that
    // is shown modelessly. From then on the shell keeps the dialog until it posts WindowFinished.
    static std::function<void(CDialogBase*)>& addDialogHook();

    CWindow* window() const { return m_Window.get(); }
    CDialogBaseView* view() const { return m_View; }
    int resultValue() const { return m_ResultValue; }
    quint32 dialogFlags() const { return m_DialogFlags; }
    bool isModal() const { return m_IsModal; }

    static bool isButtonBarAvailable(quint32 dialogFlags) { return (dialogFlags & DialogFlag::ButtonBarMask) != 0; }
    static int barHeight(quint32 dialogFlags);
    // Bottom-left, in the window's content.
    QRect getButtonBarFrame() const;
    static QSize getButtonSize() { return QSize(100, 24); }
    QAbstractButton* getButton(quint32 flag) const;
    void setButton(QAbstractButton* button, quint32 flag);
    // The default button (OK, or Yes without OK); none when the dialog has neither.
    QPushButton* defaultButton() const;
    // None for a dialog built from a view.
    QLabel* getStatusLabel() const { return m_Label; }

    virtual int runModal();
    // Both may be called from any thread; the end is handed to the main thread.
    virtual void abortModal(int code);
    // For callers outside the dialog (timers, threads): ends the modal run only when this dialog's
    // window is the current modal window, or when runModal() has begun and its loop is about to
    // start; the run then answers ModalLoop::kAborted. Otherwise it only hides the window.
    void externAbortModal(int code);
    virtual void showWindow();
    virtual void closeWindow();
    bool isWindowVisible() const;

    // Each answers whether the dialog ended.
    virtual bool onButtonOk();
    virtual bool onButtonCancel();
    virtual bool onButtonYes();
    virtual bool onButtonNo();
    virtual bool onButtonClose();
    // Escape and the window's close button: click Cancel, else No, else onButtonCancel().
    virtual void cancelOperation();
    void cancel() { cancelOperation(); }
    // The program is about to end (asked: the user may still say no). True lets it end; a dialog
    // that holds unsaved work asks for it, or keeps it when nobody can be asked.
    virtual bool closeAtEnd(bool /*ask*/) { return true; }

    virtual bool onDisplay();
    virtual bool onSubmit();
    virtual bool onOK();
    virtual bool onCancel();
    virtual void viewDidChanged();

    // The window became the active one. Dialogs with a menu of their own override this; the
    // window-specific slot of the main menu belongs to the shell's menus.
    virtual void windowDidBecomeKey() {}

    // An override handles its own numbers and passes every other number on to the base.
    virtual void onTimer(quint32 number);
    void setTimer(quint32 number, double seconds);
    void killTimer(quint32 number);

    static QPushButton* newDialogButtonWithFrame(const QRect& frame, int tag, const QString& text);
    static QLabel* newLabelWithFrame(const QRect& frame, int tag, const QString& text);

protected:
    // For dialogs with a layout of their own: the view comes from loadLayout().
    CDialogBase(CDialogBaseView* view, const Setup& setup, std::unique_ptr<CWindow> window = nullptr);
    // The named layout's view; null when nobody registered the name.
    static CDialogBaseView* loadLayout(const QString& name);

    virtual void initializeButtonBar();
    virtual void initializeStatusBar();
    QPushButton* newButtonWithFrame(const QRect& bottomLeftFrame, quint32 flag);
    // Ends the dialog with the code: the modal run with abortModal(), a modeless one by closing.
    void endDialog(int code);
    // Timer 1000 fired: the window closed a second ago.
    void finalizeDocument();
    // The window closed: a modeless dialog announces its end a second later.
    void windowWillClose();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Form { Layout, View };
    void build(CDialogBaseView* view, Form form, quint32 windowFlags, std::unique_ptr<CWindow> window);
    // The one place the window is made.
    static std::unique_ptr<CWindow> createWindow();
    void centreWindow();
    bool clickDefaultButton();
    bool clickNegativeButton();

    std::unique_ptr<CWindow> m_Window;
    CDialogBackgroundView* m_Background = nullptr;
    CDialogBaseView* m_View = nullptr;
    int m_ResultValue = 0;
    QMap<quint32, QPointer<QAbstractButton>> m_Buttons;
    QMap<quint32, QString> m_ButtonsText;
    quint32 m_DialogFlags = 0;
    quint32 m_WindowFlags = 0;
    bool m_IsModal = false;
    bool m_ClosingWindow = false;
    bool m_Finished = false;
    QLabel* m_Label = nullptr;
    std::unique_ptr<CTimerController> m_TimerController;
};
