// The composer's attachments dialog and its properties dialog (offscreen, against the development
// server): the drop limit, folders, moving, renaming, opening, saving and deleting attachments, and the
// send additions' list.
#include "Dialogs/ComposerDialogsFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogSendAdditions.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace composer_dialogs_fixture;

namespace {

// A file that can't be opened reads as empty. The comparisons below all expect some content, so a
// missing file fails them instead of slipping through.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names come in the order of the list's attachments, so comparing the result checks the
// sequence as well as the membership.
QStringList displayNames(CAttachmentListView* list)
{
    CAttachmentListView::Attachments rows;
    list->getAttachments(rows);
    QStringList names;
    for (const auto& a : rows) {
        QString name;
        a->getDisplayName(name);
        names << name;
    }
    return names;
}

// The next modal run: the window's message text is recorded, then it ends with the code.
void answerBox(QStringList* texts, int code)
{
    // The code is copied, but the texts are only pointed to, so the caller's list has to live
    // until the answered window has run.
    ModalLoop::answerNextWith([texts, code](QWidget* window) {
        // A window without a message box view records nothing but is still ended, so the wrong
        // kind of window shows up as a missing text and not as a hanging test.
        if (auto* view = window->findChild<CMessageBoxView*>())
            *texts << view->textView()->text();
        ModalLoop::stop(window, code);
    });
}

}  // namespace

// Each case fills a new dialog up to a given count, drops files on it and compares three things:
// whether a question came, what the drop returned and how many rows are left.
TEST(AttachmentsDialog, TheDropLimitAsksAndAddsOnlyWhatFits)
{
    struct Case
    {
        int rows;
        int dropped;
        std::optional<int> answer;  // none: no question is expected
        int expectedRows;
        bool expectedResult;
    };
    // The list holds at most 255 rows, and the question comes as soon as the sum reaches that
    // number: 254 + 1 = 255 asks, 253 + 1 = 254 does not. With 250 + 10 only five places are free,
    // so OK ends at 255 and Cancel stays at 250.
    const Case cases[] = {
        {254, 1, DialogResult::OK, 255, true},     // the question comes; OK adds the file
        {255, 1, DialogResult::OK, 255, true},     // nothing fits
        {250, 10, DialogResult::OK, 255, true},    // the first five
        {250, 10, DialogResult::Cancel, 250, false},
        {3, 2, std::nullopt, 5, true},
        {253, 1, std::nullopt, 254, true},
    };
    AttachmentsSetup f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.dropped << " dropped");
        CDialogAttachments dialog(f.s.account);
        dialog.setAttachments(f.listOf(c.rows));
        // The expected counts build on this starting number, so a wrong start ends the test here.
        ASSERT_EQ(int(dialog.attachmentList()->count()), c.rows);
        QStringList dropped;
        for (int i = 0; i < c.dropped; ++i)
            dropped << f.file(QStringLiteral("drop%1.txt").arg(i));
        QStringList asked;
        // An answer is queued even where no question is expected. An unexpected question is then
        // ended and noticed below, where otherwise it would wait for a user.
        answerBox(&asked, c.answer.value_or(DialogResult::OK));
        EXPECT_EQ(dialog.onAttachmentsDrop(dropped), c.expectedResult);
        // The return value tells whether the queued answer was still there. True therefore means
        // that no question was asked, and clearing also keeps the answer from reaching the next
        // case.
        const bool unanswered = ModalLoop::clearAnswers();
        EXPECT_EQ(!unanswered, c.answer.has_value());
        if (c.answer) {
            // The comparison is with a list of exactly one text, so a question asked twice would
            // fail as well as one with the wrong wording.
            EXPECT_EQ(asked, QStringList{messageBoxText(QStringLiteral("IDS_TO_MANY_ATTACHMENTS"), {})});
        }
        EXPECT_EQ(int(dialog.attachmentList()->count()), c.expectedRows);
    }
}

// Folders and files are dropped in turn, so the test shows that a refused folder neither stops the
// files after it nor causes a message of its own.
TEST(AttachmentsDialog, FoldersAreRefusedWithOneMessageNamingTheFirst)
{
    AttachmentsSetup f;
    QDir(f.files.path()).mkpath(QStringLiteral("first"));
    QDir(f.files.path()).mkpath(QStringLiteral("second"));
    QDir(f.files.path()).mkpath(QStringLiteral("third"));
    const QString folder = f.files.path() + QLatin1Char('/');
    CDialogAttachments dialog(f.s.account);
    QStringList told;
    // Two answers are queued although one message is expected. A second message would use up the
    // second answer and add its text, and both checks below would fail.
    answerBox(&told, DialogResult::OK);
    answerBox(&told, DialogResult::OK);
    // The drop counts as successful because two of the five paths are files, even though the other
    // three are refused.
    EXPECT_TRUE(dialog.onAttachmentsDrop({folder + QStringLiteral("first"), f.file(QStringLiteral("one.txt")),
                                          folder + QStringLiteral("second"), f.file(QStringLiteral("two.txt")),
                                          folder + QStringLiteral("third")}));
    EXPECT_TRUE(ModalLoop::clearAnswers());  // the second answer was never asked for
    EXPECT_EQ(told, QStringList{messageBoxText(QStringLiteral("IDS_NO_FOLDER_ATTACHMENT"), QStringLiteral("first"))});
    EXPECT_EQ(displayNames(dialog.attachmentList()), (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
}

TEST(AttachmentsDialog, MovingWrapsAroundTheEndsAndNeedsASelection)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    dialog.onAttachmentsDrop({f.file(QStringLiteral("a")), f.file(QStringLiteral("b")), f.file(QStringLiteral("c"))});
    CAttachmentListView* list = dialog.attachmentList();
    // Dropping may leave rows selected, so the selection is cleared explicitly before the refusal
    // is checked.
    list->clearSelection();
    EXPECT_FALSE(dialog.onAttachmentsMoveUp());

    selectOnlyRow(list, 0);
    // The first row has nothing above it, so moving up takes it to the end: a, b, c becomes b, c,
    // a.
    EXPECT_TRUE(dialog.onAttachmentsMoveUp());
    EXPECT_EQ(displayNames(list), (QStringList{"b", "c", "a"}));
    // The selection follows the moved row from index 0 to index 2. The next move relies on this,
    // as it acts on "a" without selecting it again.
    EXPECT_EQ(list->selectedRowIndexes(), CBaseTableView::IndexSet{2});
    // The same wrap in the other direction: "a" goes from the last place back to the first, which
    // restores the initial order.
    EXPECT_TRUE(dialog.onAttachmentsMoveDown());
    EXPECT_EQ(displayNames(list), (QStringList{"a", "b", "c"}));
    // A row in the middle only changes places with its neighbour: "b" at index 1 goes below "c".
    selectOnlyRow(list, 1);
    EXPECT_TRUE(dialog.onAttachmentsMoveDown());
    EXPECT_EQ(displayNames(list), (QStringList{"a", "c", "b"}));
}

// The properties dialog is opened from the toolbar and filled in by the queued answer. Afterwards
// both the attachment and its row in the list are compared, since confirming has to reach the two
// of them.
TEST(AttachmentsDialog, PropertiesRenameOnlyWhenTheNameChanged)
{
    struct Case
    {
        QString name;
        QString comment;
        int button;
        QString newFileName;  // what the attachment stores as its new name
        QString description;
    };
    // Confirming the unchanged name stores no new name but still takes the comment. Confirming
    // another name stores both. Cancel drops both, so the comment stays "old" although the same
    // texts were typed.
    const Case cases[] = {
        {QStringLiteral("report.txt"), QStringLiteral("For Bernd"), DialogResult::OK, QString(), QStringLiteral("For Bernd")},
        {QStringLiteral("summary.txt"), QStringLiteral("For Bernd"), DialogResult::OK, QStringLiteral("summary.txt"),
         QStringLiteral("For Bernd")},
        {QStringLiteral("summary.txt"), QStringLiteral("For Bernd"), DialogResult::Cancel, QString(), QStringLiteral("old")},
    };
    AttachmentsSetup f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.button));
        CDialogAttachments dialog(f.s.account);
        dialog.onAttachmentsDrop({f.file(QStringLiteral("report.txt"))});
        // These entries are read again after the dialog has closed. That works because they point
        // to the attachments the dialog edits.
        CAttachmentListView::Attachments rows;
        dialog.attachmentList()->getAttachments(rows);
        ASSERT_EQ(rows.size(), 1u);
        rows[0]->setDescription(QStringLiteral("old"));
        // The description was set behind the list's back, so the list is told to take it over
        // before the dialog opens.
        dialog.attachmentList()->updateAttachments(rows);
        selectOnlyRow(dialog.attachmentList(), 0);
        QString shownName, shownComment, title;
        // The answer has to be queued before the toolbar click, because the click runs the dialog
        // and comes back only when it has ended. For the same reason the locals can be captured by
        // reference.
        ModalLoop::answerNextWith([&](QWidget* window) {
            title = window->windowTitle();
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("mFileEdit"));
            auto* comment = window->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"));
            // What the dialog showed is kept before the fields are overwritten, so the initial
            // values can be checked after it has closed.
            shownName = name->text();
            shownComment = comment->text();
            name->setText(c.name);
            comment->setText(c.comment);
            QTest::mouseClick(window->findChild<QPushButton*>(c.button == DialogResult::OK ? QStringLiteral("IDS_OK")
                                                                                            : QStringLiteral("IDS_CANCEL")),
                              Qt::LeftButton);
        });
        clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_PROPERTIES"));
        EXPECT_EQ(title, DialogKit::text("IDD_EIGENSCHAFTEN_DLG"));
        EXPECT_EQ(shownName, QStringLiteral("report.txt"));
        EXPECT_EQ(shownComment, QStringLiteral("old"));
        EXPECT_EQ(rows[0]->strNewFileName(), c.newFileName);
        EXPECT_EQ(rows[0]->strDescription(), c.description);
        // The row carries its own description text, so a changed attachment alone would not prove
        // that the list was refreshed.
        EXPECT_EQ(dialog.attachmentList()->rowAt(0)->strDesc(), c.description);
    }
}

TEST(AttachmentsDialog, AnOpenedAttachmentIsAPrivateCopyUnderAPlainName)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    const QString source = f.file(QStringLiteral("notes.txt"), "the notes");
    dialog.onAttachmentsDrop({source});
    CAttachmentListView::Attachments rows;
    dialog.attachmentList()->getAttachments(rows);
    ASSERT_EQ(rows.size(), 1u);
    // A name that tries to leave the folder.
    rows[0]->changeFileName(QStringLiteral("../escape.txt"));
    QStringList opened;
    QList<bool> editor;
    // The function that hands files to the desktop is replaced, so no program starts. It reports
    // success and notes the path and whether an editor was asked for.
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool withEditor) {
        opened << path;
        editor << withEditor;
        return true;
    };
    dialog.attachmentList()->clearSelection();
    // Without a selection the command returns false and never reaches the replaced function, which
    // the empty list confirms.
    EXPECT_FALSE(dialog.onAttachmentsExecute());
    EXPECT_TRUE(opened.isEmpty());

    selectOnlyRow(dialog.attachmentList(), 0);
    clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_FLASH"));
    clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_NOTEPAD"));
    // The checks after this go through both paths, so they mean something only if each button
    // opened exactly one file.
    ASSERT_EQ(opened.size(), 2);
    // The two buttons differ only in the editor flag: the first click passes false, the second
    // true.
    EXPECT_EQ(editor, (QList<bool>{false, true}));
    for (const QString& path : opened) {
        // Canonical paths resolve links, so a mere link to the source would count as the same file
        // and fail here.
        EXPECT_NE(QFileInfo(path).canonicalFilePath(), QFileInfo(source).canonicalFilePath());
        EXPECT_FALSE(path.contains(QStringLiteral("..")));
        EXPECT_EQ(readAll(path), QByteArray("the notes"));
        // The folder around the copy is checked, not only the file: the group and other users may
        // not read, write or enter it.
        const QFileInfo folder(QFileInfo(path).path());
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                          QFile::ExeGroup | QFile::ExeOther),
                  0);
    }
}

// A file that can run is not handed to the desktop from the toolbar's Execute or Editor buttons
// without a question; Return saves it where the user chooses, No opens it anyway.
TEST(AttachmentsDialog, AnAttachmentThatCanRunIsSavedByDefaultInsteadOfOpened)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Start\nExec=sh -c 'touch /tmp/ran'\n";
    dialog.onAttachmentsDrop({f.file(QStringLiteral("start.desktop"), entry)});
    QStringList started;
    // The editor flag is ignored here, because both buttons have to ask the same question before
    // anything is opened.
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        started << path;
        return true;
    };
    QTemporaryDir target;
    QString chosen;
    // The replaced save panel puts "kept-" before the suggested name. The expected path
    // kept-start.desktop thus proves that the plain file name was suggested and that the returned
    // path was used.
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        chosen = target.filePath(QStringLiteral("kept-") + name);
        return chosen;
    };
    selectOnlyRow(dialog.attachmentList(), 0);
    for (const char* button : {"DLG_ATTACHMENTS_FLASH", "DLG_ATTACHMENTS_NOTEPAD"}) {
        // Clearing the path each time keeps the result of the first button from satisfying the
        // checks of the second.
        chosen.clear();
        QString question;
        ModalLoop::answerNextWith([&](QWidget* window) {
            if (auto* box = window->findChild<CMessageBoxView*>())
                question = box->textView()->text();
            // Return is pressed on the window itself and no button is named, so the test depends
            // on which button is the default one.
            QTest::keyClick(window, Qt::Key_Return);
        });
        clickToolbarItem(dialog.window(), QString::fromLatin1(button));
        EXPECT_TRUE(question.contains(QStringLiteral("start.desktop"))) << button;
        EXPECT_TRUE(started.isEmpty()) << button;
        EXPECT_EQ(chosen, target.filePath(QStringLiteral("kept-start.desktop")));
        EXPECT_EQ(readAll(chosen), entry) << button;
    }
    chosen.clear();
    // This time the question is answered No. The file is opened once with its content unchanged,
    // and the empty path shows that the save panel was not used.
    ModalLoop::answerNext(DialogResult::No);
    clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_FLASH"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(readAll(started.front()), entry);
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(AttachmentsDialog, SavingWritesTheChosenPathOrTheNamesInTheChosenFolder)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    dialog.onAttachmentsDrop({f.file(QStringLiteral("one.txt"), "1"), f.file(QStringLiteral("two.txt"), "2")});
    CAttachmentListView::Attachments rows;
    dialog.attachmentList()->getAttachments(rows);
    ASSERT_EQ(rows.size(), 2u);
    // The second name points to the parent folder. Joined to the chosen folder as it stands, it
    // would end up one level above it, in the outer target folder.
    rows[1]->changeFileName(QStringLiteral("../two.txt"));
    QTemporaryDir target;
    const QString inner = target.path() + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    QString suggested;
    // With several attachments only the folder of the returned path counts. The last part,
    // "typed", is not used as a file name.
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return inner + QStringLiteral("/typed");
    };
    dialog.onAttachmentsSave(rows);
    // Several names are suggested together, each in quotation marks, and the changed name appears
    // without its "../".
    EXPECT_EQ(suggested, QStringLiteral("\"one.txt\" \"two.txt\""));
    EXPECT_EQ(readAll(inner + QStringLiteral("/one.txt")), QByteArray("1"));
    EXPECT_EQ(readAll(inner + QStringLiteral("/two.txt")), QByteArray("2"));
    // The outer folder has to stay empty of two.txt, for that is where "../two.txt" would lead
    // from the inner one.
    EXPECT_FALSE(QFileInfo::exists(target.path() + QStringLiteral("/two.txt")));
    QString last;
    GetProfileString("Settings", "LastAttachmentDir", QString(), last);
    // The folder of the last save is remembered in the profile. The last part of this test relies
    // on it as the panel's starting folder.
    EXPECT_EQ(last, inner);

    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return inner + QStringLiteral("/chosen.bin");
    };
    // With a single attachment the returned path is taken as a whole, so one.txt is written under
    // the name chosen.bin.
    dialog.onAttachmentsSave({rows[0]});
    EXPECT_EQ(suggested, QStringLiteral("one.txt"));
    EXPECT_EQ(readAll(inner + QStringLiteral("/chosen.bin")), QByteArray("1"));

    // A name without a folder goes into the folder the panel showed, not the working folder.
    QString shown;
    CDialogAttachments::desktop().savePath = [&](const QString& start, const QString&) {
        shown = start;
        return QStringLiteral("bare.bin");
    };
    dialog.onAttachmentsSave({rows[1]});
    EXPECT_EQ(shown, inner);
    EXPECT_EQ(readAll(inner + QStringLiteral("/bare.bin")), QByteArray("2"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("bare.bin"))));
    GetProfileString("Settings", "LastAttachmentDir", QString(), last);
    // A name without a folder must not replace the remembered folder with an empty one.
    EXPECT_EQ(last, inner);
}

TEST(AttachmentsDialog, DeletingAsksFirstAndNoKeepsTheRows)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    dialog.onAttachmentsDrop({f.file(QStringLiteral("a")), f.file(QStringLiteral("b")), f.file(QStringLiteral("c"))});
    selectOnlyRow(dialog.attachmentList(), 1);
    QStringList asked;
    // No, and a question ended unanswered (the program ends), keep them.
    for (const int answer : {int(DialogResult::No), ModalLoop::kAborted}) {
        answerBox(&asked, answer);
        // The result is true even when nothing is deleted. It tells that there was a selection to
        // ask about, not that rows were removed.
        EXPECT_TRUE(dialog.onAttachmentsDeleteFromToolbar());
        EXPECT_EQ(displayNames(dialog.attachmentList()), (QStringList{"a", "b", "c"}));
    }
    answerBox(&asked, DialogResult::OK);
    EXPECT_TRUE(dialog.onAttachmentsDeleteFromToolbar());
    EXPECT_EQ(displayNames(dialog.attachmentList()), (QStringList{"a", "c"}));
    // The question came once for each of the three calls, so an earlier No is not remembered.
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.front(), messageBoxText(QStringLiteral("IDS_ATTQUESTIONDELETE2"), 1LL));
    dialog.attachmentList()->clearSelection();
    // No answer is queued for this call, as without a selection it returns false before any
    // question.
    EXPECT_FALSE(dialog.onAttachmentsDeleteFromToolbar());
}

TEST(AttachmentsDialog, TheSendAdditionsKeepWhatWasConfirmedAndCancelKeepsIt)
{
    AttachmentsSetup f;
    CDialogSendAdditions additions(f.s.account);
    const QString one = f.file(QStringLiteral("one.txt"));
    const QString two = f.file(QStringLiteral("two.txt"));
    QString title;
    // The answer plays the user inside the attachments dialog. That dialog is created by the
    // additions, so the test reaches it through the list's delegate.
    ModalLoop::answerNextWith([&](QWidget* window) {
        title = window->windowTitle();
        auto* dialogList = window->findChild<CAttachmentListView*>();
        auto* owner = dynamic_cast<CDialogAttachments*>(dialogList->messageEditDelegate());
        ASSERT_NE(owner, nullptr);
        owner->onAttachmentsDrop({one, two});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    clickToolbarItem(additions.window(), QStringLiteral("DLG_SENDADDITIONS_FILE_ATTACH"));
    EXPECT_EQ(title, DialogKit::text("IDD_ATTACHMENTS"));
    ASSERT_NE(additions.copyAttachments(), nullptr);
    // The count is read from the additions after the dialog has closed, so it shows what OK handed
    // back.
    EXPECT_EQ(additions.copyAttachments()->getCount(), 2);

    // Reopened it shows both; a change cancelled leaves the list as it was.
    QStringList shown;
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* dialogList = window->findChild<CAttachmentListView*>();
        shown = displayNames(dialogList);
        // The first row is deleted in the open dialog only. The count of 2 after Cancel shows that
        // the dialog worked on a list of its own.
        dialogList->deleteAttachments({dialogList->rowAt(0)->objectValue()});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
    });
    additions.openAttachmentDialog(nullptr);
    EXPECT_EQ(shown, (QStringList{"one.txt", "two.txt"}));
    EXPECT_EQ(additions.copyAttachments()->getCount(), 2);
}
