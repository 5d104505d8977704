// The main window's toolbar built from its table, clicked as a user would, and a picture of it.
#include "Common/Appearance.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Common/ToolbarImage.h"

#include "ProfileHome.h"
#include "WaitFor.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Commands : public QObject
{
    Q_OBJECT
public:
    // Holds the names in the order the slots ran. Nothing clears it, so it covers a whole test;
    // gtest builds a new fixture for each test, so it starts empty.
    QStringList calls;

public Q_SLOTS:
    // Each slot appends its own name with a trailing colon. The table's action strings must have
    // the same form, because the seven-row test compares the two lists as text.
    void newDocument(QObject*) { calls.append(QStringLiteral("newDocument:")); }
    void newFileNewScreenshot(QObject*) { calls.append(QStringLiteral("newFileNewScreenshot:")); }
    void showFormsDialog(QObject*) { calls.append(QStringLiteral("showFormsDialog:")); }
    void newChatConversation(QObject*) { calls.append(QStringLiteral("newChatConversation:")); }
    void changeFilter(QObject*) { calls.append(QStringLiteral("changeFilter:")); }
    void showSettingsDialog(QObject*) { calls.append(QStringLiteral("showSettingsDialog:")); }
    void changeViewport(QObject*) { calls.append(QStringLiteral("changeViewport:")); }
};

const QString kLabel = QStringLiteral("APP_MAINTOOLBAR");

class MainToolbar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetThemeAlphaValue(0.0f);  // the grey pictures a new user starts with
        SetSurfaceIndex(0);
        newMenu.addAction(QStringLiteral("E-Mail"));
        // The callback hands newMenu to the one row whose identifier is APP_MAINTOOLBAR_NEW and
        // null to every other row; qstrcmp returns 0 when the strings are equal.
        InitializeToolbarItemsFromTable(&window, kLabel, &commands, [this](const ToolbarEntryInfo& row) {
            return qstrcmp(row.identifier, "APP_MAINTOOLBAR_NEW") == 0 ? &newMenu : nullptr;
        });
        toolbar = new CToolbar(kLabel);
        toolbar->setAutosavesConfiguration(false);
        toolbar->setDisplayMode(ToolbarDisplayMode::IconOnly);
        toolbar->setAllowsUserCustomization(false);
        toolbar->setShowsBaselineSeparator(false);
        toolbar->setDelegate(&delegate);
        window.setToolbar(toolbar);
        window.resize(760, 200);
        window.show();
        // The tests measure, click and grab real widgets, so the window must be on screen first. A
        // fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(waitFor([&] { return window.isVisible() && toolbar->isVisible(); }));
    }

    // Gives null when the identifier has no item, when the item is not a CToolbarItem, or when its
    // view is not a CToolbarButton; qobject_cast passes a null on as null.
    CToolbarButton* button(const char* identifier) const
    {
        auto* item = qobject_cast<CToolbarItem*>(toolbar->itemWithIdentifier(QString::fromLatin1(identifier)));
        return item ? qobject_cast<CToolbarButton*>(item->view()) : nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the profile home is there
    // before the window and outlives it. The delegate takes the window's address and therefore
    // comes after it.
    ProfileHome home;
    CMainClientWindow window;
    Commands commands;
    QMenu newMenu;
    CTableToolbarDelegate delegate{&window, kLabel};
    CToolbar* toolbar = nullptr;
};

TEST_F(MainToolbar, ShowsTheSevenRowsInTableOrderAndEachSendsItsCommand)
{
    const QStringList expected = {
        QStringLiteral("APP_MAINTOOLBAR_NEW"),    QStringLiteral("APP_MAINTOOLBAR_NEW_SCREENSHOT"),
        QStringLiteral("APP_MAINTOOLBAR_FORMS"),  QStringLiteral("APP_MAINTOOLBAR_CHAT"),
        QStringLiteral("APP_MAINTOOLBAR_FILTER"), QStringLiteral("APP_MAINTOOLBAR_SETTINGS"),
        QStringLiteral("APP_MAINTOOLBAR_VIEWPORT")};
    ASSERT_EQ(toolbar->itemIdentifiers(), expected);
    // Only the first seven allowed identifiers are compared, so the list may go on with others
    // after the table's rows.
    EXPECT_EQ(delegate.toolbarAllowedItemIdentifiers(toolbar).mid(0, 7), expected);

    // Left to right, without overlap, all inside the toolbar.
    int right = -1;
    for (const QString& identifier : expected) {
        // The temporary from toLatin1 lives until the end of this statement, so the pointer stays
        // valid for the call.
        CToolbarButton* b = button(identifier.toLatin1().constData());
        ASSERT_NE(b, nullptr) << identifier.toStdString();
        // The button's corner is mapped into the toolbar's coordinates, which makes the frames
        // comparable with each other and with toolbar->rect().
        const QRect frame(b->mapTo(toolbar, QPoint()), b->size());
        EXPECT_GT(frame.left(), right) << identifier.toStdString();
        EXPECT_TRUE(toolbar->rect().contains(frame)) << identifier.toStdString();
        // QRect::right() is left + width - 1. A button at 0 with width 40 ends at 39, so a
        // neighbour starting at 40 still passes the strict comparison, while one at 39 fails. The
        // start value of -1 lets the first button sit at 0.
        right = frame.right();
    }

    // The titled rows show their titles; the others only a tooltip.
    EXPECT_FALSE(button("APP_MAINTOOLBAR_NEW")->text().isEmpty());
    EXPECT_TRUE(button("APP_MAINTOOLBAR_FILTER")->text().isEmpty());
    EXPECT_FALSE(button("APP_MAINTOOLBAR_FILTER")->toolTip().isEmpty());

    // A click left of any arrow sends the row's command to the window's target.
    const ToolbarEntryInfo* rows = nullptr;
    unsigned long count = 0;
    ASSERT_TRUE(GetToolbarEntriesForLabel(kLabel, &rows, &count));
    QStringList sent;
    for (unsigned long i = 0; i < count; ++i) {
        // A checkable button must send its command on such a click too, and the New button must
        // send its own instead of opening the menu.
        QTest::mouseClick(button(rows[i].identifier), Qt::LeftButton, {}, QPoint(8, 18));
        sent.append(QString::fromLatin1(rows[i].action));
    }
    // The lists are equal only if each click sent exactly one command and the commands came in
    // table order.
    EXPECT_EQ(commands.calls, sent);
}

TEST_F(MainToolbar, TheViewPortButtonIsAnOnOffButtonAndNewOpensItsMenu)
{
    CToolbarButton* viewport = button("APP_MAINTOOLBAR_VIEWPORT");
    // The null check comes first, so a missing button fails here and is not dereferenced.
    ASSERT_TRUE(viewport && viewport->isCheckable());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_TRUE(viewport->isChecked());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_FALSE(viewport->isChecked());

    CToolbarButton* newButton = button("APP_MAINTOOLBAR_NEW");
    // Shows that the menu returned by the callback in SetUp reached the button itself.
    ASSERT_EQ(newButton->menu(), &newMenu);
    // Three pixels from the right edge hits the arrow part: on a button 50 wide that is x 47,
    // against x 8 for the command part.
    QTest::mouseClick(newButton, Qt::LeftButton, {}, QPoint(newButton->width() - 3, 18));
    EXPECT_TRUE(waitFor([&] { return newMenu.isVisible(); }, 2000));
    newMenu.hide();
    // Opening the menu by the arrow must not also send the button's own command.
    EXPECT_FALSE(commands.calls.contains(QStringLiteral("newDocument:")));
}

// As on the desktop's other tool bars, Tab goes from field to field past the buttons, and a click on
// a button leaves the typing where it was.
TEST_F(MainToolbar, TheKeyboardStaysInTheFields)
{
    auto* content = new QWidget;
    auto* first = new QLineEdit(content);
    auto* second = new QLineEdit(content);
    auto* column = new QVBoxLayout(content);
    column->addWidget(first);
    column->addWidget(second);
    window.setContentView(content);
    // hasFocus is true only in the active window, which is why the window is activated and the
    // focus waited for before any key is sent.
    window.activateWindow();
    first->setFocus();
    ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // The second field is the last one, so Tab has to wrap round to the first. A button that
    // accepted Tab focus would be reached here instead.
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::mouseClick(button("APP_MAINTOOLBAR_SETTINGS"), Qt::LeftButton, {}, QPoint(8, 18));
    EXPECT_EQ(commands.calls, QStringList{QStringLiteral("showSettingsDialog:")});
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(MainToolbar, Picture)
{
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    // Takes the full width, and the toolbar's height plus 24 pixels of what lies below it.
    const QImage shot = window.grab(QRect(0, 0, window.width(), toolbar->height() + 24)).toImage();
    ASSERT_FALSE(shot.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 30);  // pictures and titles, not one flat bar
    // mkpath also creates missing parent folders and succeeds if the folder is already there; a
    // failure would show in the save below.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/main_toolbar.png")));
}

}  // namespace

#include "test_main_toolbar.moc"
