// The appointment item: its record fields, attendees, exclusions, occurrences and its save.
#include "QVAPI/calendar/ApiCalendarItem.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/calendar/RecurrenceEngine.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"

#include <cmath>
#include <cstring>

namespace {

// Record type handed to SLSetSysRecAbsolute when save() writes the changed series record back.
constexpr uint32_t kItemRecordType = 34;
// Bit in the account user's trustee rights that lets addressToUserId accept an address that is not
// a CApiLocalAddress.
constexpr uint32_t kTrusteeOnBehalf = 0x10;
constexpr uint32_t kPropTrackingID = 305;
// Four-byte property in an item's text file. execCommand 5 and 9 read it; save() sets it on the
// series file while the notice about an excluded occurrence is sent.
constexpr uint32_t kPropOccurrenceDate = 306;
// Four-byte property from which copyOriginalSeries takes the series id once the in-memory snapshot
// of the series is gone.
constexpr uint32_t kPropSeriesID = 313;
constexpr uint32_t kFlagInviteOriginalSave = 0x2000000;
constexpr uint32_t kFlagsAllDayNoWorkDay = 1u << 27;
constexpr uint32_t kFlagsExAttendees = 1u << 22;
// Lies in the four-byte word at kReminderOffset, so copying or printing that word carries the
// private mark along with the reminder.
constexpr uint32_t kPrivateBit = 1u << 29;
constexpr int32_t kAllDayEnd = 86340;  // 23:59
constexpr int32_t kDay = 86400;
// Byte offsets into the raw record. A label may still sit at kOldLabelOffset; getLabelIndex moves
// it to kLabelOffset on first reading.
constexpr size_t kOldLabelOffset = 44;
constexpr size_t kLabelOffset = 111;
constexpr size_t kSymbolOffset = 425;
constexpr size_t kReminderOffset = 92;
constexpr size_t kRuleOffset = 403;
constexpr size_t kRuleControlOffset = 406;
constexpr size_t kEndValueOffset = 386;
constexpr size_t kMeetingStartOffset = 100;  // a meeting mail's start

// Reads one tagged string from the record's text area. The lookup runs on a copy, so the const
// record is untouched; text that can't be converted gives an empty string.
QString tagText(const TSendRec& record, uint8_t tag)
{
    TSendRec copy = record;
    return CreateStringFromDOSLatin(_getstrbyid(copy.Text(), TSendRec::kTextSize, tag)).value_or(QString());
}

void setTag(TSendRec& record, const QByteArray& bytes, int maxLength, uint8_t tag)
{
    _addstrbyid(record.Text(), TSendRec::kTextSize, bytes.constData(), maxLength, tag);
}

bool inviteOriginal(const TSendRec& record)
{
    return record.Invite().InvOriginal() != 0;
}

// The invite bits are changed in a local copy, so the copy has to be written back with setInvite
// or the change is lost.
void setInviteOriginal(TSendRec& record)
{
    TSRInviteRec invite = record.Invite();
    invite.setInvOriginal(1);
    record.setInvite(invite);
}

// Linear search by exact, case-sensitive name; null when the table has no such row, which putRow
// turns into a failure.
const TItemProperty* rowNamed(const char* name)
{
    for (const TItemProperty& row : ItemPropertyTable())
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

// Writes one row of the property table into the entry; false when the row failed.
bool putRow(CApiDocumentItem& entry, const char* name, const QString& text)
{
    const TItemProperty* row = rowNamed(name);
    if (!row)
        return false;
    QVariant value(text);
    return entry.invoke(row->identifier, ITEMPROP_PUT, value) == ITEM_DONE;
}

}  // namespace

// A new item starts with a record of its own but no record number. kNotStored makes getExclusions
// and copyAttendees start with empty lists instead of reading files, and makes save() create a new
// entry.
CApiCalendarItem::CApiCalendarItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMailItem(parent, account)
{
    mMessageType = ITEMTYPE_APPOINTMENT;
    ensureSendRec();
    setRecordNo(kNotStored);
}

CApiCalendarItem::~CApiCalendarItem() = default;

// For a received request or reply, a nonzero word at offset 100 replaces the send time, so
// getStartTime gives the start of the meeting rather than the time of the mail. Originals and
// records with 0 there keep their send time. The change is made in this item's record only.
void CApiCalendarItem::initializeWithSendRec(const TSendRec& record, int32_t recordNo)
{
    CApiMailItem::initializeWithSendRec(record, recordNo);
    TSendRec& own = ensureSendRec();
    const TSRInviteRec invite = own.Invite();
    const uint32_t meetingStart = wire::u32(own.bytes(), kMeetingStartOffset);
    if (!invite.InvOriginal() && (invite.InvRequest() || invite.InvReply()) && meetingStart != 0)
        own.setSendTime(meetingStart);
}

// ---------------------------------------------------------------------------------------------
// Record fields

bool CApiCalendarItem::getAllDayEvent() const
{
    return sendRec() && (sendRec()->Flags() & SR_FLAG_ALL_DAY);
}

// Only the low byte of the value counts: 1 and -1 switch the flag on, 0 and 256 switch it off.
void CApiCalendarItem::setAllDayEvent(int32_t value)
{
    TSendRec& r = ensureSendRec();
    r.setFlags((value & 0xFF) ? r.Flags() | SR_FLAG_ALL_DAY : r.Flags() & ~uint32_t(SR_FLAG_ALL_DAY));
}

bool CApiCalendarItem::getAllDayEventNoWorkDay() const
{
    return sendRec() && (sendRec()->Flags() & kFlagsAllDayNoWorkDay);
}

// Exactly 1 sets the flag; any other value, 2 included, clears it.
void CApiCalendarItem::setAllDayEventNoWorkDay(int32_t value)
{
    TSendRec& r = ensureSendRec();
    r.setFlags(value == 1 ? r.Flags() | kFlagsAllDayNoWorkDay : r.Flags() & ~kFlagsAllDayNoWorkDay);
}

bool CApiCalendarItem::getPrivate() const
{
    return sendRec() && sendRec()->ScheduleReminderOffset().Private();
}

// Exactly 1 marks the item private. The packed field is read, changed and written back whole so
// that reminder and show-as keep their values.
void CApiCalendarItem::setPrivate(int32_t value)
{
    TSendRec& r = ensureSendRec();
    TScheduleReminderOffset o = r.ScheduleReminderOffset();
    o.setPrivate(value == 1 ? 1 : 0);
    r.setScheduleReminderOffset(o);
}

// Moves a label from the old byte to the current one before answering, and creates the record if
// there is none. With 3 in the old byte and 0 in the new one it returns 3 and leaves 0 and 3. A
// nonzero old byte wins over the current one.
int32_t CApiCalendarItem::getLabelIndex()
{
    TSendRec& r = ensureSendRec();
    if (r.b[kOldLabelOffset] != 0) {
        r.b[kLabelOffset] = r.b[kOldLabelOffset];
        r.b[kOldLabelOffset] = 0;
    }
    return r.b[kLabelOffset];
}

void CApiCalendarItem::setLabelIndex(int32_t label)
{
    TSendRec& r = ensureSendRec();
    r.b[kLabelOffset] = uint8_t(label);
    // Without this a leftover old label would overwrite the new one at the next getLabelIndex.
    r.b[kOldLabelOffset] = 0;
}

int32_t CApiCalendarItem::getSymbol() const
{
    return sendRec() ? sendRec()->b[kSymbolOffset] : 0;
}

// Stored in one byte, so 256 becomes 0.
void CApiCalendarItem::setSymbol(int32_t symbol)
{
    ensureSendRec().b[kSymbolOffset] = uint8_t(symbol);
}

// Minutes before the start, or -1 when there is no record or the reminder is off. An active
// reminder of 0 minutes returns 0, so callers must test for -1 and not for zero.
int32_t CApiCalendarItem::getReminder() const
{
    if (!sendRec())
        return -1;
    const TScheduleReminderOffset o = sendRec()->ScheduleReminderOffset();
    return o.Active() ? int32_t(o.Time()) : -1;
}

void CApiCalendarItem::setReminder(int32_t minutes)
{
    TSendRec& r = ensureSendRec();
    TScheduleReminderOffset o = r.ScheduleReminderOffset();
    // Switching off leaves the stored minutes in place; only the active bit changes.
    if (minutes == -1) {
        o.setActive(0);
    } else {
        // Twenty bits are kept: 1048575 is the largest value, and 1048576 would be stored as 0.
        o.setTime(uint32_t(minutes) & 0xFFFFF);
        o.setActive(1);
    }
    r.setScheduleReminderOffset(o);
}

int32_t CApiCalendarItem::getShowAs() const
{
    return sendRec() ? int32_t(sendRec()->ScheduleReminderOffset().ShowAs()) : 0;
}

// Four bits are kept, so the range is 0 to 15 and 16 would be stored as 0.
void CApiCalendarItem::setShowAs(int32_t showAs)
{
    TSendRec& r = ensureSendRec();
    TScheduleReminderOffset o = r.ScheduleReminderOffset();
    o.setShowAs(uint32_t(showAs) & 0xF);
    r.setScheduleReminderOffset(o);
}

// The byte at 406 is the last of the four rule bytes that start at 403; its bit 0x10 marks a
// repeating item.
bool CApiCalendarItem::isRecurring() const
{
    return sendRec() && (sendRec()->b[kRuleControlOffset] & 0x10);
}

// Drops the upper four bits of the control byte (0x35 becomes 0x05) and the end value. The other
// rule bytes stay, but isRecurring is false from then on, and save() then copies no rule to a new
// entry.
void CApiCalendarItem::clearRecurrence()
{
    TSendRec& r = ensureSendRec();
    r.b[kRuleControlOffset] &= 0x0F;
    wire::put32(r.bytes(), kEndValueOffset, 0);
}

void CApiCalendarItem::getLocation(QString& location) const
{
    location = sendRec() ? tagText(*sendRec(), SR_TAG_LOCATION) : QString();
}

// The text is cut to SR_MAX_LOCATION characters before it is encoded, and the same limit is passed
// on when the tag is written.
void CApiCalendarItem::setLocation(const QString& location)
{
    setTag(ensureSendRec(), StringCustom::cStringUsingDOSLatinEncoding(location.left(SR_MAX_LOCATION)),
           SR_MAX_LOCATION, SR_TAG_LOCATION);
}

QDateTime CApiCalendarItem::getStartTime() const
{
    return DateCustom::dateWithQorvelTime(sendRec() ? sendRec()->SendTime() : 0);
}

void CApiCalendarItem::setStartTime(const QDateTime& date)
{
    const double t = DateCustom::qorvelTime(date);
    // A negative time leaves the stored start as it was and creates no record. Fractions of a
    // second are dropped.
    if (t >= 0)
        ensureSendRec().setSendTime(uint32_t(t));
}

QDateTime CApiCalendarItem::getStopTime() const
{
    return DateCustom::dateWithQorvelTime(sendRec() ? sendRec()->StopTime() : 0);
}

// Works like setStartTime. The stop is not compared with the start, so a caller that moves one has
// to move the other itself.
void CApiCalendarItem::setStopTime(const QDateTime& date)
{
    const double t = DateCustom::qorvelTime(date);
    if (t >= 0)
        ensureSendRec().setStopTime(uint32_t(t));
}

// ---------------------------------------------------------------------------------------------
// Lists

std::unique_ptr<CRecurrencePattern> CApiCalendarItem::copyRecurrencePattern()
{
    // Makes a new pattern at each call, which is given a pointer to this item's own record, not a
    // copy of it. shared_from_this needs the item to be held by a shared_ptr already.
    return std::make_unique<CRecurrencePattern>(account(), shared_from_this(), &ensureSendRec());
}

QString CApiCalendarItem::localItemPath()
{
    const TSendRec* r = sendRec();
    if (!r)
        return QString();
    QString path = tagText(*r, SR_TAG_FILE_NAME);
    if (const std::shared_ptr<CApiAccount> acc = account()) {
        // path is both the source and the result of the conversion, so the input is kept in a
        // separate string.
        const QString raw = path;
        acc->checkMakeLocalPath(&raw, path);
    }
    return path;
}

// Loads the exclusions on first use and hands out the same list afterwards, so changes made
// through it are seen by save(). The file is read only for a stored item whose record says it has
// exclusions. As long as nobody asks for the list, mDateArray stays null and a save leaves the
// stored dates alone.
std::shared_ptr<CDateArray> CApiCalendarItem::getExclusions()
{
    if (!mDateArray) {
        mDateArray = std::make_shared<CDateArray>(account(), sendRec());
        if (recordNo() != kNotStored && sendRec() && (sendRec()->FlagsEx() & SR_FLAGSEX_HAS_EXCLUSIONS))
            mDateArray->readExclusions(localItemPath());
    }
    return mDateArray;
}

// Loads the attendees on first use and then shares that one list. An item without a record number
// gets an empty list and no file is read, which is why save() calls this before it clears the
// number of an occurrence.
std::shared_ptr<CApiAttendees> CApiCalendarItem::copyAttendees()
{
    if (!mAttendees) {
        mAttendees = std::make_shared<CApiAttendees>(account());
        if (recordNo() != kNotStored) {
            QString path;
            getTextFileName(path);
            if (!path.isEmpty())
                db_ReadAttendees(account(), path, *mAttendees, kAttendeesProperty);
        }
    }
    return mAttendees;
}

// ---------------------------------------------------------------------------------------------
// Notifications and commands

int32_t CApiCalendarItem::getNotificationType() const
{
    const TSendRec* r = sendRec();
    if (!r)
        return CALNOTIFY_NONE;
    const TSRInviteRec invite = r->Invite();
    // Replies are tested before requests, so a record with both bits counts as a reply. Commands 1
    // to 3 are returned as the notification value itself; any other reply command gives
    // CALNOTIFY_NONE.
    if (invite.InvReply()) {
        const unsigned command = invite.InvCommand();
        return command >= 1 && command <= 3 ? int32_t(command) : CALNOTIFY_NONE;
    }
    if (!invite.InvRequest())
        return invite.InvOriginal() ? CALNOTIFY_ORIGINAL : CALNOTIFY_NONE;
    // For a request, 4 is an update and 5 a cancellation; every other command counts as a plain
    // request.
    switch (invite.InvCommand()) {
    case 4: return CALNOTIFY_UPDATE;
    case 5: return CALNOTIFY_CANCEL;
    default: return CALNOTIFY_REQUEST;
    }
}

// Has two forms. With a null source the item's own record is sent and no answer is fetched, so
// `answer` is not written. With source bytes, such as the folder from recordFolder(), the server's
// record is copied to `answer`, and only on success. The test is isNull, so an empty but non-null
// array still takes the second form.
bool CApiCalendarItem::directoryOperation(uint32_t position, uint32_t flags, TSendRec* answer, const QByteArray& source)
{
    TSendRec* r = sendRec();
    if (!r)
        return false;
    CApiHandle* handle = handleOf(account());
    if (source.isNull()) {
        return SLDirectoryEx(handle, kDirectoryOperation, r->bytes(), uint32_t(TSendRec::kSize), nullptr, 0, position, flags)
               != 0;
    }
    TSendRec back;
    // The server answers the record's position, never 0, for a record it found.
    if (SLDirectoryEx(handle, kDirectoryOperation, reinterpret_cast<const uint8_t*>(source.constData()),
                      uint32_t(source.size()), back.bytes(), uint32_t(TSendRec::kSize), position, flags)
        == 0)
        return false;
    if (answer)
        *answer = back;
    return true;
}

// Runs a numbered command. The result is 0 when it was handled and 1 for an unknown number; some
// commands also return 1 when the item has no record. Other values come back through retValue,
// which may be null.
int32_t CApiCalendarItem::execCommand(int32_t command, const QVariant& var1, const QVariant& var2, QVariant* retValue)
{
    TSendRec* r = sendRec();
    const std::shared_ptr<CApiAccount> acc = account();
    auto setBit = [this](uint32_t bit, bool on) { mdwCalFlags = on ? mdwCalFlags | bit : mdwCalFlags & ~bit; };
    switch (command) {
    case 1:
        setBit(CALFLAG_NO_UPDATE_MAIL, var1.toBool());
        return 0;
    case 2:
        // The operation runs only for an update notification; for other items the command does
        // nothing and still returns 0. Command 3 does the same for cancellations.
        if (getNotificationType() == CALNOTIFY_UPDATE && r)
            directoryOperation(0, 3);
        return 0;
    case 3:
        if (getNotificationType() == CALNOTIFY_CANCEL && r)
            directoryOperation(0, 4);
        return 0;
    case 4:
        if (!r)
            return 1;
        // Hands out the address of the item's own record as a number. It is no copy: it is good
        // only while the item keeps that record, and writes through it change the item.
        if (retValue)
            *retValue = QVariant::fromValue(quintptr(r));
        return 0;
    case 5:
    case 9: {
        if (!r)
            return 1;
        QString path;
        getTextFileName(path);
        uint8_t bytes[4] = {};
        int32_t value = 0;
        // Only a full four-byte property counts; a missing or shorter one leaves the date at 0.
        if (!path.isEmpty() && SLGetProperty(handleOf(acc), path, kPropOccurrenceDate, bytes, 4, 0) == 4)
            value = wire::i32(bytes, 0);
        // Command 9 shares the date lookup but sends the date to the server in the position
        // argument instead of returning it.
        if (command == 9) {
            directoryOperation(uint32_t(value), 8);
            return 0;
        }
        if (retValue)
            *retValue = QVariant(qint64(value));
        // The date is put into retValue even when it is 0 or negative; the result 1 tells the
        // caller that there is no usable date.
        return value <= 0 ? 1 : 0;
    }
    case 6: {
        if (!r)
            return 0;
        // Looks for the attendee whose e-mail matches the recipient of this record, ignoring case,
        // and records the answer there.
        const QString recipient = CreateStringFromDOSLatin(GetSRToEx(r)).value_or(QString());
        const std::shared_ptr<CApiAttendees> list = copyAttendees();
        for (uint32_t i = 0; list && i < list->getCount(); ++i) {
            auto attendee = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address);
            if (!attendee || attendee->emailAddress().compare(recipient, Qt::CaseInsensitive) != 0)
                continue;
            uint32_t flags = attendee->flags() & ~uint32_t(0x7000);
            // 1 in var1 means accepted, any other value tentative; a refusal can't be given
            // through this command.
            flags |= var1.toLongLong() == 1 ? ATTENDEE_ACCEPTED : ATTENDEE_TENTATIVE;
            attendee->setFlags(flags);
            QString path;
            getTextFileName(path);
            db_WriteAttendees(acc, path, *list, kAttendeesProperty, 0);
            // The first matching attendee is enough; the list has been written back by then. The
            // directory operation below runs even if nobody matched.
            break;
        }
        directoryOperation(0, 3);
        return 0;
    }
    case 7: {
        if (!r)
            return 0;
        // Command 5 is the one getNotificationType reads as a cancellation for a request. It must
        // be in the record before directoryOperation, which sends this very record.
        TSRInviteRec invite = r->Invite();
        invite.setInvCommand(5);
        r->setInvite(invite);
        directoryOperation(0, 4);
        return 0;
    }
    case 8:
        if (!r)
            return 1;
        // var1 selects 1 or 0 as the second argument and var2 supplies the date.
        sendInvitation(*r, var1.toBool() ? 1 : 0, int32_t(var2.toLongLong()));
        return 0;
    case 10:
        if (r)
            sendInvitationAttendee(var1.value<std::shared_ptr<CApiAttendee>>(), *r, 1);
        return 0;
    case 11:
        // Lasts for a single save(), which clears the bit. The bit set by command 12 stays until
        // that command is called with false.
        setBit(CALFLAG_RESET_EXCL_ONCE, var1.toBool());
        return 0;
    case 12:
        setBit(CALFLAG_RESET_EXCL, var1.toBool());
        return 0;
    case 13: {
        // Answers whether a private item belongs to somebody else, that is, the user is neither
        // its creator nor its owner. User 12 with creator 7 and owner 12 gives false; user 9 gives
        // true. Without an account user the id compared is 0.
        bool foreignPrivate = false;
        if (r && r->ScheduleReminderOffset().Private()) {
            const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr;
            const uint32_t id = user ? uint32_t(user->userID()) : 0;
            foreignPrivate = id != r->Creator() && id != r->Owner();
        }
        if (retValue)
            *retValue = QVariant(foreignPrivate);
        return 0;
    }
    case 14:
        if (retValue) {
            *retValue = QVariant();
            if (r && r->Owner() != 0 && acc)
                if (ILocalUserPtr user = acc->copyFindLocalUserByUserID(r->Owner(), false))
                    *retValue = QVariant::fromValue(user);
        }
        return 0;
    default:
        return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Occurrences

int32_t CApiCalendarItem::asOccurrence(const QDateTime& date)
{
    // Turns this loaded series item, in place, into its single occurrence at the given date. It
    // returns 1 with nothing changed when the item is not a stored series or the date does not
    // pick exactly one occurrence. On success the result exists in memory only; save() then
    // creates the new entry and excludes the date from the series.
    TSendRec* r = sendRec();
    if (!r || r->recno() == uint32_t(-1) || recordNo() == kNotStored || !isRecurring())
        return 1;
    const double serverTime = DateCustom::qorvelTime(date);
    // Written as a negated comparison so that NaN is refused too. The upper limit, 2 to the power
    // of 32, keeps the cast below in range.
    if (!(serverTime > 0) || serverTime >= 4294967296.0)
        return 1;
    const uint32_t t = uint32_t(serverTime);
    // A time between 0 and 1 passes the test above but is cut to 0 by the cast.
    if (t == 0)
        return 1;

    tag_CHECKRECURREC request;
    request.rule = wire::u32(r->bytes(), kRuleOffset);
    request.start = r->SendTime();
    request.duration = r->StopTime() - r->SendTime();
    request.endValue = wire::u32(r->bytes(), kEndValueOffset);
    // The window begins at the given time, not at midnight, and is one day long: 1000000 gives
    // 1000000 to 1086400. The date should therefore not lie after the start of the wanted
    // occurrence.
    request.from = t;
    request.to = t + kDay;
    const bool ok = QVCheckRecurrence(request);
    const bool one = ok && request.count == 1 && request.list;
    // Start and duration are copied out first because QVFreeRecurrence releases the result. It is
    // called on every outcome, before the early return.
    const uint32_t start = one ? request.list[0] : 0;
    const uint32_t duration = request.duration;
    QVFreeRecurrence(request);
    if (!one)
        return 1;

    // Done before the snapshot below, so the kept series record carries the number as well.
    wire::put32(r->bytes(), 16, uint32_t(recordNo()));
    if (const std::shared_ptr<CApiAttachments> list = copyAttachments())
        list->resetNew();
    // Keeps the series record as it was, with its rule and times, for save() and
    // copyOriginalSeries. It has to be taken before the lines below overwrite them. The date kept
    // is the one the caller passed, not the start that was found.
    if (!mItemOrigInfo) {
        mItemOrigInfo = std::make_unique<CCalendarItemOrig>();
        mItemOrigInfo->m_SendRec = *r;
        mItemOrigInfo->m_lDateExclude = int32_t(t);
    }
    // The occurrence keeps the length of the series: one that runs from 09:00 to 10:30 has a
    // duration of 5400, so the stop becomes start + 5400.
    r->setSendTime(start);
    r->setStopTime(start + duration);
    clearRecurrence();
    // Exclusions belong to the series, so the occurrence drops that flag and is marked as an
    // exception instead.
    r->setFlagsEx((r->FlagsEx() & ~uint32_t(SR_FLAGSEX_HAS_EXCLUSIONS)) | SR_FLAGSEX_EXCEPTION_ITEM);
    mdwCalFlags |= CALFLAG_OCCURRENCE;
    return 0;
}

// Finds the series an occurrence was taken from and returns it as a new item with the same parent.
// The id comes from the snapshot made by asOccurrence or, for an exception loaded from storage,
// from its text file. Null when there is no id, the parent is not an archive or the server finds
// nothing.
std::shared_ptr<CApiCalendarItem> CApiCalendarItem::copyOriginalSeries()
{
    TSendRec* r = sendRec();
    const std::shared_ptr<CApiObject> owner = parent();
    if (!r || !owner)
        return nullptr;
    const std::shared_ptr<CApiAccount> acc = account();
    uint32_t series = 0;
    if (mItemOrigInfo) {
        series = mItemOrigInfo->m_SendRec.JobID();
    } else {
        QString path;
        getTextFileName(path);
        uint8_t bytes[4] = {};
        if (!path.isEmpty() && SLGetProperty(handleOf(acc), path, kPropSeriesID, bytes, 4, 0) == 4)
            series = wire::u32(bytes, 0);
    }
    const std::shared_ptr<CApiArchive> archive = std::dynamic_pointer_cast<CApiArchive>(owner);
    if (series == 0 || !archive)
        return nullptr;
    // The lookup takes the path of the archive as its input and the series id as its position.
    const QByteArray path = StringCustom::cStringUsingDOSLatinEncoding(archive->archivePath());
    TSendRec found;
    if (SLDirectoryEx2(handleOf(acc), kSeriesLookup, reinterpret_cast<const uint8_t*>(path.constData()),
                       uint32_t(path.size()), found.bytes(), uint32_t(TSendRec::kSize), series, 0)
        == 0)
        return nullptr;
    auto item = std::make_shared<CApiCalendarItem>(owner, acc);
    item->initializeWithSendRec(found, int32_t(found.recno()));
    return item;
}

// ---------------------------------------------------------------------------------------------
// Saving

int32_t CApiCalendarItem::invite(CApiArchive* archive)
{
    // The flag is set just for this one save and cleared whatever the result, so a later plain
    // save() does not act as a new invitation.
    mdwCalFlags |= CALFLAG_INVITE;
    const int32_t result = save(archive, nullptr);
    mdwCalFlags &= ~uint32_t(CALFLAG_INVITE);
    return result;
}

int32_t CApiCalendarItem::inviteOnBehalf(CApiArchive* archive, const std::shared_ptr<CApiAddress>& address)
{
    // Same bracket as invite(); the address additionally lets save() enter another user as owner
    // and sender when a new entry is made.
    mdwCalFlags |= CALFLAG_INVITE;
    const int32_t result = save(archive, address);
    mdwCalFlags &= ~uint32_t(CALFLAG_INVITE);
    return result;
}

// Everything before the last backslash of the record's file name: `A\B\1234` gives `A\B`. A name
// without a backslash gives an empty folder.
QByteArray CApiCalendarItem::recordFolder()
{
    const TSendRec* r = sendRec();
    if (!r)
        return QByteArray();
    const QString name = tagText(*r, SR_TAG_FILE_NAME);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('\\'));
    return StringCustom::cStringUsingWindowsLatinEncoding(slash < 0 ? QString() : name.left(slash));
}

// Stores the item in one of two ways. An item with a record number is rewritten in place and gives
// 0 or -1; otherwise, or when an archive is given with forceCreateNew, a new entry is built and
// gives 1 or -1. A new save that is called off through `proceed` gives 0. Invitations go out after
// the item is written.
int32_t CApiCalendarItem::save(CApiArchive* archive, const std::shared_ptr<CApiAddress>& address, bool forceCreateNew)
{
    TSendRec& own = ensureSendRec();
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);

    // An all-day item whose stop equals its start is stretched to the end of that day. With start
    // 900000 the remainder is 36000, so the stop becomes 864000 + 86340 = 950340.
    if ((own.Flags() & SR_FLAG_ALL_DAY) && own.SendTime() == own.StopTime()) {
        const int32_t start = int32_t(own.SendTime());
        own.setStopTime(uint32_t(start - start % kDay + kAllDayEnd));
    }
    uint32_t flags = 0;
    if (mdwCalFlags & CALFLAG_INVITE) {
        setInviteOriginal(own);
        flags = kFlagInviteOriginalSave;
    }
    // Body, attendees and attachments must be loaded while the record number still names the
    // series; once it is cleared, copyAttendees would start an empty list. Clearing it sends the
    // save down the new-entry path, so the series is not overwritten.
    if (mdwCalFlags & CALFLAG_OCCURRENCE) {
        copyBodyText();
        copyAttendees();
        copyAttachments();
        setRecordNo(kNotStored);
    }
    if (mdwCalFlags & (CALFLAG_RESET_EXCL_ONCE | CALFLAG_RESET_EXCL)) {
        mdwCalFlags &= ~uint32_t(CALFLAG_RESET_EXCL_ONCE);
        // getExclusions() makes sure mDateArray exists. With a null list writeCalendarProperties
        // would leave the stored dates as they are.
        getExclusions()->reset();
        removeExclusions(mdwCalFlags & CALFLAG_RESET_EXCL);
    }
    const int32_t user = addressToUserId(address, acc);

    // A stored item is rewritten in place; its result is reported (a failure is -1).
    if (recordNo() != kNotStored && !(archive && forceCreateNew)) {
        own.setStatusTime(uint32_t(fltime()));
        // The flag follows the list only if the list was loaded; otherwise the stored flag stays
        // valid and is not touched.
        if (mDateArray)
            own.setFlagsEx(mDateArray->dateArray().count() > 0 ? own.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS
                                                               : own.FlagsEx() & ~uint32_t(SR_FLAGSEX_HAS_EXCLUSIONS));
        if (mAttendees && mAttendees->getCount() > 0)
            own.setFlagsEx(own.FlagsEx() | kFlagsExAttendees);
        // The meeting's id first: the stored copy names the meeting by the UID its requests carry.
        if ((mdwCalFlags & CALFLAG_INVITE) && own.TrackingID(0) == 0 && own.TrackingID(1) == 0) {
            TSendRec back;
            // The folder is passed as source because that form of directoryOperation returns a
            // record, from which both id words are taken.
            if (directoryOperation(uint32_t(recordNo()), 7, &back, recordFolder())) {
                own.setTrackingID(0, back.TrackingID(0));
                own.setTrackingID(1, back.TrackingID(1));
            }
        }
        // saveExisting has a result of its own, so the outcome of the property write is carried
        // out of the callback here. Both must succeed for a result of 0.
        bool written = true;
        const int32_t rewritten =
            saveExisting([&written](CApiMailItem& item, PropertyDescriptor* property) {
                written = static_cast<CApiCalendarItem&>(item).OnPreCloseProperty(property);
            });
        // A changed meeting sends updates unless command 1 has switched them off. The condition
        // excludes CALFLAG_INVITE, so the explicit invitation below never sends a second time;
        // that one ignores the update switch.
        if (inviteOriginal(own) && !(mdwCalFlags & (CALFLAG_INVITE | CALFLAG_NO_UPDATE_MAIL)))
            sendInvitation(own, 0);
        if (mdwCalFlags & CALFLAG_INVITE)
            sendInvitation(own, 0);
        return rewritten == 0 && written ? 0 : -1;
    }

    bool proceed = true;
    const std::shared_ptr<CApiDocumentItem> entry = newDocumentItemForSave(
        archive, {}, ITEMTYPE_APPOINTMENT, kArchiveTypeCalendar, flags, user, proceed, forceCreateNew);
    // A missing entry is a failure only while `proceed` still holds; when `proceed` was cleared
    // the save ends with 0 and nothing further is written.
    if (!entry || !proceed || !entry->sendRec())
        return entry || !proceed ? 0 : -1;

    // `d` is the record inside the new entry, `own` the one of this item. Fields go from own to d
    // here, and near the end own takes over all of d.
    TSendRec& d = *entry->sendRec();
    if (mdwCalFlags & CALFLAG_INVITE)
        setInviteOriginal(d);
    if (!subject().isEmpty())
        SetSRSubjectUnicode(&d, subject());
    QString location;
    getLocation(location);
    setTag(d, StringCustom::cStringUsingDOSLatinEncoding(location), SR_MAX_LOCATION, SR_TAG_LOCATION);
    d.setSendTime(own.SendTime());
    d.setStopTime(own.StopTime());
    d.b[kSymbolOffset] = own.b[kSymbolOffset];
    d.setFlags(d.Flags() | (own.Flags() & (SR_FLAG_ALL_DAY | kFlagsAllDayNoWorkDay)));
    // The whole word is copied, so the private bit travels with the reminder.
    wire::put32(d.bytes(), kReminderOffset, wire::u32(own.bytes(), kReminderOffset));
    d.b[kLabelOffset] = own.b[kLabelOffset];
    // Operation 7 below is sent with recordNo(), so the new number has to be set first. It also
    // makes the next ordinary save() rewrite this entry in place.
    setRecordNo(int32_t(d.recno()));

    if (mdwCalFlags & CALFLAG_OCCURRENCE) {
        TSendRec back;
        // The exception gets tracking ids of its own, so it can be told apart from the series.
        if (directoryOperation(uint32_t(recordNo()), 7, &back, recordFolder())) {
            d.setTrackingID(0, back.TrackingID(0));
            d.setTrackingID(1, back.TrackingID(1));
        }
        d.setFlagsEx(d.FlagsEx() | SR_FLAGSEX_EXCEPTION_ITEM);
        // An occurrence of a meeting becomes a meeting itself, unless updates are switched off.
        // With CALFLAG_INVITE the mark has already been set above.
        if (mItemOrigInfo && inviteOriginal(mItemOrigInfo->m_SendRec)
            && !(mdwCalFlags & (CALFLAG_INVITE | CALFLAG_NO_UPDATE_MAIL)))
            setInviteOriginal(d);
    }
    if (const std::shared_ptr<CApiUser> accountUser = acc ? acc->user() : nullptr) {
        QString mail;
        accountUser->getMailAddress(mail);
        setTag(d, StringCustom::cStringUsingWindowsLatinEncoding(mail), SR_MAX_FROM, SR_TAG_FROM);
    }
    // Runs after the account's own address was entered, because it writes the same sender tag for
    // the person on whose behalf the item is saved.
    if (user != 0) {
        d.setOwner(uint32_t(user));
        QString mail, display;
        paramToUserAddress(address, mail, display);
        setTag(d, StringCustom::cStringUsingDOSLatinEncoding(mail), SR_MAX_FROM, SR_TAG_FROM);
        SetSRFromDisplayNameUnicode(&d, display);
    }
    // An occurrence has had its rule cleared by asOccurrence, so the exception is stored as a
    // single appointment.
    if (isRecurring()) {
        wire::put32(d.bytes(), kRuleOffset, wire::u32(own.bytes(), kRuleOffset));
        wire::put32(d.bytes(), kEndValueOffset, wire::u32(own.bytes(), kEndValueOffset));
    }
    if (mAttendees)
        d.setFlagsEx(d.FlagsEx() | kFlagsExAttendees);
    if (mDateArray && mDateArray->dateArray().count() > 0)
        d.setFlagsEx(d.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
    if (options() && options()->priority() != 0)
        d.setPriority(unsigned(options()->priority()));

    // Collects failures without stopping. Each call stands on the left of `&& complete`, so it
    // still runs after an earlier one failed: if Content can't be written, Charset is tried all
    // the same and the save returns -1.
    bool complete = true;
    if (const std::shared_ptr<CApiFormattedText> body = formattedText()) {
        QString plain;
        body->getPlainText(plain);
        complete = putRow(*entry, "Content", plain) && complete;
        complete = putRow(*entry, "Charset", body->charset()) && complete;
        if (body->textType() == TEXTTYPE_HTML) {
            QString html;
            body->getHtmlText(html);
            complete = putRow(*entry, "HTML", html) && complete;
            complete = putRow(*entry, "CharsetHtml", body->charset()) && complete;
        }
    }

    // The item now names the new entry's files.
    setTag(own, QByteArray(_getstrbyid(d.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)), -1, SR_TAG_FILE_NAME);
    // Must follow the change of the file name tag above, or the path would still name the previous
    // files.
    const QString path = localItemPath();
    // A new meeting gets its id before its text is stored: the text, the requests and the answers
    // all name it by that id.
    if ((mdwCalFlags & CALFLAG_INVITE) && d.TrackingID(0) == 0 && d.TrackingID(1) == 0) {
        TSendRec back;
        if (directoryOperation(uint32_t(recordNo()), 7, &back, recordFolder())) {
            d.setTrackingID(0, back.TrackingID(0));
            d.setTrackingID(1, back.TrackingID(1));
        }
    }
    // OnPreCloseProperty below is called on this item, so its own record needs the ids before the
    // text file is written.
    own.setTrackingID(0, d.TrackingID(0));
    own.setTrackingID(1, d.TrackingID(1));
    if (PropertyFile file = path.isEmpty() ? PropertyFile() : PropertyFile(handle, path, PROPOPEN_WRITE)) {
        writeCIDMap(file.get());
        complete = OnPreCloseProperty(file.get()) && complete;
        // Closing counts as part of the write: a failed close makes the save return -1. So does an
        // empty path or a file that does not open.
        complete = file.close() && complete;
    } else {
        complete = false;
    }

    if (const std::shared_ptr<CApiAttachments> list = attachments(); list && list->count() > 0) {
        QString listPath;
        // The attachment list is kept beside the text file, under the same name with the extension
        // $00.
        StringCustom::setExtension(listPath, path, QStringLiteral("$00"));
        int32_t stored = 0;
        if (list->save(listPath, &stored) != ATTACH_SAVE_DONE)
            complete = false;
        // Set only if something was really stored, and before the entry is saved, since the option
        // is part of its record.
        if (stored > 0)
            d.setOptions(uint16_t(d.Options() | SR_OPT_HAS_ATTACHMENTS));
    }
    // `d` belongs to the entry, so every field meant for storage has to be in it by now.
    if (entry->save(nullptr, 0) != ITEM_DONE)
        complete = false;
    own = TSendRec(d);
    // An item without a parent joins the archive the entry went to; an existing parent is kept.
    if (const std::shared_ptr<CApiArchive> entryArchive = entry->parentAs<CApiArchive>(); entryArchive && !parent())
        setParent(entryArchive);
    setComParsed(true);
    // Sent only now, when own holds the final record with its ids and file name.
    if (mdwCalFlags & CALFLAG_INVITE)
        sendInvitation(own, 0);

    // Second half of taking out an occurrence: the series must stop showing that date and must
    // know the new entry.
    if ((mdwCalFlags & CALFLAG_OCCURRENCE) && mItemOrigInfo) {
        TSendRec& series = mItemOrigInfo->m_SendRec;
        QString seriesPath = tagText(series, SR_TAG_FILE_NAME);
        if (acc) {
            const QString raw = seriesPath;
            acc->checkMakeLocalPath(&raw, seriesPath);
        }
        // A temporary list is used because mDateArray belongs to this item, not to the series.
        CDateArray list(acc);
        list.readExclusions(seriesPath);
        // Adds the two bounds of the one-day window that asOccurrence searched: 1000000 adds
        // 1000000 and 1086400.
        list.dateArray().addObject(uint32_t(mItemOrigInfo->m_lDateExclude));
        list.dateArray().addObject(uint32_t(mItemOrigInfo->m_lDateExclude) + kDay);
        complete = list.writeExclusions(seriesPath) && complete;
        // The same object is used again for the links. Without the reset the dates would be
        // written among the entry ids.
        list.reset();
        list.readLinks(seriesPath);
        list.dateArray().addObject(d.JobID());
        complete = list.writeLinks(seriesPath) && complete;
        series.setFlagsEx(series.FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS);
        series.setLastChangedTime(uint32_t(fltime()));
        // The item's parent decides the folder; the archive passed in is used only when there is
        // no archive as parent.
        const std::shared_ptr<CApiArchive> seriesArchive = parentAs<CApiArchive>();
        const QString folder = seriesArchive ? seriesArchive->archivePath() : archive ? archive->archivePath() : QString();
        if (SLSetSysRecAbsolute(handle, kItemRecordType, series.recno(), series.bytes(), folder, uint32_t(TSendRec::kSize))
            != 1)
            complete = false;
        // Only a series that is a meeting reports the change. After an explicit invitation this is
        // skipped, as the new entry was already sent above.
        if (inviteOriginal(series) && !(mdwCalFlags & (CALFLAG_INVITE | CALFLAG_NO_UPDATE_MAIL))) {
            // The series' attendees lose this occurrence; the exception goes out as a request of its own.
            if (const std::shared_ptr<CApiCalendarItem> original = copyOriginalSeries()) {
                QString seriesFile;
                original->getTextFileName(seriesFile);
                const int32_t excluded = mItemOrigInfo->m_lDateExclude;
                uint8_t value[4];
                wire::put32(value, 0, uint32_t(excluded));
                // The date stands in the series file only while sendInvitation runs. It is set
                // back to 0 afterwards, the value for which execCommand 5 reports that there is no
                // date.
                SLSetProperty(handle, seriesFile, kPropOccurrenceDate, PROPTYPE_LONG, value, 4, 0);
                original->sendInvitation(*original->sendRec(), 1, excluded);
                wire::put32(value, 0, 0);
                SLSetProperty(handle, seriesFile, kPropOccurrenceDate, PROPTYPE_LONG, value, 4, 0);
            }
            // Answers given to the series do not count for the changed occurrence, so they are
            // removed before the new request. Channel and role stay: 0x1101 becomes 0x0101.
            if (const std::shared_ptr<CApiAttendees> list = copyAttendees())
                for (uint32_t i = 0; i < list->getCount(); ++i)
                    if (auto attendee = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address))
                        attendee->setFlags(attendee->flags() & ~uint32_t(ATTENDEE_ANSWER_MASK));
            sendInvitation(own, 2);
        }
        // From now on this is an ordinary stored item. mItemOrigInfo stays, so copyOriginalSeries
        // can still use it.
        mdwCalFlags &= ~uint32_t(CALFLAG_OCCURRENCE);
    }
    return complete ? 1 : -1;
}

// Writes the two lists into an open property file. A null list was never loaded and its stored
// property is left alone; a loaded but empty list deletes the property. The result is false when a
// write failed, not when there was nothing to write.
bool CApiCalendarItem::writeCalendarProperties(PropertyDescriptor* property)
{
    bool ok = true;
    if (mDateArray) {
        QByteArray bytes;
        for (uint32_t i = 0; i < mDateArray->dateArray().count(); ++i) {
            uint8_t v[4];
            // Each date takes four bytes, so one excluded occurrence, stored as two dates, gives 8
            // bytes.
            wire::put32(v, 0, mDateArray->dateArray().objectAtIndex(i));
            bytes.append(reinterpret_cast<const char*>(v), 4);
        }
        if (bytes.isEmpty())
            SLDeleteProperty(property, PROP_EXCLUSION_DATES);
        else {
            int32_t continuation = 0;
            // A short write counts as a failure, so the returned length is compared with the full
            // size.
            ok = SLWriteProperty(property, PROP_EXCLUSION_DATES, PROPTYPE_BINARY, bytes.constData(),
                                 uint32_t(bytes.size()), &continuation, 0)
                 == bytes.size();
        }
    }
    if (mAttendees) {
        if (mAttendees->getCount() == 0)
            SLDeleteProperty(property, kAttendeesProperty);
        else
            ok = db_WriteAttendees(property, *mAttendees, kAttendeesProperty, 0) != 0 && ok;
    }
    return ok;
}

// Describes the appointment as `@@` command lines in a job stream instead of saving it. Every line
// is attempted and the failures are collected with OR; the result is true only if all of them
// succeeded. Empty or default values mostly write no line.
bool CApiCalendarItem::writeCalendarJobData(CApiJobStream& job)
{
    const TSendRec& r = ensureSendRec();
    int32_t failed = 0;
    if (!subject().isEmpty()) {
        QString converted;
        const QByteArray bytes = ConvertUnicode(subject(), converted, true);
        failed |= job.printOem(false, QByteArray("@@SUBJECT " + bytes + "\r\n").constData());
    }
    const int32_t offset92 = wire::i32(r.bytes(), kReminderOffset);
    // Written here only for an active reminder. The line always carries the whole word, not just
    // the minutes.
    if (getReminder() != -1)
        failed |= job.print(false, QStringLiteral("@@SETSRDATA 92,4, %1\r\n").arg(offset92));
    QString location;
    getLocation(location);
    failed |= job.printOem(false, QStringLiteral("@@SETSRSTR 33 %1\r\n").arg(location));
    failed |= job.print(false, QStringLiteral("@@SETSRFLAGS 4,4,-1,%1\r\n")
                                   .arg(qint64((r.Flags() & SR_FLAG_ALL_DAY) | SR_FLAG_CALENDAR)));
    // Times are printed as signed 32-bit numbers, so a value of 0x80000000 appears as -2147483648.
    failed |= job.print(false, QStringLiteral("@@SETSRDATA 26,4, %1\r\n").arg(qint64(int32_t(r.SendTime()))));
    failed |= job.print(false, QStringLiteral("@@SETSRDATA 416,4, %1\r\n").arg(qint64(int32_t(r.StopTime()))));
    failed |= job.print(false, QStringLiteral("@@SETSRDATA %1, 1, %2\r\n").arg(kSymbolOffset).arg(r.b[kSymbolOffset]));
    failed |= job.print(false, QStringLiteral("@@SETSRDATA %1, 1, %2\r\n").arg(kLabelOffset).arg(r.b[kLabelOffset]));
    // Show-as and the private mark share the word with the reminder and would be lost for an item
    // without one. With only the private bit set this writes 536870912. If a reminder is active
    // too, the same value is written twice.
    if ((uint32_t(offset92) & (0x00F00000u | kPrivateBit)) != 0)
        failed |= job.print(false, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n").arg(kReminderOffset).arg(offset92));
    // Rule and end value go together; a single appointment writes neither.
    if (isRecurring()) {
        failed |= job.print(false, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n")
                                       .arg(kRuleOffset)
                                       .arg(wire::i32(r.bytes(), kRuleOffset)));
        failed |= job.print(false, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n")
                                       .arg(kEndValueOffset)
                                       .arg(wire::i32(r.bytes(), kEndValueOffset)));
    }
    // Comes out as `@@SETSRFLAGS 8,4,-1,4194304`, which is bit 22.
    if (mAttendees && mAttendees->getCount() > 0)
        failed |= job.print(false, QStringLiteral("@@SETSRFLAGS %1,4,-1,%2\r\n").arg(8).arg(kFlagsExAttendees));
    if (options() && options()->priority() != 0)
        failed |= job.print(false, QStringLiteral("@@PRIORITY %1\r\n").arg(options()->priority()));
    return failed == 0;
}

// Returns the user to store as owner, or 0 to leave the owner alone. A local address gives its id
// directly; any other address gives one only if the account's user holds the kTrusteeOnBehalf
// right. No address or no account user gives 0.
int32_t CApiCalendarItem::addressToUserId(const std::shared_ptr<CApiAddress>& address,
                                          const std::shared_ptr<CApiAccount>& account)
{
    if (!address)
        return 0;
    if (std::dynamic_pointer_cast<CApiLocalAddress>(address))
        return address->userID();
    const std::shared_ptr<CApiUser> user = account ? account->user() : nullptr;
    return user && (uint32_t(user->userTrustees()) & kTrusteeOnBehalf) ? address->userID() : 0;
}

// Fills both strings and also returns the e-mail. With a null address both keep what the caller
// put in, so they should be empty beforehand.
QString CApiCalendarItem::paramToUserAddress(const std::shared_ptr<CApiAddress>& address, QString& strAddress,
                                             QString& strDisplay)
{
    if (address) {
        address->getEMail(strAddress);
        address->getDisplayName(strDisplay);
    }
    return strAddress;
}
