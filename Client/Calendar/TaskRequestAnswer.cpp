#include "Client/Calendar/TaskRequestAnswer.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Application.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/TaskAnswers.h"

namespace {

// Notes the request the answer gives up; the answer asks for it before it sends its task command.
class AnsweredRequestNote : public ITaskAnswerHost
{
public:
    void deleteEntry(const QString& archivePath, int32_t position, uint32_t) override
    {
        path = archivePath;
        this->position = position;
    }
    bool copyFile(const QString&, const QString&, bool) override { return false; }

    QString path;
    int32_t position = -1;
};

}  // namespace

TaskAnswerOutcome AnswerTaskRequest(CAccount& session, bool accept, const std::shared_ptr<CApiTaskItem>& task,
                                    CApiArchive* archive)
{
    AnsweredRequestNote note;
    TaskAnswerOutcome outcome;
    outcome.result = DoTaskAcceptDecline(accept, task, archive, true, &note);
    if (outcome.result == 0 && !note.path.isEmpty() && session.records().moveToTrashCan(note.position, note.path)) {
        outcome.removedPath = note.path;
        outcome.removedPosition = note.position;
    }
    return outcome;
}

void DropAnsweredRequestRow(const TaskAnswerOutcome& outcome)
{
    if (outcome.removedPath.isEmpty())
        return;
    // The record went already: the list only loses its row.
    if (IMainView* main = GetMainView())
        main->deleteEntry(outcome.removedPath, outcome.removedPosition, 4);
}
