/*
 * Checks a controller that builds a row of buttons from an identifier, places it in a view, hides
 * what does not fit and passes clicks to a callback. The usual order is to create the bar, insert
 * it at a point and then set the visible frame; frames are measured from the bottom-left. Buttons
 * are looked up by tag and share the view and the target object of the fixture. A second fixture
 * covers the formatting bar, whose rows, button factory and preferred language come from static
 * hooks that it fills and puts back after each test.
 */
#include "Client/CustomControls/ButtonBarController.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomControls.h"
#include "Common/ToolbarImage.h"
#include "WaitFor.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace {

// The order of the members matters: view, target and clicked are declared before bar, so the
// controller goes first at the end while the objects it points to still exist. The callback
// records its senders in clicked, in order. The image folder is set through a static call and
// would outlast the test, so the destructor sets it again.
class ButtonBarTest : public ::testing::Test
{
protected:
    ButtonBarTest()
    {
        CImageToolbar::setImageFolder(qorvelBinDir() + QStringLiteral("/../share/qorvel/images"));
        view.resize(700, 40);
    }
    ~ButtonBarTest() override { CImageToolbar::setImageFolder(QString()); }

    QWidget view;
    QObject target;
    std::vector<QWidget*> clicked;
    CButtonBarController bar{&view, &target, [this](QWidget* sender) { clicked.push_back(sender); }};
};

TEST_F(ButtonBarTest, SameIdentifierTwiceBuildsOnceAndTheEmptyOneClears)
{
    bar.createBarWithIdentifier(CButtonBarController::identifierJobPreview());
    const std::vector<QWidget*> first = bar.buttons();
    ASSERT_EQ(first.size(), 2u);
    // The width counts a gap of 2 points after both buttons, the last one included; the tests
    // below rely on this trailing gap too.
    const QSize needed = bar.neededSize();
    EXPECT_EQ(needed.height(), 20);
    EXPECT_EQ(needed.width(), first[0]->width() + 2 + first[1]->width() + 2);

    // The same identifier, spelled out as text, must leave the bar alone. Comparing the pointers
    // shows that the very same widgets are still there and were not rebuilt.
    bar.createBarWithIdentifier(QStringLiteral("BBC_IDENT_JOBPREVIEW"));
    EXPECT_EQ(bar.buttons(), first);
    EXPECT_EQ(bar.neededSize(), needed);

    // A QPointer turns null when its widget is destroyed, so it can be tested later without
    // touching freed memory.
    const QPointer<QWidget> gone = first[0];
    bar.createBarWithIdentifier(QString());
    EXPECT_EQ(bar.buttonCount(), 0);
    EXPECT_EQ(bar.neededSize(), QSize(0, 0));
    EXPECT_TRUE(bar.identifier().isEmpty());
    // Objects given to deleteLater() wait for an event loop, and none runs here. Sending the
    // posted delete events by hand lets a deferred deletion finish before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ButtonBarTest, UnknownIdentifierLeavesAnEmptyBarWithThatIdentifier)
{
    // Starts from a bar that exists, so that the unknown identifier has something to replace. The
    // new identifier is kept although it yields no buttons.
    bar.createBarWithIdentifier(CButtonBarController::identifierHtmlPane());
    bar.createBarWithIdentifier(QStringLiteral("NO_SUCH_BAR"));
    EXPECT_EQ(bar.buttonCount(), 0);
    EXPECT_EQ(bar.identifier(), QStringLiteral("NO_SUCH_BAR"));
    // The formatting bar is not one of the preview controller's bars.
    bar.createBarWithIdentifier(CEditButtonBarController::identifierEditMessageFormat());
    EXPECT_EQ(bar.buttonCount(), 0);
}

TEST_F(ButtonBarTest, BarIsLaidOutFromTheStartPointWithTheRowsOfItsTable)
{
    bar.createBarWithIdentifier(CButtonBarController::identifierMessagePreview());
    bar.insertBarAtPoint(QPoint(10, 5));
    const std::vector<QWidget*> buttons = bar.buttons();
    // The expected order from left to right. It follows the bar's own table and is not sorted by
    // number.
    const int tags[] = {2014, 2007, 2008, 2004, 2001, 2002, 2005, 2003};
    ASSERT_EQ(buttons.size(), std::size(tags));
    // Follows the layout by hand: the first button starts at x = 10, and the next ones follow
    // after the width of the one before plus 2. The sum ends behind the last gap, so x - 10 must
    // equal the needed width.
    int x = 10;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->parentWidget(), &view);
        EXPECT_EQ(ViewCustom::tag(buttons[i]), tags[i]);
        EXPECT_EQ(bar.frameOf(buttons[i]), QRect(x, 5, buttons[i]->width(), 20));
        x += buttons[i]->width() + 2;
    }
    EXPECT_EQ(bar.neededSize().width(), x - 10);
    auto* replyAll = static_cast<CButtonBarButton*>(bar.buttonWithTag(2002));
    EXPECT_EQ(replyAll->text(), QStringLiteral("Reply All"));
    // Reply is labelled like its neighbours.
    EXPECT_EQ(static_cast<CButtonBarButton*>(bar.buttonWithTag(2001))->text(), QStringLiteral("Reply"));
    EXPECT_EQ(replyAll->iconIndex(), 56u);
    EXPECT_EQ(replyAll->iconToolbar(), 2);
    // Print shows no text, so its name is found in the tool tip instead.
    auto* print = static_cast<CButtonBarButton*>(bar.buttonWithTag(2007));
    EXPECT_TRUE(print->text().isEmpty());
    EXPECT_EQ(print->toolTip(), QStringLiteral("Print"));
    EXPECT_EQ(bar.buttonWithTag(9999), nullptr);
}

TEST_F(ButtonBarTest, NarrowingHidesTheRightHandButtonsAndWideningShowsThemAgain)
{
    bar.createBarWithIdentifier(CButtonBarController::identifierMessagePreview());
    bar.insertBarAtPoint(QPoint(0, 10));
    // isVisible() is false for children of a hidden parent, so the view must be shown before
    // visibility can be checked.
    view.show();
    const std::vector<QWidget*> buttons = bar.buttons();
    const QRect third = bar.frameOf(buttons[2]);

    // Just wide enough for the first three.
    bar.setVisibleFrame(QRect(0, 0, third.x() + third.width(), 40));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->isVisible(), i < 3);
    }
    // One point less pushes the third out as well.
    bar.setVisibleFrame(QRect(0, 0, third.x() + third.width() - 1, 40));
    EXPECT_FALSE(buttons[2]->isVisible());
    EXPECT_TRUE(buttons[1]->isVisible());

    // The needed width includes the trailing gap, so the last button fits with 2 points to spare.
    bar.setVisibleFrame(QRect(0, 0, bar.neededSize().width(), 40));
    for (QWidget* b : buttons)
        EXPECT_TRUE(b->isVisible());
    // A button that starts left of the frame is hidden too.
    bar.setVisibleFrame(QRect(1, 0, 2000, 40));
    EXPECT_FALSE(buttons[0]->isVisible());
    EXPECT_TRUE(buttons[1]->isVisible());
}

TEST_F(ButtonBarTest, ANarrowBarWithTheOverflowMenuOffersTheHiddenButtonsThere)
{
    bar.setOverflowMenu(true);
    bar.createBarWithIdentifier(CButtonBarController::identifierMessagePreview());
    view.resize(700, 40);
    // Placed against the right edge as the reading pane places it: the left-hand buttons go first.
    bar.insertBarAtPoint(QPoint(700 - bar.neededSize().width(), 10));
    view.show();
    const std::vector<QWidget*> buttons = bar.buttons();
    bar.setVisibleFrame(QRect(0, 0, 700, 40));
    EXPECT_EQ(bar.overflowButton(), nullptr);
    EXPECT_TRUE(bar.hiddenButtons().empty());

    // Room for the last three only.
    const QRect sixth = bar.frameOf(buttons[5]);
    // The width makes up for the shifted start: (sixth.x() - 2) + (700 - sixth.x() + 2) = 700, so
    // the right edge stays where it was. The 2 points on the left are less than the overflow
    // button needs.
    bar.setVisibleFrame(QRect(sixth.x() - 2, 0, 700 - sixth.x() + 2, 40));
    QToolButton* more = bar.overflowButton();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    // Its picture is the theme's, drawn at both sizes with the sheets.
    EXPECT_FALSE(more->icon().pixmap(16).toImage().isNull());
    EXPECT_EQ(more->icon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    // The button sits in the frame and no shown button lies under it.
    EXPECT_GE(more->x(), sixth.x() - 2);
    std::vector<int> hiddenTags;
    // Collects the hidden tags in bar order, which hiddenButtons() must match, order included.
    for (QWidget* b : buttons) {
        if (b->isVisible())
            EXPECT_FALSE(b->geometry().intersects(more->geometry())) << ViewCustom::tag(b);
        else
            hiddenTags.push_back(ViewCustom::tag(b));
    }
    std::vector<int> offered;
    for (const QPointer<QWidget>& b : bar.hiddenButtons())
        offered.push_back(ViewCustom::tag(b));
    EXPECT_EQ(offered, hiddenTags);
    // Five buttons lie outside the frame. The overflow button takes room of its own and may push
    // out more, so this is a lower bound.
    EXPECT_GE(hiddenTags.size(), 5u);

    // The menu names each hidden button, keeps its enabled state and clicks it.
    bar.buttonWithTag(2004)->setEnabled(true);
    bar.buttonWithTag(2007)->setEnabled(false);
    QMenu* menu = more->menu();
    ASSERT_NE(menu, nullptr);
    // Raises the signal that opening the menu would send, without a popup on screen that waits for
    // input.
    QMetaObject::invokeMethod(menu, "aboutToShow");
    std::map<QString, QAction*> byTitle;
    for (QAction* a : menu->actions())
        byTitle[a->text()] = a;
    ASSERT_TRUE(byTitle.count(QStringLiteral("Delete")));
    ASSERT_TRUE(byTitle.count(QStringLiteral("Print")));
    EXPECT_TRUE(byTitle[QStringLiteral("Delete")]->isEnabled());
    EXPECT_FALSE(byTitle[QStringLiteral("Print")]->isEnabled());
    EXPECT_FALSE(byTitle[QStringLiteral("Delete")]->icon().isNull());
    // Drops earlier clicks, so that the count below belongs to the menu entry alone.
    clicked.clear();
    byTitle[QStringLiteral("Delete")]->trigger();
    ASSERT_EQ(clicked.size(), 1u);
    // The sender must be the hidden button itself and not the menu or its action, so the callback
    // can read the tag as with a direct click.
    EXPECT_EQ(ViewCustom::tag(clicked[0]), 2004);

    // Wide again: every button shows and the overflow button goes.
    bar.setVisibleFrame(QRect(0, 0, 700, 40));
    EXPECT_EQ(bar.overflowButton(), nullptr);
    for (QWidget* b : buttons)
        EXPECT_TRUE(b->isVisible());
}

TEST_F(ButtonBarTest, ResizingMaskKeepsTheButtonsAtTheirEdgeWhenTheViewGrows)
{
    // The button is 20 high at y = 10 in a view of 40, so 10 points are free above and 10 below.
    // Grown to 70, a fixed bottom margin keeps y at 10, while a fixed top margin gives 70 - 20 -
    // 10 = 40.
    const struct
    {
        unsigned mask;
        int yAfter;  // bottom-left, once the view grew from 40 to 70 points
    } rows[] = {
        {0, 10},                                   // the bottom margin stays
        {ViewCustom::Autoresizing::MinYMargin, 40},  // the top margin stays
    };
    view.show();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mask);
        view.resize(700, 40);
        // Without clearing first, the second round would ask for the identifier already in place
        // and keep the old buttons. The mask is set before the new ones are made.
        bar.createBarWithIdentifier(QString());
        bar.setResizingMask(r.mask);
        bar.createBarWithIdentifier(CButtonBarController::identifierAddressPreview());
        bar.insertBarAtPoint(QPoint(4, 10));
        view.resize(700, 70);
        // Delivers events still queued after the resize, since no event loop runs here.
        QApplication::sendPostedEvents();
        for (QWidget* b : bar.buttons())
            EXPECT_EQ(bar.frameOf(b).y(), r.yAfter);
    }
}

TEST_F(ButtonBarTest, ClicksGoToTheActionWhileTheTargetLives)
{
    // Held by a pointer of its own, so that the target can be destroyed halfway while the
    // controller and its callback live on.
    auto target2 = std::make_unique<QObject>();
    CButtonBarController bar2(&view, target2.get(), [this](QWidget* sender) { clicked.push_back(sender); });
    bar2.createBarWithIdentifier(CButtonBarController::identifierJobPreview());
    bar2.insertBarAtPoint(QPoint(0, 0));
    view.show();
    QWidget* release = bar2.buttonWithTag(2006);
    QTest::mouseClick(release, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], release);

    target2.reset();
    // The callback is still callable, because it captures the fixture, but it must not run: the
    // life of the target decides. The count therefore stays at 1.
    QTest::mouseClick(release, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(ButtonBarTest, CalendarAndScreenshotBarsHaveTheirTogglesAndMenus)
{
    bar.createBarWithIdentifier(CButtonBarController::identifierCalendarPreview());
    auto* shared = qobject_cast<CButtonBarButton*>(bar.buttonWithTag(2010));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->isCheckable());
    ASSERT_TRUE(shared->menu());
    EXPECT_EQ(shared->menu()->title(), QStringLiteral("CALENDAR_SHARED"));
    auto* today = qobject_cast<CButtonBarButton*>(bar.buttonWithTag(2009));
    EXPECT_FALSE(today->hasImage());
    EXPECT_EQ(today->text(), QStringLiteral("Today"));
    EXPECT_FALSE(today->menu());

    std::vector<int> asked;
    // The hook is static and the lambda refers to a local vector, so it is cleared right after the
    // signal, before that vector can go out of scope.
    CButtonBarController::sharedCalendarsHook() = [&asked](int tag) { asked.push_back(tag); };
    Q_EMIT shared->menu()->aboutToShow();
    CButtonBarController::sharedCalendarsHook() = nullptr;
    EXPECT_EQ(asked, std::vector<int>{2010});

    // Replaces the calendar bar, so the pointers to its buttons are not used from here on.
    bar.createBarWithIdentifier(CButtonBarController::identifierScreenshotWindowPane());
    const std::vector<QWidget*> buttons = bar.buttons();
    ASSERT_EQ(buttons.size(), 5u);
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        auto* b = static_cast<CButtonBarButton*>(buttons[i]);
        // The first three of the five buttons are toggles, and the last one alone has a menu.
        EXPECT_EQ(b->isCheckable(), i < 3);
        EXPECT_EQ(b->menu() != nullptr, i == 4);
    }
    auto* settings = static_cast<CButtonBarButton*>(buttons[4]);
    EXPECT_EQ(settings->menu()->title(), QStringLiteral("SETTINGS_SELECT"));
    // Its menu is no shared-calendars menu: the main view is not asked.
    CButtonBarController::sharedCalendarsHook() = [&asked](int tag) { asked.push_back(tag); };
    Q_EMIT settings->menu()->aboutToShow();
    CButtonBarController::sharedCalendarsHook() = nullptr;
    // Still the single entry from the calendar menu: the settings menu added nothing although the
    // hook was set.
    EXPECT_EQ(asked.size(), 1u);
}

// ---- the formatting bar ------------------------------------------------------------------------------

// A few rows of the editor's formatting table, in its order.
class FormattingBarTest : public ButtonBarTest
{
protected:
    // Fills the static table with two callbacks. The row callback answers one label and gives an
    // empty list for others. Of its six rows, the first three carry the custom view flag and have
    // no entry in makeButton, which covers bold, italic and underline.
    FormattingBarTest()
    {
        using Row = FormattingBarTable::Row;
        FormattingBarTable& table = FormattingBarTable::installed();
        table.rows = [](const QString& label) {
            if (label != QLatin1String("TOOLBAR_FORMATING"))
                return std::vector<Row>{};
            return std::vector<Row>{{QStringLiteral("TOOLBAR_FORMATING_STYLE"), 2101, FormattingBarTable::kCustomViewFlag},
                                    {QStringLiteral("TOOLBAR_FORMATING_FONT_FACE"), 2102, FormattingBarTable::kCustomViewFlag},
                                    {QStringLiteral("TOOLBAR_FORMATING_FONT_SIZE"), 2103, FormattingBarTable::kCustomViewFlag},
                                    {QStringLiteral("TOOLBAR_FORMATING_BOLD"), 2104, 0x40},
                                    {QStringLiteral("TOOLBAR_FORMATING_ITALIC"), 2105, 0x40},
                                    {QStringLiteral("TOOLBAR_FORMATING_UNDERLINE"), 2106, 0x40}};
        };
        table.makeButton = [](const QString& identifier) {
            const std::map<QString, std::pair<int, uint32_t>> cells = {
                {QStringLiteral("TOOLBAR_FORMATING_BOLD"), {2104, 146}},
                {QStringLiteral("TOOLBAR_FORMATING_ITALIC"), {2105, 147}},
                {QStringLiteral("TOOLBAR_FORMATING_UNDERLINE"), {2106, 148}}};
            // at() throws for an identifier outside the map, so a row added above without the
            // custom view flag needs an entry here as well.
            const auto [tag, cell] = cells.at(identifier);
            auto button = CCustomControls::newEditPictureButtonWithFrame(QRect(0, 0, 24, 24), tag, QString(), cell);
            button->sizeToFit();
            return button;
        };
    }
    // The body runs while the edit controller still exists, as members are destroyed after it.
    // Emptying the table and restoring the language hook keeps both from leaking into later tests.
    ~FormattingBarTest() override
    {
        FormattingBarTable::installed() = {};
        CEditButtonBarController::preferredLanguageHook() = m_SavedLanguage;
    }

    // Initialised before the constructor body and before a test can replace the hook, so it holds
    // the value to go back to.
    const std::function<QString()> m_SavedLanguage = CEditButtonBarController::preferredLanguageHook();

    CEditButtonBarController edit{&view, &target, [this](QWidget* sender) { clicked.push_back(sender); }};
};

TEST_F(FormattingBarTest, BoldAndItalicFollowThePreferredLanguage)
{
    const struct
    {
        // Both forms of German, with and without a region, swap the bold and italic pictures. The
        // other languages keep the numbers given by makeButton, and underline stays at 148
        // throughout.
        const char* language;
        uint32_t bold, italic;
    } rows[] = {{"en", 146, 147}, {"de", 185, 186}, {"de-DE", 185, 186}, {"fr", 146, 147}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.language);
        CEditButtonBarController::preferredLanguageHook() = [&r] { return QString::fromLatin1(r.language); };
        // Clears the bar first, because repeating an identifier keeps the existing buttons and
        // they would still show the pictures of the previous language.
        edit.createBarWithIdentifier(QString());
        edit.createBarWithIdentifier(CEditButtonBarController::identifierEditMessageFormat());
        EXPECT_EQ(static_cast<CButtonBarButton*>(edit.buttonWithTag(2104))->iconIndex(), r.bold);
        EXPECT_EQ(static_cast<CButtonBarButton*>(edit.buttonWithTag(2105))->iconIndex(), r.italic);
        EXPECT_EQ(static_cast<CButtonBarButton*>(edit.buttonWithTag(2106))->iconIndex(), 148u);
    }
}

TEST_F(FormattingBarTest, PopUpsShowTenAndTahomaAndTheStyleRowGivesNoControl)
{
    edit.createBarWithIdentifier(CEditButtonBarController::identifierEditMessageFormat());
    // Six rows give five controls, because the style row produces none.
    EXPECT_EQ(edit.buttonCount(), 5);
    EXPECT_EQ(edit.buttonWithTag(2101), nullptr);

    auto* size = qobject_cast<QComboBox*>(edit.buttonWithTag(2103));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->currentText(), QStringLiteral("10"));
    EXPECT_EQ(size->count(), 15);
    EXPECT_EQ(size->itemText(14), QStringLiteral("288"));
    EXPECT_EQ(size->size(), QSize(60, 22));

    auto* face = qobject_cast<QComboBox*>(edit.buttonWithTag(2102));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->width(), 150);
    EXPECT_EQ(face->count(), QFontDatabase::families().size());
    // The font list depends on the machine. Where Tahoma is not installed, the second entry is
    // expected to be selected.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        EXPECT_EQ(face->currentText(), QStringLiteral("Tahoma"));
    else
        EXPECT_EQ(face->currentIndex(), 1);
    // Comparing neighbours is enough to prove the whole list sorted; upper and lower case do not
    // matter.
    for (int i = 1; i < face->count(); ++i)
        EXPECT_LE(face->itemText(i - 1).compare(face->itemText(i), Qt::CaseInsensitive), 0);

    // Choosing a size goes to the action like a click.
    QTest::keyClick(size, Qt::Key_Down);
    EXPECT_FALSE(clicked.empty());
}

TEST_F(FormattingBarTest, NeededWidthCoversTheWholeBar)
{
    edit.createBarWithIdentifier(CEditButtonBarController::identifierEditMessageFormat());
    edit.insertBarAtPoint(QPoint(0, 0));
    const std::vector<QWidget*> controls = edit.buttons();
    const QRect last = edit.frameOf(controls.back());
    // The trailing gap of 2 counts here too, as in the preview bars. The height is 24 and not 20,
    // so it also covers the size pop-up of 22.
    EXPECT_EQ(edit.neededSize().width(), last.x() + last.width() + 2);
    EXPECT_EQ(edit.neededSize().height(), 24);
}

TEST_F(FormattingBarTest, WithoutTheToolbarTableTheBarStaysEmpty)
{
    // Takes away the callbacks that the fixture just installed. The bar must then be built without
    // rows and still remember its identifier.
    FormattingBarTable::installed() = {};
    edit.createBarWithIdentifier(CEditButtonBarController::identifierEditMessageFormat());
    EXPECT_EQ(edit.buttonCount(), 0);
    EXPECT_EQ(edit.identifier(), CEditButtonBarController::identifierEditMessageFormat());
}

// The message preview and calendar bars, for a person to look at.
TEST_F(ButtonBarTest, Screenshot)
{
    QWidget pane;
    pane.resize(620, 64);
    pane.setAutoFillBackground(true);
    // Two controllers share one pane and differ in their starting points. Measured from the
    // bottom, the lower bar covers 8 to 28 and the upper one 36 to 56 of the 64 points.
    CButtonBarController top(&pane, &target, [](QWidget*) {});
    CButtonBarController bottom(&pane, &target, [](QWidget*) {});
    top.createBarWithIdentifier(CButtonBarController::identifierMessagePreview());
    top.insertBarAtPoint(QPoint(8, 36));
    bottom.createBarWithIdentifier(CButtonBarController::identifierCalendarPreview());
    bottom.insertBarAtPoint(QPoint(8, 8));
    top.setVisibleFrame(QRect(0, 0, 620, 64));
    pane.show();
    // Waits until the pane is really on screen, so that the picture is not taken too early.
    ASSERT_TRUE(waitFor([&] { return pane.isVisible(); }));
    const QImage shot = pane.grab().toImage();
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/button_bar.png")));
}

}  // namespace
