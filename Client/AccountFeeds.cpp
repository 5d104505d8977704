// The session's news sources: the lists the ticker and its loader read, built from the server's feed
// configuration, and the passes that fetch the feeds' icons again.
#include "Client/Account.h"
#include "Common/Notification.h"
#include "Client/News/RSSServerConfiguration.h"
#include "Client/News/RSSSources.h"

void CAccount::setMainViewHook(std::function<QObject*()> hook)
{
    std::lock_guard lock(m_mainViewLock);
    m_mainViewHook = std::move(hook);
}

void CAccount::loadRSSSources(std::shared_ptr<CRSSSources>& sources, std::shared_ptr<CRSSSourceArchives>& archives,
                              bool loadNew)
{
    std::lock_guard lock(m_csLockRSS);
    if (!loadNew && m_RSSSources && m_RSSSources->count() > 0) {
        sources = m_RSSSources;
        archives = m_RSSArchives;
        return;
    }
    // New lists, so that whoever holds the previous ones never sees them change.
    auto newSources = std::make_shared<CRSSSources>();
    auto newArchives = std::make_shared<CRSSSourceArchives>();
    CRSSServerConfiguration configuration;
    configuration.read(this);

    const auto feeds =
        std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{specialArchive(SpecialArchive::Feeds), int32_t(kItemType), {}, this});
    newArchives->addObject(std::make_shared<CRSSSourceArchive>(feeds, false));
    for (int i = 0; i < configuration.count(); ++i) {
        const auto entry = configuration.objectAtIndex(i);
        // An unsubscribed entry is no source, whether or not the server still keeps its record.
        if (entry->getDisabled() || entry->isDeleted())
            continue;
        auto source = std::make_shared<CRSSSource>(*entry, this);
        if (source->isArchive()) {
            const auto folder =
                std::make_shared<CArchiveDescriptor>(CArchiveDescriptor{entry->getArchivePath(), int32_t(kItemType), {}, this});
            auto archive = std::make_shared<CRSSSourceArchive>(folder, true);
            archive->setSource(source);
            newArchives->addObject(std::move(archive));
            source->setArchiveDescriptor(folder);
            source->setFolderImage(this);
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
    m_RSSSources = std::move(newSources);
    m_RSSArchives = std::move(newArchives);
    // Cleared first: a configuration saved during the pass asks for the next one.
    if (m_fRSSDirty.exchange(false))
        checkRSSIcons();
    sources = m_RSSSources;
    archives = m_RSSArchives;
}

bool CAccount::checkRSSIcons()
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
            if (source->setIconPath(source->getUrl(), this))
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
    if (mainView && waiting != 0)
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::FeedIconsLoaded, QVariant());
    return found;
}
