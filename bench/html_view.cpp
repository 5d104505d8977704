// An HTML mail of 200 KB with five inline pictures of 200 KB each, on the development server (in this
// process): from "show this item" until the web view has painted the body with all its pictures,
// against the floor of reading the same bytes over the protocol (the body property and the five
// attachments through the file stream) in the same run. Each round shows another stored copy of the
// mail, so that no picture comes from the engine's memory cache; the view and its web process stay,
// as the reading pane's do.
//
//   bench_html_view [rounds, default 5]
#include "BenchStats.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/SafeWebPage.h"
#include "DevServer/DevServer.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kUserId = 2;
constexpr int kPictures = 5;

template <class Pred>
bool until(Pred pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    RegisterWebSchemes();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    DevServer server(dir.path());
    server.setDiscoveryPort(-1);
    DevUser user;
    user.id = kUserId;
    user.login = QStringLiteral("anna");
    user.password = QStringLiteral("s3cret");
    server.config().users.append(user);
    QString error;
    if (!server.start(0, &error)) {
        std::fprintf(stderr, "cannot start the development server: %s\n", qPrintable(error));
        return 1;
    }
    CAccount account;
    account.setServerPort(server.port());
    std::optional<LogonMessage> message;
    if (!account.logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), &message)) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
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
    CSafeWebPage page(ViewRole::Display);
    QWebEngineView view;
    view.setPage(&page);
    view.resize(1000, 800);
    view.show();

    std::vector<double> floorMs, viewMs, loadMs;
    qsizetype bytes = 0;
    // Round 0 warms the web process up and is not counted.
    for (int r = 0; r <= rounds; ++r) {
        const QString item = items[size_t(r)];
        auto start = Clock::now();
        bytes = ReadServedProperty(api->getApiHandle().get(), item, 1).size();
        for (int i = 0; i < kPictures; ++i)
            bytes += ReadCidResource(api, item, nullptr, QStringLiteral("cid:pic%1.%2@bench").arg(i).arg(r)).size();
        const double floor = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        start = Clock::now();
        WebViewSource source;
        source.itemStem = item;
        source.worker = &worker;
        source.cid = [&worker, api, item](const QString& url, std::function<void(QByteArray)> reply) {
            worker.run<QByteArray>(1, [api, item, url](CAccount&) { return ReadCidResource(api, item, nullptr, url); },
                                   [reply](QByteArray b) { reply(b); }, [reply] { reply({}); });
        };
        page.setSource(source);
        bool loaded = false;
        const auto connection = QObject::connect(&page, &CSafeWebPage::shown, [&loaded] { loaded = true; });
        worker.run<QByteArray>(
            1, [api, item](CAccount&) { return ReadServedProperty(api->getApiHandle().get(), item, 1); },
            [&page](QByteArray html) { page.showHtml(html); });
        // A fresh flag each round: answers to an earlier round's questions may still arrive.
        const auto complete = std::make_shared<bool>(false);
        const auto ask = [&] {
            page.runOwnScript(QStringLiteral("document.images.length == %1 && [...document.images].every(i => i.complete "
                                             "&& i.naturalWidth == 256)")
                                  .arg(kPictures),
                              [complete](const QVariant& v) { *complete = v.toBool(); });
        };
        if (!until([&] { return loaded; }))
            return std::fprintf(stderr, "the page did not load\n"), 1;
        QObject::disconnect(connection);
        const double atLoad = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        QElapsedTimer poll;
        poll.start();
        ask();
        if (!until([&] {
                if (!*complete && poll.elapsed() >= 2) {
                    poll.restart();
                    ask();
                }
                return *complete;
            }))
            return std::fprintf(stderr, "the pictures did not load\n"), 1;
        // The first paint with every picture.
        view.grab();
        const double shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (r > 0) {
            floorMs.push_back(floor);
            loadMs.push_back(atLoad);
            viewMs.push_back(shown);
        }
    }
    std::vector<double> added;
    for (size_t i = 0; i < viewMs.size(); ++i)
        added.push_back(viewMs[i] - floorMs[i]);
    std::printf("HTML mail of 200 KB with %d inline pictures (%.1f MB in all), %d rounds after a warm-up\n", kPictures,
                double(bytes) / 1e6, rounds);
    std::printf("  protocol floor (body and pictures through the stream): %s ms (min / median / max)\n",
                bench::spreadText(floorMs, "%.1f").c_str());
    std::printf("  show to the body in the document:                       %s ms\n", bench::spreadText(loadMs, "%.1f").c_str());
    std::printf("  show to first paint with all pictures:                  %s ms\n", bench::spreadText(viewMs, "%.1f").c_str());
    std::printf("  added by the view:                                      %s ms (aim: below 150 ms)\n",
                bench::spreadText(added, "%.1f").c_str());
    bench::printPeakMemory();
    return 0;
}
