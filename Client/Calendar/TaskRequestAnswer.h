#pragma once
// Answering a received task request at once, shared by the reading pane and the task editor: the
// answer job and its task command run on the session's worker, and the request leaves its folder
// (to the trash) only once both went out, so a refused answer keeps it.
#include <QString>

#include <cstdint>
#include <memory>

class CAccount;
class CApiArchive;
class CApiTaskItem;

struct TaskAnswerOutcome
{
    int32_t result = 1;   // 0 when the answer and its task command went out
    QString removedPath;  // empty when no request left its folder
    int32_t removedPosition = -1;
};

// On the worker: accepts or declines the request and then moves it to the trash.
TaskAnswerOutcome AnswerTaskRequest(CAccount& session, bool accept, const std::shared_ptr<CApiTaskItem>& task,
                                    CApiArchive* archive);
// On the GUI thread: takes the moved request's row out of the main view's list.
void DropAnsweredRequestRow(const TaskAnswerOutcome& outcome);
