#pragma once
// Menu items made from resource keys, and menu tidying.
//
// An item is a QAction with an empty shortcut, a tag (an int kept on the action), an action (a
// callback receiving the item), an optional target (not owned: the callback does not run once the
// target is gone) and a represented object (the action's data(), a QVariant).
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QObject;
class QPoint;
template <class T>
class QPointer;

namespace MenuItemCustom {

using Action = std::function<void(QAction* item)>;

// Titled with the key's text from the table "Resource"; the item belongs to `parent`.
QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action);
QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, const QVariant& representation);
QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, QObject* target);
QAction* initWithResourceKey(QObject* parent, const QString& key, int tag, Action action, QObject* target,
                             const QVariant& representation);
// With the title as given.
QAction* initWithTitle(QObject* parent, const QString& title, int tag, Action action, QObject* target);
QAction* initWithTitle(QObject* parent, const QString& title, int tag, Action action, QObject* target,
                       const QVariant& representation);

// A slot of the target as the action.
template <class T>
Action slot(T* target, void (T::*member)(QAction*))
{
    return [target, member](QAction* item) { (target->*member)(item); };
}

int tag(const QAction* item);
void setTag(QAction* item, int tag);
// Null when the item has none or it is gone.
QObject* target(const QAction* item);
QVariant representedObject(const QAction* item);

}  // namespace MenuItemCustom

namespace MenuCustom {

// Removes superfluous separators: a leading one, a trailing run, and the later of two neighbours.
void checkMenuSeperators(QMenu* menu);
// Empties the menu.
void removeAllItems2(QMenu* menu);

// The program's main menu, in which the active window puts a menu of its own; set by the program that
// has one (null: none).
QPointer<QMenuBar>& mainMenu();
// Makes the menu the submenu of the bar's item with the tag, titled with the menu's title; without
// such an item a new one with the tag is inserted at the index (appended when the bar has fewer
// items). The bar takes the menu over; the submenu it replaces is deleted. Answers the item.
QAction* setSubmenuForTag(QMenuBar* bar, int tag, QMenu* submenu, int index);

// Shows a context menu made for one showing, whose parent is its owner. It goes when the owner shows
// the next one, or with the owner; never while a command chosen in it waits in a dialog of its own.
void popupOnce(QMenu* menu, const QPoint& globalPos);

}  // namespace MenuCustom
