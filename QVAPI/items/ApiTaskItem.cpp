/*
 * Keeps a task in three places: a packed Task word and dates in the send record, and work figures
 * and texts in the item's property file. Small changes read the word, alter it and put it back;
 * the figures are loaded once and written back through OnPreCloseTaskProperty, either directly or
 * as the callback of a save or job. save rewrites a stored task or builds a new entry and takes
 * over its record, while send, sendReport and acceptDecline write job files whose @@SETSRDATA
 * lines carry the record fields. A failed property write inside a callback is noted in
 * m_fPropertyWriteFailed, which is cleared before each such run.
 */
#include "QVAPI/items/ApiTaskItem.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/account/ApiJobStream.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MailSend.h"
#include "QVAPI/items/PropertyTable.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <QtGlobal>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Used both for the bytes in the record and for the offset printed into the job lines, so the two
// agree.
constexpr size_t kStartTimeOffset = 386;
constexpr uint32_t kRightCreate = 0x08;
constexpr int32_t kTaskArchiveType = 109;
constexpr uint16_t kOptionsHasAttachments = 0x0100;

// Assembles four bytes, lowest first, so the result depends neither on alignment nor on the host's
// byte order: 10 0E 00 00 in hex gives 3600. The caller must keep offset + 3 inside the record.
int32_t word(const TSendRec& record, size_t offset)
{
    const uint8_t* b = record.bytes();
    return int32_t(uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16
                   | uint32_t(b[offset + 3]) << 24);
}

// The counterpart of word, with the same byte order; a negative time cast to uint32_t comes back
// unchanged through word.
void setWord(TSendRec& record, size_t offset, uint32_t v)
{
    uint8_t* b = record.bytes();
    for (int i = 0; i < 4; ++i)
        b[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

// A date's server time in whole seconds; nothing for a negative one.
std::optional<int32_t> serverSeconds(const QDateTime& date)
{
    if (!date.isValid())
        return std::nullopt;
    // The fraction is cut before the range check, so 12.9 gives 12 and -0.5 gives 0 and is
    // accepted. Times above INT32_MAX give nothing, and the date setters then keep the old value.
    const double t = std::trunc(DateCustom::qorvelTime(date));
    if (t < 0 || t > double(INT32_MAX))
        return std::nullopt;
    return int32_t(t);
}

// Takes the name from the tagged strings in the record's text area. A missing record or a failed
// conversion gives an empty string, which the callers treat as having no property file.
QString fileName(TSendRec* record)
{
    if (!record)
        return {};
    return CreateStringFromDOSLatin(_getstrbyid(record->Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME)).value_or(QString());
}

// Exact, case-sensitive search; null when the table has no such row.
const TItemProperty* rowNamed(const char* name)
{
    for (const TItemProperty& row : ItemPropertyTable())
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

// Translates the name into the table's identifier and sets the value through the entry's invoke.
// An unknown name counts as a failed write.
bool putProperty(CApiDocumentItem& entry, const char* name, const QString& text)
{
    const TItemProperty* row = rowNamed(name);
    if (!row)
        return false;
    QVariant value(text);
    return entry.invoke(row->identifier, 0, value) == ITEM_DONE;
}

}  // namespace

CApiTaskItem::CApiTaskItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMailItem(parent, account)
{
    mMessageType = ITEMTYPE_TASK;
    // Overwrites whatever record the base class made, so all task fields start at zero.
    ensureSendRec() = TSendRec();
    // loadProperties and save both test for this number to tell a new task from a stored one.
    setRecordNo(kNotStored);
}

CApiTaskItem::~CApiTaskItem() = default;

// Returns a copy of the word, all zero when there is no record, so reading never creates one.
// Changes to the copy take effect only through setTask.
TSRTaskRec CApiTaskItem::task() const
{
    const TSendRec* record = sendRec();
    return record ? record->Task() : TSRTaskRec{};
}

// Creates the record if there is none yet.
void CApiTaskItem::setTask(TSRTaskRec w)
{
    ensureSendRec().setTask(w);
}

QDateTime CApiTaskItem::getStartTime() const
{
    const TSendRec* record = sendRec();
    return DateCustom::dateWithQorvelTime(record ? word(*record, kStartTimeOffset) : 0);
}

void CApiTaskItem::setStartTime(const QDateTime& date)
{
    // A date that serverSeconds rejects leaves the record as it is and does not create one.
    if (const std::optional<int32_t> t = serverSeconds(date))
        setWord(ensureSendRec(), kStartTimeOffset, uint32_t(*t));
}

QDateTime CApiTaskItem::getDueTime() const
{
    const TSendRec* record = sendRec();
    return DateCustom::dateWithQorvelTime(record ? int32_t(record->StopTime()) : 0);
}

void CApiTaskItem::setDueTime(const QDateTime& date)
{
    if (const std::optional<int32_t> t = serverSeconds(date))
        ensureSendRec().setStopTime(uint32_t(*t));
}

uint32_t CApiTaskItem::getTaskStatus() const { return task().Status(); }

// Replaces only the status bits and keeps the other flags of the word. Four bits are stored, so 17
// would become 1.
void CApiTaskItem::setTaskStatus(uint32_t status)
{
    TSRTaskRec w = task();
    w.setStatus(status & 0xF);
    setTask(w);
}

uint32_t CApiTaskItem::getPercentage() const { return task().PercentCompleted(); }

// Keeps the low seven bits and does not clamp: 100 stays 100, while 130 becomes 2.
void CApiTaskItem::setPercentage(uint32_t percent)
{
    TSRTaskRec w = task();
    w.setPercentCompleted(percent & 0x7F);
    setTask(w);
}

bool CApiTaskItem::getRequest() const { return task().Request() != 0; }
bool CApiTaskItem::getKeepUpdatedCopy() const { return task().KeepUpdatedCopy() != 0; }

// Only the value 1 sets the flag; any other number, 2 included, clears it.
void CApiTaskItem::setKeepUpdatedCopy(int32_t value)
{
    TSRTaskRec w = task();
    w.setKeepUpdatedCopy(value == 1 ? 1 : 0);
    setTask(w);
}

bool CApiTaskItem::getStatusReportOnCompletion() const { return task().StatusReportOnCompletion() != 0; }

void CApiTaskItem::setStatusReportOnCompletion(int32_t value)
{
    TSRTaskRec w = task();
    w.setStatusReportOnCompletion(value == 1 ? 1 : 0);
    setTask(w);
}

uint32_t CApiTaskItem::getTaskCommand() const { return task().Command(); }

// Gathers separate flags of the word into one mask; a word with Request and Answer set gives 1 +
// 16 = 17.
uint32_t CApiTaskItem::getTaskType() const
{
    const TSRTaskRec w = task();
    uint32_t mask = 0;
    if (w.Request())
        mask |= TASKTYPE_REQUEST;
    if (w.Accepted())
        mask |= TASKTYPE_ACCEPTED;
    if (w.Declined())
        mask |= TASKTYPE_DECLINED;
    if (w.StatusReport())
        mask |= TASKTYPE_STATUS_REPORT;
    if (w.Answer())
        mask |= TASKTYPE_ANSWER;
    return mask;
}

// The offset counts minutes before the stored time: 7200 with an offset of 15 gives 7200 - 900 =
// 6300, which is then converted to local time. An inactive reminder gives -1, which sendCore uses
// to leave out the reminder lines.
int32_t CApiTaskItem::getReminder() const
{
    const TSendRec* record = sendRec();
    if (!record || !record->ScheduleReminderOffset().Active())
        return -1;
    const double moment = double(int32_t(record->TaskReminderTime())) - 60.0 * record->ScheduleReminderOffset().Time();
    return int32_t(std::trunc(DateCustom::convertToLocal(moment)));
}

void CApiTaskItem::setReminder(int32_t localTime)
{
    TSendRec& record = ensureSendRec();
    TScheduleReminderOffset offset = record.ScheduleReminderOffset();
    // Only the active flag changes here; the offset's minutes and the stored reminder time remain
    // in the record.
    if (localTime == -1) {
        offset.setActive(0);
        record.setScheduleReminderOffset(offset);
        return;
    }
    // The offset is fixed at one minute and the stored time is moved one minute later, so the two
    // cancel out in getReminder: 6300 is stored as 6360 before conversion, and 6360 - 60 gives
    // 6300 again.
    offset.setTime(1);
    offset.setActive(1);
    record.setScheduleReminderOffset(offset);
    record.setTaskReminderTime(uint32_t(int32_t(std::trunc(DateCustom::convertFromLocal(double(localTime) + 60.0)))));
}

int32_t CApiTaskItem::getTotalWork()
{
    loadProperties();
    return m_nTotalWork;
}

void CApiTaskItem::setTotalWork(int32_t minutes)
{
    // Loading first matters for saving too: OnPreCloseTaskProperty writes the figures only once
    // they are marked as loaded.
    loadProperties();
    m_nTotalWork = minutes;
}

int32_t CApiTaskItem::getActualWork()
{
    loadProperties();
    return m_nActualWork;
}

void CApiTaskItem::setActualWork(int32_t minutes)
{
    loadProperties();
    m_nActualWork = minutes;
}

QDateTime CApiTaskItem::getDateCompleted()
{
    loadProperties();
    return DateCustom::dateWithQorvelTime(m_lDateCompleted);
}

void CApiTaskItem::setDateCompleted(const QDateTime& date)
{
    loadProperties();
    // An invalid date clears the completion date to 0. Unlike the start and due times, a negative
    // time is accepted; one outside the 32-bit range leaves the old value.
    const double t = date.isValid() ? std::trunc(DateCustom::qorvelTime(date)) : 0.0;
    if (t >= double(INT32_MIN) && t <= double(INT32_MAX))
        m_lDateCompleted = int32_t(t);
}

void CApiTaskItem::getCompanies(QString& out)
{
    loadProperties();
    out = m_strCompanies;
}

void CApiTaskItem::setCompanies(const QString& companies)
{
    loadProperties();
    m_strCompanies = companies;
}

void CApiTaskItem::getResources(QString& out)
{
    loadProperties();
    out = m_strResources;
}

void CApiTaskItem::setResources(const QString& resources)
{
    loadProperties();
    m_strResources = resources;
}

void CApiTaskItem::loadProperties()
{
    if (m_fPropsLoaded)
        return;
    // Set before the early returns below, so the file is tried once per item and the fields keep
    // their present values when it cannot be opened.
    m_fPropsLoaded = true;
    // A new task has nothing on the server.
    TSendRec* record = sendRec();
    if (!record || recordNo() == kNotStored)
        return;
    const std::shared_ptr<CApiAccount> acc = account();
    const QString name = fileName(record);
    if (!acc || name.isEmpty())
        return;
    QString path;
    acc->checkMakeLocalPath(&name, path);
    PropertyFile propertyFile(handleOf(acc), path, PROPOPEN_READ);
    PropertyDescriptor* property = propertyFile.get();
    if (!property)
        return;

    // A field that is already non-zero is kept. Only a full four-byte read is taken, lowest byte
    // first; a missing or shorter property leaves the field at 0.
    auto readLong = [&](uint32_t number, int32_t& field) {
        if (field != 0)
            return;
        std::array<uint8_t, 4> value{};
        if (SLReadProperty(property, number, value.data(), 4, nullptr, 0) == 4)
            field = int32_t(uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16
                            | uint32_t(value[3]) << 24);
    };
    readLong(PROP_TASK_TOTAL_WORK, m_nTotalWork);
    readLong(PROP_TASK_ACTUAL_WORK, m_nActualWork);
    readLong(PROP_TASK_DATE_COMPLETED, m_lDateCompleted);

    if (m_strCompanies.isEmpty()) {
        // One zeroed byte more than the read may fill, so a text of the full 500 bytes still ends
        // in a zero.
        std::vector<char> buffer(kMaxCompanies + 1, 0);
        if (SLReadStringProperty(property, PROP_TASK_COMPANIES, buffer.data(), kMaxCompanies, nullptr, 0) > 0)
            m_strCompanies = CreateStringFromDOSLatin(buffer.data()).value_or(QString());
    }
    if (m_strResources.isEmpty()) {
        // With no buffer the call serves to ask for the length, which sizes the real read below.
        const int32_t length = SLReadProperty(property, PROP_TASK_RESOURCES, nullptr, 0, nullptr, 0);
        // Bounded by what one string property may hold.
        if (length > 0 && length <= int32_t(CApiMailItem::kMaxAddressProperty)) {
            // A length of 300 gives a zeroed buffer of 500 bytes.
            std::vector<char> buffer(size_t(length) + kResourcesSlack, 0);
            const int32_t got = SLReadStringProperty(property, PROP_TASK_RESOURCES, buffer.data(),
                                                     uint32_t(buffer.size()), nullptr, 0);
            if (got > 0)
                m_strResources = CreateStringFromDOSLatin(buffer.data()).value_or(QString());
        }
    }
    propertyFile.close();
}

// Writes into a file the caller has opened and does not close it. Every write is attempted even
// after one fails, because the call stands before "&& ok"; the result is false if any of them
// failed.
bool CApiTaskItem::OnPreCloseTaskProperty(PropertyDescriptor* property)
{
    if (!property)
        return false;
    bool ok = true;
    // Figures that were never loaded are skipped, so their zero defaults do not replace what the
    // file holds.
    if (m_fPropsLoaded) {
        ok = MailProperties::writeLong(property, PROP_TASK_TOTAL_WORK, m_nTotalWork) && ok;
        ok = MailProperties::writeLong(property, PROP_TASK_ACTUAL_WORK, m_nActualWork) && ok;
        ok = MailProperties::writeLong(property, PROP_TASK_DATE_COMPLETED, m_lDateCompleted) && ok;
        // An empty text removes the property.
        ok = MailProperties::write(property, PROP_TASK_COMPANIES, PROPTYPE_STRING,
                                   StringCustom::cStringUsingDOSLatinEncoding(m_strCompanies))
             && ok;
        ok = MailProperties::write(property, PROP_TASK_RESOURCES, PROPTYPE_STRING,
                                   StringCustom::cStringUsingDOSLatinEncoding(m_strResources))
             && ok;
    }
    // User-defined fields are independent of the task figures and are written even when those were
    // not loaded.
    if (const std::shared_ptr<CFieldsHolder> holder = fields(); holder && holder->isDirty())
        ok = holder->writeFields(property) && ok;
    return ok;
}

// The callback cannot return a result, so a failure is passed on through the member flag, which
// the caller clears before the run and reads after it. It captures this and must not be kept
// beyond the item's life.
MailPropertyCallback CApiTaskItem::propertyCallback()
{
    return [this](CApiMailItem&, PropertyDescriptor* property) {
        if (!OnPreCloseTaskProperty(property))
            m_fPropertyWriteFailed = true;
    };
}

int32_t CApiTaskItem::save(CApiArchive* archive, uint32_t /*type*/, bool forceCreateNew)
{
    // Must come first: the callback writes only loaded figures, and they have to be read while the
    // record still names the task's present file.
    loadProperties();
    const bool stored = recordNo() != kNotStored;
    // A stored task leaves this branch only when both an archive and forceCreateNew are given; a
    // task not yet stored takes the new-entry path whatever the arguments.
    if (stored && !(archive && forceCreateNew)) {
        // Rewritten in place; the outcome is kept for the caller.
        ensureSendRec().setStatusTime(uint32_t(fltime()));
        m_fPropertyWriteFailed = false;
        const int32_t written = saveExisting(propertyCallback());
        // Both the record save and the property writes must succeed for 0. The method itself
        // returns 0 in either case, so callers need lastInPlaceResult to tell them apart.
        m_nInPlaceResult = written == 0 && !m_fPropertyWriteFailed ? 0 : 1;
        return 0;
    }
    bool proceed = true;
    const std::shared_ptr<CApiDocumentItem> entry = newDocumentItemForSave(
        archive, propertyCallback(), ITEMTYPE_TASK, kTaskArchiveType, 0, 0, proceed, forceCreateNew);
    if (!entry || !entry->sendRec())
        return 0;

    const std::shared_ptr<CApiAccount> acc = account();
    CApiHandle* handle = handleOf(acc);
    // The new entry has a record of its own, so the task fields are copied into it one by one.
    // They must be in place before entry->save below.
    TSendRec& target = *entry->sendRec();
    const TSendRec& own = ensureSendRec();
    target.setTask(own.Task());
    target.setStopTime(own.StopTime());
    setWord(target, kStartTimeOffset, uint32_t(word(own, kStartTimeOffset)));
    target.setScheduleReminderOffset(own.ScheduleReminderOffset());
    target.setTaskReminderTime(own.TaskReminderTime());

    auto setFrom = [&](const QString& mail) {
        // Removing the old string first keeps a second call from leaving two senders under the
        // tag.
        _removestrbyid(target.Text(), TSendRec::kTextSize, SR_TAG_FROM);
        _addstrbyid(target.Text(), TSendRec::kTextSize, StringCustom::cStringUsingDOSLatinEncoding(mail).constData(),
                    SR_MAX_FROM, SR_TAG_FROM);
    };
    // The account's user is the default sender; an address set on the item is applied afterwards
    // and so wins.
    if (const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr) {
        QString mail;
        user->getMailAddress(mail);
        setFrom(mail);
    }
    if (addressFrom() && !addressFrom()->emailAddress().isEmpty())
        setFrom(addressFrom()->emailAddress());

    // Priority 0 means none was chosen here and leaves the entry's own value.
    if (options() && options()->priority() != 0)
        target.setPriority(unsigned(options()->priority()));

    // Collects failures without stopping: the text, property file and attachments are all tried,
    // and a failure ends up in m_nInPlaceResult, not in the return value.
    bool ok = true;
    if (const std::shared_ptr<CApiFormattedText> body = formattedText()) {
        QString text;
        body->getPlainText(text);
        ok = putProperty(*entry, "Content", text) && ok;
        ok = putProperty(*entry, "Charset", body->charset()) && ok;
        // The HTML is added beside the plain text, which is written in both cases.
        if (body->textType() == TEXTTYPE_HTML) {
            body->getHtmlText(text);
            ok = putProperty(*entry, "HTML", text) && ok;
            ok = putProperty(*entry, "CharsetHtml", body->charset()) && ok;
        }
    }

    // The name comes from the entry's record, not from this task's, so the properties go into the
    // new entry's file.
    const QString name = fileName(&target);
    QString path;
    if (acc && !name.isEmpty())
        acc->checkMakeLocalPath(&name, path);
    PropertyFile propertyFile = path.isEmpty() ? PropertyFile() : PropertyFile(handle, path, PROPOPEN_WRITE);
    PropertyDescriptor* property = propertyFile.get();
    if (property) {
        writeCIDMap(property);
        ok = OnPreCloseTaskProperty(property) && ok;
        // Closing is part of the write, so its failure counts as well.
        ok = propertyFile.close() && ok;
    } else {
        ok = false;
    }

    if (const std::shared_ptr<CApiAttachments> list = attachments(); list && list->getCount() > 0) {
        // The attachment list takes the property file's path with the extension $00.
        QString listPath;
        StringCustom::setExtension(listPath, path, QStringLiteral("$00"));
        int32_t howMuch = 0;
        if (list->save(listPath, &howMuch) != ATTACH_SAVE_DONE)
            ok = false;
        // The flag has to be in the record before entry->save; the other option bits are kept.
        if (howMuch > 0)
            target.setOptions(uint16_t(target.Options() | kOptionsHasAttachments));
    }

    // All changes to the entry's record are made by now. On failure this task keeps its own record
    // and number, so it can be saved again.
    if (entry->save(nullptr, 0) != ITEM_DONE)
        return 0;
    // A new task takes over the entry's record and number and so becomes the stored item. A stored
    // task that was copied into another archive keeps its own.
    if (!stored) {
        TSendRec copy = target;
        // The subject is held aside because the item is initialised again from the record.
        const QString subjectKept = subject();
        initializeWithSendRec(copy, int32_t(copy.recno()));
        setSubject(subjectKept);
        // What the item holds is what was saved: the new entry's files are not read over it.
        setComParsed(true);
        // A parent that is already an archive is kept; otherwise the entry's archive becomes the
        // parent, if it has one.
        if (!parentAs<CApiArchive>())
            if (const std::shared_ptr<CApiArchive> entryArchive = entry->parentAs<CApiArchive>())
                setParent(entryArchive);
    }
    // The record is stored; a side file that failed is reported by the in-place result.
    m_nInPlaceResult = ok ? 0 : 1;
    return 1;
}

int32_t CApiTaskItem::send(uint32_t type, uint32_t flags)
{
    const std::shared_ptr<CApiAddresses> own = addressesRecipients();
    // With no list sendCore still marks the task as a request and then returns 1; with an empty
    // list it writes a single job.
    if (!own || own->getCount() == 0)
        return sendCore(type, flags);
    int32_t result = 0;
    // sendCore takes the recipients from the item, so each round puts in a list of one. Three
    // recipients make three jobs, and if the second fails the third is not attempted.
    for (const CApiAddressElement& element : own->arrAddresses()) {
        auto single = std::make_shared<CApiAddresses>(account());
        if (element.address)
            single->addByMailAddress(element.address->emailAddress(), element.address->displayName());
        setAddressesRecipients(single);
        result = sendCore(type, flags);
        if (result > 0)
            break;
    }
    // Reached after a failure too, so the item gets its full list back in every case.
    setAddressesRecipients(own);
    return result;
}

int32_t CApiTaskItem::sendCore(uint32_t type, uint32_t /*flags*/)
{
    TSRTaskRec w = task();
    w.setRequest(1);
    // A status report prepared by sendReport keeps its command; any other command becomes a
    // request.
    if (w.Command() != TASKCMD_STATUS_REPORT)
        w.setCommand(TASKCMD_REQUEST);
    w.setAccepted(0);
    w.setDeclined(0);
    // The word stays changed in the item after sending; sendReport puts its own copy back for that
    // reason.
    setTask(w);
    const bool statusReport = w.Command() == TASKCMD_STATUS_REPORT;

    if (!addressesRecipients())
        return 1;
    QString name;
    const std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return MAILSEND_NO_JOB;
    // The job is known by its name and, when there is an account, by the local path made from it;
    // writeJob needs both.
    QString path = name;
    if (const std::shared_ptr<CApiAccount> acc = account())
        acc->checkMakeLocalPath(&name, path);

    bool appendDisList = false;
    bool isEmail = false;
    writeJobData(*job, true, type, appendDisList, isEmail, statusReport ? 0 : kTaskDocType, 0);

    const TSendRec& record = ensureSendRec();
    // Each line below gives an offset in the record, the length 4 and the value in decimal: a
    // start time of 3600 is sent as "@@SETSRDATA 386,4, 3600".
    job->printOem(true, QStringLiteral("@@TRACKENTRY\r\n"));
    if (getReminder() != -1) {
        job->printOem(true, QStringLiteral("@@SETSRDATA 92,4, %1\r\n").arg(int32_t(record.ScheduleReminderOffset().raw)));
        job->printOem(true, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n").arg(84).arg(int32_t(record.TaskReminderTime())));
    }
    job->printOem(true, QStringLiteral("@@SETSRDATA %1,4, %2\r\n").arg(int(kStartTimeOffset)).arg(word(record, kStartTimeOffset)));
    job->printOem(true, QStringLiteral("@@SETSRDATA %1,4, %2\r\n").arg(416).arg(int32_t(record.StopTime())));
    job->printOem(true, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n").arg(96).arg(int32_t(record.Task().raw)));

    // The flag may still be set from an earlier save or job.
    m_fPropertyWriteFailed = false;
    const int32_t written = writeJob(path, *job, true, name, 0, false, isEmail, propertyCallback());
    return written == MAILSEND_DONE && !m_fPropertyWriteFailed ? 0 : 1;
}

int32_t CApiTaskItem::sendReport()
{
    // Done before sending so that the property callback of the job writes the figures.
    loadProperties();
    const TSRTaskRec kept = task();
    TSRTaskRec w = kept;
    // This command makes sendCore leave the word's command alone and pass 0 in place of the task
    // document type.
    w.setCommand(TASKCMD_STATUS_REPORT);
    w.setAnswer(1);
    setTask(w);
    const int32_t result = send(1, 0);
    // Restored whatever send returned, which also undoes the request flag and the cleared answers
    // that sendCore sets.
    setTask(kept);
    return result;
}

int32_t CApiTaskItem::acceptDecline(bool accept)
{
    if (std::shared_ptr<CApiAttachments> list = copyAttachments()) {
        // An empty list is loaded first, or the loop below would have nothing to mark.
        if (list->getCount() == 0)
            list->loadAttachments();
        for (int32_t i = 0; i < list->getCount(); ++i)
            if (const CApiAttachmentPtr attachment = list->copyItemAtIndex(i))
                attachment->setIsImageValid(1);
    }
    copyRecipients();
    loadProperties();

    TSendRec& record = ensureSendRec();
    TSRTaskRec w = record.Task();
    // The two flags are set as a pair, so a changed answer never leaves both on.
    w.setAccepted(accept ? 1 : 0);
    w.setDeclined(accept ? 0 : 1);
    w.setCommand(accept ? TASKCMD_ACCEPTED : TASKCMD_DECLINED);
    w.setAnswer(1);
    record.setTask(w);
    record.setTaskStatusTime(uint32_t(fltime()));

    // The answer goes to one address, the sender named in the record. The list is replaced before
    // writeJobData builds the job.
    if (const std::shared_ptr<CApiAddresses> list = addressesRecipients()) {
        list->clear();
        list->addByMailAddress(CreateStringFromDOSLatin(_getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_FROM))
                                   .value_or(QString()),
                               QString());
    }

    QString name;
    const std::unique_ptr<CApiJobStream> job = newJobFileStream(name);
    if (!job)
        return MAILSEND_NO_JOB;
    QString path = name;
    const std::shared_ptr<CApiAccount> acc = account();
    if (acc)
        acc->checkMakeLocalPath(&name, path);
    bool appendDisList = false;
    bool isEmail = false;
    writeJobData(*job, true, 1, appendDisList, isEmail, kTaskDocType, 0);

    const QString to = CreateStringFromDOSLatin(GetSRToEx(&record)).value_or(QString());
    QString own;
    if (const std::shared_ptr<CApiUser> user = acc ? acc->user() : nullptr)
        user->getMailAddress(own);
    // The line is written only when the record's recipient differs from the user's own address,
    // ignoring case.
    if (to.compare(own, Qt::CaseInsensitive) != 0)
        job->printOem(true, QStringLiteral("@@FROM %1\r\n").arg(oneLine(to)));

    auto line = [&](int offset, int32_t value) {
        job->printOem(true, QStringLiteral("@@SETSRDATA %1, %2, %3\r\n").arg(offset).arg(4).arg(value));
    };
    // The two tracking words follow the start time directly: 386 + 4 = 390 and 390 + 4 = 394.
    line(390, int32_t(record.TrackingID(0)));
    line(394, int32_t(record.TrackingID(1)));
    job->printOem(true, QStringLiteral("@@SETSRDATA %1, 4, %2\r\n").arg(96).arg(int32_t(record.Task().raw)));
    line(100, int32_t(record.TaskStatusTime()));
    line(int(kStartTimeOffset), word(record, kStartTimeOffset));
    line(416, int32_t(record.StopTime()));

    // Cleared only after the word went into the job line above, so the job says Answer while the
    // item's record does not. The accept or decline flag and command stay in the record.
    w.setAnswer(0);
    record.setTask(w);

    m_fPropertyWriteFailed = false;
    const int32_t written = writeJob(path, *job, true, name, 0, appendDisList, isEmail, propertyCallback());
    return written == MAILSEND_DONE && !m_fPropertyWriteFailed ? 0 : 1;
}

int32_t CApiTaskItem::execCommand(int32_t command, const std::shared_ptr<CApiObject>& var1,
                                  const std::shared_ptr<CApiObject>& /*var2*/, QVariant* retValue)
{
    Q_ASSERT_X(command == 0, "QVAPI/ApiTaskItem", "0");
    // The assertion above stops debug builds only; in release builds an unknown command ends here
    // with 1.
    if (command != 0 || !retValue)
        return 1;
    const std::shared_ptr<CApiMailItem> mail = std::dynamic_pointer_cast<CApiMailItem>(var1);
    if (!mail)
        return 1;
    // A mail that is not stored or comes from the job list is passed over, yet the command still
    // reports success.
    if (mail->recordNo() != kNotStored && !mail->isFromJobList()) {
        const std::shared_ptr<CApiAddresses> keptTo = mail->addressesRecipients();
        const std::shared_ptr<CApiAddresses> keptCc = mail->addressesCC();
        // The mail borrows this task's recipients for the calls below and gets its own lists back
        // afterwards.
        mail->setAddressesRecipients(addressesRecipients());
        mail->setAddressesCC(addressesCC());
        // trackingReply is the second way, taken only when the first call gives no positive
        // result.
        if (mail->sendForwardReply(0, 0, true, true) <= 0)
            mail->trackingReply(7, 0, 0);
        mail->setAddressesRecipients(keptTo);
        mail->setAddressesCC(keptCc);
    }
    *retValue = QVariant(true);
    return 0;
}

std::shared_ptr<CApiAddress> CApiTaskItem::copyFrom()
{
    if (std::shared_ptr<CApiAddress> from = CApiMailItem::copyFrom())
        return from;
    // The empty address is kept in the item, so later calls return the same object and changes
    // made to it stay with the task.
    if (!addressFrom())
        setAddressFrom(std::make_shared<CApiAddress>(nullptr, account()));
    return addressFrom();
}
