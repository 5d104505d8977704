// The toolbar, its items and the glowing picture item.
#include "Common/Appearance.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarImageItem.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Common/ToolbarImage.h"

#include "PictureFixtures.h"
#include "ProfileHome.h"
#include "WaitFor.h"

#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QLabel>
#include <QMap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// ---- the glow levels ------------------------------------------------------------------------------

// A tick, then the drawing it asks for; what the timer does after each round.
struct Round
{
    // The level after settle() has corrected it, which may differ from what tick() left.
    int level;
    bool running;
};

// Plays the timer's part without a clock. The round that asks to stop is recorded too and ends the
// loop, so the number of rounds tells when the glow stopped, and the limit ends a glow that never
// does.
std::vector<Round> run(ToolbarImageGlow& glow, bool inside, int rounds)
{
    std::vector<Round> seen;
    bool running = true;
    for (int i = 0; i < rounds && running; ++i) {
        running = glow.tick(inside);
        // settle() stands first in the expression so that it runs even when the tick has already
        // asked to stop. The other way round, the last level would be recorded uncorrected.
        running = glow.settle(inside) && running;
        seen.push_back({glow.fadeValue, running});
    }
    return seen;
}

TEST(ToolbarImageGlow, PulsesBetweenFiveAndAHundredWhileThePointerStays)
{
    ToolbarImageGlow glow;
    // The level moves by 5 a round: 5 at round 0, then 5 * 20 = 100 at round 19. Each end lasts
    // two rounds, because the step beyond it is brought back and only turns the direction: 100 at
    // rounds 19 and 20, then 5 at rounds 39 and 40.
    const std::vector<Round> rounds = run(glow, true, 60);
    ASSERT_EQ(rounds.size(), 60u);
    EXPECT_EQ(rounds[0].level, 5);    // the first tick takes 0 below 5, the drawing lifts it
    EXPECT_EQ(rounds[19].level, 100);  // twenty ticks up
    EXPECT_EQ(rounds[20].level, 100);  // over the top and back to it
    EXPECT_EQ(rounds[21].level, 95);
    EXPECT_EQ(rounds[39].level, 5);
    EXPECT_EQ(rounds[40].level, 5);
    EXPECT_EQ(rounds[41].level, 10);
    for (const Round& r : rounds) {
        EXPECT_GE(r.level, 5);
        EXPECT_LE(r.level, 100);
        EXPECT_TRUE(r.running);
    }
}

TEST(ToolbarImageGlow, WithStopGlowingItRisesOnceAndStops)
{
    ToolbarImageGlow glow;
    glow.stopGlowing = true;
    const std::vector<Round> rounds = run(glow, true, 100);
    // Reaching 100 at round 19 does not stop the timer yet. Round 20 goes over the top, is brought
    // back to 100 and stops, which makes 21 rounds although the pointer stays inside.
    ASSERT_EQ(rounds.size(), 21u);
    EXPECT_EQ(rounds[19].level, 100);
    EXPECT_TRUE(rounds[19].running);
    EXPECT_EQ(rounds.back().level, 100);
    EXPECT_FALSE(rounds.back().running);
}

TEST(ToolbarImageGlow, AfterThePointerLeftItFallsAndStopsAtTheFirstDrawingBelowZero)
{
    ToolbarImageGlow glow;
    // Starts at the top, so twenty steps of 5 lead to 0 at round 19. The lower limit of 5 holds
    // only while the pointer is inside. The step below 0 is brought back to 0 and stops the timer.
    glow.fadeValue = 100;
    const std::vector<Round> rounds = run(glow, false, 100);
    ASSERT_EQ(rounds.size(), 21u);  // 95, 90, ... 0, then below 0
    EXPECT_EQ(rounds[19].level, 0);
    EXPECT_TRUE(rounds[19].running);
    EXPECT_EQ(rounds.back().level, 0);
    EXPECT_FALSE(rounds.back().running);
}

TEST(ToolbarImageGlow, HoverStartsTheTimerOnlyWhereTheStateAllows)
{
    // A disabled or highlighted item does not start. An item that is on starts only with a draw
    // state flag: the same state is refused with 0 and accepted with 1.
    const struct
    {
        bool enabled, highlighted, on;
        int16_t drawStateFlag;
        bool starts;
    } cases[] = {
        {true, false, false, 0, true},  {true, false, true, 0, false}, {true, false, true, 1, true},
        {false, false, false, 0, false}, {true, true, false, 0, false},
    };
    for (const auto& c : cases) {
        ToolbarImageGlow glow;
        glow.drawStateFlag = c.drawStateFlag;
        EXPECT_EQ(glow.startsOnHover(c.enabled, c.highlighted, c.on), c.starts)
            << c.enabled << c.highlighted << c.on << c.drawStateFlag;
    }
}

// ---- the picture item -----------------------------------------------------------------------------

void enter(QWidget& w)
{
    // Sent directly to the widget, so no real pointer is needed and the hover has been handled
    // when this function returns. Callers can check the timer on the next line.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&w, &e);
}

class ToolbarImageItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cells share one colour because the callback ignores the cell number. These tests ask
        // whether a cell is drawn and where, not which one.
        folder.writeSheet(QStringLiteral("TOOLBAR-16x16-32.png"), 16, 16, 20,
                          [](QImage& cell, int) { cell.fill(QColor(30, 160, 90)); });
        folder.write(QStringLiteral("glow_small.png"), solidImage(20, 20, Qt::white));
        SetThemeAlphaValue(1.0f);
    }
    // Built before the picture folder and destroyed after it, as members go in reverse order. Both
    // exist when SetUp writes the pictures.
    ProfileHome home;
    PictureFolder folder;
};

TEST_F(ToolbarImageItemTest, WithoutASheetItDrawsNothingNotEvenItsOwnIcon)
{
    CToolbarImageItem item;
    item.setIcon(QIcon(QPixmap::fromImage(solidImage(16, 16, Qt::red))));
    item.setImageIndex(3);
    QImage picture = canvas(24, 24);
    // Empty render flags leave out the window background, so whatever changes in the picture was
    // painted by the item itself.
    item.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(picture, canvas(24, 24));

    // With the sheet the cell shows, centred.
    item.setImageToolbar(kSheetToolbar);
    item.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    // The margin on each side is (24 - 16) / 2 = 4. Pixel 1, 1 lies in it and must stay
    // transparent, while 12, 12 is inside the cell.
    EXPECT_EQ(item.imageRectForBounds(QRectF(0, 0, 24, 24)), QRectF(4, 4, 16, 16));
    EXPECT_TRUE(colourNear(pixelAt(picture, 12, 12), QColor(30, 160, 90)));
    EXPECT_EQ(pixelAt(picture, 1, 1).alpha(), 0);
}

TEST_F(ToolbarImageItemTest, AnOnItemGlowsOnlyWithTheDrawStateFlag)
{
    CToolbarImageItem item(kSheetToolbar, 3);
    item.setCheckable(true);
    item.setChecked(true);
    item.show();
    enter(item);
    // Checking at once is enough: the enter event has already been handled, so a timer it started
    // would be active by now.
    EXPECT_FALSE(item.isFadeTimerActive());

    CToolbarImageItem flagged(kSheetToolbar, 3);
    flagged.setCheckable(true);
    flagged.setChecked(true);
    // The only difference from the first item. Both are checked, shown and entered in the same
    // way.
    flagged.setDrawStateFlag(1);
    flagged.show();
    enter(flagged);
    EXPECT_TRUE(flagged.isFadeTimerActive());
}

TEST_F(ToolbarImageItemTest, DisablingAGlowingItemResetsTheLevelAtOnce)
{
    CToolbarImageItem item(kSheetToolbar, 3);
    item.show();
    enter(item);
    // Waits for a visible level first. At 0 the reset below could not be told from a glow that
    // never began.
    ASSERT_TRUE(waitFor([&] { return item.glow().fadeValue >= 20; }));
    item.setEnabled(false);
    // No events run between disabling and this check, so the reset has to happen inside setEnabled
    // and cannot wait for the next tick.
    EXPECT_EQ(item.glow().fadeValue, 0);
    EXPECT_TRUE(item.glow().direction);
}

TEST_F(ToolbarImageItemTest, AHiddenItemStopsItsTimer)
{
    CToolbarImageItem item(kSheetToolbar, 3);
    item.show();
    enter(item);
    ASSERT_TRUE(item.isFadeTimerActive());
    item.hide();
    // Waits up to a second, so the timer may also stop at a later tick and need not end within
    // hide().
    EXPECT_TRUE(waitFor([&] { return !item.isFadeTimerActive(); }, 1000));
}

// ---- the item ---------------------------------------------------------------------------------------

TEST(ToolbarItem, ALabelForTheToolbarGetsAMenuFormThatSendsTheCurrentOperation)
{
    CToolbarItem item(QStringLiteral("X_ITEM"));
    // Without the toolbar flag the text is stored, but no menu form is made.
    item.setLabel(QStringLiteral("Plain"), false);
    EXPECT_EQ(item.label(), QStringLiteral("Plain"));
    EXPECT_FALSE(item.isLabelForToolbar());
    EXPECT_EQ(item.menuFormRepresentation(), nullptr);

    item.setAction(QStringLiteral("first:"));
    item.setLabel(QStringLiteral("Reply"), true);
    EXPECT_TRUE(item.isLabelForToolbar());
    EXPECT_EQ(item.labelAttributes().foreground, QColor::fromRgbF(0.85f, 0.85f, 0.85f));
    EXPECT_EQ(item.labelAttributes().shadowOffset, QPointF(1, -2));
    QAction* form = item.menuFormRepresentation();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(), QStringLiteral("Reply"));
    EXPECT_TRUE(form->shortcut().isEmpty());
    // Changed after the menu form was built. The form must give the operation the item has now,
    // not the one it had when the label was set.
    item.setAction(QStringLiteral("second:"));
    EXPECT_EQ(item.menuFormRepresentation()->property("qorvelToolbarAction").toString(), QStringLiteral("second:"));
}

TEST(ToolbarItem, WithoutTheMenuFlagTheGivenMenuFormStaysAsItIs)
{
    CToolbarItem item(QStringLiteral("X_ITEM"));
    auto* own = new QAction(QStringLiteral("Own"));
    own->setProperty("qorvelToolbarAction", QStringLiteral("own:"));
    item.setMenuFormRepresentation(own);
    item.setAction(QStringLiteral("other:"));
    // The last argument turns off the handling of the menu form: neither the new label nor the
    // item's operation may reach the action supplied by the caller.
    item.setLabel(QStringLiteral("Reply"), true, false);
    EXPECT_EQ(item.menuFormRepresentation(), own);
    EXPECT_EQ(own->text(), QStringLiteral("Own"));
    EXPECT_EQ(own->property("qorvelToolbarAction").toString(), QStringLiteral("own:"));
}

// ---- the toolbar --------------------------------------------------------------------------------------

class FixedDelegate : public CToolbarDelegate
{
public:
    // Tests change this list between loads, and the toolbar sees the new content when it asks
    // again.
    QStringList defaults;
    QMap<QString, QAction*> items;
    QStringList toolbarDefaultItemIdentifiers(CToolbar*) override { return defaults; }
    QStringList toolbarAllowedItemIdentifiers(CToolbar*) override { return defaults; }
    // QMap::value gives null for an identifier it does not hold. That is how MISSING is reported
    // as unknown. The map has no entry for the gap identifiers either, so the toolbar has to make
    // the gaps itself.
    QAction* itemForItemIdentifier(CToolbar*, const QString& identifier, bool) override { return items.value(identifier); }
};

TEST(Toolbar, ShowsTheDelegatesItemsAndGapsInOrderAndLeavesOutUnknownOnes)
{
    ProfileHome home;
    // Declared outside the toolbar's block, so the toolbar is destroyed first and the items can be
    // examined afterwards.
    CToolbarItem a(QStringLiteral("A")), b(QStringLiteral("B"));
    a.setToolbarImageView(new QLabel(QStringLiteral("a")));
    b.setToolbarImageView(new QLabel(QStringLiteral("b")));
    a.setAction(QStringLiteral("doA:"));
    FixedDelegate delegate;
    delegate.items = {{QStringLiteral("A"), &a}, {QStringLiteral("B"), &b}};
    delegate.defaults = {QStringLiteral("A"), ToolbarItemIdentifier::Space, QStringLiteral("MISSING"),
                         ToolbarItemIdentifier::FlexibleSpace, QStringLiteral("B")};

    {
        CToolbar toolbar(QStringLiteral("T"));
        toolbar.setDelegate(&delegate);
        // Only the unknown identifier drops out. The two gaps around it become neighbours and both
        // stay, since gaps are not merged.
        EXPECT_EQ(toolbar.itemIdentifiers(),
                  (QStringList{QStringLiteral("A"), ToolbarItemIdentifier::Space, ToolbarItemIdentifier::FlexibleSpace,
                               QStringLiteral("B")}));
        EXPECT_EQ(toolbar.itemWithIdentifier(QStringLiteral("B")), &b);
        EXPECT_EQ(toolbar.itemWithAction(QStringLiteral("doA:")), &a);
        EXPECT_EQ(toolbar.itemWithIdentifier(QStringLiteral("MISSING")), nullptr);

        delegate.defaults = {QStringLiteral("B")};
        // The list is asked for again and replaces the former content. One remaining action shows
        // that A and both gaps were really removed from the widget and not just left out of the
        // identifiers.
        toolbar.reloadItems();
        EXPECT_EQ(toolbar.itemIdentifiers(), QStringList{QStringLiteral("B")});
        EXPECT_EQ(toolbar.actions().size(), 1);
    }
    // The items outlive the toolbar with their views.
    EXPECT_NE(a.view(), nullptr);
    // A toolbar that took its items' views with it when destroyed would leave null here.
    EXPECT_NE(b.view(), nullptr);
}

}  // namespace
