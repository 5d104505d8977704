#pragma once
// The session's news feeds: the feed configuration records, the feeds' icons, and the lists of news
// sources the ticker and its loader read.
#include "Client/Account.h"

#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

class CRSSSourceArchives;
class CRSSSources;

class AccountFeeds
{
public:
    explicit AccountFeeds(CAccount& account) : m_account(account) {}

    // A feed configuration record: false when its first half cannot be read (the buffer is cleared first).
    bool getRSSSysRec(int32_t position, std::span<uint8_t, CAccount::kFeedRecordSize> record);
    // Writes a record at the position, or as a new one at -1: the position written, negative on failure.
    int32_t setRSSSysRec(int32_t position, std::span<const uint8_t, CAccount::kFeedRecordSize> record);
    void setRSSDirty() { m_fRSSDirty = true; }
    bool isRSSDirty() const { return m_fRSSDirty; }
    // A picture from a server file of 1 to 1,000,000 bytes; null with `failure` set otherwise.
    QImage newLoadIcon(const QString& path, bool* failure);

    // Hands out the news sources and the folders to read (any thread; one build or icon pass at a
    // time). With `loadNew`, or while there is no source, new lists are built from the server's
    // configuration (with an icon pass when a configuration was saved since); otherwise the lists of
    // the last build. A list once handed out is never changed by the session: a new build makes new
    // lists.
    void loadRSSSources(std::shared_ptr<CRSSSources>& sources, std::shared_ptr<CRSSSourceArchives>& archives,
                        bool loadNew);
    // One icon pass over the feeds that still show the default symbol: from their second pass on,
    // each tries its icon file again, up to two times. Posts internal message 208 on the main thread
    // when a feed still waits for its icon and the main view exists. True when a feed got its icon.
    bool checkRSSIcons();
    // How the session finds the main view (null while there is none); set by the application.
    void setMainViewHook(std::function<QObject*()> hook);

private:
    CAccount& m_account;
    std::atomic<bool> m_fRSSDirty{false};
    std::recursive_mutex m_csLockRSS;
    std::shared_ptr<CRSSSources> m_RSSSources;
    std::shared_ptr<CRSSSourceArchives> m_RSSArchives;
    mutable std::mutex m_mainViewLock;
    std::function<QObject*()> m_mainViewHook;
};
