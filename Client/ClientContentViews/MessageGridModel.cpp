/*
 * Shows a folder as a table while its record numbers and rows are read by a worker. loadArchive
 * empties the list and reads the first numbers and rows in one piece; later numbers become empty
 * rows through appendNumbers and flushPendingRows. Drawing an unloaded row puts it in m_wanted,
 * dispatchWanted turns that into batches, and onBatchLoaded stores the answers. m_arrTotal holds
 * the rows known, m_arrDisplay those shown, in view order. Answers carry the generation they were
 * asked under and are dropped when the list has moved on, and changes made meanwhile are kept in
 * sets until the answer comes.
 */
#include "Client/ClientContentViews/MessageGridModel.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/MessageGridItemJob.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"

#include "QVAPI/foundation/StringCategories.h"

#include <QTimer>

#include <algorithm>

namespace {
// Used twice: dispatchWanted refuses a failed row for this long, and onBatchLoaded redraws it
// after the same time, when it may be asked for again.
constexpr qint64 kRetryAfterFailureMs = 1000;
// How long later pages gather before they show, and the pause after the first page before more
// numbers are considered.
constexpr int kFlushIntervalMs = 100;
// Pages of record numbers read in one go behind the rows on screen (a batch of rows waits for them).
constexpr int kPagesPerRequest = 10;
}  // namespace

CMessageGridModel::CMessageGridModel(QObject* parent)
    : QAbstractTableModel(parent), m_loader(new CMessageGridLoader), m_sortFilter(std::make_unique<CMessageGridSortFilter>(*this))
{
    // The times in m_failedAt are readings of this clock, so it has to run before the first batch
    // can fail.
    m_clock.start();
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &CMessageGridModel::flushPendingRows);
}

CMessageGridModel::~CMessageGridModel()
{
    // Work still queued is dropped; the running piece finishes before the rows go.
    m_liveGeneration->store(-1);
    m_loader.reset();
}

void CMessageGridModel::setSession(CAccount* session) { m_loader->setSession(session); }

void CMessageGridModel::setColumns(std::vector<Column> columns)
{
    // The rows and the fields asked of the server stay as they are. Wanted rows can be forgotten,
    // as the view draws anew after a reset and data() collects them again.
    beginResetModel();
    m_columns = std::move(columns);
    m_wanted.clear();
    endResetModel();
}

namespace {

// Free of the model, because loadArchive's piece makes rows on the worker, where the model's
// members must not be touched.
MessageRowPtr makeRowOf(const std::shared_ptr<const CArchiveDescriptor>& descriptor, uint32_t position)
{
    // The archive type picks the class: a job row fills itself with jobRow set and loads its
    // record from the job table.
    if (descriptor && descriptor->saType == CArchiveDescriptor::kJobType)
        return std::make_shared<CMessageGridItemJob>(descriptor, position);
    return std::make_shared<CMessageGridItem>(descriptor, position);
}

}  // namespace

MessageRowPtr CMessageGridModel::makeRow(uint32_t position) const { return makeRowOf(m_descriptor, position); }

// ---- A folder ----------------------------------------------------------------------------------------

void CMessageGridModel::clear()
{
    beginResetModel();
    // Comes with the emptying of the lists: answers to earlier requests then carry another
    // generation, and their callbacks leave the new lists alone.
    bumpGeneration();
    m_arrTotal.clear();
    m_arrDisplay.clear();
    m_positions.clear();
    m_wanted.clear();
    m_inFlight.clear();
    m_changedInFlight.clear();
    m_failedAt.clear();
    m_descriptor.reset();
    m_jobDescriptor.reset();
    m_jobsOnTheirWay.clear();
    m_arriving.clear();
    m_changedWhileArriving.clear();
    m_deletedBeforeReadsEnd.clear();
    m_changedWhileOpening.clear();
    m_query = TExtGetRecNos();
    m_opened = false;
    m_readable = false;
    m_numbersAsked = false;
    // Without a folder there are no numbers to ask for; loadArchive takes this back once it has
    // set the descriptor.
    m_numbersDone = true;
    m_numbersAnswered = 0;
    m_pendingRows.clear();
    m_flushTimer.stop();
    m_sortFilter->stop();
    touch();
    endResetModel();
}

void CMessageGridModel::loadArchive(std::shared_ptr<const CArchiveDescriptor> descriptor, TExtGetRecNos query,
                                    uint32_t limit, std::optional<bool> readable,
                                    std::function<bool(CAccount&)> readAccess, size_t screenRows)
{
    // Has to come before the new values are set, since it resets the descriptor, the query and the
    // paging flags.
    clear();
    m_descriptor = std::move(descriptor);
    m_query = query;
    m_limit = limit;
    m_numbersDone = false;
    // The opening piece fetches the first page itself, so requestNumbers must hold back until
    // appendNumbers or a failure clears the flag.
    m_numbersAsked = true;
    const int generation = m_generation;
    const QString path = m_descriptor->strArchivePath;
    const uint32_t type = uint32_t(m_descriptor->saType);
    struct Opened
    {
        bool readable = false;
        MessageGridLoad::NumbersPage page;
        // The rows of the first numbers, read in the same piece of work, a batch at a time: the list's
        // first paint after the numbers draws them instead of empty rows that ask for them.
        std::vector<std::pair<std::vector<MessageRowPtr>, MessageGridLoad::BatchResult>> first;
    };
    // At least one batch of 30 and at most the limit. The first page bounds it further: for 50
    // rows on screen and a page of 40 numbers, 40 rows are read, as batches of 30 and 10 when the
    // replies hold them all.
    const size_t firstRows = std::min<size_t>(std::max(screenRows, MessageGridLoad::kRowsPerBatch), limit);
    // The piece takes copies of the path, query, fields and settings, as it runs on the worker
    // while the model may already be changing them.
    const bool started = m_loader->runAwaited<Opened>(
        CMessageGridLoader::kNumbersPriority,
        [readable, readAccess, path, type, query, descriptor = m_descriptor, firstRows, fields = m_fieldIDs,
         settings = fillSettings(), custom = m_rowBatchLoader](CAccount& session) {
            Opened o;
            // A known answer is used as it is; otherwise readAccess is asked on the worker, and
            // without either the folder counts as readable.
            o.readable = readable ? *readable : (readAccess ? readAccess(session) : true);
            if (!o.readable)
                return o;
            o.page = MessageGridLoad::fetchNumbersPage(session, path, type, query);
            const size_t count = std::min(firstRows, o.page.numbers.size());
            for (size_t from = 0; from < count;) {
                std::vector<MessageRowPtr> batch;
                for (size_t i = from; i < count && i < from + MessageGridLoad::kRowsPerBatch; ++i)
                    batch.push_back(makeRowOf(descriptor, o.page.numbers[i]));
                MessageGridLoad::BatchResult read = custom ? custom(session, batch, fields, settings)
                                                           : MessageGridLoad::loadRowBatch(session, batch, fields, settings);
                // A full reply that could not hold every row: the rest is asked for next.
                const size_t filled = read.filled.size();
                // True when what was answered was also read whole, even if that is less than
                // asked. With 30 asked and 18 filled, the batch is cut to 18 and the next one
                // starts at the 19th row, so no row lies in two batches.
                const bool full = filled > 0 && filled == read.answered && filled <= batch.size();
                if (full)
                    batch.resize(filled);
                // After a failure the batch keeps its unread rows too, so that onBatchLoaded can
                // mark them as failed and time their next try.
                o.first.emplace_back(std::move(batch), std::move(read));
                if (!full)
                    break;  // the list asks again for what failed, as for any batch
                from += filled;
            }
            return o;
        },
        [this, generation](Opened o) {
            if (generation != m_generation)
                return;
            m_opened = true;
            m_readable = o.readable;
            if (o.readable) {
                std::vector<MessageRowPtr> made;
                for (auto& [batch, read] : o.first)
                    made.insert(made.end(), batch.begin(), batch.end());
                // The rows must stand in the list before their data is handed on, or onBatchLoaded
                // would find no index for them and announce no change.
                appendNumbers(o.page, generation, made);
                // A change reported during the opening found no row to mark. It is carried over to
                // the row here, before onBatchLoaded takes up such marks and asks for the row once
                // more.
                for (const MessageRowPtr& row : made)
                    if (m_changedWhileOpening.count(row->getPosition()))
                        m_changedInFlight.insert(row.get());
                m_changedWhileOpening.clear();
                for (auto& [batch, read] : o.first)
                    onBatchLoaded(std::move(batch), std::move(read), generation);
            } else {
                m_numbersAsked = false;
                m_numbersDone = true;
            }
            Q_EMIT archiveOpened(o.readable);
        });
    // When no work was started, the flags are set as for a finished folder: no request counts as
    // pending, no numbers are asked for, and recordChanged stops collecting. m_readable stays
    // false.
    if (!started) {
        m_numbersAsked = false;
        m_numbersDone = true;
        m_opened = true;
    }
}

void CMessageGridModel::appendNumbers(const MessageGridLoad::NumbersPage& page, int generation,
                                      const std::vector<MessageRowPtr>& made)
{
    if (generation != m_generation)
        return;
    // Cleared before the checks below, so that a page that is thrown away does not block the next
    // request.
    m_numbersAsked = false;
    // A page asked before a sort or filter fetched the numbers itself, or from a place the list has
    // left, is no longer wanted.
    if (m_sortFilter->isBusy() || page.from != m_query.position())
        return;
    m_query = page.query;
    m_numbersAnswered += page.answered;
    // Rows waiting for the next flush count against the limit as well, or several pages gathered
    // together could pass it.
    const size_t known = m_arrTotal.size() + m_pendingRows.size();
    std::vector<MessageRowPtr> added;
    for (size_t i = 0; i < page.numbers.size(); ++i) {
        const uint32_t n = page.numbers[i];
        if (known + added.size() >= m_limit)
            break;
        // The order of the tests matters: a deleted number is skipped before it enters
        // m_positions, so a later event may still bring it. A number already known fails the
        // insertion and makes no second row.
        if (m_deletedBeforeReadsEnd.count(n) || !m_positions.insert(n).second)
            continue;
        // `made` runs parallel to the first numbers of the page, so the row whose data was read at
        // the opening is used, not an empty twin of it.
        added.push_back(i < made.size() ? made[i] : makeRow(n));
    }
    // A call that answers nothing, or does not move on, ends the paging as the total does.
    m_numbersDone = page.end || m_numbersAnswered >= m_query.total() || known + added.size() >= m_limit;
    m_pendingRows.insert(m_pendingRows.end(), added.begin(), added.end());
    // The first page shows at once, and the rest of the numbers are asked for once its rows on screen
    // are (or after a pause when nothing is drawn); later pages gather and show together, so that a
    // long folder does not announce itself 40 rows at a time.
    if (m_arrTotal.empty()) {
        flushPendingRows();
        QTimer::singleShot(kFlushIntervalMs, this,
                           [this, generation] { if (generation == m_generation) requestNumbersWhenIdle(); });
    } else {
        // The last page does not wait for the timer. A timer already running is not restarted,
        // otherwise quickly arriving pages could put off the display again and again.
        if (m_numbersDone)
            flushPendingRows();
        else if (!m_flushTimer.isActive())
            m_flushTimer.start();
        requestNumbersWhenIdle();
    }
    Q_EMIT numbersArrived();
}

void CMessageGridModel::flushPendingRows()
{
    m_flushTimer.stop();
    if (m_pendingRows.empty())
        return;
    // Taken out before the insertion is signalled: a view may call canFetchMore in answer to it,
    // and must not find these rows still waiting.
    std::vector<MessageRowPtr> added = std::move(m_pendingRows);
    m_pendingRows.clear();
    m_arrTotal.insert(m_arrTotal.end(), added.begin(), added.end());
    // Under a filter the new rows join m_arrTotal alone, as whether they match is not decided
    // here. Without one they go to the end: 40 rows added to 40 shown become rows 40 to 79.
    if (!m_sortFilter->filter()) {
        const int first = int(m_arrDisplay.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_arrDisplay.insert(m_arrDisplay.end(), added.begin(), added.end());
        endInsertRows();
    }
    touch();
}

void CMessageGridModel::requestNumbers(int priority)
{
    // One request at a time, as the next one starts from the query the last one returned. A sort
    // or filter at work fetches numbers itself, so nothing is asked beside it.
    if (m_numbersAsked || m_numbersDone || m_sortFilter->isBusy() || !m_descriptor)
        return;
    m_numbersAsked = true;
    const int generation = m_generation;
    const QString path = m_descriptor->strArchivePath;
    const uint32_t type = uint32_t(m_descriptor->saType);
    const TExtGetRecNos query = m_query;
    const uint32_t answered = m_numbersAnswered;
    const size_t known = m_arrTotal.size() + m_pendingRows.size();
    // Room left under the limit, kept from running below zero. With a limit of 1000 and 40 rows
    // known, 960 are wanted, of which one request reads at most ten pages of 40, that is 400.
    const size_t wanted = m_limit > known ? m_limit - known : 0;
    if (!m_loader->run<MessageGridLoad::NumbersPage>(
            priority,
            [path, type, query, answered, wanted](CAccount& session) {
                return MessageGridLoad::fetchNumbersPages(session, path, type, query, answered, wanted, kPagesPerRequest);
            },
            [this, generation](MessageGridLoad::NumbersPage page) { appendNumbers(page, generation); }))
        m_numbersAsked = false;
}

// Tells of rows already read and waiting for a flush, not of numbers the server may still have;
// those are asked for by requestNumbersWhenIdle without the view's doing.
bool CMessageGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_opened && m_readable && !m_sortFilter->isBusy() && !m_pendingRows.empty();
}

void CMessageGridModel::fetchMore(const QModelIndex& parent)
{
    // Not at once: a view kept at the end would otherwise take every page as it comes, and read the
    // rows at each new end.
    if (canFetchMore(parent) && !m_flushTimer.isActive())
        m_flushTimer.start();
}

// ---- Rows ---------------------------------------------------------------------------------------------

MessageRowPtr CMessageGridModel::rowAt(int index) const
{
    // An index outside the list gives null, which callers have to test.
    return index >= 0 && size_t(index) < m_arrDisplay.size() ? m_arrDisplay[size_t(index)] : nullptr;
}

// Looks outward from the hint: for hint 5 the order is 5, 6, 4, 7, 3 and so on. Rows of a batch
// mostly lie side by side, so a hint from the row before finds the next one in a step or two. Rows
// are compared by address, and one not shown gives -1.
int CMessageGridModel::indexOfRow(const CMessageGridItem* row, int hint) const
{
    const int n = int(m_arrDisplay.size());
    hint = std::clamp(hint, 0, std::max(0, n - 1));
    for (int d = 0; d < n; ++d) {
        if (hint + d < n && m_arrDisplay[size_t(hint + d)].get() == row)
            return hint + d;
        if (d > 0 && hint - d >= 0 && m_arrDisplay[size_t(hint - d)].get() == row)
            return hint - d;
        if (hint + d >= n && hint - d < 0)
            break;
    }
    return -1;
}

int CMessageGridModel::indexOfPosition(uint32_t position, const QString& path) const
{
    for (size_t i = 0; i < m_arrDisplay.size(); ++i) {
        const CMessageGridItem& row = *m_arrDisplay[i];
        // Without a path the number alone decides, and the first row that has it is taken, even
        // when a job row beside the folder's shares the number.
        if (row.getPosition() == position && (path.isEmpty() || row.isItemEqual(path, position)))
            return int(i);
    }
    return -1;
}

void CMessageGridModel::requestRows(int first, int last)
{
    // `last` is included, and both ends may lie outside the list. The rows are just noted here;
    // dispatchWanted forms the requests.
    for (int i = std::max(0, first); i <= last && size_t(i) < m_arrDisplay.size(); ++i)
        if (!m_arrDisplay[size_t(i)]->isLoaded())
            m_wanted.insert(i);
    scheduleDispatch();
}

void CMessageGridModel::scheduleDispatch()
{
    // One queued call serves a whole paint: data() may ask for row after row, and the requests are
    // formed together when the event loop runs again.
    if (m_dispatchScheduled || m_wanted.empty())
        return;
    m_dispatchScheduled = true;
    QMetaObject::invokeMethod(const_cast<CMessageGridModel*>(this), &CMessageGridModel::dispatchWanted, Qt::QueuedConnection);
}

void CMessageGridModel::dispatchWanted()
{
    // Cleared first, so that rows noted from here on can schedule another round, and
    // requestNumbersWhenIdle below does not see this one as still to come.
    m_dispatchScheduled = false;
    const qint64 now = m_clock.elapsed();
    // Rows that are loaded, being read, of a type not read here or failed less than a second ago
    // are passed over. They also leave m_wanted, so a passed-over row is asked for again when it
    // is next drawn.
    const auto available = [&](size_t i) {
        const CMessageGridItem* row = m_arrDisplay[i].get();
        if (row->isLoaded() || m_inFlight.count(row) || !row->descriptor()
            || row->descriptor()->saType == CArchiveDescriptor::kNeverLoaded)
            return false;
        const auto failed = m_failedAt.find(row);
        return failed == m_failedAt.end() || now - failed->second >= kRetryAfterFailureMs;
    };
    while (!m_wanted.empty()) {
        const int start = *m_wanted.begin();
        m_wanted.erase(m_wanted.begin());
        if (start < 0 || size_t(start) >= m_arrDisplay.size() || !available(size_t(start)))
            continue;
        // The row and the unloaded rows after it, up to a batch, in one request.
        std::vector<MessageRowPtr> batch;
        size_t i = size_t(start);
        const auto descriptor = m_arrDisplay[i]->descriptor();
        // The batch reaches past the rows asked for: when row 10 is wanted and the 30 rows from
        // there are unloaded, 10 to 39 go in one request. A loaded row or another archive ends it,
        // as one request covers one archive.
        while (i < m_arrDisplay.size() && batch.size() < MessageGridLoad::kRowsPerBatch && available(i)
               && m_arrDisplay[i]->descriptor() == descriptor) {
            batch.push_back(m_arrDisplay[i]);
            m_wanted.erase(int(i));
            ++i;
        }
        startBatch(std::move(batch));
    }
    requestNumbersWhenIdle();
}

void CMessageGridModel::requestNumbersWhenIdle()
{
    // Record numbers wait for the rows on screen, which need no more of them.
    if (m_inFlight.empty() && !m_dispatchScheduled)
        requestNumbers(CMessageGridLoader::kBackgroundPriority);
}

void CMessageGridModel::startBatch(std::vector<MessageRowPtr> batch)
{
    if (batch.empty())
        return;
    // Marked before the work is queued, so that a redraw in the meantime does not ask for the same
    // rows twice.
    for (const MessageRowPtr& row : batch)
        m_inFlight.insert(row.get());
    const int generation = m_generation;
    const std::vector<uint32_t> fields = m_fieldIDs;
    const RowFillContext settings = fillSettings();
    struct Loaded
    {
        std::vector<MessageRowPtr> rows;
        MessageGridLoad::BatchResult result;
    };
    const bool started = m_loader->run<Loaded>(
        CMessageGridLoader::kRowsPriority,
        [batch, fields, settings, custom = m_rowBatchLoader](CAccount& session) {
            return Loaded{batch, custom ? custom(session, batch, fields, settings)
                                        : MessageGridLoad::loadRowBatch(session, batch, fields, settings)};
        },
        [this, generation](Loaded loaded) { onBatchLoaded(std::move(loaded.rows), loaded.result, generation); });
    // No answer will come to take the marks back, and a row left in m_inFlight would not be asked
    // for again and would hold up the record numbers.
    if (!started)
        for (const MessageRowPtr& row : batch) {
            m_inFlight.erase(row.get());
            m_changedInFlight.erase(row.get());
        }
}

void CMessageGridModel::onBatchLoaded(std::vector<MessageRowPtr> rows, MessageGridLoad::BatchResult result, int generation)
{
    std::unordered_set<const CMessageGridItem*> changed;
    // Done before the generation is looked at, since the reading has ended in either case. Taking
    // out bare addresses is sound for an old batch too: `rows` still owns the rows, so no new row
    // can have one of these addresses.
    for (const MessageRowPtr& row : rows) {
        m_inFlight.erase(row.get());
        if (m_changedInFlight.erase(row.get()))
            changed.insert(row.get());
    }
    if (generation != m_generation)
        return;
    const qint64 now = m_clock.elapsed();
    // Rows a full reply did not reach are asked for again at once, as a batch of their own (taking
    // more rows after them would walk the whole folder); rows the server could not give are cleared
    // and asked for again when drawn after a pause.
    const size_t filled = result.filled.size();
    // With 30 rows asked and 18 answered and filled, the last 12 go into `rest`. When fewer were
    // filled than answered, or none at all, the unread rows count as failed.
    const bool replyWasFull = filled > 0 && filled == result.answered;
    bool failures = false;
    std::vector<MessageRowPtr> rest;
    int hint = 0;
    int first = -1, last = -1;
    // Announces neighbouring rows with one signal: loaded rows at 10, 11, 12 and 20 give the
    // ranges 10 to 12 and 20 to 20.
    const auto flush = [&] {
        if (first >= 0)
            Q_EMIT dataChanged(index(first, 0), index(last, std::max(0, columnCount() - 1)));
        first = last = -1;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const int at = indexOfRow(rows[i].get(), hint);
        if (at >= 0)
            hint = at;
        if (i >= filled) {
            if (replyWasFull) {
                // A row no longer shown, or loaded by now, is left out of the next request.
                if (at >= 0 && !rows[i]->isLoaded())
                    rest.push_back(rows[i]);
            } else {
                rows[i]->zeroInit();
                m_failedAt[rows[i].get()] = now;
                failures = true;
            }
            continue;
        }
        // The data is stored even for a row not shown at the moment, which may still stand in
        // m_arrTotal under a filter.
        rows[i]->setData(result.filled[i]);
        m_failedAt.erase(rows[i].get());
        // Read before the row's change, perhaps: shown meanwhile, and asked for again at once.
        if (changed.count(rows[i].get())) {
            rows[i]->invalidate(true);
            if (at >= 0)
                rest.push_back(rows[i]);
        }
        if (at < 0)
            continue;
        if (first >= 0 && at == last + 1) {
            last = at;
        } else {
            flush();
            first = last = at;
        }
    }
    flush();
    // Comes before requestNumbersWhenIdle, because the rows it marks as being read keep the record
    // numbers waiting. An empty batch does nothing.
    startBatch(std::move(rest));
    scheduleDispatch();
    requestNumbersWhenIdle();
    if (failures) {
        // The rows are drawn again after the pause, which asks for them again while they are shown.
        QTimer::singleShot(kRetryAfterFailureMs, this, [this, rows, generation] {
            if (generation != m_generation)
                return;
            for (const MessageRowPtr& row : rows) {
                const int at = row->isLoaded() ? -1 : indexOfRow(row.get());
                if (at >= 0)
                    Q_EMIT dataChanged(index(at, 0), index(at, std::max(0, columnCount() - 1)));
            }
        });
    }
    Q_EMIT rowsLoaded();
}

void CMessageGridModel::addPositions(const std::vector<uint32_t>& positions)
{
    // Without an open folder there is no archive the positions could belong to.
    if (!m_descriptor)
        return;
    std::vector<MessageRowPtr> rows;
    // A number the event names twice still makes one row.
    for (const uint32_t p : positions)
        if (int32_t(p) != -1 && m_positions.insert(p).second)
            rows.push_back(makeRow(p));
    // Entered before the reading starts, so that removeRows and updateRows can act on rows that
    // are in no list yet.
    m_arriving.insert(m_arriving.end(), rows.begin(), rows.end());
    readArrivingRows(rows);
}

MessageRowPtr CMessageGridModel::arrivingRow(uint32_t position, const QString& path) const
{
    for (const MessageRowPtr& row : m_arriving)
        if (row->isItemEqual(path, position))
            return row;
    return nullptr;
}

void CMessageGridModel::recordChanged(uint32_t position, const QString& path)
{
    // Matters just while the folder is being opened, when no row exists that updateRows could
    // mark. A null path stands for this folder; the numbers are used up when the opening ends.
    if (!m_opened && m_descriptor && (path.isNull() || CItem::isArchiveEqual(*m_descriptor, path)))
        m_changedWhileOpening.insert(position);
}

void CMessageGridModel::readArrivingRows(const std::vector<MessageRowPtr>& rows)
{
    // Each new row is loaded before it takes its place, so that it sorts and filters as it should.
    const int generation = m_generation;
    const std::vector<uint32_t> fields = m_fieldIDs;
    const RowFillContext settings = fillSettings();
    for (size_t i = 0; i < rows.size(); i += MessageGridLoad::kRowsPerBatch) {
        std::vector<MessageRowPtr> batch(rows.begin() + qsizetype(i),
                                         rows.begin() + qsizetype(std::min(rows.size(), i + MessageGridLoad::kRowsPerBatch)));
        // Undoes the arrival of a batch that was not read: with its number out of m_positions,
        // addPositions accepts the record again.
        const auto forget = [this, batch, generation] {
            if (generation != m_generation)
                return;
            // A later event about the record may bring it again.
            for (const MessageRowPtr& row : batch) {
                std::erase(m_arriving, row);
                m_changedWhileArriving.erase(row.get());
                m_positions.erase(row->getPosition());
            }
        };
        using Read = std::vector<std::pair<MessageRowPtr, MessageGridLoad::LoadedData>>;
        const bool started = m_loader->run<Read>(
            CMessageGridLoader::kRowsPriority,
            [batch, fields, settings, custom = m_rowBatchLoader](CAccount& session) {
                // The empty function means the reading is not broken off half way; a stale result
                // is dropped by its generation afterwards.
                return MessageGridLoad::loadAllRows(session, batch, fields, settings, {}, custom);
            },
            [this, generation](Read loaded) {
                if (generation != m_generation)
                    return;
                std::vector<MessageRowPtr> again;
                for (auto& [row, data] : loaded) {
                    // Removed while it was read (its record deleted): it does not come.
                    if (!isArriving(row))
                        continue;
                    // Changed while it was read: the answer may be from before the change.
                    if (m_changedWhileArriving.erase(row.get())) {
                        again.push_back(row);
                        continue;
                    }
                    // From here the row belongs to the lists. It leaves m_arriving before addRow,
                    // so that removeRows and updateRows no longer treat it as on its way.
                    std::erase(m_arriving, row);
                    // A row the server could not give is cleared and still takes its place, unlike
                    // a job row without data, which addJobPositions leaves out.
                    if (data)
                        row->setData(data);
                    else
                        row->zeroInit();
                    addRow(row, true);
                }
                // Rows changed meanwhile stay in m_arriving and are read once more before they are
                // placed, as often as changes overtake the reading.
                if (!again.empty())
                    readArrivingRows(again);
            },
            forget);
        if (!started)
            forget();
    }
}

void CMessageGridModel::addJobPositions(const std::vector<uint32_t>& positions, std::function<void()> placed)
{
    // `placed` is called even when nothing is added, the folder has changed or the work could not
    // start, because reconcileJobRows gives its own answer through it.
    if (!m_descriptor) {
        if (placed)
            placed();
        return;
    }
    // One descriptor object serves all job rows of this folder. It differs from m_descriptor, and
    // comparing the two pointers is how other methods tell job rows from the folder's own.
    if (!m_jobDescriptor) {
        auto jobs = std::make_shared<CArchiveDescriptor>();
        // The job list's path is the empty one; a null path would ask the server nothing.
        jobs->strArchivePath = QStringLiteral("");
        jobs->saType = CArchiveDescriptor::kJobType;
        jobs->account = m_descriptor->account;
        m_jobDescriptor = jobs;
    }
    std::vector<MessageRowPtr> rows;
    // A job on its way already comes once.
    for (const uint32_t p : positions)
        if (int32_t(p) != -1 && m_jobsOnTheirWay.insert(p).second)
            rows.push_back(std::make_shared<CMessageGridItemJob>(m_jobDescriptor, p));
    if (rows.empty()) {
        if (placed)
            placed();
        return;
    }
    const int generation = m_generation;
    // The server answers a job record only for the fields of a job.
    const std::vector<uint32_t> fields = m_jobFieldIDs.empty() ? m_fieldIDs : m_jobFieldIDs;
    const RowFillContext settings = fillSettings();
    // Releases the numbers whether the reading succeeded or not, so that a job can be asked for
    // again later; after a folder change the set belongs to the new list and is left alone.
    const auto forget = [this, rows, generation] {
        if (generation == m_generation)
            for (const MessageRowPtr& row : rows)
                m_jobsOnTheirWay.erase(row->getPosition());
    };
    using Read = std::vector<std::pair<MessageRowPtr, MessageGridLoad::LoadedData>>;
    const bool started = m_loader->run<Read>(
        CMessageGridLoader::kRowsPriority,
        [rows, fields, settings](CAccount& session) { return MessageGridLoad::loadAllRows(session, rows, fields, settings, {}); },
        [this, generation, forget, placed](Read loaded) {
            forget();
            if (generation == m_generation)
                for (auto& [row, data] : loaded) {
                    // A job already done (Status bit 0) is not shown.
                    if (!data || (data->m_SRStatus & 0x1))
                        continue;
                    row->setData(data);
                    addRow(row, true);
                }
            if (placed)
                placed();
        },
        [forget, placed] {
            forget();
            if (placed)
                placed();
        });
    if (!started) {
        forget();
        if (placed)
            placed();
    }
}

void CMessageGridModel::reconcileJobRows(std::vector<JobState> jobs, std::function<void(bool)> done)
{
    std::vector<MessageRowPtr> gone;
    for (const MessageRowPtr& row : m_arrTotal) {
        const auto& d = row->descriptor();
        // In the job folder itself the rows carry m_descriptor and are left to the normal paging;
        // this compares just the job rows shown beside a folder.
        if (!d || d->saType != CArchiveDescriptor::kJobType || d == m_descriptor)
            continue;
        // The number alone is not enough, as it can pass to another job. A row for job 7 with
        // status time 100 does not match a job 7 with time 200: the row goes and the job is added
        // anew. An unloaded row has no time to compare and goes too.
        const auto same = std::find_if(jobs.begin(), jobs.end(), [&](const JobState& j) {
            return j.position == row->getPosition() && row->isLoaded()
                   && uint32_t(row->data()->m_tStatusTime) == j.statusTime;
        });
        // Each match uses up its entry, so what is left in `jobs` after the loop are the jobs
        // without a row.
        if (same != jobs.end())
            jobs.erase(same);
        else
            gone.push_back(row);
    }
    // A row whose job has gone must not stay on screen: opening it would open another job.
    removeRows(gone);
    std::vector<uint32_t> added;
    // Jobs already being read are neither asked for again nor counted as a change.
    for (const JobState& j : jobs)
        if (!m_jobsOnTheirWay.count(j.position))
            added.push_back(j.position);
    const bool changed = !gone.empty() || !added.empty();
    // The answer comes once the new rows stand in the list, so that whoever asked sees them.
    addJobPositions(added, [done, changed] {
        if (done)
            done(changed);
    });
}

void CMessageGridModel::addRow(MessageRowPtr row, bool seek)
{
    if (!row)
        return;
    // Job rows beside the folder's own may share a number with a row of the folder.
    if (row->descriptor() == m_descriptor)
        m_positions.insert(row->getPosition());
    // With `seek` the row goes where the present order wants it, otherwise to the end.
    if (seek)
        m_arrTotal.insert(m_arrTotal.begin() + qsizetype(m_sortFilter->findInsertionPoint(m_arrTotal, *row)), row);
    else
        m_arrTotal.push_back(row);
    touch();
    // A row the filter turns away stays in m_arrTotal, so that it is there when the filter
    // changes.
    if (!m_sortFilter->matchesFilter(*row))
        return;
    // The place is looked up again, as m_arrDisplay can hold fewer rows than m_arrTotal and an
    // index of one means nothing in the other.
    const int at = seek ? int(m_sortFilter->findInsertionPoint(m_arrDisplay, *row)) : int(m_arrDisplay.size());
    beginInsertRows({}, at, at);
    m_arrDisplay.insert(m_arrDisplay.begin() + at, std::move(row));
    endInsertRows();
}

void CMessageGridModel::holdDeleted(uint32_t position, const QString& path)
{
    // A null path stands for this folder; a deletion in another archive must not block the same
    // number here.
    if (!m_descriptor || (!path.isNull() && !CItem::isArchiveEqual(*m_descriptor, path)))
        return;
    // Numbers read and waiting to show with the next flush.
    if (std::erase_if(m_pendingRows, [position](const MessageRowPtr& row) { return row->getPosition() == position; }))
        m_positions.erase(position);
    // A page of numbers read before the deletion may still be on its way and name the record;
    // appendNumbers leaves the number out while it stands here.
    m_deletedBeforeReadsEnd.insert(position);
    touch();  // a sort or filter under way runs again over the lists as they are
    // Once the pieces queued earlier are through, no old answer can name the record, and the
    // number is free for a new one.
    m_loader->afterEarlierPieces([this, position, generation = m_generation] {
        if (generation != m_generation)
            return;
        // Erased through the iterator, so that one callback takes back one entry and not every
        // equal one.
        if (const auto it = m_deletedBeforeReadsEnd.find(position); it != m_deletedBeforeReadsEnd.end())
            m_deletedBeforeReadsEnd.erase(it);
    });
}

void CMessageGridModel::removeShownAt(int index)
{
    // An index outside the list gives null, and nothing is removed.
    const MessageRowPtr row = rowAt(index);
    if (row)
        removeRows({row});
}

void CMessageGridModel::removePosition(uint32_t position)
{
    std::vector<MessageRowPtr> rows;
    // Collected first, because removeRows erases from the list walked here.
    for (const MessageRowPtr& row : m_arrTotal)
        if (row->getPosition() == position)
            rows.push_back(row);
    // A job row shown beside the folder's is no record of the folder.
    if (std::all_of(rows.begin(), rows.end(), [this](const MessageRowPtr& row) { return row->descriptor() == m_descriptor; }))
        holdDeleted(position);
    // holdDeleted came first, and it runs for a number without any row too, since a reading under
    // way could still bring it.
    removeRows(rows);
}

void CMessageGridModel::removeRows(const std::vector<MessageRowPtr>& rows)
{
    for (const MessageRowPtr& row : rows) {
        const auto inTotal = std::find(m_arrTotal.begin(), m_arrTotal.end(), row);
        if (inTotal != m_arrTotal.end()) {
            m_arrTotal.erase(inTotal);
            // A job row leaves m_positions alone: its number may belong to a record of the folder,
            // which would otherwise be taken in a second time.
            if (row->descriptor() == m_descriptor)
                m_positions.erase(row->getPosition());
        } else if (std::erase(m_arriving, row)) {
            // The row was still being read. Being out of m_arriving is what makes the answer in
            // readArrivingRows pass it over.
            m_changedWhileArriving.erase(row.get());
            m_positions.erase(row->getPosition());
        }
        const int at = indexOfRow(row.get());
        if (at >= 0) {
            beginRemoveRows({}, at, at);
            m_arrDisplay.erase(m_arrDisplay.begin() + at);
            // The set holds indexes, and those behind the removed row now mean other rows. Drawing
            // fills it again.
            m_wanted.clear();
            endRemoveRows();
        }
        touch();
    }
}

void CMessageGridModel::updateRows(const std::vector<MessageRowPtr>& rows)
{
    for (const MessageRowPtr& row : rows) {
        row->invalidate(true);
        // A reading already under way may bring the state from before the change, so the row is
        // noted and read once more when that answer comes. An arriving row gets the same treatment
        // through its own set.
        if (m_inFlight.count(row.get()))
            m_changedInFlight.insert(row.get());
        if (isArriving(row))
            m_changedWhileArriving.insert(row.get());
        m_sortFilter->rowChanged(row.get());
        // Lifts the pause after a failure, so that the redraw asked for below can request the row
        // at once.
        m_failedAt.erase(row.get());
        const int at = indexOfRow(row.get());
        if (at >= 0)
            Q_EMIT dataChanged(index(at, 0), index(at, std::max(0, columnCount() - 1)));
    }
}

// ---- A new order ------------------------------------------------------------------------------------------

void CMessageGridModel::applyDisplay(std::vector<MessageRowPtr> display, bool sameRows)
{
    // The indexes in it refer to the old order.
    m_wanted.clear();
    // The same rows in another order are a layout change, which lets the view keep its selection
    // and current row through the persistent indexes. Any other set of rows needs a reset, which
    // drops them.
    if (sameRows && display.size() == m_arrDisplay.size()) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::unordered_map<const CMessageGridItem*, int> placed;
        for (size_t i = 0; i < display.size(); ++i)
            placed.emplace(display[i].get(), int(i));
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        // Each persistent index follows its row: if the row at 5 moves to 2, index (5, 1) becomes
        // (2, 1). rowAt must still see the old order here, so m_arrDisplay is replaced after this
        // loop. A row not found gets an invalid index.
        for (const QModelIndex& old : before) {
            const MessageRowPtr row = rowAt(old.row());
            const auto it = row ? placed.find(row.get()) : placed.end();
            after.append(it == placed.end() ? QModelIndex() : index(it->second, old.column()));
        }
        m_arrDisplay = std::move(display);
        changePersistentIndexList(before, after);
        touch();
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    beginResetModel();
    m_arrDisplay = std::move(display);
    touch();
    endResetModel();
}

// ---- QAbstractTableModel ------------------------------------------------------------------------------------

int CMessageGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_arrDisplay.size()); }

int CMessageGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant CMessageGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || size_t(index.row()) >= m_arrDisplay.size()
        || size_t(index.column()) >= m_columns.size())
        return {};
    const MessageRowPtr& row = m_arrDisplay[size_t(index.row())];
    // Asking for RowRole is what starts the reading of a row; the other roles answer from what is
    // there, so a text may be empty until the data comes.
    if (role == RowRole && !row->isLoaded()) {
        m_wanted.insert(index.row());
        // data() is const and may run in the middle of a paint. The request is just queued here,
        // so the model does not change under the view.
        const_cast<CMessageGridModel*>(this)->scheduleDispatch();
    }
    switch (role) {
    case RowRole:
        return QVariant::fromValue(row);
    case Qt::DisplayRole:
        // Texts are kept by column identifier, not by the place of the column in the view, so
        // columns may be rearranged without filling the rows again.
        return row->getText(uint32_t(m_columns[size_t(index.column())].subItem));
    case SubItemRole:
        return m_columns[size_t(index.column())].subItem;
    case Qt::TextAlignmentRole: {
        const int32_t a = m_columns[size_t(index.column())].alignment;
        // 1 aligns right, 2 centres, and any other value aligns left; all are centred vertically.
        return int((a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant CMessageGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= m_columns.size())
        return {};
    const Column& c = m_columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        // Flag 0x8 leaves the heading without text; the image role below answers regardless of it.
        return (c.flags & 0x8) ? QString() : StringCustom::newWithResourceKey(c.headerKey);
    case SubItemRole:
        return c.subItem;
    case HeaderImageRole:
        return c.headerImage;
    default:
        return {};
    }
}

Qt::ItemFlags CMessageGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The list is flat, and saying so spares the view from asking each row for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

Qt::DropActions CMessageGridModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
