#pragma once
// Pages switched by a scrolling tab strip along the bottom edge (the default) or the top edge. The
// delegate may refuse a change; the strip and the pages stay in step when the owner selects a page in
// code. Geometry in comments is in the view's bottom-left terms.
#include "Client/CustomControls/TabViewProtocol.h"

#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>

class CTabPages;
class CTabSegmentView;

class CTabViewClient : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStripHeight = 24;
    enum SegmentPosition { Bottom = 0, Top = 1 };

    explicit CTabViewClient(QWidget* parent = nullptr);
    // The flag is kept for callers that pass it: the strip always scrolls.
    CTabViewClient(bool scrollable, QWidget* parent = nullptr);

    int segmentPosition() const { return m_SegmentPosition; }
    // 0: strip {0, 0, W, 24} and pages {0, 24, W, H - 24}; 1: strip {0, H - 24, W, 24} and pages
    // {0, 0, W, H - 24}; other values are kept without a new layout.
    void setSegmentPosition(int position);

    // A QObject deriving from CTabViewProtocol (not owned); it is also told of every page change.
    void setDelegate(QObject* delegate);
    QObject* delegate() const { return m_Delegate.data(); }

    QRect contentRect() const;
    QList<QWidget*> tabViewItems() const;
    QWidget* selectedTabViewItem() const;
    int indexOfTabViewItem(QWidget* page) const;
    // Adding or removing a page rebuilds the strip from the labels of all pages.
    void addTabViewItem(QWidget* page, const QString& label, const QVariant& identifier = QVariant());
    void removeTabViewItem(QWidget* page);

    // Selects the page when the index names one, and in every case the strip's element at the index.
    void selectSectionAtIndex(int index);
    void selectSectionWithIdentifier(const QVariant& identifier);
    void selectTabViewItemWithIdentifier(const QVariant& identifier);
    void setSelectedTabViewItem(QWidget* page);
    QWidget* tabViewItemWithIdentifier(const QVariant& identifier) const;
    int indexOfSelectedSection() const;

    // Renames the strip's element only (the page keeps its label).
    void setName(const QString& name, int index);
    // Every element gets the label of its page.
    void updateTitles();
    // Renames the element and the page.
    void setTabitemTitle(const QString& title, int index);
    // An index or identifier that names no element changes nothing.
    void setTabitemEnabled(bool enabled, int index);
    void setTabitemEnabled(bool enabled, const QVariant& identifier);
    void setTabitemSelectable(bool selectable, int index);

    CTabSegmentView* segmentView() const { return m_SegmentView; }
    CTabPages* tabView() const { return m_TabView; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void segmentDidChange();
    CTabViewProtocol* hooks() const;

    int m_SegmentPosition = Bottom;
    CTabSegmentView* m_SegmentView = nullptr;
    CTabPages* m_TabView = nullptr;
    QPointer<QObject> m_Delegate;
    int m_LastSelectedSegment = 0;
    QMutex m_Lock;
};
