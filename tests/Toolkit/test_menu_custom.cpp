/*
 * Checks the cleaning and emptying of menus, the creation of menu items and the lifetime of
 * context menus, all on real QMenu and QAction objects. The separator tests write a menu as a
 * short string, build it, run the function and turn the result back into a string to compare. The
 * item tests take their titles from a small string table and trigger each item to see what its
 * action receives. The last test runs a dialog inside a menu command, so deletion is checked while
 * a nested event loop is running.
 */
#include "Client/Categories/MenuCustom.h"
#include "StringTableFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// A menu written as letters (items) and "-" (separators).
void fill(QMenu& menu, const char* shape)
{
    // "A-B" gives item A, a separator and item B; each character other than '-' becomes an item
    // with that one letter as its text.
    for (const char* c = shape; *c; ++c) {
        if (*c == '-')
            menu.addSeparator();
        else
            menu.addAction(QString(QLatin1Char(*c)));
    }
}

// The inverse of fill: a menu filled from "A-B" reads back as "A-B", and an empty menu gives an
// empty string.
std::string shapeOf(const QMenu& menu)
{
    std::string out;
    for (const QAction* a : menu.actions())
        out += a->isSeparator() ? "-" : a->text().toStdString();
    return out;
}

TEST(MenuCustom, CheckMenuSeperatorsRemovesOnlySuperfluousSeparators)
{
    // A separator survives only between two items, and a run of them shrinks to one. In "-A--B-"
    // the first and last go and the middle pair becomes one, which leaves "A-B"; "---" has no
    // items, so nothing is left.
    const struct
    {
        const char* before;
        const char* after;
    } rows[] = {
        {"-A--B-", "A-B"},
        {"A--B", "A-B"},
        {"A-B", "A-B"},
        {"A-B-C", "A-B-C"},
        {"A---B", "A-B"},
        {"--A", "A"},
        {"A---", "A"},
        {"---", ""},
        {"-", ""},
        {"", ""},
        {"AB", "AB"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.before);
        QMenu menu;
        fill(menu, r.before);
        MenuCustom::checkMenuSeperators(&menu);
        EXPECT_EQ(shapeOf(menu), r.after);
    }
    // A null menu must be accepted and simply do nothing.
    MenuCustom::checkMenuSeperators(nullptr);
}

TEST(MenuCustom, RemoveAllItemsEmptiesTheMenu)
{
    QMenu menu;
    fill(menu, "A-B");
    // The submenu is a single entry in its parent's action list, and it has to go along with the
    // plain items and the separator.
    menu.addMenu(QStringLiteral("Sub"))->addAction(QStringLiteral("C"));
    MenuCustom::removeAllItems2(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
}

class MenuItems : public StringTableFixture
{
protected:
    void SetUp() override { useTables({{QStringLiteral("Resource"), "IDS_FX_DELETE=Delete\n"}}); }
};

TEST_F(MenuItems, EveryFormSetsTitleTagTargetAndRepresentedObject)
{
    QObject target;
    const QVariant represented = QStringLiteral("\\in\\box");
    QAction* triggeredWith = nullptr;
    const MenuItemCustom::Action action = [&](QAction* item) { triggeredWith = item; };
    const struct
    {
        const char* name;
        // Each row wraps one way of making an item, so the same checks run on all of them. The
        // parent is passed in because every row gets a menu of its own.
        std::function<QAction*(QObject* parent)> make;
        const char* title;
        bool hasTarget;
        bool hasRepresented;
    } rows[] = {
        {"key", [&](QObject* p) { return MenuItemCustom::initWithResourceKey(p, QStringLiteral("IDS_FX_DELETE"), 11, action); },
         "Delete", false, false},
        {"key, representation",
         [&](QObject* p) { return MenuItemCustom::initWithResourceKey(p, QStringLiteral("IDS_FX_DELETE"), 11, action, represented); },
         "Delete", false, true},
        {"key, target",
         [&](QObject* p) { return MenuItemCustom::initWithResourceKey(p, QStringLiteral("IDS_FX_DELETE"), 11, action, &target); },
         "Delete", true, false},
        {"key, target, representation",
         [&](QObject* p) {
             return MenuItemCustom::initWithResourceKey(p, QStringLiteral("IDS_FX_DELETE"), 11, action, &target, represented);
         },
         "Delete", true, true},
        {"unknown key",
         [&](QObject* p) { return MenuItemCustom::initWithResourceKey(p, QStringLiteral("IDS_FX_UNKNOWN"), 11, action); },
         "IDS_FX_UNKNOWN", false, false},
        {"title, target",
         [&](QObject* p) { return MenuItemCustom::initWithTitle(p, QStringLiteral("IDS_FX_DELETE"), 11, action, &target); },
         "IDS_FX_DELETE", true, false},
        {"title, target, representation",
         [&](QObject* p) { return MenuItemCustom::initWithTitle(p, QStringLiteral("Plain"), 11, action, &target, represented); },
         "Plain", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QMenu menu;
        QAction* item = r.make(&menu);
        menu.addAction(item);
        EXPECT_EQ(item->parent(), &menu);
        // A key is looked up in the table and an unknown key stands as its own text. initWithTitle
        // looks nothing up, so "IDS_FX_DELETE" stays as it is although the table has that key.
        EXPECT_EQ(item->text(), QString::fromUtf8(r.title));
        EXPECT_TRUE(item->shortcut().isEmpty());
        EXPECT_EQ(MenuItemCustom::tag(item), 11);
        EXPECT_EQ(MenuItemCustom::target(item), r.hasTarget ? &target : nullptr);
        // Without a represented object an invalid QVariant is expected, not an empty string.
        EXPECT_EQ(MenuItemCustom::representedObject(item), r.hasRepresented ? represented : QVariant());
        // Cleared so that a pointer left from the row before cannot pass, even if the new item got
        // the same address.
        triggeredWith = nullptr;
        item->trigger();
        EXPECT_EQ(triggeredWith, item);
    }
}

// An owner whose member function is an item's action.
struct Owner : QObject
{
    // The counter lives outside the owner, so it can still be read after the owner is destroyed.
    int* calls = nullptr;
    void onItem(QAction*) { ++*calls; }
};

TEST_F(MenuItems, NoActionOnceTheTargetIsGone)
{
    int calls = 0;
    auto owner = std::make_unique<Owner>();
    owner->calls = &calls;
    QMenu menu;
    // The owner goes in twice: bound into the action as the receiver of onItem, and as the item's
    // target.
    QAction* item = MenuItemCustom::initWithResourceKey(&menu, QStringLiteral("IDS_FX_DELETE"), 3,
                                                        MenuItemCustom::slot(owner.get(), &Owner::onItem), owner.get());
    item->trigger();
    EXPECT_EQ(calls, 1);
    owner.reset();
    // The item belongs to the menu and outlives its owner. Triggering it now must not call into
    // the destroyed object, so the count stays at 1.
    item->trigger();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(MenuItemCustom::target(item), nullptr);
}

}  // namespace

// A context menu shown once stays while a command chosen in it waits in a loop of its own (a
// dialog), and goes when its owner shows the next menu.
TEST(MenuCustom, AMenuShownOnceOutlivesTheCommandChosenInIt)
{
    QWidget owner;
    owner.show();
    // A QPointer turns null when its object is deleted, which is how this test sees whether a menu
    // still exists.
    QPointer<QMenu> menu = new QMenu(&owner);
    QAction* command = menu->addAction(QStringLiteral("Ask"));
    bool aliveInTheDialog = false;
    QObject::connect(command, &QAction::triggered, [&] {
        // A command that asks: its dialog's loop runs what was posted before it is answered.
        QDialog question(&owner);
        // The timer fires only once exec has started its loop, and then closes the dialog. With
        // the dialog as its context it cannot fire after the dialog is gone.
        QTimer::singleShot(0, &question, &QDialog::accept);
        question.exec();
        aliveInTheDialog = !menu.isNull();
    });
    MenuCustom::popupOnce(menu, owner.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The click is delivered directly, so the command and its dialog are finished when this call
    // returns.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(command).center());
    EXPECT_TRUE(aliveInTheDialog);
    // Carries out any deferred deletion still waiting, so a menu that was merely marked for
    // deletion would turn null here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(menu.isNull());

    QPointer<QMenu> next = new QMenu(&owner);
    next->addAction(QStringLiteral("Never chosen"));
    MenuCustom::popupOnce(next, owner.mapToGlobal(QPoint(10, 10)));
    // Waits rather than checks at once, because the old menu may be deleted from the event loop
    // and not during popupOnce.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
    EXPECT_FALSE(next.isNull());
    next->hide();
}
