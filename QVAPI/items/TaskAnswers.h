#pragma once
// Answers to task requests and the reports on a task: the accept or decline answer (a job, then the
// task command record), the update and completion reports (task commands: a changed copy of the
// task's record handed to the server with directory kind 404), the completion report's side files
// ("<item>.901" plain text, "<item>.9tx" property file with the report's HTML as property 1) and the
// header block that opens every status report.
//
// The main view and the session object are not part of this layer: what the answers need of them
// (removing an entry from the shown list, copying a server file) comes through ITaskAnswerHost.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiArchive;
class CApiTaskItem;
struct TSendRec;

// What the main view and the session object provide.
class ITaskAnswerHost
{
public:
    virtual ~ITaskAnswerHost() = default;
    // Moves the entry to the trash and removes it from the shown list (flags 2).
    virtual void deleteEntry(const QString& archivePath, int32_t position, uint32_t flags) = 0;
    // Copies a server file; false when it was not copied.
    virtual bool copyFile(const QString& source, const QString& destination, bool failIfExist) = 0;
};

// Results of DoTaskAcceptDecline besides 0 and the answer's own failures (1, 10).
enum : int32_t {
    TASKANSWER_NO_SNAPSHOT = -1,
    // The answer went out but the server did not take the task command.
    TASKANSWER_COMMAND_REFUSED = -2,
};

// Resource keys of the five task states, by `Status`.
extern const char* const nStatusTextIDs[5];

// Answers a received task request (see TASKANSWER_). `host` may be null when removeEntry is false.
int32_t DoTaskAcceptDecline(bool accept, const std::shared_ptr<CApiTaskItem>& item, CApiArchive* archive,
                            bool removeEntry, ITaskAnswerHost* host);
// Sends an update (4) or completion (6) report for the task whose record is given; the record is
// changed in place. False when the record is a request the user sent (nothing is done) or the server
// did not take the command.
bool CreateUpdateReport(CApiAccount& account, TSendRec& record, uint32_t command);
// Writes the completion report of the task into its report side files and sends the completion
// command. False without a snapshot, for a request the user sent, or when a part failed (the command
// is sent all the same once the record qualifies).
bool CreateCompleteReport(const std::shared_ptr<CApiTaskItem>& item, ITaskAnswerHost& host);
// Appends the report header to both strings.
void FormatStatusReportHeader(QString& html, QString& plain, CApiTaskItem& item, uint32_t flags);
// Replaces both strings by the start, due and completion rows. Flags bit 0 hides start and due
// dates of 1970-01-02 00:00 UTC and earlier.
void FormatStatusReportDates(QString& html, QString& plain, CApiTaskItem& item, uint32_t flags);
void __FormatWorkString(int32_t minutes, QString& out);
void __FormatDueStartDate(const QDateTime& date, QString& out);
// Inserts the text right after the opening body tag; at the end without one.
void InsertHtmlText(QString& html, const QString& text);
