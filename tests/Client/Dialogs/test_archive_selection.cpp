// The folder chooser against the development server: what it shows when it opens, the start folder,
// OK only with a chosen folder, and the check of the right to create entries.
#include "AccountFixture.h"
#include "MainViewFixture.h"
#include "Common/Appearance.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/CustomControls/CustomWindows.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

struct ChooserFixture : DemoSession
{
    QString inboxName;
    ChooserFixture()
    {
        inboxName = StringCustom::newWithResourceKey(QStringLiteral("IDS_STDUSERIN"));
        // The program's colours, as at its start.
        LoadLayoutInfo();
        // The common in-box heads the chooser's list; the user's in-box follows it.
        const QString root = special(SpecialArchive::ArchiveRoot);
        DevArchives::createArchive(s.store(), s.store().localPath(root).value_or(QString()), QStringLiteral("common"));
        ModalLoop::clearAnswers();
    }
    ~ChooserFixture() { EXPECT_FALSE(ModalLoop::clearAnswers()); }
    // Runs the dialog; `check` sees it once its tree is idle and a folder is chosen, and ends it.
    int run(CDialogArchiveSelection& d, const std::function<void(CDialogArchiveSelection&)>& check)
    {
        ModalLoop::answerNextWith([&](QWidget*) {
            EXPECT_TRUE(waitFor([&] { return !d.archiveTree()->loading().isBusy() && !d.getSelectedPath().isEmpty(); }, 10000));
            QTest::qWait(20);
            check(d);
        });
        return d.runModal();
    }
    static QAbstractButton* ok(CDialogArchiveSelection& d) { return d.getButton(DialogFlag::OK); }
};

}  // namespace

TEST(ArchiveSelection, OpensOnTheInBoxAndReturnsTheChosenPath)
{
    ChooserFixture f;
    CDialogArchiveSelection d(&f.s.account);
    const int result = f.run(d, [&](CDialogArchiveSelection& dialog) {
        EXPECT_EQ(dialog.getSelectedPath().compare(f.inbox(), Qt::CaseInsensitive), 0);
        EXPECT_EQ(dialog.label()->text(), f.inboxName);
        EXPECT_TRUE(ChooserFixture::ok(dialog)->isEnabled());
        EXPECT_EQ(dialog.window()->windowTitle(), StringCustom::newWithResourceKey(QStringLiteral("IDD_DLG_ARCSEL")));
        saveArtefact(*dialog.window(), QStringLiteral("archive_chooser.png"));
        // A click below the rows: no folder, and OK cannot answer success without one.
        CArchiveTree* tree = dialog.archiveTree();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(5, tree->viewport()->height() - 2));
        EXPECT_TRUE(dialog.getSelectedPath().isEmpty());
        EXPECT_FALSE(ChooserFixture::ok(dialog)->isEnabled());
        EXPECT_FALSE(dialog.onButtonOk());
        tree->selectByPath(f.inbox(), true);
        EXPECT_TRUE(waitFor([&] { return ChooserFixture::ok(dialog)->isEnabled(); }));
        QTest::mouseClick(ChooserFixture::ok(dialog), Qt::LeftButton);
    });
    EXPECT_EQ(result, DialogResult::OK);
    EXPECT_EQ(d.getSelectedPath().compare(f.inbox(), Qt::CaseInsensitive), 0);
}

TEST(ArchiveSelection, AStartFolderBelowTheInBoxIsExpandedAndChosen)
{
    ChooserFixture f;
    const QString inbox = f.inbox();
    DevArchives::createArchive(f.s.store(), f.s.store().localPath(inbox).value_or(QString()), QStringLiteral("Receipts"));
    const QString folder = inbox + QStringLiteral("\\Receipts");
    CDialogArchiveSelection d(&f.s.account);
    d.setStartupArchive(folder);
    d.setStartupArchive(QString());
    const int result = f.run(d, [&](CDialogArchiveSelection& dialog) {
        EXPECT_TRUE(waitFor([&] { return dialog.getSelectedPath().compare(folder, Qt::CaseInsensitive) == 0; }, 10000))
            << qPrintable(dialog.getSelectedPath());
        EXPECT_EQ(dialog.label()->text(), f.inboxName + QStringLiteral("/Receipts"));
        dialog.cancel();
    });
    EXPECT_EQ(result, DialogResult::Cancel);
}

TEST(ArchiveSelection, TheCreateCheckKeepsTheDialogOpenWithoutTheRight)
{
    ChooserFixture f;
    // A folder among the users' folders that is not the user's own: the server grants no rights there.
    const QString foreign = f.s.makeForeignFolder(f.special(SpecialArchive::ArchiveRoot), QStringLiteral("guests"));
    CDialogArchiveSelection d(&f.s.account);
    d.setShouldCheckCreate(true);
    d.setStartupArchive(foreign);
    const int result = f.run(d, [&](CDialogArchiveSelection& dialog) {
        ASSERT_TRUE(waitFor([&] { return dialog.getSelectedPath().compare(foreign, Qt::CaseInsensitive) == 0; }, 10000))
            << qPrintable(dialog.getSelectedPath());
        bool told = false;
        ModalLoop::answerNextWith([&told](QWidget* box) {  // the rights message
            told = true;
            ModalLoop::stop(box, DialogResult::OK);
        });
        // The right is asked for on a worker: the dialog stays responsive meanwhile.
        EXPECT_FALSE(dialog.onButtonOk());
        EXPECT_TRUE(waitFor([&] { return told && ChooserFixture::ok(dialog)->isEnabled(); }));
        EXPECT_TRUE(ModalLoop::isRunning(dialog.window()));
        EXPECT_EQ(dialog.getSelectedPath().compare(foreign, Qt::CaseInsensitive), 0);
        // The user's own in-box grants it.
        dialog.archiveTree()->selectByPath(f.inbox(), true);
        EXPECT_TRUE(waitFor([&] { return dialog.getSelectedPath().compare(f.inbox(), Qt::CaseInsensitive) == 0; }));
        // Granted, OK goes on by itself and ends the run once the answer is there.
        EXPECT_FALSE(dialog.onButtonOk());
    });
    EXPECT_EQ(result, DialogResult::OK);
}
