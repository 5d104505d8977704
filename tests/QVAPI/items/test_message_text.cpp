// Text operations on message bodies: embedded commands, "cid:" references rewritten against a stored
// item's attachments on the development server, page bodies, escaping, cursor marks and "@@" command
// lines of a plain-text editor.
#include "AttachmentFixture.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/MessageText.h"

#include <gtest/gtest.h>

namespace {

// A command starts at "@@" and ends either at the next "@@", which is removed with it, or at a
// break tag, which stays: "A @@NUMMER 123<BR>B" becomes "A <BR>B". Tags are matched without regard
// to case. A command without an end makes the result false, but removals made before it remain, as
// the row with "@@open" shows. A text without commands counts as success.
TEST(PostGetHtmlText, RemovesEmbeddedCommandsUpToTheirEnd)
{
    const struct {
        const char* html;
        const char* after;  // null: unchanged
        bool result;
    } cases[] = {
        {"A @@NUMMER 123<BR>B", "A <BR>B", true},
        {"A @@SUBJECT x@@ B", "A  B", true},
        // An "@@@" with neither end nor break tag behind it: the text keeps it and fails.
        {"A @@@ B", nullptr, false},
        {"A @@ B", nullptr, false},
        {"A @@@x@@ B", nullptr, false},
        {"A @@X 1</p>B @@Y 2@@C", "A </p>B C", true},
        {"a @@cmd <br> b @@open", "a <br> b @@open", false},
        {"no commands", nullptr, true},
        {"A @@X y<TaBlE>", "A <TaBlE>", true},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.html);
        EXPECT_EQ(PostGetHtmlText(QString(), text), c.result) << c.html;
        EXPECT_EQ(text, QString::fromLatin1(c.after ? c.after : c.html)) << c.html;
    }
}

// The second and third arguments are a start and a length, and the location found is counted from
// the beginning of the text, not of the range. The search from 2 therefore reports 6 for "<P". The
// range of two characters at 10 covers just "<b" of the last tag and finds nothing.
TEST(GetFirstLineBreak, SmallestLocationWinsAndTheRangeBounds)
{
    const QString text = QStringLiteral("x<td>y<P>z<br>");
    TextRange r = GetFirstLineBreak(text, 0, text.size());
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.length, 3);  // "<TD", though "<TD" and "<TR" share the start letters
    r = GetFirstLineBreak(text, 2, text.size() - 2);
    EXPECT_EQ(r.location, 6);
    EXPECT_EQ(r.length, 2);  // "<P"
    // A tag that reaches past the range is no match.
    EXPECT_FALSE(GetFirstLineBreak(text, 10, 2).found());
    EXPECT_FALSE(GetFirstLineBreak(QString(), 0, 0).found());
}

// The ampersand has to be replaced first; done later, it would also hit the ampersands of the new
// entities and turn "&lt;" into "&amp;lt;". Text that already contains an entity is escaped once
// more, so calling this twice on the same text changes it. A CR LF pair becomes a single "<br>",
// and a tab becomes four blanks.
TEST(PreparePlainTextBodyForHtml, EscapesInOrder)
{
    const struct {
        QString text;
        QString out;
    } cases[] = {
        {QStringLiteral("a<b & c\r\n"), QStringLiteral("a&lt;b &amp; c<br>")},
        {QStringLiteral("\u20AC>\t."), QStringLiteral("&euro;&gt;    .")},
        {QStringLiteral("&lt;"), QStringLiteral("&amp;lt;")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        // The old content shows that the output is overwritten, also by an empty input.
        QString out = QStringLiteral("old");
        PreparePlainTextBodyForHtml(c.text, out);
        EXPECT_EQ(out, c.out) << c.text.toStdString();
    }
}

// Both tags are needed, in either case and with attributes allowed in the opening one. The second
// function falls back to the content of the html element when there is no complete body; if that
// is missing too, it returns false and leaves the output alone.
TEST(HTMLBodyTextOnly, TakesTheContentBetweenTheBodyTags)
{
    const struct {
        const char* html;
        bool body;        // HTMLBodyTextOnly
        const char* out;  // of HTMLBodyOrHtmlTextOnly, null: unchanged
    } cases[] = {
        {"<html><BODY class=x>inner</Body></html>", true, "inner"},
        {"<HTML lang=de>whole</html>", false, "whole"},
        {"<body>open only", false, nullptr},
        {"<body no close", false, nullptr},
        {"plain", false, nullptr},
    };
    for (const auto& c : cases) {
        const QString html = QString::fromLatin1(c.html);
        QString out = QStringLiteral("keep");
        EXPECT_EQ(HTMLBodyTextOnly(html, out), c.body) << c.html;
        // Set again because the call above may have written to it; without this, a failure of the
        // second function could not be told from leftover text.
        out = QStringLiteral("keep");
        EXPECT_EQ(HTMLBodyOrHtmlTextOnly(html, out), c.out != nullptr) << c.html;
        EXPECT_EQ(out, c.out ? QString::fromLatin1(c.out) : QStringLiteral("keep")) << c.html;
    }
}

// The mark may be written with or without "!" and in any case. The first mark decides: "<cursor
// reply here><cursor other>" gives "reply". With no word, a quoted word, or no closing ">", the
// output keeps its earlier value, so a caller can put a default into it beforehand.
TEST(FindCursorTag, TakesTheFirstWordOfTheFirstMark)
{
    const struct {
        const char* html;
        const char* out;
    } cases[] = {
        {"<p>x</p><!CURSOR quote>", "quote"},
        {"<cursor reply here><cursor other>", "reply"},
        {"<Cursor name>", "name"},
        {"<cursor>", "keep"},
        {"<cursor \"quoted\">", "keep"},
        {"<cursor open", "keep"},
        {"<p>no mark</p>", "keep"},
        {"", "keep"},
    };
    for (const auto& c : cases) {
        QString out = QStringLiteral("keep");
        FindCursorTag(QString::fromLatin1(c.html), out);
        EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.html;
    }
}

TEST(GetStringOptionValueBreak, FirstWordUpToBlankOrBreakText)
{
    QString out = QStringLiteral("keep");
    // The return value is the number of characters taken, here the three before ";;". A blank ends
    // the word as well, whatever the break text is, which is why "one two" gives 3 with the break
    // text "x".
    EXPECT_EQ(GetStringOptionValueBreak(QStringLiteral("abc;;def"), out, QStringLiteral(";;")), 3);
    EXPECT_EQ(out, QStringLiteral("abc"));
    EXPECT_EQ(GetStringOptionValueBreak(QStringLiteral("one two"), out, QStringLiteral("x")), 3);
    EXPECT_EQ(out, QStringLiteral("one"));
    out = QStringLiteral("keep");
    // Zero means that nothing was taken, for an empty text as for one beginning with a quote, and
    // the output then stays as it was.
    EXPECT_EQ(GetStringOptionValueBreak(QString(), out, QStringLiteral(" ")), 0);
    EXPECT_EQ(GetStringOptionValueBreak(QStringLiteral("\"q\""), out, QStringLiteral(" ")), 0);
    EXPECT_EQ(out, QStringLiteral("keep"));
}

TEST(InsertHtmlTextByID, PutsTheTextAtTheNamedElement)
{
    // The word "quote" appears twice, first as the argument of the cursor mark. The text must go
    // behind the element of that name, which is matched without regard to case.
    QString html = QStringLiteral("<html><body><cursor quote><p>a</p><QUOTE></body></html>");
    EXPECT_TRUE(InsertHtmlTextByID(html, QStringLiteral("<i>q</i>"), QStringLiteral("quote")));
    EXPECT_EQ(html, QStringLiteral("<html><body><cursor quote><p>a</p><QUOTE><i>q</i></body></html>"));

    // A name behind "<!" is not an element, and neither is a tag that is never closed. The
    // comparison with the earlier copy shows that a failed search does not alter the page.
    html = QStringLiteral("<body><!quote><p>x</p>");
    const QString before = html;
    EXPECT_FALSE(InsertHtmlTextByID(html, QStringLiteral("q"), QStringLiteral("quote")));
    EXPECT_EQ(html, before);
    html = QStringLiteral("<body><quote");
    EXPECT_FALSE(InsertHtmlTextByID(html, QStringLiteral("q"), QStringLiteral("quote")));
}

// Search and delete return the index of the "@@", or -1. "Hallo" and its line end take 6
// characters, so SUBJECT is at 6, and its line of 24 characters puts FAX at 30. The argument is
// trimmed and ends at the line end or at the next "@@", so FAX gives "123" without the NUMMER
// command behind it. The command name is matched without regard to case.
TEST(TextCommands, SearchDeleteAndReplaceCommandLines)
{
    const QString view = QStringLiteral("Hallo\n@@SUBJECT  Neue Preise \n@@FAX 123@@NUMMER 7\nEnde");
    QString out;
    EXPECT_EQ(text_SearchCommand(view, QStringLiteral("subject"), out), 6);
    EXPECT_EQ(out, QStringLiteral("Neue Preise"));
    EXPECT_EQ(text_SearchCommand(view, QStringLiteral("FAX"), out), 30);
    EXPECT_EQ(out, QStringLiteral("123"));
    out = QStringLiteral("keep");
    EXPECT_EQ(text_SearchCommand(view, QStringLiteral("ARCHIVE"), out), -1);
    EXPECT_EQ(out, QStringLiteral("keep"));
    // A line that holds nothing but the command.
    EXPECT_EQ(text_SearchCommand(QStringLiteral("@@FAX"), QStringLiteral("FAX"), out), -1);

    QString text = view;
    // Deleting SUBJECT takes its line end along, which moves FAX from 30 to 6. Deleting FAX then
    // removes the text up to the next "@@", so NUMMER survives and moves to 6 as well.
    EXPECT_EQ(text_DeleteCommand(text, QStringLiteral("SUBJECT")), 6);
    EXPECT_EQ(text, QStringLiteral("Hallo\n@@FAX 123@@NUMMER 7\nEnde"));
    EXPECT_EQ(text_DeleteCommand(text, QStringLiteral("FAX")), 6);
    EXPECT_EQ(text, QStringLiteral("Hallo\n@@NUMMER 7\nEnde"));

    // The replaced line keeps its line end; a missing command changes nothing.
    text = view;
    // Unlike the other two, replacing returns 0 for success and not a position. The new line has
    // one blank before the argument, whatever spacing the old one had, and a CR LF end stays CR
    // LF.
    EXPECT_EQ(text_ReplaceCommand(text, QStringLiteral("SUBJECT"), QStringLiteral("Alte Preise")), 0);
    EXPECT_EQ(text, QStringLiteral("Hallo\n@@SUBJECT Alte Preise\n@@FAX 123@@NUMMER 7\nEnde"));
    text = QStringLiteral("a\r\n@@FAX 1\r\nb");
    EXPECT_EQ(text_ReplaceCommand(text, QStringLiteral("FAX"), QStringLiteral("2")), 0);
    EXPECT_EQ(text, QStringLiteral("a\r\n@@FAX 2\r\nb"));
    text = view;
    EXPECT_EQ(text_ReplaceCommand(text, QStringLiteral("ARCHIVE"), QStringLiteral("x")), -1);
    EXPECT_EQ(text, view);
}

// A stored mail with an embedded picture and a plain attachment.
struct StoredPicture : AttachSession
{
    DevStoredMail stored;
    std::shared_ptr<CApiMailItem> item;

    // Without the HTML part the mail has just its plain body, which the second test needs; the
    // attachments are the same in both forms.
    explicit StoredPicture(bool withHtml = true)
    {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Bild");
        mail.plainBody = QStringLiteral("plain body");
        // Three references: a known id in double quotes, an unknown id without quotes, and the
        // known id again in single quotes. They cover the different ways a reference can end.
        if (withHtml)
            mail.html = QStringLiteral("<html><body><img src=\"cid:pic1@x\"><IMG SRC=cid:gone>"
                                       "<img src='cid:pic1@x'></body></html>");
        mail.attachments = {attachment(QStringLiteral("bild.png"), "PNG", QStringLiteral("cid:pic1@x"), 0, 1000),
                            attachment(QStringLiteral("text.txt"), "T", QStringLiteral("Text"), 0, 1000)};
        QString error;
        stored = DevMailFixture::storeMail(store(), inbox(), mail, &error).value_or(DevStoredMail());
        // GoogleTest's ASSERT macros cannot be used in a constructor, as they return from the
        // function. The failures are recorded here without stopping, and each test checks the item
        // again before using it.
        EXPECT_GE(stored.recno, 0) << error.toStdString();
        item = std::dynamic_pointer_cast<CApiMailItem>(open(stored));
        EXPECT_NE(item, nullptr);
    }
};

TEST(ReformatHTMLText, CidReferencesBecomeAttachmentUrlsOfTheStoredItem)
{
    StoredPicture s;
    ASSERT_NE(s.item, nullptr);
    QString side;
    MapCidToFileName(s.item->copyAttachments().get(), QStringLiteral("cid:pic1@x"), side);
    ASSERT_FALSE(side.isEmpty());
    EXPECT_TRUE(side.endsWith(QStringLiteral(".$01"), Qt::CaseInsensitive)) << side.toStdString();
    // The variable still holds the name found above, so this shows that an unknown id empties the
    // output and does not just leave it alone.
    MapCidToFileName(s.item->copyAttachments().get(), QStringLiteral("cid:gone"), side);
    EXPECT_EQ(side, QString());

    QString path;
    // The name is looked up again because the previous call emptied the other variable; it is
    // needed to build the expected page.
    MapCidToFileName(s.item->copyAttachments().get(), QStringLiteral("cid:pic1@x"), path);
    QString out;
    // The result is 2 when the body delivered is of the kind asked for: here HTML, and further
    // down plain text when HTML is not wanted. The next test asks for HTML from a plain mail and
    // must get another value.
    EXPECT_EQ(GetContent(s.item.get(), true, out), 2);
    // A reference ends at a double quote, a blank or ">" (a single quote belongs to it, so that
    // reference is unknown); an unknown one gets the empty path.
    QString body;
    // The comparison is limited to the body content. In the third reference the closing single
    // quote is replaced together with the id, so the expected text has an opening quote and no
    // closing one.
    ASSERT_TRUE(HTMLBodyTextOnly(out, body)) << out.toStdString();
    EXPECT_EQ(body, QStringLiteral("<img src=\"qvise-0tx:$*$%1\"><IMG SRC=qvise-0tx:$*$>"
                                  "<img src='qvise-0tx:$*$>")
                       .arg(path)) << body.toStdString();
    // This variant fetches the page from the item itself and must arrive at the same text as
    // GetContent.
    QString ex;
    ReformatHTMLTextEx(ex, s.item.get());
    EXPECT_EQ(ex, out);
    // Without wanting HTML the plain text comes.
    EXPECT_EQ(GetContent(s.item.get(), false, out), 2);
    EXPECT_EQ(out, QStringLiteral("plain body"));
}

TEST(ReformatHTMLText, AnEmptyListOrAPlainBodyChangesNothing)
{
    StoredPicture s(false);
    ASSERT_NE(s.item, nullptr);
    QString out;
    // The plain text is still delivered, so the return value is what tells the caller that it is
    // not HTML.
    EXPECT_NE(GetContent(s.item.get(), true, out), 2);
    EXPECT_EQ(out, QStringLiteral("plain body"));

    // With an empty list the references stay untouched. That differs from an unknown id checked
    // against a list with entries, which is rewritten with an empty path.
    CApiAttachments empty(std::weak_ptr<CApiObject>(), s.account);
    QString html = QStringLiteral("<img src=\"cid:pic1@x\">");
    ReformatHTMLText(html, &empty);
    EXPECT_EQ(html, QStringLiteral("<img src=\"cid:pic1@x\">"));
}

}  // namespace
