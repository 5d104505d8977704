#pragma once
// A line of text in the middle of an item view that has no rows, so that an empty folder, a search
// without hits or an empty list says so instead of showing a blank pane.
#include <QLabel>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;

class CEmptyListNotice : public QLabel
{
    Q_OBJECT
public:
    // Lies over the view's viewport and follows the view's model, also one set later.
    explicit CEmptyListNotice(QAbstractItemView* view);

    // The text shown while the view has no rows; empty: nothing is shown.
    void setNotice(const QString& text);
    QString notice() const { return text(); }
    // Whether the notice shows now (also while its window is hidden).
    bool isShowing() const { return !isHidden(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QAbstractItemModel* model);
    void refresh();

    QAbstractItemView* m_view;
    QPointer<QAbstractItemModel> m_model;
};
