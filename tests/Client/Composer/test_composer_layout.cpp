// The frames of the composer's parts.
#include "Client/Composer/ComposerLayout.h"

#include <gtest/gtest.h>

TEST(ComposerLayout, Frames)
{
    const struct
    {
        bool embedded, html, cc, bcc;
        int headerHeight, headerY, contentHeight, attachmentHeight;
    } rows[] = {
        // 700 high: the bar takes 30 while the body shows HTML.
        {true, true, true, false, 114, 556, 556, 200},
        {true, false, true, false, 114, 586, 586, 200},
        {false, true, false, false, 58, 612, 612, 200},
        {false, true, true, true, 110, 560, 560, 200},
        {true, true, true, true, 140, 530, 530, 200},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.embedded << r.html << r.cc << r.bcc);
        const ComposerFrames f = composerFrames({QRect(0, 0, 800, 700), r.embedded, r.html, r.cc, r.bcc});
        EXPECT_EQ(f.formattingBar, QRect(0, 670, 800, 30));
        EXPECT_EQ(f.header, QRect(0, r.headerY, 800, r.headerHeight));
        EXPECT_EQ(f.content, QRect(0, 0, 800, r.contentHeight));
        EXPECT_EQ(f.attachments, QRect(0, 0, 800, r.attachmentHeight));
        EXPECT_EQ(f.segment.height(), 0);
    }
    // A small composer: the list takes half the body, rounded down.
    const ComposerFrames small = composerFrames({QRect(0, 0, 400, 259), false, false, false, false});
    EXPECT_EQ(small.content.height(), 201);
    EXPECT_EQ(small.attachments.height(), 100);
}
