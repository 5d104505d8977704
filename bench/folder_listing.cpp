// Listing a folder of 10,000 items through the client library's remote calls, as the library's own
// item lists do: the record numbers page by page (40 a call), then every item's record, one call
// each. Side by side with as many minimal round trips (server information, one 576-byte packet each
// way) through the same logged-on connection in the same run, which is the floor the listing is
// measured against. The development server counts the requests it answers, so the round trips are
// the server's count, not the benchmark's.
//
//   bench_folder_listing [rounds, default 5] [records, default 10000]
#include "BenchServer.h"
#include "BenchStats.h"
#include "DevServer/DevServer.h"
#include "DevServer/Store.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench::kUserId;
constexpr uint32_t kNumbersPerCall = 40;  // the page of the library's item lists

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;

    bench::Server benchServer;
    if (!benchServer.start())
        return 1;
    DevServer& server = benchServer.server;

    // Every request the listing and the floor make is counted where it is answered, and the time
    // the server spends answering is added up, so that the server's share can be told apart.
    std::atomic<long> answered{0};
    std::atomic<long long> serverNs{0};
    for (const uint16_t what : {uint16_t(32), uint16_t(80), uint16_t(164)}) {
        const DevServer::Handler inner = server.handlerFor(what);
        server.registerHandler(what, [inner, &answered, &serverNs](DevSession& s, TRequestPacket& request) {
            ++answered;
            const auto start = Clock::now();
            inner(s, request);
            serverNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        });
    }
    const auto serverSecondsSince = [&serverNs](long long before) { return double(serverNs - before) / 1e9; };

    // The folder: items written straight into the store, each record marked with its number.
    DevStore& store = server.store();
    const QString folderPath = store.userFolder(kUserId) + QStringLiteral("bench");
    const std::optional<QString> folder = store.localPath(folderPath);
    if (!store.makeFolder(folderPath) || !folder) {
        std::fprintf(stderr, "cannot make the folder\n");
        return 1;
    }
    for (int32_t n = 1; n <= records; ++n) {
        TSendRec record;
        record.setRecno(uint32_t(n));
        if (store.writeRecord(*folder, 34, n, QByteArray(reinterpret_cast<const char*>(record.bytes()), TSendRec::kSize)) != n) {
            std::fprintf(stderr, "cannot write record %d\n", n);
            return 1;
        }
    }

    auto account = std::make_shared<CApiAccount>();
    account->setServerPort(server.port());
    if (account->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false) != 0) {
        std::fprintf(stderr, "cannot log on\n");
        return 1;
    }
    CApiHandle* handle = account->getApiHandle().get();

    // The listing: numbers, then records; false when anything is missing. The time of the numbers
    // alone goes to `numbersSeconds`, their round trips to `numbersTrips`.
    double numbersSeconds = 0;
    double numbersServerSeconds = 0;
    long numbersTrips = 0;
    // The time of every page of numbers of all rounds, by the tenth of the folder it is in: paging
    // to the end in linear time keeps them level from the first tenth to the last.
    std::vector<double> pageSeconds[10];
    const auto list = [&]() -> bool {
        const auto start = Clock::now();
        const long before = answered;
        const long long serverBefore = serverNs;
        std::vector<uint32_t> recnos;
        TExtGetRecNos filter;
        std::vector<uint32_t> page(kNumbersPerCall);
        for (;;) {
            const uint32_t before = filter.position();
            const auto pageStart = Clock::now();
            const uint16_t n = SLGetRecNosEx(handle, folderPath, RECNOS_ENTRIES, page.data(), &filter, kNumbersPerCall);
            pageSeconds[std::min<size_t>(9, recnos.size() * 10 / size_t(records))].push_back(
                std::chrono::duration<double>(Clock::now() - pageStart).count());
            recnos.insert(recnos.end(), page.begin(), page.begin() + n);
            if (n == 0 || recnos.size() >= filter.total() || filter.position() == before)
                break;
        }
        numbersSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        numbersTrips = answered - before;
        numbersServerSeconds = serverSecondsSince(serverBefore);
        if (recnos.size() != size_t(records))
            return false;
        TSendRec record;
        for (const uint32_t n : recnos) {
            if (!account->getNewSysRecAbsolute(folderPath, 34, int32_t(n), record.bytes(), uint32_t(TSendRec::kSize))
                || record.recno() != n)
                return false;
        }
        return true;
    };

    if (!list()) {  // warm-up, and the check that the listing is whole
        std::fprintf(stderr, "the listing is not whole\n");
        return 1;
    }
    for (auto& tenth : pageSeconds)
        tenth.clear();
    std::vector<double> listSeconds, numberSeconds, pingSeconds;
    std::vector<double> listServer, numberServer, pingServer;
    long listTrips = 0;
    long pingTrips = 0;
    for (int round = 0; round < rounds; ++round) {
        long before = answered;
        long long serverBefore = serverNs;
        auto start = Clock::now();
        if (!list()) {
            std::fprintf(stderr, "the listing failed\n");
            return 1;
        }
        listSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        numberSeconds.push_back(numbersSeconds);
        listServer.push_back(serverSecondsSince(serverBefore));
        numberServer.push_back(numbersServerSeconds);
        listTrips = answered - before;

        before = answered;
        serverBefore = serverNs;
        start = Clock::now();
        // The floor: the same number of minimal round trips.
        if (!bench::minimalRoundTrips(handle, listTrips)) {
            std::fprintf(stderr, "a minimal round trip failed\n");
            return 1;
        }
        pingSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        pingServer.push_back(serverSecondsSince(serverBefore));
        pingTrips = answered - before;
    }
    account->logoff();
    server.stop();

    const double listing = median(listSeconds);
    const double floor = median(pingSeconds);
    const double numbers = median(numberSeconds);
    const auto line = [](const char* what, double seconds, double server, long trips) {
        std::printf("%-31s %8.3f s  %6ld round trips  %7.1f us each, %7.1f us of them in the server\n", what, seconds,
                    trips, 1e6 * seconds / double(std::max(1L, trips)), 1e6 * server / double(std::max(1L, trips)));
    };
    const double listingServer = median(listServer);
    const double numbersServer = median(numberServer);
    std::printf("folder of %d items, median of %d rounds\n", records, rounds);
    line("listing (numbers and records):", listing, listingServer, listTrips);
    line("  of which the numbers:", numbers, numbersServer, numbersTrips);
    line("  and the records:", listing - numbers, listingServer - numbersServer, listTrips - numbersTrips);
    line("minimal round trips:", floor, median(pingServer), pingTrips);
    std::printf("listing / minimal:             %8.2f\n", floor > 0 ? listing / floor : 0.0);
    std::printf("min / median / max of the rounds: listing %s s, minimal round trips %s s\n",
                bench::spreadText(listSeconds, "%.3f").c_str(), bench::spreadText(pingSeconds, "%.3f").c_str());
    bench::summary("folder listing, " + std::to_string(records), "1.2x floor", bench::number(floor) + " s", bench::spread(listSeconds),
                   "s", bench::ratioText(listing, floor), bench::verdict(listing <= 1.2 * floor));
    std::printf("a page of %u numbers by the tenth of the folder it is in, median (us):", kNumbersPerCall);
    for (const auto& tenth : pageSeconds)
        std::printf(" %.1f", 1e6 * median(tenth));
    std::printf("\n");
    bench::printPeakMemory();
    return 0;
}
