#pragma once
// The factory of the standard controls, with the house settings. Every method makes one control at
// the given frame (Qt's coordinates in its future parent) and hands it to the caller, who places it
// by giving it a parent. An absent text gives "" (never a placeholder). Tags go through ViewCustom.
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CButton;
class CButtonBarButton;
class CImageView;
class CTextDatePicker;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QScrollArea;

// Text-field flags.
namespace TextFieldFlag {
inline constexpr quint32 Editable = 0x1;
inline constexpr quint32 Selectable = 0x2;
inline constexpr quint32 Secure = 0x8;
inline constexpr quint32 Default = 0x7;
}  // namespace TextFieldFlag

// A text whose lines are each cut with "…" at their end when they do not fit; one set to wrap wraps instead.
class CTruncatingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CTruncatingLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A borderless text field whose text can be made unselectable (then the mouse neither selects nor
// places the cursor). An editable field is always selectable.
class CTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit CTextField(QWidget* parent = nullptr);

    bool isEditable() const { return !isReadOnly(); }
    void setEditable(bool editable);
    bool isSelectable() const { return m_Selectable || isEditable(); }
    void setSelectable(bool selectable);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_Selectable = true;
};

namespace CCustomControls {

// Progress bars run from 0 to this; setProgress() takes the fraction 0..1.
inline constexpr int kProgressSteps = 1000;
// The fixed height of the inline search field.
inline constexpr int kInlineSearchFieldHeight = 19;

std::unique_ptr<CTruncatingLabel> newLabelWithFrame(const QRect& frame, int tag = 0, const QString& text = QString());
// A label in the small control font.
std::unique_ptr<CTruncatingLabel> newInlineLabelWithFrame(const QRect& frame, int tag, const QString& text);

// Secure with TextFieldFlag::Secure; editable and selectable by the other flags.
std::unique_ptr<CTextField> newTextfieldWithFrame(const QRect& frame, int tag = 0, const QString& text = QString(),
                                                  quint32 flags = TextFieldFlag::Default);
// The same field (kept as its own name for the callers that use it).
std::unique_ptr<CTextField> newTextfieldEscapeWithFrame(const QRect& frame, int tag = 0, const QString& text = QString(),
                                                        quint32 flags = TextFieldFlag::Default);

// A borderless combo box that completes typed text; its text can be typed with TextFieldFlag::Editable.
std::unique_ptr<QComboBox> newComboBoxWithFrame(const QRect& frame, int tag, const QString& text,
                                                quint32 flags = TextFieldFlag::Default);

std::unique_ptr<QPushButton> newDialogButtonWithFrame(const QRect& frame, int tag, const QString& text);
// The flat button of the toolkit.
std::unique_ptr<CButton> newCButtonWithFrame(const QRect& frame, int tag, const QString& text);
// A button-bar button showing a cell of the toolbar sheet before its title.
std::unique_ptr<CButtonBarButton> newEditPictureButtonWithFrame(const QRect& frame, int tag, const QString& text,
                                                                uint32_t imageIndex);
// Shows one cell of an image sheet.
std::unique_ptr<CImageView> newCustomImageView(const QRect& frame, uint32_t toolbar, uint32_t iconIndex);

// The smaller push button of edit panes.
std::unique_ptr<QPushButton> newEditButtonWithFrame(const QRect& frame, int tag, const QString& text);

// A pop-up with one entry per title.
std::unique_ptr<QComboBox> newEditPopupWithFrame(const QRect& frame, int tag, const QStringList& items);
// A pull-down: a button that shows the first title and opens a menu of the others.
std::unique_ptr<QPushButton> newEditPulldownWithFrame(const QRect& frame, int tag, const QStringList& items);

std::unique_ptr<QCheckBox> newCheckButtonWithFrame(const QRect& frame, const QString& text);
std::unique_ptr<QScrollArea> newDefaultScrollViewWithFrame(const QRect& frame);

// Determinate, 0 to kProgressSteps, value 0, no text.
std::unique_ptr<QProgressBar> newEditProgressWithFrame(const QRect& frame);
// The fraction (clamped to 0..1) on a progress bar of this factory.
void setProgress(QProgressBar* bar, double fraction);
double progress(const QProgressBar* bar);

// A date field (empty dates allowed, the current moment until a date is set).
std::unique_ptr<CTextDatePicker> newTextDatePickerWithFrame(const QRect& frame);

// A search field kInlineSearchFieldHeight high whatever the frame's height, small font, placeholder.
std::unique_ptr<QLineEdit> newInlineSearchFieldWithFrame(const QRect& frame, int tag, const QString& placeHolder);
// Escape in a search field that holds text does what its clear button does, as in the desktop's
// search fields; in an empty one the key goes on (a dialog closes).
void clearOnEscape(QLineEdit* field);

}  // namespace CCustomControls
