// The archive tree against the development server: its roots and standard shortcuts, lazy loading,
// the saved expansion state, selection by path, the update kinds, deletion and unread counts.
#include "AccountFixture.h"
#include "Common/Appearance.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Common/Notification.h"
#include "DevServer/DemoData.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

namespace {

// Runs CArchiveTree against a development server filled with demo data and a few folders below the
// in-box. Tests change folders directly in the server's store and then tell the tree through
// updates(), or act on the tree and check its rows, selection, signals and saved state. Loading
// goes on after the call that starts it, so a test waits for idle() before it reads rows or looks
// up children. Row pointers belong to the tree and end when their row is removed or a row above it
// is collapsed.
struct TreeFixture
{
    // Members are destroyed in reverse order, so the trees go first, while the session whose
    // account they point to still exists. Keep trees the last member and the profile home the
    // first.
    ProfileHome home;
    SessionServer s;
    QString in;
    std::vector<std::unique_ptr<CArchiveTree>> trees;

    TreeFixture()
    {
        // A constructor cannot use the ASSERT macros, since they return from the function. A
        // failed setup is therefore reported but the test goes on, and later failures may only be
        // its consequences.
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
        in = s.account.specialArchive(SpecialArchive::InBox);
        // In-box: Projects\2024\Q1, and folders ordered by their prefixes; one hidden entry.
        folder(in, QStringLiteral("Projects"));
        folder(in + QStringLiteral("\\Projects"), QStringLiteral("2024"));
        folder(in + QStringLiteral("\\Projects\\2024"), QStringLiteral("Q1"));
        folder(in, QStringLiteral("#2 Alpha"));
        folder(in, QStringLiteral("#10 Zeta"));
        // The new folder's number is also the number of its type 35 entry in the parent's local
        // folder. The entry is read back, its flags field is replaced by 0x20 and it is written
        // again, so the server still lists it while the tree must not show it.
        const int32_t hidden = folder(in, QStringLiteral("Hidden"));
        const QString local = s.store().localPath(in).value_or(QString());
        QByteArray record = s.store().readRecord(local, 35, hidden).value_or(QByteArray());
        DevArchives::setU32(record, DevArchives::kFlagsOffset, 0x20);
        s.store().writeRecord(local, 35, hidden, record);
    }

    // Creates the folder straight in the server's store, past the session, so an open tree learns
    // nothing of it until a test calls update(). The parent is given as a server path and must
    // exist. The number returned is the one the Created update expects; success is any number
    // above 0.
    int32_t folder(const QString& parent, const QString& name)
    {
        const int32_t n = DevArchives::createArchive(s.store(), s.store().localPath(parent).value_or(QString()), name);
        EXPECT_GT(n, 0) << qPrintable(name);
        return n;
    }

    // Sets the session before loading, then waits until the first load is finished. The tree is
    // handed to the vector and reached through back() from there on, since the local pointer is
    // empty after the move. Because the vector holds pointers, an earlier reference stays valid
    // when a second tree is added.
    CArchiveTree& navigator()
    {
        auto tree = std::make_unique<CArchiveTree>();
        tree->setSession(&s.account);
        tree->resize(300, 500);
        tree->show();
        tree->loadItemsForNavigation();
        trees.push_back(std::move(tree));
        EXPECT_TRUE(idle(*trees.back()));
        return *trees.back();
    }

    // Returns false when the tree is still busy at the time limit, so callers wrap it in
    // ASSERT_TRUE and stop before they read half-loaded rows.
    static bool idle(CArchiveTree& tree) { return waitFor([&] { return !tree.loading().isBusy(); }, 10000); }

    // Takes the direct children only, in the order of the model, so comparing the list checks the
    // sorting and the absence of extra rows as well as the names.
    static QStringList names(const CArchiveTreeItem* item)
    {
        QStringList out;
        for (const auto& c : item->children())
            out << c->showName();
        return out;
    }
};

// Expected titles come from the string resources by key, so the tests do not depend on the wording
// of a title.
QString T(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

}  // namespace

TEST(ArchiveTree, ShowsTheRootsAndTheStandardShortcuts)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    // Fatal mode aborts the run as soon as the model breaks the rules of QAbstractItemModel. The
    // tester is declared after the fixture, so it is gone before the tree and its model are.
    QAbstractItemModelTester tester(tree.treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& roots = tree.treeModel()->rootItems();
    // Must stop the test on a mismatch, because the lines below index up to roots[4].
    ASSERT_EQ(roots.size(), 5u);
    EXPECT_EQ(roots[0]->showName(), f.s.account.getServerName());
    EXPECT_EQ(roots[1]->itemType(), CArchiveTreeItem::kSeparatorRow);
    EXPECT_EQ(roots[2]->showName(), T("IDS_LUMIDESKBAR"));
    EXPECT_EQ(roots[4]->showName(), T("IDS_ADDRBAR_HL"));
    EXPECT_EQ(roots[0]->archiveData()->flags(), 0x20203u);
    EXPECT_TRUE(roots[0]->archiveData()->isNavigatorRoot());
    // Shortcuts whose folders exist (the demo's in-box, out-box, drafts, addresses, reminders, calendar,
    // trash and tasks), the job list, the personal folder and the archive root; the others are left out.
    EXPECT_EQ(TreeFixture::names(roots[0].get()),
              (QStringList{QStringLiteral("Lumidesk"), T("IDS_STDUSERIN"), T("IDS_STDJOBS"), T("IDS_STDUSEROUT"),
                           T("IDS_STDUSERDRAFTS"), T("IDS_STDUSERADDRESS"), T("IDS_STDREMINDER"), T("IDS_STDUSERCALENDAR"),
                           T("IDS_STDUSERTRASH"), T("IDS_STDUSERTODO"), T("IDS_STDPERSONAL"), f.s.account.getServerName()}));
    CArchiveTreeItem* inbox = tree.getItemByFlags(NodeFlag::InBox);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->archiveData()->archivePath(), f.in);
    EXPECT_TRUE(inbox->archiveData()->isStandardShortcut());
    EXPECT_TRUE(inbox->isExpandable());
    EXPECT_EQ(inbox->getArchiveIconDesc1(), (t_archiveIconDesc{1, 0, 1, 0}));
    CArchiveTreeItem* jobs = tree.getItemByFlags(NodeFlag::JobList);
    ASSERT_TRUE(jobs);
    // The job list has no folder behind it and therefore an empty path. Selecting by an empty path
    // relies on this.
    EXPECT_TRUE(jobs->archiveData()->archivePath().isEmpty());
    EXPECT_FALSE(jobs->isExpandable());
    EXPECT_FALSE(tree.getItemByFlags(NodeFlag::Calendar)->isExpandable());
    EXPECT_TRUE(tree.getItemByFlags(NodeFlag::ArchiveRoot)->isExpandable());
}

TEST(ArchiveTree, ExpandsLazilyInTheOrderOfShowNames)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    QAbstractItemModelTester tester(tree.treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    CArchiveTreeItem* inbox = tree.getItemByFlags(NodeFlag::InBox);
    // The in-box is known to be expandable before any child is read; the children come only with
    // the expansion.
    EXPECT_EQ(inbox->childCount(), 0u);
    // Recording starts after the first load, so only the requests caused by the expansion are
    // counted.
    f.s.ts.drops().watch();
    tree.loading().expandItem(inbox);
    ASSERT_TRUE(TreeFixture::idle(tree));
    // The prefixes order the folders as text ("#10" before "#2") and are not shown.
    EXPECT_EQ(TreeFixture::names(inbox), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Projects")}));
    // One request fetches the list of numbers and one more fetches each entry: Projects, #2 Alpha,
    // #10 Zeta and Hidden make four, though only three rows appear. Adding a comparison adds 1
    // when it holds.
    int lists = 0, entries = 0;
    for (const auto& r : f.s.ts.drops().seen()) {
        lists += r.what == op::RecordNumbers;
        entries += r.what == 199 && r.funcNr == 32;
    }
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(entries, 4);  // one entry each, the hidden one too
    CArchiveTreeItem* projects = tree.findChildItem(inbox, f.in + QStringLiteral("\\Projects"));
    ASSERT_TRUE(projects);
    // Projects shows that it can be expanded while its own child 2024 is still unread.
    EXPECT_TRUE(projects->isExpandable());
    EXPECT_EQ(projects->childCount(), 0u);
    EXPECT_FALSE(tree.findChildItem(inbox, f.in + QStringLiteral("\\#2 Alpha"))->isExpandable());
    // A folder picture; the server marks every folder the user may use (archive flag 0x1).
    EXPECT_EQ(projects->getArchiveIconDesc1(), (t_archiveIconDesc{126, 0, 1, 1}));
    // Collapsing drops the children; expanding again reads them once.
    tree.loading().collapseItem(inbox);
    EXPECT_EQ(inbox->childCount(), 0u);
    tree.loading().expandItem(inbox);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_EQ(inbox->childCount(), 3u);
    CArchiveTreeItem* root = tree.getNavigatorRoot();
    // The root's children are shortcuts rather than plain sub-folders; collapsing and expanding
    // must bring back the same number, neither losing nor doubling them.
    const uint32_t shortcuts = root->childCount();
    tree.loading().collapseItem(root);
    tree.loading().expandItem(root);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_EQ(root->childCount(), shortcuts);
}

TEST(ArchiveTree, ANewTreeRestoresTheSavedExpansion)
{
    TreeFixture f;
    {
        // The braces end only the reference. The first tree stays alive in the fixture, so the
        // state the second one restores must have been saved when the rows were expanded, not when
        // the tree was destroyed.
        CArchiveTree& first = f.navigator();
        first.loading().expandItem(first.getItemByFlags(NodeFlag::InBox));
        ASSERT_TRUE(TreeFixture::idle(first));
        // The Projects row exists only once the in-box has finished loading, which is why each
        // level is expanded and awaited on its own.
        first.loading().expandItem(first.findChildItem(first.getItemByFlags(NodeFlag::InBox), f.in + QStringLiteral("\\Projects")));
        ASSERT_TRUE(TreeFixture::idle(first));
    }
    CArchiveTree& second = f.navigator();
    CArchiveTreeItem* inbox = second.getItemByFlags(NodeFlag::InBox);
    // Nothing was expanded by hand in this tree: the three children come from the saved state, and
    // navigator() has already waited for them.
    ASSERT_EQ(inbox->childCount(), 3u);
    EXPECT_TRUE(second.isExpanded(second.treeModel()->indexOf(inbox)));
    CArchiveTreeItem* projects = second.findChildItem(inbox, f.in + QStringLiteral("\\Projects"));
    ASSERT_TRUE(projects);
    EXPECT_EQ(TreeFixture::names(projects), QStringList{QStringLiteral("2024")});
    EXPECT_TRUE(second.isExpanded(second.treeModel()->indexOf(projects)));
    // The chooser never replaces the navigator's state.
    QByteArray before;
    // The bytes stored under the navigator's key are compared before and after a row of the
    // chooser is expanded, so a write of the chooser to that key would show up.
    GetProfileBinary("Settings", second.loading().stateKey().toUtf8().constData(), before);
    CArchiveTree chooser;
    chooser.setSession(&f.s.account);
    chooser.loadItemsForArchiveSelection();
    ASSERT_TRUE(TreeFixture::idle(chooser));
    chooser.loading().expandItem(chooser.treeModel()->rootItems().front().get());
    ASSERT_TRUE(TreeFixture::idle(chooser));
    QByteArray after;
    GetProfileBinary("Settings", second.loading().stateKey().toUtf8().constData(), after);
    EXPECT_EQ(after, before);
}

TEST(ArchiveTree, SelectsAPathThreeLevelsDeepAndTellsOnce)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    QSignalSpy told(&tree, &CArchiveTree::archiveTreeSelectionDidChange);
    const QString q1 = f.in + QStringLiteral("\\Projects\\2024\\Q1");
    // The upper-case path shows that matching ignores case. None of the levels below the in-box is
    // loaded yet, so the tree has to load Projects, 2024 and Q1 on the way.
    tree.selectByPath(q1.toUpper());
    ASSERT_TRUE(waitFor([&] { return told.size() > 0; }, 10000));
    // The wait above ends at the first signal. The extra time lets a second one arrive, for
    // instance one for each level passed, which the count of 1 would then reveal.
    spinFor(100);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(tree.getSelectedPath().compare(q1, Qt::CaseInsensitive), 0);
    // The show path starts at the in-box shortcut, joins the titles with slashes and leaves out
    // the server root.
    EXPECT_EQ(tree.getFullSelectedShowPath(), T("IDS_STDUSERIN") + QStringLiteral("/Projects/2024/Q1"));
    EXPECT_EQ(tree.getCurrentSAType(), 34);
    // The job list by the empty path.
    tree.selectByPath(QString());
    ASSERT_TRUE(waitFor([&] { return told.size() == 2; }));
    EXPECT_EQ(tree.getCurrentSAType(), 9);
    EXPECT_TRUE(tree.getSelectedArchiveFlags() & NodeFlag::JobList);
    // A path that matches nothing leaves the selection and tells nothing.
    tree.selectByPath(f.in + QStringLiteral("\\Nothing"));
    // An absent signal cannot be waited for, so the test lets the search finish, allows some more
    // time and then checks that the count is still 2.
    ASSERT_TRUE(TreeFixture::idle(tree));
    spinFor(100);
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(tree.getCurrentSAType(), 9);
}

TEST(ArchiveTree, PathsMatchAsPrefixesEndingAtABackslash)
{
    const struct
    {
        const char* row;
        const char* path;
        bool onTheWay;
    } cases[] = {
        {"\\\\S\\Q\\in", "\\\\S\\Q\\in", true},
        {"\\\\S\\Q\\in", "\\\\s\\q\\IN\\Sub", true},
        {"\\\\S\\Q\\in", "\\\\S\\Q\\inbox-old\\x", false},
        {"\\\\S\\Q\\in", "\\\\S\\Q\\x\\in", false},
        {"\\\\S\\Q\\", "\\\\S\\Q\\in", true},
        {"", "\\\\S\\Q\\in", false},
    };
    // A row is on the way when its path equals the wanted one or is a parent of it. "in" is a
    // textual prefix of "inbox-old", but the next character is a "b" and not a backslash, so it
    // does not match. A row path that itself ends with a backslash needs no further one, and an
    // empty row path matches no folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CArchiveTree::isOnTheWay(QString::fromLatin1(c.row), QString::fromLatin1(c.path)), c.onTheWay);
    }
}

TEST(ArchiveTree, InternalMessagesSelectOrLoadAFolder)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    QSignalSpy told(&tree, &CArchiveTree::archiveTreeSelectionDidChange);
    QSignalSpy loads(&tree, &CArchiveTree::archiveSetSelection);
    // SelectFolder moves the tree's selection. SelectTreeFolder, posted below, only asks through
    // archiveSetSelection for the folder to be loaded, and the selection and its signal stay as
    // they were. Both are awaited because a posted message need not be handled within the call.
    PostMessage(kNotifyJixInternal, JixMessage::SelectFolder, f.in);
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    const QString out = f.s.account.specialArchive(SpecialArchive::OutBox);
    PostMessage(kNotifyJixInternal, JixMessage::SelectTreeFolder, out);
    ASSERT_TRUE(waitFor([&] { return loads.size() == 1; }));
    EXPECT_EQ(loads.at(0).at(0).value<CArchiveTreeCtrlData>().archivePath(), out);
    EXPECT_EQ(tree.getSelectedPath(), f.in);  // the line stays where it was
    EXPECT_EQ(told.size(), 1);
}

TEST(ArchiveTree, CreationsShowUpWhereTheyBelong)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    CArchiveTreeItem* inbox = tree.getItemByFlags(NodeFlag::InBox);
    tree.loading().expandItem(inbox);
    ASSERT_TRUE(TreeFixture::idle(tree));
    // Kind 1 on an expanded folder adds the new child at its sorted place.
    const int32_t beta = f.folder(f.in, QStringLiteral("#5 Beta"));
    // The folder must be on the server before this call, since the tree reads the new entry by the
    // number given. "#5 Beta" sorts behind "#2 Alpha" and before "Projects".
    tree.updates().update(f.in, CArchiveTree::Created, beta);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_EQ(TreeFixture::names(inbox), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                                      QStringLiteral("Projects")}));
    // Kind 1 on a folder without sub-folders makes it expandable and expands it.
    const QString alpha = f.in + QStringLiteral("\\#2 Alpha");
    CArchiveTreeItem* alphaRow = tree.findChildItem(inbox, alpha);
    ASSERT_FALSE(alphaRow->isExpandable());
    const int32_t child = f.folder(alpha, QStringLiteral("Inner"));
    tree.updates().update(alpha, CArchiveTree::Created, child);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_TRUE(alphaRow->isExpandable());
    EXPECT_EQ(TreeFixture::names(alphaRow), QStringList{QStringLiteral("Inner")});
    // Kind 1 on the job list or the calendar changes nothing.
    const uint32_t before = tree.getNavigatorRoot()->childCount();
    // The number 1 names no folder made here; the update has to be dropped because of the row it
    // is aimed at. The empty path in the next call stands for the job list.
    tree.updates().update(f.s.account.specialArchive(SpecialArchive::Calendar), CArchiveTree::Created, 1);
    tree.updates().update(QString(), CArchiveTree::Created, 1);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_EQ(tree.getNavigatorRoot()->childCount(), before);
    EXPECT_EQ(tree.getItemByFlags(NodeFlag::Calendar)->childCount(), 0u);
    // Kind 7 shows a row anew (a new show name).
    const QString local = f.s.store().localPath(f.in).value_or(QString());
    QByteArray record = f.s.store().readRecord(local, 35, beta).value_or(QByteArray());
    // Only the name text in the entry changes. The folder keeps its path, so the row is still
    // addressed and found as "#5 Beta" while it shows "Gamma".
    ASSERT_TRUE(DevArchives::setTagText(record, 4, "#5 Gamma"));
    f.s.store().writeRecord(local, 35, beta, record);
    tree.updates().update(f.in + QStringLiteral("\\#5 Beta"), CArchiveTree::RereadRow, 0);
    ASSERT_TRUE(TreeFixture::idle(tree));
    EXPECT_EQ(tree.findChildItem(inbox, f.in + QStringLiteral("\\#5 Beta"))->showName(), QStringLiteral("Gamma"));
}

TEST(ArchiveTree, RemovalsChooseTheRowToSelect)
{
    // Indexes count the children before the removal. The next row is selected, or the previous one
    // if the last of three went; with two children, removing the second selects the parent. The
    // selection starts on Q1 and moves even when another row is removed: taking Q2 out of three
    // selects Q3.
    const struct
    {
        const char* name;
        int children;
        int removed;
        int selected;  // -1 the parent
    } cases[] = {
        {"second of three", 3, 1, 2},
        {"last of three", 3, 2, 1},
        {"second of two", 2, 1, -1},
        {"first of three", 3, 0, 1},
        {"only child", 1, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and profile, so neither folders nor a saved expansion
        // carry over from the case before.
        TreeFixture f;
        const QString parent = f.in + QStringLiteral("\\Projects\\2024");
        // Q1 already exists from the fixture, so three children need only Q2 and Q3. They are made
        // before the tree is, which therefore reads them without an update.
        for (int i = 1; i < c.children; ++i)
            f.folder(parent, QStringLiteral("Q%1").arg(i + 1));
        CArchiveTree& tree = f.navigator();
        tree.selectByPath(parent + QStringLiteral("\\Q1"));
        ASSERT_TRUE(TreeFixture::idle(tree));
        CArchiveTreeItem* year = tree.getItemByPath(parent);
        ASSERT_EQ(int(year->childCount()), c.children);
        // Both paths are copied before the update, because the removal ends the row and shifts the
        // indexes behind it.
        const QString removed = year->getChildAtIndex(uint32_t(c.removed))->archiveData()->archivePath();
        const QString expected =
            c.selected < 0 ? parent : year->getChildAtIndex(uint32_t(c.selected))->archiveData()->archivePath();
        // Only the tree is told; the folder stays on the server. The checks follow without a wait,
        // so the removal has to be complete when the call returns.
        tree.updates().update(removed, CArchiveTree::ArchiveRemoved, CArchiveTree::kWholeArchive);
        EXPECT_EQ(int(year->childCount()), c.children - 1);
        EXPECT_EQ(tree.getSelectedPath().compare(expected, Qt::CaseInsensitive), 0);
        EXPECT_EQ(year->isExpandable(), c.children > 1);
    }
}

TEST(ArchiveTree, AFailedServerDeleteLeavesTheTreeAsItWas)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    tree.selectByPath(f.in + QStringLiteral("\\Projects\\2024"));
    ASSERT_TRUE(TreeFixture::idle(tree));
    CArchiveTreeItem* projects = tree.getItemByPath(f.in + QStringLiteral("\\Projects"));
    CArchiveTreeItem* year = tree.getItemByPath(f.in + QStringLiteral("\\Projects\\2024"));
    ASSERT_TRUE(year);
    // The folder has a sub-folder: without "all children" the server refuses.
    std::optional<bool> answer;
    tree.updates().deleteArchive(year, false, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(projects->childCount(), 1u);
    // The refused delete must leave the row itself in place, so year is still valid here and is
    // used again for the second attempt.
    EXPECT_EQ(tree.getSelectedPath(), year->archiveData()->archivePath());
    answer.reset();
    tree.updates().deleteArchive(year, true, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    // From here on year must not be used, since its row is gone. Projects has lost its only child,
    // so it can no longer be expanded and takes over the selection.
    EXPECT_EQ(projects->childCount(), 0u);
    EXPECT_FALSE(projects->isExpandable());
    EXPECT_EQ(tree.getSelectedPath().compare(f.in + QStringLiteral("\\Projects"), Qt::CaseInsensitive), 0);
    // The folder must be gone from the server's disk too. If its path can no longer be resolved,
    // the fallback names a directory that is not expected to exist.
    EXPECT_FALSE(QDir(f.s.store().localPath(f.in + QStringLiteral("\\Projects\\2024")).value_or(QStringLiteral("/x"))).exists());
}

// The in-box shows twice: at the top and below its shortcut in the personal folders. A folder deleted
// in one place leaves the other too, as a folder created in one place shows in both.
TEST(ArchiveTree, AFolderDeletedLeavesEveryPlaceItShowsIn)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    CArchiveTreeItem* inbox = tree.getItemByFlags(NodeFlag::InBox);
    CArchiveTreeItem* personal = tree.getItemByFlags(NodeFlag::PersonalRoot);
    ASSERT_TRUE(inbox && personal);
    tree.loading().expandItem(personal);
    ASSERT_TRUE(TreeFixture::idle(tree));
    CArchiveTreeItem* inboxAgain = nullptr;
    // The second in-box row is found by its path, since looking up by flags gave the shortcut at
    // the top. Rows without archive data are skipped.
    for (const auto& c : personal->children())
        if (c->archiveData() && c->archiveData()->archivePath().compare(f.in, Qt::CaseInsensitive) == 0)
            inboxAgain = c.get();
    ASSERT_TRUE(inboxAgain);
    tree.loading().expandItem(inbox);
    tree.loading().expandItem(inboxAgain);
    ASSERT_TRUE(TreeFixture::idle(tree));
    const QStringList before{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Projects")};
    ASSERT_EQ(TreeFixture::names(inbox), before);
    ASSERT_EQ(TreeFixture::names(inboxAgain), before);

    // Index 1 is Alpha, as the name lists just checked show. After the deletion the same index
    // holds Projects, the row expected to be selected.
    CArchiveTreeItem* alpha = inbox->getChildAtIndex(1);
    tree.selectItem(alpha);
    std::optional<bool> answer;
    tree.updates().deleteArchive(alpha, false, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    const QStringList after{QStringLiteral("Zeta"), QStringLiteral("Projects")};
    EXPECT_EQ(TreeFixture::names(inbox), after);
    EXPECT_EQ(TreeFixture::names(inboxAgain), after);
    // The selection went to the next row where the user deleted it, not to the other place.
    EXPECT_EQ(tree.getSelectedItem(), inbox->getChildAtIndex(1));

    // Zeta's only sub-folder deleted, then a new one made: it shows in both places.
    const QString zeta = f.in + QStringLiteral("\\#10 Zeta");
    // Both Zeta rows were loaded while the folder had no sub-folder, and no update is sent.
    // Expanding them must still ask the server and find Old.
    f.folder(zeta, QStringLiteral("Old"));
    CArchiveTreeItem* zetas[] = {inbox->getChildAtIndex(0), inboxAgain->getChildAtIndex(0)};
    for (CArchiveTreeItem* z : zetas) {
        tree.loading().expandItem(z);
        ASSERT_TRUE(TreeFixture::idle(tree));
        ASSERT_EQ(TreeFixture::names(z), QStringList{QStringLiteral("Old")});
    }
    answer.reset();
    // The delete is asked for in the first place only, yet both rows must lose the child and their
    // expandable mark.
    tree.updates().deleteArchive(zetas[0]->getChildAtIndex(0), false, [&](bool ok) { answer = ok; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    for (CArchiveTreeItem* z : zetas) {
        EXPECT_EQ(z->childCount(), 0u);
        EXPECT_FALSE(z->isExpandable());
    }
    // The argument is evaluated first, so the folder exists before update() runs. One update by
    // path has to reach both rows, make them expandable again and expand them.
    tree.updates().update(zeta, CArchiveTree::Created, f.folder(zeta, QStringLiteral("New")));
    ASSERT_TRUE(TreeFixture::idle(tree));
    for (CArchiveTreeItem* z : zetas) {
        EXPECT_TRUE(z->isExpandable());
        EXPECT_EQ(TreeFixture::names(z), QStringList{QStringLiteral("New")});
    }
}

TEST(ArchiveTree, UnreadCountsReachTheLoadedRowsOfThePath)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    tree.updates().updateCount(f.in, 7);
    EXPECT_EQ(tree.getItemByFlags(NodeFlag::InBox)->archiveData()->unreadCount(), 7);
    // The in-box was never expanded, so there is no row for Projects. Its count must neither load
    // one nor be added to the parent's 7.
    tree.updates().updateCount(f.in + QStringLiteral("\\Projects"), 3);  // not loaded: nothing changes
    EXPECT_EQ(tree.getItemByFlags(NodeFlag::InBox)->archiveData()->unreadCount(), 7);
}

TEST(ArchiveTree, ContactsRootListsTheUsers)
{
    TreeFixture f;
    CArchiveTree& tree = f.navigator();
    CArchiveTreeItem* contacts = tree.getContactsRootItem();
    tree.loading().expandItem(contacts);
    ASSERT_TRUE(TreeFixture::idle(tree));
    // Stops on a mismatch, since the two rows are then read by index.
    ASSERT_EQ(TreeFixture::names(contacts), (QStringList{QStringLiteral("Anna Berger"), QStringLiteral("Bernd Kurz")}));
    EXPECT_EQ(contacts->getChildAtIndex(0)->getArchiveIconDesc1().index, 8u);  // logged on
    EXPECT_EQ(contacts->getChildAtIndex(1)->getArchiveIconDesc1().index, 219u);
    EXPECT_EQ(contacts->getChildAtIndex(0)->archiveData()->addFlags(), 0x201000u);
}

// The chooser starts on the in-box wherever its row stands; without one no folder is chosen.
TEST(ArchiveTree, TheChooserSelectsTheInBox)
{
    for (const bool withInBox : {true, false}) {
        SCOPED_TRACE(withInBox);
        TreeFixture f;
        if (!withInBox) {
            // The folder is removed after logon and before the chooser loads, so the session still
            // knows the in-box path while the server no longer has the folder.
            ASSERT_TRUE(QDir(f.s.store().localPath(f.in).value_or(QString())).removeRecursively());
        }
        CArchiveTree chooser;
        chooser.setSession(&f.s.account);
        chooser.loadItemsForArchiveSelection();
        ASSERT_TRUE(TreeFixture::idle(chooser));
        const auto& rows = chooser.treeModel()->rootItems();
        ASSERT_GE(rows.size(), 2u);
        // The undistributed-mail folder is missing: the in-box row comes first, the out-box second.
        EXPECT_EQ(rows.front()->showName() == T("IDS_STDUSERIN"), withInBox);
        EXPECT_EQ(chooser.getSelectedPath(), withInBox ? f.in : QString());
        // The empty path alone would not prove that nothing is selected, because a row can have an
        // empty path, as the job list does. The item pointer settles it.
        EXPECT_EQ(chooser.getSelectedItem() != nullptr, withInBox);
    }
}

TEST(ArchiveTree, PictureOfTheNavigator)
{
    TreeFixture f;
    // Loaded before the tree is created, so the layout values are there when its rows are built
    // and drawn.
    LoadLayoutInfo();
    CArchiveTree& tree = f.navigator();
    tree.resize(260, 460);
    tree.selectByPath(f.in + QStringLiteral("\\Projects\\2024"));
    tree.loading().expandItem(tree.getContactsRootItem());
    ASSERT_TRUE(TreeFixture::idle(tree));
    tree.setFocus();
    spinFor(100);
    QDir().mkpath(qorvelArtefactDir());
    // Checks only that the picture could be written, not what it shows. The directory is created
    // first because saving an image does not create it.
    EXPECT_TRUE(tree.grab().toImage().save(qorvelArtefactDir() + QStringLiteral("/archive_tree.png")));
}
