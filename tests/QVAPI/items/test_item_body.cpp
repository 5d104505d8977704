// Item bodies end to end against the development server: plain bodies written into the body file and
// read back in UTF-8 and as server text, HTML bodies in property 1 with their charset in property
// 230 in UTF-8 and Windows Latin 1, the charset META repair, the text streams and the body object,
// and the content-id helpers.
#include "Platform/CodePages.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/items/FileHelpers.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "AccountFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <thread>

namespace {

// Tests compare whole texts, so the spelling of this tag matters to the character: it has to equal
// the tag that reading an old Windows Latin 1 body puts into the text. Pages that start with it
// can therefore come back unchanged even though the writer swaps the tag for a windows-1252 one.
const QString kUtf8Meta = QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=utf-8\">");

using BodySession = InboxSession;

// Lines of text with umlauts and the euro sign, CR LF after each, of at least `chars` characters.
QString longText(int chars)
{
    // Whole lines are added until the length is reached, so the result can run over by part of a
    // line but never ends inside a CR LF: longText(10000) gives 160 lines and 10030 characters.
    // The line number makes every line different, so a lost, repeated or swapped block shows up in
    // a comparison.
    QString text;
    for (int line = 0; text.size() < chars; ++line)
        text += QStringLiteral("Zeile %1: Gr\u00fc\u00dfe aus K\u00f6ln, Preis 12 \u20ac\r\n").arg(line);
    return text;
}

// The HTML body as the mail item writes it: UTF-8 with charset "utf-8", or else Windows Latin 1
// with charset "windows-1252" and a META tag that says so.
void writeHtmlBody(CApiHandle* handle, const QString& propertyFile, const QString& html, bool utf8)
{
    // The ASSERT needs a function returning void and leaves only this helper. The calling test
    // goes on and then fails at its own comparisons.
    PropertyDescriptor* p = SLOpenProperty(handle, propertyFile, PROPOPEN_WRITE);
    ASSERT_NE(p, nullptr);
    // This first value counts for an empty body in Windows Latin 1, which skips both branches
    // below and still gets its charset written.
    QByteArray charset = "windows-1252";
    QByteArray bytes;
    if (utf8) {
        charset = "utf-8";
        bytes = html.toUtf8();
    } else if (!html.isEmpty()) {
        charset = "windows-1252";
        // FixCharsetMetaTag edits the string it is given, so it works on a copy and the caller's
        // text stays usable as the expected value.
        QString copy = html;
        FixCharsetMetaTag(copy, QStringLiteral("windows-1252"));
        // The tag is changed before the text is encoded, so the bytes already name the charset
        // they are in. The euro sign has a place in Windows Latin 1, the byte 0x80, so the test
        // texts lose nothing here.
        bytes = CodePages::encode(CodePages::CodePage::WindowsLatin1, copy).value();
    }
    EXPECT_EQ(SLWriteProperty(p, 230, PROPTYPE_STRING, charset.constData(), uint32_t(charset.size()), nullptr, 0),
              charset.size());
    // An empty body leaves property 1 unwritten instead of storing zero bytes.
    // EmptyHtmlBodyKeepsTheTextAndTakesTheCharset depends on a property file that holds only the
    // charset.
    if (!bytes.isEmpty()) {
        EXPECT_EQ(SLWriteProperty(p, 1, PROPTYPE_STRING, bytes.constData(), uint32_t(bytes.size()), nullptr, 0),
                  bytes.size());
    }
    EXPECT_TRUE(SLCloseProperty(p, 0));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain bodies

TEST(ItemBody, PlainBodiesRoundTripExactly)
{
    BodySession s;
    // The reader takes 2048 bytes at a time. Texts of exactly one and two blocks end on a block
    // boundary, where the last read is full and the end of the file shows only on the next one.
    const QString chunkSized = QString(2048, QLatin1Char('a'));
    const struct
    {
        const char* what;
        QString text;
    } texts[] = {
        {"lines with CR LF", QStringLiteral("Hallo Bernd,\r\n\r\nbis morgen.\r\nAnna\r\n")},
        {"umlauts and the euro sign", QStringLiteral("\u00c4rger \u00fcber \u00d6l: 5 \u20ac, \u00df \u00e4\u00f6\u00fc")},
        {"empty", QStringLiteral("")},
        {"larger than a packet chunk", longText(10000)},
        {"exactly one read block", chunkSized},
        {"exactly two read blocks", chunkSized + chunkSized},
        {"a lone LF and a lone CR stay", QStringLiteral("a\nb\rc\r\n")},
    };
    // The counter gives each of the 28 combinations (7 texts, 2 encodings, 2 places) a file of its
    // own, so a failed write cannot be hidden by the file of an earlier round.
    int n = 0;
    for (const auto& t : texts) {
        for (const bool utf8 : {true, false}) {
            for (const bool local : {false, true}) {
                const QString name = QStringLiteral("B%1.001").arg(++n);
                const QString path = local ? s.tmp(name) : s.path(name);
                const std::string what = std::string(t.what) + (utf8 ? ", UTF-8" : ", server text") + (local ? ", local" : "");
                CApiPlainTextStream out(s.account);
                out.setTextValue(t.text);
                ASSERT_TRUE(WritePlainTextStream(path, out, utf8)) << what;

                CApiPlainTextStream in(s.account);
                // The old text has to go even when the body is empty. An existing empty file
                // clears the stream, while a file that is not there leaves it alone, as
                // PlainStreamLeftAsItWasWhenNothingIsRead checks.
                in.setTextValue(QStringLiteral("old text"));
                // The load type has to match the encoding used for writing, because the writer
                // puts no marker into the file that would tell the reader which one it was.
                in.loadText(path, utf8 ? TEXTLOAD_PLAIN_UTF8 : TEXTLOAD_PLAIN_SERVER, 0);
                EXPECT_EQ(in.textValue(), t.text) << what;
                // The size counts UTF-16 units of the text, not bytes of the file: the euro sign
                // is 1 here but 3 bytes in a UTF-8 body.
                EXPECT_EQ(in.getSize(), t.text.size()) << what;
            }
        }
    }
}

TEST(ItemBody, PlainBodyBytesInTheBodyFile)
{
    BodySession s;
    CApiPlainTextStream out(s.account);
    out.setTextValue(QStringLiteral("Gr\u00fc\u00dfe \u20ac\r\n"));
    ASSERT_TRUE(WritePlainTextStream(s.path(QStringLiteral("U.001")), out));  // UTF-8 unless asked otherwise
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9fe" would be read as one number.
    EXPECT_EQ(get(s.onServer(QStringLiteral("U.001"))), QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\n"));
    ASSERT_TRUE(WritePlainTextStream(s.path(QStringLiteral("D.001")), out, false));
    EXPECT_EQ(get(s.onServer(QStringLiteral("D.001"))), QByteArray("Gr\x81\xe1" "e \x7f\r\n"));  // DOS Latin 1, euro 0x7F

    // A rewrite replaces the whole file.
    out.setTextValue(QStringLiteral("x"));
    // The file held 9 bytes before this write and holds 1 after it. A write that did not cut the
    // file would leave 8 old bytes behind the "x".
    ASSERT_TRUE(WritePlainTextStream(s.path(QStringLiteral("D.001")), out, false));
    EXPECT_EQ(get(s.onServer(QStringLiteral("D.001"))), "x");
}

TEST(ItemBody, ServerTextBodiesFollowTheirMarker)
{
    BodySession s;
    const struct
    {
        const char* what;
        // In server text a leading byte 0x01 says that UTF-8 follows, and it is not part of the
        // text. Without it the bytes are DOS Latin 1, where 0x81 is "ü". Read as UTF-8, 0x81
        // cannot start a character, and one bad byte makes the whole text empty.
        QByteArray bytes;
        int32_t type;
        QString expected;
    } cases[] = {
        {"server text with the UTF-8 marker", QByteArray("\x01Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"), TEXTLOAD_PLAIN_SERVER,
         QStringLiteral("Gr\u00fc\u00dfe \u20ac")},
        {"server text in DOS Latin 1", QByteArray("Gr\x81\xe1" "e \x7f"), TEXTLOAD_PLAIN_SERVER, QStringLiteral("Gr\u00fc\u00dfe \u20ac")},
        {"UTF-8 that is not valid", QByteArray("Gr\x81\xe1" "e"), TEXTLOAD_PLAIN_UTF8, QStringLiteral("")},
        {"UTF-8 keeps a byte order mark", QByteArray("\xef\xbb\xbfhi"), TEXTLOAD_PLAIN_UTF8, QStringLiteral("\ufeffhi")},
    };
    for (const auto& c : cases) {
        // The bytes go straight into the server's folder, past WritePlainTextStream, so the cases
        // can hold a marker or broken UTF-8 that the writer would not produce.
        put(s.onServer(QStringLiteral("M.001")), c.bytes);
        CApiPlainTextStream in(s.account);
        in.loadText(s.path(QStringLiteral("M.001")), c.type, 0);
        EXPECT_EQ(in.textValue(), c.expected) << c.what;
    }
}

TEST(ItemBody, LimitedReadsTakeWholeBlocks)
{
    BodySession s;
    // The two bytes of "ä" land at offsets 2047 and 2048, the last byte of the first block and the
    // first byte of the second. The file has 2047 + 2 + 3000 = 5049 bytes and, as UTF-8, 5048
    // characters.
    QByteArray bytes(2047, 'a');
    bytes += "\xc3\xa4";  // "ä" across the first block's end
    bytes += QByteArray(3000, 'b');
    put(s.onServer(QStringLiteral("L.001")), bytes);
    const struct
    {
        // A positive limit is in bytes and is rounded up to whole blocks of 2048; zero and
        // negative values read everything. Limit 2049 takes two blocks, 4096 bytes, which is 2047
        // "a", the two bytes of "ä" and 2047 "b", so 4095 characters.
        int32_t limit;
        int32_t type;
        qsizetype expectedSize;
    } cases[] = {
        {1, TEXTLOAD_PLAIN_UTF8, 0},                 // cut inside "ä": not UTF-8, the empty text
        {1, TEXTLOAD_PLAIN_SERVER, 2048},            // DOS Latin 1: every byte a character
        {2048, TEXTLOAD_PLAIN_SERVER, 2048},
        {2049, TEXTLOAD_PLAIN_UTF8, 2047 + 1 + 2047},  // two blocks, not cut to the limit
        {0, TEXTLOAD_PLAIN_UTF8, 2047 + 1 + 3000},
        {-1, TEXTLOAD_PLAIN_UTF8, 2047 + 1 + 3000},
    };
    for (const auto& c : cases) {
        CApiPlainTextStream in(s.account);
        in.loadText(s.path(QStringLiteral("L.001")), c.type, c.limit);
        EXPECT_EQ(in.getSize(), c.expectedSize) << "limit " << c.limit << " type " << c.type;
    }
}

TEST(ItemBody, PlainStreamLeftAsItWasWhenNothingIsRead)
{
    BodySession s;
    CApiPlainTextStream in(s.account);
    in.setTextValue(QStringLiteral("kept"));
    in.loadText(s.path(QStringLiteral("NONE.001")), TEXTLOAD_PLAIN_UTF8, 0);  // no such file
    EXPECT_EQ(in.textValue(), "kept");
    // This file exists and can be read, so in the calls below only the load type can be the reason
    // that nothing is loaded. A plain stream takes the two plain types and ignores the HTML ones
    // and unknown numbers.
    put(s.onServer(QStringLiteral("P.001")), "body");
    for (const int32_t type : {int32_t(0), int32_t(TEXTLOAD_HTML_PROPERTY), int32_t(TEXTLOAD_HTML_FILE), int32_t(9)})
        in.loadText(s.path(QStringLiteral("P.001")), type, 0);
    EXPECT_EQ(in.textValue(), "kept");
    // The cast picks the overload that takes an open property handle instead of a file name.
    in.loadText(static_cast<PropertyDescriptor*>(nullptr), TEXTLOAD_PLAIN_UTF8, 0);
    EXPECT_EQ(in.textValue(), "kept");
}

TEST(ItemBody, WritingAPlainBody)
{
    BodySession s;
    CApiPlainTextStream out(s.account);
    out.setTextValue(QStringLiteral("privat"));
    // A local body file is private.
    ASSERT_TRUE(WritePlainTextStream(s.tmp(QStringLiteral("P.001")), out));
    EXPECT_EQ(get(s.tmp(QStringLiteral("P.001"))), "privat");
    struct stat st{};
    // The call has to succeed before the mode is looked at, since the zeroed structure says
    // nothing about the file.
    ASSERT_EQ(::stat(QFile::encodeName(s.tmp(QStringLiteral("P.001"))).constData(), &st), 0);
    // The mask removes the file type bits that st_mode also carries. What remains is read and
    // write for the owner and nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A stream without an account writes local files only.
    CApiPlainTextStream local(nullptr);
    local.setTextValue(QStringLiteral("lokal"));
    ASSERT_TRUE(WritePlainTextStream(s.tmp(QStringLiteral("Q.001")), local));
    EXPECT_EQ(get(s.tmp(QStringLiteral("Q.001"))), "lokal");
    // A file that cannot be made is a failure.
    EXPECT_FALSE(WritePlainTextStream(s.path(QStringLiteral("no\\such\\folder\\X.001")), out));
    // Missing parent folders are not created, neither on the server nor on the local disk, and the
    // caller learns of it from the return value.
    EXPECT_FALSE(WritePlainTextStream(s.tmp(QStringLiteral("no/such/folder/X.001")), out));
}

TEST(ItemBody, PlainBodiesIntoAJob)
{
    BodySession s;
    const QString text = QStringLiteral("Gr\u00fc\u00dfe \u20ac\r\nZeile 2");
    const struct
    {
        bool utf8;
        QByteArray expected;
    } cases[] = {
        {true, QByteArray("@@UTF8COMMANDS 1\r\nGr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\r\nZeile 2")},
        {false, QByteArray("@@UTF8COMMANDS 0\r\nGr\x81\xe1" "e \x7f\r\nZeile 2")},  // no line end added
    };
    // Both jobs are filled from the same stream. Writing leaves its text as it was, so the second
    // job gets the full body again.
    CApiPlainTextStream body(s.account);
    body.setTextValue(text);
    for (const auto& c : cases) {
        CApiJobStream job(s.account, JOBSTREAM_RANDOM);
        ASSERT_TRUE(job.open());
        // The command line comes from the test, not from the body writer. It shows that the body
        // follows earlier output directly, with nothing put in between, and that the flag and the
        // encoding of the body have to be kept in step by the caller.
        EXPECT_EQ(job.printOem(false, c.utf8 ? QStringLiteral("@@UTF8COMMANDS 1\r\n") : QStringLiteral("@@UTF8COMMANDS 0\r\n")), 0);
        EXPECT_TRUE(WritePlainTextStream(job, body, c.utf8));
        // The job has to be finished before the server lists it as received, and the jobs are
        // finished in the order of the cases, which the index comparisons below rely on.
        EXPECT_EQ(job.finalizeJob(), 0);
    }
    // The count is asserted first because the list is indexed right after it.
    const std::vector<DevReceivedJob> received = s.server().receivedJobs();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].content, cases[0].expected);
    EXPECT_EQ(received[1].content, cases[1].expected);

    // A job that is not open takes nothing.
    CApiJobStream closed(s.account, JOBSTREAM_RANDOM);
    EXPECT_FALSE(WritePlainTextStream(closed, body, true));
    CApiPlainTextStream empty(s.account);
    // An empty body has nothing to send, yet the closed job is still reported as a failure. The
    // state of the job is not passed over because there is no text.
    EXPECT_FALSE(WritePlainTextStream(closed, empty, true));
}

TEST(ItemBody, APlainBodyTheServerDoesNotTakeFailsTheJob)
{
    BodySession s;
    // From here to the end of the test the server answers this request with -1. The body written
    // into the job and the body file at the end both run into that answer.
    s.server().registerHandler(199, 4, [](DevSession& session, TRequestPacket& request) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        reply.setFfs72(-1);
        session.sendReply(reply);
    });
    CApiPlainTextStream body(s.account);
    body.setTextValue(longText(5000));
    CApiJobStream job(s.account, JOBSTREAM_RANDOM);
    ASSERT_TRUE(job.open());
    EXPECT_FALSE(WritePlainTextStream(job, body, true));
    // The failed write stays with the job: finishing it reports an error too, and the server gets
    // no job with half a body.
    EXPECT_NE(job.finalizeJob(), 0);
    EXPECT_TRUE(s.server().receivedJobs().empty());
    // The same server does not take a body file either.
    EXPECT_FALSE(WritePlainTextStream(s.path(QStringLiteral("W.001")), body));
}

// ---------------------------------------------------------------------------------------------
// HTML bodies

TEST(ItemBody, HtmlBodiesRoundTripExactly)
{
    BodySession s;
    // The page starts with the UTF-8 tag because the old format rewrites it twice: writing turns
    // it into windows-1252 and reading turns it back to utf-8, both in place. Without a tag,
    // reading would add one and the texts would differ.
    const QString page = kUtf8Meta + QStringLiteral("<html><body>\r\n<p>%1</p>\r\n</body></html>\r\n");
    const struct
    {
        const char* what;
        // The document type here has no system identifier because the tag repair removes one, and
        // the Windows Latin 1 round trip would then no longer be exact.
        QString html;
    } texts[] = {
        {"plain page", page.arg(QStringLiteral("Hallo"))},
        {"umlauts and the euro sign", page.arg(QStringLiteral("\u00c4rger \u00fcber \u00d6l: 5 \u20ac, \u00df"))},
        {"larger than a packet chunk", page.arg(longText(9000))},
        {"a document type without a system identifier",
         QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n") + page.arg(QStringLiteral("x"))},
    };
    int n = 0;
    for (const auto& t : texts) {
        for (const bool utf8 : {true, false}) {
            for (const bool byHandle : {false, true}) {
                const QString file = s.path(QStringLiteral("H%1.0tx").arg(++n));
                const std::string what = std::string(t.what) + (utf8 ? ", UTF-8" : ", Windows Latin 1") + (byHandle ? ", open handle" : ", file name");
                writeHtmlBody(s.handle(), file, t.html, utf8);
                CApiHtmlTextStream in(s.account);
                if (byHandle) {
                    PropertyDescriptor* p = SLOpenProperty(s.handle(), file, PROPOPEN_READ);
                    ASSERT_NE(p, nullptr);
                    // The handle stays with the caller: loadText reads through it and leaves it
                    // open, so it is closed here, and that close has to succeed.
                    in.loadText(p, utf8 ? TEXTLOAD_HTML_PROPERTY : TEXTLOAD_HTML_PROPERTY_OLD, 0);
                    EXPECT_TRUE(SLCloseProperty(p, 0));
                } else {
                    in.loadText(file, utf8 ? TEXTLOAD_HTML_FILE : TEXTLOAD_HTML_FILE_OLD, 0);
                }
                EXPECT_EQ(in.textValue(), t.html) << what;
                // The charset describes the text in the stream, not the stored bytes. An old body
                // was converted on reading and its tag rewritten, so it reports utf-8 although
                // property 230 says windows-1252.
                EXPECT_EQ(in.getCharset(), "utf-8") << what;
            }
        }
    }
}

TEST(ItemBody, EmptyHtmlBodyKeepsTheTextAndTakesTheCharset)
{
    BodySession s;
    for (const bool utf8 : {true, false}) {
        const QString file = s.path(utf8 ? QStringLiteral("E1.0tx") : QStringLiteral("E2.0tx"));
        // With an empty text the helper writes only property 230.
        writeHtmlBody(s.handle(), file, QString(), utf8);
        CApiHtmlTextStream in(s.account);
        in.loadText(file, utf8 ? TEXTLOAD_HTML_FILE : TEXTLOAD_HTML_FILE_OLD, 0);
        EXPECT_EQ(in.textValue(), "");
        // No text was read, so nothing was converted, and the charset stays as stored. With a
        // text, the old load type would end with utf-8 here as well.
        EXPECT_EQ(in.charset(), utf8 ? "utf-8" : "windows-1252");
    }
}

TEST(ItemBody, HtmlBytesThatAreNotUtf8)
{
    BodySession s;
    const QString file = s.path(QStringLiteral("X.0tx"));
    // In Windows Latin 1 the byte 0x80 is the euro sign; in ISO 8859-1 it is a control character.
    // The byte therefore shows which of the two tables the old load type uses, whatever the stored
    // charset says.
    const QByteArray latin1 = "<p>Gr\xfc\xdf" "e \x80</p>";
    ASSERT_GT(SLSetProperty(s.handle(), file, 1, PROPTYPE_STRING, latin1.constData(), uint32_t(latin1.size()), 0), 0);
    // 10 is the length of the charset name without its terminating zero.
    ASSERT_GT(SLSetProperty(s.handle(), file, 230, PROPTYPE_STRING, "iso-8859-1", 10, 0), 0);

    CApiHtmlTextStream utf8(s.account);
    utf8.setTextValue(QStringLiteral("before"));
    utf8.loadText(file, TEXTLOAD_HTML_FILE, 0);
    // Bytes that are not valid UTF-8 replace the earlier text with an empty one, unlike a file
    // that cannot be opened. The charset is still taken from property 230.
    EXPECT_EQ(utf8.textValue(), "");
    EXPECT_EQ(utf8.charset(), "iso-8859-1");

    // An old body is Windows Latin 1: what the client wrote it reads back.
    CApiHtmlTextStream old(s.account);
    old.loadText(file, TEXTLOAD_HTML_FILE_OLD, 0);
    // The stored page has no META tag, so the repair puts one at the front.
    EXPECT_EQ(old.textValue(), kUtf8Meta + QStringLiteral("<p>Gr\u00fc\u00dfe \u20ac</p>"));
    EXPECT_EQ(old.charset(), "utf-8");
}

TEST(ItemBody, HtmlStreamLeftAsItWasWhenThePropertyFileCannotBeOpened)
{
    BodySession s;
    CApiHtmlTextStream in(s.account);
    in.setTextValue(QStringLiteral("kept"));
    // A charset that differs from the default of the stream shows that a failed load resets
    // neither the text nor the charset.
    in.setCharset(QStringLiteral("koi8-r"));
    // The name cannot be converted for the server, so the load ends before any property is read.
    // The next call fails for another reason: an HTML stream does not take a plain load type.
    in.loadText(s.path(QStringLiteral("\u4e2d.0tx")), TEXTLOAD_HTML_FILE, 0);  // no Mac OS Roman form
    in.loadText(s.path(QStringLiteral("Y.0tx")), TEXTLOAD_PLAIN_UTF8, 0);
    in.loadText(static_cast<PropertyDescriptor*>(nullptr), TEXTLOAD_HTML_PROPERTY, 0);
    EXPECT_EQ(in.textValue(), "kept");
    EXPECT_EQ(in.charset(), "koi8-r");
    // Without an account there is no session to open the property file with, and the new stream
    // keeps its defaults, an empty text and utf-8.
    CApiHtmlTextStream noSession(nullptr);
    noSession.loadText(s.path(QStringLiteral("Y.0tx")), TEXTLOAD_HTML_FILE, 0);
    EXPECT_EQ(noSession.textValue(), "");
    EXPECT_EQ(noSession.charset(), "utf-8");
}

// ---------------------------------------------------------------------------------------------
// The charset META tag

TEST(ItemBody, MetaContentTypeTags)
{
    // Letter case, quotes and blanks around the equals sign do not matter, but the tag name has to
    // be followed by a blank, which rules out "<metadata", and the value has to be the complete
    // "Content-Type". The two unfinished tags check that the search stops at the end of the
    // string.
    const struct
    {
        const char* tag;
        bool expected;
    } cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">", true},
        {"<META HTTP-EQUIV=content-type CONTENT=\"text/html\">", true},
        {"<meta content=\"text/html\" http-equiv  =  \"Content-Type\">", true},
        {"<meta name=\"x\" http-equiv=\"refresh\" http-equiv=Content-Type>", true},  // every occurrence is tried
        {"<meta\thttp-equiv=\"Content-Type\" content=\"text/html\">", false},        // a tab is no blank here
        {"<meta http-equiv=\"refresh\" content=\"5\">", false},
        {"<meta http-equiv=\"Content-Typ\">", false},
        {"<meta http-equiv=>", false},
        {"<metadata http-equiv=Content-Type>", false},
        {"<meta", false},
        {"<meta ", false},
        {"<p http-equiv=Content-Type>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMetaContentType(QString::fromUtf8(c.tag)), c.expected) << c.tag;
}

TEST(ItemBody, CharsetMetaTagRepair)
{
    // The charset differs from those in the sample pages, so a tag that was left alone cannot pass
    // for a repaired one.
    const QString meta = QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=koi8-r\">");
    // These 4000 characters fill positions 0 to 3999, so a tag behind them starts at 4000, just
    // outside the part that is searched. In the case with 3980 characters the tag covers positions
    // 3980 to 4040; its start is inside but its end is not, so it counts as missing.
    const QString far = QString(4000, QLatin1Char('x'));
    const struct
    {
        const char* what;
        QString html;
        // When no tag is found, the new one goes before everything, even the document type.
        // Removing the system identifier leaves the blank in front of it, which is why the
        // expected text has a space before the closing bracket.
        QString expected;
    } cases[] = {
        {"no META tag: inserted at the very beginning", QStringLiteral("<html><body>a</body></html>"),
         meta + QStringLiteral("<html><body>a</body></html>")},
        {"empty text", QStringLiteral(""), meta},
        {"a META tag is replaced in place",
         QStringLiteral("<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\"></head>"),
         QStringLiteral("<html><head>") + meta + QStringLiteral("</head>")},
        {"only the first META content-type tag",
         QStringLiteral("<meta http-equiv=Content-Type content=a><meta http-equiv=Content-Type content=b>"),
         meta + QStringLiteral("<meta http-equiv=Content-Type content=b>")},
        {"a tag with a tab is not recognised", QStringLiteral("<meta\thttp-equiv=Content-Type content=a>"),
         meta + QStringLiteral("<meta\thttp-equiv=Content-Type content=a>")},
        {"a META tag that starts after position 3999 gets a second one",
         far + QStringLiteral("<meta http-equiv=Content-Type content=a>"),
         meta + far + QStringLiteral("<meta http-equiv=Content-Type content=a>")},
        {"a META tag that starts below 4000 but ends behind it is not seen",
         QString(3980, QLatin1Char('x')) + QStringLiteral("<meta http-equiv=Content-Type content=\"text/html; charset=a\">"),
         meta + QString(3980, QLatin1Char('x')) + QStringLiteral("<meta http-equiv=Content-Type content=\"text/html; charset=a\">")},
        {"the document type loses its system identifier",
         QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\"><html>"),
         meta + QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" ><html>")},
        {"a document type without one stays",
         QStringLiteral("<!doctype html public \"-//W3C//DTD HTML 4.01//EN\"><meta http-equiv=Content-Type content=a>"),
         QStringLiteral("<!doctype html public \"-//W3C//DTD HTML 4.01//EN\">") + meta},
        {"unfinished tag", QStringLiteral("<p>a<b"), meta + QStringLiteral("<p>a<b")},
    };
    for (const auto& c : cases) {
        QString html = c.html;
        FixCharsetMetaTag(html, QStringLiteral("koi8-r"));
        EXPECT_EQ(html, c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Streams and the body object

TEST(ItemBody, StreamTextsAndSearch)
{
    CApiTextStream base(nullptr);
    CApiPlainTextStream plain(nullptr);
    CApiHtmlTextStream html(nullptr);
    EXPECT_EQ(base.getCharset(), "unicode");
    EXPECT_EQ(plain.getCharset(), "unicode");
    EXPECT_EQ(html.getCharset(), "utf-8");
    html.setCharset(QString());
    EXPECT_EQ(html.getCharset(), "");
    // A null QString compares equal to "", so the line above would also pass for a null value.
    // This check makes sure that a null charset is stored as an empty one.
    EXPECT_FALSE(html.getCharset().isNull());

    plain.setTextValue(QString());
    EXPECT_EQ(plain.getSize(), 0);
    EXPECT_FALSE(plain.textValue().isNull());
    EXPECT_EQ(plain.findNoCase(QStringLiteral("a")), kTextNotFound);  // empty text
    plain.getEditableTextValue() = QStringLiteral("Gr\u00fc\u00dfe an ANNA und Anna");
    // Both calls give the same string object, so a change through the editable reference is at
    // once the text of the stream, with no call to set it.
    EXPECT_EQ(&plain.getEditableTextValue(), &plain.textValue());
    // The first match counts: "anna" is found at 9 in "Grüße an ANNA und Anna", not at 18. An
    // empty pattern is not found, while QString::indexOf would report position 0 for it.
    const struct
    {
        QString pattern;
        qsizetype expected;
    } cases[] = {
        {QStringLiteral("anna"), 9}, {QStringLiteral("GR\u00dc\u00dfE"), 0}, {QStringLiteral("und"), 14},
        {QStringLiteral("bernd"), kTextNotFound}, {QStringLiteral(""), kTextNotFound}, {QString(), kTextNotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain.findNoCase(c.pattern), c.expected) << c.pattern.toStdString();
    // A miss is a large positive number, not -1. Callers have to compare with the constant, as a
    // test for a negative result would never see a miss.
    EXPECT_EQ(kTextNotFound, 0x7FFFFFFF);
}

TEST(ItemBody, FormattedText)
{
    BodySession s;
    CApiFormattedText body(s.account);
    EXPECT_EQ(body.textType(), TEXTTYPE_PLAIN);
    EXPECT_EQ(body.charset(), "");
    EXPECT_TRUE(body.cidDict().isEmpty());
    ASSERT_TRUE(body.textStream());
    ASSERT_TRUE(body.htmlStream());
    EXPECT_EQ(body.textStream()->account(), s.account);
    EXPECT_EQ(body.htmlStream()->account(), s.account);

    // The string starts with other content to show that getPlainText overwrites it even when the
    // body is empty.
    QString out = QStringLiteral("x");
    body.getPlainText(out);
    EXPECT_EQ(out, "");
    body.setPlainText(QStringLiteral("plain"));
    body.setHtmlText(QStringLiteral("<p>html</p>"));
    body.getPlainText(out);
    EXPECT_EQ(out, "plain");
    body.getHtmlText(out);
    EXPECT_EQ(out, "<p>html</p>");

    // Without streams the texts are empty; setting a text makes a stream of the account again.
    body.setTextStream(nullptr);
    body.setHtmlStream(nullptr);
    body.getPlainText(out);
    EXPECT_EQ(out, "");
    body.getHtmlText(out);
    EXPECT_EQ(out, "");
    body.setHtmlText(QStringLiteral("again"));
    ASSERT_TRUE(body.htmlStream());
    EXPECT_EQ(body.htmlStream()->account(), s.account);
    // Setting one text makes only the stream it needs. The other one stays null until its own text
    // is set, so code that uses the streams directly has to check the pointer.
    EXPECT_FALSE(body.textStream());
    body.setPlainText(QStringLiteral("again"));
    ASSERT_TRUE(body.textStream());

    body.setCharset(QStringLiteral("windows-1252"));
    EXPECT_EQ(body.charset(), "windows-1252");
    body.setCharset(QString());
    EXPECT_EQ(body.charset(), "");
    body.setTextType(TEXTTYPE_HTML);
    EXPECT_EQ(body.textType(), TEXTTYPE_HTML);

    body.addCID(QStringLiteral("img1@x"), QStringLiteral("K3F0A2M7.$01"));
    body.addCID(QStringLiteral("img1@x"), QStringLiteral("K3F0A2M7.$02"));  // replaces
    body.addCID(QString(), QStringLiteral("K3F0A2M7.$03"));
    body.addCID(QStringLiteral("img2@x"), QString());
    // Of the four calls one entry is left: the second replaces the first, and a pair with an empty
    // id or an empty file name is dropped.
    EXPECT_EQ(body.cidDict().size(), 1);
    EXPECT_EQ(body.cidDict().value(QStringLiteral("img1@x")), "K3F0A2M7.$02");
}

TEST(ItemBody, BodyReadThroughTheItemsFlag)
{
    BodySession s;
    // A whole body as an item keeps it: plain text in the body file, HTML in the property file; the
    // record's UTF-8 flag chooses how both are read.
    const QString plain = QStringLiteral("Gr\u00fc\u00dfe \u20ac\r\nZeile 2\r\n");
    const QString html = kUtf8Meta + QStringLiteral("<p>Gr\u00fc\u00dfe \u20ac</p>");
    for (const bool utf8 : {true, false}) {
        // Both parts share one stem and differ in the extension, .001 for the plain text and .0tx
        // for the property file.
        const QString stem = s.path(utf8 ? QStringLiteral("K3F0A2M7") : QStringLiteral("K3F0A2M8"));
        CApiFormattedText written(s.account);
        written.setPlainText(plain);
        ASSERT_TRUE(WritePlainTextStream(stem + QStringLiteral(".001"), *written.textStream(), utf8));
        writeHtmlBody(s.handle(), stem + QStringLiteral(".0tx"), html, utf8);

        CApiFormattedText read(s.account);
        // The same flag has to choose the load type of both streams, as neither call works out the
        // encoding from the plain file. A wrong choice would turn the umlauts into other
        // characters or empty the text.
        read.textStream()->loadText(stem + QStringLiteral(".001"), utf8 ? TEXTLOAD_PLAIN_UTF8 : TEXTLOAD_PLAIN_SERVER, 0);
        read.htmlStream()->loadText(stem + QStringLiteral(".0tx"), utf8 ? TEXTLOAD_HTML_FILE : TEXTLOAD_HTML_FILE_OLD, 0);
        QString out;
        read.getPlainText(out);
        EXPECT_EQ(out, plain) << utf8;
        read.getHtmlText(out);
        EXPECT_EQ(out, html) << utf8;
    }
}

// ---------------------------------------------------------------------------------------------
// Content ids

TEST(ItemBody, ContentIdMap)
{
    CCidInternalMap map;
    EXPECT_FALSE(map.lookupCid(QStringLiteral("a@b"), QStringLiteral("x.png")));
    map.addCid(QStringLiteral("a@b"), QStringLiteral("X.png"));
    EXPECT_TRUE(map.lookupCid(QStringLiteral("a@b"), QStringLiteral("x.PNG")));  // file names ignore case
    EXPECT_FALSE(map.lookupCid(QStringLiteral("A@B"), QStringLiteral("x.png")));  // content ids do not
    // An id has one file name at a time, so this call replaces X.png and the old name no longer
    // matches.
    map.addCid(QStringLiteral("a@b"), QStringLiteral("y.png"));
    EXPECT_TRUE(map.lookupCid(QStringLiteral("a@b"), QStringLiteral("y.png")));
    EXPECT_FALSE(map.lookupCid(QStringLiteral("a@b"), QStringLiteral("x.png")));
    map.addCid(QStringLiteral(""), QStringLiteral("z.png"));
    map.addCid(QStringLiteral("c@d"), QStringLiteral(""));
    // Empty ids and names are dropped when added, so looking them up fails even with exactly the
    // same pair.
    EXPECT_FALSE(map.lookupCid(QStringLiteral(""), QStringLiteral("z.png")));
    EXPECT_FALSE(map.lookupCid(QStringLiteral("c@d"), QStringLiteral("")));

    // Several threads at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. The map is shared by reference and has to outlive them, which the joins
        // below ensure.
        threads.emplace_back([&map, t] {
            for (int i = 0; i < 500; ++i) {
                // The thread number in the id keeps the 2000 entries apart, so each thread must
                // find its own entry straight after adding it, whatever the others do.
                const QString cid = QStringLiteral("%1-%2@x").arg(t).arg(i);
                map.addCid(cid, cid + QStringLiteral(".png"));
                EXPECT_TRUE(map.lookupCid(cid, cid + QStringLiteral(".PNG")));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_TRUE(map.lookupCid(QStringLiteral("3-499@x"), QStringLiteral("3-499@x.png")));
}

TEST(ItemBody, ProcessWideContentIdMap)
{
    // Releasing first gives the test a known start, without a map, even if something earlier in
    // the process had set one up. A lookup then simply finds nothing.
    UnInitializeQvApi();
    EXPECT_FALSE(cid_Lookup(QStringLiteral("a@b"), QStringLiteral("x.png")));
    InitializeQvApi();
    InitializeQvApi();  // a second call keeps the map
    EXPECT_FALSE(cid_Lookup(QStringLiteral("a@b"), QStringLiteral("x.png")));
    UnInitializeQvApi();
    EXPECT_FALSE(cid_Lookup(QStringLiteral("a@b"), QStringLiteral("x.png")));
}

TEST(ItemBody, DisplayNameOfAnAttachmentSideFile)
{
    QTemporaryDir dir;
    // Builds one entry of the list: 208 bytes of zeros with the name at offset 85, in a field of
    // 119 bytes that ends at 204. A shorter name is ended by the zeros behind it; a longer one is
    // cut to 119. Equal lengths are exchanged, so the entry keeps its size.
    auto entry = [](const QByteArray& name) {
        QByteArray e(208, '\0');
        e.replace(85, std::min<qsizetype>(name.size(), 119), name.left(119));
        return e;
    };
    // Three entries; the third fills its name field to the end without a terminator.
    put(dir.filePath(QStringLiteral("K3F0A2M7.$00")),
        entry("Angebot.pdf") + entry("\x01Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt") + entry(QByteArray(130, 'n')) + QByteArray(100, 'z'));
    const struct
    {
        const char* what;
        QString name;
        // The two digits after "$" are a hexadecimal number counted from 1, and the names are
        // looked up in the file ending in "$00" beside it. "$02" is the entry at offset 208. "$04"
        // would start at 624 and need 832 bytes, but the file ends at 724; its "z" bytes reach
        // into the name field, so accepting part of an entry would show.
        QString expected;
    } cases[] = {
        {"first", QStringLiteral("K3F0A2M7.$01"), QStringLiteral("Angebot.pdf")},
        {"second, a UTF-8 server text", QStringLiteral("K3F0A2M7.$02"), QStringLiteral("Gr\u00fc\u00dfe \u20ac.txt")},
        {"third, bounded by its field", QStringLiteral("K3F0A2M7.$03"), QString(119, QLatin1Char('n'))},
        {"beyond the list", QStringLiteral("K3F0A2M7.$0a"), QStringLiteral("")},
        {"an entry only partly present", QStringLiteral("K3F0A2M7.$04"), QStringLiteral("")},
        {"the list itself", QStringLiteral("K3F0A2M7.$00"), QStringLiteral("")},
        {"not an attachment", QStringLiteral("K3F0A2M7.001"), QStringLiteral("")},
        {"no digits", QStringLiteral("K3F0A2M7.$"), QStringLiteral("")},
        {"not hexadecimal", QStringLiteral("K3F0A2M7.$0g"), QStringLiteral("")},
        {"a list that is not there", QStringLiteral("OTHER.$01"), QStringLiteral("")},
    };
    for (const auto& c : cases) {
        // Each failing case has to empty the string, so a caller never takes the name left from an
        // earlier attachment for this one.
        QString out = QStringLiteral("stale");
        cid_GetDisplayName(dir.filePath(c.name), out);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    // Upper and lower case hexadecimal digits name the same entry.
    put(dir.filePath(QStringLiteral("BIG.$00")), QByteArray(208 * 9, '\0') + entry("tenth.doc") + entry("eleventh.doc"));
    QString out;
    cid_GetDisplayName(dir.filePath(QStringLiteral("BIG.$0A")), out);
    EXPECT_EQ(out, "tenth.doc");
    cid_GetDisplayName(dir.filePath(QStringLiteral("BIG.$0b")), out);
    EXPECT_EQ(out, "eleventh.doc");
}
