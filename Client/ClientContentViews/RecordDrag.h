#pragma once
// Records dragged from a list: the pasteboard type "com.pelquin.recordnumbers", whose payload is an
// array of 430-byte records (the record number of each at bytes 16 to 19), and the one place where
// the desktop's drop actions meet the program's drag operations (copy 1, link 2, move 16).
#include "QVAPI/remote/SendRec.h"

#include <QByteArray>
#include <Qt>
#include <QString>

#include <cstdint>
#include <vector>

class QMimeData;

namespace RecordDrag {

inline const QString kMimeType = QStringLiteral("com.pelquin.recordnumbers");

// Drag operations of the program.
inline constexpr uint32_t kCopy = 1;
inline constexpr uint32_t kLink = 2;
inline constexpr uint32_t kMove = 16;
// What a list offers inside the program.
inline constexpr uint32_t kAllInside = kCopy | kLink | kMove;

// Modifier flags of the program's events: Shift, Control, Option (the Alt key) and Command (the
// Meta key).
inline constexpr uint32_t kShiftKey = 0x20000;
inline constexpr uint32_t kControlKey = 0x40000;
inline constexpr uint32_t kOptionKey = 0x80000;
inline constexpr uint32_t kCommandKey = 0x100000;
uint32_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

// The operation a drop uses, from what the drag's source allows and the keys held: link with Option
// and Control, else copy with Option, else move; none when the source allows none of them.
uint32_t usedOperation(uint32_t sourceOperations, uint32_t modifierFlags);

uint32_t operationFromDropAction(Qt::DropAction action);
Qt::DropAction dropActionFromOperation(uint32_t operation);
Qt::DropActions dropActionsFromOperations(uint32_t operations);
uint32_t operationsFromDropActions(Qt::DropActions actions);

// The payload of the records, in order.
QByteArray encodeRecords(const std::vector<TSendRec>& records);
// The records of a payload; entries of another length than 430 bytes are left out, and a payload
// that is no such array gives none.
std::vector<TSendRec> decodeRecords(const QByteArray& payload);
// A new pasteboard object holding the records under the type.
QMimeData* newMimeData(const std::vector<TSendRec>& records);

}  // namespace RecordDrag
