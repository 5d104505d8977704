// Meeting requests, updates and cancellations to the attendees, answers to a received request, and
// the properties every save of an appointment writes.
#include "Platform/WireBytes.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/calendar/ICalendarWriter.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/PropertyNumbers.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/RemoteFiles.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <QDir>
#include <QFile>

namespace {

// Numbers of the properties in an item's "0tx" file. Number 41 is shared by three places:
// OnPreCloseProperty writes it on save, sendInvitation writes it for each job, and answer() reads
// it back.
constexpr uint32_t kPropICalendar = 41;
constexpr uint32_t kPropCharset = 230;
constexpr uint32_t kPropTrackingID = 305;
constexpr uint32_t kPropAttendeeTracking = 312;
constexpr uint32_t kPropSeriesID = 313;
constexpr uint32_t kFlagsExAttendees = 1u << 22;
constexpr size_t kSeriesIDOffset = 421;
// The rule and the end value are copied between records as raw 32-bit values and never unpacked
// here, so their inner layout matters only to CRecurrencePattern.
constexpr size_t kRuleOffset = 403;
constexpr size_t kEndValueOffset = 386;
// Values for the two invite bytes at record offset 47. They build on each other: the update is the
// request plus 0x10, and the cancellation is the update plus 0x04.
constexpr uint16_t kInviteRequest = 0x0001;
constexpr uint16_t kInviteUpdate = 0x0011;
constexpr uint16_t kInviteCancel = 0x0015;
constexpr uint32_t kMethodJob = VCAL_REQUEST | VCAL_NO_PARTSTAT;  // 9
constexpr uint32_t kMethodCancelJob = VCAL_CANCEL | VCAL_NO_PARTSTAT;  // 12
// The longest iCalendar text read back from a received request.
constexpr uint32_t kMaxICalendarBytes = 1u << 20;

// Without an account there is nothing to resolve against, and the path comes back as given.
QString localPath(const std::shared_ptr<CApiAccount>& account, const QString& path)
{
    QString out = path;
    if (account)
        account->checkMakeLocalPath(&path, out);
    return out;
}

// Reads the file name tag from a copy, so the caller's record stays untouched. A record without a
// usable name gives an empty string, which callers have to expect.
QString fileNameOf(const TSendRec& record)
{
    TSendRec copy = record;
    return CreateStringFromDOSLatin(_getstrbyid(copy.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)).value_or(QString());
}

QString withExtension(const QString& path, const char* extension)
{
    QString out;
    StringCustom::setExtension(out, path, QString::fromLatin1(extension));
    return out;
}

// Builds the job line that sets a number in the receiving record; the value is printed in decimal.
// setSrData(47, 2, 0x11) gives "@@SETSRDATA 47, 2, 17" and a line end.
QString setSrData(int64_t offset, int64_t width, int64_t value)
{
    return QStringLiteral("@@SETSRDATA %1, %2, %3\r\n").arg(offset).arg(width).arg(value);
}

// The flag form carries a fixed -1 before the bits: setSrFlags(8, 4, 1 << 22) gives "@@SETSRFLAGS
// 8, 4, -1, 4194304".
QString setSrFlags(int64_t offset, int64_t width, int64_t bits)
{
    return QStringLiteral("@@SETSRFLAGS %1, %2, -1, %3\r\n").arg(offset).arg(width).arg(bits);
}

// Succeeds only when the call reports every byte as written; a partial write counts as a failure.
bool writeBinary(PropertyDescriptor* property, uint32_t number, const QByteArray& bytes)
{
    int32_t continuation = 0;
    return SLWriteProperty(property, number, PROPTYPE_BINARY, bytes.constData(), uint32_t(bytes.size()), &continuation, 0)
           == bytes.size();
}

bool writeString(PropertyDescriptor* property, uint32_t number, const QByteArray& bytes)
{
    int32_t continuation = 0;
    return SLWriteProperty(property, number, PROPTYPE_STRING, bytes.constData(), uint32_t(bytes.size()), &continuation, 0)
           == bytes.size();
}

// The eight-byte form of a tracking id, with the first word at offset 0 and the second at offset
// 4.
QByteArray twoWords(uint32_t a, uint32_t b)
{
    uint8_t bytes[8];
    wire::put32(bytes, 0, a);
    wire::put32(bytes, 4, b);
    return QByteArray(reinterpret_cast<const char*>(bytes), 8);
}

// Reads nothing: reading iCalendar text into an item is not needed, the caller only takes over
// what the scratch item already holds.
bool QVCalendarItemFromVCalendar(const QString&, CApiCalendarItem&)
{
    return true;
}

}  // namespace

// Stores the attendee list with the item, then creates one job per attendee who has an address
// other than the user's own. Bit 0 of status turns the messages into cancellations, and bit 1 adds
// the attendee's own tracking id to the job. A timeExcl other than 0 concerns a single occurrence
// and is handed on to the iCalendar text.
void CApiCalendarItem::sendInvitation(const TSendRec& record, uint32_t status, int32_t timeExcl)
{
    TSendRec R = record;
    const std::shared_ptr<CApiAccount> acc = account();
    const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr;
    const std::shared_ptr<CApiAttendees> list = copyAttendees();
    QString own;
    if (user)
        user->getMailAddress(own);
    // Without a meeting id the UID stays what the item's texts already carry.
    if (R.TrackingID(0) != 0 || R.TrackingID(1) != 0)
        mStrUniqueID = QStringLiteral("%1 %2")
                           .arg(R.TrackingID(0), 8, 16, QLatin1Char('0'))
                           .arg(R.TrackingID(1), 8, 16, QLatin1Char('0'))
                           .toUpper();
    const QString itemName = fileNameOf(R);
    const QString itemLocal = localPath(acc, itemName);
    // The list is stored before the loop, so the flags the loop sets on the attendees are not part
    // of this write. The extra write flag is passed only when the whole appointment is meant, not
    // one occurrence.
    if (list)
        db_WriteAttendees(acc, withExtension(itemLocal, "0tx"), *list, kAttendeesProperty,
                          timeExcl == 0 ? kAttendeesWriteInvited : 0);
    if (!list)
        return;

    for (uint32_t i = 0; i < list->getCount(); ++i) {
        auto attendee = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address);
        // Entries that are not attendees are passed over.
        if (!attendee)
            continue;
        const QString mail = attendee->emailAddress();
        // The user gets no invitation to their own meeting; the case of the address does not
        // matter.
        if (mail.isEmpty() || mail.compare(own, Qt::CaseInsensitive) == 0)
            continue;
        const uint32_t state = attendee->flags();
        // Someone who declined hears nothing about a change to a single occurrence, but is still
        // written to when the whole appointment is sent (timeExcl 0).
        if ((state & ATTENDEE_DECLINED) && timeExcl != 0)
            continue;
        uint16_t invite = kInviteRequest;
        uint32_t method = kMethodJob;
        // A cancellation wins over everything else. Otherwise an attendee already invited who has
        // not declined gets an update (0x11), and one who declined or was never invited gets a
        // fresh request (0x01). Request and update share the same iCalendar method, 9.
        if (status & 1) {
            invite = kInviteCancel;
            method = kMethodCancelJob;
        } else if ((state & ATTENDEE_INVITED) && !(state & ATTENDEE_DECLINED)) {
            invite = kInviteUpdate;
        }
        // Drops the earlier answer and marks the attendee as invited, which is what the update
        // test above looks for on a later call. The local state keeps the old flags.
        attendee->setFlags((state & ~uint32_t(ATTENDEE_ANSWER_MASK)) | ATTENDEE_INVITED);

        QString jobName;
        std::unique_ptr<CApiJobStream> job = newJobFileStream(jobName);
        // A job that cannot be created costs only this attendee; the loop goes on with the next.
        if (!job)
            continue;
        // The copy precedes the writing of this attendee's text below, which goes to the job's own
        // "0tx" file and not to the item's.
        CopySendRecFiles(acc, itemLocal, localPath(acc, jobName));

        job->printOem(false, QStringLiteral("@@dataformat eMail, 9\r\n"));
        job->printOem(false, QStringLiteral("@@to %1\r\n").arg(mail));
        QString subject;
        GetSRSubjectUnicode(&R, subject);
        if (!subject.isEmpty()) {
            QString converted;
            const QByteArray bytes = ConvertUnicode(subject, converted, true);
            job->printOem(false, QByteArray("@@SUBJECT " + bytes + "\r\n").constData());
        }
        QString location;
        getLocation(location);
        // The location line is written only when the record's text has a location tag; an empty
        // one produces no line.
        if (const QString tagged = CreateStringFromDOSLatin(_getstrbyid(R.Text(), TSendRec::kTextSize, SR_TAG_LOCATION))
                                       .value_or(QString());
            !tagged.isEmpty()) {
            QString converted;
            const QByteArray bytes = ConvertUnicode(tagged, converted, true);
            job->printOem(false, QByteArray("@@setsrstr 33, " + bytes + "\r\n").constData());
        }
        job->printOem(false, QStringLiteral("@@setsrstr %1, %2\r\n").arg(55).arg(user ? user->userDisplayName() : QString()));
        // The priority sits in bits 2 and 3 of the options, so the result lies between 0 and 3:
        // options 0x0C give 3.
        job->printOem(false, QStringLiteral("@@priority %1\r\n").arg((R.Options() >> 2) & 3));
        job->printOem(false, setSrData(47, 2, invite));
        // Times and ids go out as signed 32-bit decimals, so a word of 0xFFFFFFFF is printed as
        // -1.
        job->printOem(false, setSrData(100, 4, int32_t(R.SendTime())));
        job->printOem(false, setSrData(416, 4, int32_t(R.StopTime())));
        job->printOem(false, setSrData(390, 4, int32_t(R.TrackingID(0))));
        job->printOem(false, setSrData(394, 4, int32_t(R.TrackingID(1))));
        // Of the record's own flags only the all-day bit is passed on; the calendar bit is always
        // added.
        job->printOem(false, setSrFlags(4, 4, (R.Flags() & SR_FLAG_ALL_DAY) | SR_FLAG_CALENDAR));
        job->printOem(false, setSrFlags(8, 4, kFlagsExAttendees));
        job->printOem(false, setSrData(kRuleOffset, 4, wire::i32(R.bytes(), kRuleOffset)));
        job->printOem(false, setSrData(kEndValueOffset, 4, wire::i32(R.bytes(), kEndValueOffset)));
        job->printOem(false, QStringLiteral("@@UTF8BODY\r\n"));
        // Names the property file that is filled further down. The job is finalized last, after
        // that file has been written.
        job->printOem(false, QStringLiteral("@@COMMENTFILE %1\r\n").arg(withExtension(jobName, "0tx")));
        const QByteArray listName = StringCustom::cStringUsingDOSLatinEncoding(withExtension(itemName, "$00"));
        // The attachment line depends on a "$00" file that belongs to the item's name. An item
        // without a file name skips the check.
        if (!itemName.isEmpty() && SLFileExists(handleOf(acc), listName.constData()) > 0)
            job->print(false, QStringLiteral("@@NewAttachment %1\r\n").arg(jobName));

        if (PropertyFile file(handleOf(acc), localPath(acc, withExtension(jobName, "0tx")), PROPOPEN_WRITE); file) {
            PropertyDescriptor* property = file.get();
            QString text;
            VCalendarFromCalendarItem(*this, text, method, timeExcl);
            writeString(property, kPropICalendar, StringCustom::cStringUsingDOSLatinEncoding(text));
            // Unlike the UID above, the tracking property needs both words to be other than 0, and
            // it is written only when status has bit 1 set.
            const std::array<uint32_t, 2> id = attendee->trackingID();
            if ((status & 2) && id[0] != 0 && id[1] != 0)
                writeBinary(property, kPropAttendeeTracking, twoWords(id[0], id[1]));
        }
        job->finalizeJob();
    }
}

// Writes the calendar properties while the property file is still open, and brings the record's
// flags in line with the lists. In each step the write stands left of "&& ok", so a failure does
// not keep the later properties from being written, yet the result is false if one of them failed.
bool CApiCalendarItem::OnPreCloseProperty(PropertyDescriptor* property)
{
    bool ok = true;
    TSendRec* r = sendRec();
    if (mTrackingID[0] != 0 || mTrackingID[1] != 0)
        ok = writeBinary(property, kPropTrackingID, twoWords(uint32_t(mTrackingID[0]), uint32_t(mTrackingID[1]))) && ok;
    ok = writeCalendarProperties(property) && ok;
    // The attendee bit follows the list: set with at least one attendee, cleared with none. When
    // no list is loaded the bit stays as it was, since nothing is known about the attendees. The
    // exclusion bit below follows the same rule.
    if (r && mAttendees)
        r->setFlagsEx(mAttendees->getCount() > 0 ? r->FlagsEx() | kFlagsExAttendees : r->FlagsEx() & ~kFlagsExAttendees);
    if (r && mDateArray)
        r->setFlagsEx(mDateArray->dateArray().count() > 0 ? r->FlagsEx() | SR_FLAGSEX_HAS_EXCLUSIONS
                                                         : r->FlagsEx() & ~uint32_t(SR_FLAGSEX_HAS_EXCLUSIONS));
    // An occurrence taken out of its series stores the series identifier from the record it came
    // from. Without the kept original there is nothing to store.
    if ((mdwCalFlags & CALFLAG_OCCURRENCE) && mItemOrigInfo) {
        uint8_t bytes[4];
        wire::put32(bytes, 0, wire::u32(mItemOrigInfo->m_SendRec.bytes(), kSeriesIDOffset));
        int32_t continuation = 0;
        ok = SLWriteProperty(property, kPropSeriesID, PROPTYPE_LONG, bytes, 4, &continuation, 0) == 4 && ok;
    }
    ok = writeString(property, kPropCharset, QByteArrayLiteral("utf-8")) && ok;
    // An answer takes precedence over a request, and an appointment that is neither is written
    // with method 0. answer() relies on this: it sets CALFLAG_ANSWER before its job is written, so
    // the text becomes a reply.
    uint32_t method = 0;
    if (r && (mdwCalFlags & CALFLAG_ANSWER))
        method = VCAL_REPLY;
    else if ((r && r->Invite().InvOriginal()) || (mdwCalFlags & CALFLAG_INVITE))
        method = VCAL_REQUEST;
    QString text;
    VCalendarFromCalendarItem(*this, text, method, 0);
    ok = writeString(property, kPropICalendar, StringCustom::cStringUsingDOSLatinEncoding(text)) && ok;
    return ok;
}

// Answers a received request: types 0 and 5 accept, 1 and 4 decline, 2 and 3 are tentative. Types
// 3 to 5 take the tracking id from the attendee entry and do not call the server's directory.
// Returns 0 when the job was written, 10 when no job could be created, and 1 for a missing record,
// a type out of range or a failed write.
int32_t CApiCalendarItem::answer(int32_t type)
{
    TSendRec* r = sendRec();
    if (!r || type < 0 || type > 5)
        return 1;
    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    const QString fileName = fileNameOf(*r);
    const QString path = localPath(acc, fileName);

    // The buffer is one byte larger than the reported size, up to the limit: 500 bytes ask for
    // 501, while 2 MiB ask for 1048576.
    if (const int32_t size = SLGetPropertySize(handle, path, kPropICalendar); size > 0) {
        QString text;
        SLGetStringProperty(handle, path, kPropICalendar, text, std::min(uint32_t(size) + 1, kMaxICalendarBytes), 0);
        // The reader takes a path, so the text goes through a temporary file, which is removed
        // again whatever the reader returns.
        const QString file = QDir::tempPath() + QStringLiteral("/%1.ICS").arg(qint64(QDateTime::currentSecsSinceEpoch()));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write(text.toUtf8());
            out.close();
            CApiCalendarItem scratch(parent(), acc);
            if (QVCalendarItemFromVCalendar(file, scratch)) {
                mStrUniqueID = scratch.mStrUniqueID;
                // A status time of 0 means none was found, and the record keeps its own.
                if (scratch.sendRec() && scratch.sendRec()->StatusTime() != 0)
                    r->setStatusTime(scratch.sendRec()->StatusTime());
            }
            out.remove();
        }
    }

    QString jobName;
    std::unique_ptr<CApiJobStream> job = newJobFileStream(jobName);
    if (!job)
        return 10;

    // The address the request was sent to. It finds the attendee entry to be updated and later
    // decides whether the job needs a sender line.
    const QString recipient = QString::fromLatin1(GetSRToEx(r));
    const std::shared_ptr<CApiAttendees> list = copyAttendees();
    if (list) {
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            auto attendee = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address);
            if (!attendee || attendee->emailAddress().compare(recipient, Qt::CaseInsensitive) != 0)
                continue;
            if (type >= 3) {
                const std::array<uint32_t, 2> id = attendee->trackingID();
                mTrackingID = {int32_t(id[0]), int32_t(id[1])};
            }
            const uint32_t bit = (type == 0 || type == 5) ? ATTENDEE_ACCEPTED
                                 : (type == 1 || type == 4) ? ATTENDEE_DECLINED
                                                            : ATTENDEE_TENTATIVE;
            // A new answer takes the place of an earlier one.
            attendee->setFlags((attendee->flags() & ~uint32_t(ATTENDEE_ACCEPTED | ATTENDEE_DECLINED | ATTENDEE_TENTATIVE)) | bit);
        }
        // The changed answer is stored with the item itself, before the job for the organizer is
        // put together.
        if (list->getCount() > 0)
            db_WriteAttendees(acc, withExtension(path, "0tx"), *list, kAttendeesProperty, 0);
    }

    // Two records part here: the copy goes to the server's directory with an empty invite field,
    // while the item's own record carries the reply.
    TSendRec copy = *r;
    mdwCalFlags |= CALFLAG_ANSWER;
    // The invite field is read, changed and set back, so the bits not named here survive. Type 4,
    // for example, gives command 2, reply 1 and request 0.
    TSRInviteRec invite = r->Invite();
    invite.setInvReply(1);
    invite.setInvRequest(0);
    const uint32_t command = (type == 0 || type == 5) ? 1 : (type == 1 || type == 4) ? 2 : 3;
    invite.setInvCommand(command);
    r->setInvite(invite);
    copy.setInvite(TSRInviteRec{});

    // An accepted or tentative meeting enters the own calendar; the server answers its tracking id.
    if (command != 2 && type != 3 && type != 5) {
        uint8_t id[8] = {};
        if (SLDirectoryEx(handle, kDirectoryOperation, copy.bytes(), uint32_t(TSendRec::kSize), id, sizeof id, command, 1)
            != 0)
            mTrackingID = {wire::i32(id, 0), wire::i32(id, 4)};
    }

    if (const std::shared_ptr<CApiAttachments> attachments = copyAttachments()) {
        if (!attachments->isLoaded())
            attachments->loadAttachments();
        for (int32_t i = 0; i < attachments->getCount(); ++i)
            if (const CApiAttachmentPtr a = attachments->copyItemAtIndex(i))
                a->setIsImageValid(1);
    }
    // The answer goes only to the sender of the request, so the old recipients are replaced before
    // the job data is written.
    if (const std::shared_ptr<CApiAddresses> to = copyRecipients()) {
        to->clear();
        to->addByMailAddress(
            CreateStringFromDOSLatin(_getstrbyid(r->Text(), TSendRec::kTextSize, SR_TAG_FROM)).value_or(QString()),
            QString());
    }

    bool appendDisList = false;
    bool isEmail = false;
    writeJobData(*job, true, 1, appendDisList, isEmail, 9, 0);
    QString own;
    if (const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr)
        user->getMailAddress(own);
    // When the request reached the user under another address, the answer names that address as
    // its sender, so that it matches the attendee entry.
    if (own.compare(recipient, Qt::CaseInsensitive) != 0)
        job->printOem(false, QStringLiteral("@@FROM %1\r\n").arg(recipient));
    writeCalendarJobData(*job);
    job->printOem(false, setSrData(47, 2, r->Invite().raw));
    // These are the ids in the request's record, which identify the meeting, and not mTrackingID.
    job->printOem(false, setSrData(390, 4, int32_t(r->TrackingID(0))));
    job->printOem(false, setSrData(394, 4, int32_t(r->TrackingID(1))));
    job->printOem(false, QStringLiteral("@@SETSRDATA 26,4, %1\r\n").arg(0));
    job->printOem(false, setSrData(100, 4, int32_t(r->SendTime())));
    // The callback adds the calendar properties to the job's property file. Its cast requires that
    // the item passed in is a calendar item.
    const int32_t written = writeJob(path, *job, true, fileName, 0, false, isEmail,
                                     [](CApiMailItem& item, PropertyDescriptor* property) {
                                         static_cast<CApiCalendarItem&>(item).OnPreCloseProperty(property);
                                     });
    // Every failure becomes 1, so 10 keeps its one meaning, that no job could be created.
    return written == 0 ? 0 : 1;
}
