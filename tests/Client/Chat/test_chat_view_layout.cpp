// The parts of a chat view: the pane's input grows downwards and pushes the history down until it is
// hidden; the window's address strip goes when the conversation starts.
#include "Client/Chat/ChatViewLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(ChatViewLayout, PaneInputGrowsAndHidesTheHistory)
{
    const QSize size(300, 400);
    const struct
    {
        const char* name;
        int textHeight;
        QRect input;
        QRect history;
        bool hidden;
    } cases[] = {
        {"one line", 0, {0, 0, 299, 25}, {2, 27, 295, 373}, false},
        {"three lines", 51, {0, 0, 299, 55}, {2, 57, 295, 343}, false},
        {"whole height", 394, {0, 0, 299, 398}, {2, 400, 295, 0}, true},
        {"more than all", 600, {0, 0, 299, 604}, {2, 606, 295, 0}, true},
    };
    for (const auto& c : cases) {
        const ChatViewLayout l = LayoutChatView(true, true, size, c.textHeight);
        EXPECT_EQ(l.input, c.input) << c.name;
        EXPECT_EQ(l.history, c.history) << c.name;
        EXPECT_EQ(l.historyHidden, c.hidden) << c.name;
        EXPECT_TRUE(l.strip.isEmpty()) << c.name;
    }
}

TEST(ChatViewLayout, WindowWithAndWithoutAddressStrip)
{
    const ChatViewLayout shown = LayoutChatView(false, true, QSize(350, 400));
    EXPECT_EQ(shown.strip, QRect(0, 0, 350, 30));
    EXPECT_EQ(shown.button, QRect(3, 3, 24, 24));
    EXPECT_EQ(shown.field, QRect(29, 6, 314, 18));
    EXPECT_EQ(shown.history, QRect(0, 30, 350, 310));
    EXPECT_EQ(shown.input, QRect(0, 341, 350, 59));
    const ChatViewLayout hidden = LayoutChatView(false, false, QSize(350, 400));
    EXPECT_TRUE(hidden.strip.isEmpty());
    EXPECT_EQ(hidden.history, QRect(0, 0, 350, 340));
    EXPECT_EQ(hidden.input, shown.input);
    // Text in the window's input does not move anything.
    EXPECT_EQ(LayoutChatView(false, false, QSize(350, 400), 200).history, hidden.history);
}

}  // namespace
