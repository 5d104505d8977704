// The contact store and its completion index alone, without server and worker: the time to load the
// index from 100,000 stored contacts, and completion over them for prefixes of 1 to 4 letters (the
// search and the elements it gives), for the whole answer and for a recipient field's first rows.
//
//   bench_contact_store [contacts, default 100000] [queries, default 2000]
#include "BenchPeople.h"
#include "BenchStats.h"
#include "Client/Contacts/ContactIndex.h"
#include "Client/Contacts/ContactLines.h"
#include "Client/Contacts/ContactStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::percentile;

}  // namespace

// The steps build on each other: the store is filled and committed, the index is loaded from it,
// and the completions then ask the index alone. The names kept while filling supply the prefixes.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is no number gives 0 from atoi and so counts as 1, not as the default. At least
    // one contact is needed, since the prefixes are picked with a modulo by names.size().
    const int contacts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int queries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    QTemporaryDir dir;
    ContactStore store;
    store.open(dir.filePath(QStringLiteral("bench.db")), 0);
    std::mt19937 random(20240611);
    std::vector<QString> names;
    const auto filled = Clock::now();
    store.begin();
    for (int i = 0; i < contacts; ++i) {
        const QString first = bench::firstName(random);
        const QString last = bench::lastName(random);
        ContactEntryLine line;
        line.display = first + QLatin1Char(' ') + last;
        // The number repeats after 97 contacts (contacts 5 and 102 both get 5), so two people of
        // the same name can share an address.
        line.email1 = first.toLower() + QLatin1Char('.') + last.toLower() + QString::number(i % 97) + QStringLiteral("@example.com");
        if (random() % 3 == 0)
            line.fax1 = QStringLiteral("030%1").arg(random() % 10000000, 7, 10, QLatin1Char('0'));
        // The contact's number as eight hexadecimal digits keeps each path different: contact 255
        // ends in 000000ff.
        line.filePath = QStringLiteral("\\\\S\\Q\\k\\%1").arg(i, 8, 16, QLatin1Char('0'));
        const QByteArray picture = random() % 10 == 0 ? QByteArray(4096, 'p') : QByteArray();
        // The first number is unique and starts at 1, while the next two run from 1 to 10 and
        // repeat: i = 10 gives 11, 1, 1.
        store.insertEntry(line, i + 1, 1 + i % 10, 1 + i % 10, true, picture);
        // One name per contact is kept, so a frequent name is also drawn more often as a prefix.
        names.push_back(random() % 2 ? first : last);
    }
    store.commit();
    std::printf("%d contacts stored in %.1f s\n", contacts,
                std::chrono::duration<double>(Clock::now() - filled).count());

    ContactIndex index;
    const auto loading = Clock::now();
    index.load(store);
    std::printf("index of %zu rows loaded in %.0f ms\n", index.rowCount(),
                std::chrono::duration<double, std::milli>(Clock::now() - loading).count());
    // The whole answer, then the first rows a recipient field asks for (the same prefixes).
    const auto completion = [&](size_t firstRows, const char* what) {
        // Seeding anew in each call gives both measurements the same prefixes in the same order,
        // so their times can be compared.
        std::mt19937 same(7);
        std::vector<double> all, byLength[5];
        long long elements = 0;
        for (int i = 0; i < queries; ++i) {
            const int length = 1 + int(same() % 4);
            // left() returns the whole name when it is shorter than the drawn length, so the time
            // is filed below under the prefix's real size.
            const QString prefix = names[same() % names.size()].left(length).toLower();
            const auto t = Clock::now();
            // A firstRows of 0 selects the unlimited search. Only the size is taken, so a result
            // returned by value is also freed before the clock is read again.
            elements += firstRows ? static_cast<long long>(index.filterFirst(prefix, 1, firstRows).elements.size())
                                  : static_cast<long long>(index.filter(prefix, 1).size());
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
            all.push_back(ms);
            byLength[std::min(4, int(prefix.size()))].push_back(ms);
        }
        std::printf("completion (%s), %d queries: min %.3f ms, median %.3f ms, 99th percentile %.3f ms, max %.3f ms, "
                    "%.0f elements per answer\n",
                    what, queries, percentile(all, 0.0), percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0),
                    double(elements) / queries);
        // The three figures are minimum, median and maximum; the 99th percentile travels in the
        // text beside them.
        bench::summary(std::string("contact store: ") + what + ", " + std::to_string(contacts), "-", "-",
                       {percentile(all, 0.0), percentile(all, 0.5), percentile(all, 1.0)}, "ms",
                       "p99 " + bench::number(percentile(all, 0.99)) + " ms", "-");
        for (int len = 1; len <= 4; ++len)
            std::printf("  %d letter(s): median %.3f ms, 99th percentile %.3f ms\n", len, percentile(byLength[len], 0.5),
                        percentile(byLength[len], 0.99));
    };
    completion(0, "whole answer");
    completion(64, "first rows");
    std::printf("peak memory (resident): %.0f MB\n", bench::peakMegabytes());
    return 0;
}
