// The variables and conditions of quote templates, and a whole quoting run from a selection.
#include "Client/ClientEditorViews/QuoteTemplate.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

// The values are public fields, so a test can change one of them between two expansions without
// building a new item. The record holds only a plain pointer to the item, so the item has to
// outlive the expansion.
class FakeItem : public IQuotedItem
{
public:
    QString subjectText = QStringLiteral("Budget <2027>");
    QString toText = QStringLiteral("Bernd Beispiel");
    // The entries cover name with address, address alone, neither, and name alone. The third must
    // vanish without leaving a stray ", ", so three entries appear in the expected text.
    QList<CcEntry> ccList = {{QStringLiteral("Carla"), QStringLiteral("carla@example.org")},
                             {QString(), QStringLiteral("dora@example.org")},
                             {QString(), QString()},
                             {QStringLiteral("Emil & Co"), QString()}};
    QString from = QStringLiteral("Anna Muster");
    qint64 time = 0;

    QString subject() const override { return subjectText; }
    QString to() const override { return toText; }
    QList<CcEntry> cc() const override { return ccList; }
    QString fromDisplayName() const override { return from; }
    qint64 statusTime() const override { return time; }
};

// The text comes in by value because doParse rewrites it in place. The record is taken by
// reference because parsing also writes to it: a setsubject variable leaves its result there
// instead of in the text.
QString expand(QString text, tag_PARSETEMPLATE_STRUCT& record)
{
    CQuote().doParse(&record, text);
    return text;
}

// 2026-03-04 05:06 local time.
qint64 someTime()
{
    // The time is built in local time and printed in local time, so the expected "04.03.2026" and
    // "05:06" hold in whatever zone the test runs. Day, month, hour and minute are single digits
    // to show the zero padding.
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6)).toSecsSinceEpoch();
}

}  // namespace

TEST(QuoteEngine, VariablesAndConditions)
{
    FakeItem item;
    item.time = someTime();
    // Text after "?" without a ":" acts as the branch for inequality: with the sender Anna Muster,
    // "%(from=Bernd?same)" gives "same". Blanks around the compared literal are ignored, but those
    // inside a branch are kept, hence " other". A date variable containing "%s" prints its whole
    // inner text, the word "date" included, with the date put in place of "%s". A variable left
    // open runs to the end of the text and is still evaluated.
    const struct
    {
        const char* text;
        bool html;
        const char* expected;
    } rows[] = {
        // Names in any case, German names, prefixes.
        {"[%(QUOTE)|%(Zitat)]", false, "[plain|plain]"},
        {"[%(quote)]", true, "[<b>html</b>]"},
        {"%(betreff)", false, "Budget <2027>"},
        {"%(subject)", true, "Budget &lt;2027&gt;"},
        {"%(anything)|%(To)", false, "Bernd Beispiel|Bernd Beispiel"},
        {"%(von)", false, "Anna Muster"},
        // Cc written once although two rows match; entries without name or address.
        {"%(cc)", false, "Carla <carla@example.org>, dora@example.org, Emil & Co"},
        {"%(cc)", true, "Carla &lt;carla@example.org&gt;, dora@example.org, Emil &amp; Co"},
        // Dates and times; "%s" replaced literally, never a format.
        {"%(date)", false, "04.03.2026"},
        {"%(datum)", false, "04.03.2026"},
        {"%(time)", false, "05:06"},
        {"%(date: %s %d %n)", false, "date: 04.03.2026 %d %n"},
        // Conditions: the literal compared without case; a missing ":" gives nothing when equal.
        {"%(from=anna muster?same:other)", false, "same"},
        {"%(from = Bernd ? same : other)", false, " other"},
        {"%(from=Anna Muster?same)", false, ""},
        {"%(from=Bernd?same)", false, "same"},
        // Nested: the inner value is expanded before the comparison.
        {"%(from=%(von)?self:other)", false, "self"},
        {"%(subject=%(from)?self:other)", false, "other"},
        // Unknown names, an unclosed variable, a lone "%" and "%(" at the end.
        {"a%(unknown)b", false, "ab"},
        {"50% off %(from", false, "50% off Anna Muster"},
        {"%(", false, ""},
        // setsubject leaves no text.
        {"x%(setsubject Re: )y", false, "xy"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        tag_PARSETEMPLATE_STRUCT record;
        // The flag both selects htmlQuote over plainQuote and turns on escaping of the other
        // values. The quote itself goes in as it is, since it is markup already; escaping it would
        // show its tags to the reader.
        record.flags = r.html ? kParseTemplateHtml : 0;
        record.htmlQuote = QStringLiteral("<b>html</b>");
        record.plainQuote = QStringLiteral("plain");
        record.item = &item;
        EXPECT_EQ(expand(QString::fromUtf8(r.text), record), QString::fromUtf8(r.expected));
    }
}

TEST(QuoteEngine, EmptyValuesAddNothingNotEvenABranch)
{
    FakeItem item;
    item.from.clear();
    item.ccList.clear();
    tag_PARSETEMPLATE_STRUCT record;
    record.item = &item;
    // An empty sender differs from "x", so a plain comparison would choose "b". The condition must
    // give neither branch when its variable has no value. The quote is empty too, because the
    // record's plainQuote was not set.
    EXPECT_EQ(expand(QStringLiteral("[%(from=x?a:b)%(cc)%(quote)]"), record), QStringLiteral("[]"));
    // Without a message there are no recipients, sender or Cc.
    tag_PARSETEMPLATE_STRUCT noItem;
    EXPECT_EQ(expand(QStringLiteral("[%(to)%(from)%(cc)]"), noItem), QStringLiteral("[]"));
}

TEST(QuoteEngine, ValuesAreNeverReadAsTemplateText)
{
    FakeItem item;
    // In the second row the sender "x?y:z" is the literal to compare. If its own "?" and ":"
    // counted, the literal would be "x" and the result "z?then:else" instead of "else". In the
    // third the template has no "?" of its own, so there is no condition and the subject is
    // printed; reading the one in the value would give "then".
    const struct
    {
        const char* from;
        const char* text;
        const char* expected;
    } rows[] = {
        // A value holding variables, "=", "?" or ":" stays text.
        {"%(subject)", "%(from)", "%(subject)"},
        {"x?y:z", "%(subject=%(from)?then:else)", "else"},
        {"Budget <2027>?then:else", "%(subject=%(from))", "Budget <2027>"},
        // A name made of a value is no name.
        {"subject", "[%(%(from))]", "[]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The item is shared by the rows, and only the sender changes; the subject stays "Budget
        // <2027>" throughout, which the third row relies on.
        item.from = QString::fromUtf8(r.from);
        tag_PARSETEMPLATE_STRUCT record;
        record.item = &item;
        EXPECT_EQ(expand(QString::fromUtf8(r.text), record), QString::fromUtf8(r.expected));
    }
}

TEST(QuoteEngine, DeepNestingStaysBounded)
{
    tag_PARSETEMPLATE_STRUCT record;
    record.plainQuote = QStringLiteral("q");
    QString text;
    // The openings are never closed, so a parser that called itself once for each of them would
    // need 100000 stack frames. The whole run has to collapse to nothing instead.
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("%(");
    EXPECT_EQ(expand(text, record), QString());
    // Nesting after a known name does no harm: the inner unknown names add nothing, and what is
    // left still begins with "quote".
    EXPECT_EQ(expand(QStringLiteral("%(quote%(%(%(x))))"), record), QStringLiteral("q"));
}

TEST(QuoteEngine, SetSubjectPattern)
{
    FakeItem item;
    item.subjectText = QStringLiteral("Plan");
    // Blanks around the pattern are trimmed, and without a "%s" the subject is appended: "AW: "
    // becomes "AW:" and then "AW:Plan". Only "%s" is replaced, so "%d" and "%x" survive as text.
    // An empty pattern leaves the optional unset, which differs from setting an empty subject.
    const struct
    {
        const char* text;
        const char* subject;  // null: none set
    } rows[] = {
        {"%(setsubject AW: )", "AW:Plan"},
        {"%(setsubject [%s] fwd)", "[Plan] fwd"},
        {"%(setsubject %s %d %x)", "Plan %d %x"},
        {"%(setsubject)", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        tag_PARSETEMPLATE_STRUCT record;
        record.item = &item;
        // The variable writes to the record only, so the expanded text is empty in each row,
        // including the one that sets no subject.
        EXPECT_EQ(expand(QString::fromUtf8(r.text), record), QString());
        if (r.subject)
            EXPECT_EQ(record.setSubject.value_or(QStringLiteral("<none>")), QString::fromUtf8(r.subject));
        else
            EXPECT_FALSE(record.setSubject.has_value());
    }
    // Without a message: the page title, else the page address.
    tag_PARSETEMPLATE_STRUCT page;
    page.pageAddress = QStringLiteral("https://example.org/a");
    expand(QStringLiteral("%(setsubject Seite: %s)"), page);
    EXPECT_EQ(page.setSubject.value_or(QString()), QStringLiteral("Seite: https://example.org/a"));
}

TEST(QuoteEngine, DateOfNowAndSubjectOfAPage)
{
    FakeItem item;  // status time 0: now
    tag_PARSETEMPLATE_STRUCT record;
    record.item = &item;
    EXPECT_EQ(expand(QStringLiteral("%(date)"), record), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Without a message the "%s" rule does not apply.
    tag_PARSETEMPLATE_STRUCT noItem;
    // With no item the date is taken from the record's own time field, and the variable prints
    // just the date, dropping the "%s" that follows its name.
    noItem.time = someTime();
    EXPECT_EQ(expand(QStringLiteral("%(date %s)"), noItem), QStringLiteral("04.03.2026"));

    // An empty title falls back to the page address in plain text only; in HTML it leaves nothing.
    // The title also serves when there is no address, and the generic subject appears once both
    // are empty.
    const struct
    {
        const char* address;
        const char* title;
        bool html;
        const char* expected;
    } rows[] = {
        {"https://example.org/", "Start & more", true, "Start &amp; more"},
        {"https://example.org/", "", false, "https://example.org/"},
        {"https://example.org/", "", true, ""},
        {"", "Title", false, "Title"},
        {"", "", false, "Generic"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.address << "|" << r.title << "|" << r.html);
        tag_PARSETEMPLATE_STRUCT page;
        page.flags = r.html ? kParseTemplateHtml : 0;
        page.pageAddress = QString::fromUtf8(r.address);
        page.pageTitle = QString::fromUtf8(r.title);
        page.genericSubject = QStringLiteral("Generic");
        EXPECT_EQ(expand(QStringLiteral("%(subject)"), page), QString::fromUtf8(r.expected));
    }
}

TEST(QuoteEngine, NullRecordLeavesTheTextAlone)
{
    QString text = QStringLiteral("%(quote)");
    // A null record is accepted and means that nothing is expanded, not even to an empty string.
    CQuote().doParse(nullptr, text);
    EXPECT_EQ(text, QStringLiteral("%(quote)"));
}

// ---- a quoting run ----

namespace {

QuoteTemplateLoader loaderOf(std::optional<QuoteTemplateBody> body)
{
    // The body is captured by value, so the loader stays usable after the argument is gone. It
    // ignores the name it is asked for, and std::nullopt plays a template that cannot be loaded.
    return [body](const QString&) { return body; };
}

QString newDocument(const QString& body)
{
    // The tags are in capitals while the templates below write "<body>" in small letters. The
    // default block is expected after either form, so the search for the body tag must ignore
    // case.
    return QStringLiteral("<HTML><BODY>") + body + QStringLiteral("</BODY></HTML>");
}

}  // namespace

TEST(QuoteRun, ReceivedCommandLinesNeverReachTheBody)
{
    // A leading "@@" is removed at the start of a line only, and repeatedly: taking one pair off
    // "@@@@FROM" would leave "@@FROM", still a command line. The bytes e2 80 a9 are the Unicode
    // paragraph separator, which counts as a line break and comes out as "\n".
    const struct
    {
        const char* in;
        const char* out;
    } rows[] = {
        {"@@SUBJECT x", "SUBJECT x"},
        {"text\r\n@@NUMBER 1\r\n@@@@FROM y\nz", "text\r\nNUMBER 1\r\nFROM y\nz"},
        {"a\xe2\x80\xa9@@RND list", "a\nRND list"},
        {"keep @@ inside", "keep @@ inside"},
        {" @@NOT at start", " @@NOT at start"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(QuotedTextForJob(QString::fromUtf8(r.in)), QString::fromUtf8(r.out));
    }
    // Each break keeps its own characters and gets one <br> in front, with "\r\n" counted as a
    // single break and a lone "\r" as one too. Command marks are stripped here as well, and the
    // rest is escaped.
    EXPECT_EQ(QuotedPlainAsHtml(QStringLiteral("<a>\r\n@@X & y\nz\r")),
              QStringLiteral("&lt;a&gt;<br>\r\nX &amp; y<br>\nz<br>\r"));
}

TEST(QuoteRun, QuotedBodyHoldsTheEscapedExpandedTemplate)
{
    FakeItem item;
    item.time = someTime();
    QuoteRequest request;
    request.text = QStringLiteral("Hello <b>\r\n@@SUBJECT injected");
    request.item = &item;
    request.templateName = QStringLiteral("quote-template");
    const QuoteTemplateBody html{2, QStringLiteral("<html><body><p>%(von) wrote on %(datum) about %(betreff):</p>"
                                                   "<blockquote>%(zitat)</blockquote></body></html>")};
    QString out;
    tag_PARSETEMPLATE_STRUCT record;
    // The selection ends up in the quote escaped and with its "@@" gone, while the tags of the
    // template stay markup. The template's variables are expanded in the same run, so the output
    // is the finished document.
    ASSERT_TRUE(DoQuoting(request, out, record, loaderOf(html), true, newDocument));
    EXPECT_EQ(out, QStringLiteral("<html><body><p>Anna Muster wrote on 04.03.2026 about Budget &lt;2027&gt;:</p>"
                                  "<blockquote>Hello &lt;b&gt;<br>\r\nSUBJECT injected</blockquote></body></html>"));
    EXPECT_TRUE(record.flags & kParseTemplateHtml);

    // The same template with plain text as the user's default: only the plain quote and an empty line.
    ASSERT_TRUE(DoQuoting(request, out, record, loaderOf(html), false, newDocument));
    EXPECT_EQ(out, QStringLiteral("Hello <b>\r\nSUBJECT injected\r\n\r\n"));
    // The record still carries the HTML flag from the run before, so this also shows that a run
    // clears the flag when the result is plain. The text in out is likewise replaced, not added
    // to.
    EXPECT_FALSE(record.flags & kParseTemplateHtml);

    // An empty selection quotes nothing.
    request.text.clear();
    EXPECT_FALSE(DoQuoting(request, out, record, loaderOf(html), true, newDocument));
}

TEST(QuoteRun, TemplateChoiceAndTheDefaultBlock)
{
    // The default block wraps the quote in an <I> of its own, so "<I><I>Q</I></I>" marks a quote
    // placed by the block and "<I>Q</I>" one placed by the template's variable.
    const QString quote = QStringLiteral("<I>Q</I>");
    // An empty name and a name that fails to load are different cases: with HTML as the default,
    // the first builds a new document around the default block, while the second falls back to the
    // plain quote. In the last row the base ends at the last "/" before the query, so the
    // quotation marks of the query never get into the HREF attribute.
    const struct
    {
        const char* name;
        std::optional<QuoteTemplateBody> body;
        bool htmlDefault;
        const char* pageAddress;
        const char* expected;
        bool html;
    } rows[] = {
        // No template: a new document with the default block, or the plain quote.
        {"", std::nullopt, true, "", "<HTML><BODY><DIV>&nbsp;</DIV><I><I>Q</I></I></BODY></HTML>", true},
        {"", std::nullopt, false, "", "Q", false},
        // A template that cannot be loaded: the plain quote alone.
        {"t", std::nullopt, true, "", "Q", false},
        // "%(Quote)" does not count as present: the default block is added too.
        {"t", QuoteTemplateBody{2, "<body class=x>%(Quote)</body>"}, true, "",
         "<body class=x><DIV>&nbsp;</DIV><I><I>Q</I></I><I>Q</I></body>", true},
        // The block goes into the element named by the cursor mark; without it after the body tag.
        {"t", QuoteTemplateBody{2, "<!CURSOR CELL><body><table><td id=\"CELL\">x</td></table></body>"}, true, "",
         "<!CURSOR CELL><body><table><td id=\"CELL\"><DIV>&nbsp;</DIV><I><I>Q</I></I>x</td></table></body>", true},
        {"t", QuoteTemplateBody{2, "<!CURSOR NONE><body>x</body>"}, true, "",
         "<!CURSOR NONE><body><DIV>&nbsp;</DIV><I><I>Q</I></I>x</body>", true},
        // A plain template gets the quote and an empty line in front.
        {"t", QuoteTemplateBody{1, "Regards"}, true, "", "plain\r\n\r\nRegards", false},
        // A quoted page: the base for relative references.
        {"t", QuoteTemplateBody{2, "%(quote)"}, true, "https://example.org/dir/page.html?a=\"1\"",
         "<BASE HREF=\"https://example.org/dir/\"><I>Q</I>", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << "|" << (r.body ? r.body->text.toStdString() : "(none)"));
        tag_PARSETEMPLATE_STRUCT record;
        record.htmlQuote = quote;
        // A plain template gets its own quote text, so that its row cannot be satisfied by the "Q"
        // the other rows use.
        record.plainQuote = r.body && r.body->textType == 1 ? QStringLiteral("plain") : QStringLiteral("Q");
        record.templateName = QString::fromUtf8(r.name);
        record.pageAddress = QString::fromUtf8(r.pageAddress);
        QString out;
        // The result is 1 in each row, even when the template cannot be loaded, so the return
        // value does not tell a caller that the fallback was used.
        EXPECT_EQ(ParseTemplate(out, record, loaderOf(r.body), r.htmlDefault, newDocument), 1);
        EXPECT_EQ(out, QString::fromUtf8(r.expected));
        EXPECT_EQ((record.flags & kParseTemplateHtml) != 0, r.html);
    }
}

TEST(QuoteRun, BaseAddressOfAPage)
{
    const struct
    {
        const char* address;
        const char* base;
    } rows[] = {
        {"https://example.org/a/b.html", "https://example.org/a/"},
        {"https://example.org", "https://example.org/"},
        {"https://example.org/a/b?x=/c/d#e/f", "https://example.org/a/"},
        {"file:///home/u/page.htm", "file:///home/u/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(QuoteBaseAddress(QString::fromUtf8(r.address)), QString::fromUtf8(r.base));
    }
}
