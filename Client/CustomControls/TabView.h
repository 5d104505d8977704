#pragma once
// Pages switched by a row of flat segments along the top edge (CCSegmentCell). The delegate may refuse
// a change before it happens and is asked after it; a nil answer then moves on to the following page.
// Geometry in comments is in the view's bottom-left terms.
#include "Client/CustomControls/TabViewProtocol.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class CCSegmentCell;
class CTabPages;

class CTabView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 23;

    // Row {0, H - 23, W, 23}, pages {0, 0, W, H - 23}.
    explicit CTabView(QWidget* parent = nullptr);

    // A QObject deriving from CTabViewProtocol (not owned).
    void setDelegate(QObject* delegate);
    QObject* delegate() const { return m_Delegate.data(); }

    QRect contentRect() const;
    QList<QWidget*> tabViewItems() const;
    QWidget* selectedTabViewItem() const;
    // Adding or removing a page gives the row one segment per page, labelled with the page's label.
    void addTabViewItem(QWidget* page, const QString& label);
    void removeTabViewItem(QWidget* page);
    // An index that names no page changes nothing.
    void selectSectionAtIndex(int index);
    void setSelectedTabViewItem(QWidget* page);
    int indexOfSelectedSection() const;
    // The page in force after the last change.
    int lastSelectedSegment() const { return m_LastSelectedSegment; }

    CCSegmentCell* segment() const { return m_Segment; }
    CTabPages* tabView() const { return m_TabView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void segmentDidChange();
    void rebuildSegments();
    CTabViewProtocol* hooks() const;

    CCSegmentCell* m_Segment = nullptr;
    CTabPages* m_TabView = nullptr;
    QPointer<QObject> m_Delegate;
    int m_LastSelectedSegment = 0;
};
