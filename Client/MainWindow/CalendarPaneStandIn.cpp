#include "Client/MainWindow/CalendarPaneStandIn.h"

#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Common/Notification.h"

#include <QVBoxLayout>

CCalendarDayFrameStandIn::CCalendarDayFrameStandIn(CAccount* session, QWidget* parent)
    : QWidget(parent), m_list(new CMessageGrid(this))
{
    setObjectName(QStringLiteral("calendarPane"));
    m_list->setSession(session);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    // The entries come from the server: a first selection asked for early waits for them.
    connect(m_list->gridModel(), &CMessageGridModel::numbersArrived, this, [this] {
        if (m_selectFirstPending && m_list->getItemCount() > 0) {
            m_selectFirstPending = false;
            m_list->selectFirstItem();
        }
    });
    connect(m_list, &CMessageGrid::selectionDidChange, this, [this] {
        const std::vector<int> rows = selectedRowIndexes();
        PostMainThreadMessage(kNotifyCalendar, kCalendarSelectionChanged, rows.empty() ? -1 : rows.front(), this);
    });
}

void CCalendarDayFrameStandIn::setArchive(const CArchiveTreeCtrlData& node, uint32_t flags, uint32_t displayType, bool)
{
    m_list->setArchive(node, flags, displayType);
}

void CCalendarDayFrameStandIn::selectFirstItem()
{
    m_selectFirstPending = m_list->getItemCount() == 0;
    m_list->selectFirstItem();
}

int CCalendarDayFrameStandIn::getItemCount() const { return m_list->getItemCount(); }

std::vector<int> CCalendarDayFrameStandIn::selectedRowIndexes() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::shared_ptr<CItem> CCalendarDayFrameStandIn::copySelectedItem() { return m_list->copySelectedItem(); }

void CCalendarDayFrameStandIn::search(std::shared_ptr<const CQuickFinderSearch> search, uint32_t flags)
{
    m_list->search(std::move(search), flags);
}

void CCalendarDayFrameStandIn::setCurrentViewType(int, const QDateTime& date)
{
    if (date.isValid())
        m_date = date;
}

void CCalendarDayFrameStandIn::reloadData() { m_list->viewport()->update(); }
