// Sending a mail with twenty attachments of 500 KB from the composer, beside the floor of handing the
// same mail (the same twenty files, recipient and text) to the API layer as one job on this thread,
// in the same run. The composer's time runs from its send command until it reports the send done:
// the body taken from the editor, the item filled and written on the session's worker, the server's
// delivery. Meanwhile a 5 ms timer on the window's thread records the longest gap between its
// ticks: the longest time the window could not have painted.
//
//   bench_composer_send [rounds, default 5]
#include "BenchScript.h"
#include "BenchServer.h"
#include "BenchStats.h"
#include "BenchWeb.h"
#include "Client/Account.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/WebViews/WebSchemes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 20;
// 512,000 bytes, about 10 MB for the whole mail. Keep it a multiple of 4, because the files are
// filled in 32-bit words.
constexpr int kFileBytes = 500 * 1024;
const QString kTo = QStringLiteral("bernd@bench.example");
const QString kText = QStringLiteral("Die Messreihen im Anhang.");

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Builds and sends the mail on the calling thread and returns the result of the send, or -1 as
// soon as a file cannot be attached. Callers compare with MAILSEND_DONE, so either kind of failure
// stops them.
int32_t sendThroughApi(const std::shared_ptr<CApiAccount>& account, const QStringList& files)
{
    auto item = std::make_shared<CApiMailItem>(nullptr, account);
    item->setSubject(QStringLiteral("Messreihen"));
    item->copyBodyText()->setPlainText(kText);
    auto to = std::make_shared<CApiAddresses>(account);
    to->addByMailAddress(kTo, QString());
    item->setAddressesRecipients(to);
    for (const QString& f : files)
        if (!item->copyAttachments()->newAddWithPath(f, QString()))
            return -1;
    return item->send(1, 0);
}

// The seconds stay at -1 until a send has ended well; the gap is a running maximum and so starts
// at 0.
struct ComposerRound
{
    double seconds = -1;
    double longestGapMs = 0;
};

// The steps of one send from a new composer; `done` takes the round's figures.
void sendThroughComposer(bench::Script& script, CAccount& session, const QStringList& files,
                         std::function<void(const ComposerRound&)> done)
{
    // What the steps of one round share. It is held by a shared pointer, because this function
    // returns before its steps run and each step keeps its own reference.
    struct State
    {
        std::unique_ptr<CMessageViewEditor> composer;
        bool ready = false;
        // Empty while the send runs, then its outcome. The wait asks only for a value, so a failed
        // send ends it at once instead of using up the time limit.
        std::optional<bool> ended;
        ComposerRound round;
        QElapsedTimer sinceTick;
        QTimer ticker;
        Clock::time_point start;
    };
    auto state = std::make_shared<State>();
    script.then([state, &session] {
        state->composer = std::make_unique<CMessageViewEditor>(&session, false);
        CMessageViewEditor& composer = *state->composer;
        composer.resize(900, 680);
        composer.show();
        // Both signals are connected before the editor starts, so one sent during the start is not
        // missed.
        QObject::connect(&composer, &CMessageViewEditor::contentReady, [state] { state->ready = true; });
        QObject::connect(&composer, &CMessageViewEditor::workEnded, [state](bool ok, const QString& why) {
            state->ended = ok;
            if (!ok)
                std::fprintf(stderr, "the composer's send failed: %s\n", qPrintable(why));
        });
        composer.startEditorNew();
    });
    // The text is inserted into the editor below, so its page has to be ready first.
    script.waitFor([state] { return state->ready; }, "the composer's editor was not ready", 120000);
    script.then([state, files] {
        CMessageViewEditor& composer = *state->composer;
        composer.detailView()->addContactsFromString(kTo);
        composer.detailView()->setSubject(QStringLiteral("Messreihen"));
        composer.editorView()->insertString(kText);
        composer.addAttachmentFiles(files);

        // A coarse timer may shift its ticks, and that would look like a gap the send had caused.
        state->ticker.setTimerType(Qt::PreciseTimer);
        // A plain pointer on purpose: the timer belongs to the state, so a shared pointer kept in
        // its connection would make the state hold itself alive.
        QObject::connect(&state->ticker, &QTimer::timeout, [s = state.get()] {
            // The gap includes the timer's own interval, so an idle window shows about 5 ms, not
            // 0. A block of 40 ms gives between 40 and 45 ms, depending on where in the interval
            // it begins.
            s->round.longestGapMs = std::max(s->round.longestGapMs, double(s->sinceTick.nsecsElapsed()) / 1e6);
            s->sinceTick.restart();
        });
        // Recipient, subject, text and files are already set, so entering them is not timed. The
        // tick clock must run before the first tick reads it, and the ticker before the send, so
        // that work done inside sendMessage() itself counts as a gap.
        state->start = Clock::now();
        state->sinceTick.start();
        state->ticker.start(5);
        composer.sendMessage();
    });
    script.waitFor([state] { return state->ended.has_value(); }, "the composer's send did not end", 120000);
    script.then([state, done] {
        // Leaves without calling `done`, so the -1 of a failed round never reaches the figures.
        if (!*state->ended)
            return false;
        // Taken before the composer is torn down, which is no part of sending.
        state->round.seconds = secondsSince(state->start);
        state->ticker.stop();
        // The composer's connections hold the state and the state holds the composer. Destroying
        // the composer here breaks that ring and closes the window before the next round.
        state->composer.reset();
        done(state->round);
        return true;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, which reads the environment. Declared first, it is
    // also destroyed last, so the settings folder outlasts the application.
    const bench::WebProcess web;
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    bench::Server benchServer;
    if (!benchServer.start())
        return 1;
    CAccount account;
    if (!bench::logon(account, benchServer))
        return 1;
    // The folder and its files are removed when this object ends, so it must outlive
    // script.exec(), during which each send reads them.
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        QByteArray bytes(kFileBytes, '\0');
        // Seeded by file number: the contents differ between files but repeat from run to run.
        // Pseudo-random bytes also leave compression nothing to gain.
        QRandomGenerator generator(uint32_t(i + 1));
        // The length is counted in 32-bit words: 512,000 / 4 = 128,000.
        generator.fillRange(reinterpret_cast<uint32_t*>(bytes.data()), bytes.size() / 4);
        // Padded to two digits, from reihe01.bin to reihe20.bin.
        const QString path = dir.filePath(QStringLiteral("reihe%1.bin").arg(i + 1, 2, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the attachments\n");
            return 1;
        }
        files << path;
    }
    const std::shared_ptr<CApiAccount> api = account.getApiAccount();

    // A warm-up of each, then alternating rounds, so that a busy machine weighs on both alike.
    std::vector<double> floor, composer, gaps;
    bench::Script script;
    script.then([&] {
        if (sendThroughApi(api, files) == MAILSEND_DONE)
            return true;
        std::fprintf(stderr, "the warm-up failed\n");
        return false;
    });
    // The empty callback drops the warm-up's figures.
    sendThroughComposer(script, account, files, [](const ComposerRound&) {});
    for (int r = 0; r < rounds; ++r) {
        script.then([&] {
            // The clock covers building the item and attaching the files as well as the send,
            // since sendThroughApi does all three.
            const auto start = Clock::now();
            if (sendThroughApi(api, files) != MAILSEND_DONE) {
                std::fprintf(stderr, "the API send failed\n");
                return false;
            }
            floor.push_back(secondsSince(start));
            return true;
        });
        // Called only after a successful send, so both lists gain one value per round and stay as
        // long as the floor's.
        sendThroughComposer(script, account, files, [&](const ComposerRound& round) {
            composer.push_back(round.seconds);
            gaps.push_back(round.longestGapMs);
        });
    }
    script.then([&] {
        // At least one round runs, so neither list is empty. Medians of 1.8 s and 1.5 s give 1.20,
        // within the aim. For an even number of rounds the median is the upper middle value: the
        // third smallest of four.
        const double ratio = bench::spread(composer).median / bench::spread(floor).median;
        std::printf("mail with %d attachments of %d KB, %d rounds (min / median / max)\n", kFiles, kFileBytes / 1024, rounds);
        std::printf("  API layer alone (floor): %s s\n", bench::spreadText(floor, "%.3f").c_str());
        std::printf("  from the composer:       %s s\n", bench::spreadText(composer, "%.3f").c_str());
        std::printf("  ratio of the medians:    %.2f (aim: at most 1.30)\n", ratio);
        std::printf("  longest gap between the window's 5 ms ticks while sending: %s ms (aim: at most 50)\n",
                    bench::spreadText(gaps, "%.1f").c_str());
        // Inside this step `api` means the floor's figures and hides the account of the same name.
        const bench::Spread api = bench::spread(floor), sent = bench::spread(composer);
        bench::summary("composer: send", "1.3x floor", bench::number(api.median) + " s", sent, "s", bench::ratioText(sent.median, api.median),
                       bench::verdict(ratio <= 1.3));
        const bench::Spread gap = bench::spread(gaps);
        // Judged by the median of the rounds' longest gaps: 20, 30 and 80 ms give 30 and "met",
        // while the 80 still shows as the maximum.
        bench::summary("composer: paint gap while sending", "50 ms", "-", gap, "ms", "-", bench::verdict(gap.median <= 50));
        std::printf("  peak memory: %.0f MB\n", bench::peakMegabytes());
    });
    return script.exec();
}
