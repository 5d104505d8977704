/*
 * Reads record numbers page by page and row data batch by batch through the session, blocking the
 * worker that calls it. The query is taken by value, moved on by the call and returned in the page
 * as the place to continue. Row data comes back beside the rows and is not stored in them, so the
 * caller decides when it shows. loadAllRows forms batches of one archive and asks again for what a
 * full reply left out; dataFor then picks the data a sort or filter compares.
 */
#include "Client/ClientContentViews/MessageGridLoader.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "QVAPI/foundation/Foundation.h"

#include <array>

namespace MessageGridLoad {

NumbersPage fetchNumbersPage(CAccount& session, const QString& path, uint32_t type, TExtGetRecNos query)
{
    NumbersPage page;
    page.from = query.position();
    std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
    const std::optional<QString> where = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    page.answered = std::min<uint16_t>(session.records().getRecNosEx(where, query, type, numbers), kNumbersPerPage);
    for (uint16_t i = 0; i < page.answered; ++i)
        if (int32_t(numbers[i]) != -1)
            page.numbers.push_back(numbers[i]);
    page.query = query;
    // A page that starts past 0 and leaves the position where it was would be read again for ever,
    // so it ends the paging like an empty answer.
    page.end = page.answered == 0 || (page.query.position() == page.from && page.from != 0);
    return page;
}

NumbersPage fetchNumbersPages(CAccount& session, const QString& path, uint32_t type, TExtGetRecNos query,
                              uint32_t answeredBefore, size_t wanted, int pages)
{
    NumbersPage all = fetchNumbersPage(session, path, type, query);
    // Whole pages are taken, so the result may pass `wanted`: for 100 wanted, pages of 40 give 40,
    // 80, then 120 numbers, and the caller has to cut. The total is compared with the answered
    // entries, which include the -1 ones.
    for (int i = 1; i < pages && !all.end && all.numbers.size() < wanted && answeredBefore + all.answered < all.query.total(); ++i) {
        NumbersPage next = fetchNumbersPage(session, path, type, all.query);
        all.numbers.insert(all.numbers.end(), next.numbers.begin(), next.numbers.end());
        all.answered += next.answered;
        all.query = next.query;
        all.end = next.end;
    }
    return all;
}

BatchResult loadRowBatch(CAccount& session, std::span<const MessageRowPtr> rows, std::span<const uint32_t> fields,
                         const RowFillContext& settings)
{
    BatchResult result;
    if (rows.empty() || !rows.front()->descriptor())
        return result;
    // The first row's archive is used for the whole request, so the caller must not mix archives
    // in a batch.
    const CArchiveDescriptor& descriptor = *rows.front()->descriptor();
    std::vector<uint32_t> positions;
    for (const MessageRowPtr& row : rows.first(std::min(rows.size(), kRowsPerBatch)))
        positions.push_back(row->getPosition());
    CUIntArray ids;
    for (const uint32_t f : fields)
        ids.addObject(f);
    std::array<uint8_t, RowInfo::kBufferSize> buffer{};
    const uint16_t returned = session.records().getShowRecInfo(buffer, descriptor.strArchivePath, uint32_t(descriptor.saType),
                                                     positions.data(), uint32_t(positions.size()), ids, ids.count());
    RowInfo::Cursor cursor = RowInfo::Cursor::overReply(buffer);
    // The values of the rows follow one another in the reply, so the cursor must pass the rows in
    // the order of the positions asked.
    result.answered = std::min<size_t>(positions.size(), returned);
    for (size_t i = 0; i < result.answered; ++i) {
        auto data = rows[i]->newDataFrom(fields, cursor, settings);
        if (!data)
            break;  // the rest of the reply cannot be found either
        result.filled.push_back(std::move(data));
    }
    return result;
}

std::vector<std::pair<MessageRowPtr, LoadedData>> loadAllRows(CAccount& session, const std::vector<MessageRowPtr>& rows,
                                                              std::span<const uint32_t> fields, const RowFillContext& settings,
                                                              const std::function<bool()>& stillWanted,
                                                              const BatchLoader& loader)
{
    std::vector<std::pair<MessageRowPtr, LoadedData>> out;
    std::vector<MessageRowPtr> batch;
    const auto flush = [&] {
        // A full reply answers fewer rows than asked: the rest go again.
        while (!batch.empty()) {
            const BatchResult r = loader ? loader(session, batch, fields, settings) : loadRowBatch(session, batch, fields, settings);
            for (size_t i = 0; i < r.filled.size(); ++i)
                out.emplace_back(batch[i], r.filled[i]);
            // With 30 rows asked and 18 answered and filled, the other 12 go round again. An empty
            // result, or fewer filled than answered, means reading broke off: the remaining rows
            // get null data, which also keeps this loop from running without end.
            if (r.filled.empty() || r.filled.size() < r.answered) {
                for (size_t i = r.filled.size(); i < batch.size(); ++i)
                    out.emplace_back(batch[i], nullptr);
                break;
            }
            batch.erase(batch.begin(), batch.begin() + qsizetype(r.filled.size()));
        }
        batch.clear();
    };
    for (const MessageRowPtr& row : rows) {
        if (row->isLoaded() || (row->descriptor() && row->descriptor()->saType == CArchiveDescriptor::kNeverLoaded))
            continue;
        // A request names one archive, so a change of descriptor sends what has gathered first.
        if (!batch.empty() && batch.front()->descriptor() != row->descriptor())
            flush();
        batch.push_back(row);
        if (batch.size() == kRowsPerBatch) {
            // Giving up here returns the rows read so far; the waiting batch is left out, not
            // entered with null data.
            if (stillWanted && !stillWanted())
                return out;
            flush();
        }
    }
    if (!batch.empty() && (!stillWanted || stillWanted()))
        flush();
    return out;
}

LoadedData dataFor(const MessageRowPtr& row, const std::unordered_map<const CMessageGridItem*, LoadedData>& read)
{
    const auto it = read.find(row.get());
    // A row that was not part of the reading keeps the data it already has.
    if (it == read.end())
        return row->data();
    if (it->second)
        return it->second;
    // A row that could not be read sorts and filters as a cleared row.
    auto cleared = std::make_shared<CMessageGridItemData>(*row->data());
    // The copy is cleared, not the row's own data, which other threads may be reading.
    cleared->zeroInit();
    return cleared;
}

}  // namespace MessageGridLoad
