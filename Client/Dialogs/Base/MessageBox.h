#pragma once
// Message boxes: a text looked up by resource key, formatted with at most one argument, shown in a
// dialog sized to the text with an icon and standard buttons chosen by one flag word, run modally
// (ModalLoop). Each answers the dialog's result code (DialogResult).
#include "Client/Dialogs/Base/Dialog.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QTextDocument>

#include <variant>

class QCheckBox;
class QWidget;

namespace MessageBoxFlag {
// 0x1, 0x2, 0x4, 0x8: the buttons of DialogFlag.
inline constexpr quint32 ButtonMask = 0x000F;
inline constexpr quint32 IconError = 0x0010;     // also counts for the button bar
inline constexpr quint32 IconNotice = 0x0020;
inline constexpr quint32 IconQuestion = 0x0040;
inline constexpr quint32 IconNoticeOther = 0x0080;
inline constexpr quint32 IconMask = 0x00F0;
// Check-box variant: the check box starts unchecked.
inline constexpr quint32 CheckUnchecked = 0x1000;
inline constexpr quint32 NoBarLine = DialogFlag::NoBarLine;
}  // namespace MessageBoxFlag

// The window level of a box.
enum class MessageBoxLevel { Normal, StayOnTop };

// The one argument of a box's text: none, a number (fills an integer placeholder) or a text (fills "%@").
using MessageBoxArgument = std::variant<std::monostate, long long, QString>;

// The geometry of a box, bottom-left in the box's view.
struct MessageBoxLayout
{
    QSize box;
    QRect text;
    QRect checkBox;  // null without the check box
};

// The cell of the 32x32 sheet that shows the flags' icon (tested 0x20, 0x80, 0x40, 0x10); -1 for none.
int messageBoxIconCell(quint32 flags);
// A box's layout for a text that takes `textSize` when fitted (before the minimums).
MessageBoxLayout messageBoxLayout(QSizeF textSize, quint32 flags, bool withCheckBox);
// The flags a box is made with: flags that name no button get OK.
quint32 messageBoxDialogFlags(quint32 flags);
// The text of a key with its argument put in.
QString messageBoxText(const QString& key, const MessageBoxArgument& argument);
// The key the plural form shows for the count.
QString messageBoxPluralKey(const QString& keyOne, const QString& keySeveral, long count);

// Draws a plain text with a fixed width, wrapping at words; the text cannot be selected or edited.
class CMessageTextView : public QWidget
{
    Q_OBJECT
public:
    explicit CMessageTextView(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_Document.toPlainText(); }
    // The size the text takes when it may grow to `maxWidth`.
    QSizeF fittedSize(qreal maxWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextDocument m_Document;
};

class CMessageBoxView : public CDialogBaseView
{
    Q_OBJECT
public:
    CMessageBoxView(const QRect& frame, quint32 flags, QWidget* parent = nullptr);

    // A non-empty text replaces the shown text; then the view lays itself out.
    virtual void setText(const QString& text);
    virtual void reorderSubviews();

    quint32 flags() const { return m_Flags; }
    CMessageTextView* textView() const { return m_TextView; }
    // Bottom-left, as the view lays it out.
    QRect iconFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    MessageBoxLayout applyLayout(bool withCheckBox);

    CMessageTextView* m_TextView;
    quint32 m_Flags;
};

class CCheckMessageBoxView : public CMessageBoxView
{
    Q_OBJECT
public:
    CCheckMessageBoxView(const QRect& frame, quint32 flags, QWidget* parent = nullptr);

    void setCheckText(const QString& text);
    bool isChecked() const;
    QCheckBox* checkButton() const { return m_CheckButton; }
    void reorderSubviews() override;

private:
    QCheckBox* m_CheckButton;
};

// The parent window is not used; boxes centre on the screen.
int PelquinMessageBox(QWidget* parent, const QString& key, quint32 flags);
int PelquinMessageBox(QWidget* parent, const QString& key, quint32 flags, const MessageBoxArgument& argument,
                      MessageBoxLevel level);
// Yes and No with the question icon; the key for several when the count is above 1.
int PelquinMessageBox(QWidget* parent, const QString& keyOne, const QString& keySeveral, long count);
// `checked` (may be null) receives the check box's state after the box ended, whatever the answer.
int PelquinCheckMessageBox(QWidget* parent, const QString& key, const QString& checkKey, quint32 flags,
                           bool* checked);
