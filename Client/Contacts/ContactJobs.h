#pragma once
// The requests of the contact engine, their queue (filled on the callers' threads, drained on the
// worker thread) and the worker's wake-up flags.
#include "Client/Contacts/ContactCollections.h"

#include <QString>

#include <any>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class CApiAddress;

enum : int32_t {
    CONTACTJOB_FILTER = 1,
    CONTACTJOB_NOTIFICATION = 2,
    CONTACTJOB_RESOLVE = 3,
    CONTACTJOB_IMAGE = 4,
    CONTACTJOB_RESOLVE_STRING = 5,
    CONTACTJOB_UPDATE = 6,
};

class CApiContactManagerJob
{
public:
    explicit CApiContactManagerJob(int32_t type) : m_Type(type) {}
    virtual ~CApiContactManagerJob() = default;

    int32_t jobType() const { return m_Type; }
    const QString& filterString() const { return m_strFilter; }
    void setFilterString(const QString& text) { m_strFilter = text.isNull() ? QStringLiteral("") : text; }

    std::shared_ptr<IContactManagerCallback> m_pCallback;
    std::any m_pParam;
    int32_t m_MsgType = 0;
    // A filter's first rows only (the contacts the list shows first); 0 for the whole answer.
    size_t m_firstRows = 0;

private:
    int32_t m_Type;
    QString m_strFilter = QStringLiteral("");
};

class CApiContactManagerJobResolveString : public CApiContactManagerJob
{
public:
    CApiContactManagerJobResolveString() : CApiContactManagerJob(CONTACTJOB_RESOLVE_STRING) {}
    QString m_strAddress;
    const QString& addressString() const { return m_strAddress; }
};

class CApiContactManagerJobResolve : public CApiContactManagerJob
{
public:
    CApiContactManagerJobResolve() : CApiContactManagerJob(CONTACTJOB_RESOLVE) {}
    std::shared_ptr<CApiAddress> m_pAddress;
    bool m_fNoMail = false;
};

class CApiContactManagerJobImage : public CApiContactManagerJob
{
public:
    CApiContactManagerJobImage() : CApiContactManagerJob(CONTACTJOB_IMAGE) {}
    std::shared_ptr<IContactManagerImageCallback> m_pImageCallback;
    bool m_fImageOnly = false;
    uint32_t m_RowId = 0;
};

class CApiContactManagerJobNotification : public CApiContactManagerJob
{
public:
    CApiContactManagerJobNotification() : CApiContactManagerJob(CONTACTJOB_NOTIFICATION) {}
    uint32_t m_Code = 0;
    int32_t m_CountNumbers = 0;
    std::array<int32_t, 40> m_Records{};
};

using CApiContactManagerJobPtr = std::shared_ptr<CApiContactManagerJob>;

// The worker's wake-up: independent flags, set from any thread and never lost. A stop, once set,
// stays set.
class ContactWake
{
public:
    enum : uint32_t {
        Jobs = 1,   // requests are queued
        Stop = 2,   // the worker ends
        Timer = 4,  // the daily refresh is due
        Rescan = 8, // an address folder changed
    };

    void set(uint32_t flags);
    // Waits until one of the flags of `mask` is set or the deadline passes (none: no limit). Takes
    // those flags and answers them (0 when the time ran out); Stop is answered but stays set, and
    // flags outside the mask stay for a later wait.
    uint32_t wait(uint32_t mask, std::optional<std::chrono::steady_clock::time_point> deadline);
    // Takes the given flags when set; answers which were.
    uint32_t take(uint32_t flags);
    bool stopRequested() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    uint32_t m_flags = 0;
};

// The requests waiting for the worker. Requests stay queued across a stop and a new start.
class ContactJobQueue
{
public:
    // A filter first removes the first queued filter of the same receiver; then the request goes to
    // the front or the back, and the notifier runs.
    void insertJob(const CApiContactManagerJobPtr& job, bool highPriority);
    // The first request, or null.
    CApiContactManagerJobPtr copyNextJob();
    // Whether a filter for the receiver waits: it supersedes one that is being answered.
    bool hasFilterFor(const std::shared_ptr<IContactManagerCallback>& receiver) const;
    size_t count() const;
    // Called after a request was queued (the running worker's wake-up).
    void setNotifier(std::function<void()> notifier);

private:
    mutable std::mutex m_lock;
    std::deque<CApiContactManagerJobPtr> m_Jobs;
    std::function<void()> m_notifier;
};
