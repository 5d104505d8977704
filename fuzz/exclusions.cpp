// The exclusion list (property 303) and link list (property 311) of an appointment's property file on
// the server, read by the client; the exclusions are applied to occurrences, and what reads writes
// back and reads again the same.
#include "DevServer/PropertyFiles.h"
#include "FuzzSession.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

// Stores the input whole as exclusions and its first half as links in one item's property file,
// then has CDateArray read each back through the session's account. Exclusions that read are
// applied to times cut from the same input and written to a second item for comparison. The
// session lives across runs, so the first file is overwritten and the second removed before
// reading.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    const QString item = session.folder() + QStringLiteral("series");
    const QString copy = session.folder() + QStringLiteral("copy");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DevPropertyMap properties;
    properties[PROP_EXCLUSION_DATES] = DevProperty{PROPTYPE_BINARY, bytes};
    properties[PROP_EXCEPTION_LINKS] = DevProperty{PROPTYPE_BINARY, bytes.left(bytes.size() / 2)};
    if (!DevPropertyFile::save(DevPropertyFile::forLocalPath(session.onServer(item)), properties))
        std::abort();
    // A copy left by an earlier run could otherwise pass for what this run writes.
    QFile::remove(DevPropertyFile::forLocalPath(session.onServer(copy)));

    const std::shared_ptr<CApiAccount>& account = session.account();
    CDateArray exclusions(account);
    if (exclusions.readExclusions(item)) {
        std::vector<uint32_t> times;
        // Only whole groups of four bytes count, 64 at most: 10 bytes give two times.
        for (size_t i = 0; i + 4 <= size && times.size() < 64; i += 4) {
            uint32_t t;
            std::memcpy(&t, data + i, 4);
            // Unsigned addition wraps: 0xFFFFFFFF becomes 3599.
            times.push_back(t + 3600);
        }
        RemoveExcludedOccurrences(times, exclusions);
        for (uint32_t i = 0; i < exclusions.getCount(); ++i) {
            exclusions.itemAtIndex(i);
            exclusions.getDurationAtIndex(i);
        }
        if (exclusions.writeExclusions(copy)) {
            CDateArray again(account);
            // Counts are compared first, so the loop below can index both arrays with one bound.
            if (!again.readExclusions(copy) || again.dateArray().count() != exclusions.dateArray().count())
                std::abort();
            for (uint32_t i = 0; i < again.dateArray().count(); ++i)
                if (again.dateArray().objectAtIndex(i) != exclusions.dateArray().objectAtIndex(i))
                    std::abort();
        }
    }
    CDateArray links(account);
    links.readLinks(item);
    return 0;
}
