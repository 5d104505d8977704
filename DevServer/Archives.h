#pragma once
// The archive tree as the development server keeps it: an archive is a folder of the store; its
// entries (items) are records of type 34 in it, its sub-archives records of type 35 in it, and its own
// entry is the type-35 record in its parent whose tag 3 names it. Items are named "<archive>\%08X";
// their side files share that stem. Used by the archive handlers, the demo data and test fixtures.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class DevStore;

namespace DevArchives {

// Send record fields the server reads or fills (packed, little-endian).
inline constexpr int kRecordSize = 430;
inline constexpr int kOptionsOffset = 2;
inline constexpr int kFlagsOffset = 4;
inline constexpr int kFlagsExOffset = 8;
inline constexpr int kRecnoOffset = 16;
inline constexpr int kJobIdOffset = 421;
inline constexpr int kSymNumberOffset = 425;

inline constexpr int kEntryType = 34;
inline constexpr int kArchiveType = 35;
inline constexpr int kAddressType = 43;

// A tagged text of a record's text area; empty when absent.
QByteArray tagText(const QByteArray& record, uint8_t tag);
// Replaces (or, with an empty text, removes) a tagged text. False, with the record unchanged, when
// the text does not fit the area.
bool setTagText(QByteArray& record, uint8_t tag, const QByteArray& text);

uint32_t u32(const QByteArray& record, int offset);
void setU32(QByteArray& record, int offset, uint32_t value);

// Whether two local paths name the same file.
bool samePath(const QString& a, const QString& b);

// The type-35 entry of an archive (a local folder) in its parent: its record number and record.
std::optional<std::pair<int32_t, QByteArray>> ownEntry(DevStore& store, const QString& archive);
// The archive (local folder) a type-35 record names, when it exists.
std::optional<QString> entryArchive(DevStore& store, const QString& parent, const QByteArray& record);
// Whether an archive has sub-archives.
bool hasSubArchives(DevStore& store, const QString& archive);

// Creates the folder `name` below the parent archive and its entry there (tag 3 the new archive's
// server path, tag 4 the name). Returns the entry's record number, or -1 when the name is not a
// plain folder name, the folder exists already or the store fails.
int32_t createArchive(DevStore& store, const QString& parent, const QString& name);
// Adds an entry to an archive: a new record number, a fresh item name in tag 3 (when `nameItem`),
// the record number in the record. Returns the number, or -1. Watchers are told unless `notify` is
// false (the caller then tells them once the entry's files are in place).
int32_t addEntry(DevStore& store, const QString& archive, QByteArray& record, bool nameItem = true, bool notify = true);

// The item files of an entry: the local path of its item stem (tag 3) and the names of the files
// beside it that belong to it; nothing when it has none.
std::pair<QString, QStringList> itemFiles(DevStore& store, const QByteArray& record);

}  // namespace DevArchives
