#pragma once
// What node data asks of the server (blocking; on the tree's loader or a worker, not while the GUI
// thread draws): a shortcut's target, its calendar colour and the user's rights on the archive.
#include <cstdint>
#include <optional>

class CAccount;
class CArchiveTreeCtrlData;

namespace ArchiveTreeCtrlDataServer {

// Re-reads the shortcut's target record (system record 41); nothing when it cannot be read.
void checkFlags(CArchiveTreeCtrlData& data, CAccount& session);
// The data's own calendar colour; a shortcut asks the server for its target's colour, 0 when it
// cannot be read.
uint32_t getCaledarColor(const CArchiveTreeCtrlData& data, CAccount* session);
// Whether the user holds one of the rights on the archive (a server call unless the node decides
// alone: the job list grants all, an SQL archive all but deleting).
bool checkArchiveRights(const CArchiveTreeCtrlData& data, uint32_t mask, CAccount* session);
bool checkArchiveRightsEx(const CArchiveTreeCtrlData& data, uint32_t mask, CAccount* session);
// The rights question without the server: a decision, or none when the server must be asked.
std::optional<bool> rightsWithoutServer(const CArchiveTreeCtrlData& data, uint32_t mask, bool extended);

}  // namespace ArchiveTreeCtrlDataServer
