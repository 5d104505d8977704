// The composer's focus ring with hidden rows, and the formatting state at the caret.
#include "Client/Composer/ComposerKeys.h"

#include <gtest/gtest.h>

namespace {

// Steps through a ring of view tags in both directions and turns a map of editor command states
// into one formatting state. No widget is involved: a predicate says which views are there, and a
// map of command names plays the editor's part. The two tests share no state, so they can run in
// either order.
TEST(ComposerKeys, TheFocusRingSkipsViewsThatAreNotThere)
{
    const auto all = [](int32_t) { return true; };
    const auto noCc = [](int32_t tag) { return tag != 4; };
    const auto noCcNoBcc = [](int32_t tag) { return tag != 4 && tag != 7; };
    // With only 8 present, a step from 8 finds no other view and gives 0, so the search never
    // answers with its own starting point.
    const auto onlyBody = [](int32_t tag) { return tag == 8; };
    const struct
    {
        int32_t from;
        int direction;
        std::function<bool(int32_t)> present;
        // The ring runs 2, 4, 7, 6 and later 8: from 2 a forward step gives 4, with 4 hidden 7,
        // with 7 hidden as well 6. The result is 0 when there is nowhere to go, as for 5, which is
        // not in the ring, or for direction 0.
        int32_t expected;
    } cases[] = {
        {2, 1, all, 4},       {2, 1, noCc, 7},      {2, 1, noCcNoBcc, 6}, {8, 1, all, 2},  // wraps forwards
        {2, -1, all, 8},      {7, -1, noCc, 2},     {6, -1, noCcNoBcc, 2},                  // and backwards
        {8, 1, onlyBody, 0},  {5, 1, all, 0},       {2, 0, all, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction);
        EXPECT_EQ(nextKeyViewTag(kComposerKeyViews, c.from, c.direction, c.present), c.expected);
    }
    EXPECT_EQ(nextKeyViewTag({}, 2, 1, all), 0);
}

TEST(ComposerKeys, FormattingStateFollowsTheCommandStatesWithOneAlignment)
{
    const auto state = [](std::initializer_list<const char*> on) {
        QVariantMap map;
        // Only commands that are on get an entry, so a missing name has to read as off.
        for (const char* name : on)
            map.insert(QString::fromLatin1(name), true);
        return formattingStateFor(map);
    };
    EXPECT_EQ(state({}), ComposerFormattingState{});
    ComposerFormattingState bold;
    bold.bold = true;
    bold.alignLeft = true;
    EXPECT_EQ(state({"Bold", "JustifyLeft", "JustifyCenter"}), bold) << "left wins over centre";
    ComposerFormattingState right;
    right.alignRight = true;
    right.unorderedList = true;
    right.strikeThrough = true;
    // Right wins over full here, so a map with several alignments on still yields one flag.
    EXPECT_EQ(state({"JustifyRight", "JustifyFull", "InsertUnorderedList", "StrikeThrough"}), right);
    ComposerFormattingState justified;
    justified.alignJustify = true;
    justified.italic = true;
    justified.underline = true;
    justified.orderedList = true;
    EXPECT_EQ(state({"JustifyFull", "Italic", "Underline", "InsertOrderedList"}), justified);
}

}  // namespace
