// The reading pane's requests to the window it lies in: the main window's answers, the double click
// that opens the shown item, and the reply and forward keys.
#include "Client/ClientContentViews/PreviewWindowActions.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/MainViewSeam.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>

namespace {

// Laid over the body while double clicks open items: a double click anywhere in the body becomes
// the pane's openItem. Single clicks, the wheel and the keys still reach the body underneath.
class COverlayViw : public QWidget
{
public:
    // The content view is the parent, so the overlay is deleted together with the body it covers.
    // It uses no layout; its size follows the content through the event filter.
    COverlayViw(QWidget* content, std::function<void()> doubleAction)
        : QWidget(content), m_doubleAction(std::move(doubleAction))
    {
        setObjectName(QStringLiteral("previewOverlay"));
        // With this attribute the overlay receives no mouse events of its own. Clicks go to the
        // widgets underneath, and the double click has to be caught in eventFilter on its way to
        // them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(content->rect());
        // This filter brings the content's resizes. The application filter below sees events
        // first, and its true result ends delivery, so a double click on the content itself still
        // runs the action only once.
        content->installEventFilter(this);
        // The web body takes its mouse events in a child made when its page loads.
        qApp->installEventFilter(this);
        raise();
        show();
    }

protected:
    // Called for the content and, through the application, for the other objects of the GUI
    // thread, so the checks must be narrow. The same click can also pass through a QWindow, which
    // is no widget; the cast gives null there and the event goes on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* content = parentWidget();
        if (watched == content && event->type() == QEvent::Resize) {
            setGeometry(content->rect());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* target = qobject_cast<QWidget*>(watched);
            // Double clicks in the rest of the program arrive here too. Only those on the content
            // or on a widget inside it count, which includes children added after the overlay was
            // made.
            if (target && content && (target == content || content->isAncestorOf(target)) &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_doubleAction();
                // Consuming the event keeps the body from handling the same double click itself.
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_doubleAction;
};

}  // namespace

// The shortcuts are children of the pane but call back into this object, so it has to live as long
// as the pane can still deliver keys.
CPreviewWindowActions::CPreviewWindowActions(CMessageViewPreview& pane) : m_pane(pane)
{
    const struct
    {
        QKeySequence keys;
        MessageViewAction action;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), MessageViewAction::Forward},
        {QKeySequence(Qt::CTRL | Qt::Key_R), MessageViewAction::Reply},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), MessageViewAction::ReplyAll},
    };
    for (const auto& key : keys) {
        auto* shortcut = new QShortcut(key.keys, &m_pane);
        // The default context would let the keys act wherever the focus is in the window. This one
        // limits them to the pane and the widgets inside it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The action is copied into the lambda because the table is gone once the constructor
        // returns.
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, action = key.action] { sendKey(action); });
    }
}

// Starts from a copy of the members that were set and fills only the unset ones. The parents are
// walked anew on each call, so the answer follows a pane that is moved to another window.
CPreviewWindowActions::MainActions CPreviewWindowActions::mainActions() const
{
    MainActions actions = m_mainActions;
    IMessageViewPreviewHost* main = nullptr;
    QWidget* mainWidget = nullptr;
    // A main view without a preview host does not end the walk; the search goes on with its
    // parents.
    for (QWidget* w = m_pane.parentWidget(); w && !main; w = w->parentWidget())
        if (auto* view = dynamic_cast<IMainView*>(w); view && (main = view->previewHost()))
            mainWidget = w;
    if (main) {
        // The host is a plain pointer, and the functions returned may outlive the window. Each of
        // them therefore checks this guard on the host's widget before it uses the host.
        const QPointer<QWidget> alive(mainWidget);
        if (!actions.gridIsCalendar)
            actions.gridIsCalendar = [alive, main] { return alive && main->listShowsCalendar(); };
        if (!actions.sharedCalendarName)
            actions.sharedCalendarName = [alive, main] {
                const CApplicationDelegate* app = GetCurrentApplication();
                if (!alive || !app || !app->preferences().isSharedCalendars() || !main->listShowsCalendar())
                    return QString();
                const ICalendarPane* calendar = main->listCalendar();
                return calendar ? calendar->getSelectedItemSharedShowName() : QString();
            };
        if (!actions.calendarRangeStart)
            actions.calendarRangeStart = [alive, main]() -> std::optional<uint32_t> {
                if (!alive || !main->listShowsCalendar())
                    return std::nullopt;
                const ICalendarPane* calendar = main->listCalendar();
                int32_t start = -1, stop = -1;
                // A negative start counts as no range. Without this test a start of -1 would be
                // returned as 4294967295.
                if (!calendar || !calendar->getRange(start, stop) || start < 0)
                    return std::nullopt;
                return uint32_t(start);
            };
        if (!actions.rowOfRecord)
            actions.rowOfRecord = [alive, main](uint32_t recordNo) {
                return alive ? main->listRowOfRecord(recordNo) : MessageRowPtr();
            };
        if (!actions.open)
            actions.open = [alive, main](const MessageRowPtr& row) {
                if (alive)
                    main->openListRow(row);
            };
        if (!actions.edit)
            actions.edit = [alive, main](const MessageRowPtr& row) {
                if (alive)
                    main->editListRow(row);
            };
    }
    // Filled outside the block above, so it is set even without a main view. coverContent relies
    // on that and calls it without a check.
    if (!actions.doubleClickOpens)
        actions.doubleClickOpens = [] {
            const CApplicationDelegate* app = GetCurrentApplication();
            return app && app->preferences().isPreviewDblClick();
        };
    return actions;
}

// A delegate that was set wins. Otherwise the nearest main view answers, and the walk stops there
// even if its viewActions is null.
IMessageViewActions* CPreviewWindowActions::viewDelegate() const
{
    if (m_viewDelegate)
        return m_viewDelegate;
    for (QWidget* w = m_pane.parentWidget(); w; w = w->parentWidget())
        if (auto* view = dynamic_cast<IMainView*>(w))
            return view->viewActions();
    return nullptr;
}

void CPreviewWindowActions::sendKey(MessageViewAction action)
{
    IMessageViewActions* delegate = viewDelegate();
    if (delegate && delegate->respondsTo(action))
        delegate->perform(action);
}

// An unset rowOfRecord means that nobody set one and no main view host was found, so there is no
// list to open the item from. Each call that passes the checks creates another overlay on the
// current content view.
void CPreviewWindowActions::coverContent()
{
    const MainActions actions = mainActions();
    if (!m_pane.contentView() || !actions.rowOfRecord || !actions.doubleClickOpens())
        return;
    // The overlay belongs to the content view, not to this object, so the action holds a guarded
    // pointer to the pane and reaches openItem through it.
    QPointer<CMessageViewPreview> self(&m_pane);
    new COverlayViw(m_pane.contentView(), [self] {
        if (self)
            self->windowActions().openItem();
    });
}

// Asks for the actions again at the time of the click, so the row comes from the list as it is
// then, not as it was when the cover was laid.
void CPreviewWindowActions::openItem()
{
    const MainActions actions = mainActions();
    if (!m_pane.m_hasRecord || !actions.rowOfRecord)
        return;
    const MessageRowPtr row = actions.rowOfRecord(m_pane.m_SendRec.recno());
    // The row is null when the list has no such record or the main window is already gone.
    if (!row || !(row->isEMail() || row->isSMS() || row->isDIrov() || row->isFax()))
        return;
    // The row's own state decides; the main view reads the record again when it opens it.
    if (row->isReceived() || row->isFax()) {
        if (actions.open)
            actions.open(row);
    } else if (actions.edit) {
        actions.edit(row);
    }
}
