#pragma once
// The session's folder entries, record numbers, system records and directory commands: blocking
// server calls through the session's handle, any thread.
#include "Client/Account.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/remote/SendRec.h"

#include <array>
#include <functional>
#include <optional>
#include <span>

class CUIntArray;

// Collects record numbers call after call until the server's total is reached, a call answers no
// entries, or `maxEntries` numbers are collected; empty slots (-1) are skipped but count as answered.
using RecordNumberFetch = std::function<uint16_t(TExtGetRecNos& request, std::array<uint32_t, 40>& numbers)>;
uint32_t CollectRecordNumbers(const RecordNumberFetch& fetch, TExtGetRecNos& request, CUIntArray& out,
                              uint32_t maxEntries);

class AccountRecords
{
public:
    explicit AccountRecords(CAccount& account) : m_account(account) {}

    // ---- Folder entries and record numbers ----------------------------------------------------------

    // The folder's index in its parent, -1 when not found; copies its entry's record when given.
    int32_t getArchiveEntryIndex(const QString& path, TSendRec* record);
    bool getArchiveRecord(const QString& path, int32_t position, TSendRec* record);
    int32_t getArchiveEntryIndexNew(const QString& path, int32_t position, tag_SLArcDirInfo* info, uint32_t size);
    uint32_t getArchiveRecNos(const QString& path, CUIntArray& recNos, uint32_t type);
    uint32_t getArchiveDatRecNos(const QString& path, CUIntArray& recNos, uint32_t flags, int32_t start = 0,
                                 uint32_t maxEntries = 0x7FFFFFFF, uint32_t type = CAccount::kItemType,
                                 uint32_t fromTime = 0, uint32_t toTime = 0xFFFFFFFF);
    uint16_t getRecNosEx(const std::optional<QString>& path, TExtGetRecNos& request, uint32_t type,
                         std::array<uint32_t, CAccount::kRecNosPerCall>& numbers);
    // The first unread item's record number, -1 when none.
    int32_t getLastUnread(const QString& path);
    uint16_t getShowRecInfo(std::span<uint8_t, kShowRecInfoBufferSize> out, const QString& path, uint32_t type,
                            const uint32_t* positions, uint32_t pCount, CUIntArray& lineInfo, uint32_t lCount,
                            uint32_t flags = 2);

    // ---- System records ---------------------------------------------------------------------------------

    bool getNewSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* buffer, uint32_t size);
    bool getSystemRecord(uint32_t type, int32_t position, uint8_t* buffer, uint32_t size);
    bool getJobRec(int32_t position, uint8_t* buffer, uint32_t size);
    void deleteSystemRecord(uint32_t type, int32_t position);
    int32_t setSysRecAbsolute(const QString& path, uint32_t type, int32_t position, uint8_t* record, uint32_t size);
    uint16_t setSysStatus(const QString& path, uint32_t type, int32_t position, uint32_t andMask, uint32_t orMask);
    uint32_t setSysBits(uint32_t type, const QString& path, int32_t number, uint32_t ident, uint32_t andFlags,
                        uint32_t orFlags);
    std::optional<int32_t> sendTaskCommand(const TSendRec* record, uint32_t position, uint32_t flags);
    bool moveToTrashCan(int32_t position, const QString& folder, uint32_t type = CAccount::kItemType);

    // ---- Directory commands and folders -----------------------------------------------------------------

    std::optional<int32_t> Directory(uint32_t command, const QString& name, uint32_t position, uint32_t flags);
    int32_t createArchive(const QString& parent, const QString& name, int32_t position, uint32_t flags);
    int32_t createShortcutArchive(const QString& parent, int32_t position, const QString& linkPath,
                                  const QString& linkName, uint32_t symbol);

private:
    CAccount& m_account;
};
