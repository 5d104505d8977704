#pragma once
// What the archive tree reads from the server to fill a row's children: the standard shortcuts, the
// sub-archives and links of an archive, the server's users, one directory entry. Blocking calls, run
// on the tree's worker; the results are rows not yet in the tree.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeEntry.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CAccount;

namespace ArchiveTreeLoad {

// One standard shortcut or root of the tables of the navigator and the chooser.
struct Shortcut
{
    const char* key;  // the name's resource key
    uint32_t image;
    uint32_t flags;
    uint8_t display;
    uint32_t special;  // 0 for none (the job list)
    uint8_t sheet;     // 0 symbols, 1 toolbar pictures
};

extern const std::vector<Shortcut> kNavigatorShortcuts;
extern const std::vector<Shortcut> kChooserShortcuts;
inline constexpr uint32_t kJunkSpecial = 19;

// A shortcut's row; nothing when its archive has no directory entry the server can read.
std::optional<CArchiveTreeEntry> standardShortcut(CAccount& session, const Shortcut& s);
// The rows of a table, those whose archives exist; the navigator's junk-mail shortcut only when the
// server's operating system is not 1.
std::vector<CArchiveTreeEntry> standardShortcuts(CAccount& session, std::span<const Shortcut> table, bool navigator);
// The client item (the server root's first child).
CArchiveTreeEntry clientItem();

// One entry of an archive's directory; nothing when it cannot be read or is not shown.
std::optional<CArchiveTreeEntry> archiveEntry(CAccount& session, const QString& archive, int32_t recNo, bool forUpdate);
// The children of an archive: its sub-archives (read-only in a backup vault) and, for a links
// archive, at most 500 links. Not yet sorted.
std::vector<CArchiveTreeEntry> archiveChildren(CAccount& session, const std::shared_ptr<CArchiveTreeCtrlData>& archive,
                                               uint32_t displayFilter);
// The server's users (when the preference asks for them), sorted by name.
std::vector<CArchiveTreeEntry> contactsChildren(CAccount& session);

// The name a row sorts by among archive children, and the orders of the tree.
bool CompareArchiveProc(const CArchiveTreeEntry& a, const CArchiveTreeEntry& b);
QString archiveSortName(const CArchiveTreeCtrlData& data);

}  // namespace ArchiveTreeLoad
