// The body views of the reading pane and the composer: loads that complete before the body is read,
// the editing operations on the document, the owner's keys and drops, and the two formats.
#include "Client/ApplicationCommands.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/ContentImageParser.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"
#include "WebViews/WebWait.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QMimeData>
#include <QSignalSpy>
#include <QFrame>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The delegate the body view reports to. It answers as the test sets it and records what it is
// told, so a test can check the calls afterwards.
struct Owner : CMessageEditActions
{
    // What the view hears when it asks about Tab: true moves the focus on, false lets the tab
    // character into the text. Empty gives no answer.
    std::optional<bool> movesFocus;
    QList<QStringList> drops;
    int completes = 0;
    bool onModified() override { return true; }
    std::optional<bool> onMessageEditorChangeKeyView() override { return movesFocus; }
    // One entry for each drop, so files dropped together stay together and two drops can be told
    // apart.
    bool onAttachmentsDrop(const QStringList& files) override
    {
        drops << files;
        return true;
    }
    void onMessageEditorHtmlComplete() override { ++completes; }
};

// An editing view with its owner and its own profile. The member order counts: the view is
// destroyed first, while the owner it points to and the profile still exist.
struct Body
{
    ProfileHome home;
    Owner owner;
    // The second argument makes the view editable; the tests of received mail pass false.
    CContentDisplayText view{nullptr, true};

    Body()
    {
        view.setMessageEditDelegate(&owner);
        view.resize(500, 300);
        view.show();
    }
    // Turns an asynchronous step into a sequential one: the step gets the callback to finish with,
    // and the event loop runs until it is called. A step whose callback never comes fails here
    // after kWebWaitMs.
    void wait(const std::function<void(CContentDisplayText::Done)>& step)
    {
        bool done = false;
        step([&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWebWaitMs));
    }
    // Takes the getter as a member pointer, so one wait serves the whole body and the selection,
    // as HTML or as plain text. The optional tells an empty text from one that has not come; after
    // a timeout the test is marked failed and the result is empty.
    QString read(void (CContentDisplayText::*getter)(CContentDisplayText::TextDone))
    {
        std::optional<QString> text;
        (view.*getter)([&text](const QString& t) { text = t; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
        return text.value_or(QString());
    }
    QString html() { return read(&CContentDisplayText::getHtmlText); }
    QString plain() { return read(&CContentDisplayText::getPlainText); }
};

}  // namespace

TEST(ContentDisplayText, AnEditingLoadCompletesBeforeTheBodyIsRead)
{
    Body b;
    bool loaded = false;
    b.view.loadHtmlText(QStringLiteral("<p>Guten Tag</p>"), [&] { loaded = true; });
    // The load has merely started when loadHtmlText returns; its callback needs the event loop.
    EXPECT_FALSE(loaded);
    // Asked while the load runs, the text comes after it.
    EXPECT_EQ(b.plain(), QStringLiteral("Guten Tag"));
    // No separate wait for the load is needed: the text was answered after it, so its callback
    // must have run by now.
    EXPECT_TRUE(loaded);
    EXPECT_EQ(b.owner.completes, 1);
    EXPECT_TRUE(b.view.isFormatHtml());

    // An empty string keeps the document.
    b.wait([&](auto done) { b.view.loadHtmlText(QString(), done); });
    // The wait above also shows that the callback is called for an empty string, although no new
    // document is loaded.
    EXPECT_EQ(b.plain(), QStringLiteral("Guten Tag"));
}

namespace {

// Stands in for the desktop's browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name, so it has to stay a slot with this name and a
    // single URL argument.
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

TEST(ContentDisplayText, AWebAddressIsShownAsALinkThatOpensInTheBrowser)
{
    ProfileHome home;
    CContentDisplayText view(nullptr, false);
    view.resize(500, 300);
    view.show();
    Browser browser;
    // The handler is registered for the whole program and points at a local object, so it is
    // removed again before the test ends.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Set up before the first address is shown, so a request blocked during one of the loads below
    // is recorded as well.
    QSignalSpy blocked(WebGuard(), &CWebRequestGuard::blocked);
    const auto show = [&](const QString& address) {
        bool shown = false;
        view.loadUrl(address, [&] { shown = true; });
        // A real address puts the view into the loading state at once. An empty one starts no
        // load, yet the callback below still has to come.
        EXPECT_EQ(view.isLoadingHtml(), !address.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kWebWaitMs));
        EXPECT_FALSE(view.isLoadingHtml());
        EXPECT_TRUE(view.isFormatHtml());
    };
    const auto own = [&](const QString& code) {
        std::optional<QVariant> result;
        // The result comes back through a callback, and the event loop runs until it is there; a
        // script without a result still counts as answered.
        view.webView()->safePage()->runOwnScript(code, [&](const QVariant& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(QVariant());
    };
    // Gives the targets of the links in one string, which is empty when the page has none.
    const QString links = QStringLiteral("[...document.links].map(a => a.href).join(' ')");

    // Only addresses that leave the view become links; markup in an address stays text.
    struct Case
    {
        const char* address;
        bool link;
    };
    // The last case does two jobs: its i tags would become an element if the address were inserted
    // as markup, and it is the page the click below works on.
    for (const Case c : {Case{"file:///etc/passwd", false}, Case{"javascript:document.title='x'", false},
                         Case{"qvise-0tx:$*$\\\\srv\\a.$01", false}, Case{"mailto:anna@qorvel.example", true},
                         Case{"https://news.example/a?b=1&c=<i>x</i>", true}}) {
        const QString address = QString::fromUtf8(c.address);
        show(address);
        // The visible text must equal the address character for character, whether or not it
        // became a link.
        EXPECT_EQ(own(QStringLiteral("document.body.innerText")).toString(), address);
        EXPECT_EQ(!own(links).toString().isEmpty(), c.link) << c.address;
        EXPECT_EQ(own(QStringLiteral("document.getElementsByTagName('i').length")).toInt(), 0);
    }

    // A click opens the address in the browser, once; the view stays and asks the network for nothing.
    const QUrl page = view.webView()->url();
    // Five pixels in from the left edge stays on the first line of the link, where the middle of
    // its box could miss it if the address wraps.
    const QVariantList box = own(QStringLiteral("(() => { const r = document.links[0].getBoundingClientRect();"
                                                " return [r.x + 5, r.y + r.height / 2]; })()"))
                                 .toList();
    ASSERT_EQ(box.size(), 2);
    // The web view hands its input to an inner widget, its focus proxy. The click goes there, or
    // to the view itself if there is none.
    QWidget* input = view.webView()->focusProxy() ? view.webView()->focusProxy() : view.webView();
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(box[0].toInt(), box[1].toInt()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !browser.opened.isEmpty(); }, 5000));
    // Time for a second opening to arrive; without it the count of one below could pass too early.
    QTest::qWait(300);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl(QStringLiteral("https://news.example/a?b=1&c=<i>x</i>")));
    // The same page as before the click: the link was handed over and the view did not navigate.
    EXPECT_EQ(view.webView()->url(), page);
    // The message after the check is evaluated only when the check fails, so blocked.first() is
    // not called on an empty list.
    EXPECT_TRUE(blocked.isEmpty()) << blocked.first().first().toUrl().toString().toStdString();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // Without a browser on the computer the click says so, naming the address.
    CApplicationCommands::webSiteOpener() = [](const QUrl&) { return false; };
    QString told;
    // Queued before the click, because the message box opens as a result of it. The text is read
    // first, then Return closes the box.
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* box = window->findChild<CMessageBoxView*>())
            told = box->textView()->text();
        QTest::keyClick(window, Qt::Key_Return);
    });
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(box[0].toInt(), box[1].toInt()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 5000));
    EXPECT_TRUE(told.contains(QLatin1String("https://news.example/a"))) << told.toStdString();
    EXPECT_EQ(view.webView()->url(), page);
    // The opener is shared by the whole program, so the usual one is put back for the tests that
    // follow.
    CApplicationCommands::webSiteOpener() = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // A longer address is cut; an empty one keeps what the view shows.
    const QString longAddress = QStringLiteral("https://news.example/") + QString(3000, QLatin1Char('a'));
    show(longAddress);
    // The address has 21 + 3000 = 3021 characters. The view keeps the first 2048, which are the 21
    // of the start and 2027 times "a".
    EXPECT_EQ(own(QStringLiteral("document.body.innerText")).toString(), longAddress.left(2048));
    show(QString());
    // Still the cut address, so the empty one neither cleared nor reloaded the page.
    EXPECT_EQ(own(QStringLiteral("document.body.innerText")).toString(), longAddress.left(2048));
}

TEST(ContentDisplayText, ALongReceivedBodyComesWholeIntoThePage)
{
    ProfileHome home;
    CContentDisplayText view(nullptr, false);
    view.resize(500, 300);
    view.show();
    // The picture at the top answers when the test says so.
    std::function<void(QByteArray)> late;
    WebViewSource source;
    // Keeps the reply function instead of calling it, so the picture stays outstanding until the
    // test calls late.
    source.cid = [&late](const QString&, std::function<void(QByteArray)> reply) { late = std::move(reply); };
    view.webView()->safePage()->setSource(source);
    // Far taller than the view, with the first screens inside a wrapper and a table.
    QString html = QStringLiteral("<html><head><style>p { margin: 0 }</style></head><body bgcolor='#fffff0'>"
                                  "<p><img src='cid:late@x' width=20 height=20></p><div id='w'><table id='t'>");
    // Both places of %1 take the row's number. The escaped angle brackets must come through as
    // text, so a body put together from parts cannot have unescaped them on the way.
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<tr><td>Zeile %1 der Tabelle</td><td>&lt;%1&gt;</td></tr>").arg(i);
    html += QStringLiteral("</table><p>Mitte</p></div>");
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("<p>Absatz %1 mit etwas Text</p>").arg(i);
    html += QStringLiteral("<p id='end'>Ende</p></body></html>");

    const auto own = [&](const QString& code) {
        std::optional<QVariant> result;
        view.webView()->safePage()->runOwnScript(code, [&](const QVariant& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(QVariant());
    };
    // The expected text comes from the engine's own parser, through an element outside the
    // document, so quotes and added elements are written the same way on both sides. The HTML
    // travels inside a JSON array, which quotes it correctly for the script; [0] takes it out
    // again.
    const QString parsed = own(QStringLiteral("(() => { const e = document.createElement('html'); e.innerHTML = %1[0];"
                                              " return e.innerHTML; })()")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray{html}).toJson(QJsonDocument::Compact))))
                               .toString();
    // The source has id='end' in single quotes. Finding it in double quotes shows that the text
    // was parsed and written out again, and that its last paragraph is there.
    ASSERT_TRUE(parsed.contains(QLatin1String("id=\"end\"")));
    const auto load = [&] {
        bool shown = false;
        view.loadHtmlText(html, [&] { shown = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kWebWaitMs));
    };
    // Looks at the document as it stands, without going through getHtmlText, which has to deliver
    // the complete body. That is how the test can see a page that is still partial.
    const auto whole = [&] { return own(QStringLiteral("document.documentElement.innerHTML")).toString(); };

    // Read at once, while the picture is out: the body is whole.
    load();
    // The picture has not been answered at this point, so reading the body must not depend on it.
    std::optional<QString> read;
    view.getHtmlText([&](const QString& text) { read = text; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value(); }, 10000));
    EXPECT_EQ(*read, parsed);

    // Not read: the first screens are shown, and the rest follows by itself once the picture is in.
    late = nullptr;
    load();
    EXPECT_FALSE(whole().contains(QLatin1String("id=\"end\"")));
    // The stored reply was cleared before this load, so one that is set now belongs to the second
    // load and not to the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(late); }, 10000));
    // Empty bytes are enough: the rest of the body must follow even if there is no picture to
    // draw.
    late({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole().contains(QLatin1String("id=\"end\"")); }, 10000));
    // The body put together from its parts must equal the one parsed in a single piece, including
    // the table that was cut in the middle.
    EXPECT_EQ(whole(), parsed);
}

TEST(ContentDisplayText, InsertedStringsAndHeaders)
{
    Body b;
    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p>alt</p></body>"), done); });
    // The first string is markup and goes in as elements. The second has a "<" that starts no
    // complete tag, so it must arrive as text, escaped.
    b.wait([&](auto done) { b.view.insertString(QStringLiteral("<b>fett</b>"), done); });
    b.wait([&](auto done) { b.view.insertString(QStringLiteral("a<b"), done); });
    const QString html = b.html();
    // Checked without the closing tag, because the next string goes in at the caret and may end up
    // inside the bold element.
    EXPECT_TRUE(html.contains(QLatin1String("<b>fett"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QLatin1String("a&lt;b"))) << html.toStdString();

    // Loading again replaces the inserted strings, so each header is tested on the same fresh
    // body.
    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p>alt</p></body>"), done); });
    b.wait([&](auto done) { b.view.insertHeaderReply(QStringLiteral("<p>Von: Anna</p>"), done); });
    const QString reply = b.html();
    const qsizetype quote = reply.indexOf(QLatin1String("<blockquote id=\"pelquin_blockquote\""));
    ASSERT_GE(quote, 0) << reply.toStdString();
    // Three empty lines come before the quote, as room for the answer.
    EXPECT_EQ(reply.left(quote).count(QLatin1String("&nbsp;</div>")), 3);
    // The header stands inside the quote, directly before the old body.
    EXPECT_TRUE(reply.mid(quote).contains(QLatin1String("<p>Von: Anna</p><p>alt</p></blockquote>"))) << reply.toStdString();

    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p>alt</p></body>"), done); });
    b.wait([&](auto done) { b.view.insertHeaderForward(QStringLiteral("<p>Weiter</p>"), done); });
    // A forwarded body is wrapped in a div with the same id, not in a blockquote, and the header
    // again comes first.
    EXPECT_TRUE(b.html().contains(QLatin1String("<div id=\"pelquin_blockquote\"><p>Weiter</p><p>alt</p></div>")));
    EXPECT_FALSE(b.html().contains(QLatin1String("blockquote id")));

    // Outside editing mode nothing is inserted.
    b.view.setEditingMode(false);
    // The callback still has to come when nothing is inserted, or a caller waiting for it would
    // hang.
    b.wait([&](auto done) { b.view.insertString(QStringLiteral("<i>neu</i>"), done); });
    EXPECT_FALSE(b.html().contains(QLatin1String("<i>neu</i>")));
}

TEST(ContentDisplayText, TheCaretGoesBeforeTheTemplatesCursorElement)
{
    Body b;
    b.wait([&](auto done) {
        b.view.loadHtmlText(QStringLiteral("<!CURSOR TABLEDIV><html><body><p>vorher</p>"
                                           "<div id=\"TABLEDIV\">Zelle</div></body></html>"),
                            done);
    });
    // Returns whether the element was found; a missing answer fails the test and counts as not
    // found.
    const auto place = [&](const QString& id) {
        std::optional<bool> found;
        b.view.setHTMLCursor(id, [&found](bool f) { found = f; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return found.has_value(); }, 10000));
        return found.value_or(false);
    };
    // An unknown id is reported as not found and must not hinder the next call.
    EXPECT_FALSE(place(QStringLiteral("MISSING")));
    EXPECT_TRUE(place(QStringLiteral("TABLEDIV")));
    b.wait([&](auto done) { b.view.insertString(QStringLiteral("Caret"), done); });
    const QString html = b.html();
    const qsizetype caret = html.indexOf(QLatin1String("Caret"));
    // This also fails if the text was not inserted at all, since its position would then be -1.
    EXPECT_GT(caret, html.indexOf(QLatin1String("vorher</p>"))) << html.toStdString();
    // Typing at a place between blocks goes to the start of the next one: before the element's content.
    EXPECT_LT(caret, html.indexOf(QLatin1String("Zelle"))) << html.toStdString();
}

TEST(ContentDisplayText, PlainAndHtmlSwitchBothWays)
{
    Body b;
    // Plain text needs no wait: the format has changed when the call returns, as the next line
    // checks.
    b.view.loadPlainText(QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_FALSE(b.view.isFormatHtml());
    EXPECT_EQ(b.plain(), QStringLiteral("Zeile 1\nZeile 2"));
    // Switching to HTML and back must neither lose the line break nor add one; the text is
    // compared after each step.
    b.wait([&](auto done) { b.view.switchToHtmlText(done); });
    EXPECT_TRUE(b.view.isFormatHtml());
    EXPECT_EQ(b.plain(), QStringLiteral("Zeile 1\nZeile 2"));
    b.wait([&](auto done) { b.view.switchToPlainText(done); });
    EXPECT_FALSE(b.view.isFormatHtml());
    // Read straight from the text widget, to show that the switch really filled it.
    EXPECT_EQ(b.view.textView()->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
    // A Windows line end is one break, not two: "a\r\nb\nc" gives exactly two br elements.
    EXPECT_EQ(CContentDisplayText::convertPlain2Html(QStringLiteral("a\r\nb\nc")), QStringLiteral("a<br/>b<br/>c"));
}

TEST(ContentDisplayText, TabMovesTheFocusWhenTheOwnerSaysSo)
{
    Body b;
    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p id='t'>x</p></body>"), done); });
    b.view.webView()->setFocus();
    // Keys go to the web view's inner widget if it has one, as with mouse clicks.
    QWidget* keys = b.view.webView()->focusProxy() ? b.view.webView()->focusProxy() : b.view.webView();
    b.owner.movesFocus = true;
    QTest::keyClick(keys, Qt::Key_Tab);
    // That nothing was typed cannot be waited for, so the test gives the page a fixed time before
    // it looks for a tab character.
    QTest::qWait(300);
    EXPECT_FALSE(b.plain().contains(QLatin1Char('\t')));
    // The same key with the opposite answer. It also proves that keys reach the page, without
    // which the check before would mean little.
    b.owner.movesFocus = false;
    QTest::keyClick(keys, Qt::Key_Tab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.plain().contains(QLatin1Char('\t')); }, 5000));
}

TEST(ContentDisplayText, DroppedFilesAndPictures)
{
    Body b;
    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p>x</p></body>"), done); });
    // Sends the events the way a real drag does, entering first and then dropping, and returns
    // whether the drop was accepted.
    const auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.view.webView(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b.view.webView(), &event);
        return event.isAccepted();
    };
    QMimeData files;
    // The space in the first name shows that the owner gets plain paths and not URL-encoded ones.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/c.txt"))});
    EXPECT_TRUE(drop(&files));
    ASSERT_EQ(b.owner.drops.size(), 1);
    EXPECT_EQ(b.owner.drops[0], (QStringList{QStringLiteral("/tmp/a b.pdf"), QStringLiteral("/tmp/c.txt")}));

    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QMimeData picture;
    picture.setImageData(red);
    // Image data has no name, so the text dragged along with it supplies one: the file handed to
    // the owner ends in /Logo.JPG.
    picture.setText(QStringLiteral("https://example.org/pics/Logo.JPG"));
    EXPECT_TRUE(drop(&picture));
    ASSERT_EQ(b.owner.drops.size(), 2);
    ASSERT_EQ(b.owner.drops[1].size(), 1);
    EXPECT_TRUE(b.owner.drops[1][0].endsWith(QLatin1String("/Logo.JPG")));
    // The path must lead to a file that can be read as a picture, so the view has written the
    // pixels to disk before telling its owner.
    EXPECT_FALSE(QImage(b.owner.drops[1][0]).isNull());

    // A picture of the editor itself is not a new attachment.
    picture.setText(QStringLiteral("qvfile:///home/anna/Logo.png"));
    // Whether the drop is accepted does not matter here; the owner must not hear of it, so the
    // count stays at two.
    drop(&picture);
    EXPECT_EQ(b.owner.drops.size(), 2);
}

TEST(ContentDisplayText, NameOfADroppedPicture)
{
    struct Case
    {
        const char* dragged;
        const char* name;
    };
    // A known picture extension keeps the name, in its own case and without the query: p.jpeg?x=1
    // gives p.jpeg. An extension that is not accepted, none at all, a bare extension or an empty
    // text gives "image-" and the number. With -7 that is image--7.png, a dash followed by the
    // minus sign.
    for (const Case c : {Case{"https://example.org/a/Photo.JPG", "Photo.JPG"}, Case{"/home/anna/scan.tiff", "scan.tiff"},
                         Case{"https://example.org/a/p.jpeg?x=1", "p.jpeg"}, Case{"https://example.org/a/pic.webp", "image--7.png"},
                         Case{"https://example.org/a/pic.abcde", "image--7.png"}, Case{"https://example.org/a/README", "image--7.png"},
                         Case{".png", "image--7.png"}, Case{"", "image--7.png"}})
        EXPECT_EQ(CContentEditorWebView::dropPictureFileName(QString::fromUtf8(c.dragged), -7), QString::fromUtf8(c.name))
            << c.dragged;
}

namespace {

// The item's side of the collector: records what would be attached and rewrites the editor's pictures.
struct RecordingHost : IContentImageHost
{
    // Has to be set before collecting starts, because setElementSource writes through it.
    CContentEditorWebView* view = nullptr;
    QStringList added;  // "<name> <cid>"
    QList<QByteArray> pasted;
    int ids = 0;
    QTemporaryDir folder;
    // Neither this nor the next lookup finds anything, so the collector treats the pictures as new
    // to the message.
    std::optional<Existing> attachmentForContentId(const QString&) override { return std::nullopt; }
    std::optional<Existing> firstAttachmentEntry(const QString&) override { return std::nullopt; }
    // A missing file gives no size rather than zero, which keeps it apart from an empty file.
    std::optional<int64_t> fileSize(const QString& path) override
    {
        const QFileInfo info(path);
        return info.exists() ? std::optional<int64_t>(info.size()) : std::nullopt;
    }
    // Counts up from zero in the order the ids are asked for, so the test can tell which picture
    // got which id.
    QString newContentId() override { return QStringLiteral("cid:pic%1@test").arg(ids++); }
    // The bytes are kept before the name is built, so the first file is image1.png. The file is
    // closed on return and lasts as long as the host, whose folder holds it.
    QString savePastedImage(const QByteArray& bytes) override
    {
        pasted << bytes;
        const QString path = folder.filePath(QStringLiteral("image%1.png").arg(pasted.size()));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Passed on to the real editor, so the test can check the rewritten addresses in the body's
    // HTML.
    void setElementSource(int element, const QString& cid) override { view->setImageSource(element, cid); }
    void keepAttachment(const QString&) override {}
    // Returning true tells the collector that the attachment was taken. The name and id are
    // recorded without the path, which differs from run to run.
    bool addAttachment(const QString& path, const QString& cid, const QString& name) override
    {
        Q_UNUSED(path);
        added << name + QLatin1Char(' ') + cid;
        return true;
    }
};

}  // namespace

TEST(ContentDisplayText, PastedAndInsertedPicturesBecomeContentIdAttachments)
{
    Body b;
    QTemporaryDir dir;
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    // The same file name in another folder, so the two pictures clash by name but not by path.
    const QString otherLogo = dir.filePath(QStringLiteral("b/logo.png"));
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Another picture of the same name: the collector takes name and size for the same file.
    ASSERT_TRUE(red.save(logo) && red.scaled(6, 6).save(otherLogo));
    // The encoded picture is kept in memory, both to build the data address and to compare it with
    // what the collector saves.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    red.save(&out, "PNG");

    b.wait([&](auto done) { b.view.loadHtmlText(QStringLiteral("<body><p>Hallo</p></body>"), done); });
    b.wait([&](auto done) { b.view.insertImage(logo, done); });
    b.wait([&](auto done) { b.view.insertImage(otherLogo, done); });
    // A pasted picture arrives in the page as a data address.
    b.wait([&](auto done) {
        b.view.insertHtml(QStringLiteral("<img src='data:image/png;base64,%1'>").arg(QString::fromLatin1(png.toBase64())), done);
    });

    RecordingHost host;
    host.view = b.view.webView();
    std::optional<bool> collected;
    b.view.webView()->collectImages(host, [&](bool ok) { collected = ok; });
    // Collecting needs answers from the page, so it ends in a callback; the host has to live until
    // then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return collected.has_value(); }, 10000));
    EXPECT_TRUE(*collected);
    ASSERT_EQ(host.added.size(), 3) << host.added.join(u'|').toStdString();
    EXPECT_EQ(host.added[0], QStringLiteral("logo.png cid:pic0@test"));
    // The second logo.png gets a number before its extension, so the two attachments can be told
    // apart.
    EXPECT_EQ(host.added[1], QStringLiteral("logo(0).png cid:pic1@test"));
    // One picture is saved as pasted, the one with the data address; the two inserted from files
    // are already on disk.
    ASSERT_EQ(host.pasted.size(), 1);
    // Byte for byte the same, so the picture was decoded from the address and not encoded anew.
    EXPECT_EQ(host.pasted[0], png);
    const QString html = b.html();
    // The three pictures in the body must carry the ids given to the host, or a recipient would
    // see none of them.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(html.contains(QStringLiteral("src=\"cid:pic%1@test\"").arg(i))) << html.toStdString();
    // Neither local file addresses nor embedded data may remain in a body that is to be sent.
    EXPECT_FALSE(html.contains(QLatin1String("qvfile:")));
    EXPECT_FALSE(html.contains(QLatin1String("data:")));
}

TEST(ContentDisplayText, SpellingChoicesAreKeptForTheNextEditor)
{
    ProfileHome home;
    {
        // The inner block ends this editor's life before the settings are read and before the next
        // editor is created.
        CContentEditorWebView first(true);
        first.setContinuousSpellCheckingEnabled(false);
        first.setAutomaticSpellingCorrectionEnabled(true);
    }
    // Each default is the opposite of the expected value, so a setting that was never written
    // fails the check. Word replacement has no call of its own above, but it must have been stored
    // as 0 as well.
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SplUnderline", 1), 0);
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SplWordReplacement", 1), 0);
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SplAutoCorrect", 0), 1);
    // The next editor starts with them (and writes them back unchanged).
    CContentEditorWebView next(true);
    // Read again after the second editor was built, to show that creating an editor does not reset
    // the stored choices.
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SplUnderline", 1), 0);
    EXPECT_EQ(GetProfileInt32("MessageEditor\\Settings", "SplAutoCorrect", 0), 1);
}

TEST(ContentDisplayText, SelectedMarkupLosesTheWhiteBackground)
{
    Body b;
    b.wait([&](auto done) {
        b.view.loadHtmlText(QStringLiteral("<body><p id='s'><span style=\"background-color: rgb(255, 255, 255);\">wei\u00DF</span>"
                                           " <b>fett</b></p></body>"),
                            done);
    });
    // Without a selection the answer is an empty string, and it still comes.
    EXPECT_TRUE(b.read(&CContentDisplayText::getSelectedTextHtml).isEmpty());
    bool selected = false;
    // Selects the whole paragraph by script. The final "true" gives the script a simple result to
    // hand back, and the callback shows that the selection is in place.
    b.view.webView()->safePage()->runOwnScript(
        QStringLiteral("const r = document.createRange(); r.selectNodeContents(document.getElementById('s'));"
                       "getSelection().removeAllRanges(); getSelection().addRange(r); true"),
        [&](const QVariant&) { selected = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected; }, 5000));
    const QString html = b.read(&CContentDisplayText::getSelectedTextHtml);
    EXPECT_TRUE(html.contains(QLatin1String("<b>fett</b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("wei\u00DF")));
    // The white background is taken out of the copied markup, while the text and the other
    // formatting stay.
    EXPECT_FALSE(html.contains(QLatin1String("background-color: rgb(255, 255, 255);"))) << html.toStdString();
    EXPECT_EQ(b.read(&CContentDisplayText::getSelectedTextPlain), QStringLiteral("wei\u00DF fett"));
}

#include "test_content_display_text.moc"

namespace {

// A web server on this machine that answers every request with a 50-pixel picture and counts them.
struct PictureServer
{
    QTcpServer server;
    int requests = 0;

    PictureServer()
    {
        // Listening without a port lets the system choose a free one, which url() then reads, so
        // test runs cannot collide on a fixed port.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The answer goes out once the blank line that ends the request's header is
                    // there.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Counted before the answer is sent, so a picture the page shows has already
                    // been counted.
                    ++requests;
                    QImage image(50, 50, QImage::Format_RGB32);
                    image.fill(Qt::green);
                    QByteArray png;
                    QBuffer out(&png);
                    out.open(QIODevice::WriteOnly);
                    image.save(&out, "PNG");
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    // One answer for each connection: closing is done after the pending bytes are
                    // written, and the socket then deletes itself.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/logo.png").arg(server.serverPort()); }
};

}  // namespace

TEST(ContentDisplayText, RemotePicturesShowOnlyWhenTheReaderAsksForThisBody)
{
    ProfileHome home;
    PictureServer remote;
    CContentDisplayText view(nullptr, false);
    view.resize(600, 300);
    view.show();
    const auto load = [&](const QString& html) {
        bool shown = false;
        view.loadHtmlText(html, [&] { shown = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kWebWaitMs));
    };
    // Gives the natural widths of the pictures, for example "50" when the picture is loaded and
    // "0" when it was held back. The script returns an empty text until the pictures are complete,
    // and that makes the wait ask again. A body without pictures would therefore run into the
    // timeout.
    const auto widths = [&] {
        QString result;
        (void)QTest::qWaitFor([&] {
            // A new variable for each attempt, so an earlier answer is not taken for the current
            // one.
            std::optional<QVariant> r;
            view.webView()->safePage()->runOwnScript(
                QStringLiteral("[...document.images].every(i => i.complete) ? "
                               "[...document.images].map(i => i.naturalWidth).join(',') : ''"),
                [&](const QVariant& v) { r = v; });
            (void)QTest::qWaitFor([&] { return r.has_value(); }, 10000);
            result = r.value_or(QVariant()).toString();
            return !result.isEmpty();
        }, 10000);
        return result;
    };
    const QString mail = QStringLiteral("<html><body><p>Our news</p><img src=\"%1\"></body></html>").arg(remote.url());

    // The picture is held back and a line says so, with the button that shows it.
    load(mail);
    // The line must already be there when the load reports that it is done.
    ASSERT_TRUE(view.remotePicturesHint()->isVisible());
    EXPECT_EQ(widths(), QStringLiteral("0"));
    // The zero width alone could also come from a failed load; the server's count shows that
    // nothing was asked for.
    EXPECT_EQ(remote.requests, 0);
    QDir().mkpath(qorvelArtefactDir());
    view.grab().save(qorvelArtefactDir() + QStringLiteral("/reading_pane_remote_pictures_held.png"));

    // Asked for, it is fetched and drawn, and the line goes.
    QTest::mouseClick(view.showPicturesButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return remote.requests > 0; }, kWebWaitMs));
    // The body is not loaded again by the test: the button alone brings the picture in, at its
    // full width of 50.
    EXPECT_EQ(widths(), QStringLiteral("50"));
    EXPECT_FALSE(view.remotePicturesHint()->isVisible());
    // A loaded picture is not yet a painted one, so the test waits until a point inside it, below
    // the first line of text, turns green.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.webView()->grab().toImage().pixelColor(30, 60) == QColor(Qt::green); }, 5000));
    view.grab().save(qorvelArtefactDir() + QStringLiteral("/reading_pane_remote_pictures_shown.png"));

    // The next body starts held back again. (A picture the engine already holds in its memory would
    // show without a request, so this one asks for another.)
    const int asked = remote.requests;
    // Set up before the load, so the request held back for this body cannot be missed.
    QSignalSpy blocked(WebGuard(), &CWebRequestGuard::blocked);
    load(QStringLiteral("<html><body><p>More news</p><img src=\"%1?next\"></body></html>").arg(remote.url()));
    EXPECT_TRUE(view.remotePicturesHint()->isVisible());
    EXPECT_EQ(widths(), QStringLiteral("0"));
    // Waiting for the block first shows that the page did try to fetch the picture; the unchanged
    // count below then means that the try was stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !blocked.isEmpty(); }, 5000));
    EXPECT_EQ(remote.requests, asked);

    // A body without such pictures shows no line.
    load(QStringLiteral("<html><body><p>Plain words, http://x.example/ as text</p></body></html>"));
    // An address that stands in the text is no picture, so it must not bring up the line.
    EXPECT_FALSE(view.remotePicturesHint()->isVisible());
}

// A view's owners stop it before each new body. The first body of a new view waits for the view's own
// document: a body that came a few milliseconds after a cleared one never showed (the stop ended that
// load with no news), and one that came a little later showed empty (the stop failed the load).
TEST(ContentDisplayText, ABodyThatComesWhileTheViewsDocumentLoadsIsShown)
{
    ProfileHome home;
    // The three delays hit different moments of the view's own first load. Each pass uses a new
    // view, since a view goes through that load once.
    for (const int afterMs : {0, 10, 40}) {
        SCOPED_TRACE(afterMs);
        CContentDisplayText view{nullptr, false};
        view.resize(500, 300);
        view.show();
        // The clearing that owners do before a new body; the empty callback means nobody waits for
        // it.
        view.clearBody({});
        // With zero the event loop does not run between the two calls, which a wait of zero
        // milliseconds would not guarantee.
        if (afterMs)
            QTest::qWait(afterMs);
        bool shown = false;
        view.loadHtmlText(QStringLiteral("<p>Die Preise f\u00fcr 2027</p>"), [&] { shown = true; });
        // Recorded as a failure without leaving the test, so the remaining delays are still tried;
        // the text is not read, because there is none to wait for.
        if (!QTest::qWaitFor([&] { return shown; }, kWebWaitMs)) {
            ADD_FAILURE() << "the body never came";
            continue;
        }
        std::optional<QString> text;
        view.getPlainText([&text](const QString& t) { text = t; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, kWebWaitMs));
        // The callback alone is not enough, as a body can be reported and still be empty, so the
        // text itself is compared.
        EXPECT_EQ(text->toStdString(), "Die Preise f\u00fcr 2027");
    }
}
