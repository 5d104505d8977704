/*
 * Fills a toolbar from its delegate, which names the identifiers in order and supplies an action
 * for each, while gaps are made here. What was added is recorded in m_Shown together with its
 * ownership, and the lookups and the clean-up work from that list. Setting a delegate reloads
 * everything. The end of the code prepares toolbars for dialogs and for the main window.
 */
#include "Client/CustomControls/Toolbar.h"

#include "Client/Categories/ColorCustom.h"
#include "Client/CustomControls/ToolbarItem.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QWidgetAction>

CToolbar::CToolbar(const QString& identifier, QWidget* parent) : QToolBar(parent), m_Identifier(identifier)
{
    setObjectName(identifier);
    setMovable(false);
    setFloatable(false);
    // Keeps a right click from reaching the parent, where a main window would offer its menu for
    // hiding toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setContentsMargins(4, 2, 4, 2);
}

CToolbar::~CToolbar()
{
    // The items belong to their window; only the gaps are the toolbar's.
    removeItems();
}

void CToolbar::setDelegate(CToolbarDelegate* delegate)
{
    m_Delegate = delegate;
    reloadItems();
}

// Takes every action off the bar but deletes only the gaps made in reloadItems. Deleting a gap's
// action also deletes its widget, which the action owns.
void CToolbar::removeItems()
{
    for (const Shown& s : std::as_const(m_Shown)) {
        // An item that its owner has already deleted reads as null, and Qt has taken it off the
        // bar by then.
        if (!s.item)
            continue;
        removeAction(s.item);
        if (s.ownSpace)
            delete s.item;
    }
    m_Shown.clear();
}

// Starts from an empty bar, so repeated calls do not double the items; without a delegate the bar
// stays empty.
void CToolbar::reloadItems()
{
    removeItems();
    if (!m_Delegate)
        return;
    for (const QString& identifier : m_Delegate->toolbarDefaultItemIdentifiers(this)) {
        if (identifier == ToolbarItemIdentifier::Space || identifier == ToolbarItemIdentifier::FlexibleSpace) {
            // A fixed gap has a set width, while a flexible one expands and pushes the items after
            // it to the far end. The widget needs no parent because setDefaultWidget hands it to
            // the action.
            auto* gap = new QWidget;
            if (identifier == ToolbarItemIdentifier::Space)
                gap->setFixedWidth(kSpaceWidth);
            else
                gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            auto* space = new QWidgetAction(this);
            space->setDefaultWidget(gap);
            addAction(space);
            m_Shown.append({identifier, space, true});
            continue;
        }
        QAction* item = m_Delegate->itemForItemIdentifier(this, identifier, true);
        // An identifier without an action is left out: A, B, C with nothing for B shows A, C, so
        // positions on the bar can differ from the delegate's list.
        if (!item)
            continue;
        addAction(item);
        m_Shown.append({identifier, item, false});
    }
}

// Skips deleted items just as items() does, so the two lists match index by index.
QStringList CToolbar::itemIdentifiers() const
{
    QStringList identifiers;
    for (const Shown& s : m_Shown)
        if (s.item)
            identifiers.append(s.identifier);
    return identifiers;
}

QList<QAction*> CToolbar::items() const
{
    QList<QAction*> shown;
    for (const Shown& s : m_Shown)
        if (s.item)
            shown.append(s.item);
    return shown;
}

// Identifiers may repeat, as gaps do; the first match is returned.
QAction* CToolbar::itemWithIdentifier(const QString& identifier) const
{
    for (const Shown& s : m_Shown)
        if (s.item && s.identifier == identifier)
            return s.item;
    return nullptr;
}

CToolbarItem* CToolbar::itemWithAction(const QString& action) const
{
    // An empty name would otherwise match the first item that has no action name.
    if (action.isEmpty())
        return nullptr;
    // The cast passes over gaps and plain actions, which carry no action name.
    for (const Shown& s : m_Shown)
        if (auto* item = qobject_cast<CToolbarItem*>(s.item.data()); item && item->action() == action)
            return item;
    return nullptr;
}

void CToolbar::setShowsBaselineSeparator(bool shows)
{
    m_ShowsBaselineSeparator = shows;
    update();
}

void CToolbar::runCustomizationPalette()
{
    qInfo(" Palette %s", qPrintable(m_Identifier));
}

void CToolbar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The gradient spans the full height even when only a part is repainted, so partial updates
    // join up with the rest.
    QLinearGradient bar(0, 0, 0, height());
    bar.setColorAt(0, ColorCustom::programSurfaceTopBarGrad1());
    bar.setColorAt(1, ColorCustom::programSurfaceTopBarGrad2());
    painter.fillRect(event->rect(), bar);
    // The separator takes the bottom pixel row: y = 39 at a height of 40.
    if (m_ShowsBaselineSeparator)
        painter.fillRect(QRect(0, height() - 1, width(), 1), ColorCustom::programSurfaceTopBarLine1());
}

// ---------------------------------------------------------------------------------------------------

CToolbar* NewDialogToolbar(const QString& label, CToolbarDelegate* delegate)
{
    // No parent is given, so the toolbar is the caller's until it is put into a window. The label
    // becomes both its identifier and its object name.
    auto* toolbar = new CToolbar(label);
    toolbar->setAllowsUserCustomization(false);
    toolbar->setAutosavesConfiguration(false);
    toolbar->setDisplayMode(ToolbarDisplayMode::IconOnly);
    toolbar->setSizeMode(ToolbarSizeMode::Default);
    // Comes last because it loads the items, and the delegate is then asked about a toolbar whose
    // settings are complete.
    toolbar->setDelegate(delegate);
    return toolbar;
}

CMainToolbar::CMainToolbar(const QString& identifier, QWidget* parent) : CToolbar(identifier, parent)
{
    coInitialize();
}

// Differs from the dialog toolbars in its display mode, which is the default one instead of icons
// only. No items are loaded here; they come with setDelegate.
void CMainToolbar::coInitialize()
{
    setAllowsUserCustomization(false);
    setAutosavesConfiguration(false);
    setDisplayMode(ToolbarDisplayMode::Default);
    setSizeMode(ToolbarSizeMode::Default);
}
