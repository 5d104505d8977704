#pragma once
// The text cells of the program's lists, as item delegates: CTextFieldCell (text with the row's
// picture before it), CTextFieldImageCell (text with its own 16 x 16 picture) and
// CToolbarImageWithTextFieldCell (text with a cell of an image sheet before it). Item views are drawn
// top-down, so the cells' rectangles are in the view's own top-left terms.
//
// Also the title-bar pictures of the program's windows and the stay-on-top pin. The windows keep the
// desktop's own title bar; the picture choice is kept as a function for a title bar of our own, and
// the pin is a checkable action that raises its window above the others.
#include <QAction>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

#include <cstdint>
#include <optional>

class QLineEdit;

// Text cell without background; the picture is the row's decoration, when it has one.
class CTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CTextFieldCell(QObject* parent = nullptr);

    // At the bounds' origin, each side no longer than the bounds' height.
    static QRectF imageRectForBounds(const QRectF& bounds, const QSizeF& pictureSize);
    // The bounds less the picture's width on the left.
    static QRectF titleRectForBounds(const QRectF& bounds, const QRectF& imageRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // An editor in the cell writes in the cell's own font.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QFont cellFont(const QStyleOptionViewItem& option) const;
    // The background and selection of the row as the style draws them, without text or decoration.
    void drawRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The text in the cell's own colour, never the selected-row colour.
    void drawText(QPainter* painter, const QStyleOptionViewItem& option, const QRectF& rect, const QString& text) const;
};

// Text cell with its own picture shown at 16 x 16 points; a row's decoration takes its place. The cell
// keeps a 16 x 16 copy: the picture it was given is never resized, so other users of it are untouched.
class CTextFieldImageCell : public CTextFieldCell
{
    Q_OBJECT
public:
    static constexpr int kPictureSide = 16;

    explicit CTextFieldImageCell(QObject* parent = nullptr);

    void setImage(const QImage& image);
    // The 16 x 16 copy (null without a picture).
    QImage image() const { return m_image; }

    static QRectF imageRectForBounds(const QRectF& bounds, const QSizeF& pictureSize)
    {
        return CTextFieldCell::imageRectForBounds(bounds, pictureSize);
    }
    // The bounds less the picture's width and 3 points on the left.
    static QRectF titleRectForBounds(const QRectF& bounds, const QRectF& imageRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The editor covers only the title rectangle, so typing starts after the picture.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QImage pictureFor(const QModelIndex& index) const;

    QImage m_image;
};

// Text cell with a cell of an image sheet before its text.
class CToolbarImageWithTextFieldCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CToolbarImageWithTextFieldCell(QObject* parent = nullptr);

    void setImageToolbar(uint32_t toolbar) { m_ImageToolbar = toolbar; }
    void setImageIndex(uint32_t index) { m_ImageIndex = index; }
    uint32_t imageToolbar() const { return m_ImageToolbar; }
    uint32_t imageIndex() const { return m_ImageIndex; }

    // With both sheet id and index set, the sheet's cell size 3 points in and centred vertically;
    // otherwise a zero-width rectangle at the bounds' origin.
    static QRectF imageRectForBounds(const QRectF& bounds, uint32_t toolbar, uint32_t index);
    // From 3 points after the picture to 3 points before the right edge, centred vertically.
    static QRectF titleRectForBounds(const QRectF& bounds, const QRectF& imageRect, qreal textHeight);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    uint32_t m_ImageToolbar = 0x7FFFFFFF;
    uint32_t m_ImageIndex = 0x7FFFFFFF;
};

// ---- title-bar pictures -------------------------------------------------------------------------

// The standard window buttons, and the pin that takes the minimise button's place.
enum WindowButtonType : int {
    kWindowButtonClose = 0,
    kWindowButtonMinimise = 1,
    kWindowButtonZoom = 2,
    kWindowButtonPin = 5,
};

struct WindowButtonLook
{
    bool pressed = false;
    bool enabled = true;
    bool mouseInside = false;              // over this button
    bool mouseInsideThreeButtons = false;  // over any of the window's buttons
    bool keyWindow = true;
    bool activeOnTop = true;  // the pin only
};

// The name of the picture a title-bar button shows on a program surface, for the system version
// class of getOSVersion. None where the button keeps the picture it has (a button number other than
// 0, 1, 2 and 5, unless the window is inactive or the button disabled).
std::optional<QString> windowButtonPictureName(int buttonType, uint16_t surface, const WindowButtonLook& look,
                                               int osVersion);
std::optional<QString> windowButtonPictureName(int buttonType, uint16_t surface, const WindowButtonLook& look);

// The stay-on-top pin: checked keeps its window above the others. It starts checked and holds its
// window in step with it from the moment it is made.
class CStayOnTopAction : public QAction
{
    Q_OBJECT
public:
    explicit CStayOnTopAction(QWidget* window, QObject* parent = nullptr);

    bool activeOnTop() const { return isChecked(); }

private:
    void apply(bool onTop);

    QPointer<QWidget> m_window;
};
