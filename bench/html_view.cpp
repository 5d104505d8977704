// An HTML mail of 200 KB with five inline pictures of 200 KB each, on the development server (in this
// process): from "show this item" until the web view has painted the body with all its pictures (a
// grab of the view in which every picture in sight is drawn, after the page has loaded all five),
// against the floor of reading the same bytes over the protocol (the body property and the five
// attachments through the file stream) in the same run. Each round shows another stored copy of the
// mail, so that no picture comes from the engine's memory cache; the view and its web process stay,
// as the reading pane's do.
//
//   bench_html_view [rounds, default 5]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "BenchWeb.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "DevServer/DevServer.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;
constexpr int kPictures = 5;

// The view's page; the probe in our own script world reports through the console, so that nothing
// polls the page from outside while it works.
class BenchPage : public CSafeWebPage
{
public:
    using CSafeWebPage::CSafeWebPage;
    std::function<void(const QString&)> onMessage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        if (onMessage)
            onMessage(message);
    }
};

// Whether every rectangle (x, y, width, height) holds a drawn picture: the noise pictures are
// nowhere near the page's white.
bool picturesDrawn(const QImage& shot, const QVariantList& rects)
{
    for (const QVariant& r : rects) {
        const QVariantList rect = r.toList();
        if (rect.size() != 4)
            return false;
        const QRect area(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
        int coloured = 0;
        for (int k = 1; k <= 4; ++k) {
            const QPoint p(area.left() + area.width() * k / 5, area.top() + area.height() * k / 5);
            if (shot.rect().contains(p) && shot.pixelColor(p) != QColor(Qt::white))
                ++coloured;
        }
        if (coloured < 3)
            return false;
    }
    return true;
}

// A PNG of about 200 KB: noise does not compress.
QByteArray noisePicture(int seed)
{
    QImage image(256, 256, QImage::Format_RGB32);
    QRandomGenerator random(uint32_t(seed + 1));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

DevMail benchMail(int round, const std::vector<QByteArray>& pictures)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Bilder %1").arg(round);
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < kPictures; ++i)
        html += QStringLiteral("<p><img src='cid:pic%1.%2@bench' width=256 height=256></p>").arg(i).arg(round);
    while (html.size() < 200'000)
        html += QStringLiteral("<p>Sehr geehrte Damen und Herren, anbei die Bilder der Besprechung vom Montag. "
                               "Mit freundlichen Gr\u00FC\u00DFen, Anna Berger</p>");
    html += QStringLiteral("</body></html>");
    mail.html = html;
    mail.htmlCharset = QStringLiteral("utf-8");
    for (int i = 0; i < kPictures; ++i)
        mail.attachments.append(DevMailAttachment{QStringLiteral("pic%1.png").arg(i),
                                                  QStringLiteral("cid:pic%1.%2@bench").arg(i).arg(round), pictures[size_t(i)]});
    return mail;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::WebProcess web;
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    bench::Server benchServer;
    if (!benchServer.start())
        return 1;
    DevServer& server = benchServer.server;
    QString error;
    CAccount account;
    if (!bench::logon(account, benchServer))
        return 1;
    DevStore& store = server.store();
    const QString folder = store.userFolder(kUserId) + QStringLiteral("bench");
    store.makeFolder(folder);
    std::vector<QByteArray> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(noisePicture(i));
    std::vector<QString> items;
    for (int r = 0; r <= rounds; ++r) {
        const auto stored = DevMailFixture::storeMail(store, folder, benchMail(r, pictures), &error);
        if (!stored) {
            std::fprintf(stderr, "cannot store the mail: %s\n", qPrintable(error));
            return 1;
        }
        items.push_back(stored->item);
    }
    const std::shared_ptr<CApiAccount> api = account.getApiAccount();

    CSessionWorker worker;
    worker.setSession(&account);
    BenchPage page(ViewRole::Display);
    QWebEngineView view;
    view.setPage(&page);
    view.resize(1000, 800);
    view.show();

    std::vector<double> floorMs, viewMs, loadMs, completeMs;
    qsizetype bytes = 0;
    // What a round keeps between its steps.
    double floor = 0, atLoad = 0, atComplete = 0, shown = 0;
    Clock::time_point start;
    bool loaded = false;
    QMetaObject::Connection connection;
    std::optional<QVariantList> visible;
    bool laidOut = false;
    // The program waits in its event loop, as the client does, without spinning on a core the web
    // process needs.
    bench::Script script;
    // Round 0 warms the web process up and is not counted.
    for (int r = 0; r <= rounds; ++r) {
        const QString item = items[size_t(r)];
        script.then([&, r, item] {
            start = Clock::now();
            bytes = ReadServedProperty(api->getApiHandle().get(), item, 1).size();
            for (int i = 0; i < kPictures; ++i)
                bytes += ReadCidResource(api, item, nullptr, QStringLiteral("cid:pic%1.%2@bench").arg(i).arg(r)).size();
            floor = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

            start = Clock::now();
            WebViewSource source;
            source.itemStem = item;
            source.worker = &worker;
            source.cid = [&worker, api, item](const QString& url, std::function<void(QByteArray)> reply) {
                worker.run<QByteArray>(1, [api, item, url](CAccount&) { return ReadCidResource(api, item, nullptr, url); },
                                       [reply](QByteArray b) { reply(b); }, [reply] { reply({}); });
            };
            page.setSource(source);
            loaded = false;
            connection = QObject::connect(&page, &CSafeWebPage::shown, [&loaded] { loaded = true; });
            worker.run<QByteArray>(
                1, [api, item](CAccount&) { return ReadServedProperty(api->getApiHandle().get(), item, 1); },
                [&page](QByteArray html) { page.showHtml(html); });
        });
        script.waitFor([&] { return loaded; }, "the page did not load");
        script.then([&, r] {
            QObject::disconnect(connection);
            atLoad = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // The probe in the page looks again at every picture's load and every change of the document
            // (timers of our script world do not run while page scripts are off) and reports once, with
            // the places of the pictures that lie in the view.
            visible.reset();
            const QString tag = QStringLiteral("qvbench %1 ").arg(r);
            page.onMessage = [&visible, tag](const QString& message) {
                if (message.startsWith(tag))
                    visible = QJsonDocument::fromJson(message.mid(tag.size()).toUtf8()).toVariant().toList();
            };
            page.runOwnScript(QStringLiteral("(() => { const observer = new MutationObserver(() => look()); const look = () => {"
                                             " const images = [...document.images];"
                                             " if (images.length != %1 || !images.every(i => i.complete && i.naturalWidth == 256)) return;"
                                             " observer.disconnect();"
                                             " document.removeEventListener('load', look, true); document.removeEventListener('error', look, true);"
                                             " const rects = images.map(i => i.getBoundingClientRect())"
                                             "   .filter(b => b.bottom > 0 && b.top < innerHeight && b.right > 0 && b.left < innerWidth)"
                                             "   .map(b => [b.left, b.top, b.width, b.height].map(Math.round));"
                                             " console.info('%2' + JSON.stringify(rects)); };"
                                             " observer.observe(document, {childList: true, subtree: true});"
                                             " document.addEventListener('load', look, true); document.addEventListener('error', look, true);"
                                             " look(); })()")
                                  .arg(kPictures)
                                  .arg(tag));
        });
        script.waitFor([&] { return visible.has_value(); }, "the pictures did not load");
        script.then([&] { atComplete = std::chrono::duration<double, std::milli>(Clock::now() - start).count(); });
        // The first paint with every picture: a grab of the view in which each picture in sight is drawn.
        script.waitFor([&] { return picturesDrawn(view.grab().toImage(), *visible); }, "the pictures were not drawn");
        script.then([&] {
            shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        });
        // The next round starts on a quiet view, as when the reader moves on: whatever the view does
        // after the first paint is over.
        script.pause(500);
        script.then([&] {
            laidOut = false;
            page.runOwnScript(QStringLiteral("document.documentElement.scrollHeight"),
                              [&laidOut](const QVariant&) { laidOut = true; });
        });
        script.waitFor([&] { return laidOut; }, "the page did not answer after the pause");
        script.then([&, r] {
            if (r == 0)
                return;
            floorMs.push_back(floor);
            loadMs.push_back(atLoad);
            completeMs.push_back(atComplete);
            viewMs.push_back(shown);
        });
    }
    script.then([&] {
        std::vector<double> added;
        for (size_t i = 0; i < viewMs.size(); ++i)
            added.push_back(viewMs[i] - floorMs[i]);
        std::printf("HTML mail of 200 KB with %d inline pictures (%.1f MB in all), %d rounds after a warm-up\n", kPictures,
                    double(bytes) / 1e6, rounds);
        std::printf("  protocol floor (body and pictures through the stream): %s ms (min / median / max)\n",
                    bench::spreadText(floorMs, "%.1f").c_str());
        std::printf("  show to the body shown (its first screens in the page): %s ms\n", bench::spreadText(loadMs, "%.1f").c_str());
        std::printf("  show to every picture loaded in the page:               %s ms\n", bench::spreadText(completeMs, "%.1f").c_str());
        std::printf("  show to first paint with all pictures:                  %s ms\n", bench::spreadText(viewMs, "%.1f").c_str());
        std::printf("  added by the view:                                      %s ms (aim: below 150 ms)\n",
                    bench::spreadText(added, "%.1f").c_str());
        const bench::Spread add = bench::spread(added), reads = bench::spread(floorMs);
        bench::summary("HTML view: mail with pictures", "floor +150 ms", bench::number(reads.median) + " ms", bench::spread(viewMs), "ms",
                       "+" + bench::number(add.median) + " ms", bench::verdict(add.median < 150));
        bench::printPeakMemory();
    });
    return script.exec();
}
