#pragma once
// The right pane's list part: the operations on the list the pane shows (the message list, the task
// list or the calendar), reading, updating, deleting and selecting its rows. Deleting selected rows
// repairs the selection.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MessageGridLoader.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CItem;
class CMainClientSubViewRightPane;

class CMainClientSubViewRightPaneList
{
public:
    explicit CMainClientSubViewRightPaneList(CMainClientSubViewRightPane& pane) : m_pane(pane) {}

    // The row a list selects after its selected rows were deleted: the row above the first selected
    // one (first the row that was selected), or row 0; none for an address book and the calendar, or
    // when the list is empty now.
    static std::optional<int> rowAfterDeleting(int32_t view, std::optional<int> firstSelected, int rowsLeft);

    void selectFirstItem();
    std::optional<CArchiveTreeCtrlData> archiveData() const;
    MessageRowPtr copySelectedItem();
    // The selected row of the list shown, or the calendar's selected entry.
    std::shared_ptr<CItem> copySelectedEntry();
    MessageRowPtr copyItemWithRecordRetained(uint32_t position) const;
    MessageRowPtr copyItemAtIndex(int index);
    MessageRowPtr getItemWithPosition(uint32_t position, int how, const QString& archive = QString());
    uint32_t positionToIndex(uint32_t position, const QString& archive) const;
    void getSelectedItems(std::vector<MessageRowPtr>& rows) const;
    void updateItem(const MessageRowPtr& row);
    void updateItems(const std::vector<MessageRowPtr>& rows);
    void reloadData();
    int getSelectedRow() const;
    int getItemCount() const;
    int getSelectedCount() const;
    int getNextSelectedRow(int fallback) const;
    uint32_t displayType() const;
    void addNewItemWithPosition(uint32_t position);
    void addNewItemsWithPositions(const std::vector<uint32_t>& positions);
    void updateEntry(const QString& archive, uint32_t position);
    // Removes the rows and selects the row above the first selected one. The server's notice that
    // the rows went can come before the command's own answer and take the selection with them: then
    // the first row selected when the command was given counts.
    void deleteItems(const std::vector<MessageRowPtr>& rows, int selectedWhenAsked = -1);
    void deleteEntryExact(const QString& archive, uint32_t position);
    void deleteItem(const MessageRowPtr& row);
    void deleteItemWithRecord(uint32_t position);
    void selectItemAtIndex(uint32_t row);
    // After the selected row at `removedRow` went and took the selection with it: the row that took
    // its place, or the new last one, is selected.
    void selectInPlaceOf(int removedRow);
    bool selectItemsWithArray(const std::vector<MessageRowPtr>& rows, const MessageRowPtr& main);
    void scrollRowToVisible(int row);
    void deselectAll();
    void resetArchive(const CArchiveTreeCtrlData& data);
    // The message list's TV recording jobs read again (CMessageGrid::rereadJobs).
    void rereadJobs();
    void saveLayout();

private:
    CMainClientSubViewRightPane& m_pane;
};
