/*
 * Keeps both ends of a tracked task request in step by rewriting the packed task word inside
 * stored entry records. Acceptance goes through enterAcceptedTask, which updates or adds an entry
 * in the accepting user's task folder, while answers and reports go through followCommand, which
 * rewrites the requester's copies. Both find their entries by tracking id, treating the pair 0, 0
 * as untracked. Each holds the store lock from scanning the records to writing them, and sends a
 * change notification only once a record is stored.
 */
#include "DevServer/TaskTracking.h"

#include "DevServer/Archives.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/DevServer.h"
#include "DevServer/Store.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <vector>

using namespace DevArchives;

namespace DevTaskTracking {

namespace {

// Layout of the task word: percentage in bits 0 to 6, status in bits 8 to 11, single flags, then a
// four-bit command from bit 19. Command 7 is therefore stored as 0x380000.
constexpr uint32_t kPercentBits = 0x7F;
constexpr uint32_t kStatusBits = 0xF00;
constexpr uint32_t kRequestBit = 1u << 12;
constexpr uint32_t kAcceptedBit = 1u << 13;
constexpr uint32_t kDeclinedBit = 1u << 14;
constexpr uint32_t kAnswerBit = 1u << 18;
constexpr int kCommandShift = 19;
constexpr uint32_t kCommandBits = 0xFu << kCommandShift;

// A record shorter than two bytes counts as not received; the size is tested first so that an
// empty array is not indexed.
bool received(const QByteArray& record)
{
    return record.size() >= 2 && (uint8_t(record[0]) & SR_STATUS_RECEIVED);
}

// Copies the item files of `from` (the stem tag 3 names and "<stem>.*") to the stem of `to`.
QStringList copyItemFiles(DevStore& store, const QByteArray& from, const QByteArray& to)
{
    // Collects the files that could not be copied. The list is also empty when no file was found,
    // so empty does not prove that something was copied.
    QStringList missed;
    const std::optional<QString> target = store.localPath(CreateStringFromDOSLatin(tagText(to, 3).constData()).value_or(QString()));
    if (!target)
        return {QString::fromLatin1(tagText(to, 3))};
    // The stored name can be read in more than one way; the first reading that has files on disk
    // is used and the others are not tried.
    for (const QString& text : clientPathReadings(tagText(from, 3))) {
        const std::optional<QString> stem = store.localPath(text);
        if (!stem)
            continue;
        const QFileInfo info(*stem);
        bool any = false;
        for (const QString& e : QDir(info.path()).entryList(QDir::Files | QDir::Hidden)) {
            // The dot keeps neighbours out: stem "12" takes "12" and "12.txt", but not "123.txt".
            if (e.compare(info.fileName(), Qt::CaseInsensitive) != 0 &&
                !e.startsWith(info.fileName() + QLatin1Char('.'), Qt::CaseInsensitive))
                continue;
            any = true;
            // What follows the stem is carried over as it is spelled on disk. QFile::copy does not
            // overwrite, so a file already at the target counts as missed.
            if (!QFile::copy(info.path() + QLatin1Char('/') + e, *target + e.mid(info.fileName().size())))
                missed << store.serverPath(info.path() + QLatin1Char('/') + e);
        }
        if (any)
            break;
    }
    return missed;
}

}  // namespace

uint32_t commandOf(uint32_t task)
{
    return (task & kCommandBits) >> kCommandShift;
}

uint32_t withCommand(uint32_t task, uint32_t command)
{
    // The mask cuts the command to four bits, so 16 would be stored as 0 instead of spilling into
    // higher bits.
    return (task & ~kCommandBits) | ((command << kCommandShift) & kCommandBits);
}

TrackingId newTrackingId(int32_t userId)
{
    // Seeded at the first call. The start value is odd and the step is 2, so the counter stays odd
    // and cannot reach 0 even when it wraps. Being atomic, it needs no store lock.
    static std::atomic<uint32_t> counter{uint32_t(QDateTime::currentSecsSinceEpoch()) | 1u};
    return {uint32_t(userId) | 0x80000000u, counter.fetch_add(2)};
}

TrackingId trackingIdOf(const QByteArray& record)
{
    return {u32(record, kTrackingOffset), u32(record, kTrackingOffset + 4)};
}

void setTrackingId(QByteArray& record, TrackingId id)
{
    setU32(record, kTrackingOffset, id.first);
    setU32(record, kTrackingOffset + 4, id.second);
}

QByteArray taskSubject(const QByteArray& requestSubject)
{
    // A leading \x01 is set aside and put back, so "\x01Request: Buy paper" becomes "\x01Buy
    // paper".
    const bool marked = requestSubject.startsWith('\x01');
    const QByteArray text = marked ? requestSubject.mid(1) : requestSubject;
    const qsizetype colon = text.indexOf(": ");
    if (colon < 0)
        return requestSubject;
    const QByteArray rest = text.mid(colon + 2).trimmed();
    // A prefix with nothing but blanks after it would leave an empty subject, so the whole text is
    // kept.
    return rest.isEmpty() ? requestSubject : (marked ? QByteArray("\x01") : QByteArray()) + rest;
}

std::optional<QString> taskFolder(DevStore& store, int32_t userId)
{
    const std::optional<QString> folder = store.localPath(store.userFolder(userId) + QStringLiteral("todo"));
    if (!folder || !QFileInfo(*folder).isDir())
        return std::nullopt;
    return folder;
}

int32_t enterAcceptedTask(DevServer& server, int32_t userId, const QString& requestFolder, QByteArray request)
{
    DevStore& store = server.store();
    const std::optional<QString> folder = taskFolder(store, userId);
    if (!folder) {
        server.log(QStringLiteral("accepted task of user %1 not entered: no task folder").arg(userId));
        return -1;
    }
    if (samePath(*folder, requestFolder))
        return 0;
    // For example 0x81000 (request bit, command 1) becomes 0x383000: the request bit stays, the
    // accepted bit is added and the command is 7.
    const uint32_t task = withCommand((u32(request, kTaskOffset) | kAcceptedBit) & ~(kDeclinedBit | kAnswerBit), kAcceptedTask);
    setU32(request, kTaskOffset, task);
    setTagText(request, SR_TAG_SUBJECT, taskSubject(tagText(request, SR_TAG_SUBJECT)));
    const TrackingId id = trackingIdOf(request);
    int32_t n = -1;
    {
        // One lock covers both the search and the adding, so two acceptances running at once
        // cannot both miss the entry and add it twice.
        std::lock_guard lk(store.lock());
        // A task accepted again takes the new word; it is not entered twice.
        if (id != TrackingId{0, 0}) {
            for (auto& [m, entry] : store.records(*folder, kEntryType)) {
                if (trackingIdOf(entry) != id)
                    continue;
                // The eight bytes are the task word and the status time behind it; the rest of the
                // entry stays as the user has it.
                entry.replace(kTaskOffset, 8, request.mid(kTaskOffset, 8));
                n = store.writeRecord(*folder, kEntryType, m, entry);
                break;
            }
        }
        if (n > 0) {
            store.notifyChange(*folder, kEventChanged, n);
            server.log(QStringLiteral("accepted task %1 of user %2 updated").arg(n).arg(userId));
            return n;
        }
        // A second copy, because copyItemFiles needs the source stem from the request and the
        // target stem from the entry after addEntry has run.
        QByteArray entry = request;
        n = addEntry(store, *folder, entry, true, false);
        if (n < 0) {
            server.log(QStringLiteral("accepted task of user %1 not entered: the task folder does not take it").arg(userId));
            return -1;
        }
        // A missed file is only logged; the entry stays and its number is still returned.
        for (const QString& missed : copyItemFiles(store, request, entry))
            server.log(QStringLiteral("item file %1 not carried over").arg(missed));
    }
    store.notifyChange(*folder, kEventAdded, n);
    server.log(QStringLiteral("accepted task entered the task folder of user %1 as record %2").arg(userId).arg(n));
    return n;
}

int followCommand(DevServer& server, int32_t requesterId, const QByteArray& sent)
{
    DevStore& store = server.store();
    const TrackingId id = trackingIdOf(sent);
    const std::optional<QString> folder = taskFolder(store, requesterId);
    // Without this test, an id of 0, 0 would match every entry that carries no tracking id.
    if (id == TrackingId{0, 0} || !folder)
        return 0;
    const uint32_t word = u32(sent, kTaskOffset);
    const uint32_t command = commandOf(word);
    // Only answers and reports change the copy (the reading pane hands a shown request over too).
    if (command != kAccepted && command != kDeclined && command != kStatusReport && command != kUpdateReport &&
        command != kCompletionReport)
        return 0;
    std::vector<int32_t> changed;
    {
        std::lock_guard lk(store.lock());
        for (auto& [n, entry] : store.records(*folder, kEntryType)) {
            // Both sides share the id, so the received flag and the request bit are what single
            // out the requester's own copy.
            if (trackingIdOf(entry) != id || received(entry) || !(u32(entry, kTaskOffset) & kRequestBit))
                continue;
            // Percentage and status are cleared before the new ones are merged in, or old bits
            // would mix with them. A copy at 0x281000 that gets the report 0x180132 ends as
            // 0x181132.
            uint32_t task = u32(entry, kTaskOffset) & ~(kPercentBits | kStatusBits);
            task = withCommand(task | (word & (kPercentBits | kStatusBits)), command);
            // Accepted and declined exclude each other, so a changed answer clears the earlier
            // one. Reports leave both bits alone.
            if (command == kAccepted)
                task = (task | kAcceptedBit) & ~kDeclinedBit;
            else if (command == kDeclined)
                task = (task | kDeclinedBit) & ~kAcceptedBit;
            setU32(entry, kTaskOffset, task);
            setU32(entry, kTaskStatusTimeOffset, u32(sent, kTaskStatusTimeOffset));
            if (store.writeRecord(*folder, kEntryType, n, entry) == n)
                changed.push_back(n);
        }
    }
    // Notifications wait until the lock is released and go out only for records whose write
    // succeeded.
    for (const int32_t n : changed) {
        store.notifyChange(*folder, kEventChanged, n);
        server.log(QStringLiteral("task command %1 followed by the requester's copy %2").arg(command).arg(n));
    }
    return int(changed.size());
}

}  // namespace DevTaskTracking
