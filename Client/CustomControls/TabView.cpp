/*
 * Keeps a segment row and a stack of pages on the same index, with m_LastSelectedSegment as the
 * index a refused click returns to. On a click the row has already moved its own selection when
 * segmentDidChange runs, so the delegate's answer decides whether the pages follow the row or the
 * row is put back. Selection from code goes through selectSectionAtIndex, which does not ask the
 * delegate. The page stack holds the labels, and the row is refilled from it whenever a page comes
 * or goes.
 */
#include "Client/CustomControls/TabView.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/SegmentCell.h"
#include "Client/CustomControls/TabPages.h"
#include "Platform/BottomLeft.h"

#include <QPaintEvent>
#include <QPainter>

CTabView::CTabView(QWidget* parent)
    : QWidget(parent), m_Segment(new CCSegmentCell(this)), m_TabView(new CTabPages(this))
{
    m_Segment->setObjectName(QStringLiteral("segment"));
    m_TabView->setObjectName(QStringLiteral("tabView"));
    connect(m_Segment, &CCSegmentCell::segmentClicked, this, &CTabView::segmentDidChange);
}

// Gives null when no delegate is set, when it has been destroyed (the QPointer then reads null) or
// when it does not derive from CTabViewProtocol.
CTabViewProtocol* CTabView::hooks() const
{
    return dynamic_cast<CTabViewProtocol*>(m_Delegate.data());
}

void CTabView::resizeEvent(QResizeEvent*)
{
    const int W = width(), H = height();
    // At H = 100 the row lies from 77 to 100 above the bottom and the pages from 0 to 77.
    m_Segment->setGeometry(BottomLeft::toTopLeft(QRect(0, H - kRowHeight, W, kRowHeight), H));
    // A view lower than the row would give the pages a negative height, hence the floor of 0.
    m_TabView->setGeometry(BottomLeft::toTopLeft(QRect(0, 0, W, std::max(0, H - kRowHeight)), H));
}

void CTabView::setDelegate(QObject* delegate)
{
    m_Delegate = delegate;
}

QRect CTabView::contentRect() const
{
    return m_TabView->rect();
}

QList<QWidget*> CTabView::tabViewItems() const
{
    return m_TabView->tabViewItems();
}

QWidget* CTabView::selectedTabViewItem() const
{
    return m_TabView->selectedTabViewItem();
}

void CTabView::rebuildSegments()
{
    m_Segment->setSegmentCount(m_TabView->count());
    for (int i = 0; i < m_TabView->count(); ++i)
        m_Segment->setLabel(m_TabView->label(i), i);
}

void CTabView::addTabViewItem(QWidget* page, const QString& label)
{
    m_TabView->addTabViewItem(page, label);
    rebuildSegments();
}

void CTabView::removeTabViewItem(QWidget* page)
{
    m_TabView->removeTabViewItem(page);
    rebuildSegments();
}

void CTabView::selectSectionAtIndex(int index)
{
    if (index < 0 || index >= m_TabView->count())
        return;
    m_TabView->selectTabViewItemAtIndex(index);
    m_Segment->setSelectedSegment(index);
    // The page chosen in code is the one a refused click returns to.
    m_LastSelectedSegment = index;
}

void CTabView::setSelectedTabViewItem(QWidget* page)
{
    const int index = m_TabView->indexOfTabViewItem(page);
    if (index >= 0)
        selectSectionAtIndex(index);
}

int CTabView::indexOfSelectedSection() const
{
    return m_Segment->selectedSegment();
}

void CTabView::segmentDidChange()
{
    CTabViewProtocol* d = hooks();
    // An optional without a value is not equal to one holding false, so a silent or absent
    // delegate lets the change through.
    const bool refused = d && d->tabviewWillChange(selectedTabViewItem()) == std::optional<bool>(false);
    if (refused) {
        m_Segment->setSelectedSegment(m_LastSelectedSegment);
    } else {
        m_LastSelectedSegment = m_Segment->selectedSegment();
        m_TabView->selectTabViewItemAtIndex(m_LastSelectedSegment);
    }
    // Looked up again because the hook or the page switch may have replaced or destroyed the
    // delegate.
    if (!(d = hooks()))
        return;
    d->setNeedsDisplay(true);
    // A refused change is no change: the page stays, and nothing moves on.
    if (refused)
        return;
    // Both true and no value end the change here; false alone goes on to the step below.
    if (d->tabviewDidChange(selectedTabViewItem()) != std::optional<bool>(false))
        return;
    // A nil answer moves on to the following page, after the last to the first.
    const int count = m_TabView->count();
    if (count <= 0)
        return;
    // With three pages, index 2 gives (2 + 1) % 3 = 0. The count check above keeps the modulo from
    // dividing by zero, and the delegate is not asked about this extra step.
    m_LastSelectedSegment = (m_LastSelectedSegment + 1) % count;
    m_Segment->setSelectedSegment(m_LastSelectedSegment);
    m_TabView->selectTabViewItemAtIndex(m_LastSelectedSegment);
}

void CTabView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(m_TabView->geometry(), ColorCustom::colorWithDevice255(248, 248, 248, 255));
}
