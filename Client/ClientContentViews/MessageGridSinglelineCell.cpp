/*
 * Paints one cell of a single-line message row. The background, the selection and the column's
 * grid line go down first, so they show even when no row data can be had. The model's roles then
 * give the row and the column's sub-item number, which picks an icon, a text or both. Text is not
 * drawn inside the switch: the cases only set the text, its colour and its place, and one block at
 * the end draws it, so late colour changes still count.
 */
#include "Client/ClientContentViews/MessageGridSinglelineCell.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridModel.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/DateFormat.h"

#include <QPainter>

namespace {

constexpr int kIcon = 16;
constexpr uint32_t kAttachmentIcon = 10;

// Maps priority 1 to the palette's disabled text colour and 2 to red; other values take the
// fallback.
QColor priorityColor(const CMessageGridItemData& d, const QColor& fallback, const QPalette& palette)
{
    switch (d.getPriority()) {
    case 1: return palette.color(QPalette::Disabled, QPalette::Text);
    case 2: return QColor(255, 0, 0);
    default: return fallback;
    }
}

}  // namespace

CMessageGridSinglelineCell::CMessageGridSinglelineCell(CMessageGrid* grid) : QStyledItemDelegate(grid), m_Delegate(grid) {}

QSize CMessageGridSinglelineCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width comes from the base delegate, but the height is fixed, so the font or content
    // cannot make rows differ in height.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CMessageGrid::kSingleLineHeight);
}

void CMessageGridSinglelineCell::drawSelection(QPainter& painter, const QRect& rect, bool active)
{
    // The border is a full fill that the inset fill then covers: in a rect 20 high, rows 1 to 18
    // are repainted and one line stays at top and bottom. Left and right are not inset, so
    // neighbouring selected cells join into one band.
    painter.fillRect(rect, active ? ColorCustom::layoutSelectionBorder() : ColorCustom::layoutSelectionBorderInactive());
    painter.fillRect(rect.adjusted(0, 1, 0, -1), active ? ColorCustom::layoutSelection() : ColorCustom::layoutSelectionInactive());
}

void CMessageGridSinglelineCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The guarded pointer turns null once the grid is destroyed, hence the tests of grid below.
    const CMessageGrid* grid = m_Delegate.data();
    const QRect r = option.rect;
    painter->save();
    if (option.state & QStyle::State_Selected)
        drawSelection(*painter, r, grid && grid->hasFocus() && grid->isActiveWindow());
    else if (option.features & QStyleOptionViewItem::Alternate)
        painter->fillRect(r, ColorCustom::layoutAlternateList());
    // The vertical grid line at the column's right edge.
    painter->fillRect(QRect(r.right(), r.y(), 1, r.height()), option.palette.color(QPalette::Midlight));

    const auto row = index.data(CMessageGridModel::RowRole).value<MessageRowPtr>();
    // This early way out must restore the painter too, to balance the save above.
    if (!grid || !row || !grid->columns().currentHeader()) {
        painter->restore();
        return;
    }
    const auto d = row->data();
    const int32_t subItem = index.data(CMessageGridModel::SubItemRole).toInt();
    const uint32_t displayType = grid->displayType();
    const bool read = d->isViewed();

    if (!m_font)
        m_font = FontCustom::getDefaultFont().value_or(option.font);
    // A copy, so that bold or strike-out set for this row does not stay in the cached font for the
    // next.
    QFont font = *m_font;
    font.setBold(displayType == GridDisplayType::InBox && !read);
    font.setStrikeOut(displayType == GridDisplayType::Tasks && d->isCompletedTask());
    // 0xFFFFFFFF marks a row without a colour of its own. Column 1 may replace this colour for
    // copies and priorities, and the overdue test after the switch comes last.
    QColor color = d->m_clrText != 0xFFFFFFFFu ? ColorCustom::colorFromRGB(d->m_clrText) : ColorCustom::MGM_Sender();
    const QRect iconRect(r.x() + 1, r.y() + (r.height() - kIcon) / 2, kIcon, kIcon);

    QString text;
    int textLeft = r.x() + 3;
    int textWidth = r.width() - 6;
    switch (subItem) {
    case 0:
        CImageToolbar::drawSymbolImageInView(*painter, iconRect, uint32_t(d->getDocTypeIcon()), read);
        break;
    case 1:
        text = d->getText(1);
        if (!text.isEmpty()) {
            if (d->isCC() && d->getPriority() == 0)
                color = ColorCustom::MGM_SenderCC();
            else if (d->getPriority() != 0)
                color = priorityColor(*d, ColorCustom::MGM_Sender(), option.palette);
        }
        break;
    case 2:
        break;
    case 6:
        if (d->m_nStatusIcon != CMessageGridItemData::kNoStatusIcon)
            CImageToolbar::drawSymbolImageInView(*painter, iconRect, d->m_nStatusIcon);
        text = d->getText(6);
        // The text moves right by the icon's width even when no icon is drawn, so it lines up
        // across rows.
        textLeft += kIcon;
        textWidth -= kIcon;
        break;
    case 7:
        text = (d->isChat() ? QStringLiteral("* ") : QString()) + d->getText(7);
        break;
    case 100:
        // -1 means no extra icon and has to be caught before the cast, which would turn it into a
        // huge unsigned number.
        if (d->getDocTypeIconExtra() != -1)
            CImageToolbar::drawSymbolImageInView(*painter, iconRect, uint32_t(d->getDocTypeIconExtra()));
        break;
    case 101:
        if (d->hasAttachments())
            CImageToolbar::drawSymbolImageInView(*painter, iconRect, kAttachmentIcon);
        break;
    default:
        text = row->getText(uint32_t(subItem));
        break;
    }
    // An overdue task shows in the warning colour, unless the row has a colour of its own.
    if (displayType == GridDisplayType::Tasks && d->m_clrText == 0xFFFFFFFFu && d->isOverdueTask(CurrentLocalDay()))
        color = ColorCustom::overdueTask();
    if (!text.isEmpty()) {
        painter->setFont(font);
        painter->setPen(color);
        const QFontMetrics metrics(font);
        const int th = metrics.height();
        // A very narrow column makes the width negative, for example 4 - 6 = -2, so it is held at
        // 0.
        const QRect textRect(textLeft, r.y() + (r.height() - th) / 2, std::max(0, textWidth), th);
        const int alignment = index.data(Qt::TextAlignmentRole).isValid() ? index.data(Qt::TextAlignmentRole).toInt()
                                                                          : int(Qt::AlignLeft);
        const QString shown =
            metrics.horizontalAdvance(text) <= textRect.width() ? text : metrics.elidedText(text, Qt::ElideRight, textRect.width());
        // Just the horizontal part of the model's alignment is used; vertically the text is
        // centred whatever the model says.
        painter->drawText(textRect, (alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
    }
    painter->restore();
}
