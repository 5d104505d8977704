#pragma once
// Button-bar controllers: a row of small picture buttons built from a constant table chosen by an
// identifier, laid out from a start point, hiding the buttons that do not fit the visible width, and
// sending every click to one target and action (the buttons differ in their tags).
//
// CButtonBarController builds the preview and pane bars; CEditButtonBarController the editor's
// formatting bar. Points and frames are bottom-left in the controller's view; the buttons keep those
// terms, moved by the resizing mask, whenever the view changes its size. Main thread only.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CButtonBarButton;
class QToolButton;
class QComboBox;
class QMenu;

class CButtonBarController : public QObject
{
    Q_OBJECT
public:
    // Receives the control that was clicked (a button, or a pop-up of the formatting bar).
    using Action = std::function<void(QWidget* sender)>;

    // The view receives the buttons; neither the view nor the target is owned. The action runs only
    // while the target lives.
    CButtonBarController(QWidget* view, QObject* target, Action action);
    ~CButtonBarController() override;

    static QString identifierMessagePreview() { return QStringLiteral("BBC_IDENT_MESSAGEPREVIEW"); }
    static QString identifierJobPreview() { return QStringLiteral("BBC_IDENT_JOBPREVIEW"); }
    static QString identifierAddressPreview() { return QStringLiteral("BBC_IDENT_ADDRESSPREVIEW"); }
    static QString identifierCalendarPreview() { return QStringLiteral("BBC_IDENT_CALENDARPREVIEW"); }
    static QString identifierScreenshotWindowPane() { return QStringLiteral("BBC_IDENT_SCREENSHOT_WINDOW_PANE"); }
    static QString identifierHtmlPane() { return QStringLiteral("BBC_IDENT_HTML_PANE"); }

    // Menu titles of the bars' drop-down buttons.
    static QString sharedCalendarsMenuTitle() { return QStringLiteral("CALENDAR_SHARED"); }
    static QString screenshotSettingsMenuTitle() { return QStringLiteral("SETTINGS_SELECT"); }

    // "" removes all buttons; the current identifier does nothing; any other identifier replaces the
    // bar, and builds it when it names one of this controller's bars (else the bar stays empty).
    void createBarWithIdentifier(const QString& identifier);
    void removeAllButtons();
    // Places the buttons left to right from the point, the margin apart.
    void setStartPoint(const QPoint& point);
    // setStartPoint, then the buttons go into the view in order.
    void insertBarAtPoint(const QPoint& point);
    // Shows the buttons that lie within the frame's x range and hides the others. With the overflow
    // menu on, a bar that does not fit shows its overflow button at the side where buttons went
    // (room for it is kept free), whose menu offers the hidden buttons.
    void setVisibleFrame(const QRect& frame);
    void setOverflowMenu(bool on) { m_OverflowMenu = on; }
    // The overflow button while the bar does not fit; null otherwise.
    QToolButton* overflowButton() const;
    // The buttons the overflow menu offers, left to right.
    const std::vector<QPointer<QWidget>>& hiddenButtons() const { return m_Hidden; }

    int buttonCount() const { return int(m_arrButtons.size()); }
    // The first control with the tag; null when none has it.
    QWidget* buttonWithTag(int tag) const;
    // The controls of the bar, left to right.
    std::vector<QWidget*> buttons() const;
    // A control's frame, bottom-left in the view.
    QRect frameOf(const QWidget* control) const;

    // A picture button of the toolbar sheet with the title, sized to fit (its height stays).
    static std::unique_ptr<CButtonBarButton> newButtonWithFrame(const QRect& frame, int tag, const QString& title,
                                                                uint32_t imageIndex);

    QSize neededSize() const { return m_NeededSize; }
    unsigned resizingMask() const { return m_ResizingMask; }
    // The autoresizing mask (ViewCustom::Autoresizing) of every control made from now on.
    void setResizingMask(unsigned mask) { m_ResizingMask = mask; }
    QString identifier() const { return m_strIdent; }

    // A menu of a bar button is about to open: the shared-calendars menu asks the main view.
    void menuNeedsUpdate(QMenu* menu);
    // The main view's drop-down of shared calendars, called with the button's tag. Set by the shell.
    static std::function<void(int tag)>& sharedCalendarsHook();

protected:
    // Builds the bar of the identifier; false when the identifier names none of this controller's bars.
    virtual bool buildBar(const QString& identifier);
    // Appends a control made for the bar: it gets the resizing mask and sends to the target.
    void appendControl(QWidget* control);
    // The needed width: the bar's extent as setStartPoint lays it out, plus the margin.
    void finishBar();
    // Where the next control of the bar goes when the bar starts at 0.
    int nextX() const;
    void connectAction(QWidget* control);

    const qreal m_MarginWidth = 2.0;

private:
    struct Placed
    {
        QPointer<QWidget> control;
        QRect frame;      // bottom-left, in a view of layoutSize
    };
    bool eventFilter(QObject* watched, QEvent* event) override;
    void applyFrames();
    int margin() const { return int(m_MarginWidth); }

    QPointer<QWidget> m_View;
    QPointer<QObject> m_Target;
    Action m_Action;
    std::vector<Placed> m_arrButtons;
    QSize m_NeededSize;
    unsigned m_ResizingMask = 0;
    QString m_strIdent;
    // The view's size when the buttons were last placed.
    QSize m_LayoutSize;
    bool m_OverflowMenu = false;
    QPointer<QToolButton> m_Overflow;
    std::vector<QPointer<QWidget>> m_Hidden;
    void fillOverflowMenu(QMenu* menu);
};

// What the formatting bar needs of the editor's toolbar table ("TOOLBAR_FORMATING"): its rows, and the
// standard sub-toolbar button of a row. The toolbar tables install it.
struct FormattingBarTable
{
    struct Row
    {
        QString identifier;
        int32_t tag = 0;
        uint32_t flags = 0;
    };
    static constexpr uint32_t kCustomViewFlag = 0x01000000;

    std::function<std::vector<Row>(const QString& label)> rows;
    // The button of the row (frame 24 x 24, toolbar sheet) with no menu.
    std::function<std::unique_ptr<CButtonBarButton>(const QString& identifier)> makeButton;

    static FormattingBarTable& installed();
};

class CEditButtonBarController : public CButtonBarController
{
    Q_OBJECT
public:
    using CButtonBarController::CButtonBarController;
    ~CEditButtonBarController() override;

    static QString identifierEditMessageFormat() { return QStringLiteral("EDIT_BBC_IDENT_MESSAGEFORMAT"); }
    static QString formattingToolbarLabel() { return QStringLiteral("TOOLBAR_FORMATING"); }

    void createBarForMessageEditFormat();
    // Replaces the items with every installed font family, sorted without regard to case.
    static void createPopupMenuForFonts(QComboBox* popup);
    // Replaces the items with the font sizes and selects "10".
    static void createPopupMenuForFontSize(QComboBox* popup);

    // The user's first preferred language; tests set it.
    static std::function<QString()>& preferredLanguageHook();

    static constexpr uint32_t kGermanBoldCell = 185;
    static constexpr uint32_t kGermanItalicCell = 186;

protected:
    bool buildBar(const QString& identifier) override;
};
