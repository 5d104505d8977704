#pragma once
// The left area of the main window: one split view with a horizontal divider holding the news
// ticker and the navigator (in the order the user chose). The split view keeps 4 points clear of the
// area's top edge (and of its bottom edge while the favourites bar sits at the bottom), where the area
// draws a frame shadow.
#include <QList>
#include <QRect>
#include <QWidget>

class CHorizontalSplitView;
class ISplitViewDelegate;

class CMainClientSubViewLeftPane : public QWidget
{
    Q_OBJECT
public:
    explicit CMainClientSubViewLeftPane(QWidget* parent = nullptr);

    CHorizontalSplitView* splitView() const { return m_split; }
    void addSubview(QWidget* view);
    void setSubviews(const QList<QWidget*>& views);
    QList<QWidget*> subviews() const;
    void setDelegate(ISplitViewDelegate* delegate);
    void loadLayoutWithName(const QString& name);
    void storeLayoutWithName(const QString& name);
    void adjustSubviews();
    void resetFrame();
    // The split view's frame, bottom-left in the area: (0, 0, w, h - 4), or (0, 4, w, h - 8) with the
    // favourites bar at the bottom.
    QRect getLeftFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CHorizontalSplitView* m_split;
};
