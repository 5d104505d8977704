// The composer's formatting bar, driven by mouse and keys: the buttons follow the body's focus and
// name their editing commands; the pop-ups and the colour panel say what was chosen; the state at
// the caret sets the marks and the pop-ups without counting as a choice.
#include "Client/Composer/ComposerFormattingBar.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Titles come back in list order, unsorted, so the caller can check where an inserted size landed.
QStringList sizeTitles(const QComboBox& box)
{
    QStringList titles;
    for (int i = 0; i < box.count(); ++i)
        titles << box.itemText(i);
    return titles;
}

TEST(ComposerFormattingBar, ButtonsNameTheirCommandsOnlyWhileTheBodyHasTheFocus)
{
    CComposerFormattingBar bar;
    bar.show();
    QSignalSpy commands(&bar, &CComposerFormattingBar::commandChosen);
    // The bar starts with its formatting buttons off, so these clicks must neither emit a command
    // nor create the colour panel.
    QTest::mouseClick(bar.button(QStringLiteral("bold")), Qt::LeftButton);
    QTest::mouseClick(bar.colourButton(), Qt::LeftButton);
    EXPECT_EQ(commands.count(), 0);
    EXPECT_FALSE(bar.colourPanel());
    EXPECT_TRUE(bar.familyBox()->isEnabled()) << "the pop-ups give the body the focus themselves";

    bar.enableFormattingButtons(true);
    const struct
    {
        const char* button;
        const char* command;
    } cases[] = {{"bold", "Bold"},       {"italic", "Italic"},           {"strikeThrough", "StrikeThrough"},
                 {"alignCenter", "JustifyCenter"}, {"unorderedList", "InsertUnorderedList"},
                 {"outdent", "Outdent"}, {"indent", "Indent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton* button = bar.button(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        // Clearing the spy per button ties the count of one below to this click alone.
        commands.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // An assertion rather than an expectation, since front() on an empty spy would be
        // undefined behaviour.
        ASSERT_EQ(commands.count(), 1);
        EXPECT_EQ(commands.front().front().toString(), QString::fromLatin1(c.command));
    }
}

TEST(ComposerFormattingBar, PopUpsAndTheColourPanelSayWhatWasChosen)
{
    CComposerFormattingBar bar;
    bar.show();
    bar.enableFormattingButtons(true);
    QSignalSpy sizes(&bar, &CComposerFormattingBar::sizeChosen);
    QSignalSpy families(&bar, &CComposerFormattingBar::familyChosen);
    QSignalSpy colours(&bar, &CComposerFormattingBar::colourChosen);

    // The next step relies on this starting value: one step down from 12 is 13 in the size list.
    ASSERT_EQ(bar.sizeBox()->currentText(), QStringLiteral("12"));
    QTest::keyClick(bar.sizeBox(), Qt::Key_Down);
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.front().front().toInt(), 13);

    // The families are the fonts installed on the machine. With a single one no key can change the
    // selection, so there would be no signal to check.
    if (bar.familyBox()->count() > 1) {
        const int from = bar.familyBox()->currentIndex();
        // On the last entry Down would change nothing, so the key goes up instead.
        QTest::keyClick(bar.familyBox(), from + 1 < bar.familyBox()->count() ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(families.count(), 1);
        EXPECT_EQ(families.front().front().toString(), bar.familyBox()->currentText());
    }

    QTest::mouseClick(bar.colourButton(), Qt::LeftButton);
    QColorDialog* panel = bar.colourPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The panel must not block the whole application, so the mail body stays reachable while it is
    // open.
    EXPECT_FALSE(panel->isModal() && panel->windowModality() == Qt::ApplicationModal);
    panel->setCurrentColor(QColor(0x12, 0x80, 0xC0));
    // Accepting is what makes the choice; the colour signal is expected exactly once, although the
    // current colour was already changed before.
    panel->accept();
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.front().front().value<QColor>(), QColor(0x12, 0x80, 0xC0));
}

TEST(ComposerFormattingBar, TheCaretsStateSetsMarksAndPopUpsWithoutChoosing)
{
    CComposerFormattingBar bar;
    bar.enableFormattingButtons(true);
    // The spies are attached before the first showState, so the zero counts at the end cover both
    // calls.
    QSignalSpy sizes(&bar, &CComposerFormattingBar::sizeChosen);
    QSignalSpy families(&bar, &CComposerFormattingBar::familyChosen);

    ComposerFormattingState state;
    state.bold = true;
    state.alignRight = true;
    state.orderedList = true;
    // The last family is taken from the box itself, so the test needs no particular font to be
    // installed.
    const QString family = bar.familyBox()->itemText(bar.familyBox()->count() - 1);
    // 15 is not among the twelve sizes the box starts with, so it has to be inserted, between 14
    // and 18.
    bar.showState(state, family, 15);
    EXPECT_TRUE(bar.button(QStringLiteral("bold"))->isChecked());
    EXPECT_FALSE(bar.button(QStringLiteral("italic"))->isChecked());
    EXPECT_TRUE(bar.button(QStringLiteral("alignRight"))->isChecked());
    EXPECT_FALSE(bar.button(QStringLiteral("alignLeft"))->isChecked());
    EXPECT_TRUE(bar.button(QStringLiteral("orderedList"))->isChecked());
    EXPECT_EQ(bar.familyBox()->currentText(), family);
    // An unknown size joins the list in numerical order, not text order.
    EXPECT_EQ(sizeTitles(*bar.sizeBox()),
              QStringList({"9", "10", "11", "12", "13", "14", "15", "18", "24", "36", "48", "64", "72"}));
    EXPECT_EQ(bar.sizeBox()->currentText(), QStringLiteral("15"));

    // A default state must clear the marks the first call set. The size is 15 again, and the list
    // stays at thirteen entries: the twelve it began with and the one added.
    bar.showState(ComposerFormattingState{}, QString(), 15);
    EXPECT_FALSE(bar.button(QStringLiteral("bold"))->isChecked());
    EXPECT_EQ(bar.sizeBox()->count(), 13) << "a known size is not added twice";
    EXPECT_EQ(sizes.count(), 0);
    EXPECT_EQ(families.count(), 0);
}

}  // namespace

namespace {

// The first family of the CSS list is taken without its quotes, and pixels become points at three
// quarters: 16 gives 12, and 18.6667 gives 14 after rounding.
TEST(ComposerFormattingBar, TheCaretsComputedStyleGivesFamilyAndPoints)
{
    const struct
    {
        const char* families;
        // The browser's computed size in pixels; zero and negative values both mean that no size
        // is known and come out as 0 points.
        double pixels;
        const char* family;
        int points;
    } cases[] = {
        {"\"DejaVu Sans\", Arial, sans-serif", 16, "DejaVu Sans", 12},
        {"'Noto Serif'", 18.6667, "Noto Serif", 14},
        {"monospace", 13.3333, "monospace", 10},
        {"\"Odd", 0, "\"Odd", 0},  // an unclosed quote stays, a missing size is none
        {"", -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.families);
        const CaretFont font = caretFontFromCss(QString::fromLatin1(c.families), c.pixels);
        EXPECT_EQ(font.family, QString::fromLatin1(c.family));
        EXPECT_EQ(font.points, c.points);
    }
}

}  // namespace
