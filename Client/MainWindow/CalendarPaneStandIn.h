#pragma once
// A plain calendar pane until the calendar of its own comes: the entries of the calendar folder as a
// list, which reports its selection as the calendar views do ("$CALENDARNOTIFY$" message 1 with the
// selected entry's index, -1 for none).
#include "Client/MainWindow/MainViewPanes.h"

#include <QWidget>

class CMessageGrid;

class CCalendarDayFrameStandIn : public QWidget, public ICalendarPane
{
    Q_OBJECT
public:
    explicit CCalendarDayFrameStandIn(CAccount* session, QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType, bool update) override;
    void selectFirstItem() override;
    int getItemCount() const override;
    std::vector<int> selectedRowIndexes() const override;
    std::shared_ptr<CItem> copySelectedItem() override;
    void search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t flags) override;
    QDateTime currentDate() const override { return m_date; }
    void setCurrentViewType(int type, const QDateTime& date) override;
    void setColor(int index) override { m_color = index; }
    void reloadData() override;

    CMessageGrid* list() const { return m_list; }
    int color() const { return m_color; }

private:
    CMessageGrid* m_list;
    QDateTime m_date = QDateTime::currentDateTime();
    int m_color = 0;
    bool m_selectFirstPending = false;
};
