#pragma once
// The news ticker's loader: on a thread of its own it has the session build the source lists from
// the feed configuration, reads the records of every source folder as ticker items (30 to a
// request), gives each its source and keeps them newest first. When it has read every folder it
// posts internal message 8; a stop request (the thread's interruption) ends it after the current
// step without the message.
//
// The loader alone writes its lists while it runs; the ticker reads them after message 8 and copies
// them before the next load.
#include "Client/News/RSSItem.h"
#include "Client/News/RSSSources.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class CAccount;

class CRSSTickerBarLoadThread : public QThread
{
    Q_OBJECT
public:
    static constexpr uint32_t kRecordFilter = 0x301FB;
    static constexpr int kRecordsPerRequest = 30;

    explicit CRSSTickerBarLoadThread(CAccount* account, QObject* parent = nullptr);
    ~CRSSTickerBarLoadThread() override;

    CAccount* account() const { return m_pAccount; }
    bool refresh() const { return m_fRefresh; }
    void setRefresh(bool refresh) { m_fRefresh = refresh; }

    // Valid after message 8 (the loader has stopped writing).
    const CRSSItems& allRSSItems() const { return m_allRSSItems; }
    std::shared_ptr<CRSSSources> sources() const { return m_Sources; }
    std::shared_ptr<CRSSSourceArchives> archives() const { return m_archives; }

    // Reads one folder's records into the item list. False ends the load.
    bool loadRSSArchive(const CRSSSourceArchive& archive);
    // Called once on the loader's thread with a copy of the first items read, so that the ticker can
    // show them before the whole load has ended. Set before `start`.
    using FirstItems = std::function<void(QList<RSSItemPtr> items)>;
    void setFirstItemsHandler(FirstItems handler) { m_firstItems = std::move(handler); }
    // Display-line requests made so far (for the benchmark and tests).
    int requestCount() const { return m_requests.load(); }

protected:
    void run() override;

private:
    bool stopRequested() const { return isInterruptionRequested(); }

    CAccount* m_pAccount;
    bool m_fRefresh = false;
    CRSSItems m_allRSSItems;
    std::shared_ptr<CRSSSources> m_Sources;
    std::shared_ptr<CRSSSourceArchives> m_archives;
    std::atomic<int> m_requests{0};
    FirstItems m_firstItems;
};
