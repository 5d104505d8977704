// The shared-calendars manager against the development server: adding a calendar makes its shortcut
// entry, a calendar already listed (or the folder itself) is refused, and OK sends only the hidden
// bit of the rows whose tick changed; the main window hears of an added and a renamed shortcut.
#include "MainViewFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogSharedCalendars.h"
#include "QVAPI/remote/SendRec.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountRecords.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Base of the tests here. The constructor drops prepared dialog answers an earlier test may have
// left, and the destructor expects clearAnswers() to return false, so an answer that was prepared
// but never used fails the test instead of leaking into the next one.
struct SharedFixture : DemoSession
{
    // Path of the logged-on user's own calendar; the shortcut entries are read from this folder.
    QString cal = special(SpecialArchive::Calendar);
    SharedFixture() { ModalLoop::clearAnswers(); }
    ~SharedFixture() { EXPECT_FALSE(ModalLoop::clearAnswers()); }

    // Makes an archive under Anna's root directly in the server's store, without going through the
    // client, and returns its path. Joining root and name needs no separator because the user
    // folder's path already ends with one.
    QString folderIn(const QString& name)
    {
        const QString root = s.store().userFolder(SessionServer::kAnnaId);
        DevArchives::createArchive(s.store(), s.store().localPath(root).value_or(QString()), name);
        return root + name;
    }
    // Reads the entry of kind 35 from the server's store rather than from the account, so a test
    // sees what was really written. A missing record gives an empty byte array, nothing is copied,
    // and the returned record keeps its initial contents.
    TSendRec entry(int32_t position)
    {
        TSendRec r;
        const QByteArray bytes = s.store().readRecord(s.store().localPath(cal).value_or(QString()), 35, position).value_or(QByteArray());
        // The smaller of the two sizes is copied: a short record leaves the tail of r untouched,
        // and a longer one cannot run past its buffer.
        std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
        return r;
    }
    // Lists through the dialog's own reader, so shortcuts the demo data already holds are
    // included; callers compare with a count taken earlier.
    std::vector<SharedCalendarEntry> shortcuts() { return CDialogSharedCalendars::readShortcuts(s.account, cal); }
};

// Dialog buttons are found by object name, which is the key of their text. The result is null when
// the window has no such button.
QPushButton* buttonOf(QWidget* window, const char* key) { return window->findChild<QPushButton*>(QString::fromLatin1(key)); }

// Answers the folder chooser with the path.
void choose(const QString& path)
{
    // Nothing happens yet: the answer is queued for the next modal window, so choose() has to be
    // called before the chooser opens. The path is captured by value because the lambda runs after
    // choose() has returned.
    ModalLoop::answerNextWith([path](QWidget* window) {
        CArchiveTree* tree = window->findChild<CArchiveTree*>();
        EXPECT_NE(tree, nullptr);
        if (tree) {
            // The tree loads its folders in the background, so the selection waits until it is
            // idle, for at most 10 seconds.
            EXPECT_TRUE(waitFor([tree] { return !tree->loading().isBusy(); }, 10000));
            tree->selectByPath(path, true);
        }
        // OK is enabled some time after the selection, hence the second wait. If it stays
        // disabled, the loop is stopped with Cancel, because the chooser would otherwise stay open
        // and block the test.
        QPushButton* ok = buttonOf(window, "IDS_OK");
        EXPECT_TRUE(ok && waitFor([ok] { return ok->isEnabled(); }, 10000));
        if (ok && ok->isEnabled())
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            ModalLoop::stop(window, DialogResult::Cancel);
    });
}

}  // namespace

TEST(SharedCalendars, AddingMakesTheShortcutEntryAndADuplicateIsRefused)
{
    SharedFixture f;
    // A folder the chooser offers at its top: the in-box stands in for another user's calendar.
    const QString team = f.inbox();
    // The demo may share calendars already; only the new one counts.
    const size_t before = f.shortcuts().size();
    CDialogSharedCalendars dialog(f.s.account);
    dialog.setArchive(f.cal);
    // One call of onNavigatorUpdate, kept whole so that both the number of calls and their
    // arguments can be checked after the dialog has closed.
    struct Told
    {
        QString folder;
        int kind = 0;
        int32_t position = 0;
    };
    std::vector<Told> told;
    int refreshed = 0;
    dialog.onNavigatorUpdate = [&told](const QString& folder, int kind, int32_t position) {
        told.push_back({folder, kind, position});
    };
    dialog.onViewRefresh = [&refreshed] { ++refreshed; };
    QString refused;
    // Runs inside the manager's modal loop, so onButtonAdd() opens its dialogs nested in it. Their
    // answers are used in the order they were queued: first the chooser, then the properties.
    ModalLoop::answerNextWith([&](QWidget* window) {
        // Add: the chooser, then the name (with the CalDAV mark).
        choose(team);
        ModalLoop::answerNextWith([](QWidget* properties) {
            properties->findChild<QLineEdit*>(QStringLiteral("mEditLink"))->setText(QStringLiteral("Team"));
            properties->findChild<QCheckBox*>(QStringLiteral("mCheckCalDav"))->setChecked(true);
            QTest::mouseClick(buttonOf(properties, "IDS_OK"), Qt::LeftButton);
        });
        dialog.onButtonAdd();
        EXPECT_EQ(size_t(dialog.calendarList()->count()), before + 1);
        // The same calendar again.
        choose(team);
        // The second attempt gets a message box in place of the properties dialog. Its text is
        // copied before the loop is stopped and compared after the manager has closed.
        ModalLoop::answerNextWith([&refused](QWidget* box) {
            if (auto* text = box->findChild<CMessageTextView*>())
                refused = text->text();
            ModalLoop::stop(box, DialogResult::OK);
        });
        dialog.onButtonAdd();
        EXPECT_EQ(size_t(dialog.calendarList()->count()), before + 1);
        // The manager is left with Cancel, yet the new shortcut is expected in the store below:
        // Add writes at once and Cancel does not take it back.
        QTest::mouseClick(buttonOf(window, "IDS_CANCEL"), Qt::LeftButton);
    });
    dialog.runModal();
    const std::vector<SharedCalendarEntry> listed = f.shortcuts();
    ASSERT_EQ(listed.size(), before + 1);
    // The entry is looked up by target path, ignoring case, because the demo's own shortcuts may
    // stand before or after it.
    const auto added = std::find_if(listed.begin(), listed.end(), [&team](const SharedCalendarEntry& x) {
        return x.archivePath.compare(team, Qt::CaseInsensitive) == 0;
    });
    ASSERT_NE(added, listed.end()) << qPrintable(listed.back().archivePath + QStringLiteral(" / ") + listed.front().archivePath + QStringLiteral(" vs ") + team);
    EXPECT_EQ(added->showName, QStringLiteral("Team"));
    const TSendRec r = f.entry(added->position);
    EXPECT_TRUE(r.Options() & 0x1);
    // Masking first leaves just the CalDAV bits, so other status bits of the entry do not disturb
    // the comparison. They come from the box ticked in the properties dialog.
    EXPECT_EQ(r.Status() & CDialogSharedCalendars::kCalDav, CDialogSharedCalendars::kCalDav);
    EXPECT_EQ(refused, DialogKit::text("IDS_SHORTCUTALREADYEXISTS"));
    // The navigator heard of the new entry once, and the refused one told nobody.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].folder, f.cal);
    EXPECT_EQ(told[0].kind, 1);
    EXPECT_EQ(told[0].position, added->position);
    EXPECT_EQ(refreshed, 1);
}

TEST(SharedCalendars, RenamingWritesTheNameAndTellsTheArchiveTree)
{
    SharedFixture f;
    const QString team = f.folderIn(QStringLiteral("teamcal"));
    // The shortcut is made through the account's records before the dialog is built, so the dialog
    // finds it when it lists the calendar. A result above 0 is the number of the new entry.
    ASSERT_GT(f.s.account.records().createShortcutArchive(f.cal, -1, team, QStringLiteral("Team"), CDialogSharedCalendars::kSymbol), 0);
    CDialogSharedCalendars dialog(f.s.account);
    dialog.setArchive(f.cal);
    std::vector<QStringList> renamed;
    dialog.onShortcutRenamed = [&renamed](const QString& folder, const QString& target, const QString& name) {
        renamed.push_back({folder, target, name});
    };
    // Stays -1 if the shortcut is not found; otherwise it keeps the entry's number for reading the
    // record after the dialog has closed.
    int32_t position = -1;
    ModalLoop::answerNextWith([&](QWidget* window) {
        // The index in sharedArchives() is used as the row of the list, so this relies on both
        // having the same order.
        const auto& rows = dialog.sharedArchives();
        const auto it = std::find_if(rows.begin(), rows.end(), [&team](const SharedCalendarEntry& x) {
            return x.archivePath.compare(team, Qt::CaseInsensitive) == 0;
        });
        if (it == rows.end()) {
            ADD_FAILURE() << "the shortcut is not listed";
            // Without this stop the manager would stay open and runModal() would not return.
            ModalLoop::stop(window, DialogResult::Cancel);
            return;
        }
        position = it->position;
        // Edit works on the current row, so the row has to be set before onButtonEdit().
        dialog.calendarList()->setCurrentRow(int(it - rows.begin()));
        ModalLoop::answerNextWith([](QWidget* properties) {
            properties->findChild<QLineEdit*>(QStringLiteral("mEditLink"))->setText(QStringLiteral("Projekt"));
            QTest::mouseClick(buttonOf(properties, "IDS_OK"), Qt::LeftButton);
        });
        dialog.onButtonEdit();
        QTest::mouseClick(buttonOf(window, "IDS_CANCEL"), Qt::LeftButton);
    });
    dialog.runModal();
    ASSERT_EQ(renamed.size(), 1u);
    // The listener gets the folder holding the shortcut, the unchanged target path and the new
    // name, in this order.
    EXPECT_EQ(renamed[0], (QStringList{f.cal, team, QStringLiteral("Projekt")}));
    TSendRec r = f.entry(position);
    QString subject;
    GetSRSubjectUnicode(&r, subject);
    EXPECT_EQ(subject, QStringLiteral("Projekt"));
}

TEST(SharedCalendars, UntickingSendsOnlyTheHiddenBitOnOk)
{
    SharedFixture f;
    const QString a = f.folderIn(QStringLiteral("alpha"));
    const QString b = f.folderIn(QStringLiteral("beta"));
    const int32_t na = f.s.account.records().createShortcutArchive(f.cal, -1, a, QStringLiteral("Alpha"), 87);
    const int32_t nb = f.s.account.records().createShortcutArchive(f.cal, -1, b, QStringLiteral("Beta"), 87);
    ASSERT_GT(na, 0);
    ASSERT_GT(nb, 0);
    // Beta is kept out by 0x20: ticking clears it in memory, but only 0x800 travels.
    f.s.account.records().setSysStatus(f.cal, 35, nb, 0xFFFFFFFF, 0x20);
    // Both records are read after 0x20 has been set, so betaBefore already contains that bit and
    // the later comparisons show just what the dialog did.
    TSendRec alphaBefore = f.entry(na);
    TSendRec betaBefore = f.entry(nb);

    // Cancel comes first and must leave the store as it was; the OK pass then starts from the same
    // ticks, Alpha on and Beta off, which its answer checks again.
    for (const int result : {DialogResult::Cancel, DialogResult::OK}) {
        SCOPED_TRACE(result);
        CDialogSharedCalendars dialog(f.s.account);
        dialog.setArchive(f.cal);
        ModalLoop::answerNextWith([&](QWidget* window) {
            QListWidget* list = dialog.calendarList();
            // Rows are found by name and not by number, since the calendar may list shared
            // calendars of the demo as well.
            const QList<QListWidgetItem*> alpha = list->findItems(QStringLiteral("Alpha"), Qt::MatchExactly);
            const QList<QListWidgetItem*> beta = list->findItems(QStringLiteral("Beta"), Qt::MatchExactly);
            ASSERT_EQ(alpha.size(), 1);
            ASSERT_EQ(beta.size(), 1);
            EXPECT_EQ(alpha[0]->checkState(), Qt::Checked);
            EXPECT_EQ(beta[0]->checkState(), Qt::Unchecked);
            alpha[0]->setCheckState(Qt::Unchecked);
            beta[0]->setCheckState(Qt::Checked);
            QTest::mouseClick(buttonOf(window, result == DialogResult::OK ? "IDS_OK" : "IDS_CANCEL"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.runModal(), result);
        if (result == DialogResult::Cancel) {
            EXPECT_EQ(f.entry(na).Status(), alphaBefore.Status());
            EXPECT_EQ(f.entry(nb).Status(), betaBefore.Status());
        }
    }
    // Unticking Alpha turns a status S into S | 0x800. For Beta the 0x800 bit is clear both before
    // and after ticking, so there is no change to send and its 0x20 survives.
    EXPECT_EQ(f.entry(na).Status(), alphaBefore.Status() | 0x800);
    EXPECT_EQ(f.entry(nb).Status(), betaBefore.Status());  // 0x20 stays, 0x800 was never set
    // Nothing else of the records changed.
    TSendRec alphaAfter = f.entry(na);
    // The old status is put back into the copy, so the one expected difference drops out. The
    // comparison then covers the first 100 bytes of the record.
    alphaAfter.setStatus(alphaBefore.Status());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(alphaAfter.bytes()), 100),
              QByteArray(reinterpret_cast<const char*>(alphaBefore.bytes()), 100));
}
