// Tasks and meetings (`What` 36): task commands (kind 404) and the bookkeeping of meetings (410).
#include "DevServer/ArchiveRequests.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/Archives.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/DevServer.h"
#include "DevServer/JobDelivery.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/TaskTracking.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace DevArchives;

namespace DevArchiveRequests {

namespace {

// A report on a task (status, update or completion; an answer travels as its own job) reaches the
// user who asked for the task: a copy of the record, from the reporting user, in that user's in-box.
bool deliverTaskReport(DevSession& s, const QByteArray& sent)
{
    constexpr int kTaskOffset = 96;
    const uint32_t command = (u32(sent, kTaskOffset) >> 19) & 0xF;
    if (command != 3 && command != 4 && command != 6)
        return false;
    const ServerConfig& config = s.server().config();
    const DevUser* requester = DevJobDelivery::localUser(config, QString::fromLatin1(tagText(sent, SR_TAG_FROM)));
    const DevUser* reporter = config.findUser(s.userId);
    if (!requester || !reporter || requester->id == reporter->id)
        return false;
    const std::optional<QString> inbox =
        DevJobDelivery::userArchive(s.server(), requester->id, QStringLiteral("in"), QStringLiteral("Inbox"));
    if (!inbox)
        return false;
    DevStore& store = s.server().store();
    DevMail report;
    std::copy_n(sent.constData(), std::min<qsizetype>(sent.size(), TSendRec::kSize), report.record.b.begin());
    TSendRec& r = report.record;
    std::memset(r.Text(), 0, TSendRec::kTextSize);
    r.setStatus(SR_STATUS_RECEIVED);
    r.setLastChangedTime(uint32_t(fltime()));
    QString subject;
    ConvertDOSLatinUTF8_2(tagText(sent, SR_TAG_SUBJECT).constData(), size_t(tagText(sent, SR_TAG_SUBJECT).size()), subject);
    report.subject = subject;
    report.fromAddress = config.mailOf(*reporter);
    report.fromName = reporter->displayName;
    report.toAddress = config.mailOf(*requester);
    report.toName = requester->displayName;
    // A completion report carries its text in the reporter's side file.
    for (const QString& stem : clientPathReadings(tagText(sent, 3))) {
        QFile side(store.localPath(stem + QStringLiteral(".901")).value_or(QString()));
        if (side.open(QIODevice::ReadOnly)) {
            report.plainBodyBytes = side.readAll();
            report.utf8 = false;
            break;
        }
    }
    QString error;
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(store, store.serverPath(*inbox), report, &error);
    if (!stored) {
        logFor(s, QStringLiteral("task report for %1 not filed: %2").arg(requester->login, error));
        return false;
    }
    logFor(s, QStringLiteral("task report %1 filed for %2 as record %3").arg(command).arg(requester->login).arg(stored->recno));
    return true;
}

}  // namespace

// Kind 404: a task command. The record names its item (tag 3) and its number (`recno`); the stored
// record of that item takes the sent `Task` word and `TaskStatusTime` (a task of the user's own,
// `Command` 0 or 7, keeps its command, so that it still opens as the user's task). An accepted
// request enters the caller's task folder, the requester's copies follow the command, and a report
// goes on to the requester. Pos 1 when applied or delivered, else 0.
void taskCommand(DevSession& s, TRequestPacket& req, Reply& r)
{
    using namespace DevTaskTracking;
    constexpr int kTaskBytes = 8;  // `Task` and `TaskStatusTime`
    r.p.setPos(0);
    const QByteArray record = requestRecord(req, kRecordSize);
    const int32_t recno = int32_t(u32(record, 16));
    const QByteArray item = tagText(record, 3);
    const uint32_t command = commandOf(u32(record, kTaskOffset));
    DevStore& store = s.server().store();
    bool applied = false;
    std::optional<std::pair<QString, QByteArray>> accepted;
    for (const QString& stem : clientPathReadings(item)) {
        const qsizetype cut = stem.lastIndexOf(QLatin1Char('\\'));
        const auto folder = cut > 0 ? store.localPath(stem.left(cut)) : std::nullopt;
        if (!folder || !QFileInfo(*folder).isDir() || !mayUse(s, *folder, DevArchiveRights::kChange))
            continue;
        std::lock_guard lk(store.lock());
        std::optional<QByteArray> stored = store.readRecord(*folder, kEntryType, recno);
        if (!stored || tagText(*stored, 3).compare(item, Qt::CaseInsensitive) != 0)
            continue;
        const uint32_t own = commandOf(u32(*stored, kTaskOffset));
        stored->replace(kTaskOffset, kTaskBytes, record.mid(kTaskOffset, kTaskBytes));
        if (own == 0 || own == kAcceptedTask)
            setU32(*stored, kTaskOffset, withCommand(u32(*stored, kTaskOffset), own));
        if (store.writeRecord(*folder, kEntryType, recno, *stored) != recno)
            break;
        logFor(s, QStringLiteral("task command %1 applied to record %2 of %3").arg(command).arg(recno).arg(store.serverPath(*folder)));
        applied = true;
        if (command == kAccepted)
            accepted.emplace(*folder, *stored);
        break;
    }
    if (accepted)
        enterAcceptedTask(s.server(), s.userId, accepted->first, accepted->second);
    const DevUser* requester = DevJobDelivery::localUser(s.server().config(), QString::fromLatin1(tagText(record, SR_TAG_FROM)));
    if (requester && requester->id != s.userId)
        followCommand(s.server(), requester->id, record);
    const bool delivered = deliverTaskReport(s, record);
    if (applied || delivered) {
        r.p.setPos(1);
        return void(s.sendReply(r.p));
    }
    logFor(s, QStringLiteral("task command for an unknown item or record %1 refused").arg(recno));
    r.p.setStatus(kFailed);
    s.sendReply(r.p);
}

namespace {

// Kind 410, meeting bookkeeping. Flags 7: the entry `Pos` of the folder the request names gets a
// tracking id when it has none; the answer is its record. Flags 1: the sent record (an accepted or
// tentative meeting) enters the caller's calendar with its own tracking id and its item files; the
// answer is that id (8 bytes). Other flags are refused.
constexpr int kTrackingOffset = 390;

std::pair<uint32_t, uint32_t> newTrackingId(DevSession& s)
{
    return DevTaskTracking::newTrackingId(s.userId);
}

// The meeting a received notice (an update, a cancellation) is about: the caller's calendar entries
// whose tracking id is the notice's own or the attendee's id the organiser sent along (property 312).
constexpr uint32_t kAttendeeTrackingProperty = 312;
constexpr uint32_t kExclusionsProperty = 303;
constexpr uint32_t kExclusionsBit = 1u << 15;  // FlagsEx: property 303 holds exclusions
constexpr int kInviteOffset = 47;
constexpr int kSendTimeOffset = 26;
constexpr int kMeetingStartOffset = 100;  // a meeting mail's start; its own `SendTime` is when it was sent
constexpr int kStopTimeOffset = 416;
constexpr int kRuleOffset = 403;
constexpr int kEndValueOffset = 386;
constexpr uint32_t kAllDayFlag = 0x400;
constexpr uint32_t kDay = 86400;

using TrackingId = std::pair<uint32_t, uint32_t>;

uint32_t meetingStart(const QByteArray& notice)
{
    const uint32_t start = u32(notice, kMeetingStartOffset);
    return start != 0 ? start : u32(notice, kSendTimeOffset);
}

QString propertyFileOf(const QString& stem)
{
    return DevPropertyFile::forLocalPath(stem);
}

std::vector<TrackingId> noticeIds(DevStore& store, const QByteArray& notice)
{
    std::vector<TrackingId> ids;
    const TrackingId own{u32(notice, kTrackingOffset), u32(notice, kTrackingOffset + 4)};
    if (own.first != 0 || own.second != 0)
        ids.push_back(own);
    const QString stem = itemFiles(store, notice).first;
    const auto properties = stem.isEmpty() ? std::nullopt : DevPropertyFile::load(propertyFileOf(stem));
    if (properties) {
        const auto it = properties->find(kAttendeeTrackingProperty);
        if (it != properties->end() && it->second.bytes.size() == 8) {
            const TrackingId attendee{u32(it->second.bytes, 0), u32(it->second.bytes, 4)};
            if (attendee.first != 0 || attendee.second != 0)
                ids.push_back(attendee);
        }
    }
    return ids;
}

// The exclusion list of property 303 (pairs of seconds since 1970, [from, to)) with one more pair,
// sorted, overlapping and touching pairs joined.
QByteArray withExclusion(const QByteArray& list, uint32_t from, uint32_t to)
{
    std::vector<TrackingId> pairs;
    for (qsizetype i = 0; i + 8 <= list.size(); i += 8)
        pairs.emplace_back(u32(list.mid(i, 8), 0), u32(list.mid(i, 8), 4));
    pairs.emplace_back(from, to);
    std::sort(pairs.begin(), pairs.end());
    std::vector<TrackingId> joined;
    for (const TrackingId& p : pairs) {
        if (!joined.empty() && p.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, p.second);
        else
            joined.push_back(p);
    }
    QByteArray out(qsizetype(joined.size() * 8), '\0');
    for (size_t i = 0; i < joined.size(); ++i) {
        QByteArray pair(8, '\0');
        setU32(pair, 0, joined[i].first);
        setU32(pair, 4, joined[i].second);
        out.replace(qsizetype(i * 8), 8, pair);
    }
    return out;
}

// Flags 3 applies an update to the meeting (its times, rule, all-day flag, subject and location),
// entering it when the calendar does not hold it yet; 4 removes the meeting with its item files; 8
// excludes the occurrence that starts on the day `Pos` (server time) names. The request's record is
// the notice. `Pos` of the answer is the number of entries changed.
void noticeOperation(DevSession& s, TRequestPacket& req, Reply& r, uint32_t flags)
{
    DevStore& store = s.server().store();
    auto fail = [&](const QString& why) {
        logFor(s, QStringLiteral("meeting operation with flags %1 refused: %2").arg(flags).arg(why));
        r.p.setStatus(kFailed);
        r.p.setPos(0);
        s.sendReply(r.p);
    };
    const auto calendar = store.localPath(store.userFolder(s.userId) + QStringLiteral("cal"));
    if (!calendar || !QFileInfo(*calendar).isDir())
        return fail(QStringLiteral("the user has no calendar"));
    if (flags == 8 && req.Pos() <= 0)
        return fail(QStringLiteral("no occurrence named"));
    QByteArray notice = requestRecord(req, kRecordSize);
    std::vector<std::pair<uint32_t, int32_t>> events;  // event code, record number
    {
        std::lock_guard lk(store.lock());
        const std::vector<TrackingId> ids = noticeIds(store, notice);
        if (ids.empty())
            return fail(QStringLiteral("the notice names no meeting"));
        for (auto& [n, entry] : store.records(*calendar, kEntryType)) {
            const TrackingId id{u32(entry, kTrackingOffset), u32(entry, kTrackingOffset + 4)};
            if (std::find(ids.begin(), ids.end(), id) == ids.end())
                continue;
            if (flags == 4) {
                const auto [stem, files] = itemFiles(store, entry);
                if (!store.deleteRecord(*calendar, kEntryType, n))
                    return fail(QStringLiteral("entry %1 not removed").arg(n));
                for (const QString& f : files)
                    QFile::remove(QFileInfo(stem).path() + QLatin1Char('/') + f);
                events.emplace_back(kEventDeleted, n);
                continue;
            }
            if (flags == 3) {
                setU32(entry, kSendTimeOffset, meetingStart(notice));
                for (const int offset : {kStopTimeOffset, kRuleOffset, kEndValueOffset})
                    setU32(entry, offset, u32(notice, offset));
                setU32(entry, kFlagsOffset,
                       (u32(entry, kFlagsOffset) & ~kAllDayFlag) | (u32(notice, kFlagsOffset) & kAllDayFlag));
                for (const uint8_t tag : {uint8_t(4), uint8_t(33)})
                    if (!setTagText(entry, tag, tagText(notice, tag)))
                        logFor(s, QStringLiteral("text %1 of the update does not fit entry %2").arg(tag).arg(n));
            } else {
                const uint32_t start = u32(entry, kSendTimeOffset);
                const uint32_t stop = u32(entry, kStopTimeOffset);
                const uint32_t span = (u32(entry, kFlagsOffset) & kAllDayFlag) || stop < start
                                          ? kDay
                                          : (stop - stop % kDay) - (start - start % kDay) + kDay;
                // The exclusion list holds server times, the base of the record's own times.
                const qint64 from = uint32_t(req.Pos());
                const qint64 to = from + span;
                const QString stem = itemFiles(store, entry).first;
                if (stem.isEmpty() || from < 0 || to > 0xFFFFFFFFll)
                    return fail(QStringLiteral("entry %1 has no item files").arg(n));
                DevPropertyMap properties = DevPropertyFile::load(propertyFileOf(stem)).value_or(DevPropertyMap{});
                DevProperty& list = properties[kExclusionsProperty];
                list.type = 4097;
                list.bytes = withExclusion(list.bytes, uint32_t(from), uint32_t(to));
                if (!DevPropertyFile::save(propertyFileOf(stem), properties))
                    return fail(QStringLiteral("the exclusions of entry %1 not written").arg(n));
                setU32(entry, kFlagsExOffset, u32(entry, kFlagsExOffset) | kExclusionsBit);
            }
            if (store.writeRecord(*calendar, kEntryType, n, entry) != n)
                return fail(QStringLiteral("entry %1 not written").arg(n));
            events.emplace_back(kEventChanged, n);
        }
        if (events.empty() && flags == 3) {
            // Accepting an update of a meeting the calendar lacks enters it, under the notice's id.
            QByteArray entry = notice;
            entry.replace(kInviteOffset, 2, QByteArray(2, '\0'));
            setU32(entry, kSendTimeOffset, meetingStart(notice));
            const auto [oldStem, files] = itemFiles(store, notice);
            const int32_t n = addEntry(store, *calendar, entry, true, false);
            if (n < 0)
                return fail(QStringLiteral("the calendar does not take the meeting"));
            const QString newStem =
                store.localPath(CreateStringFromDOSLatin(tagText(entry, 3).constData()).value_or(QString())).value_or(QString());
            const QString oldName = QFileInfo(oldStem).fileName();
            for (const QString& f : files)
                if (!QFile::copy(QFileInfo(oldStem).path() + QLatin1Char('/') + f, newStem + f.mid(oldName.size())))
                    logFor(s, QStringLiteral("item file %1 not carried over").arg(f));
            events.emplace_back(kEventAdded, n);
        }
    }
    if (events.empty())
        return fail(QStringLiteral("the calendar holds no such meeting"));
    for (const auto& [code, n] : events) {
        store.notifyChange(*calendar, code, n);
        logFor(s, QStringLiteral("meeting operation with flags %1: calendar entry %2 %3")
                      .arg(flags)
                      .arg(n)
                      .arg(code == kEventDeleted ? QStringLiteral("removed")
                           : code == kEventAdded ? QStringLiteral("entered")
                                                 : QStringLiteral("changed")));
    }
    r.p.setPos(int32_t(events.size()));
    s.sendReply(r.p);
}

}  // namespace

void meetingOperation(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    const uint32_t flags = uint32_t(req.Flags());
    auto fail = [&](const QString& why) {
        logFor(s, QStringLiteral("meeting operation with flags %1 refused: %2").arg(flags).arg(why));
        r.p.setStatus(kFailed);
        r.p.setPos(0);
        s.sendReply(r.p);
    };
    if (flags == 7) {
        const auto folder = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize - 1));
        if (!folder || !mayUse(s, *folder, DevArchiveRights::kChange))
            return fail(QStringLiteral("unknown or closed folder"));
        std::lock_guard lk(store.lock());
        std::optional<QByteArray> record = store.readRecord(*folder, kEntryType, req.Pos());
        if (!record)
            return fail(QStringLiteral("no entry %1").arg(req.Pos()));
        if (u32(*record, kTrackingOffset) == 0 && u32(*record, kTrackingOffset + 4) == 0) {
            const auto [a, b] = newTrackingId(s);
            setU32(*record, kTrackingOffset, a);
            setU32(*record, kTrackingOffset + 4, b);
            if (store.writeRecord(*folder, kEntryType, req.Pos(), *record) != req.Pos())
                return fail(QStringLiteral("entry %1 not written").arg(req.Pos()));
        }
        r.p.setPos(req.Pos());
        return sendWithData(s, r.p, *record);
    }
    if (flags == 1) {
        const auto calendar = store.localPath(store.userFolder(s.userId) + QStringLiteral("cal"));
        if (!calendar || !QFileInfo(*calendar).isDir())
            return fail(QStringLiteral("the user has no calendar"));
        QByteArray record = requestRecord(req, kRecordSize);
        // The entry is the accepting user's own; its invitation came from another user.
        setU32(record, kOwnerOffset, uint32_t(s.userId));
        setU32(record, kCreatorOffset, uint32_t(s.userId));
        // The entry keeps the meeting's id, which the organiser's updates and cancellations name; a
        // meeting without one gets a new id.
        const TrackingId meeting{u32(record, kTrackingOffset), u32(record, kTrackingOffset + 4)};
        if (meeting.first == 0 && meeting.second == 0) {
            const auto [a, b] = newTrackingId(s);
            setU32(record, kTrackingOffset, a);
            setU32(record, kTrackingOffset + 4, b);
        }
        int32_t n = -1;
        {
            std::lock_guard lk(store.lock());
            // A meeting accepted before (a second answer) is not entered twice.
            for (const auto& [m, entry] : store.records(*calendar, kEntryType))
                if ((meeting.first != 0 || meeting.second != 0) &&
                    TrackingId{u32(entry, kTrackingOffset), u32(entry, kTrackingOffset + 4)} == meeting)
                    n = m;
        }
        if (n > 0) {
            logFor(s, QStringLiteral("meeting already in the calendar as record %1").arg(n));
            r.p.setPos(n);
            return sendWithData(s, r.p, record.mid(kTrackingOffset, 8));
        }
        {
            std::lock_guard lk(store.lock());
            const auto [oldStem, files] = itemFiles(store, record);
            n = addEntry(store, *calendar, record, true, false);
            if (n < 0)
                return fail(QStringLiteral("the calendar does not take it"));
            const QString newStem = store.localPath(CreateStringFromDOSLatin(tagText(record, 3).constData()).value_or(QString()))
                                        .value_or(QString());
            const QString oldName = QFileInfo(oldStem).fileName();
            for (const QString& f : files) {
                const QString from = QFileInfo(oldStem).path() + QLatin1Char('/') + f;
                if (!QFile::copy(from, newStem + f.mid(oldName.size())))
                    logFor(s, QStringLiteral("item file %1 not carried over").arg(store.serverPath(from)));
            }
        }
        store.notifyChange(*calendar, kEventAdded, n);
        logFor(s, QStringLiteral("meeting entered the calendar as record %1").arg(n));
        r.p.setPos(n);
        QByteArray id = record.mid(kTrackingOffset, 8);
        return sendWithData(s, r.p, id);
    }
    if (flags == 3 || flags == 4 || flags == 8)
        return noticeOperation(s, req, r, flags);
    fail(QStringLiteral("not supported by the development server"));
}

}  // namespace DevArchiveRequests
