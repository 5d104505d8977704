/*
 * Builds rows of buttons from constant tables or the toolbar tables, lays them out in a view and
 * passes their clicks to one action. createBarWithIdentifier clears the old bar and calls the
 * virtual buildBar, which makes the controls, hands each to appendControl and closes with
 * finishBar. The controls have no parent and no final place until insertBarAtPoint puts them into
 * the view. From then on the stored frames and the view size noted by setStartPoint are the base
 * from which applyFrames works out the geometry after a resize. setVisibleFrame runs on top of
 * that geometry, so it needs a bar that is already placed.
 */
#include "Client/CustomControls/ButtonBarController.h"

#include "Client/CustomControls/ToolbarIdentifiers.h"

#include "Client/Categories/ImageCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomControls.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/CallConnection.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <span>

namespace {

// One button of a preview or pane bar.
struct BarRow
{
    // Tells the buttons apart for the shared action. A tag may occur in several bars, as 2004 does
    // in the message, job and address bars.
    int32_t tag;
    int32_t sheet;  // the buttons always show the toolbar sheet
    uint32_t image;
    // Resource keys, not texts. An empty key means no text, and the overflow menu then falls back
    // on the tooltip for a button without a title.
    const char* titleKey;
    const char* tooltipKey;
};

// The same number as the default imageIndex of CButtonCell, 0x7FFFFFFF. The row with tag 2009 uses
// it and has a title instead.
constexpr uint32_t kNone = 2147483647;
// Dynamic property in which appendControl stores a control's mask and from which applyFrames reads
// it back.
constexpr const char* kResizingMaskProperty = "qorvelResizingMask";

constexpr BarRow g_MessagePreviewBar[] = {
    {2014, 2, 204, "", "IDM_EDIT_QUOTESELECTION"},
    {2007, 2, 44, "", "IDS_FILE_PRINT"},
    {2008, 2, 49, "", "IDM_EXTRAS_READ"},
    {2004, 2, 19, "", "IDS_DELETE"},
    {2001, 2, 55, "IDS_REPLY", "IDS_REPLY"},
    {2002, 2, 56, "IDS_REPLYALL", "IDS_REPLYALL"},
    {2005, 2, 412, "IDS_OPEN_LIVECOMMENT", "IDS_OPEN_LIVECOMMENT"},
    {2003, 2, 54, "IDS_FORWARD", "IDS_FORWARD"},
};

constexpr BarRow g_JobPreviewBar[] = {
    {2004, 2, 19, "IDS_DELETE", "IDS_DELETE"},
    {2006, 2, 50, "IDS_REMOVEUSERHOLD", "IDS_REMOVEUSERHOLD"},
};

constexpr BarRow g_AddressPreviewBar[] = {
    {2007, 2, 44, "", "IDS_FILE_PRINT"},
    {2004, 2, 19, "", "IDS_DELETE"},
};

constexpr int32_t kSharedCalendarsTag = 2010;
// buildBar gives the menu and the checkable state to the row at index 1, so moving the
// shared-calendars row means changing the index there too.
constexpr BarRow g_CalendarPreviewBar[] = {
    {2009, 0, kNone, "IDS_TODAY_MAIUSCULA", "IDS_TODAY_MAIUSCULA"},
    {kSharedCalendarsTag, 2, 60, "", "IDS_SHAREDCALS"},
    {2011, 2, 61, "", "IDS_APPOINTMENT_WIZARD"},
    {2012, 2, 44, "", "IDS_EXTRAS_PRINT"},
    {2013, 2, 19, "", "IDS_EXTRAS_DELETE"},
};

// buildBar goes by position here as well: rows 0 to 2 become checkable and row 4 gets the settings
// menu.
constexpr BarRow g_ScreenshotBar[] = {
    {2017, 2, 125, "", "IDS_SCREENSHOT_LUMIDESK"},
    {2018, 2, 224, "", "IDS_SCREENSHOT_WINDOW"},
    {2019, 2, 317, "", "IDS_SCREENSHOT_RECTANGLE"},
    {2021, 2, 37, "", "IDS_SCREENSHOT_FULLSCREEN"},
    {2023, 2, 9, "", "IDS_COMMON_SETTINGS"},
};

constexpr BarRow g_HtmlPreviewBar[] = {
    {2007, 2, 44, "", "IDS_FILE_PRINT"},
    {2003, 2, 54, "IDS_FORWARD", "IDS_FORWARD"},
    {2005, 2, 412, "IDS_OPEN_LIVECOMMENT", "IDS_OPEN_LIVECOMMENT"},
    {2014, 2, 204, "", "IDM_EDIT_QUOTESELECTION"},
    {2016, 2, 381, "", "IDS_CLOSE"},
};

// The span points into the constant tables, so it stays valid for the whole run. An unknown
// identifier gives an empty span, which buildBar reports as false.
std::span<const BarRow> tableOf(const QString& identifier)
{
    if (identifier == CButtonBarController::identifierMessagePreview())
        return g_MessagePreviewBar;
    if (identifier == CButtonBarController::identifierJobPreview())
        return g_JobPreviewBar;
    if (identifier == CButtonBarController::identifierAddressPreview())
        return g_AddressPreviewBar;
    if (identifier == CButtonBarController::identifierCalendarPreview())
        return g_CalendarPreviewBar;
    if (identifier == CButtonBarController::identifierScreenshotWindowPane())
        return g_ScreenshotBar;
    if (identifier == CButtonBarController::identifierHtmlPane())
        return g_HtmlPreviewBar;
    return {};
}

// The key must not be null, since its first character is read. An empty key skips the resource
// lookup.
QString textOfKey(const char* key)
{
    return *key ? StringCustom::newWithResourceKey(QString::fromLatin1(key)) : QString();
}

// The menu is a child of the button and goes with it. The title doubles as the key by which
// menuNeedsUpdate recognises the menu, and the connection ends when the controller is destroyed.
QMenu* newBarMenu(QWidget* button, const QString& title, CButtonBarController* controller)
{
    auto* menu = new QMenu(title, button);
    menu->setObjectName(title);
    QObject::connect(menu, &QMenu::aboutToShow, controller, [controller, menu] { controller->menuNeedsUpdate(menu); });
    return menu;
}

// createPopupMenuForFontSize selects index 1, so an entry added before "10" would change the
// preselected size.
const QStringList kFontSizes = {QStringLiteral("9"),  QStringLiteral("10"),  QStringLiteral("11"),
                                QStringLiteral("12"), QStringLiteral("13"),  QStringLiteral("14"),
                                QStringLiteral("18"), QStringLiteral("24"),  QStringLiteral("36"),
                                QStringLiteral("48"), QStringLiteral("64"),  QStringLiteral("72"),
                                QStringLiteral("96"), QStringLiteral("144"), QStringLiteral("288")};

// The overflow button's picture at 16 and 32 pixels: the theme's icon, drawn with the sheets at build
// time and read as they are, once for every bar. The first screen's bar then needs neither the theme's
// index nor its SVG engine (an icon's own file reader would probe the image plugins first).
const std::array<QImage, 2>& overflowPictures()
{
    static const std::array<QImage, 2> pictures = [] {
        const auto read = [](int size) {
            return ImageCustom::readProgramPng(ImageCustom::imagesDir() + QStringLiteral("/overflow-menu-%1.png").arg(size));
        };
        return std::array<QImage, 2>{read(16), read(32)};
    }();
    return pictures;
}

}  // namespace

CButtonBarController::CButtonBarController(QWidget* view, QObject* target, Action action)
    : m_View(view), m_Target(target), m_Action(std::move(action))
{
    // The filter is how the controller learns of the view's size changes. A null view is accepted,
    // and the placing methods then do nothing with the controls.
    if (view)
        view->installEventFilter(this);
}

CButtonBarController::~CButtonBarController()
{
    // The view may have been destroyed first; the guarded pointer is null in that case.
    if (m_View)
        m_View->removeEventFilter(this);
    removeAllButtons();
}

// One hook shared by all controllers. It is empty until set, so menuNeedsUpdate tests it before
// the call.
std::function<void(int tag)>& CButtonBarController::sharedCalendarsHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void CButtonBarController::createBarWithIdentifier(const QString& identifier)
{
    if (identifier.isEmpty()) {
        removeAllButtons();
        return;
    }
    if (identifier == m_strIdent)
        return;
    // Must come before the identifier is stored, because removeAllButtons clears m_strIdent. The
    // identifier is kept even when buildBar returns false, so asking for the same unknown bar
    // again does nothing.
    removeAllButtons();
    m_strIdent = identifier;
    buildBar(identifier);
}

bool CButtonBarController::buildBar(const QString& identifier)
{
    const std::span<const BarRow> rows = tableOf(identifier);
    if (rows.empty())
        return false;
    const bool calendar = identifier == identifierCalendarPreview();
    const bool screenshot = identifier == identifierScreenshotWindowPane();
    for (size_t i = 0; i < rows.size(); ++i) {
        const BarRow& row = rows[i];
        // The width of 100 is only a start value, as newButtonWithFrame calls sizeToFit on the
        // button.
        std::unique_ptr<CButtonBarButton> button =
            newButtonWithFrame(QRect(nextX(), 0, 100, 20), row.tag, textOfKey(row.titleKey), row.image);
        if (calendar || screenshot) {
            if (calendar && i == 1) {
                button->setMenu(newBarMenu(button.get(), sharedCalendarsMenuTitle(), this));
                button->setCheckable(true);
            } else if (screenshot && i < 3) {
                button->setCheckable(true);
            } else if (screenshot && i == 4) {
                button->setMenu(newBarMenu(button.get(), screenshotSettingsMenuTitle(), this));
            }
            // Has to happen before appendControl, which records the button's size as its place in
            // the row.
            button->sizeToFit();
        }
        button->setToolTip(textOfKey(row.tooltipKey));
        // Ownership leaves the unique_ptr here. The bar keeps only a guarded pointer; the view
        // owns the button once it is inserted, and removeAllButtons deletes it in either case.
        appendControl(button.release());
    }
    finishBar();
    return true;
}

// With a margin of 2, a first control 24 wide puts the second at 26, and if that one is 30 wide
// the next goes to 26 + 30 + 2 = 58.
int CButtonBarController::nextX() const
{
    if (m_arrButtons.empty())
        return 0;
    const QRect& last = m_arrButtons.back().frame;
    return last.x() + last.width() + margin();
}

// The control must have its final size, since the frame stored here is what later layouts use. The
// mask is copied onto the control, so a later setResizingMask leaves existing controls as they
// are.
void CButtonBarController::appendControl(QWidget* control)
{
    control->setProperty(kResizingMaskProperty, m_ResizingMask);
    connectAction(control);
    m_arrButtons.push_back({control, QRect(QPoint(nextX(), 0), control->size())});
    m_NeededSize.setHeight(std::max(m_NeededSize.height(), control->height()));
}

void CButtonBarController::finishBar()
{
    // Includes the margin after the last control: widths of 24 and 30 give 58, not 56.
    m_NeededSize.setWidth(m_arrButtons.empty() ? 0 : nextX());
}

// Controls that are neither buttons nor combo boxes get no connection. The target is tested at
// each click, so the action stops once the target is gone.
void CButtonBarController::connectAction(QWidget* control)
{
    const QPointer<QWidget> sender = control;
    auto send = [this, sender] {
        if (m_Target && m_Action && sender)
            m_Action(sender);
    };
    // A combo box sends on activated, which Qt emits only for a choice by the user, so
    // setCurrentIndex in code does not run the action.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, send);
    else if (auto* popup = qobject_cast<QComboBox*>(control))
        connect(popup, &QComboBox::activated, this, send);
}

void CButtonBarController::removeAllButtons()
{
    // The list is emptied before any control is touched, so code reached through hide or setParent
    // already sees a bar without buttons.
    const std::vector<Placed> buttons = std::move(m_arrButtons);
    m_arrButtons.clear();
    for (const Placed& p : buttons) {
        if (!p.control)
            continue;
        p.control->hide();
        p.control->setParent(nullptr);
        // Later: the click that asked for a new bar may still be running in the button.
        p.control->deleteLater();
    }
    m_NeededSize = QSize(0, 0);
    // Without this, createBarWithIdentifier would take the removed bar for the current one and
    // refuse to build it again.
    m_strIdent.clear();
}

void CButtonBarController::setStartPoint(const QPoint& point)
{
    // Together with the frames set below, this is the reference for autoresizing, so both have to
    // be renewed at the same time.
    m_LayoutSize = m_View ? m_View->size() : QSize();
    // From x = 5, controls 24 and 30 wide land at 5 and 31.
    int x = point.x();
    for (Placed& p : m_arrButtons) {
        p.frame.moveTo(x, point.y());
        x += p.frame.width() + margin();
    }
    applyFrames();
}

void CButtonBarController::insertBarAtPoint(const QPoint& point)
{
    // Qt ignores setParent when the parent stays the same, so controls already in the view are
    // taken out first. Adding them again then gives the view's child order the order of the bar.
    for (const Placed& p : m_arrButtons)
        if (p.control)
            p.control->setParent(nullptr);
    for (const Placed& p : m_arrButtons) {
        if (!p.control || !m_View)
            continue;
        p.control->setParent(m_View);
        // Changing the parent hides a widget, so each one has to be shown again.
        p.control->show();
    }
    // Comes last because a widget given a new parent moves to that parent's origin, which would
    // undo an earlier placement.
    setStartPoint(point);
}

QRect CButtonBarController::frameOf(const QWidget* control) const
{
    if (!control || !m_View)
        return QRect();
    // Uses the current geometry rather than the stored frame, so the result follows resizes. In a
    // view 100 high, a control 20 high at top-left y 80 has the bottom-left y 0.
    return BottomLeft::fromTopLeft(control->geometry(), m_View->height());
}

void CButtonBarController::applyFrames()
{
    if (!m_View)
        return;
    const QSize now = m_View->size();
    for (const Placed& p : m_arrButtons) {
        if (!p.control)
            continue;
        const unsigned mask = p.control->property(kResizingMaskProperty).toUInt();
        // Always starts from the frame and view size of the last layout, not from the current
        // geometry, so rounding does not add up over many resizes.
        const QRect frame = ViewCustom::autoresizedFrame(p.frame, m_LayoutSize, now, mask);
        p.control->setGeometry(BottomLeft::toTopLeft(frame, now.height()));
    }
}

bool CButtonBarController::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers the resize event after the size has changed, so applyFrames already reads the
    // new one. The event is then passed on for the view to handle.
    if (watched == m_View && event->type() == QEvent::Resize)
        applyFrames();
    return QObject::eventFilter(watched, event);
}

// Tests the bar twice: first against the full range, to learn whether and on which side something
// is cut off, then against the range reduced by the overflow button. The ranges are x only, so the
// height of the frame plays no part.
void CButtonBarController::setVisibleFrame(const QRect& frame)
{
    int left = frame.x();
    int right = frame.x() + frame.width();
    const auto fits = [&](const QRect& f) { return f.x() >= left && f.x() + f.width() <= right; };
    bool overflow = false;
    bool lostOnTheLeft = false;
    for (const Placed& p : m_arrButtons) {
        if (!p.control)
            continue;
        const QRect f = frameOf(p.control);
        if (!fits(f)) {
            overflow = true;
            lostOnTheLeft = lostOnTheLeft || f.x() < left;
        }
    }
    // With the overflow menu off, buttons that do not fit are still hidden below, but no room is
    // reserved.
    overflow = overflow && m_OverflowMenu && m_View;
    QRect overflowFrame;  // top-left in the view
    if (overflow) {
        // The last living control lends its top and height, so that the overflow button lines up
        // with the row.
        const QWidget* sample = nullptr;
        for (const Placed& p : m_arrButtons)
            if (p.control)
                sample = p.control;
        const int height = sample ? sample->height() : 20;
        const int width = height + 4;
        // The left side wins when buttons are lost on both. For a range of 0 to 200 and controls
        // 20 high, a button lost on the right gives an overflow button 24 wide at 176, and the
        // limit drops to 174; a control ending at 180 is then hidden too.
        const int x = lostOnTheLeft ? left : right - width;
        const int top = sample ? sample->y() : 0;
        overflowFrame = QRect(x, top, width, height);
        if (lostOnTheLeft)
            left += width + margin();
        else
            right -= width + margin();
    }
    // Rebuilt on every call and in bar order, which becomes the order of the menu entries.
    m_Hidden.clear();
    for (const Placed& p : m_arrButtons) {
        if (!p.control)
            continue;
        const bool shown = fits(frameOf(p.control));
        p.control->setVisible(shown);
        if (!shown)
            m_Hidden.push_back(p.control);
    }
    // The button is only hidden, so the next overflow can use it again.
    if (!overflow) {
        if (m_Overflow)
            m_Overflow->hide();
        return;
    }
    if (!m_Overflow) {
        // Made at the first overflow, with the view as its parent and owner.
        m_Overflow = new QToolButton(m_View);
        m_Overflow->setObjectName(QStringLiteral("buttonBarOverflow"));
        m_Overflow->setAutoRaise(true);
        QIcon more;
        for (const QImage& picture : overflowPictures())
            if (!picture.isNull())
                more.addPixmap(QPixmap::fromImage(picture));
        m_Overflow->setIcon(more);
        // Text stands in when neither picture could be read.
        if (more.isNull())
            m_Overflow->setText(QStringLiteral("\u00BB"));
        m_Overflow->setToolTip(StringCustom::newWithResourceKey(QStringLiteral("IDS_BAR_MORE")));
        m_Overflow->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(m_Overflow);
        // Filled each time it opens, so the entries show the titles and enabled states of that
        // moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillOverflowMenu(menu); });
        m_Overflow->setMenu(menu);
    }
    m_Overflow->setGeometry(overflowFrame);
    m_Overflow->show();
    // insertBarAtPoint adds the controls to the view anew, which can stack them above an existing
    // overflow button.
    m_Overflow->raise();
}

QToolButton* CButtonBarController::overflowButton() const
{
    // isHidden asks about the button itself, so the result is right even while the view is not on
    // screen yet.
    return m_Overflow && !m_Overflow->isHidden() ? m_Overflow.data() : nullptr;
}

void CButtonBarController::fillOverflowMenu(QMenu* menu)
{
    // Also deletes the actions of the last opening, which belong to the menu, and their
    // connections with them.
    menu->clear();
    for (const QPointer<QWidget>& control : m_Hidden) {
        // Combo boxes and controls deleted since the last setVisibleFrame drop out here.
        auto* button = qobject_cast<QAbstractButton*>(control.data());
        if (!button)
            continue;
        const QString title = button->text().isEmpty() ? button->toolTip() : button->text();
        QIcon icon = button->icon();
        // A glow button draws its picture from an image sheet, so the entry's icon is fetched by
        // sheet and index instead of from icon().
        if (const auto* glow = qobject_cast<CGlowButton*>(button); glow && glow->hasImage())
            icon = QIcon(QPixmap::fromImage(
                CImageToolbar::newToolbarImagewithToolbar(uint32_t(glow->iconToolbar()), int16_t(glow->iconIndex()))));
        QAction* action = menu->addAction(icon, title);
        action->setEnabled(button->isEnabled());
        const QPointer<QAbstractButton> target = button;
        // click() sends the button's own clicked signal, so an entry takes the same path to the
        // action as a direct click and also toggles a checkable button. The guarded pointer covers
        // a button deleted while the menu is open.
        connect(action, &QAction::triggered, this, [target] {
            if (target && target->isEnabled())
                target->click();
        });
    }
}

// Finds buttons hidden by setVisibleFrame as well.
QWidget* CButtonBarController::buttonWithTag(int tag) const
{
    for (const Placed& p : m_arrButtons)
        if (p.control && ViewCustom::tag(p.control) == tag)
            return p.control;
    return nullptr;
}

// Leaves out controls deleted elsewhere, so the list can be shorter than buttonCount(), which
// counts the entries.
std::vector<QWidget*> CButtonBarController::buttons() const
{
    std::vector<QWidget*> out;
    for (const Placed& p : m_arrButtons)
        if (p.control)
            out.push_back(p.control);
    return out;
}

std::unique_ptr<CButtonBarButton> CButtonBarController::newButtonWithFrame(const QRect& frame, int tag,
                                                                           const QString& title, uint32_t imageIndex)
{
    std::unique_ptr<CButtonBarButton> button =
        CCustomControls::newEditPictureButtonWithFrame(frame, tag, title, imageIndex);
    button->sizeToFit();
    return button;
}

void CButtonBarController::menuNeedsUpdate(QMenu* menu)
{
    // The screenshot settings menu is connected here too and is left alone.
    if (!menu || menu->title() != sharedCalendarsMenuTitle())
        return;
    if (const auto& hook = sharedCalendarsHook())
        hook(kSharedCalendarsTag);
}

// ---- the formatting bar -----------------------------------------------------------------------------

FormattingBarTable& FormattingBarTable::installed()
{
    // The rows and buttons of the toolbar tables, unless a caller installs others.
    static FormattingBarTable table{
        [](const QString& label) {
            // The strings are copied out of the toolbar entries. An unknown label gives no rows
            // and thus a bar without controls.
            std::vector<Row> rows;
            const ToolbarEntryInfo* entries = nullptr;
            unsigned long count = 0;
            if (GetToolbarEntriesForLabel(label, &entries, &count))
                for (unsigned long i = 0; i < count; ++i)
                    rows.push_back({QString::fromLatin1(entries[i].identifier), entries[i].tag, entries[i].flags});
            return rows;
        },
        [](const QString& identifier) -> std::unique_ptr<CButtonBarButton> {
            // The first entry with the identifier wins. Null tells createBarForMessageEditFormat
            // to leave out the row.
            const ToolbarEntryInfo* entries = nullptr;
            unsigned long count = 0;
            if (GetToolbarEntriesForLabel(CEditButtonBarController::formattingToolbarLabel(), &entries, &count))
                for (unsigned long i = 0; i < count; ++i)
                    if (identifier == QLatin1String(entries[i].identifier))
                        return CreateStandardSubToolbarButton(entries[i], nullptr);
            return nullptr;
        }};
    return table;
}

std::function<QString()>& CEditButtonBarController::preferredLanguageHook()
{
    static std::function<QString()> hook = [] { return GetCurrentLocale(); };
    return hook;
}

CEditButtonBarController::~CEditButtonBarController()
{
    // The base destructor calls this again and finds an empty list.
    removeAllButtons();
}

bool CEditButtonBarController::buildBar(const QString& identifier)
{
    // Does not fall back on the base class, so the identifiers of the preview bars leave this
    // controller's bar empty.
    if (identifier != identifierEditMessageFormat())
        return false;
    createBarForMessageEditFormat();
    return true;
}

// Only appends; the old controls are removed by createBarWithIdentifier before it gets here.
void CEditButtonBarController::createBarForMessageEditFormat()
{
    const FormattingBarTable& table = FormattingBarTable::installed();
    if (!table.rows || !table.makeButton)
        return;
    // The hook can be set to an empty function; the language is then empty and the standard bold
    // and italic pictures stay.
    const QString language = preferredLanguageHook() ? preferredLanguageHook()() : QString();
    // "de", or a regional form of it ("de-DE").
    const bool german = language == QLatin1String("de") || language.startsWith(QLatin1String("de-"))
        || language.startsWith(QLatin1String("de_"));
    for (const FormattingBarTable::Row& row : table.rows(formattingToolbarLabel())) {
        QWidget* control = nullptr;
        if (row.flags & FormattingBarTable::kCustomViewFlag) {
            if (row.identifier == QLatin1String("TOOLBAR_FORMATING_FONT_FACE")) {
                auto* popup = new QComboBox;
                popup->setGeometry(0, 0, 150, 22);
                createPopupMenuForFonts(popup);
                // Picks the second family, the only one if there is just one (index 0), or nothing
                // for an empty list (index -1). Tahoma replaces this choice when installed.
                popup->setCurrentIndex(std::min(1, popup->count() - 1));
                if (const int tahoma = popup->findText(QStringLiteral("Tahoma")); tahoma >= 0)
                    popup->setCurrentIndex(tahoma);
                control = popup;
            } else if (row.identifier == QLatin1String("TOOLBAR_FORMATING_FONT_SIZE")) {
                auto* popup = new QComboBox;
                popup->setGeometry(0, 0, 60, 22);
                // Keeps the keyboard focus where it is when the user picks a size.
                popup->setFocusPolicy(Qt::NoFocus);
                createPopupMenuForFontSize(popup);
                control = popup;
            } else {
                // A custom-view row with any other identifier gets no control.
                continue;
            }
            // buttonWithTag finds the pop-ups by this tag.
            ViewCustom::setTag(control, row.tag);
        } else {
            std::unique_ptr<CButtonBarButton> button = table.makeButton(row.identifier);
            if (!button)
                continue;
            if (german && row.identifier == QLatin1String("TOOLBAR_FORMATING_BOLD"))
                button->setIconToolbar(kSheetToolbar, kGermanBoldCell);
            else if (german && row.identifier == QLatin1String("TOOLBAR_FORMATING_ITALIC"))
                button->setIconToolbar(kSheetToolbar, kGermanItalicCell);
            control = button.release();
        }
        // The combo boxes have no parent or layout yet, so the sizes set above, 150 x 22 and 60 x
        // 22, are what enters the row.
        appendControl(control);
    }
    // The width of the bar as insertBarAtPoint lays it out, not of its last control alone.
    finishBar();
}

void CEditButtonBarController::createPopupMenuForFonts(QComboBox* popup)
{
    if (!popup)
        return;
    QStringList families = QFontDatabase::families();
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    popup->clear();
    popup->addItems(families);
}

void CEditButtonBarController::createPopupMenuForFontSize(QComboBox* popup)
{
    if (!popup)
        return;
    popup->clear();
    popup->addItems(kFontSizes);
    popup->setCurrentIndex(1);
}
