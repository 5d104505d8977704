/*
 * Paints and measures list cells that put a picture before a line of text, names the picture for a
 * title-bar button, and keeps a window above others through a checkable action. In each delegate,
 * painting runs from the style's background to the picture and then to the text, with rectangles
 * worked out by static functions. The size hints allow for the same margins, so a change to a
 * rectangle usually needs a matching change to the hint. Nothing here stores per-row state: row
 * pictures and texts are read from the model at each call.
 */
#include "Client/CustomControls/CustomCells.h"

#include "Client/Categories/FontCustom.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Stands for "no sheet" or "no cell index"; it equals the starting value of both members in
// CToolbarImageWithTextFieldCell, so a new cell has no picture until both are set.
constexpr uint32_t kNone = 0x7FFFFFFF;

// The row's own picture, whatever form the model gives it in.
QImage decorationImage(const QModelIndex& index, int side)
{
    // A decoration of another type, such as a colour, ends in the default branch and counts as no
    // picture.
    const QVariant value = index.data(Qt::DecorationRole);
    switch (value.typeId()) {
    case QMetaType::QImage:
        return value.value<QImage>();
    case QMetaType::QPixmap:
        return value.value<QPixmap>().toImage();
    case QMetaType::QIcon: {
        const QIcon icon = value.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes is asked for a square of the caller's side; otherwise the
        // last listed size is taken, and the cell scales the result later.
        const QSize size = sizes.isEmpty() ? QSize(side, side) : sizes.last();
        return icon.pixmap(size).toImage();
    }
    default:
        return QImage();
    }
}

void drawPicture(QPainter* painter, const QRectF& rect, const QImage& picture)
{
    // A row without a picture arrives here with a null image and a zero-sized rectangle, so
    // callers need no test of their own.
    if (picture.isNull() || rect.isEmpty())
        return;
    // The view uses one painter for many cells, so the render hint and composition mode must not
    // carry over to the next one.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(rect, picture);
    painter->restore();
}

// The row's background and selection as the style draws them, without the item's own text and
// picture, which the cells draw themselves.
void drawItemBackground(QPainter* painter, QStyleOptionViewItem opt)
{
    // The option was passed by value, so clearing it here leaves the caller's copy intact. The
    // feature flags go as well as the contents, so that the style sets no room aside for them.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    // An option may come without a widget, for example when painting outside a view; the
    // application's style then stands in.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

}  // namespace

// ---- CTextFieldCell -----------------------------------------------------------------------------------

CTextFieldCell::CTextFieldCell(QObject* parent) : QStyledItemDelegate(parent) {}

// The two sides are limited separately, so proportions are not kept: in a row 20 high, a 32 x 16
// picture gets a 20 x 16 rectangle. An empty size gives a zero-sized rectangle, which leaves the
// title the full width.
QRectF CTextFieldCell::imageRectForBounds(const QRectF& bounds, const QSizeF& pictureSize)
{
    if (pictureSize.isEmpty())
        return QRectF(bounds.topLeft(), QSizeF(0, 0));
    return QRectF(bounds.topLeft(), QSizeF(std::min(bounds.height(), pictureSize.width()),
                                           std::min(bounds.height(), pictureSize.height())));
}

QRectF CTextFieldCell::titleRectForBounds(const QRectF& bounds, const QRectF& imageRect)
{
    return bounds.adjusted(imageRect.width(), 0, 0, 0);
}

QFont CTextFieldCell::cellFont(const QStyleOptionViewItem& option) const
{
    // Measuring, drawing and editing all take the font from here; using another font in one of
    // them would make the hinted width disagree with the drawn text.
    return FontCustom::getDefaultFont().value_or(option.font);
}

void CTextFieldCell::drawRowBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // Fills the copy with the row's model data, such as its background brush and check state. The
    // caller's option stays as the view passed it, and drawText takes its palette from there.
    initStyleOption(&opt, index);
    drawItemBackground(painter, opt);
}

void CTextFieldCell::drawText(QPainter* painter, const QStyleOptionViewItem& option, const QRectF& rect,
                              const QString& text) const
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QFont font = cellFont(option);
    const QFontMetricsF metrics(font);
    painter->save();
    painter->setFont(font);
    const bool enabled = option.state & QStyle::State_Enabled;
    // The active group is used for enabled cells even when the window is inactive, so the text
    // keeps its colour when focus moves elsewhere.
    painter->setPen(option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter->restore();
}

void CTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The background has to come first, because a selection drawn later would cover the picture
    // and the text.
    drawRowBackground(painter, option, index);
    const QRectF bounds = option.rect;
    const QImage picture = decorationImage(index, int(bounds.height()));
    const QRectF image = imageRectForBounds(bounds, picture.size());
    drawPicture(painter, image, picture);
    drawText(painter, option, titleRectForBounds(bounds, image), index.data(Qt::DisplayRole).toString());
}

QWidget* CTextFieldCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The base class may return no editor for a value type it has none for.
    if (editor)
        editor->setFont(cellFont(option));
    return editor;
}

QSize CTextFieldCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetricsF metrics(cellFont(option));
    const QString text = index.data(Qt::DisplayRole).toString();
    // One line of text plus 2. With a line height of 15.2 this gives 18; a text 40.3 wide then
    // needs 41 + 4, and 18 more with a picture, 63 in all. The picture counts as a full square
    // because its rectangle is never wider than the row is high.
    const int height = int(std::ceil(metrics.height())) + 2;
    const int picture = decorationImage(index, height).isNull() ? 0 : height;
    return QSize(int(std::ceil(metrics.horizontalAdvance(text))) + 4 + picture, height);
}

// ---- CTextFieldImageCell ------------------------------------------------------------------------------

CTextFieldImageCell::CTextFieldImageCell(QObject* parent) : CTextFieldCell(parent) {}

void CTextFieldImageCell::setImage(const QImage& image)
{
    // A null image removes the cell's own picture, and rows without a decoration then show text
    // only. Other images are stretched to the square whatever their proportions.
    m_image = image.isNull() ? QImage()
                             : image.scaled(kPictureSide, kPictureSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QRectF CTextFieldImageCell::titleRectForBounds(const QRectF& bounds, const QRectF& imageRect)
{
    // Without this test the gap of 3 would remain in rows that have no picture. With a picture 16
    // wide, bounds from 0 to 100 give a title from 19 to 100.
    if (imageRect.isEmpty())
        return bounds;
    return bounds.adjusted(imageRect.width() + 3, 0, 0, 0);
}

QImage CTextFieldImageCell::pictureFor(const QModelIndex& index) const
{
    // The row's decoration wins over the cell's own picture. Both come out at the same size, so
    // painting, size hint and editor placement agree.
    const QImage row = decorationImage(index, kPictureSide);
    if (row.isNull())
        return m_image;
    return row.scaled(kPictureSide, kPictureSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CTextFieldImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // These steps repeat the base class's paint because the rectangle functions are static: the
    // inherited version would use its own title rectangle, without the gap, and would not fall
    // back on the cell's own picture.
    drawRowBackground(painter, option, index);
    const QRectF bounds = option.rect;
    const QImage picture = pictureFor(index);
    const QRectF image = imageRectForBounds(bounds, picture.size());
    drawPicture(painter, image, picture);
    drawText(painter, option, titleRectForBounds(bounds, image), index.data(Qt::DisplayRole).toString());
}

QSize CTextFieldImageCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetricsF metrics(cellFont(option));
    QSize size(int(std::ceil(metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()))) + 4,
               int(std::ceil(metrics.height())) + 2);
    const QImage picture = pictureFor(index);
    // Adds 16 + 3, the same gap that titleRectForBounds leaves. The height follows the font alone;
    // in a row lower than 16 the picture is shrunk to the row's height.
    if (!picture.isNull())
        size.rwidth() += picture.width() + 3;
    return size;
}

void CTextFieldImageCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    // Uses the same rectangles as paint, rounded outwards to whole pixels. Without a picture the
    // editor covers the whole cell.
    const QRectF bounds = option.rect;
    const QRectF image = imageRectForBounds(bounds, pictureFor(index).size());
    editor->setGeometry(titleRectForBounds(bounds, image).toAlignedRect());
}

// ---- CToolbarImageWithTextFieldCell -------------------------------------------------------------------

CToolbarImageWithTextFieldCell::CToolbarImageWithTextFieldCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRectF CToolbarImageWithTextFieldCell::imageRectForBounds(const QRectF& bounds, uint32_t toolbar, uint32_t index)
{
    // Either value missing is enough for no picture. The rectangle then starts at the left edge
    // without the indent of 3, which titleRectForBounds relies on to place the text.
    if (toolbar == kNone || index == kNone)
        return QRectF(bounds.topLeft(), QSizeF(0, bounds.height()));
    const QSizeF cell = CImageToolbar::getBitmapSize(toolbar);
    // Rounding down keeps the picture on whole pixels: a cell 16 high in a row 21 high starts 2
    // below the top. A cell taller than the row gets a negative offset and begins above it.
    return QRectF(bounds.x() + 3, bounds.y() + std::floor((bounds.height() - cell.height()) / 2), cell.width(),
                  cell.height());
}

QRectF CToolbarImageWithTextFieldCell::titleRectForBounds(const QRectF& bounds, const QRectF& imageRect,
                                                          qreal textHeight)
{
    // The right end of the picture. With bounds from 0 to 100 and a picture from 3 to 19, the
    // title starts at 22 and is 100 - 19 - 6 = 75 wide, ending at 97. Without a picture it runs
    // from 3 to 97.
    const qreal e = imageRect.x() + imageRect.width();
    return QRectF(e + 3, bounds.y() + std::floor((bounds.height() - textHeight) / 2),
                  bounds.x() + bounds.width() - e - 6, textHeight);
}

void CToolbarImageWithTextFieldCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    drawItemBackground(painter, opt);

    const QRectF bounds = option.rect;
    const QRectF image = imageRectForBounds(bounds, m_ImageToolbar, m_ImageIndex);
    if (m_ImageToolbar != kNone)
        CImageToolbar::drawBitmapInView(*painter, image, m_ImageToolbar, m_ImageIndex);

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return;
    const QFont font = FontCustom::getDefaultFont().value_or(option.font);
    const QFontMetricsF metrics(font);
    // The rectangle is exactly one rounded-up line high and already centred, which is why the text
    // below is aligned to its top.
    const QRectF title = titleRectForBounds(bounds, image, std::ceil(metrics.height()));
    // A column too narrow for the picture and margins leaves a zero or negative width, and no text
    // is drawn.
    if (title.width() <= 0)
        return;
    painter->save();
    painter->setFont(font);
    const bool enabled = option.state & QStyle::State_Enabled;
    painter->setPen(option.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      metrics.elidedText(text, Qt::ElideRight, title.width()));
    painter->restore();
}

QSize CToolbarImageWithTextFieldCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetricsF metrics(FontCustom::getDefaultFont().value_or(option.font));
    // A default QSizeF has sides of -1, not 0, so without a picture the width below is the text
    // plus 8 and the height follows the font.
    const QSizeF cell = (m_ImageToolbar != kNone && m_ImageIndex != kNone) ? CImageToolbar::getBitmapSize(m_ImageToolbar)
                                                                            : QSizeF();
    const qreal text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The three margins match the rectangles above: a cell 16 wide and a text 40 wide give 65,
    // from which titleRectForBounds leaves 65 - 19 - 6 = 40 for the text.
    return QSize(int(std::ceil(3 + cell.width() + 3 + text + 3)),
                 int(std::ceil(std::max(cell.height(), metrics.height()) + 2)));
}

// ---- title-bar pictures --------------------------------------------------------------------------------

std::optional<QString> windowButtonPictureName(int buttonType, uint16_t surface, const WindowButtonLook& look,
                                               int osVersion)
{
    // The version class changes both prefix and extension: the same close button is
    // "cb_lion_hover_rot" from 4 upwards and "cb_snow_hover_rot.png" below.
    const bool lion = osVersion >= 4;
    const QString prefix = QLatin1String(lion ? "cb_lion_" : "cb_snow_");
    const QString extension = QLatin1String(lion ? "" : ".png");
    QString scheme;
    // Surface 0 adds nothing to the name, and every number above 2 shares the third scheme.
    if (surface == 1)
        scheme = QStringLiteral("_schema1");
    else if (surface == 2)
        scheme = QStringLiteral("_schema2");
    else if (surface != 0)
        scheme = QStringLiteral("_schema3");
    const auto name = [&](const char* role) { return prefix + QLatin1String(role) + scheme + extension; };

    // Stays null for button types outside the four cases, which makes coloured() return no name.
    const char* colour = nullptr;
    switch (buttonType) {
    case kWindowButtonClose:
        colour = "rot";
        break;
    case kWindowButtonMinimise:
        colour = "gelb";
        break;
    case kWindowButtonZoom:
        colour = "gruen";
        break;
    case kWindowButtonPin:
        colour = "blau";
        break;
    default:
        break;
    }
    const auto coloured = [&](const char* role) -> std::optional<QString> {
        if (!colour)
            return std::nullopt;
        return name((QByteArray(role) + '_' + colour).constData());
    };

    // The order of these tests decides the result: pressed wins even over disabled, and hovering
    // wins over an inactive window.
    if (look.pressed)
        return coloured("hover");  // pressed and hover share one picture
    if (look.enabled && (look.mouseInside || look.mouseInsideThreeButtons))
        return coloured("hover");
    if (look.keyWindow && look.enabled) {
        // Only the pin shows its own state here: when it is not on top it takes the greyed name of
        // its colour although it is enabled.
        if (buttonType == kWindowButtonPin)
            return name(look.activeOnTop ? "normal_blau" : "deaktiviert_blau");
        return coloured("normal");
    }
    // Reached when the button is disabled, or its window is inactive and the pointer is elsewhere.
    // The name has no colour, so unknown button types get one too.
    return name("deaktiviert");
}

std::optional<QString> windowButtonPictureName(int buttonType, uint16_t surface, const WindowButtonLook& look)
{
    return windowButtonPictureName(buttonType, surface, look, getOSVersion());
}

// ---- the stay-on-top pin ----------------------------------------------------------------------------

CStayOnTopAction::CStayOnTopAction(QWidget* window, QObject* parent)
    : QAction(parent ? parent : window), m_window(window ? window->window() : nullptr)
{
    setText(StringCustom::newWithResourceKey(QStringLiteral("IDS_STAYONTOP")));
    setCheckable(true);
    // Checked before the signal is connected, so this change does not reach apply; the direct call
    // at the end sets the window's flag instead.
    setChecked(true);
    connect(this, &QAction::toggled, this, &CStayOnTopAction::apply);
    apply(true);
}

void CStayOnTopAction::apply(bool onTop)
{
    // The pointer is null if no window was given or the window has since been destroyed; the
    // action can outlive it when it has another parent.
    if (!m_window)
        return;
    // Setting a flag that already has the wanted value would hide and show the window for nothing.
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a window's flags hides it; a shown window comes back at once.
    const bool shown = m_window->isVisible();
    // Visibility has to be read before this call, since afterwards the window would count as
    // hidden. A window that was not shown stays hidden and keeps the flag for later.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        m_window->show();
}
