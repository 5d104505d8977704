// Row information of the message list as the server returns it: a field list (from the input's head)
// and the records' values. Every record is read within the bytes present; a record that does not fit
// fails and leaves the reader failed; what is read decodes into rows whose rules (icons, status texts,
// comparators, quick-finder texts) all run.
#include "Client/ClientContentViews/MessageGridFieldMapping.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "Client/ClientContentViews/QuickFinderSearch.h"
#include "Client/ClientContentViews/RowInformation.h"
#include "FuzzSession.h"
#include "Platform/WireBytes.h"

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    // Head: flags byte (bit 0 job rows, bit 1 full names, bit 2 absolute dates), field count, fields.
    if (size < 2)
        return 0;
    RowFillContext context;
    context.jobRow = data[0] & 1;
    context.fullNames = data[0] & 2;
    context.absoluteDate = data[0] & 4;
    context.alternativeIcons = data[0] & 8;
    context.userId = 7;
    const size_t count = std::min<size_t>(data[1], 63);
    if (size < 2 + 4 * count)
        return 0;
    std::vector<uint32_t> fields;
    for (size_t i = 0; i < count; ++i)
        fields.push_back(wire::u32(data, 2 + 4 * i));
    // The values lie on the heap with nothing after them, so that any read past them is seen.
    const size_t start = 2 + 4 * count;
    std::vector<uint8_t> values(data + start, data + size);
    RowInfo::Cursor cursor(std::span<const uint8_t>(values.data(), values.size()), 0);

    std::vector<std::shared_ptr<CMessageGridItemData>> rows;
    for (int record = 0; record < 30; ++record) {
        const size_t before = cursor.position();
        auto row = std::make_shared<CMessageGridItemData>();
        const bool ok = row->initialize(fields, cursor, true, context);
        if (cursor.position() > values.size() || cursor.position() < before)
            std::abort();  // the reader stays within the values and never goes back
        if (!ok) {
            if (!cursor.failed() || cursor.remaining() != 0)
                std::abort();  // a record that does not fit fails the reader for good
            break;
        }
        rows.push_back(std::move(row));
        if (cursor.position() == before)
            break;  // a field list that takes no bytes reads the same record again
    }

    CQuickFinderSearch search(QStringLiteral("QF{~a&b}"));
    const std::vector<uint32_t> columns = {1, 5, 7, 6};
    for (const auto& row : rows) {
        volatile int64_t sink = row->getDocTypeIcon() + row->getDocTypeIconExtra() + row->getTaskIcon()
                                + int64_t(row->getDocTypeEx()) + row->getPriority();
        (void)sink;
        if (row->match(search, columns) != row->matches(search, columns))
            std::abort();  // both ways of asking a search agree
        for (const auto& other : rows)
            for (const FieldMappingRow& m : _FieldMapping)
                if (m.compare(*row, *other, m.subItem, false) != -m.compare(*other, *row, m.subItem, false)
                    && m.compare == &cmpTextFunc)
                    std::abort();  // a text comparison is antisymmetric
    }
    return 0;
}
