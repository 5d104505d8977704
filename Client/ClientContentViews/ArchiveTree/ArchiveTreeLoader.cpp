/*
 * Builds detached rows for the archive tree from the session's record and user stores, without
 * touching the tree or its model. A table of shortcuts goes through standardShortcuts, which makes
 * one row at a time with standardShortcut and leaves out those whose directory record cannot be
 * read. For an ordinary archive, archiveChildren first gets record numbers, then reads each record
 * through archiveEntry, and adds link rows when the archive is a links archive. The users come
 * back already sorted, while archive children are left for the caller to order with
 * CompareArchiveProc.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/AccountUsers.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlDataServer.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "QVAPI/account/LocalUserCache.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"

#include <algorithm>
#include <cstring>

namespace ArchiveTreeLoad {

namespace {

// Values of Shortcut::special that standardShortcut compares against. The archive root is the only
// nonzero one that gets a row without a directory record.
constexpr uint32_t kArchiveRoot = 100;
constexpr uint32_t kUserRoot = 1;
constexpr uint32_t kTVToday = 204;
constexpr uint32_t kShortcuts = 9;
constexpr uint32_t kMaxLinks = 500;
constexpr uint32_t kAscending = 0x40000000;
constexpr uint32_t kLoggedOnIcon = 8;
constexpr uint32_t kLoggedOffIcon = 219;
constexpr uint32_t kLinkIcon = 70;
constexpr uint32_t kClientIcon = 397;
const uint32_t kLinkFields[] = {0x2C140000, 0x10010000, 0};

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

}  // namespace

// The order of the lines is the order of the rows. The display value lasts only where no record is
// read, which here means the job list and the archive root; for the others standardShortcut
// replaces it with the record's own.
const std::vector<Shortcut> kNavigatorShortcuts = {
    {"IDS_STDUNDISTRIBUTED", 4, 0x80000003, 1, 101, 1},
    {"IDS_STDUSERIN", 1, 0x02000003, 1, 2, 1},
    {"IDS_STDUSERJUNK", 242, 0x00000803, 1, kJunkSpecial, 0},
    {"IDS_STDJOBS", 2, 0x04000007, 3, 0, 1},
    {"IDS_STDUSEROUT", 0, 0x01000003, 2, 3, 1},
    {"IDS_STDUSERDRAFTS", 123, 0x00200003, 0, 7, 1},
    {"IDS_STDUSERADDRESS", 67, 0x00002003, 4, 12, 1},
    {"IDS_STDREMINDER", 121, 0x00400003, 0, 4, 1},
    {"IDS_STDUSERCALENDAR", 7, 0x10000003, 6, 5, 1},
    {"IDS_STDUSERTRASH", 122, 0x00100003, 0, 6, 1},
    {"IDS_STDUSERTODO", 5, 0x08000003, 0, 8, 1},
    {"IDS_TVPROGTODAY", 396, 0x00010003, 0, kTVToday, 0},
    {"IDS_STDUSERWBLINKS", 70, 0x00080003, 0, 14, 1},
    {"IDS_STDUSERSHORTCUTS", 124, 0x40000003, 0, kShortcuts, 1},
    {"IDS_STDPERSONAL", 25, 0x0080000B, 0, kUserRoot, 1},
    {"IDS_STDARCHIVE", 68, 0x2000000B, 0, kArchiveRoot, 0},
};

// The literals 9, 1 and 100 match kShortcuts, kUserRoot and kArchiveRoot, so these lines take the
// same branches in standardShortcut; changing one of those constants means changing this table
// too.
const std::vector<Shortcut> kChooserShortcuts = {
    {"IDS_STDUNDISTRIBUTED", 4, 0x80000003, 0, 101, 1},  {"IDS_STDUSERIN", 1, 0x02000003, 1, 2, 1},
    {"IDS_STDUSEROUT", 0, 0x01000003, 2, 3, 1},          {"IDS_STDREMINDER", 121, 0x00400003, 0, 4, 1},
    {"IDS_STDUSERCALENDAR", 7, 0x10000003, 6, 5, 1},     {"IDS_STDUSERTRASH", 122, 0x00100003, 0, 6, 1},
    {"IDS_STDUSERTODO", 5, 0x08000003, 0, 8, 1},         {"IDS_STDUSERDRAFTS", 123, 0x00200003, 0, 7, 1},
    {"IDS_STDUSERSHORTCUTS", 124, 0x40000003, 0, 9, 1},  {"IDS_STDPERSONAL", 25, 0x0080000B, 0, 1, 1},
    {"IDS_STDARCHIVE", 125, 0x2000000B, 0, 100, 1},
};

// Fills the row from the table first and then lets the directory record override display type and
// archive flags, so a shortcut follows what the server holds for its archive.
std::optional<CArchiveTreeEntry> standardShortcut(CAccount& session, const Shortcut& s)
{
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    CArchiveTreeCtrlData& d = *entry.data;
    QString name = text(s.key);
    QString path;
    std::optional<tag_SLArcDirInfo> record;
    if (s.special != 0) {
        path = session.specialArchive(SpecialArchive(s.special));
        if (s.special == kArchiveRoot) {
            name = session.getServerName();
        } else {
            tag_SLArcDirInfo info;
            // The path is tested first, so no record is asked for when the session has no such
            // special archive. A negative result also drops the row.
            if (path.isEmpty() || session.records().getArchiveEntryIndexNew(path, -1, &info, uint32_t(tag_SLArcDirInfo::kSize)) < 0)
                return std::nullopt;
            record = info;
        }
    }
    d.setFlags(s.flags);
    d.setDisplayType(s.display);
    d.setSLArchiveFlags(record ? record->archiveFlags() : 0);
    if (record) {
        TSendRec r;
        // Copies a fixed TSendRec::kSize bytes, so the record's buffer must hold at least that
        // many.
        std::memcpy(r.bytes(), record->b.data(), TSendRec::kSize);
        d.setArchivePath(path, &r);
        // The flags are set again after setArchivePath, so the table's value stands whatever that
        // call takes from the record.
        d.setFlags(s.flags);
        d.setSLArchiveFlags(record->archiveFlags());
        d.setDisplayType(r.DisplayAs());
        d.setCalendarColor(r.AktLine());
    } else if (s.special == kArchiveRoot) {
        d.setArchivePath(path);
    }
    d.setShowName(name);
    entry.showName = name;
    entry.icon1 = t_archiveIconDesc{s.image, 0, s.sheet, 0};
    entry.icon2 = entry.icon1;
    // Tested before the special ids, so a row with the vault flag gets the fixed path and can
    // expand whatever its id is.
    if (s.flags & NodeFlag::BackupVault) {
        d.setArchivePath(QStringLiteral("Coffrel"));
        entry.expandable = true;
    } else if (s.special == kUserRoot || s.special == kArchiveRoot || s.special == kTVToday) {
        entry.expandable = true;
    } else if (s.special == kShortcuts) {
        entry.expandable = d.hasSubFolder();
    } else {
        // Calendars and job lists never expand here, even with sub-folders; the flag test also
        // spares them the hasSubFolder call.
        entry.expandable = !(s.flags & (NodeFlag::Calendar | NodeFlag::JobList)) && d.hasSubFolder();
    }
    return entry;
}

std::vector<CArchiveTreeEntry> standardShortcuts(CAccount& session, std::span<const Shortcut> table, bool navigator)
{
    std::vector<CArchiveTreeEntry> rows;
    for (const Shortcut& s : table) {
        if (navigator && s.special == kJunkSpecial && session.getOS() == 1)
            continue;
        if (auto entry = standardShortcut(session, s))
            rows.push_back(std::move(*entry));
    }
    return rows;
}

// Uses constants only and sets no archive path, so it cannot fail the way a standard shortcut can.
CArchiveTreeEntry clientItem()
{
    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    entry.data->setFlags(NodeFlag::ClientItem | NodeFlag::NoMenu | NodeFlag::StandardShortcut | NodeFlag::Standard);
    entry.data->setShowName(QStringLiteral("Lumidesk"));
    entry.showName = QStringLiteral("Lumidesk");
    entry.icon1 = entry.icon2 = t_archiveIconDesc{kClientIcon, 0, 0, 0};
    return entry;
}

// Two things give an empty result: a negative return from the record call, and a record that
// ArchiveTreeEntryFromRecord turns into no row. Flags are checked against the session only for
// shortcuts.
std::optional<CArchiveTreeEntry> archiveEntry(CAccount& session, const QString& archive, int32_t recNo, bool forUpdate)
{
    tag_SLArcDirInfo info;
    if (session.records().getArchiveEntryIndexNew(archive, recNo, &info, uint32_t(tag_SLArcDirInfo::kSize)) < 0)
        return std::nullopt;
    auto entry = ArchiveTreeEntryFromRecord(info, session.specialArchive(SpecialArchive::Apps), forUpdate);
    if (entry && entry->data->isShortcut())
        ArchiveTreeCtrlDataServer::checkFlags(*entry->data, session);
    return entry;
}

std::vector<CArchiveTreeEntry> archiveChildren(CAccount& session, const std::shared_ptr<CArchiveTreeCtrlData>& archive,
                                               uint32_t displayFilter)
{
    std::vector<CArchiveTreeEntry> rows;
    if (!archive)
        return rows;
    const QString path = archive->archivePath();
    CUIntArray numbers;
    // Only the numbers come in one call; each record is then read on its own, so an entry that
    // cannot be read is skipped and the rest are still listed.
    session.records().getArchiveRecNos(path, numbers, CAccount::kEntryType);
    for (uint32_t i = 0; i < numbers.count(); ++i) {
        auto entry = archiveEntry(session, path, int32_t(numbers.objectAtIndex(i)), false);
        if (!entry)
            continue;
        if (archive->isBackupArchive())
            entry->data->setFlags(NodeFlag::ReadOnly);
        rows.push_back(std::move(*entry));
    }
    if (archive->getDisplayType() != DisplayType::Links)
        return rows;
    // A links archive lists its links after its sub-archives.
    CUIntArray links;
    // The sort direction travels as one extra bit in the filter: a filter of 0 on an archive
    // sorted upwards is sent as 0x40000000.
    session.records().getArchiveDatRecNos(path, links, displayFilter | (archive->isSortUp() ? kAscending : 0), 0, kMaxLinks,
                                CAccount::kItemType);
    // One descriptor serves all the link rows. It holds the session's address, so it must not be
    // used once the session is gone.
    auto descriptor = std::make_shared<CArchiveDescriptor>();
    descriptor->strArchivePath = path;
    descriptor->saType = CArchiveDescriptor::kItemType;
    descriptor->account = &session;
    // The limit is applied again here: if the query returned 620 numbers, rows would still be made
    // for the first 500 only.
    for (uint32_t i = 0; i < links.count() && i < kMaxLinks; ++i) {
        auto row = std::make_shared<CMessageGridItem>(descriptor, links.objectAtIndex(i));
        RowFillContext context;
        context.userId = session.getUserID();
        row->loadSingle(kLinkFields, context);
        auto link = std::make_shared<CArchiveTreeCtrlDataLink>(archive, row);
        CArchiveTreeEntry entry;
        entry.showName = link->strDisplayName();
        entry.data = link;
        entry.icon1 = entry.icon2 = t_archiveIconDesc{kLinkIcon, 0, 1, 0};
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::vector<CArchiveTreeEntry> contactsChildren(CAccount& session)
{
    std::vector<CArchiveTreeEntry> rows;
    const ILocalUserBookPtr book = session.users().copyCachedLocalAddressBook();
    std::vector<ILocalUserPtr> users;
    if (book)
        book->getItems(users);
    for (const ILocalUserPtr& user : users) {
        auto address = std::dynamic_pointer_cast<CApiLocalAddress>(user);
        if (!address)
            continue;
        // The book is a cached copy, so the user is looked up again for the login count; the
        // copy's count serves when that lookup finds nothing.
        const auto fresh = std::dynamic_pointer_cast<CApiLocalAddress>(session.users().copyFindLocalUserByID(address->userID()));
        const int32_t logins = fresh ? fresh->loginCount() : address->loginCount();
        CArchiveTreeEntry entry;
        entry.data = std::make_shared<CArchiveTreeCtrlAddress>(address, -1);
        address->getDisplayName(entry.showName);  // a user's full name
        entry.data->setShowName(entry.showName);
        entry.icon1 = entry.icon2 = t_archiveIconDesc{logins > 0 ? kLoggedOnIcon : kLoggedOffIcon, 0, 0, 0};
        rows.push_back(std::move(entry));
    }
    // Names that differ only in case, such as "Meyer" and "meyer", compare equal and keep the
    // order of the address book.
    std::stable_sort(rows.begin(), rows.end(), [](const CArchiveTreeEntry& a, const CArchiveTreeEntry& b) {
        return a.showName.compare(b.showName, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QString archiveSortName(const CArchiveTreeCtrlData& data)
{
    return data.isLinkArchive() ? data.displayName() : data.showName();
}

// Puts links after archives, then compares names without case: an archive "Zoo" comes before a
// link "Alpha", because lb is true when only b is a link. The names are read through data, so both
// rows must have it.
bool CompareArchiveProc(const CArchiveTreeEntry& a, const CArchiveTreeEntry& b)
{
    const bool la = a.data && a.data->isLinkArchive(), lb = b.data && b.data->isLinkArchive();
    if (la != lb)
        return lb;
    return archiveSortName(*a.data).compare(archiveSortName(*b.data), Qt::CaseInsensitive) < 0;
}

}  // namespace ArchiveTreeLoad
