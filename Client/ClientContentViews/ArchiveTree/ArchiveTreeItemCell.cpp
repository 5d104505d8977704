/*
 * Paints, measures and renames the rows of the archive tree. Painting and the rename editor share
 * titleRectForBounds, and painting and measuring share the title offset, font and unread suffix,
 * so a change to one of these has to suit both users. The row is looked up in the tree's model on
 * each call, and an index without a row is tolerated. A finished rename goes to the tree's
 * commands and not to the model passed in.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItemCell.h"

#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCommands.h"
#include "Client/Categories/FontCustom.h"
#include "Common/ToolbarImage.h"

#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

CArchiveTreeItemCell::CArchiveTreeItemCell(CArchiveTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

QString CArchiveTreeItemCell::unreadSuffix(int32_t unread)
{
    return unread == 0 ? QString() : QStringLiteral(" -%1-").arg(unread);
}

QRect CArchiveTreeItemCell::imageRectForBounds(const QRect& bounds)
{
    // The floor matters for rows lower than the icon: a height of 15 gives -0.5 and so -1, where
    // integer division would give 0. A height of 20 gives 2.
    const int down = int(std::floor((bounds.height() - kIconSize) / 2.0));
    return QRect(bounds.x() + kIconOffset, bounds.y() + down, kIconSize, kIconSize);
}

QRect CArchiveTreeItemCell::titleRectForBounds(const QRect& bounds)
{
    // The clamp keeps the width from going negative in a narrow cell: 20 pixels give 0 instead of
    // -11.
    return QRect(bounds.x() + kTitleOffset, bounds.y() + 1, std::max(0, bounds.width() - kTitleOffset), bounds.height() - 1);
}

QFont CArchiveTreeItemCell::titleFont(bool selected) const
{
    QFont font = m_tree->font();
    if (const std::optional<QFont> own = selected ? FontCustom::getDefaultFontBold() : FontCustom::getDefaultFont())
        font = *own;
    // Set after the choice of font, so that the weight follows the selection even when the tree's
    // own font is used.
    font.setBold(selected);
    return font;
}

void CArchiveTreeItemCell::drawSeparator(QPainter* painter, const QRect& row) const
{
    // Measured on the viewport and not on the cell, so indentation does not shift the line: a
    // viewport of 200 gives a line from 10 to 190, with equal margins.
    const int width = m_tree->viewport()->width() - 20;
    if (width <= 0)
        return;
    const QRectF line(10, row.y() + row.height() / 2, width, 1);
    QLinearGradient fade(line.topLeft(), line.topRight());
    fade.setColorAt(0, kSeparatorColor);
    fade.setColorAt(1, QColor(255, 255, 255, 0));
    painter->fillRect(line, fade);
}

void CArchiveTreeItemCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const CArchiveTreeItem* item = m_tree->treeModel()->itemAt(index);
    if (!item)
        return;
    // Each way out after this point has to restore the painter, or the font and pen set here would
    // leak into the rows drawn next.
    painter->save();
    if (item->itemType() == CArchiveTreeItem::kSeparatorRow) {
        drawSeparator(painter, option.rect);
        painter->restore();
        return;
    }
    const bool selected = m_tree->selectionModel() && m_tree->selectionModel()->isSelected(index);
    const auto& data = item->archiveData();
    const QRect image = imageRectForBounds(option.rect);
    // The cast gives null for a row without data as well as for another kind of node, and both
    // then take the ordinary icon below.
    const auto* favorite = dynamic_cast<const CArchiveTreeCtrlFavorite*>(data.get());
    if (data && (data->addFlags() & NodeAddFlag::FavoriteNode) && favorite && favorite->favoriteItem() &&
        favorite->favoriteItem()->drawSmallIcon) {
        favorite->favoriteItem()->drawSmallIcon(*painter, QRectF(image));
    } else {
        const t_archiveIconDesc& icon = selected ? item->getArchiveIconDesc2() : item->getArchiveIconDesc1();
        // An index, colour and list of 0 together mean that the row has no icon. The overlay mark
        // alone does not cause one to be drawn.
        if (icon.index != 0 || icon.color != 0 || icon.iconlist != 0)
            CImageToolbar::drawArchiveImageInView(*painter, QRectF(image), icon);
    }
    const QRect title = titleRectForBounds(option.rect);
    const QFont font = titleFont(selected);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const QFontMetrics metrics(font);
    const QString name = metrics.elidedText(item->showName(), Qt::ElideRight, title.width());
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    const QString suffix = unreadSuffix(data ? data->unreadCount() : 0);
    if (!suffix.isEmpty()) {
        // Measured on the elided name, so the count starts where the drawn text ends. Only the
        // left edge of the rectangle moves; the right edge stays at the cell's end.
        const int used = metrics.horizontalAdvance(name);
        painter->setPen(QColor(Qt::blue));
        painter->drawText(title.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, suffix);
    }
    painter->restore();
}

QSize CArchiveTreeItemCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const CArchiveTreeItem* item = m_tree->treeModel()->itemAt(index);
    // A separator asks for no width because its line is sized from the viewport, but it is as high
    // as the other rows.
    if (!item || item->itemType() == CArchiveTreeItem::kSeparatorRow)
        return QSize(0, CArchiveTree::kRowHeight);
    // Measured in the selected font, so the hint does not depend on whether the row is selected. A
    // name and suffix 60 pixels wide give 31 + 60 + 4 = 95.
    const QFontMetrics metrics(titleFont(true));
    const int32_t unread = item->archiveData() ? item->archiveData()->unreadCount() : 0;
    return QSize(kTitleOffset + metrics.horizontalAdvance(item->showName() + unreadSuffix(unread)) + 4, CArchiveTree::kRowHeight);
}

QWidget* CArchiveTreeItemCell::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("archivetree:rename"));
    editor->setFont(FontCustom::bodyTextFont());
    editor->setFrame(false);
    return editor;
}

void CArchiveTreeItemCell::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const CArchiveTreeItem* item = m_tree->treeModel()->itemAt(index);
    if (!line || !item)
        return;
    // The editor starts with the name the row shows, which is held apart from the show name in its
    // node data.
    line->setText(item->showName());
    line->selectAll();
}

void CArchiveTreeItemCell::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    CArchiveTreeItem* item = m_tree->treeModel()->itemAt(index);
    // The row may be gone by the time editing ends; the text is then dropped.
    if (line && item)
        m_tree->commands().setObjectValue(item, line->text());
}

void CArchiveTreeItemCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Reaches 2 pixels left of the title and 1 above it, while the right and bottom edges stay. In
    // a cell at 0, 0 the title starts at 31, 1 and the editor at 29, 0, level with the row's top.
    editor->setGeometry(titleRectForBounds(option.rect).adjusted(-2, -1, 0, 0));
}
