// The attachment list: its rows and columns under the item-model checker, which attachments it
// lists, and what a double click and the context menu hand to the owner.
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Categories/MenuCustom.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Attachments = CMessageEditActions::Attachments;

// The optional keeps "no time given", which yields a fixed date, apart from an explicit 0, which a
// test passes to get an attachment without a file time. The size of 2048 bytes is what the size
// column shows as "2.00 KB".
std::shared_ptr<CApiAttachment> attachment(const QString& name, int32_t flags = 0, const QString& description = {},
                                           std::optional<uint32_t> fileTime = {})
{
    auto a = std::make_shared<CApiAttachment>(nullptr, nullptr);
    // Day, month, hour, minute and second are all single digits, so the expected texts
    // "02.01.2026" and "03:04:05" also prove the leading zeros.
    const auto time = fileTime.value_or(uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))));
    a->setData(name, description, time, 2048, flags, 0);
    return a;
}

// The owner: records each operation and the attachments it received.
struct Owner : CMessageEditActions
{
    // Calls are kept in the order they arrive, so a test can check the sequence of commands as
    // well as what each one received.
    std::vector<std::pair<QString, Attachments>> calls;
    void onAttachmentsOpen(const Attachments& a) override { calls.emplace_back(QStringLiteral("open"), a); }
    void onAttachmentsSave(const Attachments& a) override { calls.emplace_back(QStringLiteral("save"), a); }
    void onAttachmentsDelete(const Attachments& a) override { calls.emplace_back(QStringLiteral("delete"), a); }
    void onAttachmentsProperties(const Attachments& a) override { calls.emplace_back(QStringLiteral("properties"), a); }
    // A plain member that a test can switch after construction; the list asks for it through
    // showsAttachmentProperties.
    bool showsProperties = true;
    bool showsAttachmentProperties() const override { return showsProperties; }
};

// The window comes first among the members because the initialiser of the list takes its address.
// The list belongs to that window, so nothing here deletes it, unlike the tests that create a list
// without a parent and hold it in a unique_ptr.
struct ShownList
{
    QWidget window;
    CAttachmentListView* list = CBaseTableView::create<CAttachmentListView>(&window);
    Owner owner;
    ShownList()
    {
        // The default column widths add up to 200 + 100 + 100 + 100 + 200 = 700, so 720 shows them
        // without scrolling sideways. There is no layout, hence the explicit geometry for the
        // list.
        window.resize(720, 200);
        list->setGeometry(0, 0, 720, 200);
        list->setMessageEditDelegate(&owner);
        window.show();
        // Row rectangles and mouse events need a window that is really on screen. EXPECT is used
        // because a fatal ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The point is in viewport coordinates, so the events built from it must go to the viewport
    // and not to the list itself.
    QPoint rowPoint(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    // A right click on the row, then the context menu that the click asks for; null when none opens.
    QMenu* openMenuAt(int row)
    {
        QWidget* viewport = list->viewport();
        const QPoint at = rowPoint(row);
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        // QTest::mouseClick sends only press and release. The context menu event normally comes
        // from the platform, so it is built here, with the global position it needs.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        // The menu is looked up after sendEvent has returned, which works only while the list
        // opens it without blocking. Hidden menus that are still children of the list are passed
        // over.
        QMenu* menu = nullptr;
        for (QMenu* m : list->findChildren<QMenu*>())
            if (m->isVisible())
                menu = m;
        return menu;
    }
};

// The entries are compared by their command numbers, so the check does not depend on the wording
// of the labels. A separator becomes "-", which keeps its place in the sequence visible.
QStringList entriesOf(const QMenu& menu)
{
    QStringList keys;
    for (QAction* a : menu.actions())
        keys << (a->isSeparator() ? QStringLiteral("-") : QString::number(MenuItemCustom::tag(a)));
    return keys;
}

}  // namespace

TEST(AttachmentList, RowsAndColumnsUnderTheModelChecker)
{
    auto* list = CBaseTableView::create<CAttachmentListView>();
    // Without a parent the list needs an owner. It is declared before the tester, so the tester is
    // destroyed first, while the model it watches still exists.
    std::unique_ptr<CAttachmentListView> owned(list);
    // The tester follows the signals of the model through every later change in this test. In
    // Fatal mode a broken row count or index stops the run at once.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto report = attachment(QStringLiteral("Bericht.pdf"), 0, QStringLiteral("<b>Q1</b>"));
    // A sender that gave no file time: no date of 1970.
    const auto noDot = attachment(QStringLiteral("README"), 0, {}, 0u);
    list->addItem(report);
    // A null attachment adds no row: three calls give the two rows expected below, and noDot is
    // row 1, not row 2.
    list->addItem(nullptr);
    list->addItem(noDot);
    EXPECT_TRUE(list->isModified());
    ASSERT_EQ(list->model()->rowCount(), 2);
    ASSERT_EQ(list->model()->columnCount(), CAttachmentListView::ColumnCount);
    // Asks the model anew on each call, so the same helper serves before and after the rename
    // further down.
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return list->model()->data(list->model()->index(row, column), role);
    };
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnName).toString(), QStringLiteral("Bericht.pdf"));
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnDate).toString(), QStringLiteral("02.01.2026"));
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnTime).toString(), QStringLiteral("03:04:05"));
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnSize).toString(), QStringLiteral("2.00 KB"));
    // The description must come back with its tags, as plain text.
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnDesc).toString(), QStringLiteral("<b>Q1</b>"));
    EXPECT_FALSE(cell(0, CAttachmentListView::ColumnName, Qt::DecorationRole).value<QIcon>().isNull());
    // A name without an extension still gets an icon. Only the name column is expected to have
    // one; the date cell returns an invalid value for that role.
    EXPECT_FALSE(cell(1, CAttachmentListView::ColumnName, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(cell(0, CAttachmentListView::ColumnDate, Qt::DecorationRole).isValid());
    EXPECT_EQ(cell(1, CAttachmentListView::ColumnDate).toString(), QString());
    EXPECT_EQ(cell(1, CAttachmentListView::ColumnTime).toString(), QString());
    const char* headers[] = {"IDS_COL_FILENAME", "IDS_DATE", "IDS_TIME", "IDS_COL_SIZE", "IDS_COL_DESCRIPTION"};
    const int widths[] = {200, 100, 100, 100, 200};
    for (int c = 0; c < CAttachmentListView::ColumnCount; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(),
                  StringCustom::newWithResourceKey(QString::fromLatin1(headers[c])));
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }

    // A changed attachment shows its new texts once updated; an unknown one changes nothing but
    // still marks the list.
    report->changeFileName(QStringLiteral("Bericht-2.pdf"));
    // The additions above already set the mark. It has to be cleared here, or the next check would
    // pass without updateAttachments doing anything.
    list->setIsModified(false);
    list->updateAttachments({attachment(QStringLiteral("other"))});
    EXPECT_TRUE(list->isModified());
    // The row still has the old name although the attachment was renamed: a row keeps its own text
    // until updateAttachments is called with that very attachment.
    EXPECT_EQ(list->rowAt(0)->strName(), QStringLiteral("Bericht.pdf"));
    list->updateAttachments({report});
    list->reloadData();
    EXPECT_EQ(cell(0, CAttachmentListView::ColumnName).toString(), QStringLiteral("Bericht-2.pdf"));

    Attachments picked;
    // The indexes go in as 1, 0, 7 and the attachments come out in row order. Index 7 lies past
    // the two rows and is skipped.
    list->getAttachments(picked, {1, 0, 7});
    EXPECT_EQ(picked, (Attachments{report, noDot}));
    list->deleteAttachments({report});
    list->reloadData();
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(list->rowAt(0)->objectValue(), noDot);
}

TEST(AttachmentList, InlinePartsStayOutOfTheReadingPanesList)
{
    const struct
    {
        const char* name;
        CAttachmentListView::FillMode mode;
        QStringList listed;
    } rows[] = {{"without inline parts", CAttachmentListView::FillWithoutInline, {"a.txt", "c.zip"}},
                {"all", CAttachmentListView::FillAll, {"a.txt", "logo.png", "c.zip"}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The flags decide what is listed. Since a.txt with 0x01 stays in, it is bit 0x08 in the
        // 0x09 of logo.png that keeps it out. The attachments are built anew for each mode, so a
        // flag cleared in one pass cannot reach the next.
        const Attachments all = {attachment(QStringLiteral("a.txt"), 0x01), attachment(QStringLiteral("logo.png"), 0x09),
                                 attachment(QStringLiteral("c.zip"), 0x10)};
        std::unique_ptr<CAttachmentListView> list(CBaseTableView::create<CAttachmentListView>());
        // An old row and the modified mark it brings: setAttachments must replace the content
        // instead of adding to it, and leave the list unmodified.
        list->addItem(attachment(QStringLiteral("old")));
        list->setAttachments(all, r.mode);
        EXPECT_FALSE(list->isModified());
        QStringList names;
        for (uint32_t i = 0; i < list->count(); ++i) {
            names << list->rowAt(i)->strName();
            // With FillAll logo.png is listed too, so this also demands that its inline flag is
            // gone once it has a row.
            EXPECT_EQ(list->rowAt(i)->objectValue()->flagsN() & CAttachmentListView::kInlineFlag, 0);
        }
        EXPECT_EQ(names, r.listed);
        // Those left out keep their flag.
        if (r.mode == CAttachmentListView::FillWithoutInline) {
            EXPECT_EQ(all[1]->flagsN(), 0x09);
        }
    }
}

TEST(AttachmentList, HeightUnderTheReadingPanesContent)
{
    // Each pair is content height and list height. The list gets half of the content, rounded
    // down, and at most 200: 301 gives 150, while 500 would give 250 and is held at 200.
    const int rows[][2] = {{500, 200}, {301, 150}, {0, 0}, {1000, 200}};
    for (const auto& r : rows)
        EXPECT_EQ(CAttachmentListView::heightForContent(r[0]), r[1]) << r[0];
}

TEST(AttachmentList, DoubleClickOpensTheSelectedAttachments)
{
    ShownList s;
    const Attachments all = {attachment(QStringLiteral("a.txt")), attachment(QStringLiteral("b.txt"))};
    for (const auto& a : all)
        s.list->addItem(a);
    // The single click selects the row. Only one call is expected after both clicks, so a single
    // click must not open anything.
    QTest::mouseClick(s.list->viewport(), Qt::LeftButton, {}, s.rowPoint(1));
    QTest::mouseDClick(s.list->viewport(), Qt::LeftButton, {}, s.rowPoint(1));
    // Stops the test when nothing was recorded, because the next lines read calls[0].
    ASSERT_EQ(s.owner.calls.size(), 1u);
    EXPECT_EQ(s.owner.calls[0].first, QStringLiteral("open"));
    EXPECT_EQ(s.owner.calls[0].second, Attachments{all[1]});
    // Below the last row nothing is opened.
    QTest::mouseDClick(s.list->viewport(), Qt::LeftButton, {}, QPoint(20, s.list->viewport()->height() - 5));
    EXPECT_EQ(s.owner.calls.size(), 1u);
}

TEST(AttachmentList, ContextMenuHandsTheSelectionToTheOwner)
{
    // The numbers follow the order in which the commands are triggered below: 4 opens, 2 saves, 1
    // deletes and 3 shows the properties. Without delete only the 1 disappears; the separator
    // stays.
    const struct
    {
        const char* name;
        bool deleteFromMenu;
        QStringList entries;
    } rows[] = {{"with delete", true, {"4", "2", "1", "-", "3"}}, {"without delete", false, {"4", "2", "-", "3"}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ShownList s;
        s.list->setDeleteFromMenu(r.deleteFromMenu);
        const Attachments all = {attachment(QStringLiteral("a.txt")), attachment(QStringLiteral("b.txt")),
                                 attachment(QStringLiteral("c.txt"))};
        for (const auto& a : all)
            s.list->addItem(a);
        // Rows 0 and 2 selected; a right click on a selected row keeps both.
        QTest::mouseClick(s.list->viewport(), Qt::LeftButton, {}, s.rowPoint(0));
        // The control key adds row 2 to the selection. A plain click would replace row 0, and each
        // command would then receive one attachment instead of two.
        QTest::mouseClick(s.list->viewport(), Qt::LeftButton, Qt::ControlModifier, s.rowPoint(2));
        QMenu* menu = s.openMenuAt(2);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entriesOf(*menu), r.entries);
        // trigger() runs the connected handlers before it returns, so all calls are recorded when
        // the loop ends.
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->text().isEmpty());
                a->trigger();
            }
        QStringList called;
        for (const auto& [operation, attachments] : s.owner.calls) {
            called << operation;
            // Each command receives both selected attachments in row order, and never b.txt from
            // the unselected row between them.
            EXPECT_EQ(attachments, (Attachments{all[0], all[2]})) << operation.toStdString();
        }
        EXPECT_EQ(called, r.deleteFromMenu ? QStringList({"open", "save", "delete", "properties"})
                                           : QStringList({"open", "save", "properties"}));
        // An open popup takes the mouse input, so it is closed before the next case clicks in a
        // window of its own.
        menu->close();
    }
    {
        // An owner that shows no properties gets the command greyed, not one that does nothing.
        ShownList s;
        s.owner.showsProperties = false;
        s.list->addItem(attachment(QStringLiteral("a.txt")));
        QTest::mouseClick(s.list->viewport(), Qt::LeftButton, {}, s.rowPoint(0));
        QMenu* menu = s.openMenuAt(0);
        ASSERT_NE(menu, nullptr);
        // The last entry is the properties command, the first one opens. Only the properties
        // command depends on the answer of the owner.
        EXPECT_FALSE(menu->actions().constLast()->isEnabled());
        EXPECT_TRUE(menu->actions().constFirst()->isEnabled());
        menu->close();
    }
    // Without a selection no menu opens.
    ShownList s;
    s.list->addItem(attachment(QStringLiteral("a.txt")));
    // A right click could itself select the row under it, so menuForEvent is asked directly here.
    s.list->clearSelection();
    EXPECT_EQ(s.list->menuForEvent(), nullptr);
}
