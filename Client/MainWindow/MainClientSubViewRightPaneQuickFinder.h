#pragma once
// The right pane's quick finder: the search field in the pane's header strip that filters the list
// shown, and its menu of the columns the filter looks at (kept in the list's column set).
#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <QString>

#include <vector>

class CMainClientSubViewRightPane;
class CMessageGridHeaderInfo;
class QLineEdit;
class QMenu;
class QRect;

class CMainClientSubViewRightPaneQuickFinder
{
public:
    static constexpr int kEveryColumnTag = -100;

    explicit CMainClientSubViewRightPaneQuickFinder(CMainClientSubViewRightPane& pane) : m_pane(pane) {}

    // The field (with its menu) made anew in the pane, at the frame; deleteField drops it.
    void createField(const QRect& frame);
    void deleteField();
    // A new folder: the filter never carries over to another one.
    void clear();
    // The menu made again for the list shown, its columns applied to the list.
    void rebuildMenu();

    QString getQuickFinderText() const { return m_strFilter; }
    QLineEdit* searchField() const { return m_SearchField; }
    QMenu* quickFinderMenu() const { return m_QuickFinderMenu; }
    const std::vector<CQuickFinderSearchOption>& filterOptions() const { return m_arrFilterOptions; }
    void searchFieldDidChanged();
    void onGridNotifySearch(const QString& text, bool update);
    void buildQuickFinderMenu(QMenu* menu);
    // A choice in the column menu, by its tag.
    void onQuickFinderMenu(int tag);
    // The columns ticked in the menu become the filter's columns of the list shown.
    void applyFilterColumns();

private:
    CMessageGridHeaderInfo* currentHeader() const;
    void configureQuickFinderMenu();

    CMainClientSubViewRightPane& m_pane;
    QLineEdit* m_SearchField = nullptr;
    QMenu* m_QuickFinderMenu = nullptr;
    QString m_strFilter;
    std::vector<CQuickFinderSearchOption> m_arrFilterOptions;
};
