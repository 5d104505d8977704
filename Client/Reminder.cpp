#include "Client/Reminder.h"

#include "Client/Account.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"
#include "Client/ConfigFile.h"
#include "Common/Notification.h"
#include "Common/MainThread.h"
#include "Common/SoundController.h"
#include "QVAPI/foundation/ProfileStore.h"


namespace {

constexpr int32_t kFirstFolderEvent = 1;
constexpr int32_t kLastFolderEvent = 5;
constexpr int32_t kEventItemsAdded = 5;

// Kinds of announced items with a sound of their own.
constexpr int32_t kKindFax = 0;
constexpr int32_t kKindVoice = 4;
constexpr int32_t kKindFailed = -1;

std::unique_ptr<CReminderManager>& manager()
{
    static std::unique_ptr<CReminderManager> instance;
    return instance;
}

}  // namespace

// ---- Kinds and sounds ------------------------------------------------------------------------------------

const char* CReminderObject::soundForKind(int32_t kind)
{
    switch (kind) {
    case kKindFax:
        return kSoundFax;
    case kKindVoice:
        return kSoundVoice;
    case kKindFailed:
        return kSoundFailed;
    default:
        return kSoundEMail;
    }
}

int32_t CReminderObject::docTypeOf(const TSendRec& record)
{
    return int32_t(GetSRExtDocType(record));
}

bool CReminderObject::playWave()
{
    return GetProfileInt32("Settings", "PlaySndOnNMsg", 1) != 0;
}

// ---- Start and stop (main thread) ---------------------------------------------------------------------------

CReminderObject::CReminderObject() = default;

CReminderObject::~CReminderObject()
{
    stop();
}

void CReminderObject::start(CAccount& session)
{
    stop();
    m_view = std::make_unique<QObject>();
    m_view->setObjectName(QStringLiteral("reminderKey"));
    mAccount = &session;
    m_SoundController = std::make_shared<CSoundController>();
    {
        std::lock_guard lock(mLockCommands);
        mCommands.clear();
        m_stop = false;
        m_ended = false;
    }
    // Observed before the thread starts: the thread registers the folders under the key, and the
    // key's guard is made here, on this thread, first.
    NotificationCenter::defaultCenter().addObserver(kNotifyQvApiScan, m_view.get(), [this](const BusNotification& n) {
        if (n.parameterObject() == mAccount)
            apiNotification();
    });
    m_thread.start([this] { run(); });
}

void CReminderObject::stopWithin(std::unique_ptr<CReminderObject> reminder, std::chrono::steady_clock::time_point deadline)
{
    if (!reminder || !reminder->m_thread.joinable())
        return;
    NotificationCenter::defaultCenter().removeObserver(reminder->m_view.get(), kNotifyQvApiScan);
    CReminderObject* const self = reminder.get();
    const auto requestStop = [self] {
        std::lock_guard lock(self->mLockCommands);
        self->m_stop = true;
        self->m_wake.notify_all();
    };
    const auto abandoned = [self] {
        // The key lives on the main thread: it goes there.
        if (QObject* key = self->m_view.release())
            key->deleteLater();
        delete self;
    };
    if (self->m_thread.stopWithin(deadline, requestStop, abandoned)) {
        reminder->stop();
        return;
    }
    qWarning("The reminder worker did not end in time and was abandoned");
    (void)reminder.release();
}

void CReminderObject::stop()
{
    if (!m_thread.joinable())
        return;
    NotificationCenter::defaultCenter().removeObserver(m_view.get(), kNotifyQvApiScan);
    {
        std::lock_guard lock(mLockCommands);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Sounds still queued for the main thread are dropped with the key.
    m_view.reset();
    m_SoundController.reset();
    mAccount = nullptr;
}

void CReminderObject::sendCommand(CReminderCommand command)
{
    {
        std::lock_guard lock(mLockCommands);
        if (m_ended)
            return;
        mCommands.push_back(std::move(command));
    }
    m_wake.notify_all();
}

std::unique_ptr<CReminderCommand> CReminderObject::copyNextCommand()
{
    std::lock_guard lock(mLockCommands);
    if (mCommands.empty())
        return nullptr;
    auto command = std::make_unique<CReminderCommand>(std::move(mCommands.front()));
    mCommands.pop_front();
    return command;
}

bool CReminderObject::stopRequested()
{
    std::lock_guard lock(mLockCommands);
    return m_stop;
}

// The hub's events of the worker's folders: copied and handed to the worker, so that the folders are
// only ever touched there and no server request runs on the main thread.
void CReminderObject::apiNotification()
{
    while (CApiNotificationEvent* event = mAccount->events().copyNextEvent(m_view.get())) {
        CReminderCommand command;
        command.dwCommand = CReminderCommand::ServerEvent;
        command.eventCode = event->code();
        command.strArchive = event->archive();
        command.eventUnread = event->unreadCount();
        mAccount->events().releaseEvent(event);
        if (command.eventCode >= kFirstFolderEvent && command.eventCode <= kLastFolderEvent)
            sendCommand(std::move(command));
    }
}

// ---- The worker thread -------------------------------------------------------------------------------------

void CReminderObject::run()
{
    try {
        readArchives();
        completeScan();
        if (!stopRequested())
            showInfo();
        for (;;) {
            {
                std::unique_lock lock(mLockCommands);
                m_wake.wait(lock, [this] { return m_stop || !mCommands.empty(); });
                if (m_stop)
                    break;
            }
            bool stopped = false;
            while (!stopped) {
                if (stopRequested())
                    break;
                const std::unique_ptr<CReminderCommand> command = copyNextCommand();
                if (!command)
                    break;
                stopped = command->dwCommand == CReminderCommand::Stop;
                if (!stopped)
                    runCommand(*command);
            }
            if (stopped)
                break;
        }
    } catch (...) {
        // The worker ends quietly; the rest of the client goes on without its counts.
    }
    {
        std::lock_guard lock(mLockCommands);
        m_ended = true;
        mCommands.clear();
    }
    try {
        removeArchives();
    } catch (...) {
    }
}

void CReminderObject::runCommand(const CReminderCommand& command)
{
    switch (command.dwCommand) {
    case CReminderCommand::Rescan:
        completeScan();
        showInfo();
        break;
    case CReminderCommand::UpdateCount:
        updateCount(command.strArchive);
        break;
    case CReminderCommand::SendCount:
        sendCount();
        break;
    case CReminderCommand::ServerEvent:
        handleServerEvent(command);
        break;
    default:
        break;
    }
}

void CReminderObject::readArchives()
{
    removeArchives();
    std::vector<ReminderFolderRecord> records;
    {
        CServerConfigFile file;
        QByteArray entry;
        if (file.openWithAccount(*mAccount) && file.getBinary(CFavoritesConfig::WatchedFoldersEntry, entry) > 0)
            records = ReminderFolderRecord::parseRun(entry);
    }
    for (const ReminderFolderRecord& record : records) {
        // A folder listed twice is watched once.
        if (getItem(record.path))
            continue;
        CReminderArchive folder;
        folder.m_dwState = int32_t(record.state);
        folder.setArchive(record.path, *mAccount);
        mArchives.push_back(std::move(folder));
    }
    if (mArchives.empty()) {
        const struct
        {
            SpecialArchive number;
            int32_t state;
            bool onlyWhenThere;
        } defaults[] = {
            {SpecialArchive::InBox, 0, false},
            {SpecialArchive::OutBox, CReminderArchive::StateNotWatched | CReminderArchive::StateOutBox, false},
            {SpecialArchive::Common, 0, true},
        };
        for (const auto& d : defaults) {
            const QString path = mAccount->specialArchive(d.number);
            if (path.isEmpty() || (d.onlyWhenThere && !mAccount->files().existByString(path)))
                continue;
            CReminderArchive folder;
            folder.m_dwState = d.state;
            folder.setArchive(path, *mAccount);
            mArchives.push_back(std::move(folder));
        }
    }
    for (const CReminderArchive& folder : mArchives)
        if (folder.isWatched())
            mAccount->events().registerFolder(folder.mStrArchive, m_view.get());
}

void CReminderObject::removeArchives()
{
    for (const CReminderArchive& folder : mArchives)
        if (folder.isWatched())
            mAccount->events().unregisterFolder(folder.mStrArchive, m_view.get());
    mArchives.clear();
}

void CReminderObject::completeScan()
{
    for (CReminderArchive& folder : mArchives) {
        if (stopRequested())
            return;
        if (!folder.isWatched())
            continue;
        folder.scan(*mAccount);
        folder.sendUnreadNotification(false);
    }
}

void CReminderObject::showInfo()
{
    bool found = false;
    const int32_t total = getTotalUnreadCount();
    for (CReminderArchive& folder : mArchives) {
        if (!folder.isWatched())
            continue;
        const std::shared_ptr<CReminderInfoObject> info = folder.getInfoObject(*mAccount, total);
        if (info && !found) {
            mLastDocType = docTypeOf(info->sendRec);
            found = true;
        }
    }
    checkIconAndSound();
}

void CReminderObject::checkIconAndSound()
{
    if (getTotalUnreadCount() == 0)
        return;
    const QString sound = QString::fromLatin1(soundForKind(mLastDocType));
    queueCall(m_view.get(), [controller = m_SoundController, sound] {
        if (playWave())
            controller->playSoundFromBundlePath(sound);
    });
}

void CReminderObject::updateCount(const QString& path)
{
    if (const CReminderArchive* folder = getItem(path); folder && folder->isWatched())
        folder->sendUnreadNotification(false);
}

void CReminderObject::sendCount()
{
    for (const CReminderArchive& folder : mArchives)
        if (folder.isWatched())
            folder.sendUnreadNotification(true);
}

void CReminderObject::handleServerEvent(const CReminderCommand& command)
{
    CReminderArchive* folder = getItem(command.strArchive);
    if (!folder || !folder->isWatched())
        return;
    folder->handleNotification(*mAccount, command.eventCode);
    if (command.eventUnread != -1) {
        folder->setUnreadCount(command.eventUnread);
        folder->sendUnreadNotification(false);
    }
    if (command.eventCode == kEventItemsAdded)
        showInfo();
}

CReminderArchive* CReminderObject::getItem(const QString& path)
{
    for (CReminderArchive& folder : mArchives)
        if (folder.mStrArchive.compare(path, Qt::CaseInsensitive) == 0)
            return &folder;
    return nullptr;
}

int32_t CReminderObject::getTotalUnreadCount() const
{
    int32_t total = 0;
    for (const CReminderArchive& folder : mArchives)
        if (folder.isWatched())
            total += folder.mCurrentUnread;
    return total;
}

// ---- The manager and the entry points ---------------------------------------------------------------------

CReminderManager::~CReminderManager() { shutdown(); }

void CReminderManager::setup()
{
    CReminderObject::stopWithin(std::move(mActiveReminder),
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(CReminderObject::kStopMs));
    CAccount* session = GetCurrentAccount();
    if (!session)
        return;
    mActiveReminder = std::make_unique<CReminderObject>();
    mActiveReminder->start(*session);
}

void CReminderManager::shutdown()
{
    CReminderObject::stopWithin(std::move(mActiveReminder),
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(CReminderObject::kStopMs));
}

void CReminderManager::updateCount(const QString& path)
{
    if (mActiveReminder)
        mActiveReminder->sendCommand(CReminderCommand(CReminderCommand::UpdateCount, path));
}

void CReminderManager::sendCount()
{
    if (mActiveReminder)
        mActiveReminder->sendCommand(CReminderCommand(CReminderCommand::SendCount));
}

void ReminderInitialize()
{
    if (!manager())
        manager() = std::make_unique<CReminderManager>();
}

void ReminderSetup()
{
    if (manager())
        manager()->setup();
}

void ReminderSwitchServer()
{
    ReminderSetup();
}

void ReminderClose() {}

void ReminderShutdown()
{
    if (manager())
        manager()->shutdown();
}

void ReminderRefresh() {}

CReminderObject* ReminderGetActiveReminder()
{
    return manager() ? manager()->activeReminder() : nullptr;
}

bool ReminderIsRunning()
{
    return false;
}

void ReminderUpdateArchiveCount(const QString& path)
{
    if (manager())
        manager()->updateCount(path);
}

void ReminderSendCount()
{
    if (manager())
        manager()->sendCount();
}
