#pragma once
// Translation of texts by key, and of menus and widget trees built with keys in place of texts.
// A text is translated through a string table (the program's table "Resource" unless another is
// named); a text the table does not know, or knows only as an empty text, stays as it is.
#include <QString>

class QMenu;
class QTabBar;
class QWidget;

class LocalizationUtil
{
public:
    // The empty text, and a text that begins with a decimal digit, unchanged; otherwise its
    // translation, or the text itself.
    static QString localizeString(const QString& text);
    static QString localizeString(const QString& text, const QString& table);

    // The menu's title and every item's text, and every submenu with the same table.
    static void localizeMenu(QMenu* menu);
    static void localizeMenu(QMenu* menu, const QString& table);

    // Every tab label (the segmented control of a layout).
    static void localizeSegmentedControl(QTabBar* tabBar);

    // The whole tree, children before their parent: every tool tip; the tabs of a tab bar; the text
    // of buttons, labels (a label showing a picture is left alone), line edits and the items of
    // pop-up (non-editable) combo boxes; the title of group boxes and windows; a button's menu.
    static void localizeView(QWidget* view);
};
