#pragma once
// The message list's server work: pages of record numbers, batches of row information and the
// records of dragged rows. It runs on the list's own worker (CSessionWorker); a list that has moved
// on (a new folder, a new sort) recognises stale results by its load generation.
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Client/SessionWorker.h"
#include "QVAPI/remote/RemoteArchive.h"


#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class CAccount;

using MessageRowPtr = std::shared_ptr<CMessageGridItem>;

namespace MessageGridLoad {

inline constexpr uint32_t kNumbersPerPage = 40;
inline constexpr size_t kRowsPerBatch = 30;

struct NumbersPage
{
    std::vector<uint32_t> numbers;  // -1 entries left out
    TExtGetRecNos query;            // where to continue, and the total
    uint32_t answered = 0;          // entries the calls answered (with -1 ones)
    uint32_t from = 0;              // where the first call started
    bool end = false;               // a call answered nothing or did not move on
};

// One page of record numbers of the archive (the job table without a path).
NumbersPage fetchNumbersPage(CAccount& session, const QString& path, uint32_t type, TExtGetRecNos query);
// Pages one after the other, in one piece: up to `pages` of them, until `wanted` numbers or, with
// `answeredBefore` of the total already answered, the total are reached, or the end.
NumbersPage fetchNumbersPages(CAccount& session, const QString& path, uint32_t type, TExtGetRecNos query,
                              uint32_t answeredBefore, size_t wanted, int pages);

using LoadedData = std::shared_ptr<const CMessageGridItemData>;

struct BatchResult
{
    size_t answered = 0;            // records the server returned (a full reply returns fewer than asked)
    std::vector<LoadedData> filled;  // the data of the first rows, read whole, in order
};

// Reads the rows (at most 30, of one archive) from one row-information request. Nothing is published:
// the list hands the data to its rows on the GUI thread, where it announces the change.
BatchResult loadRowBatch(CAccount& session, std::span<const MessageRowPtr> rows, std::span<const uint32_t> fields,
                         const RowFillContext& settings);

// Another way of reading a batch than the row information (loadRowBatch's contract).
using BatchLoader = std::function<BatchResult(CAccount& session, std::span<const MessageRowPtr> rows,
                                              std::span<const uint32_t> fields, const RowFillContext& settings)>;

// The data of every row of the list that is not loaded, in batches (read by `loader` when given): a
// row the server cannot give gets no data (it takes part in a sort or filter as a cleared row).
std::vector<std::pair<MessageRowPtr, LoadedData>> loadAllRows(CAccount& session, const std::vector<MessageRowPtr>& rows,
                                                              std::span<const uint32_t> fields, const RowFillContext& settings,
                                                              const std::function<bool()>& stillWanted,
                                                              const BatchLoader& loader = {});
// The data a row sorts and filters by: what was just read for it, else its own.
LoadedData dataFor(const MessageRowPtr& row, const std::unordered_map<const CMessageGridItem*, LoadedData>& read);

}  // namespace MessageGridLoad

// The message list's worker, with its priorities: what is on screen goes first.
class CMessageGridLoader : public CSessionWorker
{
    Q_OBJECT
public:
    static constexpr int kRowsPriority = 2;
    static constexpr int kNumbersPriority = 1;
    static constexpr int kBackgroundPriority = 0;

    using CSessionWorker::CSessionWorker;
};
