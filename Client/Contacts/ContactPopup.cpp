/*
 * Shows the matching contacts in a window of its own beside a recipient field and turns keys and
 * clicks into a chosen address. The widget outlives its windows: showPopup builds a new
 * CPopupWindow around it, and closePopup takes it out before that window is deleted. setFilter
 * fills the list and sets the widget's height from the rows; showPopup takes over that height, so
 * filling comes before opening. A click runs the same path as Return and then closes the window.
 */
#include "Client/Contacts/ContactPopup.h"

#include "Client/Contacts/ContactPopupList.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Platform/BottomLeft.h"

#include <QCoreApplication>
#include <QScreen>
#include <QThread>

namespace {

// On another thread this logs the condition and answers false; the callers then return without
// touching a widget.
bool onMainThread(const char* condition)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        return true;
    qCritical("Invalid parameter not satisfying: %s", condition);
    return false;
}

}  // namespace

CContactPopup::CContactPopup(const std::shared_ptr<CApiContactManager>& manager, CContactTokenField* field)
    : m_Input(field), m_Manager(manager), m_ContactList(CBaseTableView::create<CContactPopupList>(this))
{
    setObjectName(QStringLiteral("ContactPopup"));
    resize(kWidth, kFirstHeight);
    m_ContactList->setContactManager(manager);
    m_ContactList->setGeometry(rect());
    connect(m_ContactList, &QAbstractItemView::clicked, this, &CContactPopup::onTableDoubleClick);
}

CContactPopup::~CContactPopup()
{
    // The window holds the pop-up: it is let go first.
    if (CPopupWindow* window = m_PopupWindow) {
        m_PopupWindow = nullptr;
        window->hide();
        setParent(nullptr);
        window->deleteLater();
    }
}

// No layout holds the list, so it is fitted to the widget by hand.
void CContactPopup::resizeEvent(QResizeEvent*)
{
    m_ContactList->setGeometry(rect());
}

void CContactPopup::showPopup()
{
    if (m_PopupWindow || !m_Input || !onMainThread("isMainThread"))
        return;
    QWidget* fieldWindow = m_Input->window();
    // The window's top left corner at the field's bottom left corner.
    const QPoint below = m_Input->mapTo(fieldWindow, QPoint(0, m_Input->height()));
    auto* window = new CPopupWindow(this, BottomLeft::fromTopLeft(QPointF(below), fieldWindow->height()), fieldWindow);
    window->setObjectName(QStringLiteral("ContactPopupWindow"));
    // A window of the field's window, kept above it, that never takes the focus.
    window->setParent(fieldWindow, window->windowFlags() | Qt::WindowDoesNotAcceptFocus);
    window->resize(size());
    window->updatePosition();
    if (const QScreen* screen = fieldWindow->screen()) {
        // Both rectangles are in screen coordinates; the available one leaves out task bars and
        // docks.
        if (window->geometry().bottom() > screen->availableGeometry().bottom()) {
            // No room below: the window stands on the field and grows upwards.
            window->setShouldResizeBottom(false);
            const QPoint fieldTop = m_Input->mapToGlobal(QPoint(0, 0));
            window->move(fieldTop.x(), fieldTop.y() - window->height());
        }
    }
    m_PopupWindow = window;
    window->show();
}

void CContactPopup::closePopup()
{
    if (!m_PopupWindow || !onMainThread("isMainThread"))
        return;
    CPopupWindow* window = m_PopupWindow;
    // Cleared before the hide, so that code running during it already finds the pop-up closed.
    m_PopupWindow = nullptr;
    window->hide();
    // The pop-up outlives its window.
    setParent(nullptr);
    window->deleteLater();
}

// Without a collection the rows stay as they are and the text alone is replaced. An empty
// collection makes the total height 0, and updateWindowPosition then closes the window.
void CContactPopup::setFilter(const QString& filter, const CApiContactElementCollectionPtr& elements,
                              std::shared_ptr<const ContactPopupRows> rows)
{
    m_strFilter = filter;
    if (elements) {
        m_ContactList->setElementCollection(elements, std::move(rows));
        selectRow(0);
    }
    updateWindowPosition();
}

int CContactPopup::itemCount() const
{
    return int(m_ContactList->itemCount());
}

void CContactPopup::getSelectedAddress(QString& out) const
{
    out.clear();
    const CBaseTableView::IndexSet selected = m_ContactList->selectedRowIndexes();
    if (selected.empty())
        return;
    const std::optional<QVariant> item = m_ContactList->copyItemAtIndex(*selected.begin());
    if (!item)
        return;
    if (item->typeId() == QMetaType::QString)
        out = item->toString();
    else if (const CApiContactElementPtr element = m_ContactList->elementAt(int(*selected.begin())))
        out = element->getAddress();
}

// Two contact rows of 35 give 70; twenty give 700, which is cut to 500, and the list scrolls. The
// widget is resized even when no window is open, ready for the next showPopup.
void CContactPopup::updateWindowPosition()
{
    const int total = m_ContactList->getTotalHeight();
    if (total < kMinHeight) {
        closePopup();
        return;
    }
    const int height = std::min(total, kMaxHeight);
    resize(width(), height);
    if (!m_PopupWindow)
        return;
    // The move needs the old geometry: a window at y 400, 70 high, that grows to 140 goes to 400 +
    // 70 - 140 = 330, so its bottom edge stays at 470.
    const QRect before = m_PopupWindow->geometry();
    m_PopupWindow->resize(size());
    // Growing downwards the top edge stays; standing on the field, the bottom edge does.
    if (!m_PopupWindow->shouldResizeBottom())
        m_PopupWindow->move(before.x(), before.y() + before.height() - height);
    m_PopupWindow->update();
}

// scrollTo can move the list's scroll bar, so walking down with the keys can also set off the
// request for the remaining rows.
void CContactPopup::selectRow(int row)
{
    if (row < 0 || row >= itemCount())
        return;
    m_ContactList->QTableView::selectRow(row);
    m_ContactList->scrollTo(m_ContactList->model()->index(row, 0));
}

bool CContactPopup::keyDown(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const CBaseTableView::IndexSet selected = m_ContactList->selectedRowIndexes();
        const int current = selected.empty() ? -1 : int(*selected.begin());
        // With nothing selected current is -1, and both keys lead to row 0. The selection stops at
        // the ends without wrapping; in an empty list Down gives -1, which selectRow ignores.
        const int next = key == Qt::Key_Down ? std::min(current + 1, itemCount() - 1) : std::max(current - 1, 0);
        selectRow(next);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QString address;
        getSelectedAddress(address);
        if (m_Input)
            m_Input->replaceCurrentEditWithString(address);
        return true;
    }
    default:
        return false;
    }
}

void CContactPopup::onTableDoubleClick()
{
    // The mouse press has already selected the clicked row, so Return finds its address.
    keyDown(Qt::Key_Return);
    // Not while the list is still handling the click.
    QMetaObject::invokeMethod(
        this,
        [this] {
            closePopup();
            Q_EMIT windowClosed();
        },
        Qt::QueuedConnection);
}
