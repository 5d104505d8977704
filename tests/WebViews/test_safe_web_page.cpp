// Received HTML in a web view: "cid:" pictures come from the view's own source, page scripts never
// run, nothing is fetched from the network, link schemes become one action each, and "qvise-0tx:"
// serves the shown item's server files through the session's worker and nothing else.
#include "Client/AccountFixture.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "WebViews/WebWait.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

#include <signal.h>

namespace {

// A 50-pixel square of one colour in the picture format.
QByteArray picture(QColor colour, const char* format = "PNG")
{
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, format);
    return bytes;
}

struct ShownPage
{
    CSafeWebPage page{ViewRole::Display};
    QWebEngineView view;

    ShownPage()
    {
        view.setPage(&page);
        view.resize(400, 300);
        view.show();
    }
    ~ShownPage() { view.setPage(nullptr); }

    bool show(const QByteArray& html)
    {
        QSignalSpy done(&page, &CSafeWebPage::shown);
        page.showHtml(html);
        return done.wait(20000) && done.first().first().toBool();
    }
    QVariant own(const QString& code, int waitMs = 10000)
    {
        QVariant result;
        bool ran = false;
        page.runOwnScript(code, [&](const QVariant& r) {
            result = r;
            ran = true;
        });
        if (!QTest::qWaitFor([&] { return ran; }, waitMs))
            ADD_FAILURE() << "the script did not answer";
        return result;
    }
    // The widths of the page's pictures once every one has loaded or failed.
    QString pictureWidths()
    {
        const QString code = QStringLiteral("[...document.images].every(i => i.complete) ? "
                                            "[...document.images].map(i => i.naturalWidth).join(',') : ''");
        QString widths;
        (void)QTest::qWaitFor([&] { return !(widths = own(code).toString()).isEmpty(); }, 10000);
        return widths;
    }
};

}  // namespace

TEST(SafeWebPage, CidPicturesShowAndPageScriptsAndRemoteLoadsDoNot)
{
    ShownPage p;
    QStringList asked;
    WebViewSource source;
    source.cid = [&asked](const QString& url, std::function<void(QByteArray)> reply) {
        asked << url;
        // One answer comes later, as a server read would.
        if (url == QLatin1String("cid:red@x"))
            QTimer::singleShot(50, [reply] { reply(picture(Qt::red)); });
        else
            reply(url == QLatin1String("cid:blue@x") ? picture(Qt::blue, "TIFF") : QByteArray());
    };
    p.page.setSource(source);
    QSignalSpy blocked(WebGuard(), &CWebRequestGuard::blocked);
    ASSERT_TRUE(p.show(QByteArrayLiteral(
        "<html><body style='margin:0'><img src='cid:red@x' style='display:block'>"
        "<img src='cid:blue@x' style='display:block'><img src='http://remote.example/track.png'>"
        "<script>document.title = 'script ran';</script>"
        "<img src='x' onerror=\"document.title = 'handler ran'\"></body></html>")));

    EXPECT_EQ(p.pictureWidths(), QStringLiteral("50,50,0,0"));
    EXPECT_TRUE(asked.contains(QStringLiteral("cid:red@x")));
    EXPECT_EQ(p.own(QStringLiteral("document.title")).toString(), QString());
    EXPECT_TRUE(p.page.title().isEmpty() || !p.page.title().contains(QLatin1String("ran")));
    (void)QTest::qWaitFor([&] { return !blocked.isEmpty(); }, 2000);
    ASSERT_FALSE(blocked.isEmpty());
    EXPECT_EQ(blocked.first().first().toUrl(), QUrl(QStringLiteral("http://remote.example/track.png")));

    // The pictures are drawn: red above blue (the TIFF was answered as a picture the engine shows).
    QImage shot;
    (void)QTest::qWaitFor([&] {
        shot = p.view.grab().toImage();
        return shot.width() > 60 && shot.pixelColor(25, 25) == QColor(Qt::red);
    }, 5000);
    ASSERT_GT(shot.width(), 60);
    EXPECT_EQ(shot.pixelColor(25, 25), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(25, 75), QColor(Qt::blue));
}

TEST(SafeWebPage, LinkSchemesReachOneHandlerOnceAndThePageStays)
{
    ShownPage p;
    ASSERT_TRUE(p.show(QByteArrayLiteral("<p><a id='m' href='mailto:anna%40qorvel.example?subject=Gr%C3%BC%C3%9Fe'>mail</a></p>"
                                         "<p><a id='s' href='sms:0171%20555'>sms</a></p><p><a id='f' href='FAX:0301234'>fax</a></p>"
                                         "<p><a id='p' href='phone:+4930'>phone</a></p><p id='here'>stays</p>")));
    const QUrl shown = p.page.url();
    QSignalSpy actions(&p.page, &CSafeWebPage::linkActivated);
    for (const char* id : {"m", "s", "f", "p"}) {
        const int before = actions.count();
        // A real click: the engine starts no link of these schemes without a user's gesture.
        const QVariantList box = p.own(QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                      ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                                           .arg(QLatin1String(id)))
                                     .toList();
        ASSERT_EQ(box.size(), 2);
        QWidget* input = p.view.focusProxy() ? p.view.focusProxy() : &p.view;
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(box[0].toInt(), box[1].toInt()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return actions.count() > before; }, 5000)) << id;
    }
    QTest::qWait(200);
    ASSERT_EQ(actions.count(), 4);
    const auto action = [&](int i) { return actions.at(i).first().value<LinkAction>(); };
    EXPECT_EQ(action(0), (LinkAction{LinkAction::Message, 1, QStringLiteral("anna@qorvel.example?subject=Gr\u00FC\u00DFe")}));
    EXPECT_EQ(action(1), (LinkAction{LinkAction::Message, 4, QStringLiteral("0171 555")}));
    EXPECT_EQ(action(2), (LinkAction{LinkAction::Message, 2, QStringLiteral("0301234")}));
    EXPECT_EQ(action(3), (LinkAction{LinkAction::Call, 0, QStringLiteral("+4930")}));
    EXPECT_EQ(p.page.url(), shown);
    EXPECT_EQ(p.own(QStringLiteral("document.getElementById('here').textContent")).toString(), QStringLiteral("stays"));
}

TEST(SafeWebPage, ServerFilesOfTheShownItemOnlyAndNoLocalFilesInADisplayView)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Bilder");
    const auto shown = DevMailFixture::storeMail(s.store(), folder, mail);
    const auto other = DevMailFixture::storeMail(s.store(), folder, mail);
    ASSERT_TRUE(shown && other);
    for (const auto& item : {shown->item, other->item}) {
        QFile f(s.store().localPath(item + QStringLiteral(".$01")).value_or(QString()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(picture(Qt::green));
    }
    QTemporaryFile local;
    ASSERT_TRUE(local.open());
    local.write(picture(Qt::green));
    local.close();

    CSessionWorker worker;
    worker.setSession(&s.account);
    ShownPage p;
    WebViewSource source;
    source.itemStem = shown->item;
    source.worker = &worker;
    p.page.setSource(source);
    p.page.allowLocalFile(local.fileName());
    const auto src = [](const QString& path) { return QStringLiteral("qvise-0tx:$*$") + path + QStringLiteral(".$01"); };
    // A sender without a picture (no contact engine runs here) gets the 32-point placeholder.
    ASSERT_TRUE(p.show(QStringLiteral("<img src='%1'><img src='%2'><img src='qvfile://%3'>"
                                      "<img src='qvasync:AddressImage?email=bernd%40qorvel.example'>")
                           .arg(src(shown->item).toHtmlEscaped(), src(other->item).toHtmlEscaped(), local.fileName())
                           .toUtf8()));
    EXPECT_EQ(p.pictureWidths(), QStringLiteral("50,0,0,32"));
}

TEST(SafeWebPage, ResourcePicturesOfWindowsClients)
{
    ShownPage p;
    // Only rows 19 of the GIF table and 18 of the PNG table name pictures; the prefixes are compared
    // with their case (the engine itself writes scheme and host in small letters).
    ASSERT_TRUE(p.show(QByteArrayLiteral("<img src='res://qvwin32.exe/GIF/GIF19'><img src='res://qvwin32.exe/PNG/PNG18'>"
                                         "<img src='res://qvwin32.exe/PNG/PNG19'><img src='res://qvwin32.exe/gif/gif19'>"
                                         "<img src='res://qvwin32.exe/GIF/GIF21'>")));
    EXPECT_EQ(p.pictureWidths(), QStringLiteral("600,150,0,0,0"));
}

// A body whose rest has more nodes than one call takes as arguments (130,000 elements in the body and
// in a wrapper) still goes in whole, to its last element, in the order it was written.
TEST(SafeWebPage, ABodyOfVeryManyNodesGoesInWhole)
{
    ShownPage p;
    QByteArray many;
    for (int i = 0; i < 130000; ++i)
        many += "<i></i>";
    const QByteArray html = "<html><body><p>First words</p><div id=\"wrap\">" + many + "<b id=\"inner\">x</b></div>" + many +
                            "<p id=\"end\">The end</p></body></html>";
    // Generous waits: the engine takes its time over so many nodes on a loaded machine.
    QSignalSpy done(&p.page, &CSafeWebPage::shown);
    p.page.showHtml(html);
    ASSERT_TRUE(done.wait(120000) && done.first().first().toBool());
    QVariantList seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen = p.own(QStringLiteral(
                             "(() => { const end = document.getElementById('end');"
                             "  if (!end || document.body.lastElementChild !== end) return [];"
                             "  return [document.querySelectorAll('body > i').length, document.querySelectorAll('#wrap > i').length,"
                             "          document.getElementById('wrap').lastElementChild.id, end.textContent]; })()"),
                         120000)
                       .toList();
            return !seen.isEmpty();
        },
        120000));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].toInt(), 130000);
    EXPECT_EQ(seen[1].toInt(), 130000);
    EXPECT_EQ(seen[2].toString(), QStringLiteral("inner"));
    EXPECT_EQ(seen[3].toString(), QStringLiteral("The end"));
}

// A renderer process can end under a page (the system short of memory, a body that crashes it). A
// script it did not answer is answered empty, so that nothing waits for good, and the next body
// loads the page anew.
TEST(SafeWebPage, AfterItsRendererEndedTheViewShowsTheNextBody)
{
    ShownPage p;
    ASSERT_TRUE(p.show("<p>first</p>"));
    QSignalSpy ended(&p.page, &QWebEnginePage::renderProcessTerminated);
    std::optional<QVariant> answer;
    p.page.runOwnScript(QStringLiteral("for (;;) {}"), [&answer](const QVariant& result) { answer = result; });
    ASSERT_EQ(::kill(pid_t(p.page.renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(kWebWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_FALSE(answer->isValid());
    EXPECT_FALSE(p.own(QStringLiteral("1")).isValid());

    ASSERT_TRUE(p.show("<p>second</p>"));
    EXPECT_EQ(p.own(QStringLiteral("document.body.innerText")).toString(), QStringLiteral("second"));
}
