/*
 * Builds standard widgets with a common font, frame and tag, and implements the label and text
 * field that some of them use. Most factory functions start from placed(), which returns a
 * parentless widget in the regular font; the variants for edit panes then replace that font with
 * the small one. The text field derives its focus policy and mouse handling from two states,
 * editable and selectable. An event filter gives search fields their Escape key, and two functions
 * convert between a fraction and a progress bar's steps.
 */
#include "Client/CustomControls/CustomControls.h"

#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Common/ToolbarImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kRegularControlSize = 0;
constexpr unsigned kSmallControlSize = 1;

// A line edit fills its field with the Base colour, so turning off the automatic background alone
// would still leave a filled box.
void clearBackground(QWidget* w)
{
    w->setAutoFillBackground(false);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(p);
}

// Every control of the factory takes the toolkit's font of its control size, so that controls from
// here and the custom-drawn ones look like one family.
void setControlFont(QWidget* w, unsigned controlSize)
{
    // Without a font for this size the widget keeps the one it has.
    if (const auto font = FontCustom::getDefaultFontWithControlSize(controlSize))
        w->setFont(*font);
}

void setSmallFont(QWidget* w)
{
    setControlFont(w, kSmallControlSize);
}

// W needs a constructor that works without arguments. The returned pointer is the sole owner; once
// the widget gets a parent, the caller has to release the pointer, so that only the parent deletes
// it.
template <class W>
std::unique_ptr<W> placed(const QRect& frame, int tag)
{
    auto w = std::make_unique<W>();
    w->setGeometry(frame);
    ViewCustom::setTag(w.get(), tag);
    setControlFont(w.get(), kRegularControlSize);
    return w;
}

}  // namespace

CTruncatingLabel::CTruncatingLabel(QWidget* parent) : QLabel(parent)
{
    // The painting below cuts and draws the raw string, so markup in a text shows as typed, also
    // when the label wraps.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CTruncatingLabel::paintEvent(QPaintEvent* event)
{
    // A label asked to wrap has the height its lines need: cutting them would lose the sentence's end.
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect r = contentsRect();
    // A custom paint has to choose the disabled colour itself; without this a disabled label would
    // look enabled.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Each line is cut on its own: a cut across the line break would lose the lines below.
    QStringList lines = text().split(QLatin1Char('\n'));
    // With two lines of which only the first is too wide, the first ends in an ellipsis and the
    // second stays whole.
    for (QString& line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideRight, r.width());
    painter.drawText(r, int(alignment()), lines.join(QLatin1Char('\n')));
}

CTextField::CTextField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    clearBackground(this);
}

void CTextField::setEditable(bool editable)
{
    // The read-only state comes first because isSelectable() reads it. In the other order the
    // focus policy would follow the old state.
    setReadOnly(!editable);
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
}

void CTextField::setSelectable(bool selectable)
{
    // On an editable field this only stores the wish: isSelectable() stays true, and the value
    // takes effect when setEditable(false) is called.
    m_Selectable = selectable;
    if (!isSelectable())
        deselect();
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
}

void CTextField::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget, so a click on an unselectable field acts like
    // a click on what lies behind it.
    if (isSelectable())
        QLineEdit::mousePressEvent(event);
    else
        event->ignore();
}

void CTextField::mouseMoveEvent(QMouseEvent* event)
{
    if (isSelectable())
        QLineEdit::mouseMoveEvent(event);
    else
        event->ignore();
}

void CTextField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isSelectable())
        QLineEdit::mouseDoubleClickEvent(event);
    else
        event->ignore();
}

namespace {

// Escape reaches the field in two steps. Accepting the ShortcutOverride makes Qt deliver the key
// as an ordinary KeyPress instead of triggering a shortcut, and that KeyPress then clears the
// text.
class ClearOnEscape : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = qobject_cast<QLineEdit*>(watched);
        const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
                            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
                            && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier;
        // An empty or read-only field, a modified Escape and other events take the normal path.
        if (!field || !escape || field->text().isEmpty() || field->isReadOnly())
            return QObject::eventFilter(watched, event);
        // The window's own Escape (closing a dialog) waits until the field is empty.
        event->accept();
        // Clearing already at the ShortcutOverride would leave the field empty for the KeyPress,
        // which would then pass on to the window.
        if (event->type() == QEvent::KeyPress) {
            field->clear();
            // clear() emits textChanged but not textEdited, so code that listens for the user's
            // edits has to be told here.
            Q_EMIT field->textEdited(QString());
        }
        return true;
    }
};

}  // namespace

namespace CCustomControls {

std::unique_ptr<CTruncatingLabel> newLabelWithFrame(const QRect& frame, int tag, const QString& text)
{
    auto label = placed<CTruncatingLabel>(frame, tag);
    label->setText(text.isNull() ? QStringLiteral("") : text);
    return label;
}

std::unique_ptr<CTruncatingLabel> newInlineLabelWithFrame(const QRect& frame, int tag, const QString& text)
{
    auto label = newLabelWithFrame(frame, tag, text);
    // Replaces the regular font that placed() has set.
    setSmallFont(label.get());
    return label;
}

std::unique_ptr<CTextField> newTextfieldWithFrame(const QRect& frame, int tag, const QString& text, quint32 flags)
{
    auto field = placed<CTextField>(frame, tag);
    // The default flags 0x7 lack the Secure bit 0x8 and show the text; 0xA gives a read-only,
    // selectable password field.
    field->setEchoMode((flags & TextFieldFlag::Secure) ? QLineEdit::Password : QLineEdit::Normal);
    field->setText(text.isNull() ? QStringLiteral("") : text);
    field->setSelectable((flags & TextFieldFlag::Selectable) != 0);
    // A new field is editable, so the call above cannot yet take its focus away. This call settles
    // the focus policy from both flags: with flags 0 it ends as NoFocus.
    field->setEditable((flags & TextFieldFlag::Editable) != 0);
    return field;
}

std::unique_ptr<CTextField> newTextfieldEscapeWithFrame(const QRect& frame, int tag, const QString& text, quint32 flags)
{
    return newTextfieldWithFrame(frame, tag, text, flags);
}

std::unique_ptr<QComboBox> newComboBoxWithFrame(const QRect& frame, int tag, const QString& text, quint32 flags)
{
    auto combo = placed<QComboBox>(frame, tag);
    // Always a line edit, so the combo shows its text; whether it can be typed follows the flags.
    combo->setEditable(true);
    combo->setFrame(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The completer exists only because setEditable(true) has run.
    combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    combo->setEditText(text.isNull() ? QStringLiteral("") : text);
    QLineEdit* edit = combo->lineEdit();
    const bool editable = flags & TextFieldFlag::Editable;
    // The read-only state applies to the line edit alone; the list can still be opened and an
    // entry chosen.
    edit->setReadOnly(!editable);
    if (!editable && !(flags & TextFieldFlag::Selectable))
        edit->setFocusPolicy(Qt::NoFocus);
    clearBackground(edit);
    return combo;
}

std::unique_ptr<QPushButton> newDialogButtonWithFrame(const QRect& frame, int tag, const QString& text)
{
    auto button = placed<QPushButton>(frame, tag);
    button->setText(text.isNull() ? QStringLiteral("") : text);
    // In a dialog a push button is otherwise an auto-default button, which Enter presses while it
    // has the focus.
    button->setAutoDefault(false);
    return button;
}

std::unique_ptr<QPushButton> newEditButtonWithFrame(const QRect& frame, int tag, const QString& text)
{
    auto button = newDialogButtonWithFrame(frame, tag, text);
    setSmallFont(button.get());
    return button;
}

std::unique_ptr<CButton> newCButtonWithFrame(const QRect& frame, int tag, const QString& text)
{
    auto button = placed<CButton>(frame, tag);
    button->setText(text.isNull() ? QStringLiteral("") : text);
    return button;
}

std::unique_ptr<CButtonBarButton> newEditPictureButtonWithFrame(const QRect& frame, int tag, const QString& text,
                                                                uint32_t imageIndex)
{
    auto button = placed<CButtonBarButton>(frame, tag);
    button->setText(text.isNull() ? QStringLiteral("") : text);
    button->setIconToolbar(kSheetToolbar, imageIndex);
    return button;
}

std::unique_ptr<CImageView> newCustomImageView(const QRect& frame, uint32_t toolbar, uint32_t iconIndex)
{
    // Made without placed(), since it takes no tag and draws no text that would need a font.
    auto view = std::make_unique<CImageView>();
    view->setGeometry(frame);
    view->setIconToolbar(toolbar, iconIndex);
    return view;
}

std::unique_ptr<QComboBox> newEditPopupWithFrame(const QRect& frame, int tag, const QStringList& items)
{
    auto popup = placed<QComboBox>(frame, tag);
    setSmallFont(popup.get());
    popup->addItems(items);
    return popup;
}

std::unique_ptr<QPushButton> newEditPulldownWithFrame(const QRect& frame, int tag, const QStringList& items)
{
    // The titles "Add", "File", "Folder" give a button "Add" with a menu of "File" and "Folder".
    // An empty list gives a button without text and an empty menu.
    auto button = newEditButtonWithFrame(frame, tag, items.isEmpty() ? QString() : items.first());
    // The button is the menu's parent and deletes it; setMenu() does not take ownership.
    auto* menu = new QMenu(button.get());
    for (qsizetype i = 1; i < items.size(); ++i)
        menu->addAction(items.at(i));
    button->setMenu(menu);
    return button;
}

std::unique_ptr<QCheckBox> newCheckButtonWithFrame(const QRect& frame, const QString& text)
{
    auto check = std::make_unique<QCheckBox>(text.isNull() ? QStringLiteral("") : text);
    check->setGeometry(frame);
    setControlFont(check.get(), kRegularControlSize);
    check->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The box can be reached with Tab, but a click on it does not take the focus from the field
    // being edited.
    check->setFocusPolicy(Qt::TabFocus);
    return check;
}

std::unique_ptr<QScrollArea> newDefaultScrollViewWithFrame(const QRect& frame)
{
    return ViewCustom::newDefaultScrollViewWithFrame(frame);
}

std::unique_ptr<QProgressBar> newEditProgressWithFrame(const QRect& frame)
{
    auto bar = std::make_unique<QProgressBar>();
    bar->setGeometry(frame);
    bar->setRange(0, kProgressSteps);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

void setProgress(QProgressBar* bar, double fraction)
{
    if (!bar)
        return;
    // clamp() would let a NaN through, as its comparisons are all false, and rounding a NaN gives
    // no defined number.
    if (std::isnan(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Rounds to the nearest step: 0.3337 becomes 334, which progress() reads back as 0.334.
    bar->setValue(int(std::lround(fraction * kProgressSteps)));
}

double progress(const QProgressBar* bar)
{
    // The divisor is fixed, so the result is a true fraction only for a bar whose range spans
    // kProgressSteps. A null bar counts as 0.
    return bar ? double(bar->value() - bar->minimum()) / kProgressSteps : 0.0;
}

std::unique_ptr<CTextDatePicker> newTextDatePickerWithFrame(const QRect& frame)
{
    auto field = std::make_unique<CTextDatePicker>();
    field->setGeometry(frame);
    setControlFont(field.get(), kRegularControlSize);
    return field;
}

std::unique_ptr<QLineEdit> newInlineSearchFieldWithFrame(const QRect& frame, int tag, const QString& placeHolder)
{
    auto field = placed<QLineEdit>(QRect(frame.x(), frame.y(), frame.width(), kInlineSearchFieldHeight), tag);
    // The geometry alone would not last in a layout; the fixed height keeps a layout from
    // stretching the field.
    field->setFixedHeight(kInlineSearchFieldHeight);
    setSmallFont(field.get());
    clearBackground(field.get());
    // The clear button comes with the first text: finding its picture in the icon theme costs the
    // window's first screen several milliseconds.
    QObject::connect(field.get(), &QLineEdit::textChanged, field.get(), [f = field.get()] { f->setClearButtonEnabled(true); },
                     Qt::SingleShotConnection);
    // A placeholder is not text: setting it emits no textChanged and so does not bring up the
    // clear button.
    field->setPlaceholderText(placeHolder.isNull() ? QStringLiteral("") : placeHolder);
    clearOnEscape(field.get());
    return field;
}

void clearOnEscape(QLineEdit* field)
{
    // The field is the filter's parent, so the filter lives exactly as long as it is needed. Call
    // this once per field, with a field that is not null.
    field->installEventFilter(new ClearOnEscape(field));
}

}  // namespace CCustomControls
