/*
 * Builds menu items that carry a tag, a target and a value, and maintains the menus holding them.
 * The item constructors all end in one helper, which stores tag and target as dynamic properties
 * of the QAction and connects the handler. The menu functions rely on those tags to find a menu
 * bar's entry when its submenu is swapped. Ownership follows Qt parents throughout: it decides
 * which separators are deleted here and which popups are cleared away later.
 */
#include "Client/Categories/MenuCustom.h"

#include "QVAPI/foundation/StringCategories.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

constexpr const char* kTagProperty = "qorvelTag";
constexpr const char* kTargetProperty = "qorvelTarget";

QAction* makeItem(QObject* parent, const QString& title, int tag, MenuItemCustom::Action action, QObject* target,
                  const QVariant& representation)
{
    auto* item = new QAction(title, parent);
    item->setShortcut(QKeySequence());
    MenuItemCustom::setTag(item, tag);
    item->setData(representation);
    // Held as a guarded pointer, so target() answers null once the object is destroyed instead of
    // a dangling address.
    if (target)
        item->setProperty(kTargetProperty, QVariant::fromValue(QPointer<QObject>(target)));
    // An empty handler is not connected, since calling an empty function object would throw. The
    // captured item can't dangle, because the connection also ends with the item, its sender.
    if (action) {
        // With a target as context, the connection ends when the target goes.
        QObject::connect(item, &QAction::triggered, target ? target : item,
                         [item, action = std::move(action)] { action(item); });
    }
    return item;
}

}  // namespace

namespace MenuItemCustom {

QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action)
{
    return makeItem(parent, StringCustom::newWithResourceKey(key), tag, std::move(action), nullptr, QVariant());
}

QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, const QVariant& representation)
{
    return makeItem(parent, StringCustom::newWithResourceKey(key), tag, std::move(action), nullptr, representation);
}

QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, QObject* target)
{
    return makeItem(parent, StringCustom::newWithResourceKey(key), tag, std::move(action), target, QVariant());
}

QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, QObject* target,
                             const QVariant& representation)
{
    return makeItem(parent, StringCustom::newWithResourceKey(key), tag, std::move(action), target, representation);
}

QAction* initWithTitle(QObject* parent, const QString& title, int tag, Action action, QObject* target)
{
    return makeItem(parent, title, tag, std::move(action), target, QVariant());
}

QAction* initWithTitle(QObject* parent, const QString& title, int tag, Action action, QObject* target,
                       const QVariant& representation)
{
    return makeItem(parent, title, tag, std::move(action), target, representation);
}

// A missing property reads as 0, so an untagged item and one tagged 0 look the same; use other
// numbers for items that must be found.
int tag(const QAction* item)
{
    return item ? item->property(kTagProperty).toInt() : 0;
}

void setTag(QAction* item, int tag)
{
    if (item)
        item->setProperty(kTagProperty, tag);
}

QObject* target(const QAction* item)
{
    return item ? item->property(kTargetProperty).value<QPointer<QObject>>().data() : nullptr;
}

QVariant representedObject(const QAction* item)
{
    return item ? item->data() : QVariant();
}

}  // namespace MenuItemCustom

namespace MenuCustom {

void checkMenuSeperators(QMenu* menu)
{
    if (!menu)
        return;
    QList<QAction*> items = menu->actions();
    // Walks backwards, so removals don't shift the entries still to be visited and a run at the
    // end dissolves one by one. Separator, A, separator, separator, B, separator becomes A,
    // separator, B. Hidden items still count as neighbours.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction* item = items[i];
        if (!item->isSeparator())
            continue;
        const bool first = i == 0;
        const bool last = i == items.size() - 1;
        const bool afterSeparator = i > 0 && items[i - 1]->isSeparator();
        if (first || last || afterSeparator) {
            menu->removeAction(item);
            items.removeAt(i);
            // A separator owned by another object may be shown elsewhere, so it is only taken out
            // of this menu.
            if (item->parent() == menu)
                delete item;
        }
    }
}

// QMenu deletes the actions it owns unless another widget shows them; the others are merely
// removed.
void removeAllItems2(QMenu* menu)
{
    if (menu)
        menu->clear();
}

// Returned by reference so that callers can set the bar; the guarded pointer becomes null when the
// bar is destroyed.
QPointer<QMenuBar>& mainMenu()
{
    static QPointer<QMenuBar> bar;
    return bar;
}

QAction* setSubmenuForTag(QMenuBar* bar, int tag, QMenu* submenu, int index)
{
    if (!bar || !submenu)
        return nullptr;
    // The window flags are passed along because setting the parent alone would clear them and turn
    // the popup into an embedded child widget. The bar owns the submenu from here on, as
    // QAction::setMenu takes no ownership.
    submenu->setParent(bar, submenu->windowFlags());
    for (QAction* item : bar->actions()) {
        if (MenuItemCustom::tag(item) != tag)
            continue;
        QMenu* old = item->menu();
        item->setMenu(submenu);
        item->setText(submenu->title());
        // Deferred, since the call may come from a command of the old menu that is still running.
        // Passing the same submenu again must not delete it.
        if (old && old != submenu)
            old->deleteLater();
        return item;
    }
    const QList<QAction*> items = bar->actions();
    // An item of the bar's own, so that it outlives the submenus it is given.
    auto* item = new QAction(submenu->title(), bar);
    item->setMenu(submenu);
    MenuItemCustom::setTag(item, tag);
    // The index counts only for a new entry; an existing one keeps its place. A negative index or
    // one past the end appends.
    if (index >= 0 && index < items.size())
        bar->insertAction(items[index], item);
    else
        bar->addAction(item);
    return item;
}

void popupOnce(QMenu* menu, const QPoint& globalPos)
{
    if (!menu)
        return;
    // Not when it closes: a command chosen in it runs inside the menu's click and may wait in a
    // dialog, whose event loop would delete the menu under it. The owner's menu shown before has
    // long returned by the time the owner shows the next one.
    static const char* const kShownOnce = "qorvelShownOnce";
    // Only menus shown through this function carry the mark, so the owner's permanent menus are
    // left alone. A menu without a parent is not swept up, and its caller must delete it.
    if (QObject* owner = menu->parent())
        for (QMenu* before : owner->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (before != menu && before->property(kShownOnce).toBool() && !before->isVisible())
                before->deleteLater();
    menu->setProperty(kShownOnce, true);
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    // Returns at once while the menu is still open, so the menu has to outlive this call.
    menu->popup(globalPos);
}

}  // namespace MenuCustom
