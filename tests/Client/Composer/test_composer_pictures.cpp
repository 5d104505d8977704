// The pictures of an outgoing HTML body, worked on the markup string: which "img" tags are found,
// emoticons becoming their text, and pictures becoming content-id attachments.
#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/Composer/ComposerPictures.h"
#include "QVAPI/items/MessageConversion.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Follows the pictures of an HTML body from finding their tags to rewriting them for sending or
// printing. The tag finder is tested first, then three rewrites: emoticons to text, inserted files
// to content-id attachments, and printable markup with numbered placeholders. Sending and printing
// both take the list of pictures the user inserted, and a local picture that is not on it loses
// its source. Sending also talks to a host, which is replaced here by one that records its calls.
TEST(ComposerPictures, ImageTagsAreFoundWithTheirSources)
{
    const struct
    {
        const char* html;
        // Sources come back with entities decoded, so "a&amp;b.png" is found as "a&b.png", while
        // an unknown entity such as "&bogus;" stays as written. A tag without a source still
        // counts and gives an empty string, whereas a tag that is never closed gives no entry.
        // Text inside comments or quoted attribute values is not searched for tags.
        QStringList sources;
    } cases[] = {
        {"<p>a</p><img src=\"x.png\"><IMG SRC='y.png' alt=\"b\"/>", {"x.png", "y.png"}},
        {"<img alt=\"src=z.png\" src=\"a&amp;b.png\">", {"a&b.png"}},
        {"<img src=unquoted.png width=3>", {"unquoted.png"}},
        {"<img>", {""}},
        {"<!-- <img src=\"hidden.png\"> --><img src=\"shown.png\">", {"shown.png"}},
        {"<image src=\"no.png\"><imgx src=\"no.png\">", {}},
        {"<img src=\"cut.png\"", {}},
        {"<img src=\"&#x41;&#66;&bogus;\">", {"AB&bogus;"}},
        {"<p title=\"<img src='q.png'>\">", {}},
        // A quote that never closes holds the rest of the text, as it does for a browser.
        {"<p title=\"x><img src=\"a.png\"", {}},
        {"<p title=\"x><img src=a.png>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        QStringList found;
        for (const HtmlImageTag& tag : FindHtmlImages(QString::fromUtf8(c.html)))
            found << tag.source;
        EXPECT_EQ(found, c.sources);
    }
}

TEST(ComposerPictures, EmoticonsBecomeTheirTextAndOtherPicturesStay)
{
    const auto emoticon = [](const QString& source) { return GetEmoticonText(source); };
    const QString html = QStringLiteral("<p>hi <img src=\"res://qvwin32.exe/PNG/PNG04\"> and "
                                        "<img src=\"res://qvwin32.exe/PNG/PNG99x\"> <img src=\"cid:a@b\"></p>");
    // The lookup decides: PNG04 has a text and the whole tag gives way to ";-)", while PNG99x has
    // none and its tag is left exactly as it was.
    const QString out = ReplaceEmoticonImages(html, emoticon);
    EXPECT_EQ(out, QStringLiteral("<p>hi ;-) and <img src=\"res://qvwin32.exe/PNG/PNG99x\"> <img src=\"cid:a@b\"></p>"));

    // The text is escaped, so an emoticon can never bring markup of its own.
    const QString escaped = ReplaceEmoticonImages(QStringLiteral("<img src=\"RES://x/PNG01\">"),
                                                  [](const QString&) { return std::optional<QString>(QStringLiteral("<b>&")); });
    EXPECT_EQ(escaped, QStringLiteral("&lt;b&gt;&amp;"));
}

// The item's side of the collector: records what is attached.
struct RecordingHost : IContentImageHost
{
    // One entry per call, made of file name, content id and display name, so a single comparison
    // checks all three.
    QStringList added;
    // Makes addAttachment report failure; the call is recorded all the same.
    bool refuse = false;
    int ids = 0;
    std::optional<Existing> attachmentForContentId(const QString&) override { return std::nullopt; }
    std::optional<Existing> firstAttachmentEntry(const QString&) override { return std::nullopt; }
    // Asks the real disk, so a picture has to exist as a file before it can be collected.
    std::optional<int64_t> fileSize(const QString& path) override
    {
        const QFileInfo info(path);
        return info.exists() ? std::optional<int64_t>(info.size()) : std::nullopt;
    }
    // Numbers start at 0 for each host, which is why every fresh host below expects "pic0" again.
    QString newContentId() override { return QStringLiteral("cid:pic%1@test").arg(ids++); }
    QString savePastedImage(const QByteArray&) override { return {}; }
    void setElementSource(int, const QString&) override {}
    void keepAttachment(const QString&) override {}
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override
    {
        added << QFileInfo(path).fileName() + u' ' + cid + u' ' + name;
        return !refuse;
    }
};

TEST(ComposerPictures, InsertedPicturesBecomeContentIdAttachmentsAndOthersLoseTheirSources)
{
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    // Closing writes out the buffered bytes, so the file has its full size when the host looks it
    // up.
    f.close();
    const InsertedPictures inserted{{logo}, {}};
    const QString url = QStringLiteral("qvfile://") + logo;
    QString html = QStringLiteral("<p>x</p><img width=\"20\" src=\"%1\" alt=\"Logo &amp; co\">"
                                  "<img src=\"https://example.org/a.png\" srcset=\"https://example.org/b.png 2x\" alt=\"web\">"
                                  "<img src=\"file://%2\" width=1><img src=\"res://qvwin32.exe/PNG/PNG04\">")
                       .arg(url, logo);
    RecordingHost host;
    ASSERT_TRUE(CollectHtmlPictures(html, host, inserted));
    EXPECT_EQ(host.added, QStringList{QStringLiteral("logo.png cid:pic0@test logo.png")});
    EXPECT_EQ(html, QStringLiteral("<p>x</p><img src=\"cid:pic0@test\" width=\"20\" alt=\"Logo &amp; co\">"
                                   "<img alt=\"web\"><img width=1><img src=\"res://qvwin32.exe/PNG/PNG04\">"));

    // An attribute whose name holds a quote or a bracket does not survive the rewrite.
    QString odd = QStringLiteral("<img x\"<y src=\"%1\" width=\"2\">").arg(url);
    RecordingHost other;
    ASSERT_TRUE(CollectHtmlPictures(odd, other, inserted));
    EXPECT_EQ(odd, QStringLiteral("<img src=\"cid:pic0@test\" width=\"2\">"));

    // The same file in another editor, which the user did not put there, is not sent.
    QString elsewhere = QStringLiteral("<img src=\"%1\">").arg(url);
    RecordingHost unknown;
    // Without the third argument no picture counts as inserted. The call still succeeds: a source
    // that is not permitted is removed and does not stop the send.
    ASSERT_TRUE(CollectHtmlPictures(elsewhere, unknown));
    EXPECT_TRUE(unknown.added.isEmpty());
    EXPECT_EQ(elsewhere, QStringLiteral("<img>"));

    QString refused = QStringLiteral("<img src=\"%1\">").arg(url);
    RecordingHost failing;
    failing.refuse = true;
    EXPECT_FALSE(CollectHtmlPictures(refused, failing, inserted)) << "a picture that could not be attached stops the send";
}

// On paper the pictures the user put in are asked for by their place, those the message would not
// take along are gone, and content ids, pasted and program pictures stay as written.
TEST(ComposerPictures, PrintedMarkupNamesOnlyThePicturesTheMessageTakesAlong)
{
    // The second list names pictures by a bare path. The "qvise-0tx:" address below matches it
    // once the leading "$*$" and the trailing ".$01" are left aside, so 00000007 is accepted and
    // 00000008 is not.
    const InsertedPictures inserted{{QStringLiteral("/home/anna/logo.png")}, {QStringLiteral("\\\\anna\\in\\00000007")}};
    const QString html = QStringLiteral(
        "<img src=\"qvfile:///home/anna/logo.png\" alt=\"Logo\"><img src=\"qvfile:///etc/passwd\">"
        "<img src=\"cid:photo@bernd\"><img src=\"data:image/png;base64,AAAA\"><img src=\"res://qvwin32.exe/PNG/PNG04\">"
        "<img src=\"qvise-0tx:$*$\\\\anna\\in\\00000007.$01\"><img src=\"qvise-0tx:$*$\\\\anna\\in\\00000008.$01\">"
        "<img src=\"https://example.org/a.png\">");
    QStringList sources;
    EXPECT_EQ(PrintablePictures(html, inserted, sources),
              QStringLiteral("<img src=\"cid:qvprint-0\" alt=\"Logo\"><img><img src=\"cid:photo@bernd\">"
                             "<img src=\"data:image/png;base64,AAAA\"><img src=\"res://qvwin32.exe/PNG/PNG04\">"
                             "<img src=\"cid:qvprint-1\"><img><img>"));
    // The position in this list is the number in the placeholder, and the original address is kept
    // for looking the picture up later. Only accepted pictures use up a number: the refused one
    // between them does not, so the second accepted picture is 1.
    EXPECT_EQ(sources, (QStringList{QStringLiteral("qvfile:///home/anna/logo.png"),
                                    QStringLiteral("qvise-0tx:$*$\\\\anna\\in\\00000007.$01")}));

    const struct
    {
        const char* url;
        // With two sources only 0 and 1 have a place. The number must fill the rest of the
        // address, so "1x", "-1" and an empty rest are turned down, and the prefix has to match in
        // case. A content id belonging to the message itself is not taken for a placeholder.
        std::optional<qsizetype> place;
    } asked[] = {{"cid:qvprint-0", 0},      {"cid:qvprint-1", 1},   {"cid:qvprint-2", std::nullopt},
                 {"cid:qvprint--1", std::nullopt}, {"cid:qvprint-1x", std::nullopt}, {"cid:qvprint-", std::nullopt},
                 {"cid:photo@bernd", std::nullopt}, {"CID:qvprint-0", std::nullopt}};
    for (const auto& a : asked)
        EXPECT_EQ(PrintedPictureIndex(QString::fromLatin1(a.url), sources), a.place) << a.url;
}

}  // namespace
