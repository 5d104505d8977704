#pragma once
// The message list's columns and row layouts: in the single-line layout the column set of the shown
// archive (its columns, their order and widths, which it saves back; sorting by a click on a column
// title; the columns the quick finder searches) and the corner above the scroll bar; in the
// multi-line (compact) layout the large rows and the fields they show, and the order the user chose
// from the sort menu.
#include "Client/ClientContentViews/MessageGridLoader.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

class CMessageGrid;
class CMessageGridHeaderInfo;
class CMessageGridHeaderView;
class CMessageGridModel;
class CMessageGridSingleLineHeader;

class CMessageGridColumns : public QObject
{
    Q_OBJECT
public:
    CMessageGridColumns(CMessageGrid& grid, CMessageGridModel& model, CMessageGridHeaderView& headerView);

    void initSingleLineUsage();
    void initMultiLineUsage();
    bool isSingleLine() const { return m_IsSingleLine; }
    void setHeader(CMessageGridHeaderInfo* header);
    CMessageGridHeaderInfo* getHeader() const { return m_CurrentHeader; }
    CMessageGridHeaderInfo* currentHeader() const { return m_CurrentHeader; }
    void resetColumns();
    void transferHeaderState();
    void saveHeader();
    void saveLayout();
    void adjustRowHeightForType(uint32_t type);
    void adjustGsriForType(uint32_t type);
    // The column set of a newly loaded archive of the display type, the list having shown the
    // previous type: another type's set replaces the one shown, which saves its state first.
    void showColumnsFor(uint32_t displayType, uint32_t previousType);
    // Whether the path is an archive with a layout of its own (single-line layout only); its column
    // set is shown then, and its flags and additional information are given.
    bool matchArchivePath(const QString& path, uint32_t& archiveFlags, uint32_t& addInfo);
    // The columns the quick finder searches.
    void setFilterItems(std::vector<uint32_t> columns);
    // Sorts by the column as a click on its title does (again: the other way round).
    void sortByColumn(int32_t subItem);
    // Places the corner above the vertical scroll bar, shown beside the column titles.
    void placeCorner();
    // The fields the large rows of a record type show.
    static std::vector<uint32_t> multiLineFields(uint32_t type);

private:
    void didClickTableColumn(int section);
    void onSortFinished();

    CMessageGrid& m_grid;
    CMessageGridModel& m_model;
    CMessageGridHeaderView& m_headerView;
    CMessageGridSingleLineHeader* m_corner = nullptr;
    bool m_IsSingleLine = true;
    CMessageGridHeaderInfo* m_CurrentHeader = nullptr;
    MessageRowPtr m_rowSelectedBeforeSort;
    std::optional<int32_t> m_compactSort;  // the column the user sorted the compact list by
};
