/*
 * Drives the two tabbed containers, CTabViewClient with its strip and CTabView with its row of
 * segments, by simulated clicks, and checks which page ends up selected. The Delegate is asked
 * before a change and after it; an empty optional means it gives no answer, and the change then
 * goes through. It records the pages it was asked about, so the tests also see whether and how
 * often it was called. The Client and Tabs fixtures add their pages, select the first and show the
 * view before a delegate is set.
 */
#include "Client/CustomControls/SegmentCell.h"
#include "Client/CustomControls/TabPages.h"
#include "Client/CustomControls/TabSegmentDocumentView.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TabViewClient.h"
#include "Platform/BottomLeft.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A delegate whose answers the test sets; counts what it was asked.
class Delegate : public QObject, public CTabViewProtocol
{
public:
    // Gets the page being left, not the one clicked; an answer of false refuses the change.
    std::optional<bool> tabviewWillChange(QWidget* page) override
    {
        willPages.append(page);
        return willAnswer;
    }
    // Gets the page just arrived at, and is not called after a refusal. In CTabView an answer of
    // false sends the view on to the next page.
    std::optional<bool> tabviewDidChange(QWidget* page) override
    {
        didPages.append(page);
        return didAnswer;
    }
    void setNeedsDisplay(bool) override { ++redraws; }

    std::optional<bool> willAnswer;
    std::optional<bool> didAnswer;
    QList<QWidget*> willPages, didPages;
    int redraws = 0;
};

// Takes either container, since both offer addTabViewItem. The returned list is in section order,
// so pages[i] is the page of section i until one is removed.
QList<QWidget*> addPages(auto& view, std::initializer_list<const char*> labels)
{
    QList<QWidget*> pages;
    for (const char* label : labels) {
        auto* page = new QWidget;
        view.addTabViewItem(page, QString::fromLatin1(label));
        pages.append(page);
    }
    return pages;
}

void clickStripElement(CTabViewClient& client, int index)
{
    CTabSegmentView* strip = client.segmentView();
    const QRectF frame = strip->copySegmentAtIndex(index)->mainFrame();
    const QPoint at = BottomLeft::toTopLeft(frame, qreal(strip->documentView()->height())).center().toPoint();
    QTest::mouseClick(strip->documentView(), Qt::LeftButton, Qt::NoModifier, at);
}

// Segment frames are already in the row's own Qt terms, so their centre needs no flip, unlike the
// strip's.
void clickSegment(CTabView& view, int index)
{
    QTest::mouseClick(view.segment(), Qt::LeftButton, Qt::NoModifier,
                      view.segment()->segmentFrame(index).center().toPoint());
}

QList<bool> activeMarks(const CTabSegmentView& strip)
{
    QList<bool> marks;
    for (const auto& e : strip.elements())
        marks << e->active();
    return marks;
}

struct Client
{
    Client()
    {
        view.resize(300, 200);
        pages = addPages(view, {"Inbox(5)", "Sent", "Drafts"});
        view.selectSectionAtIndex(0);
        view.show();
    }
    CTabViewClient view;
    QList<QWidget*> pages;
};

TEST(TabViewClient, ClickOnTheStripShowsThatPage)
{
    Client c;
    ASSERT_EQ(c.view.segmentView()->tabCount(), 3);
    EXPECT_EQ(c.view.segmentView()->copySegmentAtIndex(0)->stringName(), QStringLiteral("Inbox"));
    EXPECT_EQ(c.view.segmentView()->copySegmentAtIndex(1)->stringName(), QStringLiteral("Sent"));

    Delegate d;
    c.view.setDelegate(&d);
    clickStripElement(c.view, 1);
    EXPECT_EQ(c.view.selectedTabViewItem(), c.pages[1]);
    EXPECT_EQ(c.view.indexOfSelectedSection(), 1);
    EXPECT_EQ(activeMarks(*c.view.segmentView()), QList<bool>({false, true, false}));
    EXPECT_EQ(d.willPages, QList<QWidget*>{c.pages[0]});
    EXPECT_EQ(d.redraws, 1);
}

TEST(TabViewClient, RefusedChangeKeepsThePageAndPutsTheStripBack)
{
    Client c;
    Delegate d;
    d.willAnswer = false;
    c.view.setDelegate(&d);
    // A page chosen in code is the one a refusal returns to.
    c.view.selectSectionAtIndex(2);
    clickStripElement(c.view, 1);
    EXPECT_EQ(c.view.selectedTabViewItem(), c.pages[2]);
    EXPECT_EQ(c.view.indexOfSelectedSection(), 2);
    EXPECT_EQ(activeMarks(*c.view.segmentView()), QList<bool>({false, false, true}));
    EXPECT_EQ(d.redraws, 1);

    // Outside the pages: the page stays, the strip shows none selected.
    c.view.selectSectionAtIndex(7);
    EXPECT_EQ(c.view.selectedTabViewItem(), c.pages[2]);
    EXPECT_EQ(activeMarks(*c.view.segmentView()), QList<bool>({false, false, false}));
}

TEST(TabViewClient, StripGoesToTheTopAndStaysThere)
{
    Client c;
    // The view's height is read at each call, so the conversion still fits after the resize below.
    // Of 200 points the strip takes 24 and leaves 176 for the pages; of 300 it leaves 276.
    auto blFrame = [&](QWidget* w) { return BottomLeft::fromTopLeft(w->geometry(), c.view.height()); };
    EXPECT_EQ(blFrame(c.view.segmentView()), QRect(0, 0, 300, 24));
    EXPECT_EQ(blFrame(c.view.tabView()), QRect(0, 24, 300, 176));
    c.view.setSegmentPosition(CTabViewClient::Top);
    EXPECT_EQ(blFrame(c.view.segmentView()), QRect(0, 176, 300, 24));
    EXPECT_EQ(blFrame(c.view.tabView()), QRect(0, 0, 300, 176));
    c.view.resize(400, 300);
    EXPECT_EQ(blFrame(c.view.segmentView()), QRect(0, 276, 400, 24));
    EXPECT_EQ(blFrame(c.view.tabView()), QRect(0, 0, 400, 276));
}

TEST(TabViewClient, RenamingKeepsStripAndPagesApartOrTogether)
{
    Client c;
    // setName changes the strip alone; the page keeps its label, and updateTitles copies the
    // labels back over the strip's titles. setTabitemTitle changes both sides.
    c.view.setName(QStringLiteral("Inbox (7)"), 0);
    EXPECT_EQ(c.view.segmentView()->copySegmentAtIndex(0)->stringCount(), QStringLiteral("(7)"));
    EXPECT_EQ(c.view.tabView()->label(0), QStringLiteral("Inbox(5)"));
    c.view.updateTitles();
    EXPECT_EQ(c.view.segmentView()->copySegmentAtIndex(0)->stringCount(), QStringLiteral("(5)"));
    c.view.setTabitemTitle(QStringLiteral("Outbox"), 1);
    EXPECT_EQ(c.view.tabView()->label(1), QStringLiteral("Outbox"));
    EXPECT_EQ(c.view.segmentView()->copySegmentAtIndex(1)->stringName(), QStringLiteral("Outbox"));
    c.view.setTabitemTitle(QStringLiteral("Nowhere"), 9);  // names no page: nothing happens
    c.view.setTabitemEnabled(false, 2);
    EXPECT_FALSE(c.view.segmentView()->copySegmentAtIndex(2)->enabled());
}

struct Tabs
{
    Tabs()
    {
        view.resize(300, 200);
        pages = addPages(view, {"General", "Details", "Notes"});
        view.selectSectionAtIndex(0);
        view.show();
    }
    CTabView view;
    QList<QWidget*> pages;
};

TEST(TabView, NilDidChangeAnswerMovesOnWithWrap)
{
    const struct
    {
        int clicked;
        int endsOn;
    } rows[] = {{1, 2}, {2, 0}, {0, 1}};
    // The answer false moves one page on from the clicked one, and from the last back to the
    // first: (2 + 1) % 3 = 0. The last row clicks the segment that is already selected, which is
    // handled as a change too.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.clicked);
        Tabs t;
        Delegate d;
        d.didAnswer = false;
        t.view.setDelegate(&d);
        clickSegment(t.view, r.clicked);
        EXPECT_EQ(t.view.indexOfSelectedSection(), r.endsOn);
        EXPECT_EQ(t.view.lastSelectedSegment(), r.endsOn);
        EXPECT_EQ(t.view.selectedTabViewItem(), t.pages[r.endsOn]);
        // Just one entry: the extra step to the next page doesn't ask the delegate again. Since it
        // answers false each time, asking again would keep the pages moving.
        EXPECT_EQ(d.didPages, QList<QWidget*>{t.pages[r.clicked]});
    }
}

TEST(TabView, DelegateAnswersDecideThePage)
{
    const struct
    {
        const char* what;
        // An empty value is no answer: for will it lets the change through, for did it keeps the
        // clicked page.
        std::optional<bool> will, did;
        int endsOn;
        int didAsked;  // after an accepted change only
    } rows[] = {
        {"no answers", {}, {}, 1, 1},
        {"accepted, page kept", true, true, 1, 1},
        {"refused", false, {}, 0, 0},
        // A refusal is no change: nothing moves on after it.
        {"refused, nil after", false, false, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Tabs t;
        Delegate d;
        d.willAnswer = r.will;
        d.didAnswer = r.did;
        t.view.setDelegate(&d);
        clickSegment(t.view, 1);
        EXPECT_EQ(t.view.indexOfSelectedSection(), r.endsOn);
        EXPECT_EQ(t.view.selectedTabViewItem(), t.pages[r.endsOn]);
        EXPECT_EQ(d.didPages.size(), r.didAsked);
        EXPECT_EQ(d.redraws, 1);
    }
    // Without a delegate every click is taken as it is.
    Tabs t;
    clickSegment(t.view, 2);
    EXPECT_EQ(t.view.selectedTabViewItem(), t.pages[2]);
}

TEST(TabView, SegmentsFollowTheirLabels)
{
    Tabs t;
    const QFontMetricsF metrics(t.view.segment()->fontAttributes().font);
    ASSERT_EQ(t.view.segment()->segmentCount(), 3);
    EXPECT_EQ(t.view.segment()->widthForSegment(1), metrics.horizontalAdvance(QStringLiteral("Details")) + 14);
    EXPECT_EQ(t.view.segment()->label(2), QStringLiteral("Notes"));
    EXPECT_EQ(BottomLeft::fromTopLeft(t.view.segment()->geometry(), t.view.height()), QRect(0, 177, 300, 23));

    // The selected segment reaches beyond its slot: 2 points each side for the first, 4 left and 2
    // right for the others, from 1 point below the top to the bottom edge.
    CCSegmentCell* row = t.view.segment();
    const QRectF first = row->segmentFrame(0), second = row->segmentFrame(1);
    EXPECT_EQ(first.x(), 2);
    // QRectF::right() is x plus width, without the minus one of QRect, so exactly one point lies
    // between two slots. If the first slot is 56 wide it runs from 2 to 58 and the second starts
    // at 59; when selected, the second reaches back to 55 and covers the end of the first.
    EXPECT_EQ(second.x(), first.right() + 1);
    EXPECT_EQ(row->selectedFrame(0), QRectF(first.x() - 2, 1, first.width() + 4, 22));
    EXPECT_EQ(row->selectedFrame(1), QRectF(second.x() - 4, 1, second.width() + 6, 22));

    // Removal goes by the page itself, and the segments after it move down by one: "Notes" goes
    // from index 2 to 1.
    t.view.removeTabViewItem(t.pages[1]);
    EXPECT_EQ(t.view.segment()->segmentCount(), 2);
    EXPECT_EQ(t.view.segment()->label(1), QStringLiteral("Notes"));
}

}  // namespace
