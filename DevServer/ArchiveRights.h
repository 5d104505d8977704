#pragma once
// A user's rights on an archive (a folder of the store). The owner of a personal folder holds every
// right in it; a ".rights" file in a folder grants rights to other users (and may narrow them for
// folders outside the personal folders), and applies to the folders below it that have none of their
// own. One line per grant, "<user id>=<rights>" or "*=<rights>" for everybody else; the number is
// decimal or 0x hexadecimal; '#' begins a comment.
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class DevStore;

namespace DevArchiveRights {

constexpr uint32_t kAll = 0xFF;
constexpr uint32_t kChange = 0x02;   // change entries
constexpr uint32_t kCreate = 0x08;   // add entries
constexpr uint32_t kDelete = 0x10;   // delete entries
constexpr uint32_t kRead = 0x40;     // read (a folder with any right can be read)
constexpr uint32_t kWriteOwn = 0x80; // write the archive's own record
constexpr uint32_t kSharedCalendar = 0x82;  // what the demo grants on a shared calendar

inline const QString kFileName = QStringLiteral(".rights");

// The grants of one ".rights" file: user id to rights, -1 for "*". Malformed lines are skipped.
std::map<int32_t, uint32_t> parse(const QByteArray& text);

// The rights of the user on the local folder.
uint32_t of(const DevStore& store, int32_t userId, const QString& localFolder);

// Whether the user holds every bit of `needed` (with 0: any right, which allows reading).
bool allows(const DevStore& store, int32_t userId, const QString& localFolder, uint32_t needed);

// Writes the folder's grants (replacing the file).
bool write(const QString& localFolder, const std::map<int32_t, uint32_t>& grants);

}  // namespace DevArchiveRights
