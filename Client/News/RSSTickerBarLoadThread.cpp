#include "Client/News/RSSTickerBarLoadThread.h"

#include "Client/Account.h"
#include "Client/AccountFeeds.h"
#include "Client/AccountRecords.h"
#include "Client/ClientContentViews/RowInformation.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/Foundation.h"

#include <array>
#include <utility>
#include <vector>

CRSSTickerBarLoadThread::CRSSTickerBarLoadThread(CAccount* account, QObject* parent)
    : QThread(parent), m_pAccount(account)
{
}

CRSSTickerBarLoadThread::~CRSSTickerBarLoadThread()
{
    requestInterruption();
    wait();
}

void CRSSTickerBarLoadThread::run()
{
    m_allRSSItems.removeAllObjects();
    if (!m_pAccount)
        return;
    m_pAccount->feeds().loadRSSSources(m_Sources, m_archives, true);
    if (stopRequested())
        return;
    const auto archives = m_archives ? m_archives->internalArray() : QList<std::shared_ptr<CRSSSourceArchive>>();
    for (const auto& archive : archives) {
        if (!loadRSSArchive(*archive))
            return;
        if (stopRequested())
            return;
    }
    // The loader is the sender, so that the ticker can tell its current loader's message from a late one.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::NewsLoaded, QVariant(), this);
}

bool CRSSTickerBarLoadThread::loadRSSArchive(const CRSSSourceArchive& archive)
{
    const auto descriptor = archive.descriptor();
    if (!descriptor)
        return true;
    CUIntArray recNos;
    m_pAccount->records().getArchiveDatRecNos(descriptor->strArchivePath, recNos, kRecordFilter);
    const std::span<const uint32_t> fields = CRSSItem::lineInfo();
    CUIntArray ids;
    for (const uint32_t f : fields)
        ids.addObject(f);
    const RowFillContext settings = CRSSItem::fillSettings(m_pAccount);
    const auto source = archive.source();

    // The replies' items wait here and join the sorted list in one merge where it is read: for the
    // first items shown and at the end of the folder. A merge after every reply moved the whole list
    // each time.
    QList<RSSItemPtr> pending;
    uint32_t next = 0;
    while (next < recNos.count()) {
        // The stop request is also seen between requests of a long folder.
        if (stopRequested())
            return false;
        std::vector<uint32_t> positions;
        for (uint32_t i = next; i < recNos.count() && positions.size() < size_t(kRecordsPerRequest); ++i)
            positions.push_back(recNos.objectAtIndex(i));
        std::array<uint8_t, RowInfo::kBufferSize> buffer{};
        ++m_requests;
        const uint16_t returned = m_pAccount->records().getShowRecInfo(buffer, descriptor->strArchivePath, uint32_t(descriptor->saType),
                                                             positions.data(), uint32_t(positions.size()), ids, ids.count());
        const size_t answered = std::min<size_t>(returned, positions.size());
        if (answered == 0)
            break;
        RowInfo::Cursor cursor = RowInfo::Cursor::overReply(buffer);
        // The reply's items go into the list together: one pass over it rather than one per item.
        QList<RSSItemPtr> kept;
        size_t filled = 0;
        for (; filled < answered; ++filled) {
            auto item = std::make_shared<CRSSItem>(descriptor, positions[filled]);
            if (!item->initialize(fields, cursor, settings))
                break;
            if (archive.isArchive()) {
                if (item->isPrivateCalendar())
                    continue;
                item->setSource(source);
                item->setText(7, source ? source->title() : QString());
            } else {
                auto feedSource = m_Sources ? m_Sources->searchFeed(item->getText(7)) : nullptr;
                if (!feedSource)
                    continue;
                item->setSource(std::move(feedSource));
            }
            kept.append(std::move(item));
        }
        pending.append(std::move(kept));
        // A reply that could not be read to its end is asked again from the first record it lacked.
        if (filled == 0)
            break;
        if (m_firstItems && !pending.isEmpty()) {
            m_allRSSItems.addSortedObjects(std::exchange(pending, {}));
            m_firstItems(m_allRSSItems.internalArray());
            m_firstItems = nullptr;
        }
        next += uint32_t(filled);
    }
    m_allRSSItems.addSortedObjects(std::move(pending));
    return true;
}
