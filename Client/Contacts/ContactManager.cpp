/*
 * Runs the contact engine as two cooperating objects. The manager keeps settings, the job queue
 * and the current run behind one mutex, while a run owns the worker thread and works from the
 * settings copied to it at start. Requests go into the queue, whose notifier raises a wake flag,
 * and the worker's loops turn that flag into dispatched jobs. The worker opens the store and
 * matches the folder list before it serves or scans, and a step that fails ends the run. Starting
 * closes an earlier run first, and closing detaches the run before waiting for its thread.
 */
#include "Client/Contacts/ContactManager.h"

#include "Client/Contacts/ContactEngine.h"
#include "Client/Contacts/ContactLines.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/ClientServices.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "Client/AccountSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

constexpr uint32_t kFolderRightsMask = 0x2000000;
constexpr uint32_t kFolderReadRight = 0x40;

int64_t systemClock()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Works on its own copy of the name and replaces characters in place, so the length stays the
// same: "a/b:c" becomes "a_b_c". Control characters below 0x20 are replaced as well.
QString fileNamePart(QString name)
{
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name;
}

}  // namespace

QString ContactDatabaseFile(const QString& folder, const QString& server, const QString& user)
{
    // The three-argument form of arg fills all places in one pass. Chained calls would take a "%2"
    // inside a folder or server name for a place to fill, and fileNamePart leaves "%" as it is.
    return QStringLiteral("%1/%2-%3-contacts.db").arg(folder, fileNamePart(server), fileNamePart(user));
}

// ---------------------------------------------------------------------------------------------------
// The engine

CApiContactManager::CApiContactManager() : m_clock(systemClock), m_Jobs(std::make_shared<ContactJobQueue>()) {}

// The run holds copies and shared pointers from start and no pointer to this object, so a worker
// that outlasts the time-out does not reach back into the destroyed manager.
CApiContactManager::~CApiContactManager()
{
    close();
}

// Any call marks the engine as configured, even one with an empty folder. start(session) then no
// longer falls back to the client's cache folder, and openDatabase ends the worker at once because
// it has no folder to use.
void CApiContactManager::setDatabasePath(const QString& folder)
{
    std::lock_guard lk(m_lock);
    m_strDBPath = folder.isNull() ? QStringLiteral("") : folder;
    m_fConfigured = true;
}

// The collection is shared with the run, not copied. A collection set here before start(session)
// also keeps the profile string from being read. A running worker keeps the collection it was
// started with.
void CApiContactManager::setFolders(const std::shared_ptr<CApiContactArchiveCollection>& folders)
{
    std::lock_guard lk(m_lock);
    m_pArchiveCollection = folders;
}

std::shared_ptr<CApiContactArchiveCollection> CApiContactManager::archiveCollection() const
{
    std::lock_guard lk(m_lock);
    return m_pArchiveCollection;
}

void CApiContactManager::setSlowConnection(bool slow)
{
    std::lock_guard lk(m_lock);
    m_fSlowConnection = slow;
}

void CApiContactManager::setClock(std::function<int64_t()> clock)
{
    std::lock_guard lk(m_lock);
    // Calling an empty std::function throws, so an empty clock is replaced by the system clock
    // here.
    m_clock = clock ? std::move(clock) : std::function<int64_t()>(systemClock);
}

// Read by close itself, so a change also counts for a worker that is already running; the quiet
// period and the clock are copied at start and reach only the next run.
void CApiContactManager::setCloseTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lk(m_lock);
    m_closeTimeout = timeout;
}

void CApiContactManager::setQuietPeriod(std::chrono::milliseconds period)
{
    std::lock_guard lk(m_lock);
    m_quietPeriod = period;
}

void CApiContactManager::setProgressHook(std::function<void(const ContactProgress&)> hook)
{
    std::lock_guard lk(m_lock);
    m_progressHook = std::move(hook);
}

// The hook is copied into the run at start. Its first call, for Opening, comes on the thread that
// calls start, because startThread sets that phase before the worker exists.
void CApiContactManager::setPhaseHook(std::function<void(ContactPhase)> hook)
{
    std::lock_guard lk(m_lock);
    m_phaseHook = std::move(hook);
}

// Hands out a shared pointer taken under the lock. The caller can then use the run without holding
// m_lock, and the run stays alive even if close forgets it meanwhile.
std::shared_ptr<ContactEngineRun> CApiContactManager::currentRun() const
{
    std::lock_guard lk(m_lock);
    return m_run;
}

// Stopped means that no run is held, so it is also the answer after a close whose worker is still
// ending. A worker that ended by itself reports Finished until close or the next start.
ContactPhase CApiContactManager::phase() const
{
    const auto run = currentRun();
    return run ? run->phase() : ContactPhase::Stopped;
}

bool CApiContactManager::waitForPhase(ContactPhase phase, std::chrono::milliseconds timeout) const
{
    const auto run = currentRun();
    return run && run->waitForPhase(phase, timeout);
}

// currentRun takes m_lock and releases it before the second lock here, since a std::mutex must not
// be locked twice by one thread. close fills m_lastFile before it lets go of the run.
QString CApiContactManager::databaseFile() const
{
    const auto run = currentRun();
    if (run)
        return run->databaseFile();
    std::lock_guard lk(m_lock);
    return m_lastFile;
}

void CApiContactManager::start(CAccount& session)
{
    bool configured;
    {
        std::lock_guard lk(m_lock);
        configured = m_fConfigured;
    }
    if (!configured) {
        QString folder;
        GetQorvelCachePath(folder);
        setDatabasePath(folder);
    }
    // This may run on the connection's own thread (a connection that came back), which cannot wait
    // for a server answer: the default folders, which need the rights on the public addresses, are
    // found by the worker.
    if (!archiveCollection()) {
        // A default that tells a missing profile string from an empty one. A string set to ""
        // gives an empty folder list; only a missing one leads to the default folders.
        const QString unset = QStringLiteral("\x01");
        QString text;
        session.settings().getServerProfileString("AddressInputArchives", unset, text);
        auto folders = std::make_shared<CApiContactArchiveCollection>();
        if (text != unset) {
            folders->initialize(text);
        } else {
            // The collection set below is still empty in this case. The worker fills that same
            // object in fillDefaultFolders, and a later start finds it set and skips this block.
            std::lock_guard lk(m_lock);
            m_defaultFolders = {session.specialArchive(SpecialArchive::PublicAddresses),
                                session.specialArchive(SpecialArchive::PersonalAddresses)};
        }
        setFolders(folders);
    }
    start(session.getApiAccount());
}

void CApiContactManager::start(const std::shared_ptr<CApiAccount>& account)
{
    // The old run has to be gone first: it uses the same job queue and, for the same user, the
    // same store file.
    close();
    ContactEngineRun::Config config;
    {
        std::lock_guard lk(m_lock);
        config.account = account;
        config.folders = m_pArchiveCollection ? m_pArchiveCollection : std::make_shared<CApiContactArchiveCollection>();
        // The exchange empties the member, so the default folders go to this one run. Later runs
        // rely on the collection itself.
        config.defaultFolders = std::exchange(m_defaultFolders, std::nullopt);
        config.jobs = m_Jobs;
        config.databaseFolder = m_strDBPath;
        config.slowConnection = m_fSlowConnection;
        config.clock = m_clock;
        config.quietPeriod = m_quietPeriod;
        config.progressHook = m_progressHook;
        config.phaseHook = m_phaseHook;
    }
    auto run = std::make_shared<ContactEngineRun>(std::move(config));
    {
        std::lock_guard lk(m_lock);
        // Stored before the thread starts, so that a hook or receiver called by the worker already
        // finds the run through currentRun.
        m_run = run;
    }
    // The run holds the queue through its config, so a strong pointer in the notifier would close
    // a circle and keep both alive. With the weak pointer, a notification after the run's end does
    // nothing.
    m_Jobs->setNotifier([weak = std::weak_ptr<ContactEngineRun>(run)] {
        if (const auto r = weak.lock())
            r->wake().set(ContactWake::Jobs);
    });
    run->startThread();
}

// Only the Steady loop listens for this flag. Before that, the first scan is still to come or
// under way. Without a run the call does nothing.
void CApiContactManager::foldersChanged()
{
    if (const std::shared_ptr<ContactEngineRun> run = currentRun())
        run->wake().set(ContactWake::Rescan);
}

// Taking the run out of m_run under the lock makes a second close return at once. The wait itself
// happens without m_lock, so a receiver on the worker thread can still call the manager while it
// is being stopped. The queue is kept and handed to the next run.
void CApiContactManager::close()
{
    std::shared_ptr<ContactEngineRun> run;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lk(m_lock);
        run = std::move(m_run);
        m_run.reset();
        timeout = m_closeTimeout;
        // This takes the run's phase lock while m_lock is held, so the order is m_lock first, then
        // the phase lock. Code that holds the phase lock must not call into the manager.
        if (run)
            m_lastFile = run->databaseFile();
    }
    if (!run)
        return;
    m_Jobs->setNotifier({});
    run->requestStop();
    run->endThread(timeout);
}

// ---------------------------------------------------------------------------------------------------
// Requests

int32_t CApiContactManager::filterSimple(const QString& text, int32_t msgType,
                                         const std::shared_ptr<IContactManagerCallback>& callback, size_t firstRows)
{
    if (text.isEmpty())
        return 1;
    auto job = std::make_shared<CApiContactManagerJob>(CONTACTJOB_FILTER);
    job->m_pCallback = callback;
    job->m_MsgType = msgType;
    job->m_firstRows = firstRows;
    job->setFilterString(text);
    // Inserted whether or not a worker runs. The 0 returned says only that the request is queued,
    // not that an answer has been found.
    m_Jobs->insertJob(job, true);
    return 0;
}

int32_t CApiContactManager::resolveString(const QString& text, const std::any& param,
                                          const std::shared_ptr<IContactManagerCallback>& callback)
{
    if (text.isEmpty())
        return 1;
    auto job = std::make_shared<CApiContactManagerJobResolveString>();
    job->m_pCallback = callback;
    // The parameter is carried along untouched, so the receiver can tell which of its requests an
    // answer belongs to.
    job->m_pParam = param;
    job->m_strAddress = text;
    m_Jobs->insertJob(job, true);
    return 0;
}

int32_t CApiContactManager::resolveAddress(const std::shared_ptr<CApiAddress>& address, bool noMail,
                                           const std::any& param,
                                           const std::shared_ptr<IContactManagerCallback>& callback)
{
    // Only an address whose ID is still -1 and which has an e-mail address is queued. One with ID
    // 12, for example, returns 1 and its receiver is not called.
    if (!address || address->addressID() != -1 || address->emailAddress().isEmpty())
        return 1;
    auto job = std::make_shared<CApiContactManagerJobResolve>();
    job->m_pCallback = callback;
    job->m_pParam = param;
    job->m_pAddress = address;
    job->m_fNoMail = noMail;
    m_Jobs->insertJob(job, false);
    return 0;
}

int32_t CApiContactManager::getAddressImage(const CApiContactElementPtr& element, bool imageOnly, const QString& address,
                                            const std::any& param,
                                            const std::shared_ptr<IContactManagerImageCallback>& callback)
{
    auto job = std::make_shared<CApiContactManagerJobImage>();
    job->m_pImageCallback = callback;
    job->m_pParam = param;
    job->setFilterString(address);
    job->m_fImageOnly = imageOnly;
    // Without an element the row is 0, and the address text set as the filter string is what
    // remains to find the picture by.
    job->m_RowId = element ? uint32_t(element->elementID()) : 0;
    m_Jobs->insertJob(job, true);
    return 0;
}

CApiContactElementCollectionPtr CApiContactManager::newCollection() const
{
    return std::make_shared<CApiContactElementCollection>();
}

// Runs on the caller's thread. The local shared pointer keeps the run alive for the call, even
// when another thread closes the manager meanwhile.
std::shared_ptr<CApiAddress> CApiContactManager::copyElementAsAddress(const CApiContactElement& element)
{
    const auto run = currentRun();
    return run ? run->copyElementAsAddress(element) : nullptr;
}

std::shared_ptr<CApiAddress> CApiContactManager::copyResolvedAddressWithString(const QString& text)
{
    const auto run = currentRun();
    return run ? run->copyResolvedAddressWithString(text) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// One run of the worker

ContactEngineRun::ContactEngineRun(Config config) : m_config(std::move(config))
{
    if (!m_config.clock)
        m_config.clock = systemClock;
}

ContactEngineRun::~ContactEngineRun() = default;

// Opening is set before the thread starts; set afterwards, it could overwrite a later phase of a
// quick worker. The lambda's shared pointer keeps the run alive until the thread function returns,
// which requires the run to be owned by a shared_ptr already.
void ContactEngineRun::startThread()
{
    setPhase(ContactPhase::Opening);
    m_thread.start([self = shared_from_this()] { self->threadFunc(); });
}

bool ContactEngineRun::endThread(std::chrono::milliseconds timeout)
{
    // The worker holds the run: one that does not end in time, or is closed from one of its own
    // answers, ends by itself.
    return m_thread.stopWithin(timeout);
}

void ContactEngineRun::setPhase(ContactPhase phase)
{
    {
        std::lock_guard lk(m_phaseLock);
        m_phase = phase;
    }
    // Waiters and the hook are called with the lock released. A hook that asks for phase() takes
    // this lock again and would otherwise block itself.
    m_phaseChanged.notify_all();
    if (m_config.phaseHook)
        m_config.phaseHook(phase);
}

ContactPhase ContactEngineRun::phase() const
{
    std::lock_guard lk(m_phaseLock);
    return m_phase;
}

// Finished also ends the wait, so waiting for Steady on a worker that could not open its store
// returns false at once instead of using up the time-out. The test looks at the current phase, not
// at phases already passed.
bool ContactEngineRun::waitForPhase(ContactPhase phase, std::chrono::milliseconds timeout) const
{
    std::unique_lock lk(m_phaseLock);
    return m_phaseChanged.wait_for(lk, timeout, [&] { return m_phase == phase || m_phase == ContactPhase::Finished; })
           && m_phase == phase;
}

QString ContactEngineRun::databaseFile() const
{
    std::lock_guard lk(m_phaseLock);
    return m_file;
}

void ContactEngineRun::threadFunc()
{
    try {
        process();
    } catch (...) {
        // Anything that reaches here ends the worker.
    }
    finish();
}

// Reached by a normal end and by an exception alike. The rollback comes first because an exception
// may have left a transaction open. Finished is set last, so whoever sees it finds the store
// closed and the account released.
void ContactEngineRun::finish()
{
    m_store.rollback();
    m_store.close();
    {
        std::lock_guard lk(m_cacheLock);
        m_config.account.reset();
        m_CachedArchives.clear();
    }
    setPhase(ContactPhase::Finished);
}

// Null once finish has run. Callers take the pointer once, test it and keep it for the whole
// operation.
std::shared_ptr<CApiAccount> ContactEngineRun::account() const
{
    std::lock_guard lk(m_cacheLock);
    return m_config.account;
}

// Turns a due time on the store's clock into one on the steady clock that the waits use. If the
// last user scan was kDay - 60 seconds ago, the deadline is 60 seconds from now; if it was longer
// ago than kDay, max gives 0 and the deadline is already reached.
std::chrono::steady_clock::time_point ContactEngineRun::timerDeadline() const
{
    const int64_t seconds = std::max<int64_t>(0, m_lLastLocal + ContactStore::kDay - now());
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// The worker's whole course, where each return ends the run. A store that already had its tables
// can answer requests before the first scan, while a new one has nothing to answer from and is
// scanned first.
void ContactEngineRun::process()
{
    bool allTablesExisted = true;
    if (!openDatabase(allTablesExisted))
        return;
    // On a slow connection the worker holds back for ten seconds, and only a stop request cuts
    // this short.
    if (m_config.slowConnection
        && (m_wake.wait(ContactWake::Stop, std::chrono::steady_clock::now() + std::chrono::seconds(10))
            & ContactWake::Stop))
        return;
    // Must come before checkFolders, which reads the list filled here and deletes stored folders
    // that are not in it.
    if (m_config.defaultFolders)
        fillDefaultFolders();
    if (!checkFolders())
        return;
    auto timer = timerDeadline();
    if (allTablesExisted) {
        // Requests are answered from the store as it is until a quiet moment lets the rescan begin.
        refreshIndex();
        setPhase(ContactPhase::Serving);
        for (;;) {
            // Computed anew in each round, so requests push the scan back. With a quiet period of
            // 5 s, a request answered at second 3 moves the start of the scan to second 8.
            const auto quiet = std::chrono::steady_clock::now() + m_config.quietPeriod;
            const uint32_t flags = m_wake.wait(ContactWake::Jobs | ContactWake::Stop | ContactWake::Timer,
                                               std::min(quiet, timer));
            if (flags & ContactWake::Stop)
                return;
            if (flags & ContactWake::Jobs)
                dispatchJobs();
            // The wait can also end without a flag because the timer was the nearer deadline, so
            // the time is compared as well.
            if ((flags & ContactWake::Timer) || std::chrono::steady_clock::now() >= timer) {
                if (!processTimer())
                    return;
                timer = timerDeadline();
            }
            // No flag alone does not prove a quiet period, since the wait may have ended at the
            // timer. Only when the quiet deadline has passed too does the scan begin.
            if (flags == 0 && std::chrono::steady_clock::now() >= quiet)
                break;
        }
    } else if (m_wake.wait(ContactWake::Stop, std::chrono::steady_clock::now() + m_config.quietPeriod)
               & ContactWake::Stop) {
        return;
    }
    setPhase(ContactPhase::Scanning);
    if (!processArchives() || !processLocalUsers())
        return;
    // The index is loaded before Steady is announced, so code waiting for that phase can count on
    // the scan's results in completions.
    refreshIndex();
    setPhase(ContactPhase::Steady);
    for (;;) {
        const uint32_t flags = m_wake.wait(ContactWake::Jobs | ContactWake::Stop | ContactWake::Timer | ContactWake::Rescan, timer);
        if (flags & ContactWake::Stop)
            return;
        if (flags & ContactWake::Jobs)
            dispatchJobs();
        // The daily pass goes through the folders as well, so a Rescan flag that arrives together
        // with the timer needs no scan of its own.
        if ((flags & ContactWake::Timer) || std::chrono::steady_clock::now() >= timer) {
            setPhase(ContactPhase::Scanning);
            if (!processTimer())
                return;
            // processTimer has moved m_lLastLocal, so the new deadline lies a day ahead. With the
            // old one the loop would start the pass again at once.
            timer = timerDeadline();
            refreshIndex();
            setPhase(ContactPhase::Steady);
        } else if (flags & ContactWake::Rescan) {
            // Only the folders whose entries changed since their last scan are read again.
            setPhase(ContactPhase::Scanning);
            if (!processArchives())
                return;
            refreshIndex();
            setPhase(ContactPhase::Steady);
        }
    }
}

// False ends the worker. On success it leaves two things for process: whether all tables existed,
// which decides between serving and scanning first, and the stored time of the last user scan, so
// that the daily interval carries on over restarts.
bool ContactEngineRun::openDatabase(bool& allTablesExisted)
{
    allTablesExisted = true;
    if (m_config.databaseFolder.isEmpty() || !m_config.account)
        return false;
    QString server;
    m_config.account->getServerName(server);
    QString user;
    QVExecCommand(14, static_cast<IConnectionOwner*>(m_config.account.get()), &user, nullptr);
    // The cache of the user's address books lies in a folder of the user's alone.
    QDir().mkpath(m_config.databaseFolder);
    // Applied at each start, also to a folder that was there before, so the configured folder
    // should not be one that other users need.
    QFile::setPermissions(m_config.databaseFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = ContactDatabaseFile(m_config.databaseFolder, server, user);
    {
        // Set before the store is opened, so databaseFile names the file even when opening it
        // fails.
        std::lock_guard lk(m_phaseLock);
        m_file = file;
    }
    try {
        const ContactStore::OpenResult opened = m_store.open(file, now());
        allTablesExisted = opened.allTablesExisted;
        m_lLastLocal = opened.lastLocal;
    } catch (const SQLite3Exception&) {
        return false;
    }
    return true;
}

void ContactEngineRun::refreshIndex()
{
    if (!m_indexDirty)
        return;
    try {
        m_index.load(m_store);
        // Cleared only after load has returned. If load throws, the flag stays set and a later
        // call loads again.
        m_indexDirty = false;
    } catch (const SQLite3Exception&) {
        // A store that cannot be read answers no completions; the next request tries again.
        m_index.clear();
    }
}

void ContactEngineRun::fillDefaultFolders()
{
    // The public addresses when the user may read them, then the personal ones.
    const auto& [publicFolder, personalFolder] = *m_config.defaultFolders;
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    QString text;
    if (handle && (QVGetEffectiveRights(handle, publicFolder, kFolderRightsMask) & kFolderReadRight))
        text = publicFolder;
    // The comma is added in either case, giving "public,personal" or ",personal". checkFolders
    // passes over an entry with an empty path.
    text += QLatin1Char(',') + personalFolder;
    m_config.folders->initialize(text);
}

// The records are read before the lock is taken, so lookups do not wait for the database, and a
// read that throws leaves the old list in place.
void ContactEngineRun::readFolderRecords()
{
    std::vector<CApiContactManagerArchive> folders = m_store.readFolders();
    std::lock_guard lk(m_archivesLock);
    m_ContactArchives = std::move(folders);
}

// Matches the configured folders with the stored ones by path, ignoring case. With A and B stored
// and b and C configured, B is kept with priority 1, A is deleted and C is inserted with priority
// 2.
bool ContactEngineRun::checkFolders()
{
    try {
        // A folder list that cannot be read ends the synchronisation before anything is inserted, so
        // that no folder is stored twice.
        std::vector<CApiContactManagerArchive> stored = m_store.readFolders();
        std::vector<CApiContactInitArchive> configured;
        const int32_t count = m_config.folders->getCount();
        for (int32_t i = 0; i < count; ++i) {
            const auto folder = m_config.folders->copyItemAtIndex(i);
            if (!folder || folder->getPath().isEmpty())
                continue;
            CApiContactInitArchive entry;
            entry.m_pContactArchive = folder;
            entry.m_strPath = folder->getPath();
            // The priority is the place in the configured list, counted from 1. Skipped entries
            // leave a gap: if the first has no path, the second still gets 2.
            entry.m_Priority = i + 1;
            entry.m_pArchive = m_config.account->copyArchiveFromID(entry.m_strPath);
            const auto found = std::find_if(stored.begin(), stored.end(), [&](const CApiContactManagerArchive& f) {
                return f.m_strFolder.compare(entry.m_strPath, Qt::CaseInsensitive) == 0;
            });
            if (found != stored.end()) {
                // The record is copied before the erase below, which makes the iterator invalid.
                // Whatever is left in stored after the loop is no longer configured.
                entry.m_pContactManagerArchive = *found;
                entry.m_ParentID = found->m_ID;
                stored.erase(found);
            }
            configured.push_back(std::move(entry));
        }
        for (const CApiContactManagerArchive& gone : stored)
            m_store.deleteFolder(gone.m_ID);
        for (CApiContactInitArchive& entry : configured) {
            const bool active = entry.m_pContactArchive->getActive();
            if (entry.m_pContactManagerArchive) {
                const CApiContactManagerArchive& record = *entry.m_pContactManagerArchive;
                // Writes only when something differs, so an unchanged folder list causes no
                // updates.
                if (record.m_IsActive != active || record.m_Priority != entry.m_Priority)
                    m_store.updateFolder(record.m_ID, entry.m_Priority, active);
                continue;
            }
            // An archive that could not be obtained counts as not SQL; the folder is recorded all
            // the same.
            const bool isSQL = entry.m_pArchive && entry.m_pArchive->getSendRec()
                               && IsSQLAddressArchive(entry.m_pArchive->getSendRec());
            const int32_t parentId = entry.m_pParent ? entry.m_pParent->m_ParentID : 0;
            const int64_t id = m_store.insertFolder(entry.m_strPath, active, parentId, isSQL, entry.m_Priority);
            if (parentId == 0 && entry.m_pContactArchive->getIncludeSubFolders())
                entry.m_ParentID = int32_t(id);
        }
        // Read back from the store, so the list in memory has the IDs of new folders and lacks the
        // deleted ones.
        readFolderRecords();
    } catch (const SQLite3Exception&) {
        return false;
    }
    m_indexDirty = true;
    return true;
}

// One time value goes both to the store and to m_lLastLocal, so the next deadline agrees with what
// a restart would read. The folder records are read again after the reset, because the scan should
// not work from copies made before it. If the folder scan fails, the users are not read.
bool ContactEngineRun::processTimer()
{
    try {
        m_lLastLocal = now();
        m_store.resetMarks(m_lLastLocal);
        readFolderRecords();
    } catch (const SQLite3Exception&) {
        return false;
    }
    return processArchives() && processLocalUsers();
}

// Empties the queue in one go. The try block lies inside the loop so that a database error costs
// one request only; other exceptions pass on to threadFunc and end the worker. The casts are
// unchecked, so a job class must report the job type that belongs to it.
void ContactEngineRun::dispatchJobs()
{
    while (CApiContactManagerJobPtr job = m_config.jobs->copyNextJob()) {
        try {
            switch (job->jobType()) {
            case CONTACTJOB_FILTER:
                doJobFilterSimple(*job);
                break;
            case CONTACTJOB_RESOLVE:
                doJobResolve(static_cast<CApiContactManagerJobResolve&>(*job));
                break;
            case CONTACTJOB_IMAGE:
                doJobImage(static_cast<CApiContactManagerJobImage&>(*job));
                break;
            case CONTACTJOB_RESOLVE_STRING:
                doJobResolveString(static_cast<CApiContactManagerJobResolveString&>(*job));
                break;
            default:
                break;  // notifications and updates carry nothing this engine uses
            }
        } catch (const SQLite3Exception&) {
            // The request ends without an answer; the next one is served.
        }
        // Checked after each job, so a stop request waits for the current job but not for the rest
        // of the queue.
        if (m_wake.stopRequested())
            return;
    }
}

// The first lookup has a block of its own because account() takes the same lock, and because the
// server call should not hold up other threads. A path without an archive is not remembered, so
// the next call asks the server again.
std::shared_ptr<CApiArchive> ContactEngineRun::copyArchive(const QString& path)
{
    {
        std::lock_guard lk(m_cacheLock);
        for (const auto& archive : m_CachedArchives)
            if (archive->archivePath().compare(path, Qt::CaseInsensitive) == 0)
                return archive;
    }
    const std::shared_ptr<CApiAccount> acc = account();
    std::shared_ptr<CApiArchive> archive = acc ? acc->copyArchiveFromID(path) : nullptr;
    if (!archive)
        return nullptr;
    std::lock_guard lk(m_cacheLock);
    m_CachedArchives.push_back(archive);
    return archive;
}

// Returns a copy, since readFolderRecords may replace the whole list as soon as the lock is
// released.
std::optional<CApiContactManagerArchive> ContactEngineRun::copyContactArchiveByID(int32_t id) const
{
    std::lock_guard lk(m_archivesLock);
    for (const auto& folder : m_ContactArchives)
        if (folder.m_ID == id)
            return folder;
    return std::nullopt;
}

std::optional<CApiContactManagerArchive> ContactEngineRun::copyContactArchiveByPath(const QString& path) const
{
    std::lock_guard lk(m_archivesLock);
    for (const auto& folder : m_ContactArchives)
        if (folder.m_strFolder.compare(path, Qt::CaseInsensitive) == 0)
            return folder;
    return std::nullopt;
}
