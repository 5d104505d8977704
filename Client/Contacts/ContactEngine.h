#pragma once
// One run of the contact engine's worker, from `start` to the end of its thread: the store it keeps,
// the account it reads the server through, the folder records and the cache of server archives. The
// thread holds the run, so a run whose engine was closed (or released) lives on until its thread ends.
#include "Client/Contacts/ContactIndex.h"
#include "Client/Contacts/ContactJobs.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactStore.h"
#include "Common/BoundedThread.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class CApiAccount;
class CApiArchive;
struct ContactEntryLine;

class ContactEngineRun : public std::enable_shared_from_this<ContactEngineRun>
{
public:
    // Record numbers per batch of a folder load and record lines per request.
    static constexpr uint32_t kRecordBatch = 40;
    static constexpr uint32_t kLineGroup = 30;
    // A picture is stored only below this size.
    static constexpr int64_t kMaxPicture = 600001;

    struct Config
    {
        std::shared_ptr<CApiAccount> account;
        std::shared_ptr<CApiContactArchiveCollection> folders;
        // Set when the worker fills `folders` with the default list: the public and personal folders.
        std::optional<std::pair<QString, QString>> defaultFolders;
        std::shared_ptr<ContactJobQueue> jobs;
        QString databaseFolder;
        bool slowConnection = false;
        std::function<int64_t()> clock;
        std::chrono::milliseconds quietPeriod{5000};
        std::function<void(const ContactProgress&)> progressHook;
        std::function<void(ContactPhase)> phaseHook;
    };

    explicit ContactEngineRun(Config config);
    ~ContactEngineRun();

    void startThread();
    void requestStop() { m_wake.set(ContactWake::Stop); }
    // Waits for the thread to end, up to the time-out; then joins it, or lets it go on by itself.
    bool endThread(std::chrono::milliseconds timeout);
    ContactWake& wake() { return m_wake; }
    ContactPhase phase() const;
    bool waitForPhase(ContactPhase phase, std::chrono::milliseconds timeout) const;
    QString databaseFile() const;

    // The conversions on the caller's thread.
    std::shared_ptr<CApiAddress> copyElementAsAddress(const CApiContactElement& element);
    std::shared_ptr<CApiAddress> copyResolvedAddressWithString(const QString& text);

private:
    int64_t now() const { return m_config.clock(); }
    // The account, until the worker has finished (the conversions read it on the caller's thread).
    std::shared_ptr<CApiAccount> account() const;
    void setPhase(ContactPhase phase);
    void threadFunc();
    void process();
    void finish();
    bool openDatabase(bool& allTablesExisted);
    bool checkFolders();
    std::chrono::steady_clock::time_point timerDeadline() const;
    bool processTimer();
    void dispatchJobs();
    void readFolderRecords();
    void fillDefaultFolders();
    // Loads the completion index again when the store changed since it was loaded.
    void refreshIndex();

    // Scans (ContactScans.cpp).
    bool processArchives();
    bool processArchive(const CApiContactManagerArchive& folder);
    bool processArchiveSQL(const CApiContactManagerArchive& folder);
    bool loadRecords(const std::vector<uint32_t>& numbers, const CApiContactManagerArchive& folder);
    QByteArray readPicture(const QString& filePath);
    bool processLocalUsers();

    // Answers (ContactQueries.cpp).
    void doJobFilterSimple(CApiContactManagerJob& job);
    void doJobResolve(CApiContactManagerJobResolve& job);
    void doJobResolveString(CApiContactManagerJobResolveString& job);
    void doJobImage(CApiContactManagerJobImage& job);
    // The address a resolve-string lookup answers; `answered` false when the request ends without one.
    std::shared_ptr<CApiAddress> resolveText(const QString& text, bool forCaller, bool& answered);

    std::shared_ptr<CApiArchive> copyArchive(const QString& path);
    std::optional<CApiContactManagerArchive> copyContactArchiveByID(int32_t id) const;
    std::optional<CApiContactManagerArchive> copyContactArchiveByPath(const QString& path) const;

    Config m_config;
    ContactStore m_store;
    ContactIndex m_index;
    bool m_indexDirty = true;  // worker thread only
    ContactWake m_wake;
    CBoundedThread m_thread;
    QString m_file;
    int64_t m_lLastLocal = 0;

    mutable std::mutex m_phaseLock;
    mutable std::condition_variable m_phaseChanged;
    ContactPhase m_phase = ContactPhase::Stopped;

    mutable std::mutex m_archivesLock;
    std::vector<CApiContactManagerArchive> m_ContactArchives;
    mutable std::mutex m_cacheLock;
    std::vector<std::shared_ptr<CApiArchive>> m_CachedArchives;
};
