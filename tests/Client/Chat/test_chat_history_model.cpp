// The blocks of a chat history: joining, duplicates, order in the pane and the window, typing mark.
#include "Client/Chat/ChatHistoryModel.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kStart = 1700000000;

ChatHistoryModel::Message message(uint32_t id, int64_t time, int32_t sender, const QString& text, bool known = true)
{
    return {id, time, known, sender, sender == 7 ? QStringLiteral("Anna") : QStringLiteral("Bernd"),
            QStringLiteral("u%1@x.org").arg(sender), text, QStringLiteral("t%1").arg(time - kStart)};
}

// 299 seconds join the block (its text grows, its id and time become the new message's), 300 start
// a new one.
TEST(ChatHistoryModel, JoiningBlocks)
{
    for (const auto& [gap, blocks] : {std::pair{299, 1u}, std::pair{300, 2u}}) {
        ChatHistoryModel h(false);
        ASSERT_TRUE(h.append(message(1, kStart, 7, QStringLiteral("eins"))));
        ASSERT_TRUE(h.append(message(2, kStart + gap, 7, QStringLiteral("zwei"))));
        EXPECT_EQ(h.blockCount(), blocks) << gap;
        const QString body = h.bodyHtml();
        EXPECT_EQ(body.count(QStringLiteral("<TABLE")), int(blocks)) << gap;
        EXPECT_TRUE(body.contains(QStringLiteral("id=text_2-%1").arg(kStart + gap)));
        EXPECT_TRUE(body.contains(QStringLiteral(">t%1<").arg(gap)));
        EXPECT_EQ(body.contains(QStringLiteral(">t0<")), blocks == 2) << gap;
        EXPECT_EQ(body.contains(QStringLiteral("id=text_1-%1").arg(kStart)), blocks == 2) << gap;
    }
}

// The same id and time are shown once; an unknown sender is not shown; markup stays text.
TEST(ChatHistoryModel, DuplicatesUnknownSendersAndMarkup)
{
    ChatHistoryModel h(false);
    EXPECT_TRUE(h.append(message(1, kStart, 7, QStringLiteral("<img src=x onerror=alert(1)>"))));
    EXPECT_FALSE(h.append(message(1, kStart, 7, QStringLiteral("<img src=x onerror=alert(1)>"))));
    EXPECT_FALSE(h.append(message(3, kStart + 1, 9, QStringLiteral("wer?"), false)));
    EXPECT_EQ(h.shown().size(), 1u);
    const QString body = h.bodyHtml();
    EXPECT_FALSE(body.contains(QStringLiteral("<img src=x")));
    EXPECT_TRUE(body.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
    EXPECT_FALSE(body.contains(QStringLiteral("wer?")));
}

// The pane shows the newest block on top, a line under every block after the first; the window
// shows them in order without lines. The typing mark stands where the next block will go and goes
// with the next message.
TEST(ChatHistoryModel, OrderAndTypingMark)
{
    for (const bool embedded : {true, false}) {
        ChatHistoryModel h(embedded);
        h.append(message(1, kStart, 7, QStringLiteral("alt")));
        h.append(message(2, kStart + 1, 8, QStringLiteral("mitte")));
        h.setTyping(QStringLiteral("u7@x.org"), QStringLiteral("Anna"), QStringLiteral("schreibt"));
        QString body = h.bodyHtml();
        const qsizetype typing = body.indexOf(QStringLiteral("typing_id"));
        const qsizetype older = body.indexOf(QStringLiteral("alt"));
        const qsizetype newer = body.indexOf(QStringLiteral("mitte"));
        ASSERT_GE(typing, 0);
        EXPECT_EQ(typing < newer, embedded);
        EXPECT_EQ(newer < older, embedded);
        h.append(message(3, kStart + 2, 9, QStringLiteral("fremd"), false));
        EXPECT_FALSE(h.hasTyping());
        h.append(message(4, kStart + 3, 7, QStringLiteral("neu")));
        body = h.bodyHtml();
        EXPECT_EQ(body.count(QStringLiteral("BORDER-BOTTOM: #dedede")), embedded ? 2 : 0);
        EXPECT_EQ(body.indexOf(QStringLiteral("neu")) < body.indexOf(QStringLiteral("alt")), embedded);
        h.denyAccess(QStringLiteral("<nur lesen>"));
        EXPECT_EQ(h.bodyHtml(), QStringLiteral("<div style=\"color=#808080\">&lt;nur lesen&gt;</div>"));
    }
}

}  // namespace
