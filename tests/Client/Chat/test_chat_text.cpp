// The HTML of chat: where a message goes in the history, the escaped blocks, the saved conversation's
// template, groups and subject.
#include "Client/Chat/ChatText.h"

#include <gtest/gtest.h>

namespace {

using ChatText::Placement;

constexpr int64_t kTen = 36000;  // 10:00:00 of day 0

TEST(ChatBlocks, PlacementOfTheNextMessage)
{
    // The one message already shown, against which each row is placed. To continue its block, the
    // next message needs a known sender, the same sender and less than 300 seconds since this one;
    // an earlier time also continues. The duplicate test comes first: the row with the same id and
    // time has another sender and is still a duplicate. The id alone does not make one.
    const ChatText::Shown anna{1, kTen, 7, true};
    const struct
    {
        const char* name;
        ChatText::Shown next;
        Placement expected;
    } cases[] = {
        {"299 s later", {2, kTen + 299, 7, true}, Placement::Continue},
        {"300 s later", {2, kTen + 300, 7, true}, Placement::NewBlock},
        {"earlier", {2, kTen - 1000, 7, true}, Placement::Continue},
        {"other sender", {2, kTen + 1, 8, true}, Placement::NewBlock},
        {"unknown sender", {2, kTen + 1, 7, false}, Placement::NewBlock},
        {"same id and time", {1, kTen, 8, true}, Placement::Duplicate},
        {"same id, other time", {1, kTen + 1, 7, true}, Placement::Continue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatText::place({anna}, c.next), c.expected) << c.name;
    // With nothing shown there is no block to continue, so the first message opens one.
    EXPECT_EQ(ChatText::place({}, anna), Placement::NewBlock);
    // A duplicate of an earlier message, not only of the last one.
    EXPECT_EQ(ChatText::place({anna, {2, kTen + 5, 8, true}}, anna), Placement::Duplicate);
}

// Markup in a message, a name or an address never becomes markup of the page.
TEST(ChatBlocks, TextsAreEscaped)
{
    // Both a newline and U+2028, which the controller puts in place of line breaks when sending,
    // become <br>. The text is escaped before the breaks go in, or the <br> itself would show as
    // text.
    const QString text = ChatText::plainToHtml(QStringLiteral("<script>x</script> & \"a\"\nb") + QChar(0x2028) + "c");
    EXPECT_EQ(text, QStringLiteral("&lt;script&gt;x&lt;/script&gt; &amp; &quot;a&quot;<br>b<br>c"));
    for (const bool embedded : {true, false}) {
        // The text is HTML already and must not be escaped again, while name and address come in
        // raw. The "%2" in the name checks that filling in one value does not treat it as a place
        // for the next, as chained calls of QString::arg would.
        const QString html = ChatText::blockHtml(embedded, QStringLiteral("5-100"), QStringLiteral("a\"b@x.org"),
                                                 QStringLiteral("<i>Anna</i> %2"), text, QStringLiteral("10:00 01.01.1970"));
        EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
        EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
        EXPECT_TRUE(html.contains(QStringLiteral("<B>&lt;i&gt;Anna&lt;/i&gt; %2</B>"))) << html.toStdString();
        // The address is percent-encoded here, not HTML-escaped: the quote becomes %22 and so
        // cannot end the attribute.
        EXPECT_TRUE(html.contains(QStringLiteral("email=a%22b%40x.org\"")));
        EXPECT_TRUE(html.contains(QStringLiteral("id=text_5-100")));
        EXPECT_TRUE(html.contains(QStringLiteral("id=time_5-100")));
        EXPECT_EQ(html.contains(QStringLiteral("#FFFFE5")), embedded);
        // The blanks around the typing text are trimmed, as the check for ">schreibt…<" shows.
        const QString typing = ChatText::typingHtml(embedded, QStringLiteral("b@x.org"), QStringLiteral("<b>B</b>"),
                                                    QStringLiteral(" schreibt… "));
        EXPECT_TRUE(typing.contains(QStringLiteral("id=typing_id")));
        EXPECT_TRUE(typing.contains(QStringLiteral(">schreibt…<")));
        EXPECT_FALSE(typing.contains(QStringLiteral("<b>B")));
    }
}

// Knows its names in upper case only. The template's ##body## is still found, so the expansion
// must turn a name into upper case before it asks. No value means an unknown name.
std::optional<QString> knownNames(const QString& name)
{
    if (name == QStringLiteral("IMAGE"))
        return QStringLiteral("<img>");
    if (name == QStringLiteral("BODY"))
        return QStringLiteral("[body]");
    return std::nullopt;
}

// An unknown name between marks is removed, but marks without a partner stay as they are. Of
// several # in a row, the last two before the name open the placeholder: "a###IMAGE##b" keeps one
// # and "####BODY##" keeps two.
TEST(ChatSave, TemplateExpansion)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a###IMAGE##b", "a#<img>b"},
        {"x##body##y", "x[body]y"},
        {"x##SUBJECT##y", "xy"},
        {"only ## one", "only ## one"},
        {"##BODY## and ##open", "[body] and ##open"},
        {"####BODY##", "##[body]"},
        {"", ""},
        {"no placeholder", "no placeholder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChatText::expandTemplate(QString::fromUtf8(c.in), knownNames), QString::fromUtf8(c.out)) << c.in;
}

// 10:00:00, 10:04:59 and 10:09:58 make one group shown at 10:09; 10:15:00 starts the next.
TEST(ChatSave, GroupsOfOneSender)
{
    // Works on plain seconds of the day, so the result does not depend on a time zone: 36598 /
    // 3600 is 10 and 36598 / 60 % 60 is 9, giving 10:09.
    const auto hhmm = [](int64_t t) {
        return QStringLiteral("%1:%2").arg(t / 3600, 2, 10, QChar('0')).arg(t / 60 % 60, 2, 10, QChar('0'));
    };
    // The gap is measured from the message before, not from the start of the group: "drei" comes
    // 598 seconds after "eins" but 299 after "zwei" and still joins. "vier" comes 302 seconds
    // after "drei" and starts a new group. "fünf" follows one second later, but from another
    // sender.
    std::vector<ChatText::Saved> messages{
        {QStringLiteral("Anna"), 7, true, QStringLiteral("eins"), kTen},
        {QStringLiteral("Anna"), 7, true, QStringLiteral("<zwei>"), kTen + 299},
        {QStringLiteral("Anna"), 7, true, QStringLiteral("drei"), kTen + 598},
        {QStringLiteral("Anna"), 7, true, QStringLiteral("vier"), kTen + 900},
        {QStringLiteral("Bernd"), 8, true, QStringLiteral("fünf"), kTen + 901},
    };
    // The later texts of a group are nested inside the div of its first text, which closes at the
    // end of the group. The line stands between groups, so there is none before the first or after
    // the last.
    EXPECT_EQ(ChatText::conversationHtml(messages, hhmm),
              QStringLiteral("<div id=\"Name\">Anna</div><div id=\"MessageTime\">10:09</div><div id=\"Message\">eins"
                             "<div id=\"Message\">&lt;zwei&gt;</div><div id=\"Message\">drei</div></div>"
                             "<hr><div id=\"Name\">Anna</div><div id=\"MessageTime\">10:15</div><div id=\"Message\">vier</div>"
                             "<hr><div id=\"Name\">Bernd</div><div id=\"MessageTime\">10:15</div><div id=\"Message\">fünf</div>"));
    EXPECT_EQ(ChatText::conversationHtml({}, hhmm), QString());
}

// The subject names the first participant who is not the user, so user 8 gets Anna and user 7 gets
// Bernd. The addition in brackets appears only when more than one other person takes part.
TEST(ChatSave, Subject)
{
    const QString with = QStringLiteral("Chat mit");
    const QString others = QStringLiteral("und andere");
    const std::vector<ChatText::Participant> two{{7, QStringLiteral("Anna")}, {8, QStringLiteral("Bernd")}};
    const std::vector<ChatText::Participant> three{{7, QStringLiteral("Anna")}, {8, QStringLiteral("Bernd")},
                                                   {9, QStringLiteral("Carla")}};
    EXPECT_EQ(ChatText::subject(with, others, two, 7), QStringLiteral("Chat mit Bernd"));
    EXPECT_EQ(ChatText::subject(with, others, three, 7), QStringLiteral("Chat mit Bernd (und andere)"));
    EXPECT_EQ(ChatText::subject(with, others, three, 8), QStringLiteral("Chat mit Anna (und andere)"));
}

}  // namespace
