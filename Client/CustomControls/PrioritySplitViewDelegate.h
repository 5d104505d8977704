#pragma once
// A split-view delegate that sizes the panes by priority and minimum length: the pane of the lowest
// priority number takes all growth, and shrinking eats the panes one after another down to their
// minimums in priority order. Growing gives the panes back what shrinking took, up to the lengths the
// user gave them (by a drag or a loaded layout), the pane eaten last first. A divider drag keeps both neighbours at their minimums. After a resize of
// the main split view it stores the main layout under its save name, at most once in a short interval
// while the panes keep changing, and the final layout once they stop or the user lets go.
#include "Client/CustomControls/SplitView.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>

class CMainSplitView;
class QTimer;

class PrioritySplitViewDelegate : public QObject, public ISplitViewDelegate
{
    Q_OBJECT
public:
    explicit PrioritySplitViewDelegate(QObject* parent = nullptr);
    // Stores a layout that is still due.
    ~PrioritySplitViewDelegate() override;

    void setMinimumLength(float length, int index);
    // One pane per priority: a second pane for the same priority replaces the first.
    void setPriority(int priority, int index);
    void setSaveName(const QString& name) { mSaveName = name; }
    QString saveName() const { return mSaveName; }
    // 0 for a pane without a minimum.
    double minimumLength(int index) const;
    // When the window is made smaller than `belowLength`, the pane keeps at most this share of the
    // split view (but never less than its minimum); what it gives up goes to the pane that takes
    // changes first. A drag of a divider is not limited, and the pane's length comes back as the
    // window grows again.
    void setMaximumShare(double share, int index, int belowLength) { sharesByViewIndex[index] = {share, belowLength}; }

    int constrainMinCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    int constrainMaxCoordinate(SplitView* splitView, int proposed, int dividerIndex) override;
    bool resizeSubviewsWithOldSize(SplitView* splitView, const QSize& oldSize) override;
    void splitViewDidResizeSubviews(SplitView* splitView) override;

    // Lays the panes out for the split view's present size from these lengths in a split view of
    // `oldSize`, by priority.
    void resizeFromLengths(SplitView* splitView, const QList<int>& lengths, const QSize& oldSize);

    // The sharing itself: the new lengths when the panes' lengths change by `change` in total.
    struct Sharing
    {
        QList<int> lengths;
        int handled = 0;     // panes that have a priority
        int changeLeft = 0;  // what the panes could not give up
    };
    Sharing share(const QList<int>& lengths, int change) const;
    // The lengths the panes go back to when the split view grows: those of the last drag or loaded
    // layout (the present ones when there is none).
    static QList<int> wantedLengths(const SplitView* splitView);

    // Writes of the main layout are at least this far apart while the panes keep changing.
    static constexpr int kStoreIntervalMs = 250;

private:
    void capShares(QList<int>& lengths) const;
    void storeNow();
    void storeTimerFired();

    QList<int> m_Resized;  // the lengths the last resize gave
    std::map<int, double> lengthsByViewIndex;
    std::map<int, std::pair<double, int>> sharesByViewIndex;  // share, below which length
    std::map<int, int> viewIndicesByPriority;
    QString mSaveName;
    QTimer* m_StoreTimer;
    QPointer<CMainSplitView> m_Pending;
    QPointer<CMainSplitView> m_Connected;
};
