// The session's wrappers of folder-entry, record-number, system-record and directory calls: which
// call, with which constants, and what is done with the answer.
#include "Client/AccountRecords.h"

#include "Client/AccountFiles.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ServerTime.h"

namespace {

// Reads, writes and lists folder and system records for the session. Lists of record numbers go
// through CollectRecordNumbers, which repeats a call on one request block until enough numbers
// have come. Single records are read by position, and for three record types that position is then
// written into the record, so that it tells where it came from. Names go out as DOS Latin 1 for
// the entry lookup, as Mac Roman for the display lines and as UTF-8 for Directory; in the first
// two, a name that cannot be encoded ends the call before the server is asked.
constexpr size_t kRecnoOffset = 16;
// Bit 23, just below the top byte that createShortcutArchive fills with the symbol, so the two
// cannot overlap.
constexpr uint32_t kShortcutFlag = 0x800000;

std::optional<QByteArray> dosLatin(const QString& text) { return CodePages::encode(CodePages::CodePage::DOSLatin1, text); }

// Record types whose reads carry their position in the record-number field.
bool stampsPosition(uint32_t type)
{
    return type == CAccount::kJobType || type == CAccount::kItemType || type == CAccount::kEntryType;
}

void stampPosition(uint8_t* buffer, uint32_t size, int32_t position)
{
    // Four bytes at offset 16 need a buffer of at least 20; a shorter partial read is left as it
    // came.
    if (buffer && size >= kRecnoOffset + 4)
        wire::put32(buffer, kRecnoOffset, uint32_t(position));
}

}  // namespace

// The loop never changes the request itself, so fetch must move it on from call to call and keep
// its total up to date.
uint32_t CollectRecordNumbers(const RecordNumberFetch& fetch, TExtGetRecNos& request, CUIntArray& out, uint32_t maxEntries)
{
    uint32_t answered = 0;
    std::array<uint32_t, CAccount::kRecNosPerCall> numbers{};
    while (maxEntries > 0) {
        // Limited to the array's length, so the loop below cannot read past the end of numbers.
        const uint16_t n = std::min<uint16_t>(fetch(request, numbers), CAccount::kRecNosPerCall);
        // A call that answers nothing ends the loop even when the total says more should come.
        if (n == 0)
            break;
        for (uint16_t i = 0; i < n; ++i) {
            // An entry of -1 is no record: it does not use up maxEntries, but it does count
            // towards answered.
            if (int32_t(numbers[i]) == -1)
                continue;
            out.addObject(numbers[i]);
            // Leaves only the inner loop; the outer one then ends because maxEntries is 0.
            if (--maxEntries == 0)
                break;
        }
        answered += n;
        // The total is compared with all entries received, skipped ones included. With a total of
        // 5 and an answer of 5 entries, two of them -1, out gains three numbers and no second call
        // is made.
        if (answered >= request.total())
            break;
    }
    // Numbers that were in out before the call are counted too, so pass an empty array to learn
    // how many were fetched.
    return out.count();
}

int32_t AccountRecords::getArchiveEntryIndex(const QString& path, TSendRec* record)
{
    const std::optional<QByteArray> bytes = dosLatin(path);
    if (!bytes)
        return -1;
    // A copy that can be written to, because the call uses one array both ways: the name goes in
    // and the entry's record comes back.
    QByteArray data = *bytes;
    const std::optional<int32_t> index = SLDirectory(m_account.getApiHandle().get(), 3, data, 0, 1);
    if (!index || *index < 0)
        return -1;
    // A shorter answer leaves the caller's record untouched, although the index is still returned.
    if (record && size_t(data.size()) >= TSendRec::kSize)
        std::memcpy(record->bytes(), data.constData(), TSendRec::kSize);
    return *index;
}

bool AccountRecords::getArchiveRecord(const QString& path, int32_t position, TSendRec* record)
{
    if (!record)
        return false;
    // The position alone picks the record; the result is not compared with the name in the path.
    // Being of kEntryType, the record also gets its position written in.
    return getNewSysRecAbsolute(StringCustom::justPathName(path), CAccount::kEntryType, position, record->bytes(),
                                uint32_t(TSendRec::kSize));
}

int32_t AccountRecords::getArchiveEntryIndexNew(const QString& path, int32_t position, tag_SLArcDirInfo* info, uint32_t size)
{
    return SLGetArchiveDirInfo(m_account.getApiHandle().get(), path, position, info, size);
}

uint32_t AccountRecords::getArchiveRecNos(const QString& path, CUIntArray& recNos, uint32_t type)
{
    // Sets no limit in practice: the start is 0, and both the number of entries and the end time
    // are the largest 32-bit value.
    return getArchiveDatRecNos(path, recNos, CAccount::kAllEntriesFilter, 0, 0xFFFFFFFF, type, 0, 0xFFFFFFFF);
}

uint32_t AccountRecords::getArchiveDatRecNos(const QString& path, CUIntArray& recNos, uint32_t flags, int32_t start,
                                             uint32_t maxEntries, uint32_t type, uint32_t fromTime, uint32_t toTime)
{
    TExtGetRecNos request;
    request.setPosition(uint32_t(start));
    // The words at 12, 16 and 20 take the start time, the end time and the filter; getLastUnread
    // fills the last two in the same places.
    request.setWord(12, fromTime);
    request.setWord(16, toTime);
    request.setWord(20, flags);
    return CollectRecordNumbers(
        [&](TExtGetRecNos& r, std::array<uint32_t, CAccount::kRecNosPerCall>& numbers) { return getRecNosEx(path, r, type, numbers); },
        request, recNos, maxEntries);
}

uint16_t AccountRecords::getRecNosEx(const std::optional<QString>& path, TExtGetRecNos& request, uint32_t type,
                                     std::array<uint32_t, CAccount::kRecNosPerCall>& numbers)
{
    return SLGetRecNosEx(m_account.getApiHandle().get(), path, type, numbers.data(), &request, CAccount::kRecNosPerCall);
}

int32_t AccountRecords::getLastUnread(const QString& path)
{
    TExtGetRecNos request;
    request.setWord(16, 0xFFFFFFFF);
    request.setWord(20, CAccount::kUnreadFilter);
    CUIntArray first;
    // With a limit of one, the loop ends at the first number that is not -1, so the result rests
    // on the order in which the server lists unread items.
    CollectRecordNumbers(
        [&](TExtGetRecNos& r, std::array<uint32_t, CAccount::kRecNosPerCall>& numbers) { return getRecNosEx(path, r, CAccount::kItemType, numbers); },
        request, first, 1);
    return first.count() ? int32_t(first.objectAtIndex(0)) : -1;
}

uint16_t AccountRecords::getShowRecInfo(std::span<uint8_t, kShowRecInfoBufferSize> out, const QString& path, uint32_t type,
                                        const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                                        uint32_t flags)
{
    // The job list's records are named by the empty path.
    if (path.isEmpty() && type != CAccount::kJobType)
        return 0;
    const std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::MacOSRoman, path);
    std::array<uint8_t, kShowRecRequestSize> request{};
    const size_t length = bytes ? BuildShowRecRequest(request, *bytes, positions, pCount, lineInfo, lCount, true) : 0;
    // A length of 0 means that the path could not be encoded or that no request was built; the
    // caller sees the same 0 as for an empty answer.
    if (length == 0)
        return 0;
    // The call needs places for these two answers, but they are not passed on.
    int32_t position = 0;
    int32_t status = 0;
    // Bit 0x02 is set in every request: flags of 0x01 go out as 0x03.
    return SLGetShowRecInfoEx(m_account.getApiHandle().get(), type, request.data(), uint32_t(length), out, flags | 0x02, &position,
                              &status);
}

bool AccountRecords::getNewSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* buffer, uint32_t size)
{
    // Job records are read without a path, so the path given is ignored for them.
    if (type == CAccount::kJobType)
        return getSystemRecord(type, position, buffer, size);
    const auto account = m_account.getApiAccount();
    if (!account || !account->getNewSysRecAbsolute(path, type, position, buffer, size))
        return false;
    // Must follow the read, which fills the buffer and would overwrite a position written earlier.
    if (stampsPosition(type))
        stampPosition(buffer, size, position);
    return true;
}

bool AccountRecords::getSystemRecord(uint32_t type, int32_t position, uint8_t* buffer, uint32_t size)
{
    // A null buffer fails here without a server call.
    if (!buffer || SLGetNewSysPartRecEx(m_account.getApiHandle().get(), type, SYSREC_NO_PATH, uint32_t(position), 0, buffer, size) < 0)
        return false;
    if (stampsPosition(type))
        stampPosition(buffer, size, position);
    return true;
}

bool AccountRecords::getJobRec(int32_t position, uint8_t* buffer, uint32_t size)
{
    if (!buffer || SLGetNewSysPartRecEx(m_account.getApiHandle().get(), CAccount::kJobType, SYSREC_NO_PATH, uint32_t(position), 0, buffer, size) < 0)
        return false;
    // Needs no test of the type, since job records are among those that carry their position.
    stampPosition(buffer, size, position);
    return true;
}

void AccountRecords::deleteSystemRecord(uint32_t type, int32_t position)
{
    SLDeleteSysRec(m_account.getApiHandle().get(), type, uint32_t(position));
}

int32_t AccountRecords::setSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* record, uint32_t size)
{
    if (!record)
        return 0;
    // Puts the current time into the caller's own buffer, which is why the record is not const.
    // Only item records of full size get it; a shorter piece is sent unchanged.
    if (type == CAccount::kItemType && size >= TSendRec::kSize)
        wire::put32(record, 376, uint32_t(fltime()));
    return SLSetSysRecAbsolute(m_account.getApiHandle().get(), type, uint32_t(position), record, path, size);
}

uint16_t AccountRecords::setSysStatus(const QString& path, uint32_t type, int32_t position, uint32_t andMask, uint32_t orMask)
{
    return SLSetSysStatusEx(m_account.getApiHandle().get(), type, path, uint32_t(position), andMask, orMask);
}

uint32_t AccountRecords::setSysBits(uint32_t type, const QString& path, int32_t number, uint32_t ident, uint32_t andFlags,
                                    uint32_t orFlags)
{
    return SLSetSysBits(m_account.getApiHandle().get(), type, path, number, ident, andFlags, orFlags);
}

std::optional<int32_t> AccountRecords::sendTaskCommand(const TSendRec* record, uint32_t position, uint32_t flags)
{
    // Without a record, a block of zeros of the same size is sent, so the data always has the full
    // record length. The call works on a copy, and whatever it writes there is dropped.
    QByteArray data = record ? QByteArray(reinterpret_cast<const char*>(record->bytes()), qsizetype(TSendRec::kSize))
                             : QByteArray(qsizetype(TSendRec::kSize), '\0');
    return SLDirectory(m_account.getApiHandle().get(), CAccount::kTaskCommand, data, position, flags);
}

std::optional<int32_t> AccountRecords::Directory(uint32_t command, const QString& name, uint32_t position, uint32_t flags)
{
    // Only the number is returned; unlike in getArchiveEntryIndex, data that comes back in the
    // array is not used.
    QByteArray data = name.toUtf8();
    return SLDirectory(m_account.getApiHandle().get(), command, data, position, flags);
}

int32_t AccountRecords::createArchive(const QString& parent, const QString& name, int32_t position, uint32_t flags)
{
    return SLCreateArchive(m_account.getApiHandle().get(), parent, name, position, flags);
}

int32_t AccountRecords::createShortcutArchive(const QString& parent, int32_t position, const QString& linkPath,
                                              const QString& linkName, uint32_t symbol)
{
    // Name and target travel in one string, as in "Sales|F/1". Symbol 5 gives the flags
    // 0x05800000; bits of the symbol above the lowest eight are shifted out, so 0x105 gives the
    // same.
    return createArchive(parent, linkName + QLatin1Char('|') + linkPath, position, (symbol << 24) | kShortcutFlag);
}

bool AccountRecords::moveToTrashCan(int32_t position, const QString& folder, uint32_t type)
{
    const QString trash = m_account.specialArchive(SpecialArchive::Trash);
    // Jobs are moved from the path "." and the folder given is ignored; every other type is moved
    // as kItemType, whatever was passed.
    if (type == CAccount::kJobType)
        return m_account.files().moveSREntry(CAccount::kJobType, QStringLiteral("."), uint32_t(position), trash, CAccount::kTrashMoveFlags) != 0;
    return m_account.files().moveSREntry(CAccount::kItemType, folder, uint32_t(position), trash, CAccount::kTrashMoveFlags) != 0;
}
