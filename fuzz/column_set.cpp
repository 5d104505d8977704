// The stored forms of a column set in the preferences: a table of 40-byte rows and a list of
// quick-finder columns. A stored table is taken only when it fits the set's own table; what is taken
// stays within range, and the set's field list is always whole.
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "FuzzSession.h"
#include "Platform/WireBytes.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const int index = data[0] % HeaderIndex::Count;
    CMessageGridHeaderInfo set(DefaultHeaderTable(index), QStringLiteral("fuzz"), 0, -1);
    const QByteArray defaults = set.storedTable();
    const QByteArray stored(reinterpret_cast<const char*>(data + 1), qsizetype(std::min<size_t>(size - 1, defaults.size())));
    const QByteArray rest(reinterpret_cast<const char*>(data + 1 + stored.size()), qsizetype(size - 1 - size_t(stored.size())));

    const bool taken = set.applyStoredTable(stored);
    if (!taken && set.storedTable() != defaults)
        std::abort();  // a refused table changes nothing
    for (const auto& row : set.infoItem()) {
        if (row.isTerminator())
            break;
        if (row.position < -1 || row.position > 49 || row.width < 0 || row.alignment < 0 || row.alignment > 2)
            std::abort();
    }
    if (taken) {
        const QByteArray again = set.storedTable();
        for (size_t i = 0; i + 1 < set.infoItem().size(); ++i)
            for (const size_t offset : {4, 12, 20, 32})
                if (wire::u32(reinterpret_cast<const uint8_t*>(again.constData()), i * 40 + offset)
                    != wire::u32(reinterpret_cast<const uint8_t*>(stored.constData()), i * 40 + offset))
                    std::abort();  // position, alignment, width and flags are taken as stored
    }
    set.initMappings();
    const auto& fields = set.fieldIDs();
    if (fields.size() < 3 || fields.front() != 0x2C140000 || fields.back() != 0 || fields[fields.size() - 2] != 0x1C1E002F)
        std::abort();
    if (set.shownColumns().size() > 50)
        std::abort();

    const auto quickFinder = CMessageGridHeaderInfo::parseQuickFinder(rest);
    if (quickFinder.has_value() != (rest.size() % 4 == 0) || (quickFinder && quickFinder->size() * 4 != size_t(rest.size())))
        std::abort();
    if (quickFinder) {
        set.setArrQuickFinder(*quickFinder);
        if (set.storedQuickFinder() != rest)
            std::abort();  // a list reads back as stored
    }
    return 0;
}
