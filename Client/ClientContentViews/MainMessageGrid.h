#pragma once
// The message list of the right pane: the rows of one archive in the columns of its column set
// (single-line layout) or as large rows (multi-line layout). The main view loads an archive into it,
// feeds it the server's changes (rows added, changed, deleted), asks it for the selected rows and
// sets its quick-finder filter. Its columns and row layouts, and sorting by a column, are its columns
// part; what the user asks of its rows (context menus, double clicks, drags) goes to its owner
// through its requests part.
//
// The list never waits for the server on the GUI thread: its model loads what is drawn, and sorts and
// filters on its loader's worker (see CMessageGridModel). The session must outlive the list.
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/MessageGridModel.h"

#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMessageGridColumns;
class CMessageGridRequests;

// Display types of a loaded archive.
namespace GridDisplayType {
inline constexpr uint32_t Archive = 0;
inline constexpr uint32_t InBox = 1;
inline constexpr uint32_t OutBox = 2;
inline constexpr uint32_t JobList = 3;
inline constexpr uint32_t Addresses = 4;
inline constexpr uint32_t Tasks = 10;
inline constexpr uint32_t SpecialLayout = 11;
inline constexpr uint32_t PublicAddresses = 8192;
}  // namespace GridDisplayType

// The column set a display type uses.
int HeaderIndexForDisplayType(uint32_t displayType);

class CMessageGrid : public QTableView
{
    Q_OBJECT
public:
    // Archive flags given with an archive.
    static constexpr uint32_t kJobRecords = 0x4;
    static constexpr uint32_t kJobListFlag = 0x4000000;
    // Row heights.
    static constexpr int kSingleLineHeight = 21;
    static constexpr int kMultiLineHeight = 111;
    static constexpr int kMultiLineJobHeight = 65;
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;

    explicit CMessageGrid(QWidget* parent = nullptr);
    ~CMessageGrid() override;

    // ---- Setup -------------------------------------------------------------------------------------
    void setSession(CAccount* session);
    CAccount* session() const;
    // The settings of every later load; without them each load reads the program's preferences.
    void setSettings(const MessageListSettings& settings) { m_fixedSettings = settings; }
    void setDisplayType(uint32_t type) { m_DisplayType = type; }
    uint32_t displayType() const { return m_DisplayType; }
    const std::optional<CArchiveTreeCtrlData>& archiveData() const { return m_ArchiveData; }
    uint32_t archiveFlags() const { return m_ArchiveFlags; }
    int getViewType() const { return 1; }
    CMessageGridModel* gridModel() const { return m_model; }
    // The current server time in seconds (the relative dates of large rows count from it).
    void setClock(std::function<int32_t()> clock) { m_clock = std::move(clock); }
    int32_t now() const;

    // ---- Loading and changing rows -----------------------------------------------------------------
    void setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType);
    void addNewItemWithRecord(uint32_t position);
    // A row of the job list (empty path, record type 9) at its sort place.
    void addNewItemJobWithRecord(uint32_t position);
    // With a special archive's layout (display type 11): reads the TV recording jobs and brings
    // their rows in line (see CMessageGridModel::reconcileJobRows); `done` hears, once new rows stand
    // in the list, whether rows changed.
    // In any other list nothing changes.
    void rereadJobs(std::function<void(bool changed)> done = {});
    void addNewItemsWithPositions(const std::vector<uint32_t>& positions);
    void deleteItemAtIndex(int index);
    void deleteItemWithRecord(uint32_t position);
    void deleteItems(const std::vector<MessageRowPtr>& rows);
    void deleteAllItems();
    void updateItem(const MessageRowPtr& row);
    void updateItems(const std::vector<MessageRowPtr>& rows);
    // The row at a shown index, asked for loading when it is not; null past the end.
    MessageRowPtr loadItem(int index);
    MessageRowPtr copyItemAtIndex(int index) { return loadItem(index); }
    MessageRowPtr copySelectedItem();
    MessageRowPtr copyItemWithRecordRetained(uint32_t position) const;
    // Mode 0: the row at a shown index; mode 1: the first shown row of the path and position.
    MessageRowPtr getItemWithPosition(uint32_t positionOrIndex, int how, const QString& archive = QString());
    // The row of the path and position that is not shown: a new one still being read, or one the
    // filter hides; null when there is none.
    MessageRowPtr hiddenItemWithPosition(uint32_t position, const QString& archive = QString()) const;
    // A change of a record the list has no row for (see CMessageGridModel::recordChanged).
    void recordChanged(uint32_t position, const QString& archive = QString());
    // The shown index of the row, or kNotFound.
    uint32_t positionToIndex(uint32_t position, const QString& archive) const;
    void getSelectedItems(std::vector<MessageRowPtr>& rows) const;
    void selectFirstItem();
    int getItemCount() const { return m_model->rowCount(); }
    void search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t flags);
    std::shared_ptr<const CQuickFinderSearch> filter() const;
    void sort(int32_t column, bool ascending);

    // The archive's record type (items or jobs).
    uint32_t recordType() const { return m_saType; }

    // What the user asks of the rows: menus, double clicks, drags (MessageGridRequests.h).
    CMessageGridRequests& requests() const { return *m_requests; }
    // Its columns and row layouts, and sorting by a column (MessageGridColumns.h).
    CMessageGridColumns& columns() const { return *m_columns; }

Q_SIGNALS:
    void selectionDidChange();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CMessageGridColumns;
    void internalMessage(int message);
    // The path a caller named, or the shown folder's when it named none.
    QString pathOr(const QString& archive) const;

    CMessageGridModel* m_model;
    MessageListSettings m_settings;
    std::optional<MessageListSettings> m_fixedSettings;
    uint32_t m_saType = 34;
    uint32_t m_DisplayType = 0;
    uint32_t m_ArchiveFlags = 0;
    std::optional<CArchiveTreeCtrlData> m_ArchiveData;
    std::function<int32_t()> m_clock;
    uint64_t m_busObserver = 0;
    std::unique_ptr<CMessageGridRequests> m_requests;
    std::unique_ptr<CMessageGridColumns> m_columns;
};
