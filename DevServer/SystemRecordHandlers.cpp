// System records: reading, writing, deleting and changing them (What 9, 18, 164, 165, 166).
#include "DevServer/SystemRequests.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/Archives.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/DevServer.h"
#include "DevServer/FeedFetcher.h"
#include "DevServer/Handlers.h"
#include "DevServer/RecordFilter.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

using namespace DevSystemRequests;

namespace {

// The `GID` of a request selects where its archive path stands: with this value it is the
// NUL-terminated text at the start of the data area, with `kPathTagged` it is the text under tag 1
// in the part of a long request beyond a plain packet's data. With other values `requestPath`
// reports no path.
constexpr int32_t kPathInData = -242;
constexpr int32_t kPathTagged = -243;
// A `Pos` value of its own for type 255: the record is then looked up by the item's file name
// instead of by number.
constexpr int32_t kByItemPath = 0x7FFFFFFF;
constexpr int32_t kMaxRecno = 1 << 20;  // keeps a stray position from growing a record file without end
constexpr int kFeedRecordType = 247;
constexpr int kArchiveOwnEntryType = 41;
constexpr size_t kFeedRecNoOffset = 106;  // where a delivered news-feed record carries its position
// ---------------------------------------------------------------------------------------------
// System records

bool isArchiveType(int type)
{
    // These types live in the archive folders. A request for one of them without a path falls back
    // to the session's working folder, and a read of one with a path goes through the session's
    // cache of open folders.
    return type == 34 || type == 35 || type == 43;
}

// Records of the server-wide types are numbered from 0 by their position.
bool isZeroBased(int type)
{
    // Types 9 and 255 use the request's number as the record number, as the archive types do; 255
    // is only another way to reach a record of type 34.
    return !isArchiveType(type) && type != 9 && type != 255;
}

// The archive path a request names: none, the path, or malformed.
struct RequestPath
{
    // False means a path was announced but could not be read. `bytes` is empty then too, so test
    // `ok` before taking empty `bytes` to mean that no path was given.
    bool ok = true;
    std::optional<QByteArray> bytes;
};

// Reads the path by the selector and leaves its resolution to the callers. The two forms treat an
// empty text differently: in the data area it means no path, under the tag it makes the request
// malformed.
RequestPath requestPath(const TRequestPacket& request, int32_t selector)
{
    RequestPath out;
    // `dataText` gives nothing when the area has no terminating NUL, which is why a missing value
    // counts as malformed here.
    if (selector == kPathInData) {
        out.bytes = dataText(request, 0);
        out.ok = out.bytes.has_value();
    } else if (selector == kPathTagged && (request.Options() & PKT_OPT_LONG_REQUEST) &&
               request.DataSize() > TRequestPacket::kDataSize) {
        // Only the bytes after the plain data area are searched for the tag; the plain part may
        // hold other fields, such as the masks `answerSetStatus` takes from its start.
        const QByteArray area(reinterpret_cast<const char*>(request.Data()) + TRequestPacket::kDataSize,
                              qsizetype(request.DataSize() - TRequestPacket::kDataSize));
        const QByteArray path = tagText(area, 0, size_t(area.size()), 1);
        out.ok = !path.isEmpty();
        if (out.ok)
            out.bytes = path;
    }
    if (out.bytes && out.bytes->isEmpty())
        out.bytes.reset();
    return out;
}

// Where a record lives: a record file (folder and type) and its number there.
struct RecordPlace
{
    QString folder;
    int fileType = 0;
    int32_t recno = -1;  // -1: a new record
    // Set when clients count this type from 0. `recno` itself is a store number, which starts at
    // 1.
    bool zeroBased = false;
    QString error;

    // The inverse of the step in `locateAnyRecord`, for numbers going back to the client: record 1
    // of a zero-based type is reported as position 0, record 1 of an archive type as 1.
    int32_t position(int32_t n) const { return zeroBased ? n - 1 : n; }
};

// Makes the folder before resolving it, so that the first request for a system record does not
// depend on earlier setup; nothing is returned when it can't be made.
std::optional<QString> systemFolder(DevStore& store, const QString& serverPath)
{
    if (!store.makeFolder(serverPath))
        return std::nullopt;
    return store.localPath(serverPath);
}

// The record of an item by its file path: a record of the item's folder whose file name (tag 3)
// names the same file, without regard to extension and case.
std::optional<int32_t> findItemRecord(DevStore& store, const QString& folder, const QString& itemPath)
{
    // Reduces a path to its bare file name, with either kind of slash: `A/B\Note.901` gives
    // `Note`. A name whose only dot comes first is kept whole, since cutting there would leave
    // nothing to compare.
    const auto stem = [](QString path) {
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
        path = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        return dot > 0 ? path.left(dot) : path;
    };
    const QString wanted = stem(itemPath);
    // The first match in the order of `recordNumbers` wins. Records that can't be read or carry no
    // file name are passed over, so one bad record does not end the search.
    for (int32_t recno : store.recordNumbers(folder, 34)) {
        const auto rec = store.readRecord(folder, 34, recno);
        if (!rec)
            continue;
        QString name;
        // The name is stored in the DOS Latin character set and has to be converted before it is
        // compared with the Unicode path.
        ConvertDOSLatinUTF8(tagText(*rec, TSendRec::kTextOffset, TSendRec::kTextSize, SR_TAG_FILE_NAME).constData(), name);
        if (!name.isEmpty() && stem(name).compare(wanted, Qt::CaseInsensitive) == 0)
            return recno;
    }
    return std::nullopt;
}

// The folder of an item named by its path (an entry of that folder whose tag 3 names it).
std::optional<QString> folderOfItem(DevSession& session, const QByteArray& bytes)
{
    DevStore& store = session.server().store();
    const auto local = clientLocalPath(store, bytes, session.cwd);
    if (!local)
        return std::nullopt;
    // The item's file itself need not exist: its folder must, and a record in that folder must
    // name the item. An arbitrary path below an archive is therefore not taken for the archive.
    const QString folder = QFileInfo(*local).absolutePath();
    if (!QFileInfo(folder).isDir() || !findItemRecord(store, folder, store.serverPath(*local)))
        return std::nullopt;
    return folder;
}

// Finds folder and number without checking rights; callers pass the result through
// `closedToOthers`. A failure is told in `error`, which must be tested before the other fields are
// used. A negative position is no error here but gives `recno` -1, which a write takes as a new
// record and the other calls refuse.
RecordPlace locateAnyRecord(DevSession& session, int type, const RequestPath& path, int32_t position)
{
    DevStore& store = session.server().store();
    RecordPlace place;
    place.fileType = type;
    place.zeroBased = isZeroBased(type);
    if (!path.ok) {
        place.error = QStringLiteral("malformed archive path");
        return place;
    }
    // This type is served from the type-34 file of the folder, so `fileType` differs from the
    // requested type from here on. A path is required; the working folder serves only to resolve
    // it.
    if (type == 255) {
        // A send record by its item's file path, or by an archive path (or an item in it) and position.
        place.fileType = 34;
        if (!path.bytes) {
            place.error = QStringLiteral("record 255 without a path");
            return place;
        }
        const auto local = clientLocalPath(store, *path.bytes, session.cwd);
        if (!local) {
            place.error = QStringLiteral("record 255 outside the share");
            return place;
        }
        const QFileInfo info(*local);
        // A path to a folder names the archive itself, any other path an item in it. With an
        // ordinary position the item's name then plays no further part, and the number goes
        // through the range check at the end.
        place.folder = info.isDir() ? *local : info.absolutePath();
        if (position == kByItemPath) {
            const auto recno = findItemRecord(store, place.folder, store.serverPath(*local));
            if (!recno) {
                place.error = QStringLiteral("no record for item %1").arg(store.serverPath(*local));
                return place;
            }
            place.recno = *recno;
            return place;
        }
    } else if (type == 9) {
        // The job list has one fixed folder; a path sent along with type 9 is ignored.
        const auto folder = systemFolder(store, store.apiPath());
        if (!folder) {
            place.error = QStringLiteral("no job list folder");
            return place;
        }
        place.folder = *folder;
    } else if (path.bytes) {
        // A path decides the folder for the server-wide types too, while their numbering stays
        // zero-based. Only type 34 may name an item in place of its archive.
        auto folder = existingFolder(session, *path.bytes);
        if (!folder && type == 34)
            folder = folderOfItem(session, *path.bytes);
        if (!folder) {
            place.error = QStringLiteral("no archive %1").arg(QString::fromLatin1(*path.bytes));
            return place;
        }
        place.folder = *folder;
    } else if (isArchiveType(type)) {
        // Without a path the working folder stands in for the archive. It is checked again because
        // the folder may have gone since the session entered it.
        const auto folder = session.cwd.isEmpty() ? std::nullopt : store.localPath(session.cwd);
        if (!folder || !QFileInfo(*folder).isDir()) {
            place.error = QStringLiteral("record %1 without an archive and no working folder").arg(type);
            return place;
        }
        place.folder = *folder;
    } else {
        // News-feed configurations belong to the user of the session, each user a list of their own.
        QString records = store.sysPath(30) + QStringLiteral("SYSTEM\\RECORDS\\");
        // The user's number becomes a folder name of eight upper-case hex digits: user 31 gets
        // `0000001F`. The fixed width gives each number exactly one name.
        if (type == kFeedRecordType)
            records += QStringLiteral("%1\\").arg(uint32_t(session.userId), 8, 16, QLatin1Char('0')).toUpper();
        const auto folder = systemFolder(store, records);
        if (!folder) {
            place.error = QStringLiteral("no system record folder");
            return place;
        }
        place.folder = *folder;
    }
    if (position < 0) {
        place.recno = -1;
    } else {
        // Position 0 of a zero-based type becomes record 1, while position 0 of an archive type
        // stays 0 and is refused. The limit applies after the shift, so the highest zero-based
        // position is `kMaxRecno` - 1.
        place.recno = place.zeroBased ? position + 1 : position;
        if (place.recno < 1 || place.recno > kMaxRecno)
            place.error = QStringLiteral("position %1 out of range").arg(position);
    }
    return place;
}

// A folder is closed to a session without the rights the call needs (0: reading), as for the
// archive calls; another user's personal folder has none unless its owner granted them.
RecordPlace closedToOthers(DevSession& session, RecordPlace place, uint32_t needed = 0)
{
    // An earlier error is kept and the rights are not asked for, since `folder` may still be empty
    // in that case.
    if (place.error.isEmpty() && !DevArchiveRights::allows(session.server().store(), session.userId, place.folder, needed))
        place.error = QStringLiteral("records of a folder without the rights refused");
    return place;
}

// The way to a record for handlers that know the right they need beforehand. Writing takes the two
// steps apart, because its right depends on the number found.
RecordPlace locateRecord(DevSession& session, int type, const RequestPath& path, int32_t position, uint32_t needed = 0)
{
    return closedToOthers(session, locateAnyRecord(session, type, path, position), needed);
}

// The existing folder an archive path names, found once per session while the tree stays as it was
// (reading a folder record by record names it each time); null when the path names no folder.
const DevOpenFolders::Folder* openArchive(DevSession& session, const QByteArray& bytes)
{
    // The prefix gives the keys of this function a form of their own in the session's cache. The
    // working folder and the layout generation are part of the lookup as well: a relative path
    // means another folder once either changes.
    const QByteArray key = QByteArrayLiteral("records:") + bytes;
    const uint64_t generation = session.server().layoutGeneration();
    if (const DevOpenFolders::Folder* known = session.openFolders.find(key, session.cwd, generation))
        return known;
    // A failed lookup is not remembered, so a folder made later is found by the next request.
    const auto folder = existingFolder(session, bytes);
    if (!folder)
        return nullptr;
    DevStore& store = session.server().store();
    DevOpenFolders::Folder open{*folder, store.personalFolderOwner(*folder), std::nullopt};
    // Rights are looked up only for a personal folder of another user. For the rest they stay
    // unset, which `answerReadRecord` takes as no restriction, in contrast to a value of 0.
    if (open.owner && *open.owner != session.userId)
        open.rights = DevArchiveRights::of(store, session.userId, *folder);
    return session.openFolders.remember(key, session.cwd, generation, std::move(open));
}

// A type-35 record written with a bare archive name (the last component of its path) is that
// archive's own entry, kept in its parent. The archive is the one the record's file name (tag 3)
// names when its last component is that name, else the name below the working folder.
RecordPlace ownEntryPlace(DevSession& session, const TRequestPacket& request, const QByteArray& name)
{
    // The place found is in the archive's parent, so the caller's rights check applies to the
    // parent folder and not to the archive.
    DevStore& store = session.server().store();
    RecordPlace place;
    place.fileType = 35;
    // Resolves the bare name below the candidate's parent and compares the two files, which leaves
    // the comparison of names to the file system. It keeps a tag 3 that points to some other
    // archive from deciding where the entry goes.
    const auto isNamed = [&](const std::optional<QString>& archive) {
        if (!archive || !QFileInfo(*archive).isDir())
            return false;
        const QString parent = QFileInfo(*archive).path();
        const auto byName = clientLocalPath(store, name, store.serverPath(parent));
        return byName && QFileInfo(*byName) == QFileInfo(*archive);
    };
    // Tag 3 can be read only when this request carries the whole text area from the start of the
    // record. A partial write yields an empty name and is placed through the working folder.
    const QByteArray named = request.Offset() == 0 && request.Anzahl() >= TSendRec::kTextOffset + TSendRec::kTextSize
                                 ? tagText(QByteArray(reinterpret_cast<const char*>(request.Data()), int(request.Anzahl())),
                                           TSendRec::kTextOffset, TSendRec::kTextSize, SR_TAG_FILE_NAME)
                                 : QByteArray();
    std::optional<QString> archive = named.isEmpty() ? std::nullopt : clientLocalPath(store, named);
    // The fallback is tested again below, because the name may lead to nothing or to a plain file.
    if (!isNamed(archive))
        archive = session.cwd.isEmpty() ? std::nullopt : clientLocalPath(store, name, session.cwd);
    // The share itself has no parent to keep an entry in.
    if (!archive || !QFileInfo(*archive).isDir() || QFileInfo(*archive) == QFileInfo(store.localPath(store.shareRoot()).value_or(QString()))) {
        place.error = QStringLiteral("no archive %1 for its own entry").arg(QString::fromLatin1(name));
        return place;
    }
    place.folder = QFileInfo(*archive).path();
    const int32_t position = request.Pos();
    // Numbers are taken as they come, type 35 being an archive type: a negative one asks for a new
    // entry, and 0 is refused since records start at 1.
    place.recno = position < 0 ? -1 : position;
    if (position == 0 || position > kMaxRecno)
        place.error = QStringLiteral("position %1 out of range").arg(position);
    return place;
}

// The bytes of a user record (type 32) by part.
std::optional<QByteArray> userRecord(const ServerConfig& config, const DevUser& user, int32_t part)
{
    // Cuts to 511 bytes so that text and NUL fit a record of 512; a long address list loses its
    // end.
    auto text = [](const QString& t) { return StringCustom::cStringUsingDOSLatinEncoding(t).left(511) + '\0'; };
    switch (part) {
    case 0: {
        QByteArray mail = StringCustom::cStringUsingDOSLatinEncoding(user.mailAddress).left(300);
        return mail + '\0';
    }
    case 1:  // the user's own addresses
        return text((QStringList{config.mailOf(user)} + user.aliases).join(QLatin1Char(',')));
    case 4: {  // every address mail reaches the user by
        QStringList receive{config.mailOf(user)};
        receive += user.aliases;
        // The login address is added only if the list lacks it in any case of letters, so a user
        // whose mail address equals it gets it once.
        const QString byLogin = user.login + QLatin1Char('@') + config.name.toLower() + QStringLiteral(".example");
        if (!receive.contains(byLogin, Qt::CaseInsensitive))
            receive.append(byLogin);
        return text(receive.join(QLatin1Char(';')));
    }
    case 5:
        return StringCustom::cStringUsingDOSLatinEncoding(user.displayName + QLatin1Char('\t') + user.login) + '\0';
    case 2:
    case 3: {
        // One tagged area over both parts: fax (11), phone (12), SMS (18).
        QByteArray area(1024, '\0');
        // Byte 0 of the area stays zero and the entries start at 1, each a tag byte, the text and
        // a NUL. Fax `123` takes bytes 1 to 5, and the next entry starts at 6.
        int p = 1;
        const struct
        {
            uint8_t tag;
            const QString& text;
        } numbers[] = {{11, user.fax}, {12, user.phone}, {18, user.sms}};
        for (const auto& n : numbers) {
            const QByteArray text = StringCustom::cStringUsingDOSLatinEncoding(n.text);
            // An entry takes its text plus two bytes; the third byte counted here keeps a zero
            // after the last entry, which closes the area. A number that does not fit is left out,
            // and a shorter one after it may still go in.
            if (text.isEmpty() || p + text.size() + 3 > 1024)
                continue;
            area[p] = char(n.tag);
            std::memcpy(area.data() + p + 1, text.constData(), size_t(text.size()));
            p += int(text.size()) + 2;
        }
        // The cut at 512 can fall inside an entry, so a client has to put parts 2 and 3 together
        // before it reads the tags.
        return part == 2 ? area.left(512) : area.mid(512);
    }
    default:
        return std::nullopt;
    }
}

// Answers with the part of the record from `Offset`, at most `Anzahl` bytes. An offset at or past
// the end is no failure: the reply has status 1 and carries no record bytes.
void sendRecordBytes(DevSession& session, const TRequestPacket& request, const QByteArray& record)
{
    const size_t offset = request.Offset();
    // The cap equals the capacity `startReply` gives the packet, so the size announced below stays
    // within its buffer.
    const size_t want = std::min<size_t>(request.Anzahl(), DevServer::kMaxRequestData);
    TRequestPacket reply = startReply(session, request);
    if (offset < size_t(record.size()))
        setReplyData(reply, record.mid(qsizetype(offset), qsizetype(want)));
    if (want > TRequestPacket::kDataSize) {
        // The caller asked for more than a plain packet: the reply carries all it asked for.
        reply.setOptions(uint8_t(reply.Options() | PKT_OPT_LONG_REPLY));
        // Set from the amount asked for, not the amount copied: `setReplyData` marks a reply as
        // long only when the copied bytes themselves exceed a plain packet.
        reply.setDataSize(uint16_t(want));
    }
    reply.setStatus(1);
    reply.setAnzahl(1);
    session.sendReply(reply);
}

// Types 32, 2003 and 41 are answered first, as they are not read by number from a record file.
// Archive types with a path then try the session's open folders, and what remains goes through
// `locateRecord`.
void answerReadRecord(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const int type = request.FuncNr();
    const ServerConfig& cfg = session.server().config();
    if (type == 32) {
        // `UID` 0 stands for the session's own user. For this type `GID` is the part number and
        // not a path selector.
        const DevUser* user = cfg.findUser(request.UID() == 0 ? session.userId : request.UID());
        if (!user)
            return refuse(session, request, QStringLiteral("user record of unknown user %1").arg(request.UID()));
        const auto bytes = userRecord(cfg, *user, request.GID());
        if (!bytes)
            return refuse(session, request, QStringLiteral("no user record part %1").arg(request.GID()));
        return sendRecordBytes(session, request, *bytes);
    }
    if (type == 2003) {
        QByteArray record(512, '\0');
        record[0] = char(cfg.backEnd);
        return sendRecordBytes(session, request, record);
    }
    if (type == kArchiveOwnEntryType) {
        // An archive's own directory entry (what a shortcut to it shows), by the archive's path.
        const RequestPath path = requestPath(request, request.GID());
        // No path and a malformed one end alike here, in the refusal below; the working folder
        // does not stand in for a missing path.
        const auto folder = path.bytes ? existingFolder(session, *path.bytes) : std::nullopt;
        if (!folder || !DevArchiveRights::allows(session.server().store(), session.userId, *folder, 0))
            return refuse(session, request, QStringLiteral("no archive for its own entry"));
        const auto entry = DevArchives::ownEntry(session.server().store(), *folder);
        if (!entry)
            return refuse(session, request, QStringLiteral("archive without an entry of its own"));
        return sendRecordBytes(session, request, entry->second);
    }
    const RequestPath path = requestPath(request, request.GID());
    if (isArchiveType(type) && path.ok && path.bytes) {
        // When the path names no folder the request is not refused yet: `locateRecord` below may
        // still accept it as the path of an item of type 34.
        if (const DevOpenFolders::Folder* open = openArchive(session, *path.bytes)) {
            const int32_t recno = request.Pos();
            // The checks follow the order of the slower way, range, then rights, then new
            // position, so a request is refused for the same reason on both. Negative numbers pass
            // here and are caught last.
            if (recno >= 0 && (recno < 1 || recno > kMaxRecno))
                return refuse(session, request, QStringLiteral("position %1 out of range").arg(recno));
            if (open->rights && *open->rights == 0)
                return refuse(session, request, QStringLiteral("records of a folder without the rights refused"));
            if (recno < 0)
                return refuse(session, request, QStringLiteral("no record at a new position"));
            DevStore& store = session.server().store();
            // The record file is reached through the session's open folders, with the store's own
            // call as the means to obtain it, so that reading a folder record by record need not
            // look the file up each time.
            const int fd = session.openFolders.recordFile(open->local, type, [&] { return store.recordFile(open->local, type); });
            const auto record = store.readRecordFrom(fd, type, recno);
            if (!record)
                return refuse(session, request, QStringLiteral("no record %1 of type %2").arg(recno).arg(type));
            return sendRecordBytes(session, request, *record);
        }
    }
    const RecordPlace place = locateRecord(session, type, path, request.Pos());
    if (!place.error.isEmpty())
        return refuse(session, request, place.error);
    // Only a negative position gets this far with a number below 1; it asks for a new record,
    // which has nothing to read.
    if (place.recno < 1)
        return refuse(session, request, QStringLiteral("no record at a new position"));
    auto record = session.server().store().readRecord(place.folder, place.fileType, place.recno);
    if (!record)
        return refuse(session, request, QStringLiteral("no record %1 of type %2").arg(place.recno).arg(type));
    // The client writes a feed record back at the number it carries, so it comes with its position.
    if (type == kFeedRecordType)
        wire::put32(reinterpret_cast<uint8_t*>(record->data()), kFeedRecNoOffset, uint32_t(place.position(place.recno)));
    sendRecordBytes(session, request, *record);
}

bool isReadOnlyType(int type)
{
    // Types 32 and 2003 are put together from the configuration and have no record to store into.
    // Type 255 is a second view of type-34 records, which are written under their own type.
    return type == 32 || type == 255 || type == 2003;
}

// The event for a record written anew: an entry that now carries the deleted mark has left every list
// of its folder, so the watchers hear of a deletion.
uint32_t changeEvent(int fileType, const QByteArray& before, const QByteArray& after)
{
    const auto marked = [](const QByteArray& r) { return DevRecordMarkedDeleted(r.constData(), size_t(r.size())); };
    // Only the step from unmarked to marked counts as a deletion. Rewriting an entry that already
    // had the mark, or taking the mark off, is reported as a change.
    return fileType == DevArchives::kEntryType && !marked(before) && marked(after) ? kEventDeleted : kEventChanged;
}

void answerWriteRecord(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const int type = request.FuncNr();
    if (isReadOnlyType(type))
        return refuse(session, request, QStringLiteral("record type %1 cannot be written").arg(type));
    const size_t length = request.Anzahl();
    const size_t offset = request.Offset();
    const size_t size = DevStore::recordSize(type);
    // This bounds the copy further down: the data must lie inside a plain packet and end within
    // the record. For a record of 512 bytes, 12 bytes at 500 fit and 13 do not.
    if (length > TRequestPacket::kDataSize || offset + length > size)
        return refuse(session, request, QStringLiteral("%1 bytes at %2 do not fit a record of %3").arg(length).arg(offset).arg(size));
    const RequestPath path = requestPath(request, request.GID());
    RecordPlace place;
    // A separator in the path makes it an ordinary archive path, whose type-35 record is sought in
    // that folder itself.
    if (type == 35 && path.bytes && !path.bytes->contains('\\') && !path.bytes->contains('/'))
        place = ownEntryPlace(session, request, *path.bytes);
    else
        place = locateAnyRecord(session, type, path, request.Pos());
    // The right follows from the number: an existing number needs the right to change, a new
    // record the right to create. An error from either lookup passes through unchanged.
    place = closedToOthers(session, place, place.recno > 0 ? DevArchiveRights::kChange : DevArchiveRights::kCreate);
    if (!place.error.isEmpty())
        return refuse(session, request, place.error);
    DevStore& store = session.server().store();
    int32_t written;
    bool added;
    uint32_t event;
    {
        // Held from the read to the write, since a request may carry only part of a record: a
        // change made by another session in between would be overwritten with old bytes.
        std::lock_guard lock(store.lock());
        const auto old = place.recno > 0 ? store.readRecord(place.folder, place.fileType, place.recno) : std::nullopt;
        // With no record there the bytes not sent are zero. The write then counts as an addition,
        // even when the client named a number.
        QByteArray record = old.value_or(QByteArray(qsizetype(size), '\0'));
        std::memcpy(record.data() + offset, request.Data(), length);
        added = !old;
        event = added ? kEventAdded : changeEvent(place.fileType, *old, record);
        written = store.writeRecord(place.folder, place.fileType, place.recno, record);
    }
    if (written < 1)
        return refuse(session, request, QStringLiteral("record of type %1 not written").arg(type));
    // Watchers are told after the lock is released and only once the record is stored.
    store.notifyChange(place.folder, event, written);
    TRequestPacket reply = startReply(session, request);
    // The client learns the number of a new record from the status, in its own counting: record 1
    // of a zero-based type is answered as 0.
    reply.setStatus(uint16_t(place.position(written)));
    session.sendReply(reply);
    // As the server: a changed feed configuration is fetched at once.
    if (type == kFeedRecordType)
        session.server().feeds().fetchUser(session.userId);
}

void answerDeleteRecord(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const int type = request.FuncNr();
    if (isReadOnlyType(type))
        return refuse(session, request, QStringLiteral("record type %1 cannot be deleted").arg(type));
    // The request names no archive (its `GID` is left over from an earlier request).
    const RecordPlace place = locateRecord(session, type, RequestPath{}, request.Pos(), DevArchiveRights::kDelete);
    if (!place.error.isEmpty())
        return refuse(session, request, place.error);
    DevStore& store = session.server().store();
    // A negative position passes `locateRecord` as a new record and has to be stopped here.
    if (place.recno < 1 || !store.deleteRecord(place.folder, place.fileType, place.recno))
        return refuse(session, request, QStringLiteral("no record %1 of type %2 to delete").arg(request.Pos()).arg(type));
    store.notifyChange(place.folder, kEventDeleted, place.recno);
    TRequestPacket reply = startReply(session, request);
    session.sendReply(reply);
}

// Changes one field of a stored record: field = (field & andMask) | orValue.
template <typename Change>
void changeRecord(DevSession& session, TRequestPacket& request, const RequestPath& path, Change change)
{
    const int type = request.FuncNr();
    if (isReadOnlyType(type))
        return refuse(session, request, QStringLiteral("record type %1 cannot be changed").arg(type));
    const RecordPlace place = locateRecord(session, type, path, request.Pos(), DevArchiveRights::kChange);
    if (!place.error.isEmpty())
        return refuse(session, request, place.error);
    if (place.recno < 1)
        return refuse(session, request, QStringLiteral("no record at a new position"));
    DevStore& store = session.server().store();
    // Made before the change so that `change` can put the new value into it. On a refusal it is
    // dropped, and `refuse` sends a reply of its own.
    TRequestPacket reply = startReply(session, request);
    uint32_t event;
    {
        // Reading, changing and writing must be one step; otherwise two sessions setting different
        // bits of the same field could undo each other.
        std::lock_guard lock(store.lock());
        auto record = store.readRecord(place.folder, place.fileType, place.recno);
        if (!record)
            return refuse(session, request, QStringLiteral("no record %1 of type %2").arg(place.recno).arg(type));
        // A copy, because `change` works on the record in place and `changeEvent` needs the state
        // before it.
        const QByteArray before = *record;
        if (!change(reinterpret_cast<uint8_t*>(record->data()), size_t(record->size()), reply))
            return refuse(session, request, QStringLiteral("field outside the record"));
        // The record must come back under the number it was read from; any other result is treated
        // as a failed write.
        if (store.writeRecord(place.folder, place.fileType, place.recno, *record) != place.recno)
            return refuse(session, request, QStringLiteral("record %1 not written").arg(place.recno));
        event = changeEvent(place.fileType, before, *record);
    }
    store.notifyChange(place.folder, event, place.recno);
    session.sendReply(reply);
}

void answerSetStatus(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    // The two masks are the first eight bytes of the data, the AND mask first.
    const uint32_t andMask = wire::u32(request.Data(), 0);
    const uint32_t orValue = wire::u32(request.Data(), 4);
    changeRecord(session, request, requestPath(request, request.GID()),
                 [&](uint8_t* rec, size_t, TRequestPacket& reply) {
                     // Status 0x13 with AND mask 0xFFFFFFFE and OR value 4 becomes 0x16. The field
                     // has 16 bits, so the upper halves of both masks have no effect.
                     const uint16_t status = uint16_t((wire::u16(rec, 0) & andMask) | orValue);
                     wire::put16(rec, 0, status);
                     reply.setStatus(status);
                     return true;
                 });
}

void answerSetBits(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    RequestPath path;
    // `GID` holds the field's offset in this call, so it can't select the form of the path; the
    // path is always the text at the start of the data. An empty one means the working folder or
    // the system folder, by type.
    path.bytes = dataText(request, 0);
    path.ok = path.bytes.has_value();
    if (path.bytes && path.bytes->isEmpty())
        path.bytes.reset();
    const int32_t field = request.GID();
    const uint32_t andMask = uint32_t(request.Flags());
    const uint32_t orValue = uint32_t(request.ExtFlags());
    changeRecord(session, request, path, [&](uint8_t* rec, size_t size, TRequestPacket& reply) {
        // The field is four bytes wide and must lie wholly inside the record: with 512 bytes the
        // last offset accepted is 508. The test for a negative offset has to come before the cast
        // to an unsigned size.
        if (field < 0 || size_t(field) + 4 > size)
            return false;
        // A value of 0x105 with AND mask 0xFFFFFFFE and OR value 0x10 becomes 0x114, which the
        // reply returns in its flags.
        const uint32_t value = (wire::u32(rec, size_t(field)) & andMask) | orValue;
        wire::put32(rec, size_t(field), value);
        reply.setFlags(int32_t(value));
        return true;
    });
}

}  // namespace

// The only entry point of these handlers, which are local to the file. Each checks the logon
// itself before it uses the request, so a handler added here has to do the same.
void installSystemRecordHandlers(DevServer& server)
{
    server.registerHandler(op::ReadSysRecord, answerReadRecord);
    server.registerHandler(op::WriteSysRecord, answerWriteRecord);
    server.registerHandler(op::SetSysStatus, answerSetStatus);
    server.registerHandler(op::DeleteSysRec, answerDeleteRecord);
    server.registerHandler(op::SetSysBits, answerSetBits);
}
