// The reading pane stepping through a folder: 50 HTML mails in a list, the Down key pressed on the
// list, and the time from the key until the pane has the next mail's body on screen (the body in the
// page and a paint of the pane after it), against the floor of the same reads over the protocol
// (the record, the body property and the attachment list) in the same run.
//
//   bench_preview_pane [mails, default 50]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "BenchWeb.h"
#include "Client/Account.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/WebViews/PreviewWebContent.h"
#include "Client/WebViews/WebSchemes.h"
#include "DevServer/DevServer.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::kUserId;

double percentile(std::vector<double> v, double p)
{
    // The vector is taken by value, so sorting leaves the caller's series in mail order. An empty
    // series gives 0.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank; the rank of the least is 1, not 0.
    const double rank = std::max(1.0, std::ceil(p * double(v.size())));
    // For 50 values, p 0.95 gives rank ceil(47.5) = 48, index 47, and p 0.5 gives rank 25, the
    // lower of the two middle values. The result is always a measured value, never an interpolated
    // one.
    return v[std::min(v.size(), size_t(rank)) - 1];
}

// The number goes into the subject, and the measuring step later compares that subject with what
// the pane shows. The wording has to stay the same in both places.
DevMail benchMail(int n)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = QStringLiteral("Weekly report %1").arg(n);
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.fromName = QStringLiteral("Bernd Kurz");
    mail.toAddress = QStringLiteral("anna@qorvel.example");
    QString html = QStringLiteral("<html><body><h2>Report %1</h2>").arg(n);
    // The body grows by whole paragraphs, so it passes 20,000 characters by less than one
    // paragraph before the closing tags are added.
    while (html.size() < 20'000)
        html += QStringLiteral("<p>The numbers of the week are in the table below; the <b>orders</b> rose by "
                               "four per cent, the returns stayed where they were.</p>");
    mail.html = html + QStringLiteral("</body></html>");
    mail.htmlCharset = QStringLiteral("utf-8");
    mail.attachments = {DevMailAttachment{QStringLiteral("report-%1.pdf").arg(n), QString(), QByteArray(4000, 'x'), 0, 0}};
    return mail;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::WebProcess web;
    QApplication app(argc, argv);
    InstallWebPreviewContent();
    // The count covers the measured mails only; mail 0 comes on top, so 50 mails mean 51 stored
    // records and list rows.
    const int mails = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;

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
    std::vector<TSendRec> records;
    for (int n = 0; n <= mails; ++n) {
        const auto stored = DevMailFixture::storeMail(store, folder, benchMail(n), &error);
        const auto bytes = stored ? store.readRecord(store.localPath(folder).value_or(folder), 34, stored->recno) : std::nullopt;
        // The size test protects the memcpy below, which copies a full record whatever the store
        // returned.
        if (!bytes || bytes->size() < int(TSendRec::kSize)) {
            std::fprintf(stderr, "cannot store the mail: %s\n", qPrintable(error));
            return 1;
        }
        TSendRec r;
        std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        // Records are kept in the order of storing, so index n is mail n and also row n of the
        // list.
        records.push_back(r);
    }
    const std::shared_ptr<CApiAccount> api = account.getApiAccount();

    // The list and the pane are children of the window, which deletes them. Declared after the
    // account and the records, the window goes first, so the pane does not outlive its session.
    QWidget window;
    window.resize(1200, 800);
    auto* list = new QListWidget(&window);
    list->setGeometry(0, 0, 300, 800);
    for (int n = 0; n <= mails; ++n)
        list->addItem(QStringLiteral("Weekly report %1").arg(n));
    auto* pane = new CMessageViewPreview(&window);
    pane->setSession(&account);
    pane->setGeometry(300, 0, 900, 800);
    QObject::connect(list, &QListWidget::currentRowChanged, pane, [&](int row) {
        // Qt reports row -1 when there is no current item; cast to size_t, that would index far
        // outside the vector.
        if (row >= 0)
            pane->startPreview(records[size_t(row)], folder, api, 34);
    });
    window.show();

    bool shown = false;
    QObject::connect(pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    list->setFocus();
    std::vector<double> floorMs, paneMs, added;
    double floor = 0;
    Clock::time_point start;
    bench::Script script;
    // Mail 0 warms the web process up and is not counted.
    script.then([&] { list->setCurrentRow(0); });
    // Waiting for idle as well keeps leftover work on mail 0 out of the first floor measurement.
    script.waitFor([&] { return shown && pane->isIdle(); }, "the first mail was not shown");
    for (int n = 1; n <= mails; ++n) {
        script.then([&, n] {
            // The floor: what the pane reads of this mail, straight over the protocol.
            start = Clock::now();
            {
                // The inner block releases the archive, item, body and attachments before the
                // clock is read, so their release counts towards the floor.
                const auto archive = api->copyArchiveFromID(folder);
                const auto item = archive ? archive->newItemFromID(QVariant(int32_t(records[size_t(n)].recno())), 34) : nullptr;
                auto* mail = dynamic_cast<CApiMailItem*>(item.get());
                // One test covers every failure: without an archive the item is null, and
                // dynamic_cast of a null pointer is null again.
                if (!mail)
                    return std::fprintf(stderr, "cannot read mail %d\n", n), false;
                QString html;
                if (const auto body = mail->copyBodyText())
                    body->getHtmlText(html);
                if (const auto attachments = mail->copyAttachments())
                    attachments->getCount();
            }
            floor = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

            // Cleared before the key is sent, because sendEvent delivers the key directly and the
            // row change starts the preview within that call. Clearing it afterwards could wipe
            // out the signal being waited for.
            shown = false;
            start = Clock::now();
            // Down moves the list from row n - 1 to row n, so each step relies on the one before
            // having left its row current.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &down);
            return true;
        });
        // Only the shown signal is awaited here; waiting for idle would add the pane's later work
        // to the measured time.
        script.waitFor([&] { return shown; }, "mail " + std::to_string(n) + " was not shown");
        script.then([&, n] {
            // repaint draws at once instead of queueing an update, so the paint falls within the
            // measured time.
            pane->repaint();
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // A pane still on the old mail, or one that skipped a row, would give a time for the
            // wrong mail: step 7 must show "Weekly report 7".
            if (pane->shown().subject != QStringLiteral("Weekly report %1").arg(n))
                return std::fprintf(stderr, "mail %d: the pane shows another subject\n", n), false;
            floorMs.push_back(floor);
            paneMs.push_back(took);
            // The difference is taken mail by mail, because percentiles do not subtract. With
            // floors of 10 and 30 ms and pane times of 60 and 50 ms, the added times are 50 and 20
            // and their p95 is 50, while the two p95 values differ by only 30.
            added.push_back(took - floor);
            return true;
        });
        // The pane must be at rest before the next step, or its remaining work would slow the next
        // floor and make the added time look smaller.
        script.waitFor([&] { return pane->isIdle(); }, "the pane did not come to rest after mail " + std::to_string(n));
    }
    script.then([&] {
        std::printf("Down key through %d HTML mails of 20 KB with one attachment each\n", mails);
        std::printf("  protocol floor (record, body, attachment list): median %.1f ms, p95 %.1f ms\n", percentile(floorMs, 0.5),
                    percentile(floorMs, 0.95));
        std::printf("  key to body painted in the pane:                median %.1f ms, p95 %.1f ms\n", percentile(paneMs, 0.5),
                    percentile(paneMs, 0.95));
        std::printf("  added above the floor:                          median %.1f ms, p95 %.1f ms (aim: p95 below 100 ms)\n",
                    percentile(added, 0.5), percentile(added, 0.95));
        // The braces hold least, median and greatest: p 0 is raised to rank 1, and p 1 gives the
        // last rank. The verdict rests on the p95 of the added times, which must stay strictly
        // below 100 ms.
        bench::summary("reading pane: next mail", "p95 floor +100 ms", bench::number(percentile(floorMs, 0.5)) + " ms",
                       {percentile(paneMs, 0.0), percentile(paneMs, 0.5), percentile(paneMs, 1.0)}, "ms",
                       "p95 +" + bench::number(percentile(added, 0.95)) + " ms", bench::verdict(percentile(added, 0.95) < 100));
        bench::printPeakMemory();
    });
    return script.exec();
}
