// The archive tree's rows, context menus, renaming in place and drops, in the main window against the
// development server.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItemCell.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/ClientContentViews/RecordDrag.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/AccountRecords.h"
#include "DevServer/SystemRequests.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/connection/Operations.h"

#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace {

struct TreeFixture : MainViewFixture
{
    QString folder;
    CArchiveTreeItem* selectedInMenu = nullptr;  // the selection while the last menu was open

    TreeFixture()
    {
        folder = buildWithProjectsFolder();
    }
    CArchiveTreeItem* row(const QString& path) { return tree().getItemByPath(path); }
    CArchiveTreeItem* rowWithFlags(uint32_t flags) { return tree().getItemByFlags(flags); }
    // The titles of the menu a right click on the row shows; empty when it shows none.
    QStringList menuOf(CArchiveTreeItem* item)
    {
        CArchiveTree& t = tree();
        QStringList titles;
        const QRect rect = t.visualRect(t.treeModel()->indexOf(item));
        QTest::mouseClick(t.viewport(), Qt::RightButton, {}, rect.center());
        t.commands().setMenuRunner([&](QMenu* menu, const QPoint&) {
            for (QAction* a : menu->actions())
                titles << a->text();
            selectedInMenu = t.getSelectedItem();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), t.viewport()->mapToGlobal(rect.center()));
        QCoreApplication::sendEvent(t.viewport(), &event);
        return titles;
    }
};

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// Types the name into the row's rename editor, as the rename command of its menu opens it.
void renameInPlace(CArchiveTree& tree, CArchiveTreeItem* item, const QString& name)
{
    tree.selectItem(item);
    tree.commands().onMenuItem(CArchiveTreeCommands::kRenameFolder);
    auto* editor = tree.findChild<QLineEdit*>(QStringLiteral("archivetree:rename"));
    ASSERT_NE(editor, nullptr);
    editor->setText(name);
    QTest::keyClick(editor, Qt::Key_Return);
}

// The subject area of a record as the server keeps it; empty when it cannot be read.
QString storedName(CAccount& account, const QString& folder, uint32_t type, int32_t position)
{
    TSendRec record;
    QString name;
    if (account.records().getNewSysRecAbsolute(folder, type, position, record.bytes(), uint32_t(TSendRec::kSize)))
        ConvertDOSLatinUTF8(_getstrbyid(record.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT), name);
    return name;
}

}  // namespace

TEST(ArchiveTreeMenus, MenusByKindOfRow)
{
    TreeFixture f;
    CArchiveTree& tree = f.tree();
    const QString create = text("IDM_ARCHIVE_CREATE"), rename = text("IDM_ARCHIVE_RENAME"), remove = text("IDM_ARCHIVE_DELETE");
    struct Case
    {
        const char* name;
        CArchiveTreeItem* row;
        QStringList titles;
    };
    const Case cases[] = {
        {"job list", f.rowWithFlags(NodeFlag::JobList), {}},
        {"server root", tree.getNavigatorRoot(), {}},
        {"favourites root", tree.getFavoritesRootItem(), {}},
        {"in-box", f.rowWithFlags(NodeFlag::InBox), {create}},
        {"ordinary folder", f.row(f.folder), {create, rename, remove}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.row, nullptr) << c.name;
        CArchiveTreeItem* before = tree.getSelectedItem();
        f.selectedInMenu = nullptr;
        EXPECT_EQ(f.menuOf(c.row), c.titles) << c.name;
        // The menu's commands act on the row under the pointer, without loading it.
        if (!c.titles.isEmpty()) {
            EXPECT_EQ(f.selectedInMenu, c.row) << c.name;
        }
        // Once the menu is gone the row selected before has its mark back; without one the row stays.
        EXPECT_EQ(tree.getSelectedItem(), before ? before : c.row) << c.name;
    }
    // A right click on another folder leaves the mark on the folder shown.
    tree.selectItem(f.row(f.folder));
    f.menuOf(f.rowWithFlags(NodeFlag::InBox));
    EXPECT_EQ(f.selectedInMenu, f.rowWithFlags(NodeFlag::InBox));
    EXPECT_EQ(tree.getSelectedItem(), f.row(f.folder));
    // A right click below the rows clears the selection: no menu.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, QPoint(5, tree.viewport()->height() - 2));
    EXPECT_EQ(tree.getSelectedItem(), nullptr);

    tree.selectItem(f.row(f.folder));
    std::unique_ptr<QMenu> menu(tree.commands().menuForSelection());
    ASSERT_NE(menu, nullptr);
    menu->popup(tree.mapToGlobal(QPoint(40, 40)));
    QTest::qWait(50);
    saveArtefact(*menu, QStringLiteral("archive_tree_menu.png"));
}

TEST(ArchiveTreeMenus, RenamingInPlaceWritesTheNewName)
{
    TreeFixture f;
    CArchiveTree& tree = f.tree();
    CArchiveTreeItem* item = f.row(f.folder);
    ASSERT_NE(item, nullptr);
    tree.selectItem(item);
    tree.commands().onMenuItem(CArchiveTreeCommands::kRenameFolder);
    auto* editor = tree.findChild<QLineEdit*>(QStringLiteral("archivetree:rename"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Projects"));
    editor->setText(QStringLiteral("Projekte 2026"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item->showName() == QStringLiteral("Projekte 2026"); }));
    // The folder's own entry on the server carries the name, once the session's worker wrote it; its
    // path stays.
    const auto storedName = [&f] {
        TSendRec entry;
        QString name;
        if (f.s.account.records().getArchiveEntryIndex(f.folder, &entry) >= 0)
            ConvertDOSLatinUTF8(_getstrbyid(entry.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT), name);
        return name;
    };
    QString stored;
    EXPECT_TRUE(waitFor([&] { return (stored = storedName()) == QStringLiteral("Projekte 2026"); })) << qPrintable(stored);
    EXPECT_EQ(item->archiveData()->archivePath().compare(f.folder, Qt::CaseInsensitive), 0);
    EXPECT_EQ(tree.getSelectedItem(), item);
    // The saved tree state keeps the new name (the old one stays in the folder's path).
    QByteArray state;
    GetProfileBinary("Settings", tree.loading().stateKey().toUtf8().constData(), state);
    EXPECT_TRUE(state.contains("Projekte 2026"));
}

// A rename the server refuses is undone in the tree and said; the server keeps the old name.
TEST(ArchiveTreeMenus, ARenameTheServerRefusesKeepsTheOldName)
{
    TreeFixture f;
    CArchiveTreeItem* row = f.row(f.folder);
    ASSERT_NE(row, nullptr);
    const QString parent = StringCustom::justPathName(f.folder);
    TSendRec entry;
    const int32_t position = f.s.account.records().getArchiveEntryIndex(f.folder, &entry);
    ASSERT_GE(position, 0);
    DevServer& server = f.s.ts.server();
    const DevServer::Handler real = server.handlerFor(op::WriteSysRecord);
    server.registerHandler(op::WriteSysRecord, [real](DevSession& session, TRequestPacket& request) {
        if (request.FuncNr() == CAccount::kEntryType)
            return DevSystemRequests::refuse(session, request, QStringLiteral("refused by the test"));
        real(session, request);
    });
    QString shown;
    ModalLoop::answerNextWith([&](QWidget* window) {
        if (auto* box = window->findChild<CMessageTextView*>())
            shown = box->text();
        ModalLoop::stop(window, DialogResult::OK);
    });
    renameInPlace(f.tree(), row, QStringLiteral("Nie gespeichert"));
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(shown, text("IDS_ARCHIVENOTRENAMED"));
    EXPECT_EQ(row->showName(), QStringLiteral("Projects"));
    EXPECT_EQ(row->archiveData()->showName(), QStringLiteral("Projects"));
    EXPECT_EQ(f.tree().getSelectedItem(), row);
    EXPECT_EQ(storedName(f.s.account, parent, CAccount::kEntryType, position), QStringLiteral("Projects"));
    QByteArray state;
    GetProfileBinary("Settings", f.tree().loading().stateKey().toUtf8().constData(), state);
    EXPECT_FALSE(state.contains("Nie gespeichert"));
}

TEST(ArchiveTreeMenus, DropsArriveWithTheKeysOperationAndOnlyOnFolders)
{
    TreeFixture f;
    CArchiveTree& tree = f.tree();
    const uint32_t all = RecordDrag::kAllInside;
    const uint32_t option = RecordDrag::kOptionKey, control = RecordDrag::kControlKey;
    struct Case
    {
        const char* name;
        CArchiveTreeItem* row;
        uint32_t source, keys, operation;
    };
    const Case cases[] = {
        {"move", f.row(f.folder), all, 0, RecordDrag::kMove},
        {"option copies", f.row(f.folder), all, option, RecordDrag::kCopy},
        {"option and control link", f.row(f.folder), all, option | control, RecordDrag::kLink},
        {"a source that only moves", f.row(f.folder), RecordDrag::kMove, option | control, RecordDrag::kMove},
        {"a source that allows nothing", f.row(f.folder), 0, 0, 0},
        {"server root", tree.getNavigatorRoot(), all, 0, 0},
        {"favourites root", tree.getFavoritesRootItem(), all, 0, 0},
        {"job list", f.rowWithFlags(NodeFlag::JobList), all, 0, 0},
        {"no row", nullptr, all, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.commands().validateDrop(c.row, c.source, c.keys), c.operation) << c.name;

    // A real drop with Alt held copies a record of the in-box into the folder; the row stays.
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    ASSERT_TRUE(waitFor([&] { return f.shownList()->getItemCount() > 0 && f.shownList()->gridModel()->rowAt(0)->isLoaded(); }, 10000));
    const MessageRowPtr source = f.shownList()->gridModel()->rowAt(0);
    TSendRec record;
    ASSERT_TRUE(source->loadSendRec(&record));
    CArchiveTreeItem* target = f.row(f.folder);
    const QPoint at = tree.visualRect(tree.treeModel()->indexOf(target)).center();
    QMimeData* mime = RecordDrag::newMimeData({record});
    // The desktop delivers a drop to the widget the drag entered.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, mime, Qt::LeftButton, Qt::AltModifier);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // The copy is asked of the server on the view's worker.
    EXPECT_TRUE(waitFor([&] {
        return f.s.store().recordNumbers(f.s.store().localPath(f.folder).value_or(QString()), DevArchives::kEntryType).size() == 1u;
    }, 10000));
    EXPECT_NE(f.shownList()->positionToIndex(record.recno(), f.inbox()), CMessageGrid::kNotFound);
    delete mime;
}

TEST(ArchiveTreeMenus, RowsShowUnreadCountsAndSeparatorsCannotBeSelected)
{
    EXPECT_EQ(CArchiveTreeItemCell::unreadSuffix(12), QStringLiteral(" -12-"));
    EXPECT_EQ(CArchiveTreeItemCell::unreadSuffix(0), QString());
    TreeFixture f;
    CArchiveTree& tree = f.tree();
    const auto& roots = tree.treeModel()->rootItems();
    ASSERT_GE(roots.size(), 2u);
    ASSERT_EQ(roots[1]->itemType(), CArchiveTreeItem::kSeparatorRow);
    tree.selectionModel()->select(tree.treeModel()->indexOf(roots[1].get()), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(tree.getSelectedItem(), nullptr);
    // A count widens the row by the blue suffix.
    CArchiveTreeItem* item = f.row(f.folder);
    const QModelIndex index = tree.treeModel()->indexOf(item);
    const int plain = tree.itemDelegate()->sizeHint(QStyleOptionViewItem(), index).width();
    tree.updates().updateCount(f.folder, 12);
    EXPECT_EQ(item->archiveData()->unreadCount(), 12);
    EXPECT_GT(tree.itemDelegate()->sizeHint(QStyleOptionViewItem(), index).width(), plain);
    saveArtefact(tree, QStringLiteral("archive_tree_rows.png"));
}
