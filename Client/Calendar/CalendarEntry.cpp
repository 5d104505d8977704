/*
 * Holds one appointment's record and answers questions about it from the record's kind, flag,
 * status and error bits. loadSendRec turns a record into view time after reading it, and
 * putSendRec turns the buffer back just before writing, so a buffer changes its time base on each
 * way. Both find the server record by archive path, type and position, the position being the
 * record number of the entry's own copy. Neither updates that copy; initEntry replaces it.
 */
#include "Client/Calendar/CalendarEntry.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "QVAPI/calendar/CalendarRanges.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kRecordType = 34;

}  // namespace

uint32_t ViewTimes::of(uint32_t serverTime)
{
    // A new time enters with a placeholder 0 that is overwritten at once; a known one skips the
    // conversion. The result passes through int64_t because casting a negative double straight to
    // an unsigned type is undefined.
    const auto [at, added] = m_known.try_emplace(serverTime, 0);
    if (added)
        at->second = uint32_t(int64_t(std::trunc(DateCustom::convertToLocal(double(serverTime)))));
    return at->second;
}

void ToViewTime(TSendRec& record)
{
    ViewTimes once;
    ToViewTime(record, once);
}

void ToViewTime(TSendRec& record, ViewTimes& times)
{
    record.setSendTime(times.of(record.SendTime()));
    record.setStopTime(times.of(record.StopTime()));
    // Runs after both conversions, since the day is cut in view time. The stop is derived from the
    // old start kept in `s`: start 93600 and stop 180000 become 86400 and 172800, still 86400
    // seconds apart.
    if (record.Flags() & SR_FLAG_ALL_DAY) {
        const uint32_t s = record.SendTime();
        const uint32_t d = CalendarDayOf(s);
        record.setSendTime(d);
        record.setStopTime(record.StopTime() - s + d);
    }
}

CCalendarEntry::CCalendarEntry(const TSendRec& record, int32_t archive, int32_t type, int32_t colour)
    : m_nCalendarType(type)
{
    initEntry(record, archive, colour);
}

void CCalendarEntry::initEntry(const TSendRec& record, int32_t archive, int32_t colour)
{
    m_SendRec = record;
    m_nArchive = archive;
    m_nSymColor = colour;
    // getText caches the private text here; left in place, it would show the previous record's
    // owner.
    m_strSubject.clear();
    if (!isRecurrence())
        m_exclusion.clear();
}

bool CCalendarEntry::exceedsDay() const
{
    // Signed arithmetic: a record stopping at 0 must not wrap to the end of time.
    const int64_t start = int32_t(m_SendRec.SendTime());
    // The last second counts, not the stop: 82800 to 86400 ends at 86399 and stays within its day,
    // while a stop of 86401 exceeds it.
    const int64_t last = int64_t(int32_t(m_SendRec.StopTime())) - 1;
    return start / kCalendarDay * kCalendarDay != last / kCalendarDay * kCalendarDay;
}

bool CCalendarEntry::checkExclusion(uint32_t serverTime) const
{
    return ExclusionsHold(m_exclusion, serverTime);
}

bool CCalendarEntry::isAppointment() const
{
    return kind() == SR_KIND_EMAIL && (m_SendRec.Flags() & SR_FLAG_CALENDAR);
}

bool CCalendarEntry::isLink() const
{
    return !(m_SendRec.Flags() & (SR_FLAG_CALENDAR | SR_FLAG_EXT_DOC_TYPE_10)) && kind() == SR_KIND_EXTENDED &&
           m_SendRec._ExtDocType() < 16;
}

bool CCalendarEntry::isDfml() const
{
    return kind() == SR_KIND_EMAIL && (m_SendRec.Flags() & (1u << 20));
}

bool CCalendarEntry::isDocument() const
{
    return kind() == SR_KIND_EMAIL && m_SendRec.ErrorNo() == 0x48;
}

// Error number 0x48 is not a failure: isDocument recognises documents by it, and isTrackingEntry
// leaves them out.
bool CCalendarEntry::isOK() const
{
    return m_SendRec.ErrorNo() == 0 || m_SendRec.ErrorNo() == 0x48;
}

bool CCalendarEntry::isTrackingEntry() const
{
    return (m_SendRec.Flags() & (1u << 25)) && !(m_SendRec.Status() & 0x0008) && m_SendRec.ErrorNo() != 0x48;
}

bool CCalendarEntry::isHidden() const
{
    return m_SendRec.Status() & 0x0800;
}

bool CCalendarEntry::isAllDayEvent() const
{
    return m_SendRec.Flags() & SR_FLAG_ALL_DAY;
}

// Both tests are needed: 0x30000000 recurs, 0x20000000 lacks the second bit and 0x10000000 is too
// small.
bool CCalendarEntry::isRecurrence() const
{
    const uint32_t rule = m_SendRec.ReminderBits();
    return rule >= 0x20000000u && (rule & 0x10000000u);
}

bool CCalendarEntry::isLinkedRecurrence() const
{
    return m_SendRec.FlagsEx() & (1u << 13);
}

bool CCalendarEntry::isPrivate() const
{
    return m_SendRec.ScheduleReminderOffset().Private();
}

bool CCalendarEntry::isPrivateDisplay(uint32_t userId) const
{
    return isPrivate() && m_SendRec.Creator() != userId && m_SendRec.Owner() != userId;
}

int CCalendarEntry::getFlagsIcon(bool advancedFlags) const
{
    const int icon = int8_t(m_SendRec.SymNumber());
    // 0 stands for no icon; drawing code skips it.
    return icon > 26 && !advancedFlags ? 0 : icon;
}

QString CCalendarEntry::getText(uint32_t key, const CalendarEntryContext& context)
{
    if (key != 1)
        return QString();
    if (isPrivateDisplay(context.userId)) {
        // The owner's name is looked up once and then kept until initEntry clears the text; an
        // ordinary subject is read from the record on each call.
        if (m_strSubject.isEmpty()) {
            m_strSubject = StringCustom::newWithResourceKey(QStringLiteral("IDS_CAL_PRIVATE"));
            const QString owner = context.ownerName ? context.ownerName(m_SendRec.Owner()) : QString();
            m_strSubject += QStringLiteral(" (%1)").arg(owner);
        }
        return m_strSubject;
    }
    // The walk runs on a copy whose last two bytes are zero, so it ends inside the area and the
    // entry's own record stays as it was read.
    std::array<uint8_t, TSendRec::kTextSize> area{};
    std::memcpy(area.data(), m_SendRec.Text(), area.size());
    const char* subject = _getstrbyid(area.data(), area.size(), SR_TAG_SUBJECT);
    if (!subject || !*subject)
        return QString();
    return CreateStringFromDOSLatin(subject).value_or(QString());
}

bool CCalendarEntry::loadSendRec(CAccount& account, TSendRec& buffer) const
{
    if (!account.records().getNewSysRecAbsolute(m_archivePath, kRecordType, int32_t(getPosition()), buffer.bytes(), TSendRec::kSize))
        return false;
    ToViewTime(buffer);
    return true;
}

void CCalendarEntry::convertSendRec(TSendRec& buffer)
{
    buffer.setSendTime(uint32_t(int64_t(std::trunc(DateCustom::convertFromLocal(double(buffer.SendTime()))))));
    buffer.setStopTime(uint32_t(int64_t(std::trunc(DateCustom::convertFromLocal(double(buffer.StopTime()))))));
}

// Leaves the buffer in server time, even when the write fails. Writing the same buffer again would
// shift its times twice, so it has to be loaded or converted anew first.
bool CCalendarEntry::putSendRec(CAccount& account, TSendRec& buffer) const
{
    convertSendRec(buffer);
    const int32_t position = int32_t(getPosition());
    if (account.records().setSysRecAbsolute(m_archivePath, kRecordType, position, buffer.bytes(), TSendRec::kSize) != 1)
        return false;
    // Comes after the write, so a record the server refused sends no invitations.
    if (buffer.Invite().InvOriginal())
        RegenerateEntry(account.getApiAccount(), m_archivePath, position, false, 0);
    return true;
}

// Changes the server's record only; isHidden and the other status tests go on answering from the
// entry's own copy.
bool CCalendarEntry::setSysStatus(CAccount& account, uint32_t andMask, uint32_t orMask) const
{
    return account.records().setSysStatus(m_archivePath, kRecordType, int32_t(getPosition()), andMask, orMask) != 0;
}

int CCalendarEntry::compare(const CCalendarEntry& other) const
{
    // Signed, so that starts before 1970 sort first. On equal starts record 7 comes before record
    // 5, the reverse of the day view's order.
    const int64_t a = int32_t(m_SendRec.SendTime()), b = int32_t(other.m_SendRec.SendTime());
    if (a != b)
        return a < b ? -1 : 1;
    const uint32_t mine = m_SendRec.recno(), theirs = other.m_SendRec.recno();
    return mine == theirs ? 0 : (theirs < mine ? -1 : 1);
}
