/*
 * A background thread turns the time since its last round into reminder copies. Each round walks
 * the users' calendar and task folders, works out the due moments of every entry and files one
 * copy per moment. The mark `m_checkedUpTo` joins the rounds: one starts where the previous one
 * ended. `m_roundLock` covers a whole round, while `m_lock` guards the clock, the flags and the
 * mark and is free during delivery, so code that holds `m_lock` must not call `deliverDue`.
 */
#include "DevServer/Reminders.h"

#include "DevServer/Archives.h"
#include "DevServer/DevServer.h"
#include "DevServer/JobDelivery.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/Store.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <vector>

using namespace DevArchives;

namespace {

constexpr int kStatusOffset = 0;
constexpr int kStatusTimeOffset = 22;
constexpr int kSendTimeOffset = 26;
constexpr int kTaskReminderOffset = 84;
constexpr int kReminderWordOffset = 92;
constexpr int kTaskOffset = 96;
constexpr int kEndValueOffset = 386;
constexpr int kExtDocTypeOffset = 385;
constexpr int kRuleOffset = 403;
constexpr int kStopTimeOffset = 416;
constexpr uint32_t kReminderActive = 0x80000000u;
constexpr uint32_t kReminderMinutes = 0x000FFFFFu;
constexpr uint16_t kReminderOption = 0x8000;
constexpr uint16_t kDeletedStatus = 0x0C00;
constexpr uint16_t kReceivedStatus = 0x0008;
constexpr uint16_t kViewedStatus = 0x0100;
constexpr uint32_t kExclusionsProperty = 303;
constexpr uint32_t kExclusionsBit = 1u << 15;  // FlagsEx: property 303 holds exclusions
constexpr unsigned kTaskCompleted = 2;

uint16_t u16At(const QByteArray& r, int offset)
{
    // Low byte first: bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep a byte of 0x80 or
    // more from being sign-extended into the other half.
    return uint16_t(uint8_t(r[offset]) | (uint8_t(r[offset + 1]) << 8));
}

void setU16At(QByteArray& r, int offset, uint16_t v)
{
    r[offset] = char(v & 0xFF);
    r[offset + 1] = char(v >> 8);
}

// The excluded spans of a series ([from, to) in server times).
std::vector<std::pair<uint32_t, uint32_t>> exclusionsOf(DevStore& store, const QByteArray& entry)
{
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    // The flag is tested first, so a series without exclusions costs no file access.
    if (!(u32(entry, kFlagsExOffset) & kExclusionsBit))
        return spans;
    const QString stem = itemFiles(store, entry).first;
    if (stem.isEmpty())
        return spans;
    const auto properties = DevPropertyFile::load(DevPropertyFile::forLocalPath(stem));
    if (!properties)
        return spans;
    const auto it = properties->find(kExclusionsProperty);
    if (it == properties->end())
        return spans;
    const QByteArray& list = it->second.bytes;
    // Eight bytes make one span, its start and then its end; an incomplete tail is ignored, so 20
    // bytes give two spans.
    for (qsizetype i = 0; i + 8 <= list.size(); i += 8)
        spans.emplace_back(u32(list.mid(i, 8), 0), u32(list.mid(i, 8), 4));
    return spans;
}

// The starts of the entry's occurrences whose reminder falls in (after, upTo], each with its moment.
std::vector<uint32_t> dueMoments(DevStore& store, const QByteArray& entry, bool task, uint32_t after, uint32_t upTo)
{
    std::vector<uint32_t> moments;
    const uint32_t word = u32(entry, kReminderWordOffset);
    // Both deleted bits must be set to rule an entry out; one of them alone does not.
    if (!(word & kReminderActive) || (u16At(entry, kStatusOffset) & kDeletedStatus) == kDeletedStatus)
        return moments;
    // The low 20 bits hold minutes: 15 gives a lead of 900 seconds, so a start at 36000 is due at
    // 35100.
    const uint32_t lead = (word & kReminderMinutes) * 60;
    auto take = [&](uint32_t start) {
        // The subtraction is unsigned and would wrap to a huge moment for a start smaller than the
        // lead.
        if (start < lead)
            return;
        const uint32_t moment = start - lead;
        // Open at the lower end and closed at the upper: a moment equal to `upTo` goes out in this
        // round and is not taken again when that value is the next round's `after`.
        if (moment > after && moment <= upTo)
            moments.push_back(moment);
    };
    if (task) {
        if (((u32(entry, kTaskOffset) >> 8) & 0xF) != kTaskCompleted)
            take(u32(entry, kTaskReminderOffset));
        return moments;
    }
    const uint32_t rule = u32(entry, kRuleOffset);
    const uint32_t start = u32(entry, kSendTimeOffset);
    if (!recurRecurring(rule)) {
        take(start);
        return moments;
    }
    const uint32_t stop = u32(entry, kStopTimeOffset);
    std::vector<uint32_t> starts;
    // The engine looks for starts, not moments, so the window is shifted by the lead: with a lead
    // of 900, after 1000 and up to 1010, it asks for 1900 to 1911. `take` then applies the exact
    // limits. The sum is 64 bits wide so that it cannot wrap before it is capped.
    const uint64_t to = uint64_t(upTo) + lead + 1;
    qvCheckRecurrence(rule, start, stop > start ? stop - start : 0, u32(entry, kEndValueOffset), after + lead,
                      uint32_t(std::min<uint64_t>(to, 0xFFFFFFFFu)), 0, &starts);
    const auto excluded = exclusionsOf(store, entry);
    for (const uint32_t s : starts) {
        bool out = false;
        // An occurrence is judged by its start alone, and one that starts exactly at `until` is
        // kept.
        for (const auto& [from, until] : excluded)
            out = out || (s >= from && s < until);
        if (!out)
            take(s);
    }
    return moments;
}

}  // namespace

DevReminders::DevReminders(DevServer& server) : m_server(server) {}

DevReminders::~DevReminders()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    stop();
}

void DevReminders::start()
{
    // A second start must join the running thread before `m_thread` is assigned again.
    stop();
    {
        std::lock_guard lock(m_lock);
        m_stopping = false;
        m_checkedUpTo = m_testTime.value_or(uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc())));
    }
    m_thread = std::thread([this] { run(); });
}

void DevReminders::stop()
{
    {
        // The flag changes under the lock so that the thread cannot miss it between testing its
        // condition and going to sleep. The lock is released before the join, because the thread
        // needs it to wake up and leave.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

uint32_t DevReminders::now() const
{
    std::lock_guard lock(m_lock);
    return m_testTime.value_or(uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc())));
}

void DevReminders::setTestTime(uint32_t serverTime)
{
    // Taking the round lock too lets a running round finish first; otherwise its closing std::max
    // could lift the mark above a test time that was set back.
    std::scoped_lock locks(m_roundLock, m_lock);
    m_testTime = serverTime;
    m_checkedUpTo = serverTime;
}

void DevReminders::advanceTestTime(uint32_t seconds)
{
    {
        std::lock_guard lock(m_lock);
        // Without a set time, the test clock begins at the real time plus the step and stands
        // still from then on.
        m_testTime = m_testTime.value_or(uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()))) + seconds;
        m_woken = true;
    }
    m_wake.notify_all();
}

void DevReminders::run()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // A round reads every calendar and task folder whole under the store's lock: ten seconds late
        // at most is soon enough for a reminder, and leaves the other clients' requests alone.
        m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopping || m_woken; });
        if (m_stopping)
            break;
        // Cleared before the lock is released, so a clock move during the round sets it again and
        // the next round follows without the wait.
        m_woken = false;
        // `deliverDue` takes `m_lock` itself, and a std::mutex cannot be locked twice by one
        // thread.
        lock.unlock();
        deliverDue();
        lock.lock();
    }
}

int DevReminders::deliverDue()
{
    // Held for the whole round: two callers at once would read the same mark and file the same
    // reminders twice.
    std::lock_guard round(m_roundLock);
    uint32_t after = 0;
    uint32_t upTo = 0;
    {
        std::lock_guard lock(m_lock);
        after = m_checkedUpTo;
        upTo = m_testTime.value_or(uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc())));
        if (upTo <= after)
            return 0;
    }
    int filed = 0;
    for (const DevUser& user : m_server.config().users)
        for (const QString& folder : {QStringLiteral("cal"), QStringLiteral("todo")})
            filed += deliverFor(user.id, folder, after, upTo);
    std::lock_guard lock(m_lock);
    // The mark moves only after all users have been handled.
    m_checkedUpTo = std::max(m_checkedUpTo, upTo);
    return filed;
}

int DevReminders::deliverFor(int32_t userId, const QString& folderName, uint32_t after, uint32_t upTo)
{
    DevStore& store = m_server.store();
    const auto folder = store.localPath(store.userFolder(userId) + folderName);
    if (!folder || !QFileInfo(*folder).isDir())
        return 0;
    const bool tasks = folderName == QLatin1String("todo");
    std::vector<std::pair<QByteArray, uint32_t>> due;  // entry, moment
    for (const auto& [n, entry] : store.records(*folder, kEntryType)) {
        // The fixed offsets are read without further checks, so shorter records are left out here.
        if (entry.size() < kRecordSize)
            continue;
        const bool isTask = (uint8_t(entry[kExtDocTypeOffset]) & 0xF0) == SR_EXT_TASK;
        if (tasks ? !isTask : !(u32(entry, kFlagsOffset) & SR_FLAG_CALENDAR))
            continue;
        // A series with three due moments in the span enters the list three times and yields three
        // copies.
        for (const uint32_t moment : dueMoments(store, entry, tasks, after, upTo))
            due.emplace_back(entry, moment);
    }
    if (due.empty())
        return 0;
    const auto reminders = DevJobDelivery::userArchive(m_server, userId, QStringLiteral("$remind$"), QStringLiteral("Reminders"));
    if (!reminders) {
        m_server.log(QStringLiteral("no reminders folder for user %1").arg(userId));
        return 0;
    }
    int filed = 0;
    for (auto& [entry, moment] : due) {
        QByteArray copy = entry;
        setU16At(copy, kOptionsOffset, u16At(copy, kOptionsOffset) | kReminderOption);
        // Both masks work on the copy; the entry in the user's folder keeps its own status.
        setU16At(copy, kStatusOffset, uint16_t((u16At(copy, kStatusOffset) | kReceivedStatus) & ~(kViewedStatus | kDeletedStatus)));
        setU32(copy, kStatusTimeOffset, moment);
        const auto [oldStem, files] = itemFiles(store, entry);
        int32_t n = -1;
        {
            // The store stays locked until the item files are copied, so others who take this lock
            // do not meet the new entry without them.
            std::lock_guard lk(store.lock());
            n = addEntry(store, *reminders, copy, !files.isEmpty(), false);
            if (n < 0) {
                m_server.log(QStringLiteral("a reminder for user %1 not filed").arg(userId));
                continue;
            }
            if (!files.isEmpty()) {
                const QString oldName = QFileInfo(oldStem).fileName();
                const QString newStem =
                    store.localPath(CreateStringFromDOSLatin(tagText(copy, 3).constData()).value_or(QString())).value_or(QString());
                // What follows the old stem is kept: with stem "A12", the file "A12.x" gets the
                // new stem plus ".x".
                for (const QString& f : files)
                    if (!QFile::copy(QFileInfo(oldStem).path() + QLatin1Char('/') + f, newStem + f.mid(oldName.size())))
                        m_server.log(QStringLiteral("item file %1 not copied to a reminder").arg(f));
            }
        }
        // Watchers are told once the files are in place and the lock is released.
        store.notifyChange(*reminders, kEventAdded, n);
        ++filed;
    }
    return filed;
}
