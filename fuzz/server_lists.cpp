// The small server lists of address input: a page of the address categories, a country record and
// the first bytes of a broadcast list. The first input byte chooses the reader.
#include "FuzzSession.h"
#include "QVAPI/account/ApiAddressCategories.h"
#include "QVAPI/account/ApiBroadcastLists.h"
#include "QVAPI/account/ApiCountryCodes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const uint8_t* body = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 3) {
    case 0: {
        bool last = false;
        const uint32_t count = n > 0 ? body[0] : 0;
        const QStringList names = AddressCategoryPageNames(body, n, count, &last);
        if (uint32_t(names.size()) > count)
            std::abort();
        break;
    }
    case 1: {
        CApiCountryCode entry;
        if (ReadCountryRecord(body, n, entry)
            && (entry.strDescription().size() > int(TCountryRec::kDescriptionSize) || n <= TCountryRec::kCodeOffset))
            std::abort();
        break;
    }
    default: {
        const std::optional<QString> description = BroadcastDescription(body, n, QStringLiteral("list.rnd"));
        if (description && description->size() > CApiBroadcastLists::kMaxDescription && *description != QStringLiteral("list.rnd"))
            std::abort();
        break;
    }
    }
    return 0;
}
