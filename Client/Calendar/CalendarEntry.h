#pragma once
// One appointment as the calendar pane holds it: a private copy of the item's record (its times in
// view time), the calendar it came from, the exclusions of its series, a cached display text and
// the view's flag word.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// What the entry needs of the session to show a private entry of someone else.
struct CalendarEntryContext {
    uint32_t userId = 0;
    std::function<QString(uint32_t)> ownerName;  // display name of a user id
};

// View-state flag bits.
enum : uint32_t {
    CALENTRY_SELECTED = 0x1,
    CALENTRY_PRINTED = 0x2,
    CALENTRY_CUT_OUT = 0x100,
    CALENTRY_EDIT_ALLOWED = 0x4000,
    CALENTRY_EDIT_DENIED = 0x8000,
};

// Moves a record read from the server into view time: both times through `convertToLocal`, and an
// all-day record to the start of its day with its duration kept.
void ToViewTime(TSendRec& record);

// Server times to view times for the records of one load: each conversion asks the C library's time
// zone rules (a file status call each time), and the records of a day share most of their times, so
// each distinct time is converted once.
class ViewTimes
{
public:
    uint32_t of(uint32_t serverTime);

private:
    std::unordered_map<uint32_t, uint32_t> m_known;
};
void ToViewTime(TSendRec& record, ViewTimes& times);

class CAccount;

class CCalendarEntry
{
public:
    CCalendarEntry(const TSendRec& record, int32_t archive, int32_t type = 0, int32_t colour = 0);
    virtual ~CCalendarEntry() = default;

    // Re-seats the entry on another record; a record that does not recur drops its exclusions.
    void initEntry(const TSendRec& record, int32_t archive, int32_t colour = 0);
    // The series' exclusion pairs (server times), as read from the item.
    void setExclusions(std::vector<uint32_t> pairs) { m_exclusion = std::move(pairs); }
    const std::vector<uint32_t>& exclusions() const { return m_exclusion; }

    const TSendRec& getSendRec() const { return m_SendRec; }
    uint32_t getPosition() const { return m_SendRec.recno(); }
    int32_t archiveID() const { return m_nArchive; }
    int32_t getSymbolColor() const { return m_nSymColor; }
    void setSymbolColor(int32_t colour) { m_nSymColor = colour; }
    int32_t getEntryNumber() const { return m_nEntryNumber; }
    void setEntryNumber(int32_t number) { m_nEntryNumber = number; }
    int32_t getCalendarType() const { return m_nCalendarType; }
    uint32_t getFlags() const { return m_dwFlags; }
    void setFlag(uint32_t add, uint32_t remove = 0) { m_dwFlags = (m_dwFlags | add) & ~remove; }
    int32_t sendTime() const { return m_lSendTime; }
    int32_t stopTime() const { return m_lStopTime; }
    // The occurrence the entry shows (view time): of a series one of its dates, else the record's own.
    void setOccurrence(uint32_t start, uint32_t stop) { m_occurrence = {start, stop}; }
    uint32_t occurrenceStart() const { return m_occurrence ? m_occurrence->first : m_SendRec.SendTime(); }
    uint32_t occurrenceStop() const { return m_occurrence ? m_occurrence->second : m_SendRec.StopTime(); }
    uint32_t getStartTimeLong() const { return m_SendRec.SendTime(); }
    uint32_t getStopTimeLong() const { return m_SendRec.StopTime(); }

    // The start and the last second of the entry lie on different days.
    bool exceedsDay() const;
    // Whether a server time falls into an exclusion pair.
    bool checkExclusion(uint32_t serverTime) const;

    bool isAppointment() const;
    bool isEMail() const { return kind() == SR_KIND_EMAIL; }
    bool isDIrov() const { return kind() == SR_KIND_DIROV; }
    bool isSound() const { return kind() == SR_KIND_SOUND; }
    bool isAddress() const { return kind() == SR_KIND_ADDRESS; }
    bool isSMS() const { return kind() == SR_KIND_SMS; }
    bool isFax() const { return kind() == SR_KIND_FAX; }
    bool isLink() const;
    bool isDfml() const;
    bool isDocument() const;
    bool isOK() const;
    bool isTrackingEntry() const;
    bool isHidden() const;
    bool isAllDayEvent() const;
    bool isRecurrence() const;
    bool isLinkedRecurrence() const;
    bool isPrivate() const;
    bool isPrivateDisplay(uint32_t userId) const;
    bool isSharedEntry() const { return m_nArchive != 0; }

    unsigned getPriority() const { return m_SendRec.Priority(); }
    // The record's flag icon; numbers above 26 only with the advanced flags switched on.
    int getFlagsIcon(bool advancedFlags) const;

    // Key 1: the display text (the subject, or for someone else's private entry the private text
    // with the owner's name); keys 15 to 17: empty.
    QString getText(uint32_t key, const CalendarEntryContext& context);

    // The archive (server path) the entry's record lies in.
    void setArchivePath(const QString& path) { m_archivePath = path; }
    const QString& archivePath() const { return m_archivePath; }
    // Reads the entry's record as it is now on the server into `buffer`, in view time; the entry's
    // own copy is not changed. False when the read failed.
    bool loadSendRec(CAccount& account, TSendRec& buffer) const;
    // Converts the buffer's times back to server time (in place) and writes it at the entry's
    // position; a record that sends invitations (`InvOriginal`) then has them sent again. False
    // when the server did not take the record.
    bool putSendRec(CAccount& account, TSendRec& buffer) const;
    // Only the conversion of both times from view time back to server time.
    static void convertSendRec(TSendRec& buffer);
    // The record's status word on the server becomes (status & andMask) | orMask.
    bool setSysStatus(CAccount& account, uint32_t andMask, uint32_t orMask) const;

    // Sort order of the pane's plain lists: by start, the higher record number first.
    virtual int compare(const CCalendarEntry& other) const;

protected:
    unsigned kind() const { return m_SendRec.Kind(); }

    TSendRec m_SendRec;
    int32_t m_nArchive = 0;
    int32_t m_nSymColor = 0;
    int32_t m_nEntryNumber = 0;
    std::vector<uint32_t> m_exclusion;
    std::optional<std::pair<uint32_t, uint32_t>> m_occurrence;
    QString m_strSubject;
    int32_t m_nCalendarType = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_lSendTime = 0;
    int32_t m_lStopTime = 0;
    QString m_archivePath;
};
