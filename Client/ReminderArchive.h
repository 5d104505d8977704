#pragma once
// One folder the reminder worker watches, with its unread counters, and what the worker hands on: the
// count of a folder (the parameter of internal message 17) and the announcement of a new item.
// A folder is read and changed by the worker's thread only.
#include "QVAPI/remote/SendRec.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>

class CAccount;

// The parameter of internal message 17: a folder's unread count.
struct CReminderNotification
{
    static constexpr uint32_t kCodeUnreadCount = 1;
    uint32_t dwCode = kCodeUnreadCount;
    QString strArchive;
    int32_t unread = 0;
};
Q_DECLARE_METATYPE(std::shared_ptr<CReminderNotification>)

// A new item found in a folder.
struct CReminderInfoObject
{
    TSendRec sendRec;
    QString strShowName, strArchive, strShowNameShort;
    int32_t unread = 0;
    int32_t totalUnread = 0;
};

class CReminderArchive
{
public:
    enum : int32_t {
        StateNotWatched = 0x1,  // listed, but neither registered, scanned, counted nor announced
        StateOutBox = 0x4,      // counted as an out-box: counts from server events are ignored
    };
    // Filters of the unread scan, the out-box's first.
    static constexpr uint32_t kUnreadFilter = 0x301DB;
    static constexpr uint32_t kOutBoxUnreadFilter = 0x301DD;
    // The scan needs this right among the user's effective rights on the folder.
    static constexpr uint32_t kRightsMask = 0x2000000;
    static constexpr uint32_t kReadRight = 0x40;

    int32_t m_dwState = 0;
    QString mStrArchive;
    QString mStrShowName, mStrShowNameShort;
    int32_t mCurrentUnread = 0;
    int32_t mUnreadBefore = 0;
    int32_t mLastUnreadSR = -1;
    int32_t mLastNotifiedSR = -1;
    int32_t mHighestUnreadSR = -1;
    bool mDirty = false;
    std::shared_ptr<CReminderInfoObject> mLastInfo;

    bool isWatched() const { return !(m_dwState & StateNotWatched); }
    // Stores the path; the session's out-box is marked as such.
    void setArchive(const QString& path, const CAccount& session);
    // Counts the unread items anew (only with the read right on the folder). False when nothing was
    // counted.
    bool scan(CAccount& session);
    // A server event for the folder arrived.
    void handleNotification(CAccount& session, int32_t code);
    // A count the server sent; ignored by an out-box.
    void setUnreadCount(int32_t count);
    // The count as message 17 when it changed since the count before it, or always when forced.
    void sendUnreadNotification(bool force) const;
    // The newest unread item when it was not announced yet; none otherwise.
    std::shared_ptr<CReminderInfoObject> getInfoObject(CAccount& session, int32_t totalUnread);
};
