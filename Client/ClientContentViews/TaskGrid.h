#pragma once
// The task list: the message list of a task folder, always in the task column set, whose rows are
// filled from each task's whole record (status, percentage, start and due dates) rather than from the
// server's display columns. Rows are read as they come into view, a batch at a time on the list's
// worker, like every message list; a double click asks the owner to open the task.
#include "Client/ClientContentViews/MainMessageGrid.h"

#include <span>

class CAccount;
class CMessageGridHeaderInfo;
class QFont;

namespace TaskGridRows {

// Column texts of a task row.
QString statusText(uint32_t status);
QString percentText(uint32_t percent);
// A start or due date: "none" for a time of 0 or less.
QString dateText(int32_t serverTime, bool absoluteDate);
// The width a start or due date column needs for the widest date text in the font, margins included.
int dateColumnWidth(const QFont& font);
// Widens the date and percent columns of the task column set that still have their first width, so
// that their dates (in `font`) and their titles (in the header's font) show whole.
void fitDateColumns(CMessageGridHeaderInfo& columns, const QFont& font, const QFont& headerFont);
// The row data of a task record.
std::shared_ptr<CMessageGridItemData> fromRecord(const TSendRec& record, const RowFillContext& context);
// Reads the rows' records, one after the other; a record that cannot be read gives a blank row.
MessageGridLoad::BatchResult loadBatch(CAccount& session, std::span<const MessageRowPtr> rows,
                                       const RowFillContext& context);

}  // namespace TaskGridRows

class CTaskGrid : public CMessageGrid
{
    Q_OBJECT
public:
    explicit CTaskGrid(QWidget* parent = nullptr);
};

// Installs the task list as the right pane's list of task folders.
void InstallTaskGrid();
