/*
 * Turns one directory record into a tree row. Hidden entries are dropped first, then the texts are
 * decoded and the node is filled. The expandable mark and the icons are derived last, because they
 * read flags and colours that filling the node puts there.
 */
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeEntry.h"

#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <cstring>

namespace {

constexpr uint32_t kHiddenEntry = 0x60;
constexpr uint32_t kOverlayFlag = 0x1;
constexpr uint32_t kFolderSheet = 1;
constexpr uint32_t kSymbolSheet = 0;
constexpr uint32_t kFolderIcon = 126;
constexpr uint32_t kFolderIconSelected = 127;
constexpr size_t kCalendarColorOffset = 44;

QString textOf(TSendRec& record, uint8_t tag)
{
    QString text;
    ConvertDOSLatinUTF8(_getstrbyid(record.Text(), TSendRec::kTextSize, tag), text);
    return text;
}

}  // namespace

std::optional<CArchiveTreeEntry> ArchiveTreeEntryFromRecord(tag_SLArcDirInfo info, const QString& appsPath,
                                                            bool forUpdate)
{
    TSendRec record;
    // The source must hold at least TSendRec::kSize bytes. The archive flags are read from info
    // itself further down, not from this copy.
    std::memcpy(record.bytes(), info.b.data(), TSendRec::kSize);
    if (record.Flags() & kHiddenEntry)
        return std::nullopt;
    // The reader ends the text list inside its area (bytes 373 and 374).
    const QString path = textOf(record, SR_TAG_FILE_NAME);
    const QString showName = textOf(record, SR_TAG_SUBJECT);
    // Backup entries are marked by a path that begins with two backslashes and "!".
    const bool backup = path.startsWith(QStringLiteral("\\\\!"));
    // The character after the three-character mark decides: a path beginning with \\!x is a server
    // backup session, another one with the mark a plain backup entry. The size test keeps the
    // index inside a path that is only the mark.
    const bool serverBackupSession = backup && path.size() > 3 && path[3] == u'x';

    CArchiveTreeEntry entry;
    entry.data = std::make_shared<CArchiveTreeCtrlData>();
    CArchiveTreeCtrlData& d = *entry.data;
    d.setArchivePath(path, &record);
    d.setShowName(showName);
    d.setCalendarColor(record.bytes()[kCalendarColorOffset]);
    d.setSLArchiveFlags(info.archiveFlags());
    // Without the test for an empty appsPath, a node whose own path is empty would be marked as
    // the applications folder.
    if (!appsPath.isEmpty() && d.archivePath().compare(appsPath, Qt::CaseInsensitive) == 0)
        d.setExtendedFlags(NodeAddFlag::Applications);
    if (serverBackupSession) {
        d.setExtendedFlags(NodeAddFlag::ServerBackupSessionRoot);
        entry.expandable = true;
    } else {
        entry.expandable = d.hasSubFolder();
        if (backup)
            d.setExtendedFlags(NodeAddFlag::BackupEntry);
    }
    // A shortcut uses its symbol number even when that is 0, which gives a description the cell
    // does not draw. The folder pair is the only case where the selected icon differs from the
    // other one.
    if (d.isShortcut()) {
        entry.icon1 = entry.icon2 = t_archiveIconDesc{record.SymNumber(), 0, kSymbolSheet, 0};
    } else if (record.IconNo() != 0) {
        entry.icon1 = entry.icon2 = t_archiveIconDesc{record.IconNo(), 0, kSymbolSheet, 0};
    } else {
        entry.icon1 = t_archiveIconDesc{kFolderIcon, d.symbolColor(), kFolderSheet, 0};
        entry.icon2 = t_archiveIconDesc{kFolderIconSelected, d.symbolColor(), kFolderSheet, 0};
    }
    if (!forUpdate && (info.archiveFlags() & kOverlayFlag) && !d.isShortcut())
        entry.icon1.overlay = entry.icon2.overlay = 1;
    entry.showName = d.displayName();
    return entry;
}
