// The archive tree: record numbers (`What` 32), archive-directory operations (36), moving entries
// (37), change counters (89, 120), folder registrations (199/22, 199/23) and archive information
// (199/32).
#include "DevServer/ClientPaths.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/Archives.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/RecordFilter.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "DevServer/JobDelivery.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/TaskTracking.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>

using namespace DevArchives;

namespace {

constexpr uint16_t kFailed = 0xFFFF;
constexpr size_t kMaxNumbersPerReply = DevServer::kMaxRequestData / 4;

// Data bytes the request brought: a plain request has 512, a long one `DataSize`.
size_t receivedData(const TRequestPacket& r)
{
    const size_t n = (r.Options() & PKT_OPT_LONG_REQUEST) ? r.DataSize() : TRequestPacket::kDataSize;
    return std::min(n, r.dataCapacity());
}

// The NUL-terminated text at data+offset, never read beyond the bytes received nor `limit` bytes.
QByteArray requestText(const TRequestPacket& r, size_t offset, size_t limit = DevServer::kMaxRequestData)
{
    const size_t end = std::min(receivedData(r), offset + limit);
    if (offset >= end)
        return {};
    const size_t n = wire::textLength(r.Data(), offset, end - offset);
    return QByteArray(reinterpret_cast<const char*>(r.Data()) + offset, qsizetype(n));
}

QByteArray requestBytes(const TRequestPacket& r, size_t offset, size_t len)
{
    const size_t end = std::min(receivedData(r), offset + len);
    if (offset >= end)
        return {};
    return QByteArray(reinterpret_cast<const char*>(r.Data()) + offset, qsizetype(end - offset));
}

struct Reply
{
    TRequestPacket p{DevServer::kMaxRequestData};
    Reply(DevSession& s, const TRequestPacket& request) { beginReply(s, request, p); }
};

// Sends the reply with the data: a long reply when it does not fit the 512 data bytes.
void sendWithData(DevSession& s, TRequestPacket& reply, const QByteArray& data)
{
    const size_t n = std::min<size_t>(size_t(data.size()), DevServer::kMaxRequestData);
    std::memcpy(reply.Data(), data.constData(), n);
    if (n > TRequestPacket::kDataSize) {
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(uint16_t(n));
    }
    s.sendReply(reply);
}

void logFor(DevSession& s, const QString& text)
{
    s.server().log(QStringLiteral("session %1: %2").arg(s.id()).arg(text));
}

// Answers a request of a session that is not logged on with a failure.
bool loggedOn(DevSession& s, const TRequestPacket& request)
{
    if (s.loggedOn)
        return true;
    logFor(s, QStringLiteral("What %1 FuncNr %2 before the login refused").arg(request.What()).arg(request.FuncNr()));
    Reply r(s, request);
    r.p.setStatus(kFailed);
    r.p.setPos(-1);
    s.sendReply(r.p);
    return false;
}

// The existing local file or folder a path names, in whichever spelling it arrived; relative paths
// start at the working directory.
std::optional<QString> resolve(DevSession& s, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    DevStore& store = s.server().store();
    for (const QString& text : clientPathReadings(bytes)) {
        const auto local = store.localPath(text, s.cwd);
        if (local && QFileInfo::exists(*local))
            return local;
    }
    return std::nullopt;
}

std::optional<QString> resolveFolder(DevSession& s, const QByteArray& bytes)
{
    auto local = resolve(s, bytes);
    if (local && !QFileInfo(*local).isDir())
        return std::nullopt;
    return local;
}

// Another user's personal folder is closed to a session.
// Whether the session holds the rights (0: reading) on the folder.
bool mayUse(DevSession& s, const QString& local, uint32_t needed = 0)
{
    if (!DevArchiveRights::allows(s.server().store(), s.userId, local, needed)) {
        logFor(s, QStringLiteral("access to %1 refused").arg(s.server().store().serverPath(local)));
        return false;
    }
    return true;
}

// Folders that are never deleted: the share, the archive root, the user folders and a personal folder.
bool isProtected(DevStore& store, const QString& local)
{
    for (const QString& p : {store.sysPath(30), store.sysPath(31), store.sysPath(31) + QStringLiteral("user")}) {
        const auto l = store.localPath(p);
        if (l && samePath(*l, local))
            return true;
    }
    const auto owner = store.personalFolderOwner(local);
    if (owner) {
        const auto own = store.localPath(store.userFolder(*owner));
        if (own && samePath(*own, local))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Record numbers (`What` 32): `Pos` is the record number to continue after, `Anzahl` the room.

constexpr uint16_t kPhoneNumberKind = 7704;
constexpr uint16_t kOptions2Kind = 7705;
constexpr uint16_t kArchiveItemType = 34;

// The records of the folder that pass the query's filter, read in one pass.
std::vector<int32_t> filterRecords(DevStore& store, const QString& folder, const DevRecordFilter& filter)
{
    std::vector<int32_t> kept;
    for (const auto& [number, record] : store.records(folder, kArchiveItemType)) {
        if (filter.passes(record))
            kept.push_back(number);
    }
    return kept;
}

constexpr uint16_t kJobListKind = 9;

void answerRecordNumbers(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    Reply r(s, req);
    const uint16_t kind = req.FuncNr();
    r.p.setPos(req.Pos());
    auto fail = [&](const QString& why) {
        logFor(s, QStringLiteral("record numbers of kind %1: %2").arg(kind).arg(why));
        r.p.setStatus(kFailed);
        s.sendReply(r.p);
    };
    if (kind == kPhoneNumberKind || kind == kOptions2Kind) {
        // Values of the logged-on user rather than of a folder: the phone number as a text in the
        // number slots, or the second option word in `Flags`.
        const DevUser* user = s.server().config().findUser(s.userId);
        if (!user)
            return fail(QStringLiteral("no user"));
        if (kind == kOptions2Kind) {
            r.p.setFlags(int32_t(user->options2));
            r.p.setAnzahl(0);
            return sendWithData(s, r.p, QByteArray());
        }
        QByteArray text = StringCustom::cStringUsingDOSLatinEncoding(user->phone).left(std::max<qsizetype>(0, 4 * qsizetype(req.Anzahl()) - 1));
        text.append('\0');
        while (text.size() % 4)
            text.append('\0');
        r.p.setAnzahl(uint16_t(text.size() / 4));
        return sendWithData(s, r.p, text);
    }
    if (kind == 7703 || kind == 0 || kind > 9999)
        return fail(QStringLiteral("kind not supported"));
    std::optional<QString> folder;
    std::optional<int32_t> owner;
    bool ownerKnown = false;
    if (kind == kJobListKind) {
        // The job list lies in the API folder, whatever the request names.
        folder = s.server().store().localPath(s.server().store().apiPath());
        if (folder && !QFileInfo(*folder).isDir())
            folder.reset();
    } else if ((req.Options() & 0x01) || !s.cwd.isEmpty()) {
        // A folder listed page by page is found once while the tree stays as it was.
        const QByteArray named = (req.Options() & 0x01) ? requestText(req, 40) : StringCustom::cStringUsingDOSLatinEncoding(s.cwd);
        const QByteArray key = QByteArrayLiteral("numbers:") + named;
        const uint64_t generation = s.server().layoutGeneration();
        if (const DevOpenFolders::Folder* known = s.openFolders.find(key, s.cwd, generation)) {
            folder = known->local;
            owner = known->owner;
            ownerKnown = true;
        } else if ((folder = resolveFolder(s, named))) {
            owner = s.server().store().personalFolderOwner(*folder);
            ownerKnown = true;
            s.openFolders.remember(key, s.cwd, generation, DevOpenFolders::Folder{*folder, owner});
        }
    }
    if (!folder)
        return fail(QStringLiteral("no such folder"));
    if (ownerKnown ? (owner && *owner != s.userId && !mayUse(s, *folder)) : !mayUse(s, *folder))
        return fail(QStringLiteral("access refused"));
    std::shared_ptr<const std::vector<int32_t>> all;
    const DevRecordFilter filter = DevRecordFilter::fromQuery(req.Data());
    if (kind == kArchiveItemType && !filter.selectsEverything())
        all = std::make_shared<const std::vector<int32_t>>(filterRecords(s.server().store(), *folder, filter));
    else
        all = s.server().store().sharedRecordNumbers(*folder, kind);
    const std::vector<int32_t>& numbers = *all;
    // `Pos` is the number to continue after. The answer is always in ascending order: the client's
    // lists and their tests are built on that order, whatever the query's ascending bit says.
    const uint32_t after = uint32_t(req.Pos());
    const size_t room = std::min<size_t>(req.Anzahl(), kMaxNumbersPerReply);
    QByteArray data;
    uint32_t last = after;
    for (auto it = std::upper_bound(numbers.begin(), numbers.end(), after,
                                    [](uint32_t a, int32_t n) { return a < uint32_t(n); });
         it != numbers.end() && size_t(data.size()) / 4 < room; ++it) {
        uint8_t b[4];
        wire::put32(b, 0, uint32_t(*it));
        data.append(reinterpret_cast<const char*>(b), 4);
        last = uint32_t(*it);
    }
    r.p.setAnzahl(uint16_t(data.size() / 4));
    r.p.setPos(int32_t(last));
    r.p.setGID(int32_t(numbers.size()));
    sendWithData(s, r.p, data);
}

// ---------------------------------------------------------------------------------------------
// Archive-directory operations (`What` 36).

// Kind 0: a new sub-archive, or with flag 0x800000 a shortcut entry ("name|path").
void createArchiveOrShortcut(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(-1);
    const uint8_t* d = req.Data();
    if (!(req.Options() & PKT_OPT_LONG_REQUEST) || req.GID() != -243 || receivedData(req) < 516 || d[512] != 0 || d[513] != 1) {
        logFor(s, QStringLiteral("archive creation without the parent path behind the data"));
        return void(s.sendReply(r.p));
    }
    const auto parent = resolveFolder(s, requestText(req, 514, 251));
    const QByteArray nameBytes = requestText(req, 0, TRequestPacket::kDataSize);
    if (!parent || !mayUse(s, *parent, DevArchiveRights::kCreate)) {
        logFor(s, QStringLiteral("archive creation in an unknown or closed folder"));
        return void(s.sendReply(r.p));
    }
    const uint32_t flags = uint32_t(req.Flags());
    int32_t n = -1;
    if (flags & 0x800000) {
        const qsizetype bar = nameBytes.indexOf('|');
        QByteArray record(kRecordSize, '\0');
        setU32(record, kOptionsOffset, 0x1);
        record[kSymNumberOffset] = char(flags >> 24);
        if (bar > 0 && setTagText(record, 3, nameBytes.mid(bar + 1)) && setTagText(record, 4, nameBytes.left(qMin<qsizetype>(bar, 95)))) {
            std::lock_guard lk(store.lock());
            n = store.writeRecord(*parent, kArchiveType, -1, record);
            if (n > 0) {
                setU32(record, kRecnoOffset, uint32_t(n));
                store.writeRecord(*parent, kArchiveType, n, record);
            }
        }
        if (n > 0)
            store.notifyChange(*parent, kEventReload, n);
    } else {
        const auto name = CreateStringFromDOSLatin(nameBytes.constData());
        n = name ? createArchive(store, *parent, *name) : -1;
    }
    if (n < 0)
        logFor(s, QStringLiteral("archive \"%1\" not created").arg(QString::fromLatin1(nameBytes)));
    r.p.setPos(n);
    s.sendReply(r.p);
}

// Kind 1: deletes the entry at `Pos`: of the archive named in the data (flags 0: an archive without
// sub-archives, 0xFFFF: with all of them) or, with flags 1, a shortcut entry of the named archive.
void deleteArchiveEntry(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(0);
    const auto local = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    const int32_t position = req.Pos();
    const uint32_t flags = uint32_t(req.Flags()) & 0xFFFF;
    if (!local || !mayUse(s, *local, DevArchiveRights::kDelete)) {
        logFor(s, QStringLiteral("delete in an unknown or closed folder"));
        return void(s.sendReply(r.p));
    }
    QString changed;
    {
        std::lock_guard lk(store.lock());
        if (flags == 1) {
            const auto record = store.readRecord(*local, kArchiveType, position);
            if (!record || !(u32(*record, kOptionsOffset) & 0x1) || !store.deleteRecord(*local, kArchiveType, position)) {
                logFor(s, QStringLiteral("no shortcut entry %1 to delete").arg(position));
                return void(s.sendReply(r.p));
            }
            changed = *local;
        } else {
            const auto entry = ownEntry(store, *local);
            if (!entry || entry->first != position || isProtected(store, *local)) {
                logFor(s, QStringLiteral("archive %1 has no entry %2 that may be deleted").arg(store.serverPath(*local)).arg(position));
                return void(s.sendReply(r.p));
            }
            if (flags != 0xFFFF && hasSubArchives(store, *local)) {
                logFor(s, QStringLiteral("archive %1 has sub-archives").arg(store.serverPath(*local)));
                return void(s.sendReply(r.p));
            }
            changed = QFileInfo(*local).path();
            if (!store.deleteRecord(changed, kArchiveType, position) || !QDir(*local).removeRecursively()) {
                logFor(s, QStringLiteral("archive %1 not deleted completely").arg(store.serverPath(*local)));
                return void(s.sendReply(r.p));
            }
        }
    }
    store.notifyChange(changed, kEventReload, position);
    r.p.setPos(position);
    s.sendReply(r.p);
}

// Kind 3: the archive's own entry in its parent.
void lookUpArchive(DevSession& s, TRequestPacket& req, Reply& r)
{
    r.p.setPos(-1);
    const auto local = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    if (!local || !mayUse(s, *local))
        return void(s.sendReply(r.p));
    const auto entry = ownEntry(s.server().store(), *local);
    if (!entry)
        return void(s.sendReply(r.p));
    r.p.setPos(entry->first);
    sendWithData(s, r.p, entry->second);
}

// Kind 200: the display name of an item (its subject) or an archive (its show name), by a path
// relative to the working directory.
void displayName(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(0);
    const QByteArray name = requestText(req, 0, TRequestPacket::kDataSize);
    for (const QString& text : clientPathReadings(name)) {
        const auto full = store.localPath(text, s.cwd);
        if (!full || !mayUse(s, *full))
            continue;
        if (QFileInfo(*full).isDir()) {
            if (const auto entry = ownEntry(store, *full)) {
                r.p.setPos(entry->first);
                return sendWithData(s, r.p, tagText(entry->second, 4) + '\0');
            }
            continue;
        }
        const QString folder = QFileInfo(*full).path();
        for (const auto& [n, record] : store.records(folder, kEntryType)) {
            for (const QString& stem : clientPathReadings(tagText(record, 3))) {
                const auto l = store.localPath(stem);
                if (l && samePath(*l, *full)) {
                    r.p.setPos(n);
                    return sendWithData(s, r.p, tagText(record, 4) + '\0');
                }
            }
        }
    }
    s.sendReply(r.p);
}

// Kind 205: short names (a login name or a display name's initials) become addresses. Every name
// gets a piece, unknown ones as they came.
void resolveShortNames(DevSession& s, TRequestPacket& req, Reply& r)
{
    const QString text = CreateStringFromDOSLatin(requestText(req, 0, TRequestPacket::kDataSize).constData()).value_or(QString());
    QStringList pieces;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        QString piece = name;
        for (const DevUser& u : s.server().config().users) {
            QString initials;
            for (const QString& word : u.displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                initials += word.front();
            if (u.login.compare(name, Qt::CaseInsensitive) == 0 || initials.compare(name, Qt::CaseInsensitive) == 0) {
                piece = QStringLiteral("\"%1\" <%2>").arg(u.displayName, u.login);
                break;
            }
        }
        pieces << piece;
    }
    r.p.setAnzahl(uint16_t(pieces.size()));
    r.p.setPos(int32_t(pieces.size()));
    QByteArray data = StringCustom::cStringUsingDOSLatinEncoding(pieces.join(QLatin1Char(',')));
    if (data.size() >= int(TRequestPacket::kDataSize)) {
        logFor(s, QStringLiteral("short-name answer does not fit 512 bytes"));
        r.p.setAnzahl(0);
        r.p.setPos(0);
        data.clear();
    }
    sendWithData(s, r.p, data + '\0');
}

// The 430-byte record a request carries at data+0 (`length` bytes sent, the rest zero).
QByteArray requestRecord(const TRequestPacket& req, size_t length)
{
    QByteArray record = requestBytes(req, 0, std::min<size_t>(length, kRecordSize));
    record.append(kRecordSize - record.size(), '\0');
    return record;
}

// Kind 401: an address entry in the working directory; the client writes its address record.
void addAddressEntry(DevSession& s, TRequestPacket& req, Reply& r)
{
    r.p.setPos(-1);
    QByteArray record = requestRecord(req, uint32_t(req.Flags()) & 0xFFFF);
    const auto folder = s.cwd.isEmpty() ? std::nullopt : resolveFolder(s, StringCustom::cStringUsingDOSLatinEncoding(s.cwd));
    if (!folder || !mayUse(s, *folder, DevArchiveRights::kCreate) || record.count('\0') == kRecordSize) {
        logFor(s, QStringLiteral("address entry without a working directory or a record"));
        return void(s.sendReply(r.p));
    }
    r.p.setPos(addEntry(s.server().store(), *folder, record, false));
    s.sendReply(r.p);
}

constexpr int kOwnerOffset = 12;
constexpr int kCreatorOffset = 426;
constexpr int kFlagsOffsetOfEntry = 4;
constexpr uint32_t kCalendarFlag = 1u << 28;

// Kind 403: a new entry in the archive that tag 3 names; the answer is the completed record.
void createEntry(DevSession& s, TRequestPacket& req, Reply& r)
{
    r.p.setPos(-1);
    QByteArray record = requestRecord(req, uint32_t(req.Pos()));
    const auto archive = resolveFolder(s, tagText(record, 3));
    if (!archive || !mayUse(s, *archive, DevArchiveRights::kCreate)) {
        logFor(s, QStringLiteral("new entry for an unknown or closed archive"));
        return void(s.sendReply(r.p));
    }
    // The server names who made the entry and whose it is: the owner of the personal folder it is
    // in, else the user who made it. A client that chose an owner keeps it.
    if (u32(record, kFlagsOffsetOfEntry) & kCalendarFlag) {
        if (u32(record, kCreatorOffset) == 0)
            setU32(record, kCreatorOffset, uint32_t(s.userId));
        if (u32(record, kOwnerOffset) == 0)
            setU32(record, kOwnerOffset, uint32_t(s.server().store().personalFolderOwner(*archive).value_or(s.userId)));
    }
    const int32_t n = addEntry(s.server().store(), *archive, record);
    r.p.setPos(n);
    if (n < 0)
        return void(s.sendReply(r.p));
    sendWithData(s, r.p, record);
}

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

// Kind 601: the entry whose JobID (the series identifier on appointments) is `Pos`.
void findByJobId(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(-1);
    r.p.setAnzahl(0);
    const auto folder = resolveFolder(s, requestText(req, 0, 260));
    const uint32_t id = uint32_t(req.Pos());
    if (!folder || !mayUse(s, *folder) || id == 0)
        return void(s.sendReply(r.p));
    for (auto& [n, record] : store.records(*folder, kEntryType)) {
        if (u32(record, kJobIdOffset) == id) {
            setU32(record, kRecnoOffset, uint32_t(n));
            r.p.setPos(n);
            r.p.setAnzahl(1);
            return sendWithData(s, r.p, record);
        }
    }
    s.sendReply(r.p);
}

// Kind 602: the first bytes of an entry's plain body (side file "001") as a server text.
void textPreview(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setAnzahl(0);
    r.p.setPos(req.Pos());
    const uint32_t room = std::min<uint32_t>(req.Anzahl(), DevServer::kMaxRequestData);
    const auto folder = resolveFolder(s, requestText(req, 1, TRequestPacket::kDataSize - 1));
    const auto record = folder && mayUse(s, *folder) ? store.readRecord(*folder, kEntryType, req.Pos()) : std::nullopt;
    const uint32_t kind = (u32(record.value_or(QByteArray()), kOptionsOffset) >> 12) & 7;
    if (!record || room < 2 || kind == 0 || kind == 4)  // fax pages and voice have no text
        return sendWithData(s, r.p, QByteArray(1, '\0'));
    QByteArray text;
    for (const QString& stem : clientPathReadings(tagText(*record, 3))) {
        const auto local = store.localPath(stem + QStringLiteral(".001"));
        QFile f(local.value_or(QString()));
        if (local && f.open(QIODevice::ReadOnly)) {
            text = f.read(room - 1);
            break;
        }
    }
    if (text.indexOf('\0') >= 0)
        text.truncate(text.indexOf('\0'));
    if (u32(*record, kFlagsExOffset) & 0x1000) {
        // A UTF-8 body travels as a server text with its marker, cut at a whole character.
        text.prepend('\x01');
        if (text.size() > qsizetype(room - 1)) {
            text.truncate(room - 1);
            while (text.size() > 1 && (uint8_t(text.back()) & 0xC0) == 0x80)
                text.chop(1);
            if (text.size() > 1 && uint8_t(text.back()) >= 0xC0)
                text.chop(1);
        }
        if (text.size() == 1)
            text.clear();
    }
    r.p.setAnzahl(uint16_t(text.size()));
    sendWithData(s, r.p, text + '\0');
}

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

// Kind 206: classifies a list of names ("name," each, then a NUL; Windows Latin 1): one 32-bit value
// per name, 1 for a mobile number (SMS), 0 for anything else; `Pos` is the number of names.
void classifyNumbers(DevSession& s, TRequestPacket& req, Reply& r)
{
    QByteArray text = requestBytes(req, 0, TRequestPacket::kDataSize);
    const qsizetype nul = text.indexOf('\0');
    if (nul < 0) {
        logFor(s, QStringLiteral("number classification without its terminator"));
        r.p.setStatus(kFailed);
        r.p.setPos(0);
        return void(s.sendReply(r.p));
    }
    text.truncate(nul);
    QList<QByteArray> names = text.split(',');
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    const QStringList& prefixes = s.server().config().mobilePrefixes;
    QByteArray answer;
    for (const QByteArray& name : names) {
        QString number;
        for (const char c : name)
            if ((c >= '0' && c <= '9') || (c == '+' && number.isEmpty()))
                number += QLatin1Char(c);
        const bool digitsOnly = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || QByteArrayView(" +-/().").contains(c);
        });
        bool mobile = false;
        for (const QString& prefix : prefixes)
            mobile = mobile || (digitsOnly && number.startsWith(prefix));
        if (size_t(answer.size()) + 4 <= TRequestPacket::kDataSize)
            answer += mobile ? QByteArray("\x01\0\0\0", 4) : QByteArray(4, '\0');
    }
    r.p.setPos(int32_t(names.size()));
    sendWithData(s, r.p, answer);
}

void answerDirectory(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    Reply r(s, req);
    switch (req.FuncNr()) {
    case 0:
        return createArchiveOrShortcut(s, req, r);
    case 1:
        return deleteArchiveEntry(s, req, r);
    case 3:
        return lookUpArchive(s, req, r);
    case 200:
        return displayName(s, req, r);
    case 205:
        return resolveShortNames(s, req, r);
    case 206:
        return classifyNumbers(s, req, r);
    case 401:
        return addAddressEntry(s, req, r);
    case 403:
        return createEntry(s, req, r);
    case 404:
        return taskCommand(s, req, r);
    case 601:
        return findByJobId(s, req, r);
    case 602:
        return textPreview(s, req, r);
    case 410:
        return meetingOperation(s, req, r);
    default:
        logFor(s, QStringLiteral("archive-directory kind %1 is not supported").arg(req.FuncNr()));
        r.p.setStatus(kFailed);
        r.p.setPos(0);
        s.sendReply(r.p);
    }
}

// ---------------------------------------------------------------------------------------------
// Moving, copying and linking entries (`What` 37).

// The item files of a record: the files in the stem's folder named like the stem or "<stem>.*".
void answerMove(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    DevStore& store = s.server().store();
    Reply r(s, req);
    r.p.setPos(0);
    const uint32_t flags = uint32_t(req.Flags());
    const QByteArray sourceBytes = requestText(req, 0, TRequestPacket::kDataSize);
    auto fail = [&](const QString& why) {
        logFor(s, QStringLiteral("entry %1 of kind %2 not moved: %3").arg(req.Pos()).arg(req.FuncNr()).arg(why));
        r.p.setStatus(kFailed);
        s.sendReply(r.p);
    };
    if (req.FuncNr() != kEntryType)
        return fail(QStringLiteral("kind not supported"));
    if (!(flags & 0x08))
        return fail(QStringLiteral("no destination path"));
    const auto source = resolveFolder(s, sourceBytes);
    const auto dest = resolveFolder(s, requestText(req, size_t(sourceBytes.size()) + 1, TRequestPacket::kDataSize));
    if (!source || !dest || !mayUse(s, *source, (flags & 0x03) ? 0 : DevArchiveRights::kDelete) ||
        !mayUse(s, *dest, DevArchiveRights::kCreate))
        return fail(QStringLiteral("unknown or closed folder"));
    const int32_t position = req.Pos();
    const auto trash = store.localPath(store.userFolder(s.userId) + QStringLiteral("system\\trash"));
    enum { Move, Copy, Link } mode = Move;
    if (!(trash && samePath(*trash, *dest)))
        mode = (flags & 0x02) ? Link : (flags & 0x01) ? Copy : Move;

    int32_t n = -1;
    {
        std::lock_guard lk(store.lock());
        auto record = store.readRecord(*source, kEntryType, position);
        if (!record)
            return fail(QStringLiteral("no such entry"));
        const auto [oldStem, files] = itemFiles(store, *record);
        n = addEntry(store, *dest, *record, mode != Link && !files.isEmpty(), false);
        if (n < 0)
            return fail(QStringLiteral("the destination does not take it"));
        if (mode != Link && !files.isEmpty()) {
            const QString oldName = QFileInfo(oldStem).fileName();
            const QString newStem = store.localPath(CreateStringFromDOSLatin(tagText(*record, 3).constData()).value_or(QString()))
                                        .value_or(QString());
            for (const QString& f : files) {
                const QString from = QFileInfo(oldStem).path() + QLatin1Char('/') + f;
                const QString to = newStem + f.mid(oldName.size());
                const bool done = mode == Copy ? QFile::copy(from, to) : (QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from)));
                if (!done)
                    logFor(s, QStringLiteral("item file %1 not carried over").arg(store.serverPath(from)));
            }
        }
        if (const auto address = store.readRecord(*source, kAddressType, position)) {
            store.writeRecord(*dest, kAddressType, n, *address);
            if (mode == Move)
                store.deleteRecord(*source, kAddressType, position);
        }
        if (mode == Move)
            store.deleteRecord(*source, kEntryType, position);
    }
    if (mode == Move)
        store.notifyChange(*source, kEventDeleted, position);
    store.notifyChange(*dest, kEventAdded, n);
    r.p.setPos(n);
    s.sendReply(r.p);
}

// ---------------------------------------------------------------------------------------------
// Change counters: the caller passes the counter it knows; `Status` says whether it moved.

// Special archive numbers the counters are asked for, as paths below the archive root; "%1" is the
// user's id.
QString specialArchive(uint32_t number)
{
    static const std::map<uint32_t, const char*> table = {
        {1, "user\\%1"}, {2, "user\\%1\\in"}, {3, "user\\%1\\out"}, {4, "user\\%1\\$remind$"}, {5, "user\\%1\\cal"},
        {6, "user\\%1\\system\\trash"}, {7, "user\\%1\\system\\drafts"}, {8, "user\\%1\\todo"}, {9, "user\\%1\\shortcut"},
        {10, "user\\%1\\system\\template"}, {11, "user\\%1\\system\\found"}, {12, "user\\%1\\address"},
        {13, "user\\%1\\address\\qdial"}, {14, "user\\%1\\system\\wlinks"}, {15, "user\\%1\\system\\news"},
        {16, "user\\%1\\portal"}, {17, "user\\%1\\txtmdl"}, {18, "user\\%1\\system\\apps"}, {19, "user\\%1\\system\\spam"},
        {20, "user\\%1\\system\\feeds"}, {21, "user\\%1\\temp"}, {100, ""}, {101, "common"}, {102, "resource\\forms"},
        {103, "resource\\template"}, {107, "resource\\txtmdl"}, {108, "resource\\styles"}, {113, "media"},
        {114, "common\\spam"}, {115, "resource\\hol"}, {117, "resource\\news"}, {118, "address"},
    };
    const auto it = table.find(number);
    return it == table.end() ? QString() : QString::fromLatin1(it->second);
}

constexpr uint32_t kJobCounterNumber = 256;

void answerCounter(DevSession& s, TRequestPacket& req, uint32_t current)
{
    Reply r(s, req);
    r.p.setStatus(uint32_t(req.Pos()) != current ? 1 : 0);
    r.p.setPos(int32_t(current));
    s.sendReply(r.p);
}

void answerArchiveChanges(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    DevStore& store = s.server().store();
    const uint32_t number = req.FuncNr();
    if (number == kJobCounterNumber)
        return answerCounter(s, req, store.changeCounter(QString()));
    const QString rel = specialArchive(number);
    const auto local = rel.isNull() ? std::nullopt
                                    : store.localPath(store.sysPath(31) +
                                                      QString(rel).replace(QStringLiteral("%1"), QStringLiteral("%1").arg(uint32_t(s.userId), 8, 16, QLatin1Char('0')).toUpper()));
    if (!local) {
        logFor(s, QStringLiteral("change counter of unknown special archive %1").arg(number));
        Reply r(s, req);
        r.p.setPos(req.Pos());
        return void(s.sendReply(r.p));
    }
    answerCounter(s, req, store.changeCounter(*local));
}

void answerJobChanges(DevSession& s, TRequestPacket& req)
{
    if (loggedOn(s, req))
        answerCounter(s, req, s.server().store().changeCounter(QString()));
}

// ---------------------------------------------------------------------------------------------
// Folder registrations (199/22 in Mac OS Roman, 199/23 in DOS Latin 1: both spellings match).

void answerWatch(DevSession& s, TRequestPacket& req, bool watch)
{
    if (!loggedOn(s, req))
        return;
    Reply r(s, req);
    const auto folder = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    if (!folder || !mayUse(s, *folder)) {
        logFor(s, QStringLiteral("%1 of an unknown or closed folder").arg(watch ? QStringLiteral("watch") : QStringLiteral("unwatch")));
        r.p.setStatus(kFailed);
        return void(s.sendReply(r.p));
    }
    if (watch)
        s.server().store().watch(s.id(), *folder);
    else
        s.server().store().unwatch(s.id(), *folder);
    s.sendReply(r.p);
}

// Archive information (199/32): with `Pos` -1 the archive's own entry, otherwise its sub-archive
// entry at that number; behind the record the archive flags (0x1 accessible, 0x2 has sub-archives).
void answerArchiveInfo(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    DevStore& store = s.server().store();
    Reply r(s, req);
    r.p.setPos(-1);
    const auto folder = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    if (!folder || !mayUse(s, *folder))
        return void(s.sendReply(r.p));
    std::optional<QByteArray> record;
    std::optional<QString> archive;
    int32_t n = req.Pos();
    if (n == -1) {
        if (const auto entry = ownEntry(store, *folder)) {
            n = entry->first;
            record = entry->second;
            archive = folder;
        }
    } else if ((record = store.readRecord(*folder, kArchiveType, n))) {
        setU32(*record, kRecnoOffset, uint32_t(n));
        archive = entryArchive(store, *folder, *record);
    }
    if (!record)
        return void(s.sendReply(r.p));
    uint32_t archiveFlags = 0;
    if (archive && mayUse(s, *archive))
        archiveFlags = 0x1 | (hasSubArchives(store, *archive) ? 0x2 : 0);
    QByteArray data = *record;
    uint8_t b[4];
    wire::put32(b, 0, archiveFlags);
    data.append(reinterpret_cast<const char*>(b), 4);
    r.p.setPos(n);
    sendWithData(s, r.p, data);
}

}  // namespace

void installArchiveHandlers(DevServer& server)
{
    server.registerHandler(op::RecordNumbers, answerRecordNumbers);
    server.registerHandler(op::Directory, answerDirectory);
    server.registerHandler(op::MoveEntry, answerMove);
    server.registerHandler(op::JobChanges, answerJobChanges);
    server.registerHandler(op::ArchiveChanges, answerArchiveChanges);
    server.registerHandler(op::Files, op::files::AddNotify, [](DevSession& s, TRequestPacket& req) { answerWatch(s, req, true); });
    server.registerHandler(op::Files, op::files::RemoveNotify, [](DevSession& s, TRequestPacket& req) { answerWatch(s, req, false); });
    server.registerHandler(op::Files, op::files::ArchiveInfo, answerArchiveInfo);
}
