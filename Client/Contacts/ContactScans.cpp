// The contact engine's scans: the rescan of the address folders whose "archive.dat" changed, the
// loading of a folder's entries with their pictures, and the reload of the server's users.
#include "Client/Contacts/ContactEngine.h"
#include "Client/Contacts/ContactLines.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFile.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <array>
#include <set>

namespace {

constexpr uint32_t kItemType = 34;
constexpr uint32_t kUserListType = 35;
constexpr uint32_t kRightsMask = 0x2000000;
constexpr uint32_t kReadRight = 0x40;
constexpr uint32_t kRecNosAll = 0xFFFFFFFF;      // the query record's word at offset 16
constexpr uint32_t kRecNosFlags = 0x08038FFB;    // the query record's word at offset 20
constexpr uint32_t kUserListFlags = 0x11;
constexpr int32_t kLastUserPage = 0x02;
constexpr size_t kLinesOffset = 64;
constexpr size_t kDataSizeOffset = 62;
constexpr int32_t kPictureKind = 1;
constexpr int32_t kMaxAttachments = 256;

void fillLineInfo(CUIntArray& info, const uint32_t* codes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        info.addObject(codes[i]);
}

// The lines of a reply: from byte 64 up to the data the reply brought.
std::pair<const uint8_t*, const uint8_t*> linesOf(const std::array<uint8_t, kShowRecInfoBufferSize>& reply)
{
    // The length is stored with its low byte first: 0x10 and 0x01 mean 0x0110, or 272 bytes. It is
    // cut to what the buffer holds after the header, so that the decoders get an end pointer
    // inside the reply.
    const size_t claimed = size_t(reply[kDataSizeOffset]) | size_t(reply[kDataSizeOffset + 1]) << 8;
    const uint8_t* begin = reply.data() + kLinesOffset;
    return {begin, begin + std::min(claimed, reply.size() - kLinesOffset)};
}

// The modification time of the folder's "archive.dat"; 0 when it cannot be read.
int32_t archiveTime(CApiHandle* handle, const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    tag_WINSTAT32 status;
    if (!handle || SLFileStat(handle, path + QStringLiteral("archive.dat"), &status) == -1)
        return 0;
    return status.modificationTime();
}

// Gives the whole file or nothing. One read may bring fewer bytes than asked, so it goes on until
// the size is reached; an error or an early end returns a null array instead of a partial picture.
QByteArray readWhole(CApiFile& file, int64_t size)
{
    QByteArray bytes(qsizetype(size), '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const int32_t n = file.read(bytes.data() + got, int32_t(bytes.size() - got));
        if (n <= 0)
            return QByteArray();
        got += n;
    }
    return bytes;
}

}  // namespace

// Visits the folders in turn, reloads those whose mark is out of date and stores the new mark
// after each. A stop request or an error ends the scan with false, but folders already finished
// keep their marks and need no second load.
bool ContactEngineRun::processArchives()
{
    std::vector<CApiContactManagerArchive> folders;
    {
        // The scan works on a copy, so the lock is not held during the slow server requests.
        std::lock_guard lk(m_archivesLock);
        folders = m_ContactArchives;
    }
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = acc ? acc->getApiHandle().get() : nullptr;
    for (const CApiContactManagerArchive& folder : folders) {
        if (m_wake.stopRequested())
            return false;
        int64_t mark = 0;
        if (folder.m_IsSQL) {
            // An SQL folder is judged by the clock instead of a file time: it is due when its mark
            // is 0 or at least a day old.
            if (folder.m_LastChanged != 0 && now() - folder.m_LastChanged < ContactStore::kDay)
                continue;
            mark = now();
            if (!processArchiveSQL(folder))
                return false;
        } else {
            const int32_t time = archiveTime(handle, folder.m_strFolder);
            // A time of 0 means that the file could not be read. The folder's entries are removed
            // and its mark becomes 0, so it is loaded in full once the file can be read again.
            if (time == 0) {
                try {
                    m_store.deleteEntries(folder.m_ID);
                } catch (const SQLite3Exception&) {
                    return false;
                }
            } else if (folder.m_LastChanged != 0 && time <= folder.m_LastChanged) {
                // An equal time counts as unchanged: with a mark of 1000, a file time of 1000 is
                // skipped and 1001 is loaded. A mark of 0 forces the load.
                continue;
            } else {
                // The mark is the time read before the load. A change made while the load runs
                // gives the file a later time and is picked up by the next scan.
                mark = time;
                if (!processArchive(folder))
                    return false;
            }
        }
        // Set before the mark is written, because the entries have changed even if storing the
        // mark fails.
        m_indexDirty = true;
        try {
            m_store.setFolderMark(folder.m_ID, mark);
        } catch (const SQLite3Exception&) {
            return false;
        }
        {
            // The shared list may have changed since it was copied, so the record is searched by
            // ID. A folder removed meanwhile simply matches nothing.
            std::lock_guard lk(m_archivesLock);
            for (auto& record : m_ContactArchives)
                if (record.m_ID == folder.m_ID)
                    record.m_LastChanged = int32_t(mark);
        }
        // Requests that came meanwhile are answered between two folders.
        if (m_wake.take(ContactWake::Jobs))
            dispatchJobs();
    }
    return true;
}

bool ContactEngineRun::processArchiveSQL(const CApiContactManagerArchive&)
{
    return true;
}

// Replaces a folder's entries in one transaction: the old rows are deleted and the new ones added
// page by page. A failed page, a stop request or a database exception rolls back, which brings the
// old entries back.
bool ContactEngineRun::processArchive(const CApiContactManagerArchive& folder)
{
    const std::shared_ptr<CApiAccount> account = this->account();
    CApiHandle* handle = account ? account->getApiHandle().get() : nullptr;
    if (!handle)
        return false;
    try {
        m_store.begin();
        m_store.deleteEntries(folder.m_ID);
        // Without the read right the deletion is committed and counts as success, so entries the
        // user may no longer read disappear from the store.
        if (!(QVGetEffectiveRights(handle, folder.m_strFolder, kRightsMask) & kReadRight)) {
            m_store.commit();
            return true;
        }
        // The same query record goes into each request for a page, and its total tells when the
        // listing is complete. It must not be made anew inside the loop.
        TExtGetRecNos query;
        query.setWord(16, kRecNosAll);
        query.setWord(20, kRecNosFlags);
        std::array<uint32_t, kRecordBatch> numbers{};
        uint16_t count = SLGetRecNosEx(handle, folder.m_strFolder, kItemType, numbers.data(), &query, kRecordBatch);
        // Counts the numbers the server returned, including those left out of the batch. If pages
        // of 50, 50 and 20 come from a total of 120, it reaches 120 and the loop ends without
        // asking for an empty page.
        uint32_t running = count;
        while (count > 0) {
            std::vector<uint32_t> batch;
            for (uint16_t i = 0; i < count && i < kRecordBatch; ++i)
                if (numbers[i] != kRecNosAll)
                    batch.push_back(numbers[i]);
            if (!loadRecords(batch, folder)) {
                m_store.rollback();
                return false;
            }
            if (m_config.progressHook)
                m_config.progressHook(ContactProgress{folder.m_strFolder, int32_t(running), int32_t(query.total())});
            // A stop is noticed after each page. The partial load is rolled back, so a half-filled
            // folder is not stored.
            if (m_wake.stopRequested()) {
                m_store.rollback();
                return false;
            }
            if (running >= query.total())
                break;
            count = SLGetRecNosEx(handle, folder.m_strFolder, kItemType, numbers.data(), &query, kRecordBatch);
            running += count;
        }
        m_store.commit();
        return true;
    } catch (const SQLite3Exception&) {
        m_store.rollback();
        return false;
    }
}

// Fetches the details of the given records in groups and stores the entries inside the transaction
// the caller opened. The server may answer fewer lines than asked: if it returns 6 of 10, the next
// group starts at the seventh record.
bool ContactEngineRun::loadRecords(const std::vector<uint32_t>& numbers, const CApiContactManagerArchive& folder)
{
    const std::shared_ptr<CApiAccount> account = this->account();
    if (!account)
        return false;
    CUIntArray info;
    fillLineInfo(info, kContactEntryLineInfo.data(), kContactEntryLineInfo.size());
    size_t start = 0;
    while (start < numbers.size()) {
        const uint32_t group = uint32_t(std::min<size_t>(kLineGroup, numbers.size() - start));
        std::array<uint8_t, kShowRecInfoBufferSize> reply{};
        int32_t next = 0;
        int32_t status = 0;
        const uint16_t lines = account->getShowRecInfo(reply, folder.m_strFolder, kItemType, numbers.data() + start, group,
                                                       info, info.count(), 0, &next, &status);
        // A group the server answers nothing for would be asked again for ever: the load fails.
        if (lines == 0)
            return false;
        // Limited to the group's size, so numbers[start + i] stays inside the list even if the
        // server reports more lines.
        const uint32_t taken = std::min<uint32_t>({lines, kLineGroup, group});
        auto [cursor, end] = linesOf(reply);
        for (uint32_t i = 0; i < taken && cursor; ++i) {
            ContactEntryLine line;
            // The decoder returns the start of the next line, or null when it cannot go on, which
            // also ends the loop. A line without an address is skipped but still uses up its
            // index, so the later lines keep their own record numbers.
            cursor = DecodeContactEntryLine(kContactEntryLineInfo.data(), kContactEntryLineInfo.size(), cursor, end, line);
            if (!cursor || !line.hasAddress())
                continue;
            const QByteArray picture = line.filePath.isEmpty() ? QByteArray() : readPicture(line.filePath);
            m_store.insertEntry(line, int32_t(numbers[start + i]), folder.m_ID, folder.m_Priority, folder.m_IsActive,
                                picture);
        }
        start += taken;
    }
    return true;
}

// Goes through the attachment headers in the entry's ".$00" file up to the first picture and reads
// that attachment's side file. The search ends there even if the side file cannot be opened or is
// too large; the result is then a null array.
QByteArray ContactEngineRun::readPicture(const QString& filePath)
{
    const std::shared_ptr<CApiAccount> account = this->account();
    CApiFile list(account);
    if (!list.open(filePath + QStringLiteral(".$00"), APIFILE_BINARY, APIFILE_SH_DENYNO))
        return QByteArray();
    QByteArray picture;
    // The number counts headers of other kinds too, because the side file's name is made from the
    // position in the list. A picture in third place is looked for under number 3.
    for (int32_t number = 1; number <= kMaxAttachments; ++number) {
        TBinFileHdr entry;
        if (list.read(entry.bytes(), int32_t(TBinFileHdr::kSize)) != int32_t(TBinFileHdr::kSize))
            break;
        QString name;
        ConvertDOSLatinUTF8(entry.FileName().constData(), name);
        if (CheckFileType(name, kPictureKind) != kPictureKind)
            continue;
        CApiFile side(account);
        if (side.open(BinFileSidePath(filePath, number), APIFILE_BINARY, APIFILE_SH_DENYNO)) {
            const int64_t size = side.length64();
            if (size >= 0 && size < kMaxPicture)
                picture = readWhole(side, size);
            side.close();
        }
        break;
    }
    list.close();
    return picture;
}

// Replaces the stored server users, at most once a day, in one transaction. An exception from the
// database rolls back and leaves the former users in place.
bool ContactEngineRun::processLocalUsers()
{
    const std::shared_ptr<CApiAccount> account = this->account();
    if (!account)
        return false;
    try {
        const int64_t started = now();
        // Resetting the stored time to 0, as the store's resetMarks does, makes the next call load
        // the users again.
        if (started - m_store.lastUsers() < ContactStore::kDay)
            return true;
        m_store.begin();
        m_store.deleteUsers();
        CUIntArray info;
        fillLineInfo(info, kContactUserLineInfo.data(), kContactUserLineInfo.size());
        // Remembers the positions already requested. If the server points back to an earlier one,
        // as in 0, 40, 0, the second insert of 0 fails and the loop ends instead of running for
        // ever.
        std::set<int32_t> asked;
        int32_t position = 0;
        while (asked.insert(position).second) {
            std::array<uint8_t, kShowRecInfoBufferSize> reply{};
            const uint32_t positions[1] = {uint32_t(position)};
            int32_t next = 0;
            int32_t status = 0;
            const uint16_t users = account->getShowRecInfo(reply, QStringLiteral(""), kUserListType, positions, 1, info,
                                                           info.count(), kUserListFlags, &next, &status);
            if (users == 0)
                break;
            auto [cursor, end] = linesOf(reply);
            for (uint16_t i = 0; i < users && cursor; ++i) {
                ContactUserLine user;
                cursor = DecodeContactUserLine(kContactUserLineInfo.data(), kContactUserLineInfo.size(), cursor, end, user);
                if (!cursor || user.display.isEmpty() || user.mails.isEmpty())
                    continue;
                // The address table has three mail columns, so further addresses are cut off;
                // initials are limited to three as well.
                m_store.insertUser(user.display, user.mails.mid(0, 3), user.initials.mid(0, 3));
            }
            if (next == 0 || (status & kLastUserPage))
                break;
            position = next;
        }
        // The start time is stored in the same transaction as the users. After a rollback the old
        // time is back too, and the next call tries again.
        m_store.setLastUsers(started);
        m_store.commit();
        m_indexDirty = true;
        return true;
    } catch (const SQLite3Exception&) {
        m_store.rollback();
        return false;
    }
}
