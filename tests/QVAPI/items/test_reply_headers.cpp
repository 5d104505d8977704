// The header blocks of replies and forwards built from mail items stored on the development server,
// the default body style from the profile store, the sender and recipient texts of records, the read
// confirmation test and the 8-bit subject prefix rules.
#include "AttachmentFixture.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The profile store in a private home for the test.
struct ProfileHome
{
    // The directory is a member, so it exists before the constructor points the environment at it,
    // and it is removed after the destructor has unset the variable. The variable counts for the
    // whole process, so a test keeps this object alive for as long as it reads or writes the
    // profile.
    QTemporaryDir home;
    ProfileHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path())); }
    ~ProfileHome() { qunsetenv("XDG_CONFIG_HOME"); }
};

// Stores a mail in the inbox of the development server and opens it again as an item, so the
// header functions work on what really came back from the store.
struct HeaderSession : AttachSession
{
    // Returns null when storing fails or when the opened item is no mail item, so callers assert
    // on the result. The check here is an EXPECT because a fatal gtest assertion cannot be used in
    // a function that returns a value.
    std::shared_ptr<CApiMailItem> put(const DevMail& mail)
    {
        QString error;
        const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store(), inbox(), mail, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored ? std::dynamic_pointer_cast<CApiMailItem>(open(*stored)) : nullptr;
    }
    // The common starting point: a sender with a name, but no recipients, Reply-To, priority or
    // sensitivity. Each test adds what it is about.
    static DevMail mail()
    {
        DevMail m;
        m.record.setKind(SR_KIND_EMAIL);
        m.subject = QStringLiteral("Angebot");
        m.fromAddress = QStringLiteral("bernd@example.com");
        m.fromName = QStringLiteral("Bernd");
        return m;
    }
};

// The row shared by To and Cc: %1 is the label, %2 the links as finished HTML. It is compared
// character by character, so a change to the row in the template has to be made here as well.
const QString kToRow = QStringLiteral(
    "<TR><TD width=1% valign=top bgColor=#ffffff style=\"PADDING-LEFT: 7px\"><DIV style=\"FONT: 8pt "
    "Tahoma\"><STRONG>%1:</STRONG></DIV></TD><TD valign=top id=pelquinrphcontainer bgColor=#ffffff>%2</TD></TR>");

// The row for priority and sensitivity has a single cell and no label, and the text goes in as it
// is given.
QString priorityRow(const QString& text)
{
    return QStringLiteral("<TR>\n<TD bgColor=#ffffff style=\"BORDER-TOP: 0px; PADDING-LEFT: 7px\"><DIV "
                          "style=\"FONT: 8pt Tahoma\">%1</DIV></TD>\n</TR>")
        .arg(text);
}

TEST(FormatHeader, RowsOfAStoredMail)
{
    HeaderSession s;
    DevMail m = HeaderSession::mail();
    // The second recipient has no name, so its address has to serve as the link text too.
    m.to = {{QStringLiteral("Anna"), QStringLiteral("anna@example.com")}, {QString(), QStringLiteral("c@x.de")}};
    m.cc = {{QStringLiteral("Carl"), QStringLiteral("carl@x.de")}};
    const auto item = s.put(m);
    ASSERT_NE(item, nullptr);

    QString out;
    // The subject and date come from the arguments, the sender from the item. The address z@x is
    // passed as well, but must not show up because the mail has recipients of its own.
    FormatHeader(out, QStringLiteral("Angebot"), QStringLiteral("1.2.2026"), QString(), QStringLiteral("z@x"),
                 QStringLiteral("<p>lead</p>"), item.get());
    EXPECT_TRUE(out.startsWith(QStringLiteral("<p>lead</p>\n<TABLE id=\"pelquin_repfor\"")));
    EXPECT_TRUE(out.contains(QStringLiteral("width=\"99%\">"))) << "the template's %% is a single %";
    EXPECT_TRUE(out.contains(QStringLiteral("<STRONG>Angebot</STRONG> (1.2.2026)")));
    EXPECT_TRUE(out.contains(
        QStringLiteral("<STRONG>From:</STRONG>&nbsp;&nbsp;&nbsp;<a href=\"mailto:bernd@example.com\">Bernd</a></DIV>")));
    const QString to = kToRow.arg(QStringLiteral("To"),
                                  QStringLiteral("<a href=mailto:anna@example.com>Anna</a><span>, </span>"
                                                 "<a href=mailto:c@x.de>c@x.de</a>"));
    const QString cc = kToRow.arg(QStringLiteral("Cc"), QStringLiteral("<a href=mailto:carl@x.de>Carl</a>"));
    // The rows are joined by line breaks, and a row without content leaves its break behind. Cc is
    // followed by an empty priority row, hence two breaks before the end of the body.
    EXPECT_TRUE(out.contains(QStringLiteral("</TR>\n") + to + QStringLiteral("\n") + cc + QStringLiteral("\n\n</TBODY>")))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith(QStringLiteral("</TABLE>\n<DIV>&nbsp;</DIV>\n")));
    // This global must hold a text once a header has been built.
    EXPECT_FALSE(g_HeaderText.isEmpty());
    EXPECT_FALSE(out.contains(QStringLiteral("z@x")));
}

TEST(FormatHeader, WithoutRecipientsTheToAddressStandsAndNoCcRow)
{
    HeaderSession s;
    const auto item = s.put(HeaderSession::mail());
    ASSERT_NE(item, nullptr);
    QString out;
    FormatHeader(out, QStringLiteral("s"), QStringLiteral("d"), QString(), QStringLiteral("anna@example.com"),
                 QString(), item.get());
    const QString to = kToRow.arg(QStringLiteral("To"),
                                  QStringLiteral("<a href=mailto:anna@example.com>anna@example.com</a>"));
    // Here both the Cc and the priority row are empty, so three line breaks stand between the To
    // row and the end of the body.
    EXPECT_TRUE(out.contains(QStringLiteral("</TR>\n") + to + QStringLiteral("\n\n\n</TBODY>"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("<STRONG>Cc:</STRONG>")));
}

TEST(FormatHeader, PriorityAndSensitivityRow)
{
    HeaderSession s;
    // Priority 2 gives a text while 0 and 1 give none. Sensitivities 1 to 3 have a text and 4 has
    // none. The comma after the priority depends on the sensitivity being non-zero, not on its
    // text, so 2 with 4 ends in a comma and a space.
    const struct {
        unsigned priority;
        int32_t sensitivity;
        QString row;
    } cases[] = {
        {2, 1, priorityRow(QStringLiteral("High Priority, ") + StringCustom::newWithResourceKey(QStringLiteral("IDS_PERSONAL")))},
        {2, 0, priorityRow(QStringLiteral("High Priority"))},
        {0, 2, priorityRow(StringCustom::newWithResourceKey(QStringLiteral("IDS_ADDR_PHONE_PRIVATE")))},
        {0, 3, priorityRow(StringCustom::newWithResourceKey(QStringLiteral("IDS_COMP_CONF")))},
        {2, 4, priorityRow(QStringLiteral("High Priority, "))},
        {1, 0, QString()},
        {0, 4, QString()},
    };
    // The expected rows use the same lookup as the code under test. Comparing one text literally
    // shows that the lookup yields real words, as otherwise both sides could be wrong alike.
    EXPECT_EQ(StringCustom::newWithResourceKey(QStringLiteral("IDS_PERSONAL")), QStringLiteral("Personal"));
    for (const auto& c : cases) {
        DevMail m = HeaderSession::mail();
        m.record.setPriority(c.priority);
        m.sensitivity = c.sensitivity;
        const auto item = s.put(m);
        ASSERT_NE(item, nullptr);
        QString out;
        FormatHeader(out, QStringLiteral("s"), QStringLiteral("d"), QString(), QStringLiteral("a@x"), QString(),
                     item.get());
        // The end of the output is compared from the break before the row onwards. For an empty
        // row this demands two breaks in succession, which rules out that any row was written.
        EXPECT_TRUE(out.endsWith(QStringLiteral("\n") + c.row + QStringLiteral("\n</TBODY>\n</TABLE>\n<DIV>&nbsp;</DIV>\n")))
            << c.priority << "/" << c.sensitivity << ": " << out.right(300).toStdString();
    }
}

TEST(FormatHeader, UserTextsAreEscaped)
{
    HeaderSession s;
    DevMail m = HeaderSession::mail();
    m.fromName = QStringLiteral("<b>Bernd</b> & Co");
    m.to = {{QStringLiteral("A&B"), QStringLiteral("a&b@x.de")}};
    const auto item = s.put(m);
    ASSERT_NE(item, nullptr);
    QString out;
    // The date looks like template placeholders. If the values were filled in one after another, a
    // later one would replace the %2 or %3 inside it.
    FormatHeader(out, QStringLiteral("<img src=x onerror=y>"), QStringLiteral("%2 & %3"), QString(),
                 QString(), QString(), item.get());
    EXPECT_FALSE(out.contains(QStringLiteral("<img")));
    EXPECT_FALSE(out.contains(QStringLiteral("<b>Bernd")));
    EXPECT_TRUE(out.contains(QStringLiteral("&lt;img src=x onerror=y&gt;")));
    EXPECT_TRUE(out.contains(QStringLiteral("(%2 &amp; %3)"))) << "a value is never filled again";
    EXPECT_TRUE(out.contains(QStringLiteral("&lt;b&gt;Bernd&lt;/b&gt; &amp; Co")));
    // The address is escaped inside the link target as well as in the visible name.
    EXPECT_TRUE(out.contains(QStringLiteral("<a href=mailto:a&amp;b@x.de>A&amp;B</a>"))) << out.toStdString();
}

TEST(FormatHeaderPlain, SenderWithNameOrAddressAlone)
{
    HeaderSession s;
    DevMail m = HeaderSession::mail();
    const auto named = s.put(m);
    // The second mail differs from the first only by its missing sender name.
    m.fromName.clear();
    const auto bare = s.put(m);
    ASSERT_TRUE(named && bare);
    QString out;
    FormatHeaderPlain(out, QStringLiteral("Angebot"), QStringLiteral("heute"), QString(), QStringLiteral("anna"),
                      named.get());
    // The whole text is compared, with its CRLF line ends, the two leading breaks and the blank
    // line at the end. The recipient is the argument as passed.
    EXPECT_EQ(out, QStringLiteral("\r\n\r\n-------- Original Message --------\r\nSubject: Angebot (heute)\r\n"
                                  "From:    Bernd <bernd@example.com>\r\nTo:      anna\r\n\r\n"));
    // The variable still holds the first header; the exact comparison below shows that it is
    // replaced and not appended to. Without a name the address stands without angle brackets.
    FormatHeaderPlain(out, QStringLiteral("A"), QStringLiteral("B"), QString(), QStringLiteral("C"), bare.get());
    EXPECT_EQ(out, QStringLiteral("\r\n\r\n-------- Original Message --------\r\nSubject: A (B)\r\n"
                                  "From:    bernd@example.com\r\nTo:      C\r\n\r\n"));
}

TEST(GetReplyAddressRetained, ReplyToBeforeSender)
{
    HeaderSession s;
    DevMail m = HeaderSession::mail();
    const auto plain = s.put(m);
    // Of two Reply-To addresses the first is the one expected, ahead of the sender.
    m.replyTo = {{QStringLiteral("Liste"), QStringLiteral("liste@x.de")}, {QString(), QStringLiteral("z@x.de")}};
    const auto withReplyTo = s.put(m);
    ASSERT_TRUE(plain && withReplyTo);
    auto a = GetReplyAddressRetained(withReplyTo.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->emailAddress(), QStringLiteral("liste@x.de"));
    a = GetReplyAddressRetained(plain.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->emailAddress(), QStringLiteral("bernd@example.com"));
    EXPECT_EQ(GetReplyAddressRetained(nullptr), nullptr);
}

TEST(DefaultFont, StyleFromTheProfileStore)
{
    ProfileHome home;
    // Written values stay in the store from one row to the next, so the row that expects the
    // defaults must come first. The later rows set all three values and inherit nothing.
    const struct {
        int32_t color;   // -1: not set
        const char* font;  // null: not set
        int32_t size;    // -1: not set
        const char* style;
    } cases[] = {
        {-1, nullptr, -1, "style=\"FONT: 10pt Courier New; COLOR: #000000\""},
        {0x000000FF, "Arial", 12, "style=\"FONT: 12pt Arial; COLOR: #ff0000\""},
        {0x00123456, "Verdana", 14, "style=\"FONT: medium Verdana; COLOR: #563412\""},
        {0x00FF0000, "A\"b", 9, "style=\"FONT: 9pt A&quot;b; COLOR: #0000ff\""},
    };
    for (const auto& c : cases) {
        if (c.color >= 0)
            WriteProfileInt32("Settings", "DefaultFontColor", c.color);
        if (c.font)
            WriteProfileString("Settings", "DefaultFont", QString::fromLatin1(c.font));
        if (c.size >= 0)
            WriteProfileInt32("Settings", "DefaultFontSize", c.size);
        QString style;
        GetHtmlDefaultFontStyle(style);
        // The colour's lowest byte is red, so 0x00123456 becomes #563412. Size 14 turns into the
        // word medium, while 9 and 12 keep their points. A quote in the font name is escaped
        // because the style stands in a quoted attribute.
        EXPECT_EQ(style, QString::fromLatin1(c.style));
        QString page;
        GetHtmlNewBodyText(page, QStringLiteral("<p>Hallo %1</p>"));
        // A %1 in the body must come through unchanged, so the body is not to be treated as a
        // format text.
        EXPECT_EQ(page, QStringLiteral("<HTML><BODY ") + QString::fromLatin1(c.style) +
                            QStringLiteral("><p>Hallo %1</p></BODY></HTML>"));
    }
}

// Builds a record from tagged texts: 2 and 55 for the sender's address and name, 1 and 9 for the
// recipient. A null pointer leaves the tag out, while an empty string still writes it, so both
// kinds of absence can be tested.
TSendRec record(const char* from, const char* fromName, const char* to, const char* toMail)
{
    TSendRec r;
    const std::pair<uint16_t, const char*> tags[] = {{2, from}, {55, fromName}, {1, to}, {9, toMail}};
    for (const auto& [tag, text] : tags)
        if (text)
            _addstrbyid(r.Text(), TSendRec::kTextSize, text, -1, tag);
    return r;
}

TEST(SendRecTexts, SenderAndRecipientByTheFullNamesSetting)
{
    ProfileHome home;
    const struct {
        TSendRec rec;
        bool full;
        const char* senderNamed;
        const char* sender;
        const char* recipient;
    } cases[] = {
        {record("bernd.k@x.de", "bernd.k@x.de", "anna.m@y.de", "z@y.de"), false, "bernd.k@x.de <bernd.k@x.de>",
         "Bernd K", "Anna M"},
        {record("bernd.k@x.de", "bernd.k@x.de", "anna.m@y.de", "z@y.de"), true, "bernd.k@x.de <bernd.k@x.de>",
         "bernd.k@x.de", "anna.m@y.de"},
        {record("b@x.de", "Bernd", "", "anna.m@y.de"), false, "Bernd <b@x.de>", "Bernd", "Anna M"},
        {record("b@x.de", nullptr, nullptr, "a.b@y"), true, "b@x.de", "b@x.de", "a.b@y"},
        {record(nullptr, nullptr, nullptr, nullptr), false, "", "", ""},
        // Tag texts are DOS Latin (code page 850): 0x81 is "ü".
        {record("m\x81ller@x", "M\x81ller", nullptr, nullptr), false, "M\u00FCller <m\u00FCller@x>", "M\u00FCller", ""},
    };
    for (const auto& c : cases) {
        // Written for each row, also when off, because the value of the row before is still in the
        // store.
        WriteProfileInt32("Settings", "FullEMailNames", c.full ? 1 : 0);
        EXPECT_EQ(isFullEmailNames(), c.full);
        QString out;
        // With true the address is added in angle brackets, and the name is left as stored
        // whatever the setting. If there is no name, the address stands alone.
        EXPECT_EQ(GetEMailSenderFromSendRec(c.rec, out, true), QString::fromUtf8(c.senderNamed));
        EXPECT_EQ(GetEMailSenderFromSendRec(c.rec, out, false), QString::fromUtf8(c.sender));
        EXPECT_EQ(GetEMailRecipientFromSendRec(c.rec, out), QString::fromUtf8(c.recipient));
        // The text is both returned and left in the variable, so the two must agree.
        EXPECT_EQ(out, QString::fromUtf8(c.recipient));
    }
}

TEST(QueryOpenRegisteredDelivery, FalseOnlyForAnUnreadReceivedRecordAskingForConfirmation)
{
    constexpr uint32_t kRegistered = 0x04000000;
    // A record counts as received by its status or by 0x20 in the spam byte; 0x1F, the five bits
    // below, has no such effect. The answer is false if it is also not viewed and carries the
    // flag.
    const struct {
        uint16_t status;
        uint8_t spam;
        uint32_t flags;
        bool result;
    } cases[] = {
        {SR_STATUS_RECEIVED, 0, kRegistered, false},
        {0, 0x20, kRegistered, false},
        {SR_STATUS_RECEIVED | SR_STATUS_VIEWED, 0, kRegistered, true},
        {SR_STATUS_RECEIVED, 0, 0, true},
        {0, 0, kRegistered, true},
        {0, 0x1F, kRegistered, true},
    };
    for (const auto& c : cases) {
        TSendRec r;
        r.setStatus(c.status);
        r.setSpamStatus({{c.spam}});
        r.setFlags(c.flags);
        EXPECT_EQ(QueryOpenRegisteredDelivery(r), c.result) << c.status << "/" << int(c.spam) << "/" << c.flags;
    }
}

TEST(ClearSubject8, RemovesAutoreplyAndLeadingPrefixes)
{
    // The kind follows the first reply or forward prefix: 1 for Re, 2 for WG or fw, and 0 without
    // one. Autoreply is removed but sets no kind. After a single prefix the space before the text
    // stays, after a chain it goes. A prefix may carry a number, as in fw-2, but needs its colon.
    const struct {
        const char* in;
        const char* out;
        int32_t kind;
    } cases[] = {
        {"Re: Hallo", " Hallo", 1},
        {"  re: Hallo", " Hallo", 1},
        {"Re: AW: Fw: Hallo", "Hallo", 1},
        {"WG: Re: Hallo", "Hallo", 2},
        {"fw-2: Hallo", " Hallo", 2},
        {"RE 3 : x", " x", 1},
        {"AutoReply: Re: x", " x", 1},
        {"autoreply: Hallo", " Hallo", 0},
        {"Reply: Hallo", "Reply: Hallo", 0},
        {"Re Hallo", "Re Hallo", 0},
        {"Hallo", "Hallo", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The subject is edited in place, so the literal is copied into a writable buffer first.
        std::strcpy(buffer, c.in);
        // Starts at a value that no row expects, so a result of 0 shows that the function has set
        // it.
        int32_t kind = -1;
        _ClearSubject(buffer, kind);
        EXPECT_STREQ(buffer, c.out) << c.in;
        EXPECT_EQ(kind, c.kind) << c.in;
    }
}

TEST(RESubject8, ShortensAChainOfPrefixes)
{
    // The first prefix keeps its spelling and the rest of the chain shrinks to one pair of colons,
    // however many there were. A subject with one prefix stays as it is, and so does a chain
    // followed by a Re without a colon. In these rows the result is never longer than the input:
    // Re:Re:x and its result both have 7 characters.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Re: Hallo", "Re: Hallo"},
        {"Re: Re: Hallo", "Re: :: Hallo"},
        {"Re: AW: fw-2: Hallo", "Re: :: Hallo"},
        {"Re:Re:x", "Re: ::x"},
        {"RE:RE: x", "RE: :: x"},
        {"Re: Re x", "Re: Re x"},
        {"Re: Re: Re y", "Re: Re: Re y"},
        {"Hallo", "Hallo"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        RESubject(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char twice[64] = "Re: Re: Hallo";
    // The sibling function has to give the same result for a simple chain.
    RESubjectx(twice);
    EXPECT_STREQ(twice, "Re: :: Hallo");
}

}  // namespace
