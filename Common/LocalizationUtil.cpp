/*
 * Replaces keys by their translations in place, in single texts, menus and whole widget trees.
 * Every path ends in localizeString, and the helper translate joins a widget's getter and setter
 * to it. localizeView walks the tree and passes tab bars and button menus on to their own
 * functions. Since the key is overwritten, a second pass looks up the translated text instead of
 * the key.
 */
#include "Common/LocalizationUtil.h"

#include "Platform/ResourceTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace {

const QString kDefaultTable = QStringLiteral("Resource");

template <class Get, class Set>
void translate(const QString& table, Get get, Set set)
{
    const QString text = get();
    const QString translated = LocalizationUtil::localizeString(text, table);
    // An unchanged text is not set again, which spares the widget a needless update.
    if (translated != text)
        set(translated);
}

QMenu* buttonMenu(QWidget* w)
{
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->menu();
    if (auto* b = qobject_cast<QToolButton*>(w))
        return b->menu();
    return nullptr;
}

bool showsPicture(const QLabel* label)
{
    // Setting a text on a QLabel discards the picture or movie it shows, so localizeView asks this
    // first.
    return !label->pixmap().isNull() || label->movie() != nullptr || !label->picture().isNull();
}

}  // namespace

QString LocalizationUtil::localizeString(const QString& text)
{
    return localizeString(text, kDefaultTable);
}

QString LocalizationUtil::localizeString(const QString& text, const QString& table)
{
    // A text such as "12 pt" skips the look-up and comes back as it is.
    if (text.isEmpty() || text.front().isDigit())
        return text;
    const QString translated = ResourceTable::lookup(text, table.isEmpty() ? kDefaultTable : table);
    return translated.isEmpty() ? text : translated;
}

void LocalizationUtil::localizeMenu(QMenu* menu)
{
    localizeMenu(menu, kDefaultTable);
}

void LocalizationUtil::localizeMenu(QMenu* menu, const QString& table)
{
    if (!menu)
        return;
    translate(table, [&] { return menu->title(); }, [&](const QString& t) { menu->setTitle(t); });
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            // The submenu's own title is the item's text.
            localizeMenu(sub, table);
            // A submenu's own action shares its text with the title, which the call above has
            // handled; translating it again would look up the result. An action that was given the
            // menu separately still holds its key, say "File" beside a title that is now "Datei",
            // and is translated here.
            if (a->text() != sub->title())
                translate(table, [&] { return a->text(); }, [&](const QString& t) { a->setText(t); });
        } else {
            translate(table, [&] { return a->text(); }, [&](const QString& t) { a->setText(t); });
        }
    }
}

void LocalizationUtil::localizeSegmentedControl(QTabBar* tabBar)
{
    if (!tabBar)
        return;
    for (int i = 0; i < tabBar->count(); ++i)
        translate(kDefaultTable, [&] { return tabBar->tabText(i); }, [&](const QString& t) { tabBar->setTabText(i, t); });
}

void LocalizationUtil::localizeView(QWidget* view)
{
    if (!view)
        return;
    // Child widgets that are windows of their own, such as dialogs, are reached here too and get
    // their titles below.
    for (QObject* child : view->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Menus are translated through the button or window that shows them.
        if (w && !qobject_cast<QMenu*>(w))
            localizeView(w);
    }

    const QString& table = kDefaultTable;
    translate(table, [&] { return view->toolTip(); }, [&](const QString& t) { view->setToolTip(t); });

    if (auto* tabs = qobject_cast<QTabBar*>(view)) {
        localizeSegmentedControl(tabs);
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        if (!showsPicture(label))
            translate(table, [&] { return label->text(); }, [&](const QString& t) { label->setText(t); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        translate(table, [&] { return button->text(); }, [&](const QString& t) { button->setText(t); });
    } else if (auto* box = qobject_cast<QGroupBox*>(view)) {
        translate(table, [&] { return box->title(); }, [&](const QString& t) { box->setTitle(t); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(view)) {
        // The text field inside an editable combo box is a child of it and arrives here, although
        // the items of that box stay as they are.
        translate(table, [&] { return edit->text(); }, [&](const QString& t) { edit->setText(t); });
    } else if (auto* combo = qobject_cast<QComboBox*>(view); combo && !combo->isEditable()) {
        for (int i = 0; i < combo->count(); ++i)
            translate(table, [&] { return combo->itemText(i); }, [&](const QString& t) { combo->setItemText(i, t); });
    }
    if (view->isWindow())
        translate(table, [&] { return view->windowTitle(); }, [&](const QString& t) { view->setWindowTitle(t); });

    // buttonMenu gives null for a widget without a menu, and localizeMenu returns at once on null.
    localizeMenu(buttonMenu(view));
}
