/*
 * Shows modal message boxes whose size follows their text. A resource key becomes a text, a view
 * measures it and takes its size from a pure layout function, and a dialog around that view runs
 * until a button ends it. One flag word travels the whole way and decides the icon, the buttons,
 * the minimum width and the first state of the check box. Layout is reckoned from the bottom-left
 * corner and flipped only when widgets are placed or the icon is drawn. The text has to be set
 * before the run, because setting it is what gives the view its size.
 */
#include "Client/Dialogs/Base/MessageBox.h"

#include "Client/Categories/FontCustom.h"
#include "Client/Categories/TextGeometry.h"
#include "Client/CustomControls/CustomControls.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

namespace {

// The minimum sizes cover the whole box, margins included, but not the check-box row, which is
// added on top of them.
constexpr int kMinBoxWidth = 225;
constexpr int kMinBoxHeight = 65;
constexpr int kMinBoxWidthThreeButtons = 325;
constexpr int kMinTextHeight = 20;
constexpr int kMargin = 10;
constexpr int kIconGap = 15;
// Holds a check box 20 high and a gap of 5 to the text area above it.
constexpr int kCheckBoxRow = 25;
// The text view is made this wide; a text wraps only beyond it.
constexpr qreal kTextViewWidth = 1000;
constexpr quint32 kThreeButtons = DialogFlag::Cancel | DialogFlag::Yes | DialogFlag::No;

// Falls back to 32 when the sheet reports no positive width, so the layout still keeps room for an
// icon.
int iconWidth()
{
    const qreal w = CImageToolbar::getBitmap32Size().width();
    return w > 0 ? int(w) : 32;
}

QFont textFont()
{
    return FontCustom::getDefaultFont().value_or(QApplication::font());
}

}  // namespace

// The first matching bit wins: flags 0x0050 carry both question and error and give 23. Each bit of
// IconMask has a cell here, which keeps the room reserved by messageBoxLayout in step with what is
// drawn.
int messageBoxIconCell(quint32 flags)
{
    if (flags & MessageBoxFlag::IconNotice)
        return 25;
    if (flags & MessageBoxFlag::IconNoticeOther)
        return 24;
    if (flags & MessageBoxFlag::IconQuestion)
        return 23;
    if (flags & MessageBoxFlag::IconError)
        return 22;
    return -1;
}

// Works without any widget. With a 32 wide icon and a text of 100 by 15, the text is raised to 158
// by 20 and the box becomes 225 by 65, with the text at x 57, y 22.
MessageBoxLayout messageBoxLayout(QSizeF textSize, quint32 flags, bool withCheckBox)
{
    const bool icon = (flags & MessageBoxFlag::IconMask) != 0;
    const int iconRoom = iconWidth() + kIconGap;
    const int minTextWidth = kMinBoxWidth - 2 * kMargin - (icon ? iconRoom : 0);
    // Rounded up, since a text area even a fraction narrower than the measured text would wrap its
    // last word.
    const int tw = std::max(int(std::ceil(textSize.width())), minTextWidth);
    const int th = std::max(int(std::ceil(textSize.height())), kMinTextHeight);

    int w = std::max(tw + 2 * kMargin + (icon ? iconRoom : 0), kMinBoxWidth);
    // Only the full set of Cancel, Yes and No widens the box; two of them leave the width alone.
    if ((flags & kThreeButtons) == kThreeButtons)
        w = std::max(w, kMinBoxWidthThreeButtons);
    // A text 100 high gives a box of 130 with 15 above and below it; up to a text height of 35 the
    // minimum of 65 holds.
    int h = std::max(th + 30, kMinBoxHeight);

    MessageBoxLayout layout;
    const int textX = kMargin + (icon ? iconRoom : 0);
    // Taken from the final width, not from tw, so a box widened to 325 for three buttons gives its
    // text the extra room.
    const int textWidth = w - 2 * kMargin - (icon ? iconRoom : 0);
    int textY = int(std::floor((h - 20 - th) * 0.5)) + kMargin;
    if (withCheckBox) {
        // The view grows at its top; the text keeps its distance to the top edge.
        h += kCheckBoxRow;
        // Bottom-left y grows upwards: for a one-line text the box goes from 65 to 90 and y from
        // 22 to 47, which leaves 23 above the text in both cases.
        textY += kCheckBoxRow;
        layout.checkBox = QRect(textX, kMargin, textWidth, 20);
    }
    layout.box = QSize(w, h);
    layout.text = QRect(textX, textY, textWidth, th);
    return layout;
}

quint32 messageBoxDialogFlags(quint32 flags)
{
    // A box must always have a button that ends it.
    return (flags & MessageBoxFlag::ButtonMask) ? flags : flags | DialogFlag::OK;
}

// Without an argument the looked-up text is returned unformatted, so a percent sign in it stays as
// it is.
QString messageBoxText(const QString& key, const MessageBoxArgument& argument)
{
    const QString text = StringCustom::newWithResourceKey(key);
    if (const auto* number = std::get_if<long long>(&argument))
        return StringCustom::stringWithFormat(text, *number);
    if (const auto* string = std::get_if<QString>(&argument))
        return StringCustom::stringWithFormat(text, *string);
    return text;
}

// Zero and negative counts take the key for one.
QString messageBoxPluralKey(const QString& keyOne, const QString& keySeveral, long count)
{
    return count > 1 ? keySeveral : keyOne;
}

// ---------------------------------------------------------------------------------------------------

CMessageTextView::CMessageTextView(QWidget* parent) : QWidget(parent)
{
    // The document's own margin would be added to the measured size, while messageBoxLayout
    // already adds the margins.
    m_Document.setDocumentMargin(0);
    m_Document.setDefaultFont(textFont());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CMessageTextView::setText(const QString& text)
{
    m_Document.setPlainText(text);
    // A resize event comes only when the size changes, so a new text in a view of unchanged size
    // needs its wrap width set here.
    m_Document.setTextWidth(width());
    update();
}

QSizeF CMessageTextView::fittedSize(qreal maxWidth) const
{
    return TextGeometry::sizeForWidth(m_Document, maxWidth, TextGeometry::kUnbounded);
}

void CMessageTextView::resizeEvent(QResizeEvent*)
{
    m_Document.setTextWidth(width());
}

void CMessageTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_Document.drawContents(&painter, QRectF(event->rect()));
}

// ---------------------------------------------------------------------------------------------------

CMessageBoxView::CMessageBoxView(const QRect& frame, quint32 flags, QWidget* parent)
    : CDialogBaseView(parent), m_TextView(new CMessageTextView(this)), m_Flags(flags)
{
    setGeometry(frame);
    m_TextView->setObjectName(QStringLiteral("text"));
    // Gives the first text the full width to wrap in until applyLayout shrinks the view to fit.
    m_TextView->resize(int(kTextViewWidth), int(kTextViewWidth));
}

void CMessageBoxView::setText(const QString& text)
{
    if (!text.isEmpty())
        m_TextView->setText(text);
    // A virtual call: the check-box view lays itself out with its extra row from here.
    reorderSubviews();
}

// Measures against the fixed maximum width, not the current one, so a longer text set later can
// widen the box again.
MessageBoxLayout CMessageBoxView::applyLayout(bool withCheckBox)
{
    // An empty QSizeF is -1 by -1, so the layout's minimums decide the size of a box without text.
    const QSizeF fitted = m_TextView->text().isEmpty() ? QSizeF() : m_TextView->fittedSize(kTextViewWidth);
    const MessageBoxLayout layout = messageBoxLayout(fitted, m_Flags, withCheckBox);
    resize(layout.box);
    m_TextView->setGeometry(BottomLeft::toTopLeft(layout.text, layout.box.height()));
    return layout;
}

void CMessageBoxView::reorderSubviews()
{
    applyLayout(false);
}

// Depends on the current height, so it is right only after applyLayout. At height 65 and size 32,
// y is 18, which puts the icon 15 below the top edge; a check-box row does not change that
// distance.
QRect CMessageBoxView::iconFrame() const
{
    const int size = iconWidth();
    return QRect(kMargin, height() - kIconGap - size, size, size);
}

void CMessageBoxView::paintEvent(QPaintEvent* event)
{
    CDialogBaseView::paintEvent(event);
    const int cell = messageBoxIconCell(m_Flags);
    const QRect icon = BottomLeft::toTopLeft(iconFrame(), height());
    if (cell < 0 || !icon.intersects(event->rect()))
        return;
    QPainter painter(this);
    CImageToolbar::drawBitmap32InView(painter, QRectF(icon), uint32_t(cell));
}

// ---------------------------------------------------------------------------------------------------

CCheckMessageBoxView::CCheckMessageBoxView(const QRect& frame, quint32 flags, QWidget* parent)
    : CMessageBoxView(frame, flags, parent)
{
    // The frame is provisional until reorderSubviews places the button. release() gives up
    // ownership, and the parent set on the next line takes it over.
    m_CheckButton = CCustomControls::newCheckButtonWithFrame(QRect(0, 0, 200, 20), QString()).release();
    m_CheckButton->setParent(this);
    m_CheckButton->setObjectName(QStringLiteral("check"));
    m_CheckButton->setChecked(!(flags & MessageBoxFlag::CheckUnchecked));
}

void CCheckMessageBoxView::setCheckText(const QString& text)
{
    m_CheckButton->setText(text);
}

bool CCheckMessageBoxView::isChecked() const
{
    return m_CheckButton->isChecked();
}

void CCheckMessageBoxView::reorderSubviews()
{
    const MessageBoxLayout layout = applyLayout(true);
    m_CheckButton->setGeometry(BottomLeft::toTopLeft(layout.checkBox, layout.box.height()));
}

// ---------------------------------------------------------------------------------------------------

namespace {

int runBox(CMessageBoxView* view, quint32 flags, MessageBoxLevel level)
{
    CDialogBase dialog(view, messageBoxDialogFlags(flags), DialogWindowFlag::Closable);
    // Done before the run, because Qt hides a visible window when its flags change.
    if (level == MessageBoxLevel::StayOnTop)
        dialog.window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return dialog.runModal();
}

}  // namespace

int PelquinMessageBox(QWidget* parent, const QString& key, quint32 flags)
{
    return PelquinMessageBox(parent, key, flags, MessageBoxArgument(), MessageBoxLevel::Normal);
}

int PelquinMessageBox(QWidget*, const QString& key, quint32 flags, const MessageBoxArgument& argument,
                      MessageBoxLevel level)
{
    // No key means no box: the caller gets the same answer as for a cancelled one.
    if (key.isEmpty())
        return DialogResult::Cancel;
    // The frame is a placeholder; setText resizes the view to at least 225 by 65 before the dialog
    // is built around it.
    auto* view = new CMessageBoxView(QRect(0, 0, 100, 100), flags);
    view->setText(messageBoxText(key, argument));
    return runBox(view, flags, level);
}

int PelquinMessageBox(QWidget* parent, const QString& keyOne, const QString& keySeveral, long count)
{
    constexpr quint32 kQuestionYesNo = MessageBoxFlag::IconQuestion | DialogFlag::Yes | DialogFlag::No;
    // The count is put in here and no argument is passed on, so the finished text is not formatted
    // a second time. A count of 3 picks keySeveral and fills its placeholder with 3.
    const QString text = StringCustom::stringWithFormat(
        StringCustom::newWithResourceKey(messageBoxPluralKey(keyOne, keySeveral, count)), static_cast<long long>(count));
    // The formatted text goes through the key lookup once more, where it stands for itself.
    return PelquinMessageBox(parent, text, kQuestionYesNo, MessageBoxArgument(), MessageBoxLevel::Normal);
}

int PelquinCheckMessageBox(QWidget*, const QString& key, const QString& checkKey, quint32 flags, bool* checked)
{
    // Returns before any view exists and leaves `checked` untouched.
    if (key.isEmpty())
        return DialogResult::Cancel;
    auto* view = new CCheckMessageBoxView(QRect(0, 0, 100, 100), flags);
    view->setCheckText(StringCustom::newWithResourceKey(checkKey));
    view->setText(StringCustom::newWithResourceKey(key));
    // Turns null if the view is destroyed during the run; `checked` then keeps its old value.
    const QPointer<CCheckMessageBoxView> guard(view);
    // Kept in this scope instead of using runBox, whose dialog is gone when it returns, so the
    // check box can still be read after the run.
    CDialogBase dialog(view, messageBoxDialogFlags(flags), DialogWindowFlag::Closable);
    const int result = dialog.runModal();
    if (checked && guard)
        *checked = guard->isChecked();
    return result;
}
