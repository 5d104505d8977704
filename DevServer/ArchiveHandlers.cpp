// The archive tree: record numbers (`What` 32), archive-directory operations on archives and
// shortcuts (36; its kinds on entries, tasks and meetings in ArchiveEntryHandlers.cpp and
// TaskMeetingHandlers.cpp), moving entries (37), change counters (89, 120), folder registrations
// (199/22, 199/23) and archive information (199/32).
#include "DevServer/ArchiveRequests.h"
#include "DevServer/ClientPaths.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/Archives.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/RecordFilter.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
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
using namespace DevArchiveRequests;

namespace {

// Each number takes four bytes in the answer.
constexpr size_t kMaxNumbersPerReply = DevServer::kMaxRequestData / 4;

// ---------------------------------------------------------------------------------------------
// Record numbers (`What` 32): `Pos` is the record number to continue after, `Anzahl` the room.

constexpr uint16_t kPhoneNumberKind = 7704;
constexpr uint16_t kOptions2Kind = 7705;
// The one kind for which the query's filter is applied; other kinds list their record numbers
// unfiltered.
constexpr uint16_t kArchiveItemType = 34;

// Answered from the API folder, so neither the named path nor the working directory matters for
// it.
constexpr uint16_t kJobListKind = 9;

// Pages through the record numbers of one kind in a folder. Two kinds that ask about the user are
// answered first; after that the folder is found, access is checked, the fitting list is fetched
// and a page is cut from it. The caller continues by sending back the `Pos` it received.
void answerRecordNumbers(DevSession& s, TRequestPacket& req)
{
    if (!loggedOn(s, req))
        return;
    Reply r(s, req);
    const uint16_t kind = req.FuncNr();
    // Set before any check, so a failed request gets its own position back and the caller's place
    // is not lost.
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
        // Cut to leave one byte for the NUL: with room for 4 numbers the text may have 15 bytes.
        // Six characters and the NUL are padded from 7 to 8 bytes, so `Anzahl` becomes 2.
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
    // An empty owner has two meanings: not looked up, or looked up and the folder belongs to
    // nobody's personal tree. `ownerKnown` tells them apart.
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
        // The prefix keeps these lookups apart from others in the session's open folders. The
        // working directory is passed along as well, because a relative name means a different
        // folder after it changes.
        const QByteArray key = QByteArrayLiteral("numbers:") + named;
        // Read before the folder is resolved: if the tree changes in between, the result is
        // remembered under the old generation and not taken for current.
        const uint64_t generation = s.server().layoutGeneration();
        if (const DevOpenFolders::Folder* known = s.openFolders.find(key, s.cwd, generation)) {
            folder = known->local;
            owner = known->owner;
            ownerKnown = true;
        } else if ((folder = resolveFolder(s, named))) {
            // The owner is remembered together with the path, so later pages need neither lookup.
            // A name that does not resolve is not remembered.
            owner = s.server().store().personalFolderOwner(*folder);
            ownerKnown = true;
            s.openFolders.remember(key, s.cwd, generation, DevOpenFolders::Folder{*folder, owner, std::nullopt});
        }
    }
    if (!folder)
        return fail(QStringLiteral("no such folder"));
    // Once the owner is known, mayUse is asked only for a folder in another user's personal tree.
    // The job list has no owner looked up and therefore goes through mayUse.
    if (ownerKnown ? (owner && *owner != s.userId && !mayUse(s, *folder)) : !mayUse(s, *folder))
        return fail(QStringLiteral("access refused"));
    std::shared_ptr<const std::vector<int32_t>> all;
    const DevRecordFilter filter = DevRecordFilter::fromQuery(req.Data());
    // Three cases: a filter that narrows the list takes the filtered numbers, one that selects but
    // excludes nothing takes the live items, and a request without a selection takes the plain
    // record numbers.
    if (kind == kArchiveItemType && !filter.selectsEverything())
        all = s.server().store().sharedFilteredItemNumbers(*folder, filter);
    else if (kind == kArchiveItemType && filter.selects())
        all = s.server().store().sharedLiveItemNumbers(*folder);
    else
        all = s.server().store().sharedRecordNumbers(*folder, kind);
    // `all` shares ownership of the list and has to stay in scope as long as this reference is
    // used.
    const std::vector<int32_t>& numbers = *all;
    // `Pos` is the number to continue after. The answer is always in ascending order: the client's
    // lists and their tests are built on that order, whatever the query's ascending bit says.
    const uint32_t after = uint32_t(req.Pos());
    // The caller's room, capped by what fits into one answer.
    const size_t room = std::min<size_t>(req.Anzahl(), kMaxNumbersPerReply);
    QByteArray data;
    uint32_t last = after;
    // The binary search relies on the list being ascending when compared as unsigned. With 3, 5, 9
    // and `Pos` 5 the page starts at 9; with `Pos` 4 it starts at 5, so paging goes on even if the
    // last number seen has been deleted.
    for (auto it = std::upper_bound(numbers.begin(), numbers.end(), after,
                                    [](uint32_t a, int32_t n) { return a < uint32_t(n); });
         it != numbers.end() && size_t(data.size()) / 4 < room; ++it) {
        uint8_t b[4];
        wire::put32(b, 0, uint32_t(*it));
        data.append(reinterpret_cast<const char*>(b), 4);
        last = uint32_t(*it);
    }
    r.p.setAnzahl(uint16_t(data.size() / 4));
    // An empty page returns the caller's own position, as `last` starts there.
    r.p.setPos(int32_t(last));
    // The total in the list, not the count in this page, which is in `Anzahl`.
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
    // The name takes the first 512 bytes, then come a 0 and a 1 as marker, and the parent path
    // starts at 514. The length is tested before the marker, so bytes that did not arrive are not
    // examined.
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
        // The top byte of the flags goes into the record: 0x05800000 selects the shortcut branch
        // and stores 5.
        record[kSymNumberOffset] = char(flags >> 24);
        // "Inbox|user\in" puts the part behind the bar into tag 3 and "Inbox" into tag 4, cut to
        // 95 bytes. Without a bar, or with nothing in front of it, or when a text does not fit,
        // `n` stays -1.
        if (bar > 0 && setTagText(record, 3, nameBytes.mid(bar + 1)) && setTagText(record, 4, nameBytes.left(qMin<qsizetype>(bar, 95)))) {
            // The record must contain its own number, which is known only after the first write
            // has assigned one. It is therefore written twice, and the lock keeps others from
            // changing the folder in between.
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
        // A name that cannot be converted counts as a failed creation.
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
    // 0 means nothing was deleted; the position is put in only after the deletion succeeded.
    r.p.setPos(0);
    const auto local = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    const int32_t position = req.Pos();
    // Only the low 16 bits select the kind of deletion.
    const uint32_t flags = uint32_t(req.Flags()) & 0xFFFF;
    if (!local || !mayUse(s, *local, DevArchiveRights::kDelete)) {
        logFor(s, QStringLiteral("delete in an unknown or closed folder"));
        return void(s.sendReply(r.p));
    }
    QString changed;
    {
        // Checks and deletion happen under one lock, so the entry that was checked is the one that
        // goes. The notification waits until the lock is released.
        std::lock_guard lk(store.lock());
        if (flags == 1) {
            const auto record = store.readRecord(*local, kArchiveType, position);
            // Option bit 0x1 marks a shortcut, as set on creation. Without this test a real
            // archive's entry could be deleted here while its folder stayed behind.
            if (!record || !(u32(*record, kOptionsOffset) & 0x1) || !store.deleteRecord(*local, kArchiveType, position)) {
                logFor(s, QStringLiteral("no shortcut entry %1 to delete").arg(position));
                return void(s.sendReply(r.p));
            }
            changed = *local;
        } else {
            const auto entry = ownEntry(store, *local);
            // The position must be the number of the archive's own entry, so a caller with an
            // outdated list cannot delete a different archive than it meant. Protected archives
            // are refused too.
            if (!entry || entry->first != position || isProtected(store, *local)) {
                logFor(s, QStringLiteral("archive %1 has no entry %2 that may be deleted").arg(store.serverPath(*local)).arg(position));
                return void(s.sendReply(r.p));
            }
            // Any value other than 0xFFFF keeps an archive that still has sub-archives.
            if (flags != 0xFFFF && hasSubArchives(store, *local)) {
                logFor(s, QStringLiteral("archive %1 has sub-archives").arg(store.serverPath(*local)));
                return void(s.sendReply(r.p));
            }
            // An archive's entry lies in its parent folder, so it is the parent's list that
            // changes.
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
    // Stays -1 for an unknown folder, a closed one and one without an entry of its own; the caller
    // cannot tell these apart.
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

// Passes the request on by kind. The reply is built here and handed over, and the chosen function
// fills it in and sends it.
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
        // An unknown kind is still answered, with a failure status, so the client is not left
        // waiting.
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
    // Kept in its raw form because its length tells where the second path begins.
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
    // The destination follows the NUL of the source: after a source of 10 bytes it starts at byte
    // 11.
    const auto dest = resolveFolder(s, requestText(req, size_t(sourceBytes.size()) + 1, TRequestPacket::kDataSize));
    // A copy or link leaves the source as it is and needs no right to delete there; a move does.
    // The destination has to allow new entries in every case.
    if (!source || !dest || !mayUse(s, *source, (flags & 0x03) ? 0 : DevArchiveRights::kDelete) ||
        !mayUse(s, *dest, DevArchiveRights::kCreate))
        return fail(QStringLiteral("unknown or closed folder"));
    const int32_t position = req.Pos();
    const auto trash = store.localPath(store.userFolder(s.userId) + QStringLiteral("system\\trash"));
    enum { Move, Copy, Link } mode = Move;
    // Whatever goes to the trash is moved, whichever mode bits are set. Elsewhere the link bit
    // wins over the copy bit: flags 0x0B make a link, 0x09 a copy and 0x08 a move.
    if (!(trash && samePath(*trash, *dest)))
        mode = (flags & 0x02) ? Link : (flags & 0x01) ? Copy : Move;

    int32_t n = -1;
    {
        // Held from reading the entry to deleting it, so nobody changes it or sees the two folders
        // half updated through the store.
        std::lock_guard lk(store.lock());
        auto record = store.readRecord(*source, kEntryType, position);
        if (!record)
            return fail(QStringLiteral("no such entry"));
        // Taken before addEntry, because that call may give the record a new item name and the old
        // stem could then no longer be read from it.
        const auto [oldStem, files] = itemFiles(store, *record);
        // A link takes no files along, and neither does an entry that has none. A negative number
        // ends the request before anything was removed from the source.
        n = addEntry(store, *dest, *record, mode != Link && !files.isEmpty(), false);
        if (n < 0)
            return fail(QStringLiteral("the destination does not take it"));
        if (mode != Link && !files.isEmpty()) {
            const QString oldName = QFileInfo(oldStem).fileName();
            const QString newStem = store.localPath(CreateStringFromDOSLatin(tagText(*record, 3).constData()).value_or(QString()))
                                        .value_or(QString());
            for (const QString& f : files) {
                const QString from = QFileInfo(oldStem).path() + QLatin1Char('/') + f;
                // The part behind the old name is kept: with "0000000A" as old name,
                // "0000000A.001" becomes the new stem plus ".001". Cutting by length also works
                // when the file's name differs in case.
                const QString to = newStem + f.mid(oldName.size());
                // If a rename fails, copying and then removing the original does the same job. A
                // file that cannot be carried over is logged and the loop goes on with the next.
                const bool done = mode == Copy ? QFile::copy(from, to) : (QFile::rename(from, to) || (QFile::copy(from, to) && QFile::remove(from)));
                if (!done)
                    logFor(s, QStringLiteral("item file %1 not carried over").arg(store.serverPath(from)));
            }
        }
        // The address record is matched to its entry by number and must therefore be stored under
        // `n`. Copies and links receive one as well.
        if (const auto address = store.readRecord(*source, kAddressType, position)) {
            store.writeRecord(*dest, kAddressType, n, *address);
            if (mode == Move)
                store.deleteRecord(*source, kAddressType, position);
        }
        // Comes last, when the destination already has the entry, so a refused addEntry costs
        // nothing.
        if (mode == Move)
            store.deleteRecord(*source, kEntryType, position);
    }
    // Only a move changes the source's list; the destination gets its new entry in all three
    // modes.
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
    // 100 stands for the archive root itself, so its path is empty but still valid.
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
    // An unknown number gives a null string, while 100 gives an empty one. The caller has to test
    // with isNull, or the root would count as unknown.
    return it == table.end() ? QString() : QString::fromLatin1(it->second);
}

constexpr uint32_t kJobCounterNumber = 256;

// Any difference counts as a change, not just a higher value. A caller that knows 7 while the
// counter is at 9 gets `Status` 1 and `Pos` 9; asking again with 9 gives 0.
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
    // The job counter belongs to no special archive; the store keeps it under the empty path, the
    // same one answerJobChanges reads.
    if (number == kJobCounterNumber)
        return answerCounter(s, req, store.changeCounter(QString()));
    const QString rel = specialArchive(number);
    // The user id is written as eight upper-case hex digits: for user 26, number 2 becomes
    // "user\0000001A\in" below the archive root.
    const auto local = rel.isNull() ? std::nullopt
                                    : store.localPath(store.sysPath(31) +
                                                      QString(rel).replace(QStringLiteral("%1"), QStringLiteral("%1").arg(uint32_t(s.userId), 8, 16, QLatin1Char('0')).toUpper()));
    if (!local) {
        logFor(s, QStringLiteral("change counter of unknown special archive %1").arg(number));
        Reply r(s, req);
        // The caller's own counter goes back unchanged, so an unknown archive does not alter what
        // it remembers.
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
    // Adding and removing a registration share the same checks and differ only in the final store
    // call, chosen by `watch`.
    if (!loggedOn(s, req))
        return;
    Reply r(s, req);
    const auto folder = resolveFolder(s, requestText(req, 0, TRequestPacket::kDataSize));
    if (!folder || !mayUse(s, *folder)) {
        logFor(s, QStringLiteral("%1 of an unknown or closed folder").arg(watch ? QStringLiteral("watch") : QStringLiteral("unwatch")));
        r.p.setStatus(kFailed);
        return void(s.sendReply(r.p));
    }
    // Registrations belong to the session and the resolved folder, so another spelling of the path
    // that resolves to the same folder can remove them.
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
    // Remains -1 until a record has been found, which is how the client recognises a refusal or a
    // missing entry.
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
        // The stored bytes need not contain the record's own number, so it is set in the copy that
        // is sent.
        setU32(*record, kRecnoOffset, uint32_t(n));
        archive = entryArchive(store, *folder, *record);
    }
    // Reached without a record when the archive has no own entry or there is nothing at the
    // requested number.
    if (!record)
        return void(s.sendReply(r.p));
    uint32_t archiveFlags = 0;
    // The second bit is set only together with the first, so the flags are 0, 1 or 3. An archive
    // the user may not open still sends its record, with flags 0.
    if (archive && mayUse(s, *archive))
        archiveFlags = 0x1 | (hasSubArchives(store, *archive) ? 0x2 : 0);
    QByteArray data = *record;
    uint8_t b[4];
    wire::put32(b, 0, archiveFlags);
    // The four flag bytes follow directly behind the record, so the client finds them at the
    // record's length.
    data.append(reinterpret_cast<const char*>(b), 4);
    r.p.setPos(n);
    sendWithData(s, r.p, data);
}

}  // namespace

// Connects the operations to the functions above and has to run before the server can answer them.
// The folder operations share op::Files and are registered one by one with their own kind, while
// the directory operation gets a single handler that does its own split.
void installArchiveHandlers(DevServer& server)
{
    server.registerHandler(op::RecordNumbers, answerRecordNumbers);
    server.registerHandler(op::Directory, answerDirectory);
    server.registerHandler(op::MoveEntry, answerMove);
    server.registerHandler(op::JobChanges, answerJobChanges);
    server.registerHandler(op::ArchiveChanges, answerArchiveChanges);
    // Both registrations end in answerWatch; the lambdas just fix the direction.
    server.registerHandler(op::Files, op::files::AddNotify, [](DevSession& s, TRequestPacket& req) { answerWatch(s, req, true); });
    server.registerHandler(op::Files, op::files::RemoveNotify, [](DevSession& s, TRequestPacket& req) { answerWatch(s, req, false); });
    server.registerHandler(op::Files, op::files::ArchiveInfo, answerArchiveInfo);
}
