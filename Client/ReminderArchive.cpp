#include "Client/ReminderArchive.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Common/Notification.h"
#include "QVAPI/foundation/Foundation.h"

namespace {

// Server events that reload the whole folder.
constexpr int32_t kEventReload = 1;
constexpr int32_t kEventReloadAll = 2;

}  // namespace

void CReminderArchive::setArchive(const QString& path, const CAccount& session)
{
    mStrArchive = path;
    if (session.isSpecialArchive(SpecialArchive::OutBox, path))
        m_dwState |= StateOutBox;
}

bool CReminderArchive::scan(CAccount& session)
{
    if (!(session.files().getEffectiveRights(mStrArchive, kRightsMask) & kReadRight))
        return false;
    CUIntArray unread;
    session.records().getArchiveDatRecNos(mStrArchive, unread, (m_dwState & StateOutBox) ? kOutBoxUnreadFilter : kUnreadFilter, 0,
                                0xFFFFFFFF, CAccount::kItemType);
    mUnreadBefore = mCurrentUnread;
    mCurrentUnread = int32_t(unread.count());
    mLastUnreadSR = unread.count() ? int32_t(unread.objectAtIndex(0)) : -1;
    mLastNotifiedSR = -1;
    mHighestUnreadSR = -1;
    mDirty = false;
    return true;
}

void CReminderArchive::handleNotification(CAccount& session, int32_t code)
{
    mDirty = true;
    mLastUnreadSR = -1;
    if (code == kEventReload || code == kEventReloadAll) {
        scan(session);
        sendUnreadNotification(false);
    }
}

void CReminderArchive::setUnreadCount(int32_t count)
{
    if (m_dwState & StateOutBox)
        return;
    mUnreadBefore = mCurrentUnread;
    mCurrentUnread = count;
    if (count == 0)
        mLastUnreadSR = -1;
}

void CReminderArchive::sendUnreadNotification(bool force) const
{
    if (!force && mCurrentUnread == mUnreadBefore)
        return;
    auto notification = std::make_shared<CReminderNotification>();
    notification->strArchive = mStrArchive;
    notification->unread = mCurrentUnread;
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReminderCount, QVariant::fromValue(notification));
}

std::shared_ptr<CReminderInfoObject> CReminderArchive::getInfoObject(CAccount& session, int32_t totalUnread)
{
    if (mCurrentUnread <= 0)
        return nullptr;
    if (mLastNotifiedSR != -1 && mLastUnreadSR == mLastNotifiedSR)
        return nullptr;
    if (mLastUnreadSR == -1) {
        mLastUnreadSR = session.records().getLastUnread(mStrArchive);
        if (mLastUnreadSR == -1)
            return nullptr;
    }
    if (mLastUnreadSR < mHighestUnreadSR || mLastUnreadSR == mLastNotifiedSR)
        return nullptr;
    mHighestUnreadSR = mLastUnreadSR;
    mLastNotifiedSR = mLastUnreadSR;
    auto info = std::make_shared<CReminderInfoObject>();
    // An item whose record cannot be read is not announced (its kind would be a guess); it counts as
    // announced all the same, so that it is not asked for again and again.
    if (!session.records().getNewSysRecAbsolute(mStrArchive, CAccount::kItemType, mLastUnreadSR, info->sendRec.b.data(),
                                      uint32_t(TSendRec::kSize)))
        return nullptr;
    info->unread = mCurrentUnread;
    info->totalUnread = totalUnread;
    info->strArchive = mStrArchive;
    info->strShowName = mStrShowName;
    info->strShowNameShort = mStrShowNameShort;
    mLastInfo = info;
    return info;
}
