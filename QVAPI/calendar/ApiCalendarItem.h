#pragma once
// An appointment: a mail item with the calendar fields of its send record (times on the server's wall
// clock, all-day, reminder, location, label, symbol), its attendee list (property 40), its exclusion
// list (property 303) and, once turned into one occurrence of a series, a snapshot of that series.
// It saves itself as an archive entry of item type 7 through the mail item's save machinery.
#include "QVAPI/items/ApiMailItem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>

class CApiAttendee;
class CApiAttendees;
class CDateArray;
class CCalendarItemOrig;
class CRecurrencePattern;
struct PropertyDescriptor;

// Mode bits of the item.
enum : uint32_t {
    CALFLAG_INVITE = 0x01,           // a save sends the meeting request
    CALFLAG_NO_UPDATE_MAIL = 0x02,   // no automatic update mail to the attendees
    CALFLAG_ANSWER = 0x04,           // the item's iCalendar text is a reply
    CALFLAG_OCCURRENCE = 0x08,       // one occurrence of a series, saved as a new exception item
    CALFLAG_RESET_EXCL_ONCE = 0x10,  // empty the exclusion list on the next save
    CALFLAG_RESET_EXCL = 0x20,       // empty the exclusion list on every save
};

// Notification types (getNotificationType).
enum : int32_t {
    CALNOTIFY_NONE = 0,
    CALNOTIFY_ACCEPTED = 1,
    CALNOTIFY_DECLINED = 2,
    CALNOTIFY_TENTATIVE = 3,
    CALNOTIFY_ORIGINAL = 4,
    CALNOTIFY_UPDATE = 5,
    CALNOTIFY_CANCEL = 6,
    CALNOTIFY_REQUEST = 7,
};

class CApiCalendarItem : public CApiMailItem
{
public:
    static constexpr int32_t kArchiveTypeCalendar = 105;
    static constexpr uint32_t kDirectoryOperation = 410;
    static constexpr uint32_t kSeriesLookup = 601;

    // initWithArchive:account: (and initWithParent:account:): item type 7, a zeroed record, record
    // number -1, no attendee list, no snapshot, the empty unique id.
    CApiCalendarItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiCalendarItem() override;

    int32_t getType() const override { return mMessageType; }
    // A meeting mail (request, update, cancellation or answer) carries the meeting's start at offset
    // 100; its own `SendTime` is when it was sent. The item's start is the meeting's.
    void initializeWithSendRec(const TSendRec& record, int32_t recordNo) override;

    // Record fields.
    bool getAllDayEvent() const;
    void setAllDayEvent(int32_t value);
    bool getAllDayEventNoWorkDay() const;
    void setAllDayEventNoWorkDay(int32_t value);
    bool getPrivate() const;
    void setPrivate(int32_t value);
    // Moves an older label (byte 44) into byte 111 first.
    int32_t getLabelIndex();
    void setLabelIndex(int32_t label);
    int32_t getSymbol() const;
    void setSymbol(int32_t symbol);
    // Minutes before the start, or -1 when no reminder is active.
    int32_t getReminder() const;
    void setReminder(int32_t minutes);
    int32_t getShowAs() const;
    void setShowAs(int32_t showAs);
    bool isRecurring() const;
    void clearRecurrence();
    void getLocation(QString& location) const;
    void setLocation(const QString& location);
    QDateTime getStartTime() const;
    void setStartTime(const QDateTime& date);
    QDateTime getStopTime() const;
    void setStopTime(const QDateTime& date);

    // A new rule view on the item's record (the caller owns it; it must not outlive the item).
    std::unique_ptr<CRecurrencePattern> copyRecurrencePattern();
    // The exclusion list, read from property 303 of a stored item whose FlagsEx bit 15 is set.
    std::shared_ptr<CDateArray> getExclusions();
    void removeExclusions(bool) {}
    // The attendee list, read from property 40 of a stored item on first use.
    std::shared_ptr<CApiAttendees> copyAttendees();

    const std::shared_ptr<CApiAttendees>& attendees() const { return mAttendees; }
    const std::shared_ptr<CDateArray>& dateArray() const { return mDateArray; }
    uint32_t calFlags() const { return mdwCalFlags; }
    void setCalFlags(uint32_t flags) { mdwCalFlags = flags; }
    const CCalendarItemOrig* itemOrigInfo() const { return mItemOrigInfo.get(); }
    const QString& strUniqueID() const { return mStrUniqueID; }
    std::array<int32_t, 2> trackingID() const { return mTrackingID; }

    int32_t getNotificationType() const;
    // 0, 1 when refused or unknown; `retValue` receives a result where the command has one.
    int32_t execCommand(int32_t command, const QVariant& var1, const QVariant& var2, QVariant* retValue);
    // Turns a loaded recurring item into its occurrence on the date's day: 0, or 1 (nothing changed).
    int32_t asOccurrence(const QDateTime& date);
    // The series of an exception item, or null.
    std::shared_ptr<CApiCalendarItem> copyOriginalSeries();

    int32_t invite(CApiArchive* archive);
    int32_t inviteOnBehalf(CApiArchive* archive, const std::shared_ptr<CApiAddress>& address);
    int32_t save(CApiArchive* archive, const std::shared_ptr<CApiAddress>& address)
    {
        return save(archive, address, false);
    }
    // 1 when a new item was written, 0 otherwise (also when a stored item was rewritten in place).
    int32_t save(CApiArchive* archive, const std::shared_ptr<CApiAddress>& address, bool forceCreateNew);
    using CApiMailItem::save;
    // The calendar command lines of an answer job. False when a write failed.
    bool writeCalendarJobData(CApiJobStream& job);

    static int32_t addressToUserId(const std::shared_ptr<CApiAddress>& address, const std::shared_ptr<CApiAccount>& account);
    static QString paramToUserAddress(const std::shared_ptr<CApiAddress>& address, QString& strAddress, QString& strDisplay);

    // The exclusion list (property 303) and the attendees (property 40) as far as they were loaded,
    // into the open property file. False when a write failed.
    bool writeCalendarProperties(PropertyDescriptor* property);

    // Invitations (Invitations.cpp).
    // One mail job per attendee with the appointment's record lines and its iCalendar text. Status
    // bit 0: cancellations; bit 1: each job carries the attendee's tracking id. A time names one
    // occurrence of a series (0: the whole appointment).
    void sendInvitation(const TSendRec& record, uint32_t status) { sendInvitation(record, status, 0); }
    void sendInvitation(const TSendRec& record, uint32_t status, int32_t timeExcl);
    void sendInvitationAttendee(const std::shared_ptr<CApiAttendee>&, const TSendRec&, uint32_t) {}
    // Answers a received request: 0 accept, 1 decline, 2 tentative; 3 tentative, 4 decline, 5 accept
    // from a changed meeting's notification. 0 done, 1 failure or no record, 10 no job.
    int32_t answer(int32_t type);
    // Every property the item keeps besides its body: tracking id, attendees, exclusions, series,
    // character set and the iCalendar text. False when a write failed.
    bool OnPreCloseProperty(PropertyDescriptor* property);
    const std::shared_ptr<CApiAttendees>& loadedAttendees() const { return mAttendees; }

private:
    // The folder of the record's file name (before the last backslash), Windows Latin.
    QByteArray recordFolder();
    // Directory operation 410 on the item's record; false when the server refused it.
    bool directoryOperation(uint32_t position, uint32_t flags, TSendRec* answer = nullptr,
                            const QByteArray& source = QByteArray());
    // The property file of the record (tag 3), made local.
    QString localItemPath();

    std::array<int32_t, 2> mTrackingID{};
    std::shared_ptr<CApiAttendees> mAttendees;
    uint32_t mdwCalFlags = 0;
    QString mStrUniqueID;
    std::shared_ptr<CDateArray> mDateArray;
    std::unique_ptr<CCalendarItemOrig> mItemOrigInfo;
};
