// An entry of an archive's directory as the server returns it (434 bytes): the tree row it gives,
// with its path and show name read from the record's text list within the record.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeEntry.h"
#include "FuzzSession.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < tag_SLArcDirInfo::kSize)
        return 0;
    tag_SLArcDirInfo info;
    std::memcpy(info.b.data(), data, tag_SLArcDirInfo::kSize);
    const bool forUpdate = size > tag_SLArcDirInfo::kSize && (data[tag_SLArcDirInfo::kSize] & 1);
    const auto entry = ArchiveTreeEntryFromRecord(info, QStringLiteral("\\\\S\\QORVEL\\apps"), forUpdate);
    const uint32_t flags = wire::u32(data, 4);
    if (entry.has_value() == bool(flags & 0x60))
        std::abort();  // hidden entries give no row, every other one does
    if (!entry)
        return 0;
    const CArchiveTreeCtrlData& d = *entry->data;
    // Texts come from the 263 bytes of the record's text list.
    if (d.archivePath().size() > 263 || d.showName().size() > 263 || entry->showName.size() > d.showName().size())
        std::abort();
    if (d.position() != int32_t(wire::u32(data, 16)) || d.SLArchiveFlags() != info.archiveFlags())
        std::abort();
    if (d.isShortcut() != bool(wire::u16(data, 2) & 1) || (entry->icon1.overlay && d.isShortcut()))
        std::abort();
    volatile int sink = d.isTaskArchive() + d.hasSubFolder() + d.hasChildren() + int(d.displayName().size());
    (void)sink;
    return 0;
}
