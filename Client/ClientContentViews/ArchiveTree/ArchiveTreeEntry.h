#pragma once
// The row of the archive tree that one entry of an archive's directory gives: its node data, the
// name it shows, whether it may be expanded, and its icons. Made from the server's 434-byte archive
// directory record alone; a shortcut's target values are read afterwards (checkFlags).
#include "Common/ArchiveIconDesc.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "QVAPI/remote/RemoteArchive.h"

#include <QString>

#include <memory>
#include <optional>

struct CArchiveTreeEntry
{
    std::shared_ptr<CArchiveTreeCtrlData> data;
    QString showName;
    bool expandable = false;
    t_archiveIconDesc icon1;  // not selected
    t_archiveIconDesc icon2;  // selected
};

// Nothing for an entry that is not shown (0x20 or 0x40 in the lowest byte of its flags). The
// applications folder (`appsPath`) is marked; an entry with the archive flag 0x1 that is no shortcut
// gets the overlay mark unless the row only refreshes another one (`forUpdate`).
std::optional<CArchiveTreeEntry> ArchiveTreeEntryFromRecord(tag_SLArcDirInfo info, const QString& appsPath,
                                                            bool forUpdate);
