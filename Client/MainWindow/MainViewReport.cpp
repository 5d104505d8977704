/*
 * Reports what the main view shows at the moment: the subjects in its list, the subject in its
 * reading pane and whether that pane is at rest. These queries look the panes up afresh at each
 * call and keep no state. The probe instead watches the application's events until the shown list
 * paints with its whole screen loaded, then posts itself an event and emits its signal once from
 * there.
 */
#include "Client/MainWindow/MainViewReport.h"

#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "Client/ClientContentViews/MessageViewPreview.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// Null for a null view, another kind of view or a view without its right pane, so callers test the
// result.
CMessageGrid* shownList(IMainView* view)
{
    auto* main = dynamic_cast<CMainClientView*>(view);
    CMainClientSubViewRightPane* pane = main ? main->subViewGrid() : nullptr;
    if (!pane)
        return nullptr;
    return pane->getViewType() == CMainClientSubViewRightPane::TaskList ? pane->taskList() : pane->messageList();
}

// Every row the list shows on screen is loaded, and there is one.
bool screenLoaded(CMessageGrid& grid)
{
    const CMessageGridModel& model = *grid.gridModel();
    if (!model.isOpened() || model.rowCount() == 0)
        return false;
    const int first = grid.rowAt(0);
    int last = grid.rowAt(grid.viewport()->height() - 1);
    if (first < 0)
        return false;
    // No row lies at the bottom edge when the rows don't fill the viewport: with 3 rows in room
    // for 10, last becomes 2.
    if (last < 0)
        last = model.rowCount() - 1;
    for (int i = first; i <= last; ++i)
        if (!model.rowAt(i) || !model.rowAt(i)->isLoaded())
            return false;
    return true;
}

}  // namespace

QStringList MainViewShownSubjects(IMainView* view)
{
    QStringList subjects;
    if (const CMessageGrid* grid = shownList(view))
        for (const MessageRowPtr& row : grid->gridModel()->shownRows())
            if (row->isLoaded())
                subjects << row->getText(RowText::kSubject);
    return subjects;
}

QString MainViewPreviewSubject(IMainView* view)
{
    auto* main = dynamic_cast<CMainClientView*>(view);
    const auto* preview = main && main->subViewContent()
                              ? dynamic_cast<const CMessageViewPreview*>(main->subViewContent()->messagePreview())
                              : nullptr;
    return preview ? preview->shown().subject : QString();
}

// Without a main view the answer is false, but a missing reading pane, or one of another kind,
// counts as idle. A pending preview counts as busy whatever the pane itself says.
bool MainViewPreviewIdle(IMainView* view)
{
    auto* main = dynamic_cast<CMainClientView*>(view);
    if (!main || main->folders().isPreviewPending())
        return false;
    const auto* preview = main->subViewContent()
                              ? dynamic_cast<const CMessageViewPreview*>(main->subViewContent()->messagePreview())
                              : nullptr;
    return !preview || preview->isIdle();
}

FirstRowsProbe::FirstRowsProbe(std::function<IMainView*()> view, QObject* parent) : QObject(parent), m_view(std::move(view))
{
    // A filter on the application object sees the list's paints without being tied to one list, so
    // the list may be created or replaced later.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstRowsProbe::eventFilter(QObject* watched, QEvent* event)
{
    // Every path returns false, so the watched widget still gets its paint.
    if (m_done || event->type() != QEvent::Paint || m_checkQueued)
        return false;
    CMessageGrid* grid = shownList(m_view ? m_view() : nullptr);
    if (!grid || watched != grid->viewport() || !screenLoaded(*grid))
        return false;
    // The paint under way draws loaded rows; it is over when the event loop comes back. The news is
    // posted ahead of the work already waiting (a reading pane's answer may load the web engine), so
    // that it tells when the rows were drawn.
    m_checkQueued = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    return false;
}

void FirstRowsProbe::customEvent(QEvent* event)
{
    if (event->type() != QEvent::User || m_done)
        return;
    m_done = true;
    QCoreApplication::instance()->removeEventFilter(this);
    Q_EMIT firstRowsDrawn();
}
