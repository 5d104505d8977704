#pragma once
// Where the rows of one list load come from: the archive's server path, its show name, the record
// type of its records, and the session that reads and writes them. One descriptor serves every row
// of a load and never changes once rows share it.
#include "QVAPI/remote/SendRec.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

class CAccount;
class CArchiveTreeCtrlData;

// Archive paths name one folder whatever their letters' case.
inline bool SameArchivePath(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct CArchiveDescriptor
{
    static constexpr int32_t kItemType = 34;
    static constexpr int32_t kJobType = 9;
    // Rows of such a descriptor are never loaded from the server.
    static constexpr int32_t kNeverLoaded = -3;

    QString strArchivePath;  // empty for the job list
    int32_t saType = 0;
    QString strShowName{};
    QPointer<QObject> account{};  // the session; the process's own when not set

    static CArchiveDescriptor fromArchiveData(const CArchiveTreeCtrlData& data, int32_t type, CAccount* session = nullptr);

    // The session the calls go through; null when there is none.
    CAccount* session() const;

    // Blocking server calls, for any thread but the GUI thread's drawing.
    // The row information of the record at the position into a reply buffer; the number of records.
    uint16_t getShowRecInfo(uint32_t position, std::span<uint8_t, 2048> buffer, std::span<const uint32_t> fields) const;
    // The 430-byte record at the position, with the position in its record-number field.
    bool loadSendRec(TSendRec& record, int32_t position) const;
    bool setSendRec(int32_t position, TSendRec& record) const;
    // Whether the user holds every asked right on the archive (the job list grants all).
    bool checkAccess(uint32_t rights) const;
};
