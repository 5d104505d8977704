/*
 * Joins a tab strip and a page stack and carries selection between them. Strip clicks arrive in
 * segmentDidChange, where the delegate may refuse; page changes come back through the stack's
 * currentChanged signal and are passed on to the delegate. Layout depends on the stored segment
 * position and is worked out again at every resize. Titles exist twice, on the strip's elements
 * and on the pages, so the renaming methods differ in which of the two they write.
 */
#include "Client/CustomControls/TabViewClient.h"

#include "Client/CustomControls/TabPages.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Platform/BottomLeft.h"

#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>

CTabViewClient::CTabViewClient(QWidget* parent) : CTabViewClient(true, parent) {}

CTabViewClient::CTabViewClient(bool, QWidget* parent)
    : QWidget(parent), m_SegmentView(new CTabSegmentView(this)), m_TabView(new CTabPages(this))
{
    m_SegmentView->setObjectName(QStringLiteral("segmentView"));
    m_TabView->setObjectName(QStringLiteral("tabView"));
    connect(m_SegmentView, &CTabSegmentView::segmentClicked, this, &CTabViewClient::segmentDidChange);
    // Listening to the page stack instead of the strip means that a page chosen in code is
    // reported as well as a clicked one. The delegate is looked up at the time of the change, so
    // one set after construction is told too.
    connect(m_TabView, &CTabPages::currentChanged, this, [this](int index) {
        if (CTabViewProtocol* d = hooks())
            d->tabViewDidSelectTabViewItem(m_TabView->widget(index));
    });
    // Needs both children, since it places them as well as storing the position.
    setSegmentPosition(Bottom);
}

CTabViewProtocol* CTabViewClient::hooks() const
{
    return dynamic_cast<CTabViewProtocol*>(m_Delegate.data());
}

// Stores the position and lays out both children from the current size. In the bottom position at
// H = 100 the strip is {0, 0, W, 24} from the bottom, which puts its top edge 76 below the view's
// top, and the pages get the remaining 76.
void CTabViewClient::setSegmentPosition(int position)
{
    m_SegmentPosition = position;
    const int W = width(), H = height();
    QRect strip, pages;
    switch (position) {
    case Bottom:
        strip = QRect(0, 0, W, kStripHeight);
        pages = QRect(0, kStripHeight, W, H - kStripHeight);
        break;
    case Top:
        strip = QRect(0, H - kStripHeight, W, kStripHeight);
        pages = QRect(0, 0, W, H - kStripHeight);
        break;
    default:
        // The unknown value is already stored, so later resizes leave the geometry alone too,
        // until 0 or 1 is set.
        return;
    }
    m_SegmentView->setGeometry(BottomLeft::toTopLeft(strip, H));
    m_TabView->setGeometry(BottomLeft::toTopLeft(pages, H));
}

void CTabViewClient::resizeEvent(QResizeEvent*)
{
    setSegmentPosition(m_SegmentPosition);
}

void CTabViewClient::setDelegate(QObject* delegate)
{
    m_Delegate = delegate;
}

QRect CTabViewClient::contentRect() const
{
    return m_TabView->rect();
}

QList<QWidget*> CTabViewClient::tabViewItems() const
{
    return m_TabView->tabViewItems();
}

QWidget* CTabViewClient::selectedTabViewItem() const
{
    return m_TabView->selectedTabViewItem();
}

int CTabViewClient::indexOfTabViewItem(QWidget* page) const
{
    return m_TabView->indexOfTabViewItem(page);
}

void CTabViewClient::addTabViewItem(QWidget* page, const QString& label, const QVariant& identifier)
{
    m_TabView->addTabViewItem(page, label, identifier);
    m_SegmentView->setElementsByTitle(m_TabView->labels());
}

void CTabViewClient::removeTabViewItem(QWidget* page)
{
    m_TabView->removeTabViewItem(page);
    m_SegmentView->setElementsByTitle(m_TabView->labels());
}

// An index outside the pages, such as a negative one from a failed lookup, leaves the pages and
// m_LastSelectedSegment as they were but is still handed to the strip.
void CTabViewClient::selectSectionAtIndex(int index)
{
    if (index >= 0 && index < m_TabView->count()) {
        m_TabView->selectTabViewItemAtIndex(index);
        // The page chosen in code is the one a refused click returns to.
        m_LastSelectedSegment = index;
    }
    m_SegmentView->setSelectedSegment(index);
}

void CTabViewClient::selectSectionWithIdentifier(const QVariant& identifier)
{
    // The lookup result is passed on unchecked, so an identifier that no page has still reaches
    // the strip's selection.
    selectSectionAtIndex(m_TabView->indexOfTabViewItemWithIdentifier(identifier));
}

void CTabViewClient::selectTabViewItemWithIdentifier(const QVariant& identifier)
{
    const int index = m_TabView->indexOfTabViewItemWithIdentifier(identifier);
    // Unlike selectSectionWithIdentifier, a failed lookup stops here and the strip keeps its
    // selection.
    if (index >= 0)
        selectSectionAtIndex(index);
}

void CTabViewClient::setSelectedTabViewItem(QWidget* page)
{
    const int index = m_TabView->indexOfTabViewItem(page);
    if (index >= 0)
        selectSectionAtIndex(index);
}

QWidget* CTabViewClient::tabViewItemWithIdentifier(const QVariant& identifier) const
{
    return m_TabView->tabViewItemWithIdentifier(identifier);
}

int CTabViewClient::indexOfSelectedSection() const
{
    return m_SegmentView->selectedSegment();
}

void CTabViewClient::setName(const QString& name, int index)
{
    // The page's label is not touched, so a later updateTitles, or adding or removing a page,
    // writes that label over the name set here.
    if (const auto element = m_SegmentView->copySegmentAtIndex(index)) {
        element->setName(name);
        m_SegmentView->updateElementFrames();
    }
}

void CTabViewClient::updateTitles()
{
    {
        // The lock covers the renaming loop only and is released by the inner block before the
        // strip updates its frames.
        QMutexLocker lock(&m_Lock);
        const auto elements = m_SegmentView->elements();
        for (qsizetype i = 0; i < elements.size(); ++i)
            elements[i]->setName(m_TabView->label(int(i)));
    }
    m_SegmentView->updateElementFrames();
}

void CTabViewClient::setTabitemTitle(const QString& title, int index)
{
    const auto element = m_SegmentView->copySegmentAtIndex(index);
    // Both the element and the page must exist before either is written, so the two titles cannot
    // part halfway.
    if (!element || index >= m_TabView->count())
        return;
    element->setName(title);
    m_TabView->setLabel(index, title);
    m_SegmentView->resizeDocumentView();
}

void CTabViewClient::setTabitemEnabled(bool enabled, int index)
{
    if (const auto element = m_SegmentView->copySegmentAtIndex(index)) {
        element->setEnabled(enabled);
        // The element keeps its place, so a repaint is asked for and no new layout.
        m_SegmentView->update();
    }
}

void CTabViewClient::setTabitemEnabled(bool enabled, const QVariant& identifier)
{
    // A failed lookup needs no check here, because the overload tests whether an element exists at
    // the index.
    setTabitemEnabled(enabled, m_TabView->indexOfTabViewItemWithIdentifier(identifier));
}

void CTabViewClient::setTabitemSelectable(bool selectable, int index)
{
    if (const auto element = m_SegmentView->copySegmentAtIndex(index)) {
        element->setSelectable(selectable);
        m_SegmentView->update();
    }
}

// With page 0 shown and tab 2 clicked, an accepted change stores 2 and shows page 2, while a
// refusal leaves the stored 0, to which the strip then returns. The delegate hears
// tabViewDidSelectTabViewItem during the page switch, before setNeedsDisplay.
void CTabViewClient::segmentDidChange()
{
    CTabViewProtocol* d = hooks();
    const bool refused = d && d->tabviewWillChange(selectedTabViewItem()) == std::optional<bool>(false);
    if (!refused) {
        // The clicked index has to be read before the strip's selection is written again below.
        m_LastSelectedSegment = m_SegmentView->selectedSegment();
        m_TabView->selectTabViewItemAtIndex(m_LastSelectedSegment);
    }
    // A refusal puts the selection back on the page still shown; an accepted change leaves only the
    // clicked element active.
    m_SegmentView->setSelectedSegment(m_LastSelectedSegment);
    // The hooks called above may have replaced or destroyed the delegate, so the first pointer is
    // not used again.
    if ((d = hooks()))
        d->setNeedsDisplay(true);
}

void CTabViewClient::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The platform's dark grey: a third of white.
    painter.fillRect(event->rect(), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3));
}
