// The main window's panes: their geometry, the reading pane and the composer in the content pane, the
// button bars' refresh and clicks, and the right pane's selection label, quick finder and deletions.
#include "MainViewFixture.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/MessageGridColumns.h"
#include "Client/ClientContentViews/MessageGridSortFilter.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace {

using G = CMainClientSubView::Geometry;

// A reading pane that notes what it is asked.
class NotingPreview : public QWidget, public IMessageViewPreview
{
public:
    using QWidget::QWidget;
    QWidget* widget() override { return this; }
    void setViewType(uint32_t type) override { viewType = type; }
    void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>&, uint32_t) override
    {
        // Keeps the record and its archive as the shown message. currentMessage, previewType and
        // clearContent all work on this one value.
        shown = PreviewMessage{record, archive, int32_t(record.recno()), false};
    }
    void refresh() override {}
    void clearContent() override { shown.reset(); }
    std::optional<PreviewMessage> currentMessage() const override { return shown; }
    int previewType() const override { return shown ? 1 : 0; }
    void doQuote() override { ++quotes; }

    std::optional<PreviewMessage> shown;
    uint32_t viewType = 0;
    int quotes = 0;
};

// A composer that notes its calls and refuses to close when told.
class NotingEditor : public QWidget, public IMessageViewEditor
{
public:
    explicit NotingEditor(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    void startEditorNew() override { calls << QStringLiteral("new"); }
    void startEditor(const TSendRec&, uint32_t, const QString&) override { calls << QStringLiteral("edit"); }
    // Unlike the other start methods, this one notes nothing in calls; a reply shows in the
    // returned value and in the pane's current composer.
    bool startEditorReply(const TSendRec&, uint32_t, const QString&, bool) override { return replyWorks; }
    void startEditorForward(const TSendRec&, uint32_t, const QString&) override { calls << QStringLiteral("forward"); }
    void startEditorForwardFax(const TSendRec&, const QString&) override { calls << QStringLiteral("forward fax"); }
    void startEditorForwardVoice(const TSendRec&, const QString&) override { calls << QStringLiteral("forward voice"); }
    void addFaxAttachment(int32_t, const QString&, const TSendRec&) override { calls << QStringLiteral("fax attached"); }
    void addVoiceAttachment(int32_t, const QString&, const TSendRec&) override { calls << QStringLiteral("voice attached"); }
    // One switch decides the result of both sending and saving to a file.
    bool sendMessage() override { return sends; }
    bool onFileSave() override { return sends; }
    bool onClose() override { return closes; }
    // Keeps the callback, so that a test can play the composer's own send button by calling it.
    void setFinished(std::function<void()> f) override { finished = std::move(f); }

    QStringList calls;
    std::function<void()> finished;
    bool replyWorks = true;
    bool sends = true;
    bool closes = true;
};

// Installs the noting panes for one test.
struct NotingFactories
{
    // The composers in the order they were made. An entry turns null when its composer is deleted,
    // so the tests can tell a living one from one the pane threw away.
    std::vector<QPointer<NotingEditor>> editors;
    NotingFactories()
    {
        MainViewPaneFactories::installed().preview = [](QWidget* parent) { return new NotingPreview(parent); };
        // The lambda holds this object's address. The object must outlive the use of the factory,
        // so the tests declare it before the pane, and the destructor takes the lambda out again.
        MainViewPaneFactories::installed().editor = [this](QWidget* parent) {
            auto* e = new NotingEditor(parent);
            editors.emplace_back(e);
            return e;
        };
    }
    ~NotingFactories() { MainViewPaneFactories::installed() = MainViewPaneFactories(); }
};

// A view delegate that carries out some actions.
struct NotingActions : IMessageViewActions
{
    std::set<MessageViewAction> done;
    std::set<MessageViewAction> offered;
    // Answers from the offered set, while perform notes an action without looking there. A caller
    // that skipped this question would leave an action in done that was not offered.
    bool respondsTo(MessageViewAction a) const override { return offered.count(a) > 0; }
    void perform(MessageViewAction a) override { done.insert(a); }
};

TSendRec recordOfKind(uint16_t kind)
{
    TSendRec r;
    r.setKind(kind);
    r.setRecno(7);
    return r;
}

}  // namespace

// ---- Geometry ------------------------------------------------------------------------------------------------

TEST(MainPanes, GeometryTable)
{
    // The frames count y upwards from the bottom edge. In a height of 400 a bar at y 365 with
    // height 35 therefore lies at the top. Where the favourites bar is below, view order 2 also
    // leaves 4 pixels at the bottom: 400 - 35 - 4 = 361 for the main view.
    const QSize size(200, 400);
    const struct
    {
        const char* pane;
        G actual;
        G expected;
    } rows[] = {
        {"navigator", CMainClientSubViewNavigator::paneGeometry(size),
         {QRect(0, 370, 200, 30), QRect(0, 0, 200, 370), QRect(0, 0, 200, 0)}},
        {"content 1", CMainClientSubViewContent::paneGeometry(size, 1, false),
         {QRect(0, 400, 200, 0), QRect(0, 0, 200, 400), QRect(0, 0, 200, 0)}},
        {"content 1, bar below", CMainClientSubViewContent::paneGeometry(size, 1, true),
         {QRect(0, 400, 200, 0), QRect(0, 4, 200, 396), QRect(0, 0, 200, 0)}},
        {"content 2", CMainClientSubViewContent::paneGeometry(size, 2, false),
         {QRect(0, 365, 200, 35), QRect(0, 0, 200, 365), QRect(0, 0, 200, 0)}},
        {"content 2, bar below", CMainClientSubViewContent::paneGeometry(size, 2, true),
         {QRect(0, 365, 200, 35), QRect(0, 4, 200, 361), QRect(0, 0, 200, 0)}},
        {"right 1, bar below", CMainClientSubViewRightPane::paneGeometry(size, 1, true),
         {QRect(0, 365, 200, 35), QRect(0, 0, 200, 365), QRect(0, 0, 200, 0)}},
        {"right 2", CMainClientSubViewRightPane::paneGeometry(size, 2, false),
         {QRect(0, 365, 200, 35), QRect(0, 0, 200, 365), QRect(0, 0, 200, 0)}},
        {"right 2, bar below", CMainClientSubViewRightPane::paneGeometry(size, 2, true),
         {QRect(0, 365, 200, 35), QRect(0, 4, 200, 361), QRect(0, 0, 200, 0)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pane);
        EXPECT_EQ(r.actual, r.expected);
    }
    // The search field starts 28 pixels below the top edge: 400 - 28 = 372. The label follows 5
    // pixels after it, at 5 + 125 + 5 = 135, and keeps its width of 150 even where the pane ends
    // at 200.
    EXPECT_EQ(CMainClientSubViewRightPane::searchFieldFrame(size), QRect(5, 372, 125, 19));
    EXPECT_EQ(CMainClientSubViewRightPane::labelFrame(size), QRect(135, 371, 150, 19));
}

TEST(MainPanes, PanesPlaceTheirViewsByTheTable)
{
    DemoSession d;
    // Without an application the favourites bar counts as lying at the bottom.
    CMainClientSubViewContent content;
    content.resize(400, 300);
    content.setViewOrder(1);
    content.initializeContentViews();
    // Widgets count from the top, so the frame is turned over: y 4 with height 296 in a pane of
    // 300 gives 300 - 4 - 296 = 0. The 4 free pixels lie below.
    EXPECT_EQ(content.messagePreview()->widget()->geometry(), QRect(0, 0, 400, 296));
    content.setViewOrder(2);
    // One pixel wider than before, so the expected width of 401 shows that resetFrame used the new
    // size. The bar of view order 2 takes the upper 35 pixels and leaves 300 - 35 - 4 = 261.
    content.resize(401, 300);
    content.resetFrame();
    EXPECT_EQ(content.messagePreview()->widget()->geometry(), QRect(0, 35, 401, 261));

    CMainClientSubViewRightPane right(&d.s.account);
    right.resize(500, 300);
    right.setViewOrder(2);
    right.initializeContentViews();
    EXPECT_EQ(right.messageList()->geometry(), BottomLeft::toTopLeft(QRect(0, 4, 500, 261), 300));
    // From the bottom the field lies at 300 - 28 = 272; seen from the top that is 300 - 272 - 19 =
    // 9.
    EXPECT_EQ(right.quickFinder().searchField()->geometry(), BottomLeft::toTopLeft(QRect(5, 272, 125, 19), 300));
}

// ---- The content pane ------------------------------------------------------------------------------------------

TEST(MainPanes, AReadingPaneChangeRefreshesOnlyBarsThatHaveButtons)
{
    NotingFactories factories;
    CArchiveTreeCtrlData folder;
    CMainClientSubViewContent content;
    content.resize(800, 300);
    content.setViewOrder(2);
    content.initializeContentViews();
    content.initializeButtonBar(folder);
    ASSERT_GT(content.buttonBar()->buttonCount(), 0);
    // Counts the refresh messages while the lambda runs. Clearing the preview must cause one as
    // long as the bar has buttons, and none after view order 1 has emptied it.
    EXPECT_EQ(countMessagesOf(JixMessage::UpdateButtonBar, [&] { content.clearPreview(); }), 1);
    content.setViewOrder(1);
    content.initializeButtonBar(folder);
    EXPECT_EQ(content.buttonBar()->buttonCount(), 0);
    EXPECT_EQ(countMessagesOf(JixMessage::UpdateButtonBar, [&] { content.clearPreview(); }), 0);
}

TEST(MainPanes, BarButtonsGoToTheViewOnlyWhenItCarriesThemOutAndQuoteGoesToTheReadingPane)
{
    NotingFactories factories;
    NotingActions actions;
    // Reply is the one action the delegate offers, so any other action found in done must have
    // been sent without asking respondsTo.
    actions.offered = {MessageViewAction::Reply};
    CMainClientSubViewContent content;
    content.resize(900, 300);
    content.setViewOrder(2);
    content.initializeContentViews();
    content.setMessageViewDelegate(&actions);
    content.initializeButtonBar(CArchiveTreeCtrlData());
    content.show();
    // An ASSERT in here leaves the lambda and not the test: a missing button is reported and the
    // next click still runs.
    const auto click = [&](int tag) {
        auto* button = qobject_cast<QAbstractButton*>(content.buttonBar()->buttonWithTag(tag));
        ASSERT_NE(button, nullptr) << tag;
        // QAbstractButton::click does nothing on a disabled button, so the button is enabled
        // whatever the bar made of it.
        button->setEnabled(true);
        button->click();
    };
    click(2001);
    click(2003);
    click(2014);
    // Three clicks leave one action and one quote. The reply went to the delegate, the quote to
    // the reading pane although the delegate does not offer it, and the remaining click had no
    // effect here.
    EXPECT_EQ(actions.done, std::set<MessageViewAction>{MessageViewAction::Reply});
    EXPECT_EQ(static_cast<NotingPreview*>(content.messagePreview())->quotes, 1);
}

TEST(MainPanes, AComposerThatRefusesToCloseStaysAndTheNewOneGoes)
{
    NotingFactories factories;
    CMainClientSubViewContent content;
    content.resize(400, 300);
    content.setViewOrder(1);
    content.initializeContentViews();
    content.show();
    // Sending with no composer shown just shows the reading pane again.
    content.sendMessage();
    EXPECT_TRUE(content.messagePreview()->widget()->isVisible());

    content.startEditorNew();
    ASSERT_EQ(factories.editors.size(), 1u);
    // A guarded pointer, because the test asks at the end whether the pane has deleted this
    // composer.
    QPointer<NotingEditor> first = factories.editors[0];
    EXPECT_EQ(content.messageEditor(), first.data());
    EXPECT_FALSE(content.messagePreview()->widget()->isVisible());
    first->closes = false;
    // The factory has run a second time although the first composer refuses to close. The new
    // composer is already deleted when the call returns, and the first is still the current one.
    content.startEditorNew();
    ASSERT_EQ(factories.editors.size(), 2u);
    EXPECT_TRUE(factories.editors[1].isNull());
    EXPECT_EQ(content.messageEditor(), first.data());
    // A failed send keeps the composer; a good one brings the reading pane back.
    first->sends = false;
    content.sendMessage();
    EXPECT_EQ(content.messageEditor(), first.data());
    first->sends = true;
    content.sendMessage();
    // Deleted by the time sendMessage returns, with no event loop in between, unlike a composer
    // that reports its own end.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(content.messageEditor(), nullptr);
    EXPECT_TRUE(content.messagePreview()->widget()->isVisible());
}

// The composer's own send button: the pane takes it away after the composer's call.
TEST(MainPanes, AComposerThatFinishesGivesWayToTheReadingPaneAfterItsCall)
{
    NotingFactories factories;
    CMainClientSubViewContent content;
    content.resize(400, 300);
    content.initializeContentViews();
    content.show();
    content.startEditorNew();
    ASSERT_EQ(factories.editors.size(), 1u);
    QPointer<NotingEditor> editor = factories.editors[0];
    ASSERT_TRUE(editor->finished);
    // A copy, because the composer owns the original and is deleted as a result of this call.
    const std::function<void()> finished = editor->finished;
    finished();
    // The composer is still in place right after the call. The callback runs inside the composer's
    // own code, so deleting it there would pull the object away from under its caller; it goes
    // later, from the event loop.
    EXPECT_EQ(content.messageEditor(), editor.data());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 5000));
    EXPECT_EQ(content.messageEditor(), nullptr);
    EXPECT_TRUE(content.messagePreview()->widget()->isVisible());
}

TEST(MainPanes, ComposerStartsByKindOfItem)
{
    NotingFactories factories;
    CMainClientSubViewContent content;
    content.resize(400, 300);
    content.initializeContentViews();
    const TSendRec fax = recordOfKind(SR_KIND_FAX);
    const TSendRec mail = recordOfKind(SR_KIND_EMAIL);
    // Refused because of the kind: a fax has no reply by mail. The next call has a mail but an
    // empty archive path and is refused too. Neither may reach the factory, so no composer exists
    // afterwards.
    EXPECT_FALSE(content.startEditorReply(&fax, 34, QStringLiteral("\\\\S\\in"), false));
    EXPECT_FALSE(content.startEditorReply(&mail, 34, QString(), false));
    EXPECT_TRUE(factories.editors.empty());
    content.startEditorForward(&fax, 34, QStringLiteral("\\\\S\\in"));
    ASSERT_EQ(factories.editors.size(), 1u);
    // A fax takes its own start method, followed by the attachment, in this order; the general
    // forward is not called.
    EXPECT_EQ(factories.editors[0]->calls, (QStringList{QStringLiteral("forward fax"), QStringLiteral("fax attached")}));
    // The first composer agrees to close by default, so the reply gets a new one, the second in
    // the list, and the result is what that composer returned.
    EXPECT_TRUE(content.startEditorReply(&mail, 34, QStringLiteral("\\\\S\\in"), true));
    EXPECT_EQ(content.messageEditor(), factories.editors[1].data());
}

// ---- The right pane ---------------------------------------------------------------------------------------------

TEST(RightPane, RowSelectedAfterDeleting)
{
    using P = CMainClientSubViewRightPane;
    // In the message and task lists the row before the first deleted one is chosen, but not below
    // 0; with no selection it is row 0. An emptied list gives no row, and neither do the address
    // list and the calendar.
    const struct
    {
        int32_t view;
        std::optional<int> firstSelected;
        int rowsLeft;
        std::optional<int> expected;
    } rows[] = {
        {P::MessageList, 0, 19, 0},          // the first row deleted: the new first row
        {P::MessageList, 5, 15, 4},          // rows 5 to 9 of 20: row 4
        {P::MessageList, std::nullopt, 20, 0},
        {P::TaskList, 3, 5, 2},
        {P::MessageList, 5, 0, std::nullopt},  // nothing left
        {P::AddressList, 5, 15, std::nullopt},
        {P::Calendar, 5, 15, std::nullopt},
    };
    for (const auto& r : rows) {
        // Puts view and row into one number to tell the cases apart; a case without a selected row
        // shows as the view's hundred less one.
        SCOPED_TRACE(r.view * 100 + r.firstSelected.value_or(-1));
        EXPECT_EQ(CMainClientSubViewRightPaneList::rowAfterDeleting(r.view, r.firstSelected, r.rowsLeft), r.expected);
    }
    // The row passed in counts from 0 and the text from 1. The total is grouped with a dot.
    EXPECT_EQ(P::selectionText(0, 1234, 1), QStringLiteral("1 of 1.234, 1 selected"));
}

TEST(RightPane, DeletingSelectedRowsSelectsTheRowAbove)
{
    MainViewFixture f;
    const QString folder = f.s.makeFolder(QStringLiteral("twenty"));
    for (int i = 0; i < 20; ++i)
        f.s.addMail(folder, QStringLiteral("Mail %1").arg(i));
    CMainClientSubViewRightPane pane(&f.s.account);
    pane.resize(700, 600);
    pane.setViewOrder(1);
    pane.initializeContentViews();
    pane.show();
    CArchiveTreeCtrlData node;
    node.setArchivePath(folder);
    pane.setArchive(node, 0, 0, true);
    CMessageGrid* list = pane.messageList();
    // The folder loads in the background. Both conditions are needed, since the rows could be
    // there before the first one is selected.
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == 20 && pane.list().getSelectedRow() == 0; }, 10000));
    EXPECT_EQ(pane.label()->text(), CMainClientSubViewRightPane::selectionText(0, 20, 1));
    // Replaces the selection of row 0 by the whole rows 5 to 9, five items.
    list->selectionModel()->select(QItemSelection(list->model()->index(5, 0), list->model()->index(9, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    std::vector<MessageRowPtr> selected;
    pane.list().getSelectedItems(selected);
    ASSERT_EQ(selected.size(), 5u);
    // The item itself is kept, not just its number: rows move up on a deletion, and the same
    // number could then belong to another item.
    const MessageRowPtr above = pane.list().copyItemAtIndex(4);
    pane.list().deleteItems(selected);
    EXPECT_EQ(list->getItemCount(), 15);
    // The first deleted row was 5, so row 4 is selected. It lies above the gap and keeps its
    // number, while the total drops from 20 to 15.
    EXPECT_EQ(pane.list().getSelectedRow(), 4);
    EXPECT_EQ(pane.list().getSelectedCount(), 1);
    EXPECT_EQ(pane.list().copySelectedItem(), above);

    // A row above the selected one goes: the same item stays selected.
    const MessageRowPtr first = pane.list().copyItemAtIndex(0);
    pane.list().deleteEntryExact(folder, first->getPosition());
    EXPECT_EQ(pane.list().copySelectedItem(), above);
    // The item moved up with the rows, from 4 to 3, which leaves 14 rows.
    EXPECT_EQ(pane.list().getSelectedRow(), 3);

    // The server's notice that the selected row went comes before the delete command's answer and
    // takes the selection with it: the row above it is still the one selected afterwards.
    pane.list().selectItemAtIndex(7);
    // Both items are fetched before the notice, as row 7 belongs to another item once this one has
    // gone.
    const MessageRowPtr gone = pane.list().copyItemAtIndex(7);
    const MessageRowPtr aboveGone = pane.list().copyItemAtIndex(6);
    pane.list().deleteEntryExact(folder, gone->getPosition());
    ASSERT_EQ(pane.list().getSelectedRow(), -1);
    // The item is no longer in the list and nothing is selected, so the caller passes the row it
    // had. From 7 the pane gets row 6, the item above. The notice already took the count from 14
    // to 13, and it must not drop again.
    pane.list().deleteItems({gone}, 7);
    EXPECT_EQ(list->getItemCount(), 13);
    EXPECT_EQ(pane.list().copySelectedItem(), aboveGone);
}

TEST(RightPane, QuickFinderMenuFollowsTheColumnSet)
{
    DemoSession d;
    CMainClientSubViewRightPane pane(&d.s.account);
    pane.resize(700, 400);
    pane.setViewOrder(1);
    pane.initializeContentViews();
    CMessageGridHeaderInfo* header = MessageGridHeaderSet(HeaderIndex::InBox);
    pane.messageList()->columns().setHeader(header);
    // One column hidden, one not offered to the quick finder.
    std::vector<CMessageGridHeaderInfoItem>& rows = header->infoItem();
    int32_t hidden = -1, notOffered = -1;
    for (CMessageGridHeaderInfoItem& row : rows) {
        // Columns 1, 6 and 7 are checked by number further down, so they must stay visible and
        // searchable; the terminator is no column.
        if (row.isTerminator() || row.subItem == 1 || row.subItem == 7 || row.subItem == 6)
            continue;
        if (hidden < 0) {
            // The first suitable column is hidden by its position of -1. The else makes sure that
            // a different, visible column is the one barred from the quick finder.
            row.position = -1;
            hidden = row.subItem;
        } else if (notOffered < 0 && row.position >= 0) {
            row.options |= CMessageGridHeaderInfoItem::kNotSearchable;
            notOffered = row.subItem;
        }
    }
    // Enough for both: a column is barred only after another one has been hidden.
    ASSERT_GE(notOffered, 0);
    header->setArrQuickFinder({1, 7});
    // Without the flag the menu must take its ticks from the list {1, 7}, which leaves column 6
    // unticked.
    header->setFlags(header->flags() & ~CMessageGridHeaderInfo::kSearchAllShown);
    pane.quickFinder().buildQuickFinderMenu(pane.quickFinder().quickFinderMenu());

    const QList<QAction*> items = pane.quickFinder().quickFinderMenu()->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), StringCustom::newWithResourceKey(QStringLiteral("IDC_STATIC_EVERY")));
    EXPECT_EQ(MenuItemCustom::tag(items[0]), CMainClientSubViewRightPaneQuickFinder::kEveryColumnTag);
    EXPECT_TRUE(items[1]->isSeparator());
    // Maps the column number in the item's tag to its tick. It starts at the third item, after the
    // entry for every column and the separator.
    std::map<int, bool> shown;
    for (qsizetype i = 2; i < items.size(); ++i)
        shown[MenuItemCustom::tag(items[i])] = items[i]->isChecked();
    EXPECT_EQ(shown.count(hidden), 0u);
    EXPECT_EQ(shown.count(notOffered), 0u);
    // at() throws for a missing column, whereas operator[] would add one with false and let the
    // check of column 6 pass.
    EXPECT_TRUE(shown.at(1));
    EXPECT_TRUE(shown.at(7));
    EXPECT_FALSE(shown.at(6));
    // One option for each column in the menu; the entry for every column and the separator have
    // none.
    ASSERT_EQ(pane.quickFinder().filterOptions().size(), shown.size());

    // Every column on sets the set's every-column flag; unticking one clears it.
    pane.quickFinder().onQuickFinderMenu(CMainClientSubViewRightPaneQuickFinder::kEveryColumnTag);
    EXPECT_TRUE(header->flags() & CMessageGridHeaderInfo::kSearchAllShown);
    for (const CQuickFinderSearchOption& o : pane.quickFinder().filterOptions())
        EXPECT_EQ(o.state(), 1) << o.tag();
    EXPECT_EQ(header->arrQuickFinder().size(), shown.size());
    pane.quickFinder().onQuickFinderMenu(7);
    EXPECT_FALSE(header->flags() & CMessageGridHeaderInfo::kSearchAllShown);
    EXPECT_FALSE(header->isQuickFinderColumn(7));
    // Column 6 was off at the start. It is on now, so unticking 7 kept the state set by the entry
    // for every column and did not fall back to the earlier list.
    EXPECT_TRUE(header->isQuickFinderColumn(6));
    // Asks the menu for its actions again, since the list taken earlier may hold actions that a
    // rebuild has deleted.
    for (QAction* a : pane.quickFinder().quickFinderMenu()->actions()) {
        if (MenuItemCustom::tag(a) == 7) {
            EXPECT_FALSE(a->isChecked());
        }
    }

    // The calendar has no column menu.
    pane.switchToCalenderView();
    // Built again after the switch, into the same menu, so the entries of the message list have to
    // go as well.
    pane.quickFinder().buildQuickFinderMenu(pane.quickFinder().quickFinderMenu());
    EXPECT_TRUE(pane.quickFinder().quickFinderMenu()->actions().isEmpty());
}

TEST(RightPane, TheBarStandsRightOfTheLabelInViewOrderOneOnly)
{
    DemoSession d;
    CMainClientSubViewRightPane pane(&d.s.account);
    pane.resize(520, 300);
    pane.setViewOrder(1);
    pane.initializeContentViews();
    pane.label()->setText(CMainClientSubViewRightPane::selectionText(0, 1234, 1));
    // The label needs its final width before the bar is set up, as the buttons are placed by its
    // right edge.
    pane.label()->adjustSize();
    pane.initializeButtonBar(CArchiveTreeCtrlData());
    pane.show();
    CButtonBarController* bar = pane.buttonBar();
    ASSERT_GT(bar->buttonCount(), 0);
    int shown = 0;
    for (QWidget* button : bar->buttons()) {
        if (button->isVisible()) {
            ++shown;
            // QRect::right() is the label's last pixel column, left + width - 1, so a button that
            // follows directly starts one further.
            EXPECT_GE(button->x(), pane.label()->geometry().right());
        }
    }
    EXPECT_GT(shown, 0);
    // With 520 pixels some buttons must show and some must not; had all of them fitted, the
    // placing at the edge would not have been tried.
    EXPECT_LT(shown, bar->buttonCount());  // not all of them fit
    // The other way round from the content pane, whose bar has buttons in view order 2 and none in
    // 1.
    pane.setViewOrder(2);
    pane.initializeButtonBar(CArchiveTreeCtrlData());
    EXPECT_EQ(bar->buttonCount(), 0);
}

TEST(RightPane, LoadingAFolderClearsTheQuickFinder)
{
    MainViewFixture f;
    CMainClientSubViewRightPane pane(&f.s.account);
    pane.resize(700, 400);
    pane.setViewOrder(1);
    pane.initializeContentViews();
    pane.show();
    CArchiveTreeCtrlData node;
    node.setArchivePath(f.inbox());
    pane.setArchive(node, 0, 0, true);
    CMessageGrid* list = pane.messageList();
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == 10; }, 10000));
    QTest::keyClicks(pane.quickFinder().searchField(), QStringLiteral("lunch"));
    // The text is there as soon as the keys are handled, while the list is filtered later, hence
    // the wait that follows.
    EXPECT_EQ(pane.quickFinder().getQuickFinderText(), QStringLiteral("lunch"));
    // Waits for the filter to finish too, so that no work for the old text is still running when
    // the folder changes.
    ASSERT_TRUE(waitFor([&] { return list->getItemCount() == 1 && !list->gridModel()->sortFilter().isBusy(); }, 10000));
    node.setArchivePath(f.special(SpecialArchive::OutBox));
    pane.setArchive(node, 0, 0, true);
    // Checked without waiting: the field and the stored text must be empty when setArchive
    // returns, before the new folder has loaded.
    EXPECT_TRUE(pane.quickFinder().searchField()->text().isEmpty());
    EXPECT_TRUE(pane.quickFinder().getQuickFinderText().isEmpty());
    // The filtered in-box also had one row, so the count alone would not show much; the first row
    // must be selected as well.
    EXPECT_TRUE(waitFor([&] { return list->getItemCount() == 1 && pane.list().getSelectedRow() == 0; }, 10000))
        << list->getItemCount() << " " << pane.list().getSelectedRow();
}
