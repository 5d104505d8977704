/*
 * Translates between Qt's drop actions and keys and the program's own bits, picks the operation of
 * a drop, and packs records for the drag. newMimeData stores what encodeRecords writes, and
 * decodeRecords reads the same property list back on the drop side. The functions share no state.
 */
#include "Client/ClientContentViews/RecordDrag.h"

#include "Platform/KeyedArchive.h"

#include <QMimeData>
#include <QVariantList>

#include <cstring>

namespace RecordDrag {

uint32_t operationFromDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return kCopy;
    case Qt::LinkAction: return kLink;
    case Qt::MoveAction: return kMove;
    default: return 0;
    }
}

// Expects a single operation: a combination such as 3 (copy and link) gives IgnoreAction. Sets go
// through dropActionsFromOperations.
Qt::DropAction dropActionFromOperation(uint32_t operation)
{
    switch (operation) {
    case kCopy: return Qt::CopyAction;
    case kLink: return Qt::LinkAction;
    case kMove: return Qt::MoveAction;
    default: return Qt::IgnoreAction;
    }
}

Qt::DropActions dropActionsFromOperations(uint32_t operations)
{
    Qt::DropActions actions;
    for (const uint32_t op : {kCopy, kLink, kMove})
        if (operations & op)
            actions |= dropActionFromOperation(op);
    return actions;
}

// The bits cannot be passed on as they are: 2 is move in Qt but link here. Copy and move together
// are 3 in Qt and become 17.
uint32_t operationsFromDropActions(Qt::DropActions actions)
{
    uint32_t ops = 0;
    for (const Qt::DropAction a : {Qt::CopyAction, Qt::LinkAction, Qt::MoveAction})
        if (actions & a)
            ops |= operationFromDropAction(a);
    return ops;
}

uint32_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShiftKey;
    if (modifiers & Qt::ControlModifier)
        flags |= kControlKey;
    if (modifiers & Qt::AltModifier)
        flags |= kOptionKey;
    if (modifiers & Qt::MetaModifier)
        flags |= kCommandKey;
    return flags;
}

// Link is tested first because its keys include the one for copy. With Option and Control held, a
// source allowing 19 gives link (2), while one allowing 17 falls through to copy (1). Without
// keys, a source that allows only link gives 0.
uint32_t usedOperation(uint32_t sourceOperations, uint32_t modifierFlags)
{
    const bool option = modifierFlags & kOptionKey;
    const bool control = modifierFlags & kControlKey;
    if ((sourceOperations & kLink) && option && control)
        return kLink;
    if ((sourceOperations & kCopy) && option)
        return kCopy;
    if (sourceOperations & kMove)
        return kMove;
    return 0;
}

QByteArray encodeRecords(const std::vector<TSendRec>& records)
{
    QVariantList list;
    for (const TSendRec& r : records)
        list.append(QByteArray(reinterpret_cast<const char*>(r.bytes()), qsizetype(TSendRec::kSize)));
    return PropertyList::write(list);
}

std::vector<TSendRec> decodeRecords(const QByteArray& payload)
{
    std::vector<TSendRec> records;
    const std::optional<QVariant> value = PropertyList::read(payload);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return records;
    for (const QVariant& entry : value->toList()) {
        // The exact length keeps the memcpy below inside the entry and makes it fill the whole
        // record.
        if (entry.typeId() != QMetaType::QByteArray || entry.toByteArray().size() != qsizetype(TSendRec::kSize))
            continue;
        TSendRec r;
        std::memcpy(r.bytes(), entry.toByteArray().constData(), TSendRec::kSize);
        records.push_back(r);
    }
    return records;
}

// The caller owns the new object until it hands it to Qt, for instance to QDrag::setMimeData,
// which takes ownership.
QMimeData* newMimeData(const std::vector<TSendRec>& records)
{
    auto* mime = new QMimeData;
    mime->setData(kMimeType, encodeRecords(records));
    return mime;
}

}  // namespace RecordDrag
