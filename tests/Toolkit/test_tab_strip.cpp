/*
 * Checks the tab strip through its view, its document view and its elements: how a title is split,
 * how wide an element gets, where it stands, how far the strip scrolls and what a click does.
 * Strip builds a shown view; a test fills it with addElement and, where offsets must be exact,
 * forces round widths with setWidths, so that the expected numbers don't depend on a font. Clicks
 * on elements go to the document view, while presses on the arrows go to the outer view.
 */
#include "Client/CustomControls/TabSegmentDocumentView.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"
#include "WaitFor.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kStripHeight = 24;

// A shown strip (Qt delivers simulated clicks to shown widgets only).
struct Strip
{
    // The scrolling tests pass 234, which leaves a clip area of 200 points: the other 34, 17 at
    // each side, go to the arrow areas.
    explicit Strip(int width = 300)
    {
        view.resize(width, kStripHeight);
        view.show();
    }
    CTabSegmentDocumentView* doc() const { return view.documentView(); }
    // The centre of an element, in the document view's Qt terms.
    QPoint centreOf(int index) const
    {
        // The index must name an existing element, since copySegmentAtIndex gives null outside the
        // list. The frame's y runs upwards, so it is flipped within the document view's height
        // before it serves as a mouse position.
        const QRectF frame = view.copySegmentAtIndex(index)->mainFrame();
        return BottomLeft::toTopLeft(frame, qreal(doc()->height())).center().toPoint();
    }
    // Gives the elements these widths and lays them out again.
    void setWidths(std::initializer_list<qreal> widths)
    {
        int i = 0;
        for (qreal w : widths) {
            const auto e = view.copySegmentAtIndex(i++);
            // copySegmentAtIndex hands out the strip's own element, not a duplicate, so the new
            // width reaches the layout. The zero x and y are placeholders which
            // updateElementFrames replaces; give no more widths than there are elements.
            e->setMainFrame(QRectF(0, 0, w, e->mainFrame().height()));
        }
        view.updateElementFrames();
    }
    CTabSegmentView view;
};

TEST(TabStrip, TitleSplitsIntoNameAndCount)
{
    const struct
    {
        const char* title;
        const char* name;
        const char* count;
    } rows[] = {
        {"Inbox (5)", "Inbox", "(5)"},
        {"Inbox(5)", "Inbox", "(5)"},       // no letter of the name is lost
        {"Inbox   (12)", "Inbox", "(12)"},
        {"Sent items", "Sent items", ""},
        {"(3)", "", "(3)"},                 // a title that starts with the count
        {"Notes (draft", "Notes (draft", ""},  // no closing parenthesis: all name
        {"a)b(c)", "a)b", "(c)"},           // a ")" before the first "(" does not count
        {"", "", ""},
    };
    const auto atts = std::make_shared<TextAttributes>();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        CTabSegmentElement e(atts, atts);
        e.setName(QString::fromUtf8(r.title));
        EXPECT_EQ(e.stringName(), QString::fromUtf8(r.name));
        EXPECT_EQ(e.stringCount(), QString::fromUtf8(r.count));
    }
    CTabSegmentElement counted(atts, atts);
    counted.setName(QStringLiteral("Tasks"), 42);
    EXPECT_EQ(counted.stringName(), QStringLiteral("Tasks"));
    EXPECT_EQ(counted.stringCount(), QStringLiteral("(42)"));
}

TEST(TabStrip, ElementWidthAddsNamePictureAndCount)
{
    Strip strip;
    strip.view.addElement(QString(), 12, nullptr, TabSegmentFlag::IconOnly);
    strip.view.addElement(QStringLiteral("Inbox"), CTabSegmentElement::kNoImage);
    strip.view.addElement(QStringLiteral("Inbox (5)"), CTabSegmentElement::kNoImage);
    strip.view.addElement(QStringLiteral("Inbox (5)"), 12);
    const auto icon = strip.view.copySegmentAtIndex(0);
    const auto name = strip.view.copySegmentAtIndex(1);
    const auto counted = strip.view.copySegmentAtIndex(2);

    EXPECT_EQ(icon->mainFrame().width(), 19);  // 5 + 9 + 5
    const qreal nameWidth = CTabSegmentElement::textWidth(QStringLiteral("Inbox"), name->stringAttribs1());
    const qreal countWidth = CTabSegmentElement::textWidth(QStringLiteral("(5)"), counted->stringAttribs2());
    // The sum is rounded up once, at the end, not part by part. A name 30.2 points wide gives 5 +
    // 30.2 + 5 = 40.2, so 41; with a count of 14.5 points the next check gives 59.7, so 60.
    EXPECT_EQ(name->mainFrame().width(), std::ceil(5 + nameWidth + 5));
    EXPECT_EQ(counted->mainFrame().width(), std::ceil(5 + nameWidth + 5 + countWidth + 5));
    // With a picture the name starts beside it (2 + 16 + 3), not over it.
    const auto pictured = strip.view.copySegmentAtIndex(3);
    EXPECT_EQ(pictured->textInset(), 21);
    EXPECT_EQ(pictured->mainFrame().width(), std::ceil(21 + nameWidth + 5 + countWidth + 5));
    // The count is drawn smaller than the name.
    EXPECT_LT(counted->stringAttribs2()->font.pointSizeF(), counted->stringAttribs1()->font.pointSizeF());

    // An icon-only element shows its name as tool tip; a text element has none.
    icon->setName(QStringLiteral("Feeds"));
    strip.view.updateElementFrames();
    const auto centreBL = [&](int i) { return strip.view.copySegmentAtIndex(i)->mainFrame().center(); };
    EXPECT_EQ(strip.doc()->toolTipAt(centreBL(0)), QStringLiteral("Feeds"));
    EXPECT_EQ(strip.doc()->toolTipAt(centreBL(1)), QString());
}

TEST(TabStrip, ElementsLineUpWithThreePointsBetweenThem)
{
    Strip strip;
    for (const char* t : {"A", "B", "C"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.setWidths({40, 50, 60});

    // Three widths and two gaps: 40 + 3 + 50 + 3 + 60 = 156. No gap follows the last element.
    EXPECT_EQ(strip.doc()->width(), 156);
    const qreal xs[] = {0, 43, 96};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto e = strip.view.copySegmentAtIndex(i);
        EXPECT_EQ(e->index(), i);
        // Each x after the first is the previous one plus its width plus 3: 0 + 40 + 3 = 43, then
        // 43 + 50 + 3 = 96. One point stays free above and below, hence y 1 and height 22.
        EXPECT_EQ(e->mainFrame(), QRectF(xs[i], 1, 40 + 10 * i, kStripHeight - 2));
    }
}

// The arrow areas, in the strip's Qt terms: a pixel inside each arrow's shape.
const QPoint kLeftArrowPixel(10, 11);
// Worked out from the current width because the right arrow moves with the strip's right edge. In
// a strip 234 wide the area starts at 217 and the pixel tested is at 226.
QPoint rightArrowPixel(const CTabSegmentView& v)
{
    return QPoint(v.width() - 17 + 9, 11);
}

// Grey values from 179 to 203 count as arrow, so slight differences in rendering don't matter. The
// check also has to answer false where an arrow is hidden, so the strip's background must stay
// outside that range.
bool isArrowGrey(const QImage& shot, QPoint at)
{
    return qAbs(qGray(shot.pixel(at)) - 191) <= 12;
}

TEST(TabStrip, ArrowsShowWhereElementsAreHidden)
{
    Strip wide(400);
    wide.view.addElement(QStringLiteral("Inbox"), CTabSegmentElement::kNoImage);
    EXPECT_FALSE(wide.view.isLeftArrowShown());
    EXPECT_FALSE(wide.view.isRightArrowShown());

    // 200 points of clip area, 306 of elements.
    Strip strip(234);
    for (const char* t : {"A", "B", "C"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.setWidths({100, 100, 100});
    ASSERT_EQ(strip.doc()->width(), 306);

    const struct
    {
        const char* where;
        bool left, right;
    } rows[] = {{"start", false, true}, {"middle", true, true}, {"end", true, false}};
    // Each round checks the flags and the painted picture, then steps on, so the rows are seen at
    // offsets 0, 3 and 106. The third step is made at the end already and must not go past 106.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.where);
        EXPECT_EQ(strip.view.isLeftArrowShown(), r.left);
        EXPECT_EQ(strip.view.isRightArrowShown(), r.right);
        const QImage shot = strip.view.grab().toImage();
        EXPECT_EQ(isArrowGrey(shot, kLeftArrowPixel), r.left);
        EXPECT_EQ(isArrowGrey(shot, rightArrowPixel(strip.view)), r.right);
        strip.view.moveToNextElement();
    }
    // Each step brought in the next element's right edge: 103 + 100 - 200, then the end.
    EXPECT_EQ(strip.view.scrollOffset(), 106);
    // Going back lines up the left edge of the element that was cut off: the second starts at 103,
    // the first at 0.
    strip.view.moveToPreviousElement();
    EXPECT_EQ(strip.view.scrollOffset(), 103);
    strip.view.moveToPreviousElement();
    EXPECT_EQ(strip.view.scrollOffset(), 0);
}

TEST(TabStrip, TheChosenTabStaysInSightWhenTheStripIsResized)
{
    Strip strip(234);
    for (const char* t : {"A", "B", "C"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.setWidths({100, 100, 100});

    // Chosen by the program, the last tab is brought in: its right edge at the clip area's.
    strip.view.setSelectedSegment(2);
    EXPECT_EQ(strip.view.scrollOffset(), 106);
    // A wider strip shows everything; narrow again, the chosen tab is still seen, not the first.
    strip.view.resize(500, kStripHeight);
    EXPECT_EQ(strip.view.scrollOffset(), 0);
    strip.view.resize(234, kStripHeight);
    // Widening has set the offset to 0, so the second resize itself has to bring the selected tab
    // back into view.
    EXPECT_EQ(strip.view.scrollOffset(), 106);

    // The arrows still scroll freely away from it.
    strip.view.moveToPreviousElement();
    EXPECT_EQ(strip.view.scrollOffset(), 103);
    strip.view.setSelectedSegment(0);
    EXPECT_EQ(strip.view.scrollOffset(), 0);
}

TEST(TabStrip, HoldingAnArrowScrollsAtOnceAndUntilReleased)
{
    Strip strip(234);
    for (const char* t : {"A", "B", "C"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.setWidths({100, 100, 100});

    const QPoint rightArrow(strip.view.width() - 8, kStripHeight / 2);
    // The press goes to the outer view, which handles the arrow areas. The first step comes with
    // the press itself and brings in the second element's right edge: 203 - 200 = 3.
    QTest::mousePress(&strip.view, Qt::LeftButton, Qt::NoModifier, rightArrow);
    EXPECT_EQ(strip.view.scrollOffset(), 3);
    EXPECT_TRUE(strip.view.isScrollTimerRunning());
    EXPECT_EQ(strip.view.scrollDirection(), 1);
    // After the pause it goes on by itself, and runs on at the end.
    EXPECT_TRUE(waitFor([&] { return strip.view.scrollOffset() == 106; }, 3000));
    // Keeps the button down a little longer at the end, to see that reaching it doesn't stop the
    // timer; here the release does.
    spinFor(120);
    EXPECT_TRUE(strip.view.isScrollTimerRunning());
    QTest::mouseRelease(&strip.view, Qt::LeftButton, Qt::NoModifier, rightArrow);
    EXPECT_FALSE(strip.view.isScrollTimerRunning());
    EXPECT_EQ(strip.view.scrollDirection(), 0);
}

TEST(TabStrip, ClickActivatesTheElementUnderTheRelease)
{
    Strip strip;
    for (const char* t : {"Inbox (5)", "Sent", "Drafts"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    QSignalSpy clicked(&strip.view, &CTabSegmentView::segmentClicked);
    QSignalSpy rightClicked(&strip.view, &CTabSegmentView::segmentRightClicked);

    // Pressed on the first, released over the third.
    QTest::mousePress(strip.doc(), Qt::LeftButton, Qt::NoModifier, strip.centreOf(0));
    EXPECT_TRUE(strip.view.copySegmentAtIndex(0)->pressed());
    // What counts is where the button comes up: the third element is activated although the first
    // was pressed, and the first has to lose its pressed mark.
    QTest::mouseRelease(strip.doc(), Qt::LeftButton, Qt::NoModifier, strip.centreOf(2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(strip.view.selectedSegment(), 2);
    EXPECT_TRUE(strip.view.copySegmentAtIndex(2)->active());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(strip.view.copySegmentAtIndex(i)->pressed()) << i;

    QTest::mouseClick(strip.doc(), Qt::RightButton, Qt::NoModifier, strip.centreOf(1));
    ASSERT_EQ(rightClicked.count(), 1);
    EXPECT_EQ(rightClicked.at(0).at(0).value<std::shared_ptr<CTabSegmentElement>>(),
              strip.view.copySegmentAtIndex(1));
}

TEST(TabStrip, DisabledElementIgnoresClicks)
{
    Strip strip;
    for (const char* t : {"Inbox", "Sent"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.view.setSelectedSegment(0);
    const auto sent = strip.view.copySegmentAtIndex(1);
    sent->setEnabled(false);
    QSignalSpy clicked(&strip.view, &CTabSegmentView::segmentClicked);
    QSignalSpy rightClicked(&strip.view, &CTabSegmentView::segmentRightClicked);

    QTest::mousePress(strip.doc(), Qt::LeftButton, Qt::NoModifier, strip.centreOf(1));
    EXPECT_FALSE(sent->pressed());
    QTest::mouseRelease(strip.doc(), Qt::LeftButton, Qt::NoModifier, strip.centreOf(1));
    QTest::mouseClick(strip.doc(), Qt::RightButton, Qt::NoModifier, strip.centreOf(1));
    EXPECT_FALSE(sent->active());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(rightClicked.count(), 0);
    EXPECT_EQ(strip.view.selectedSegment(), 0);

    // Not selectable behaves the same.
    sent->setEnabled(true);
    sent->setSelectable(false);
    QTest::mouseClick(strip.doc(), Qt::LeftButton, Qt::NoModifier, strip.centreOf(1));
    EXPECT_EQ(clicked.count(), 0);
}

TEST(TabStrip, IndexesOutsideTheListAreHarmless)
{
    Strip strip;
    for (const char* t : {"Inbox", "Sent"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(strip.view.copySegmentAtIndex(bad), nullptr);
        EXPECT_EQ(strip.view.objectParamAtIndex(bad), nullptr);
        strip.view.removeTab(bad);
        EXPECT_EQ(strip.view.tabCount(), 2);
    }
    strip.view.setSelectedSegment(1);
    // Selecting an index outside the list clears the selection instead of keeping it, which is why
    // 1 was selected just before.
    strip.view.setSelectedSegment(-1);
    EXPECT_FALSE(strip.view.copySegmentAtIndex(0)->active());
    EXPECT_FALSE(strip.view.copySegmentAtIndex(1)->active());

    strip.view.removeAllTabs();
    EXPECT_EQ(strip.view.tabCount(), 0);
    // Widths plus gaps, with one gap fewer than elements, would come to -3 for none, so the empty
    // list needs its own result of 0.
    EXPECT_EQ(strip.doc()->width(), 0);
    EXPECT_TRUE(strip.doc()->elements().isEmpty());
    strip.view.addElement(QStringLiteral("Calendar"), CTabSegmentElement::kNoImage);
    ASSERT_EQ(strip.view.tabCount(), 1);
    EXPECT_EQ(strip.view.copySegmentAtIndex(0)->stringName(), QStringLiteral("Calendar"));
    EXPECT_EQ(strip.doc()->elements().size(), 1);
}

TEST(TabStrip, SortAndTitlesReplaceTheList)
{
    Strip strip;
    for (const char* t : {"Sent", "Archive", "Inbox"})
        strip.view.addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip.view.sortTabs([](const CTabSegmentElement& a, const CTabSegmentElement& b) {
        return a.stringName() < b.stringName();
    });
    QStringList names;
    // Sorting also renumbers: each name is joined with its index, so "Archive0" proves both the
    // place in the list and the element's own index.
    for (const auto& e : strip.doc()->elements())
        names << e->stringName() + QString::number(e->index());
    EXPECT_EQ(names, QStringList({"Archive0", "Inbox1", "Sent2"}));

    strip.view.setSelectedSegment(1);
    // The selection is kept by position, not by element: the old elements are replaced, and the
    // new one at index 1 becomes the active one.
    strip.view.setElementsByTitle({QStringLiteral("Notes"), QStringLiteral("Tasks (3)")});
    ASSERT_EQ(strip.view.tabCount(), 2);
    EXPECT_FALSE(strip.view.copySegmentAtIndex(0)->active());
    EXPECT_TRUE(strip.view.copySegmentAtIndex(1)->active());
    EXPECT_EQ(strip.view.copySegmentAtIndex(1)->stringCount(), QStringLiteral("(3)"));
}

}  // namespace
