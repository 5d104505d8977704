#pragma once
// The task item: a mail item whose record is a task (kind 5, extended type 0x40). Its state lives in
// the record's `Task` word, its dates in the record (start at offset 386, due in `StopTime`), and its
// work figures, completion date, companies and resources in properties 201-205 of the item's
// property file, read once on first use. A task is saved into the user's task folder, sent as a
// request (one job per recipient), reported on, and answered with accept or decline.
#include "QVAPI/items/ApiMailItem.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class CApiArchive;
struct PropertyDescriptor;

// Task property numbers of the item's property file.
enum : uint32_t {
    PROP_TASK_DATE_COMPLETED = 201,
    PROP_TASK_TOTAL_WORK = 202,
    PROP_TASK_ACTUAL_WORK = 203,
    PROP_TASK_COMPANIES = 204,
    PROP_TASK_RESOURCES = 205,
};

// Values of `Status`.
enum : uint32_t {
    TASKSTATUS_NOT_STARTED = 0,
    TASKSTATUS_IN_PROGRESS = 1,
    TASKSTATUS_COMPLETED = 2,
    TASKSTATUS_WAITING = 3,
    TASKSTATUS_DEFERRED = 4,
};

// Values of `Command` that the client writes.
enum : uint32_t {
    TASKCMD_ACCEPTED = 1,
    TASKCMD_DECLINED = 2,
    TASKCMD_STATUS_REPORT = 3,
    TASKCMD_UPDATE_REPORT = 4,
    TASKCMD_REQUEST = 5,
    TASKCMD_COMPLETION_REPORT = 6,
};

// Bits of getTaskType.
enum : uint32_t {
    TASKTYPE_REQUEST = 1,
    TASKTYPE_ACCEPTED = 2,
    TASKTYPE_DECLINED = 4,
    TASKTYPE_STATUS_REPORT = 8,
    TASKTYPE_ANSWER = 16,
};

class CApiTaskItem : public CApiMailItem
{
public:
    // The task document type of a task job header.
    static constexpr int32_t kTaskDocType = 15;
    // Companies are read with at most this many bytes; resources at their full length.
    static constexpr uint32_t kMaxCompanies = 500;
    // Room added to the resources' read buffer.
    static constexpr uint32_t kResourcesSlack = 200;

    // A new task: a zero-filled record, record number -1, no figures, item type 12.
    CApiTaskItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiTaskItem() override;

    int32_t getType() const override { return ITEMTYPE_TASK; }
    void fillSendRec() {}
    void setStatusTime(uint32_t) {}

    // Record accessors (no server access). Dates are server times; a negative time is not stored.
    QDateTime getStartTime() const;
    void setStartTime(const QDateTime& date);
    QDateTime getDueTime() const;
    void setDueTime(const QDateTime& date);
    uint32_t getTaskStatus() const;
    void setTaskStatus(uint32_t status);
    uint32_t getPercentage() const;
    void setPercentage(uint32_t percent);
    bool getRequest() const;
    bool getKeepUpdatedCopy() const;
    void setKeepUpdatedCopy(int32_t value);
    bool getStatusReportOnCompletion() const;
    void setStatusReportOnCompletion(int32_t value);
    uint32_t getTaskCommand() const;
    // TASKTYPE_ bits of the record.
    uint32_t getTaskType() const;
    // The reminder as local seconds since 1970; -1 when no reminder is active.
    int32_t getReminder() const;
    // -1 clears `Active` only; any other local time sets the reminder one minute before t + 60 s.
    void setReminder(int32_t localTime);

    // Property accessors; each reads the properties first (once).
    int32_t getTotalWork();
    void setTotalWork(int32_t minutes);
    int32_t getActualWork();
    void setActualWork(int32_t minutes);
    QDateTime getDateCompleted();
    void setDateCompleted(const QDateTime& date);
    void getCompanies(QString& out);
    void setCompanies(const QString& companies);
    void getResources(QString& out);
    void setResources(const QString& resources);
    bool propsLoaded() const { return m_fPropsLoaded; }
    int32_t dateCompletedLong() const { return m_lDateCompleted; }

    // Reads properties 201-205 once; values set before the first read are kept.
    void loadProperties();
    // Writes the loaded task properties (and dirty user-defined fields) into the open property file.
    // False when a write failed.
    bool OnPreCloseTaskProperty(PropertyDescriptor* property);

    // Saves the task into the archive (the user's task folder without one); a stored task is saved
    // in place unless an archive is given with forceCreateNew. 1 when a new entry was saved; 0 when
    // none was made, after an in-place save, or when the new entry could not be written.
    int32_t save(CApiArchive* archive, uint32_t type, bool forceCreateNew);
    int32_t save(CApiArchive* archive, uint32_t type) override { return save(archive, type, (type & 0xFF) != 0); }
    // The result of the last in-place save (0 written, else failed); -1 when none ran.
    int32_t lastInPlaceResult() const { return m_nInPlaceResult; }

    // Sends the task as a request, one job per recipient; stops at the first failure. 0 every job
    // was handed over, 1 a job failed or there is no recipient list, 10 no job file.
    int32_t send(uint32_t type, uint32_t flags) override;
    int32_t sendCore(uint32_t type, uint32_t flags);
    // A status report to the recipients; the `Task` word is as before afterwards.
    int32_t sendReport();
    int32_t accept() { return acceptDecline(true); }
    int32_t decline() { return acceptDecline(false); }
    // Answers a received request to its sender. 0 handed over, 1 job failed, 10 no job file.
    int32_t acceptDecline(bool accept);
    // Command 0: marks the mail item (var1) as forwarded to the task's recipients. 1 without an out
    // argument or without a mail item; 0 otherwise with `retValue` true.
    int32_t execCommand(int32_t command, const std::shared_ptr<CApiObject>& var1,
                        const std::shared_ptr<CApiObject>& var2, QVariant* retValue);
    // The sender; an empty address of the item's account when there is none.
    std::shared_ptr<CApiAddress> copyFrom();

private:
    TSRTaskRec task() const;
    void setTask(TSRTaskRec word);
    MailPropertyCallback propertyCallback();

    bool m_fPropsLoaded = false;
    int32_t m_nTotalWork = 0;
    int32_t m_nActualWork = 0;
    int32_t m_lDateCompleted = 0;
    QString m_strCompanies;
    QString m_strResources;
    QString m_strUniqueID;
    int32_t m_nInPlaceResult = -1;
    // A property write of the last callback run failed.
    bool m_fPropertyWriteFailed = false;
};
