/*
 * Checks that string keys are replaced by their texts in single strings, in menus and in a whole
 * widget tree. The fixture installs two small tables before each test; the tests then put keys
 * where visible text would be, run one of the localizing calls and read the texts back. A key
 * without a usable entry has to come back unchanged, so a text that is still a key shows that a
 * lookup failed or was skipped on purpose.
 */
#include "Common/LocalizationUtil.h"
#include "StringTableFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Supplies the tables as lines of key=text. Resource is the one searched when a call names no
// table, and the IDM keys exist only in MainMenu, so a lookup in the wrong table shows up as an
// untranslated key.
class Localization : public StringTableFixture
{
protected:
    void SetUp() override
    {
        // The entries for "10" and "5 IDS_FX_OK" are there to be ignored: if texts starting with a
        // digit were looked up, "ten" or "five" would appear in the results.
        useTables({
            {QStringLiteral("Resource"),
             "IDS_FX_OK=Okay\n"
             "IDS_FX_EMPTY=\n"
             "IDS_FX_TITLE=Window Title\n"
             "IDS_FX_TIP=A tip\n"
             "IDS_FX_BUTTON=Send\n"
             "IDS_FX_LABEL=Name:\n"
             "IDS_FX_BOX=Options\n"
             "IDS_FX_EDIT=Edit text\n"
             "IDS_FX_TAB1=Mail\n"
             "IDS_FX_TAB2=Calendar\n"
             "IDS_FX_ITEM=Open\n"
             "IDS_FX_SUB=More\n"
             "IDS_FX_SUBITEM=Deeper\n"
             "IDS_FX_POPUP=Small\n"
             "IDS_FX_PICTURE=Picture\n"
             "10=ten\n"
             "5 IDS_FX_OK=five\n"},
            {QStringLiteral("MainMenu"), "IDM_FX_FILE=File\nIDM_FX_QUIT=Quit\nIDM_FX_RECENT=Recent\n"},
        });
    }
};

// A lookup stays within the table it is given. IDS_FX_OK is not found through MainMenu although
// Resource has it, and a table that does not exist behaves like one without the key.
TEST_F(Localization, LocalizeStringLooksUpKeysButKeepsNumbersAndUnknownTexts)
{
    const struct
    {
        const char* text;
        const char* table;  // null: the default table
        const char* expected;
    } rows[] = {
        {"IDS_FX_OK", nullptr, "Okay"},
        {"IDS_FX_NOT_THERE", nullptr, "IDS_FX_NOT_THERE"},
        {"IDS_FX_EMPTY", nullptr, "IDS_FX_EMPTY"},  // an empty text counts as none
        {"", nullptr, ""},
        // A text that begins with a digit is never looked up, even when the table has it.
        {"10", nullptr, "10"},
        {"5 IDS_FX_OK", nullptr, "5 IDS_FX_OK"},
        {"IDM_FX_FILE", "MainMenu", "File"},
        {"IDM_FX_FILE", nullptr, "IDM_FX_FILE"},
        {"IDS_FX_OK", "MainMenu", "IDS_FX_OK"},
        {"IDS_FX_OK", "NoSuchTable", "IDS_FX_OK"},
    };
    for (const auto& r : rows) {
        // The null table name is replaced before it is joined to the string, since appending a
        // null pointer is undefined.
        SCOPED_TRACE(std::string(r.text) + " / " + (r.table ? r.table : "default"));
        const QString text = QString::fromUtf8(r.text);
        // The default table is reached through the overload without a table argument, not by
        // passing an empty name.
        const QString got = r.table ? LocalizationUtil::localizeString(text, QString::fromUtf8(r.table))
                                    : LocalizationUtil::localizeString(text);
        EXPECT_EQ(got, QString::fromUtf8(r.expected));
    }
    EXPECT_TRUE(LocalizationUtil::localizeString(QString()).isEmpty());
}

TEST_F(Localization, LocalizeMenuDescendsIntoSubmenusWithTheSameTable)
{
    QMenu menu(QStringLiteral("IDM_FX_FILE"));
    QAction* quit = menu.addAction(QStringLiteral("IDM_FX_QUIT"));
    // A separator carries no key, and the walk has to get past it to reach the submenu.
    menu.addSeparator();
    QMenu* recent = menu.addMenu(QStringLiteral("IDM_FX_RECENT"));
    // This key is only in MainMenu, so it is translated only if the table name is passed down into
    // the submenu.
    QAction* deeper = recent->addAction(QStringLiteral("IDM_FX_QUIT"));
    QAction* number = recent->addAction(QStringLiteral("10"));

    LocalizationUtil::localizeMenu(&menu, QStringLiteral("MainMenu"));
    EXPECT_EQ(menu.title(), QStringLiteral("File"));
    EXPECT_EQ(quit->text(), QStringLiteral("Quit"));
    EXPECT_EQ(recent->title(), QStringLiteral("Recent"));
    EXPECT_EQ(recent->menuAction()->text(), QStringLiteral("Recent"));
    EXPECT_EQ(deeper->text(), QStringLiteral("Quit"));
    EXPECT_EQ(number->text(), QStringLiteral("10"));
}

TEST_F(Localization, LocalizeViewTranslatesTheWholeTree)
{
    // The window lives on the stack and owns the widgets below once the layouts have taken them
    // in, so they are created without a parent and never deleted by hand.
    QWidget window;
    window.setWindowTitle(QStringLiteral("IDS_FX_TITLE"));
    window.setToolTip(QStringLiteral("IDS_FX_TIP"));
    auto* layout = new QVBoxLayout(&window);

    auto* button = new QPushButton(QStringLiteral("IDS_FX_BUTTON"));
    button->setToolTip(QStringLiteral("IDS_FX_TIP"));
    // setMenu does not take ownership, so the button is made the parent of the menu here.
    auto* menu = new QMenu(button);
    QAction* item = menu->addAction(QStringLiteral("IDS_FX_ITEM"));
    QMenu* sub = menu->addMenu(QStringLiteral("IDS_FX_SUB"));
    QAction* subItem = sub->addAction(QStringLiteral("IDS_FX_SUBITEM"));
    button->setMenu(menu);
    layout->addWidget(button);

    auto* box = new QGroupBox(QStringLiteral("IDS_FX_BOX"));
    // The second layout puts these widgets one level deeper, so translating only the direct
    // children of the window would miss them.
    auto* boxLayout = new QVBoxLayout(box);
    auto* label = new QLabel(QStringLiteral("IDS_FX_LABEL"));
    auto* edit = new QLineEdit(QStringLiteral("IDS_FX_EDIT"));
    auto* number = new QLabel(QStringLiteral("10"));
    boxLayout->addWidget(label);
    boxLayout->addWidget(edit);
    boxLayout->addWidget(number);
    layout->addWidget(box);

    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("IDS_FX_TAB1"));
    tabs->addTab(QStringLiteral("IDS_FX_TAB2"));
    layout->addWidget(tabs);

    auto* popup = new QComboBox;
    popup->addItems({QStringLiteral("IDS_FX_POPUP"), QStringLiteral("10")});
    // An editable box may hold what the user typed, so its entries have to stay as they are even
    // when one equals a known key, while the fixed list above is translated.
    auto* history = new QComboBox;
    history->setEditable(true);
    history->addItem(QStringLiteral("IDS_FX_POPUP"));
    layout->addWidget(popup);
    layout->addWidget(history);

    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    // Setting text on a QLabel discards its pixmap. A picture label may therefore have only its
    // tooltip translated, and the checks at the end look for both the surviving pixmap and the
    // empty text.
    auto* picture = new QLabel;
    picture->setPixmap(pixmap);
    picture->setToolTip(QStringLiteral("IDS_FX_PICTURE"));
    layout->addWidget(picture);

    // No table is named, so the keys used in this tree, those of the button's menu included, come
    // from Resource.
    LocalizationUtil::localizeView(&window);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Window Title"));
    EXPECT_EQ(window.toolTip(), QStringLiteral("A tip"));
    EXPECT_EQ(button->text(), QStringLiteral("Send"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("A tip"));
    EXPECT_EQ(item->text(), QStringLiteral("Open"));
    EXPECT_EQ(sub->title(), QStringLiteral("More"));
    EXPECT_EQ(subItem->text(), QStringLiteral("Deeper"));
    EXPECT_EQ(box->title(), QStringLiteral("Options"));
    EXPECT_EQ(label->text(), QStringLiteral("Name:"));
    EXPECT_EQ(edit->text(), QStringLiteral("Edit text"));
    EXPECT_EQ(number->text(), QStringLiteral("10"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Mail"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Calendar"));
    EXPECT_EQ(popup->itemText(0), QStringLiteral("Small"));
    EXPECT_EQ(popup->itemText(1), QStringLiteral("10"));
    EXPECT_EQ(history->itemText(0), QStringLiteral("IDS_FX_POPUP"));  // the user's own entries
    EXPECT_EQ(picture->toolTip(), QStringLiteral("Picture"));
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_TRUE(picture->text().isEmpty());
}

}  // namespace
