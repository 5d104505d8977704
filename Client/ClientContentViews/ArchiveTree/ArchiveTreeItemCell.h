#pragma once
// How a row of the archive tree is drawn: a separator as a fading line; any other row with its icon
// (the second one while its line is selected, a favourite's own icon under the favourites root), its
// name (bold while selected) and, when it has unread items, their count in blue behind the name.
// Renaming a row in place edits its name here.
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

class CArchiveTree;
class CArchiveTreeItem;

class CArchiveTreeItemCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kIconOffset = 9;
    static constexpr int kIconSize = 16;
    static constexpr int kTitleOffset = 31;
    // The separator's colour at its start (it fades to transparent white).
    static inline const QColor kSeparatorColor = QColor::fromRgbF(0.702f, 0.741f, 0.843f, 1.0f);

    explicit CArchiveTreeItemCell(CArchiveTree* tree);

    // What follows the name for an unread count: " -12-"; nothing for 0.
    static QString unreadSuffix(int32_t unread);
    // The icon's and the title's rectangles in a row's cell.
    static QRect imageRectForBounds(const QRect& bounds);
    static QRect titleRectForBounds(const QRect& bounds);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont titleFont(bool selected) const;
    void drawSeparator(QPainter* painter, const QRect& row) const;

    CArchiveTree* m_tree;
};
