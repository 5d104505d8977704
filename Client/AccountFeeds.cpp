// The session's news sources: the lists the ticker and its loader read, built from the server's feed
// configuration, and the passes that fetch the feeds' icons again.
#include "Client/AccountFeeds.h"
#include "Common/Notification.h"
#include "Client/News/RSSServerConfiguration.h"
#include "Client/News/RSSSources.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

// Moves feed records to and from the server in two halves, reads icon pictures from server files,
// and builds the lists of news sources. loadRSSSources fills new lists from the configuration,
// stores them in the shared members under m_csLockRSS and then, if the dirty flag was set, runs
// checkRSSIcons over them. That pass takes the same lock again, which works because the mutex is
// recursive. The main view hook has a lock of its own, so it can be set while a build is running.
bool AccountFeeds::getRSSSysRec(int32_t position, std::span<uint8_t, CAccount::kFeedRecordSize> record)
{
    std::fill(record.begin(), record.end(), uint8_t(0));
    constexpr uint32_t half = CAccount::kFeedRecordSize / 2;
    const CApiHandlePtr handle = m_account.getApiHandle();
    if (SLGetNewSysPartRecEx(handle.get(), CAccount::kFeedRecordType, SYSREC_NO_PATH, uint32_t(position), 0, record.data(),
                             half) < 0)
        return false;
    // Only the first half decides the return value; the buffer was cleared above so that no bytes
    // of an earlier record remain if this read brings nothing.
    SLGetNewSysPartRecEx(handle.get(), CAccount::kFeedRecordType, SYSREC_NO_PATH, uint32_t(position), half,
                         record.data() + half, half);
    return true;
}

int32_t AccountFeeds::setRSSSysRec(int32_t position, std::span<const uint8_t, CAccount::kFeedRecordSize> record)
{
    constexpr uint32_t half = CAccount::kFeedRecordSize / 2;
    // The shared pointer keeps the handle alive across both writes, which use the raw pointer
    // taken from it.
    const CApiHandlePtr retained = m_account.getApiHandle();
    CApiHandle* handle = retained.get();
    // A position of -1 asks for a new record, and the call is given -2 for that.
    if (position == -1) {
        // The new record's whole position comes back, so that its second half lands beside the first.
        const int32_t written = SLSetSysRecPartAbsolute(handle, CAccount::kFeedRecordType, uint32_t(-2), 0, record.data(), QString(), half);
        if (written < 0)
            return written;
        if (SLSetSysRecPartAbsolute(handle, CAccount::kFeedRecordType, uint32_t(written), half, record.data() + half, QString(), half) < 0)
            return -1;
        return written;
    }
    const int32_t first = SLSetSysRecPartAbsolute(handle, CAccount::kFeedRecordType, uint32_t(position), 0, record.data(), QString(), half);
    // A negative answer to the first write is passed on as it is, while a failed second write
    // becomes -1 with the first half already sent.
    if (first < 0)
        return first;
    if (SLSetSysRecPartAbsolute(handle, CAccount::kFeedRecordType, uint32_t(position), half, record.data() + half, QString(), half) < 0)
        return -1;
    return first;
}

// A file that does not open, has a size out of range, ends early or holds no readable picture
// leaves the image null, so the one test at the end covers every failure.
QImage AccountFeeds::newLoadIcon(const QString& path, bool* failure)
{
    if (failure)
        *failure = false;
    QImage image;
    if (const SLFILE file = SLOpenFile(m_account.getApiHandle().get(), path, 0x8000, 0x40, 0)) {
        const int64_t size = SLFileLength64(file);
        // Checked before the buffer is allocated, which bounds the memory and keeps size - got
        // within int32_t.
        if (size >= 1 && size <= CAccount::kMaxIconBytes) {
            QByteArray bytes(qsizetype(size), '\0');
            qsizetype got = 0;
            // One read may bring less than was asked: 5000 bytes can come as 4096 and then 904.
            // Zero or a negative count ends the loop.
            while (got < size) {
                const int32_t n = SLReadFile(file, bytes.data() + got, int32_t(size - got));
                if (n <= 0)
                    break;
                got += n;
            }
            if (got == size)
                image.loadFromData(bytes);
        }
        SLCloseFile(file);
    }
    if (image.isNull() && failure)
        *failure = true;
    return image;
}

void AccountFeeds::setMainViewHook(std::function<QObject*()> hook)
{
    // checkRSSIcons holds this lock while it calls the hook, so the old hook is no longer running
    // once this returns. The hook must not call this method, as the mutex is not recursive.
    std::lock_guard lock(m_mainViewLock);
    m_mainViewHook = std::move(hook);
}

void AccountFeeds::loadRSSSources(std::shared_ptr<CRSSSources>& sources, std::shared_ptr<CRSSSourceArchives>& archives,
                                  bool loadNew)
{
    std::lock_guard lock(m_csLockRSS);
    // An empty list counts as not built, so a session without sources reads the configuration
    // again on each call.
    if (!loadNew && m_RSSSources && m_RSSSources->count() > 0) {
        sources = m_RSSSources;
        archives = m_RSSArchives;
        return;
    }
    // New lists, so that whoever holds the previous ones never sees them change.
    auto newSources = std::make_shared<CRSSSources>();
    auto newArchives = std::make_shared<CRSSSourceArchives>();
    CRSSServerConfiguration configuration;
    configuration.read(&m_account);

    const auto feeds =
        std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{m_account.specialArchive(SpecialArchive::Feeds), int32_t(CAccount::kItemType), {}, &m_account});
    // Added before the loop, so the shared feeds folder comes first and is there even when no feed
    // is subscribed.
    newArchives->addObject(std::make_shared<CRSSSourceArchive>(feeds, false));
    for (int i = 0; i < configuration.count(); ++i) {
        const auto entry = configuration.objectAtIndex(i);
        // An unsubscribed entry is no source, whether or not the server still keeps its record.
        if (entry->getDisabled() || entry->isDeleted())
            continue;
        auto source = std::make_shared<CRSSSource>(*entry, &m_account);
        // An archive source gets a folder and an archive entry of its own, linked both ways; the
        // other sources share the feeds descriptor.
        if (source->isArchive()) {
            const auto folder =
                std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{entry->getArchivePath(), int32_t(CAccount::kItemType), {}, &m_account});
            auto archive = std::make_shared<CRSSSourceArchive>(folder, true);
            archive->setSource(source);
            newArchives->addObject(std::move(archive));
            source->setArchiveDescriptor(folder);
            source->setFolderImage(&m_account);
        } else {
            source->setArchiveDescriptor(feeds);
            const QImage icon = source->getIcon();
            if (!icon.isNull())
                source->setIcon(icon);
            else
                source->setRSSImage();
        }
        newSources->addObject(std::move(source));
    }
    // Stored only when complete, and before the icon pass, which works on these members.
    m_RSSSources = std::move(newSources);
    m_RSSArchives = std::move(newArchives);
    // Cleared first: a configuration saved during the pass asks for the next one.
    if (m_fRSSDirty.exchange(false))
        checkRSSIcons();
    sources = m_RSSSources;
    archives = m_RSSArchives;
}

// A source whose count starts at 0 is only counted in the first pass, tries its icon in the second
// and third, and is skipped from the fourth on, when its count is 3.
bool AccountFeeds::checkRSSIcons()
{
    std::lock_guard lock(m_csLockRSS);
    bool found = false;
    int waiting = 0;
    const QList<std::shared_ptr<CRSSSource>> sources = m_RSSSources ? m_RSSSources->internalArray()
                                                                     : QList<std::shared_ptr<CRSSSource>>();
    for (const auto& source : sources) {
        if (!source->rssImage() || source->tryCount() > 2)
            continue;
        if (source->tryCount() != 0) {
            // A true answer ends the tries: the count becomes 3 here and 4 at the end of the loop
            // body, whether or not an icon was read.
            if (source->setIconPath(source->getUrl(), &m_account))
                source->setTryCount(3);
            const QImage icon = source->getIcon();
            // A failed try keeps the news symbol rather than leaving the feed without a picture.
            if (!icon.isNull())
                source->setIcon(icon);
            else
                source->setRSSImage();
            if (!source->rssImage())
                found = true;
        }
        // Counted before the try count goes up, so a feed that has just used its last try still
        // leads to a message.
        if (source->rssImage())
            ++waiting;
        source->setTryCount(source->tryCount() + 1);
    }
    QObject* mainView = nullptr;
    {
        std::lock_guard viewLock(m_mainViewLock);
        if (m_mainViewHook)
            mainView = m_mainViewHook();
    }
    // The view is only compared with null and never used, so it may go away after its lock is
    // released.
    if (mainView && waiting != 0)
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::FeedIconsLoaded, QVariant());
    return found;
}
