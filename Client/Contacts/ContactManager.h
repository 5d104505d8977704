#pragma once
// The contact engine: a worker thread that keeps a local store of the contacts that recipient
// completion, address resolution and sender pictures need (the entries of the address folders chosen
// for address input, with their pictures, and the server's users with their addresses and initials),
// rescans a folder when its "archive.dat" changed and the users once a day, and answers the requests
// of the recipient fields from that store.
//
// Requests are queued on the caller's thread and answered on the worker thread through the receivers
// of ContactCollections.h; receivers that touch widgets move the answer to the GUI thread. The two
// conversions (`copyElementAsAddress`, `copyResolvedAddressWithString`) answer on the caller's thread
// from the same store, whose lock keeps the connection to one thread at a time. `close` never waits
// for ever: a worker that does not end in time (a server call that hangs) is left to end by itself.
#include "Client/AccountContacts.h"
#include "Client/Contacts/ContactCollections.h"
#include "Client/Contacts/ContactJobs.h"

#include <QString>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class CApiAccount;
class CApiAddress;
class ContactEngineRun;

// What the worker is doing (for the tests and the benchmark).
enum class ContactPhase {
    Stopped,   // no worker
    Opening,   // opening the store and synchronising the folder list
    Serving,   // serving requests from an existing store before the first rescan
    Scanning,  // rescanning folders and users
    Steady,    // waiting for requests
    Finished,  // the worker has ended
};

// A folder load's progress: the folder and the record numbers handled so far.
struct ContactProgress
{
    QString folder;
    int32_t done = 0;
    int32_t total = 0;
};

class CApiContactManager : public IContactManager
{
public:
    CApiContactManager();
    // Closes the engine.
    ~CApiContactManager() override;

    // ---- Life ---------------------------------------------------------------------------------------

    // Configures the engine from the session when it was not configured (the store in the client's
    // cache folder, the folders of the server profile string "AddressInputArchives" or the default
    // folders) and starts it with the session's API account.
    void start(CAccount& session) override;
    // Closes a running worker first, then starts a new one with the account.
    void start(const std::shared_ptr<CApiAccount>& account);
    // Asks the worker to stop and waits for it up to the close time-out; then forgets it.
    void close() override;
    void foldersChanged() override;
    void setDatabasePath(const QString& folder);
    void setFolders(const std::shared_ptr<CApiContactArchiveCollection>& folders);
    std::shared_ptr<CApiContactArchiveCollection> archiveCollection() const;
    void setSlowConnection(bool slow);

    // ---- Requests: 1 when nothing was queued, 0 when a request was queued ------------------------------

    // With `firstRows`, the answer holds the elements of that many contacts first in the list's order
    // (marked as first rows when there are more); a new filter of the same receiver supersedes one
    // that waits or is being answered (that one goes unanswered).
    virtual int32_t filterSimple(const QString& text, int32_t msgType,
                                 const std::shared_ptr<IContactManagerCallback>& callback, size_t firstRows = 0);
    virtual int32_t resolveString(const QString& text, const std::any& param,
                                  const std::shared_ptr<IContactManagerCallback>& callback);
    virtual int32_t resolveAddress(const std::shared_ptr<CApiAddress>& address, bool noMail, const std::any& param,
                                   const std::shared_ptr<IContactManagerCallback>& callback);
    virtual int32_t getAddressImage(const CApiContactElementPtr& element, bool imageOnly, const QString& address,
                                    const std::any& param,
                                    const std::shared_ptr<IContactManagerImageCallback>& callback);
    CApiContactElementCollectionPtr newCollection() const;
    // An element chosen in the completion list as a recipient address; null when it cannot be made.
    virtual std::shared_ptr<CApiAddress> copyElementAsAddress(const CApiContactElement& element);
    // A text (an e-mail address or initials) resolved as a recipient address; null when none.
    virtual std::shared_ptr<CApiAddress> copyResolvedAddressWithString(const QString& text);

    // ---- For tests and the benchmark ------------------------------------------------------------------

    // The clock of the store's times (seconds since 1970); the system clock by default.
    void setClock(std::function<int64_t()> clock);
    void setCloseTimeout(std::chrono::milliseconds timeout);
    // How long an existing store is served before the rescan starts, when no request comes (5 s).
    void setQuietPeriod(std::chrono::milliseconds period);
    // Called on the worker thread after each batch of a folder load.
    void setProgressHook(std::function<void(const ContactProgress&)> hook);
    // Called on the worker thread whenever the phase changes.
    void setPhaseHook(std::function<void(ContactPhase)> hook);
    ContactPhase phase() const;
    // Waits until the phase is reached (or the worker has finished); false after the time-out.
    bool waitForPhase(ContactPhase phase, std::chrono::milliseconds timeout) const;
    // The store file of the running worker (or of the last one).
    QString databaseFile() const;
    size_t queuedJobs() const { return m_Jobs->count(); }

private:
    std::shared_ptr<ContactEngineRun> currentRun() const;

    mutable std::mutex m_lock;
    QString m_strDBPath;
    bool m_fConfigured = false;
    std::shared_ptr<CApiContactArchiveCollection> m_pArchiveCollection;
    // The public and personal address folders, for a folder list the worker fills by default.
    std::optional<std::pair<QString, QString>> m_defaultFolders;
    bool m_fSlowConnection = false;
    std::function<int64_t()> m_clock;
    std::chrono::milliseconds m_closeTimeout{10000};
    std::chrono::milliseconds m_quietPeriod{5000};
    std::function<void(const ContactProgress&)> m_progressHook;
    std::function<void(ContactPhase)> m_phaseHook;
    std::shared_ptr<ContactJobQueue> m_Jobs;
    std::shared_ptr<ContactEngineRun> m_run;
    QString m_lastFile;
};

// The store file of a server and user in a folder: "<folder>/<server>-<user>-contacts.db", with every
// character of the names that a file name cannot hold replaced by "_".
QString ContactDatabaseFile(const QString& folder, const QString& server, const QString& user);
