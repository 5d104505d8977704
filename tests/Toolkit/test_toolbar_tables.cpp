// The toolbar tables, the builders that turn a row into a button, and the standard use of a table
// by a window.
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Categories/ViewCustom.h"
#include "Common/ToolbarImage.h"

#include "ProfileHome.h"
#include "StringTableFixture.h"

#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <span>

namespace {

// Wraps the out-parameters of the lookup in a view that owns nothing. An unknown label gives an
// empty span, so a loop over it simply runs zero times. A test that must not pass that way has to
// check the lookup itself.
std::span<const ToolbarEntryInfo> table(const QString& label)
{
    const ToolbarEntryInfo* rows = nullptr;
    unsigned long count = 0;
    if (!GetToolbarEntriesForLabel(label, &rows, &count))
        return {};
    return {rows, size_t(count)};
}

// The returned pointer leads into the table itself, since the loop takes the rows by reference and
// the span is only a view. It stays usable after the span is gone. Null stands for an unknown
// label as well as for a missing row, so callers assert on it.
const ToolbarEntryInfo* rowOf(const QString& label, const char* identifier)
{
    for (const ToolbarEntryInfo& row : table(label))
        if (qstrcmp(row.identifier, identifier) == 0)
            return &row;
    return nullptr;
}

// Receives the operations the tables name, and records who sent what.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Operations in the order they arrived. Comparing the whole list also catches a click that is
    // delivered twice.
    QStringList calls;
    QObject* lastSender = nullptr;

public Q_SLOTS:
    // A slot with a sender parameter answers a selector that ends in a colon, such as
    // "newDocument:". The recorded name leaves the colon out. onMessagePreviewReply is the form
    // without a sender and records null.
    void newDocument(QObject* sender) { record(QStringLiteral("newDocument"), sender); }
    void changeFilter(QObject* sender) { record(QStringLiteral("changeFilter"), sender); }
    void changeViewport(QObject* sender) { record(QStringLiteral("changeViewport"), sender); }
    void onMessagePreviewReply() { record(QStringLiteral("onMessagePreviewReply"), nullptr); }
    void onTaskDecline(QObject* sender) { record(QStringLiteral("onTaskDecline"), sender); }

private:
    void record(const QString& call, QObject* sender)
    {
        calls.append(call);
        // Overwritten on each call, also with null, so it tells about the latest operation only.
        lastSender = sender;
    }
};

}  // namespace

TEST(ToolbarTables, EveryLabelHasItsTableWithItsRowCount)
{
    const struct
    {
        const char* label;
        unsigned long rows;
    } expected[] = {
        {"_DIALOG_ADDRESS_EDIT_IDENT_", 10}, {"APP_MAINTOOLBAR", 7},       {"DLG_ADDRESSBOOK", 9},
        {"DLG_MESSAGEEDIT", 8},              {"DLG_DOCUMENTVIEWER", 9},    {"DLG_CALENDAR_INVITE_VIEWER", 7},
        {"DLG_CALENDAR_NOTIFY_VIEWER", 10},  {"DLG_TASKEDIT", 10},         {"DLG_TASKVIEW", 9},
        {"DLG_TEXTMODULE", 7},               {"DLG_ATTACHMENTS", 10},      {"DLG_SENDFAX", 6},
        {"DLG_SENDADDITIONS", 7},            {"DLG_CALENDAREDIT", 12},     {"TOOLBAR_SCREENSHOTS", 7},
        {"TOOLBAR_FORMATING", 16},
    };
    // Collects the labels in the order of the table above for the comparison after the loop.
    QStringList labels;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.label);
        labels.append(QString::fromLatin1(e.label));
        const ToolbarEntryInfo* rows = nullptr;
        unsigned long count = 0;
        ASSERT_TRUE(GetToolbarEntriesForLabel(QString::fromLatin1(e.label), &rows, &count));
        EXPECT_EQ(count, e.rows);
        ASSERT_NE(rows, nullptr);
    }
    // Equality of the lists demands the same labels in the same order, so a table that is added or
    // moved needs its row above as well.
    EXPECT_EQ(ToolbarTableLabels(), labels);
}

// A window keeps its items by identifier: two rows of one table with the same identifier would lose
// one of them. Every row fits its button, and all but the editor's margin are in the default set.
TEST(ToolbarTables, RowsHaveDistinctIdentifiersAndTheCommonColumns)
{
    for (const QString& label : ToolbarTableLabels()) {
        // A new set for each label: an identifier must be unique within its table, while two
        // tables may share one.
        QSet<QString> seen;
        for (const ToolbarEntryInfo& row : table(label)) {
            const QString identifier = QString::fromLatin1(row.identifier);
            SCOPED_TRACE(identifier.toStdString());
            EXPECT_FALSE(seen.contains(identifier));
            seen.insert(identifier);
            // A width of -1 lets the button take its width from its content.
            EXPECT_EQ(row.width, -1);
            EXPECT_EQ(row.reserved, 1u);
            EXPECT_EQ(row.paletteItem, 1);
            EXPECT_EQ(row.isDefault, identifier == QLatin1String("DLG_MESSAGEEDIT_MARGIN") ? 0 : 1);
            // A button the window makes from the row shows a picture.
            if (!(row.flags & ToolbarEntryFlag::CustomView)) {
                EXPECT_GE(row.image, 0);
            }
        }
    }
}

TEST(ToolbarTables, LabelLookupIsExactAndCaseSensitive)
{
    // A marker address that is compared but never dereferenced. It is not null, so an output that
    // was set to null can be told from one that was not written.
    const ToolbarEntryInfo* kUntouched = reinterpret_cast<const ToolbarEntryInfo*>(uintptr_t(0x10));
    const struct
    {
        const char* label;
        bool found;
        unsigned long count;
    } cases[] = {
        {"DLG_MESSAGEEDIT", true, 8},
        {"dlg_messageedit", false, 0},
        {"Dlg_MessageEdit", false, 0},
        {"DLG_MESSAGEEDIT ", false, 0},
        {"DLG_MESSAGE", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both outputs start with values the lookup would not give. For an unknown label they must
        // really be overwritten, with null and 0.
        const ToolbarEntryInfo* rows = kUntouched;
        unsigned long count = 99;
        EXPECT_EQ(GetToolbarEntriesForLabel(QString::fromLatin1(c.label), &rows, &count), c.found);
        EXPECT_EQ(count, c.count);
        // Compares two truth values: the pointer must be null exactly when the label was not
        // found.
        EXPECT_EQ(rows == nullptr, !c.found);
    }
    // An empty label or a missing output touches nothing.
    const ToolbarEntryInfo* rows = kUntouched;
    unsigned long count = 99;
    // Other than for an unknown label, the call returns before writing, so the marker and the 99
    // survive.
    EXPECT_FALSE(GetToolbarEntriesForLabel(QString(), &rows, &count));
    EXPECT_EQ(rows, kUntouched);
    EXPECT_EQ(count, 99u);
    // The label is valid here, yet one missing output makes the call fail, and the output that was
    // given keeps its value.
    EXPECT_FALSE(GetToolbarEntriesForLabel(QStringLiteral("DLG_MESSAGEEDIT"), nullptr, &count));
    EXPECT_EQ(count, 99u);
    EXPECT_FALSE(GetToolbarEntriesForLabel(QStringLiteral("DLG_MESSAGEEDIT"), &rows, nullptr));
    EXPECT_EQ(rows, kUntouched);
}

// Mended slips of the tables: the attachment dialog's buttons send the dialog's own operations, the
// notification's quote button has a key the string table knows, and the client-window button of the
// screenshot window does not describe the window capture.
TEST(ToolbarTables, MendedRowsSendTheirOwnOperationsAndShowTheirOwnTexts)
{
    const ToolbarEntryInfo* execute = rowOf(QStringLiteral("DLG_ATTACHMENTS"), "DLG_ATTACHMENTS_FLASH");
    const ToolbarEntryInfo* copy = rowOf(QStringLiteral("DLG_ATTACHMENTS"), "DLG_ATTACHMENTS_COPY");
    // Both pointers are dereferenced below, so a missing row has to end the test here.
    ASSERT_TRUE(execute && copy);
    EXPECT_STREQ(execute->action, "onAttachmentsExecute");
    EXPECT_EQ(copy->action, nullptr);
    // Goes through the whole table, not just the two rows above. A row may have no operation, as
    // the copy row shows, and is then compared as an empty string.
    for (const ToolbarEntryInfo& row : table(QStringLiteral("DLG_ATTACHMENTS")))
        EXPECT_STRNE(row.action ? row.action : "", "onTxtmdlAltAndClose") << row.identifier;

    const ToolbarEntryInfo* quote = rowOf(QStringLiteral("DLG_CALENDAR_NOTIFY_VIEWER"), "DLG_CALENDAR_NOTIFY_VIEWER_QUOTESELECTION");
    ASSERT_TRUE(quote);
    EXPECT_STREQ(quote->labelKey, "IDM_EDIT_QUOTESELECTION");

    const ToolbarEntryInfo* lumidesk = rowOf(QStringLiteral("TOOLBAR_SCREENSHOTS"), "TOOLBAR_SCREENSHOTS_LUMIDESK");
    ASSERT_TRUE(lumidesk);
    EXPECT_STRNE(lumidesk->paletteLabelKey, "IDS_SCREENSHOT_WINDOW");
}

// ---- building a button from a row --------------------------------------------------------------

class ToolbarButtonFromRow : public StringTableFixture
{
protected:
    void SetUp() override
    {
        // The two texts used by the rows below: T_LABEL supplies the title, and T_TIP stands in
        // the column for the longer text that becomes the tooltip.
        useTables({{QStringLiteral("Resource"), "T_LABEL=Reply\nT_TIP=Reply to the sender\n"}});
    }
    ProfileHome home;
};

TEST_F(ToolbarButtonFromRow, FlagsChooseTitleAndTooltip)
{
    // The title flag puts the label on the button. The tooltip is the longer text or, without one,
    // the label. The tooltip flag alone leaves the button without a title, and with both flags the
    // title stays. With neither, the button has no text and no tooltip, even though T_TIP is
    // given. The palette label is filled only where the button shows no title, so the name does
    // not appear twice.
    const struct
    {
        const char* name;
        uint32_t flags;
        const char* paletteKey;
        const char* title;
        const char* tooltip;
        const char* paletteLabel;  // of the palette item
    } cases[] = {
        {"title with its own tooltip", ToolbarEntryFlag::Title, "T_TIP", "Reply", "Reply to the sender", ""},
        {"title, tooltip from the title", ToolbarEntryFlag::Title, "", "Reply", "Reply", ""},
        {"tooltip only", ToolbarEntryFlag::Tooltip, "T_TIP", "", "Reply to the sender", "Reply"},
        {"tooltip only, from the title", ToolbarEntryFlag::Tooltip, "", "", "Reply", "Reply"},
        {"title wins over tooltip", ToolbarEntryFlag::Title | ToolbarEntryFlag::Tooltip, "T_TIP", "Reply",
         "Reply to the sender", ""},
        {"neither", ToolbarEntryFlag::Mark, "T_TIP", "", "", "Reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The columns begin with the operation, the tag 12, the two text keys and the picture 55.
        // The row ends with the identifier, the width and the button type, where -1 means that
        // none is given.
        const ToolbarEntryInfo row{"onMessagePreviewReply", 12, "T_LABEL", c.paletteKey, 55, 1, c.flags, 1, 1,
                                   "X_REPLY", -1, -1};
        // Title, tooltip, tag and height must be the same for the window's button and the
        // palette's. Only the palette label is particular to the palette.
        for (bool palette : {false, true}) {
            auto item = CreateStandardToolbarButton(row, palette, nullptr);
            auto* button = qobject_cast<CToolbarButton*>(item->view());
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(item->itemIdentifier(), QStringLiteral("X_REPLY"));
            EXPECT_EQ(button->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
            EXPECT_EQ(ViewCustom::tag(button), 12);
            // The link goes both ways: the item leads to the button through view(), and the button
            // knows its item.
            EXPECT_EQ(button->toolbarItem(), item.get());
            EXPECT_EQ(button->height(), 36);
            if (palette) {
                EXPECT_EQ(item->paletteLabel(), QString::fromUtf8(c.paletteLabel));
            }
        }
    }
}

TEST_F(ToolbarButtonFromRow, WindowAndPaletteButtonsDifferInSheetOperationAndType)
{
    Receiver target;
    // An on/off row with an operation, so that each thing the palette leaves out would be noticed
    // if it were still there.
    const ToolbarEntryInfo row{"changeViewport:", 16, "T_LABEL", "", 358, 1, ToolbarEntryFlag::Tooltip, 1, 1,
                               "X_VIEWPORT", -1, ToolbarButtonType::OnOff};
    auto window = CreateStandardToolbarButton(row, false, &target);
    auto palette = CreateStandardToolbarButton(row, true, &target);
    auto* w = qobject_cast<CToolbarButton*>(window->view());
    auto* p = qobject_cast<CToolbarButton*>(palette->view());
    ASSERT_TRUE(w && p);

    // The same picture number is looked up in two different sheets: the one for a black background
    // in the window and the ordinary one in the palette.
    EXPECT_EQ(w->iconToolbar(), int32_t(kSheetToolbarBlackBG));
    EXPECT_EQ(p->iconToolbar(), int32_t(kSheetToolbar));
    EXPECT_EQ(w->iconIndex(), 358u);
    EXPECT_EQ(p->iconIndex(), 358u);
    EXPECT_EQ(w->glowFlags().backgroundStyle, 1);
    EXPECT_TRUE(p->glowFlags().toolbarPalette);
    // On/off in the window; the palette's button has no type, no operation and no receiver.
    EXPECT_TRUE(w->isCheckable());
    EXPECT_FALSE(p->isCheckable());
    EXPECT_EQ(p->action(), QString());
    EXPECT_EQ(p->target(), nullptr);

    w->show();
    // The click lands 6 from the left edge and at half of the height of 36, so it hits the button
    // however wide its content makes it.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, 18));
    EXPECT_TRUE(w->isChecked());
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("changeViewport")});
    // The sender is the button that was clicked, not the toolbar item that holds it.
    EXPECT_EQ(target.lastSender, w);
    p->show();
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(6, 18));
    // Still the one call from the window's button: clicking the palette's button adds nothing.
    EXPECT_EQ(target.calls.size(), 1);
}

TEST_F(ToolbarButtonFromRow, AGivenOperationWinsAndAGoneTargetGetsNothing)
{
    const ToolbarEntryInfo row{"changeFilter:", 14, "T_LABEL", "", 38, 1, ToolbarEntryFlag::Tooltip, 1, 1, "X_FILTER",
                               -1, -1};
    // Held by a smart pointer so that the receiver can be deleted below while both buttons still
    // exist.
    auto target = std::make_unique<Receiver>();
    // The operation given as the fourth argument replaces the row's "changeFilter:". The second
    // button leaves it out and keeps the row's own.
    auto given = CreateStandardToolbarButton(row, false, target.get(), QStringLiteral("onMessagePreviewReply"));
    auto own = CreateStandardToolbarButton(row, false, target.get());
    given->view()->show();
    own->view()->show();
    QTest::mouseClick(given->view(), Qt::LeftButton, {}, QPoint(6, 18));
    QTest::mouseClick(own->view(), Qt::LeftButton, {}, QPoint(6, 18));
    EXPECT_EQ(target->calls, (QStringList{QStringLiteral("onMessagePreviewReply"), QStringLiteral("changeFilter")}));
    // A selector without a colon takes no sender.
    EXPECT_EQ(qobject_cast<CGlowButton*>(given->view())->action(), QStringLiteral("onMessagePreviewReply"));

    target.reset();
    QTest::mouseClick(own->view(), Qt::LeftButton, {}, QPoint(6, 18));  // must not reach a deleted receiver
}

TEST_F(ToolbarButtonFromRow, ButtonTypeOnlyFromZeroToSeven)
{
    // -1 and 8 lie just outside the range and leave the button as it is. Inside it, 1, 2 and 6
    // make the button checkable, while 0, 5 and 7 do not.
    const struct
    {
        int32_t type;
        bool checkable;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {5, false}, {6, true}, {7, false}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ToolbarEntryInfo row{"doPrint:", 1, "T_LABEL", "", 44, 1, ToolbarEntryFlag::Tooltip, 1, 1, "X", -1, c.type};
        // The item is a temporary that lives to the end of this expression. Its view is therefore
        // questioned at once and not kept in a variable.
        EXPECT_EQ(qobject_cast<QAbstractButton*>(CreateStandardToolbarButton(row, false, nullptr)->view())->isCheckable(),
                  c.checkable);
        EXPECT_EQ(CreateStandardSubToolbarButton(row, nullptr)->isCheckable(), c.checkable);
    }
}

TEST_F(ToolbarButtonFromRow, WidthFitsTheContentUnlessTheRowGivesOne)
{
    // Declared before the buttons that refer to it, so it is destroyed after them.
    QMenu menu;
    const ToolbarEntryInfo titled{"newDocument:", 10, "T_LABEL", "", 3, 1, ToolbarEntryFlag::Title, 1, 1, "X_NEW", -1, -1};
    auto plain = CreateStandardToolbarButton(titled, false, nullptr);
    auto withMenu = CreateStandardToolbarButton(titled, false, nullptr, QString(), &menu);
    auto* b = qobject_cast<CGlowButton*>(plain->view());
    auto* m = qobject_cast<CGlowButton*>(withMenu->view());
    // Rounded up, because rounding down could cut off the last part of a pixel column of the
    // title.
    EXPECT_EQ(b->width(), int(std::ceil(b->cellSize().width())));
    EXPECT_GT(b->width(), 16 + 10);  // icon, title and the margins
    EXPECT_EQ(m->menu(), &menu);
    // A menu makes the same button exactly 10 wider.
    EXPECT_EQ(m->width(), b->width() + 10);

    ToolbarEntryInfo fixed = titled;
    // A width in the row is taken as it is, whatever the content needs. It applies to both
    // builders, which differ only in height: 36 for the toolbar and 24 for the sub toolbar.
    fixed.width = 80;
    EXPECT_EQ(CreateStandardToolbarButton(fixed, false, nullptr)->view()->size(), QSize(80, 36));
    EXPECT_EQ(CreateStandardSubToolbarButton(fixed, nullptr)->size(), QSize(80, 24));

    // No picture: -1 gives no icon at all (no room kept for one).
    ToolbarEntryInfo bare = titled;
    bare.image = -1;
    EXPECT_FALSE(qobject_cast<CGlowButton*>(CreateStandardToolbarButton(bare, false, nullptr)->view())->hasImage());
}

TEST_F(ToolbarButtonFromRow, SubToolbarButtonShowsTheToolbarSheetAndSendsItsOperation)
{
    Receiver target;
    const ToolbarEntryInfo row{"changeFilter:", 14, "T_LABEL", "T_TIP", 38, 1, ToolbarEntryFlag::Title, 1, 1, "X", -1, -1};
    auto button = CreateStandardSubToolbarButton(row, &target);
    // Uses the ordinary sheet, as the palette's button does, and not the one for a black
    // background that the window's toolbar button takes.
    EXPECT_EQ(button->iconToolbar(), int32_t(kSheetToolbar));
    EXPECT_EQ(button->height(), 24);
    EXPECT_EQ(button->text(), QStringLiteral("Reply"));
    // This builder returns the button itself and makes no item around it, so there is nothing for
    // the button to link to.
    EXPECT_EQ(button->toolbarItem(), nullptr);
    button->show();
    // Half of the height of 24, where the toolbar buttons are clicked at 18.
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(6, 12));
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("changeFilter")});
}

// ---- the standard use of a table by a window ----------------------------------------------------

class ToolbarFromTable : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: the receiver goes first, and then the window
    // together with the items it owns. For that short time the items exist without their target.
    ProfileHome home;
    CWindow window{QRect(100, 100, 900, 300)};
    Receiver target;
};

TEST_F(ToolbarFromTable, WindowRegistersItemsOfEveryPlainRow)
{
    const QString label = QStringLiteral("DLG_MESSAGEEDIT");
    InitializeToolbarItemsFromTable(&window, label, &target);
    for (const ToolbarEntryInfo& row : table(label)) {
        const QString identifier = QString::fromLatin1(row.identifier);
        SCOPED_TRACE(identifier.toStdString());
        // The window keeps two items for one identifier, and the second argument chooses between
        // the toolbar's item and the palette's.
        auto* item = qobject_cast<CToolbarItem*>(window.toolbarItem(identifier, false));
        auto* paletteItem = qobject_cast<CToolbarItem*>(window.toolbarItem(identifier, true));
        // The table cannot supply the view for such a row, so neither item may be registered.
        if (row.flags & ToolbarEntryFlag::CustomView) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(paletteItem, nullptr);
            continue;
        }
        ASSERT_TRUE(item && paletteItem);
        EXPECT_NE(item, paletteItem);
        // Being a child of the window, the item is deleted along with it and needs no other owner.
        EXPECT_EQ(item->parent(), &window);
        EXPECT_EQ(item->action(), QString::fromLatin1(row.action));
        EXPECT_EQ(item->target(), &target);
    }

    EXPECT_FALSE(ToolbarDefaultIdentifiers(label).contains(QStringLiteral("DLG_MESSAGEEDIT_MARGIN")));
    // The default list is read from the table alone, so it also names the custom view for which no
    // item was registered above.
    EXPECT_TRUE(ToolbarDefaultIdentifiers(label).contains(QStringLiteral("DLG_MESSAGEEDIT_MSGTYPE")));
    const QStringList allowed = ToolbarAllowedIdentifiers(label);
    // All eight rows are allowed, including the margin that is not shown by default, followed by
    // the two kinds of gap.
    EXPECT_EQ(allowed.size(), 8 + 2);
    EXPECT_EQ(allowed.mid(8), (QStringList{ToolbarItemIdentifier::Space, ToolbarItemIdentifier::FlexibleSpace}));

    // The toolbar shows the default rows the window has items for: the custom view is the window's
    // own business, the margin is not in the default set.
    auto* toolbar = new CToolbar(label);
    CTableToolbarDelegate delegate(&window, label);
    toolbar->setDelegate(&delegate);
    // The delegate is already in place, so the toolbar can fill itself from the table.
    window.setToolbar(toolbar);
    // Six of the eight rows remain: the margin is not in the default list, and
    // DLG_MESSAGEEDIT_MSGTYPE has no item in the window.
    EXPECT_EQ(toolbar->itemIdentifiers(),
              (QStringList{QStringLiteral("DLG_MESSAGEEDIT_SEND"), QStringLiteral("DLG_MESSAGEEDIT_SAVE"),
                           QStringLiteral("DLG_MESSAGEEDIT_ATTACH"), QStringLiteral("DLG_MESSAGEEDIT_TEXTMODULE"),
                           QStringLiteral("DLG_MESSAGEEDIT_UNDO"), QStringLiteral("DLG_MESSAGEEDIT_REDO")}));
    // The toolbar uses the very object that the window registered, not a copy and not the
    // palette's item.
    EXPECT_EQ(toolbar->itemWithIdentifier(QStringLiteral("DLG_MESSAGEEDIT_SEND")),
              window.toolbarItem(QStringLiteral("DLG_MESSAGEEDIT_SEND"), false));
}

TEST_F(ToolbarFromTable, ALabelWithoutATableGivesNothing)
{
    // The label differs from a real one only in its case, so the exact lookup finds no table.
    InitializeToolbarItemsFromTable(&window, QStringLiteral("dlg_messageedit"), &target);
    EXPECT_EQ(window.findChildren<CToolbarItem*>().size(), 0);
    EXPECT_TRUE(ToolbarDefaultIdentifiers(QStringLiteral("dlg_messageedit")).isEmpty());
    // The gaps are missing as well: they are added only to the rows of a table that exists.
    EXPECT_TRUE(ToolbarAllowedIdentifiers(QStringLiteral("dlg_messageedit")).isEmpty());
}

// Every row of the task view has tag 19: each item is found by its identifier or its operation, and
// clicking one sends its own operation.
TEST_F(ToolbarFromTable, ItemsWithOneTagAreFoundByIdentifierAndOperation)
{
    const QString label = QStringLiteral("DLG_TASKVIEW");
    InitializeToolbarItemsFromTable(&window, label, &target);
    auto* toolbar = new CToolbar(label);
    CTableToolbarDelegate delegate(&window, label);
    toolbar->setDelegate(&delegate);
    window.setToolbar(toolbar);
    window.show();

    // All nine rows of this table are default rows with an item, so nothing is left out. With
    // fewer items the lookups below would fail one after another.
    ASSERT_EQ(toolbar->items().size(), 9);
    for (const ToolbarEntryInfo& row : table(label)) {
        auto* item = qobject_cast<CToolbarItem*>(toolbar->itemWithIdentifier(QString::fromLatin1(row.identifier)));
        ASSERT_NE(item, nullptr) << row.identifier;
        EXPECT_EQ(item->itemIdentifier(), QString::fromLatin1(row.identifier));
        // The tag is the same for each row and therefore cannot tell the items apart.
        EXPECT_EQ(item->tag(), 19);
    }
    // The search takes the operation as the table writes it, with its colon, while the receiver
    // records the slot's name without one.
    CToolbarItem* decline = toolbar->itemWithAction(QStringLiteral("onTaskDecline:"));
    ASSERT_NE(decline, nullptr);
    EXPECT_EQ(decline->itemIdentifier(), QStringLiteral("DLG_TASKVIEW_DECLINE"));
    QTest::mouseClick(decline->view(), Qt::LeftButton, {}, QPoint(6, 18));
    // Exactly one entry: the shared tag must not make a click on one item set off another item's
    // operation.
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("onTaskDecline")});
    // An operation that no item has gives null and not some item with the same tag.
    EXPECT_EQ(toolbar->itemWithAction(QStringLiteral("onTaskNothing:")), nullptr);
}

#include "test_toolbar_tables.moc"
