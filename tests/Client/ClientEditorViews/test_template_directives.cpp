// The directives of e-mail templates and the tags of the screenshot template.
#include "Client/ClientEditorViews/ScreenshotTemplate.h"
#include "Client/ClientEditorViews/TemplateDirectives.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// "kind@at:id" for each directive.
QString describe(const QList<TemplateDirective>& directives)
{
    static const char* const names[] = {"cursor", "margins", "sendservice", "subject", "focus"};
    QStringList parts;
    for (const TemplateDirective& d : directives)
        parts.append(QStringLiteral("%1@%2:%3").arg(QLatin1String(names[d.kind])).arg(d.at).arg(d.cursorId));
    return parts.join(u' ');
}

}  // namespace

TEST(TemplateDirectives, Scanner)
{
    const struct
    {
        const char* text;
        const char* found;
    } rows[] = {
        {"", ""},
        {"<p>no directives</p>", ""},
        // Either word, any case; the first word of the value is the id.
        {"<!CURSOR TABLEDIV>", "cursor@0:TABLEDIV"},
        {"x<Cursor cell two>", "cursor@1:cell"},
        // A quoted value and an empty one give no id; no ">" ends the scan.
        {"<!cursor \"q\"><cursor >", "cursor@0: cursor@13:"},
        {"<!cursor abc", ""},
        {"<cursor>", ""},
        // The other directives are recognised, their values not read.
        {"<!margins 1><!SENDSERVICE 2><!subject Hi><!focus 3>",
         "margins@0: sendservice@12: subject@28: focus@41:"},
        // A "<" near the end, too short for any word.
        {"text <!cur", ""},
        {"<", ""},
        // Scanning goes on from the value, so a directive inside a value is found too.
        {"<!cursor a <!cursor b>", "cursor@0:a cursor@11:b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(describe(ScanTemplateDirectives(QString::fromUtf8(r.text))), QString::fromUtf8(r.found));
    }
}

TEST(TemplateDirectives, ScreenshotTags)
{
    ScreenshotTagValues v;
    v.date = QStringLiteral("13.12.2026");
    v.time = QStringLiteral("10:05");
    v.userName = QStringLiteral("Anna <A&B>");
    v.screenshotPath = QStringLiteral("/home/anna/shot 1#.png");
    v.screenshotSize = QSize(1800, 1000);
    const struct
    {
        const char* text;
        const char* out;
        bool screenshot;
    } rows[] = {
        {"##!date## ##!TIME## ##!UserName##", "13.12.2026 10:05 Anna &lt;A&amp;B&gt;", false},
        {"<img src=\"##!SCREENSHOT##\" ##!DIMENSION##>",
         "<img src=\"file:///home/anna/shot%201%23.png\" width=900 height=500>", true},
        // Unknown tags vanish with both markers; a lone "##" takes the rest with it.
        {"a##unknown##b", "ab", false},
        {"a##!DATE b", "a", false},
        {"#single # hash", "#single # hash", false},
        {"##", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        QString text = QString::fromUtf8(r.text);
        EXPECT_EQ(parseScreenshotTemplate(text, v), r.screenshot);
        EXPECT_EQ(text, QString::fromUtf8(r.out));
    }
}

TEST(TemplateDirectives, ScreenshotDimension)
{
    const struct
    {
        QSize picture;
        const char* out;
    } rows[] = {
        {QSize(1800, 1000), "width=900 height=500"},
        {QSize(1000, 333), "width=900 height=299"},
        {QSize(901, 1), "width=900 height=0"},
        {QSize(900, 700), ""},
        {QSize(800, 600), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.picture.width() << "x" << r.picture.height());
        ScreenshotTagValues v;
        v.screenshotSize = r.picture;
        QString text = QStringLiteral("##!DIMENSION##");
        parseScreenshotTemplate(text, v);
        EXPECT_EQ(text, QString::fromUtf8(r.out));
    }
    // A file that is no picture gives nothing.
    QString text = QStringLiteral("[##!DIMENSION##]");
    parseScreenshotTemplate(text, ScreenshotTagValues());
    EXPECT_EQ(text, QStringLiteral("[]"));
}

TEST(TemplateDirectives, DimensionOfARealScreenshotFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath(QStringLiteral("wide.png"));
    QImage picture(1800, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(wide));
    const QString notAPicture = dir.filePath(QStringLiteral("x.png"));
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture");
    f.close();

    ScreenshotTagValues v;
    v.screenshotPath = wide;
    v.screenshotSize = screenshotPictureSize(wide);
    QString text = QStringLiteral("<img src=\"##!SCREENSHOT##\" ##!DIMENSION##>");
    EXPECT_TRUE(parseScreenshotTemplate(text, v));
    EXPECT_EQ(text, QStringLiteral("<img src=\"%1\" width=900 height=500>").arg(QUrl::fromLocalFile(wide).toString()));
    EXPECT_FALSE(screenshotPictureSize(notAPicture));
    EXPECT_FALSE(screenshotPictureSize(QString()));
}
