#pragma once
// One drop of list rows on a folder of the archive tree, as the tree hands it to its delegate: the
// tree, the folder's node data, the dragged records' payload, the operation and the keys held.
#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class CArchiveTreeCtrlData;

struct CArchiveTreeDropItem
{
    QPointer<QObject> sender;
    std::shared_ptr<CArchiveTreeCtrlData> destination;
    QByteArray data;
    uint32_t operation = 0;      // RecordDrag: copy 1, link 2, move 16, none 0
    uint32_t modifierFlags = 0;  // RecordDrag's modifier flags
};
