// Finding "@@" commands in page text: what a command's text is, where it ends, its rectangle, and
// its page.
#include "sendoraSpooler/CommandScanner.h"

#include <gtest/gtest.h>

namespace {

using sendora::PageText;

// Lines of text on a 612 × 792 page: every character 6 wide and 10 high, line n's top at 100 + 20n,
// blanks and line ends without boxes (as the PDF text gives them).
PageText page(const QStringList& lines)
{
    PageText out;
    out.size = QSizeF(612, 792);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        for (qsizetype i = 0; i < lines[n].size(); ++i) {
            out.text += lines[n][i];
            out.boxes += lines[n][i] == u' ' ? QRectF() : QRectF(50 + 6 * i, 100 + 20 * n, 6, 10);
        }
        out.text += u'\n';
        out.boxes += QRectF();
    }
    return out;
}

struct Found
{
    QString text;
    int32_t page;
    QRectF rect;
};

std::vector<Found> scan(const QList<PageText>& pages)
{
    std::vector<Found> out;
    for (const PrintCommand& c : sendora::findCommands(pages))
        out.push_back({c.cmdStr(), c.cmdPage(), c.cmdPosRect()});
    return out;
}

// The rectangle of characters [from, to) of line n, from the lower left corner of the page.
QRectF chars(int from, int to, int line = 0)
{
    return QRectF(50 + 6 * from, 792 - (100 + 20 * line) - 10, 6 * (to - from), 10);
}

}  // namespace

TEST(CommandScanner, CommandTextAndItsRectangle)
{
    const auto found = scan({page({QStringLiteral("Fax to: @@NUMMER 0123")})});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, QStringLiteral("NUMMER 0123"));
    EXPECT_EQ(found[0].page, 0);
    EXPECT_EQ(found[0].rect, chars(8, 21));
}

TEST(CommandScanner, TwoCommandsOnOneLine)
{
    // The first command's text keeps its blank, and its rectangle reaches over the second "@@".
    const auto found = scan({page({QStringLiteral("@@A @@B")})});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text, QStringLiteral("A "));
    EXPECT_EQ(found[0].rect, chars(0, 6));
    EXPECT_EQ(found[1].text, QStringLiteral("B"));
    EXPECT_EQ(found[1].rect, chars(4, 7));
}

TEST(CommandScanner, WhereACommandTextEnds)
{
    const QString longArgument(250, u'9');
    const struct
    {
        const char* what;
        QStringList lines;
        QStringList texts;
    } rows[] = {
        {"at the line's end, not on the next line", {QStringLiteral("@@NUMMER 1"), QStringLiteral("@@DIALOG")},
         {QStringLiteral("NUMMER 1"), QStringLiteral("DIALOG")}},
        {"\"@@\" at the end of a line yields none", {QStringLiteral("Total @@"), QStringLiteral("NUMMER 1")}, {}},
        {"nothing between two markers", {QStringLiteral("@@@@NUMMER 1")}, {QStringLiteral("NUMMER 1")}},
        {"three markers", {QStringLiteral("@@@NUMMER 1")}, {QStringLiteral("@NUMMER 1")}},
        {"at a carriage return", {QStringLiteral("@@NUMMER 1\rrest")}, {QStringLiteral("NUMMER 1")}},
        {"after 200 characters", {QStringLiteral("@@NUMMER ") + longArgument},
         {QStringLiteral("NUMMER ") + longArgument.left(193)}},
        {"three commands", {QStringLiteral("@@NMR 1@@BTR Offer @@DLG")},
         {QStringLiteral("NMR 1"), QStringLiteral("BTR Offer "), QStringLiteral("DLG")}},
        {"no marker", {QStringLiteral("NUMMER 1 @ @")}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QStringList texts;
        for (const Found& f : scan({page(row.lines)}))
            texts += f.text;
        EXPECT_EQ(texts, row.texts);
    }
}

TEST(CommandScanner, CommandsByPageInTextOrder)
{
    const auto found = scan({page({QStringLiteral("@@NUMMER 1"), QStringLiteral("x @@BETREFF Offer")}),
                             page({QStringLiteral("no commands")}),
                             page({QStringLiteral("@@SERIENFAX")})});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].page, 0);
    EXPECT_EQ(found[1].page, 0);
    EXPECT_EQ(found[1].text, QStringLiteral("BETREFF Offer"));
    EXPECT_EQ(found[1].rect, chars(2, 17, 1));
    EXPECT_EQ(found[2].page, 2);
    EXPECT_EQ(found[2].text, QStringLiteral("SERIENFAX"));
}

TEST(CommandScanner, TextWithoutBoxesHasNoKnownPlace)
{
    PageText text = page({QStringLiteral("@@NUMMER 1")});
    for (QRectF& box : text.boxes)
        box = QRectF();
    const auto found = scan({text});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rect, QRectF(-1, -1, -1, -1));
    // Fewer boxes than characters are no fault either.
    text.boxes.clear();
    EXPECT_EQ(scan({text}).size(), 1u);
}
