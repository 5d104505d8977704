// Keys of the main window as in every desktop program: Tab and Shift+Tab go round the panes, the
// reading pane shows when it has the focus, Home and End go to the list's first and last row.
#include "MainViewFixture.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

namespace {

// showInbox uses ASSERT macros, which leave just the function they stand in. A test therefore
// calls it inside ASSERT_NO_FATAL_FAILURE, or it would run on without a shown item.
struct KeysFixture : MainViewFixture
{
    // The in-box shown with its first item, the window active.
    void showInbox()
    {
        build(2);
        ASSERT_TRUE(selectFolder(inbox()));
        ASSERT_TRUE(waitForShownItem());
        // Qt gives keyboard focus to widgets of the active window, so the tests wait for the
        // activation before they send a key.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QWidget* focused() const { return window->focusWidget(); }
    // True also when a child of the pane has the focus. isAncestorOf is false for the widget
    // itself, hence the separate comparison; with no focus widget the result is false.
    bool focusIn(QWidget* pane) const
    {
        QWidget* f = focused();
        return f && (f == pane || pane->isAncestorOf(f));
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (const QModelIndex& i : view->subViewGrid()->messageList()->selectionModel()->selectedRows())
            rows.push_back(i.row());
        return rows;
    }
};

const char* nameOf(QWidget* w) { return w ? w->metaObject()->className() : "nothing"; }

}  // namespace

TEST(MainViewKeys, TabAndShiftTabGoRoundThePanes)
{
    KeysFixture f;
    ASSERT_NO_FATAL_FAILURE(f.showInbox());
    // The tree stands at both ends to close the ring. Four Tabs check order[1] to order[4], the
    // last one leading from the search field back to the tree; the way back then starts at the
    // tree and checks order[3] down to order[0].
    const std::vector<QWidget*> order = {&f.tree(), f.shownList(), f.view->subViewContent()->messagePreview()->widget(),
                                         f.pane().quickFinder().searchField(), &f.tree()};
    f.tree().setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(f.focusIn(&f.tree()));
    for (size_t i = 1; i < order.size(); ++i) {
        QTest::keyClick(f.focused(), Qt::Key_Tab);
        EXPECT_TRUE(f.focusIn(order[i])) << "Tab " << i << ": " << nameOf(f.focused());
    }
    for (size_t i = order.size() - 1; i > 0; --i) {
        QTest::keyClick(f.focused(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_TRUE(f.focusIn(order[i - 1])) << "Shift+Tab " << i << ": " << nameOf(f.focused());
    }
    // Tab in the list leaves it at once: the selected row stays as it was.
    f.shownList()->setFocus(Qt::MouseFocusReason);
    // Read after the list got the focus, so that a selection made by the focus change itself does
    // not count against the Tab key.
    const std::vector<int> before = f.selectedRows();
    QTest::keyClick(f.shownList(), Qt::Key_Tab);
    EXPECT_EQ(f.selectedRows(), before);
}

TEST(MainViewKeys, TheReadingPaneShowsThatItHasTheFocus)
{
    KeysFixture f;
    ASSERT_NO_FATAL_FAILURE(f.showInbox());
    QWidget* preview = f.view->subViewContent()->messagePreview()->widget();
    auto* frame = preview->findChild<QWidget*>(QStringLiteral("previewFocusFrame"));
    ASSERT_NE(frame, nullptr);
    // Renders the pane and samples the middle of its left, right and bottom edges; the top edge is
    // not looked at. The positions come from the picture's own size, which can differ from the
    // widget's on a scaled screen.
    const auto edgeIsHighlighted = [&] {
        const QImage picture = preview->grab().toImage();
        const QColor highlight = preview->palette().color(QPalette::Active, QPalette::Highlight);
        return picture.pixelColor(0, picture.height() / 2) == highlight &&
               picture.pixelColor(picture.width() - 1, picture.height() / 2) == highlight &&
               picture.pixelColor(picture.width() / 2, picture.height() - 1) == highlight;
    };
    f.shownList()->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(edgeIsHighlighted());

    QTest::keyClick(f.shownList(), Qt::Key_Tab);
    ASSERT_TRUE(f.focusIn(preview)) << nameOf(f.focused());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(edgeIsHighlighted());
    EXPECT_EQ(frame->geometry(), preview->rect());

    // The frame follows the pane's size and goes with the focus.
    f.window->resize(f.window->size() + QSize(120, 60));
    // The new size may reach the frame through later events, so the comparison is repeated for up
    // to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->geometry() == preview->rect(); }, 2000));
    QTest::keyClick(f.focused(), Qt::Key_Tab);
    EXPECT_TRUE(f.focusIn(f.pane().quickFinder().searchField())) << nameOf(f.focused());
    EXPECT_FALSE(frame->isVisible());
}

TEST(MainViewKeys, HomeAndEndGoToTheFirstAndLastRow)
{
    KeysFixture f;
    ASSERT_NO_FATAL_FAILURE(f.showInbox());
    CMessageGrid* list = f.shownList();
    const int rows = list->getItemCount();
    // With three rows or more, row 1 is neither the first nor the last, so both keys have to move.
    ASSERT_GE(rows, 3);
    list->setFocus(Qt::MouseFocusReason);
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_End);
    // Qt keeps the current index apart from the selection, so a key that moved just one of them
    // would fail here.
    EXPECT_EQ(list->currentIndex().row(), rows - 1);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{rows - 1});
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(f.selectedRows(), std::vector<int>{0});
}
