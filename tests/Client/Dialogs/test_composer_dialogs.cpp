// The composer's dialogs (offscreen, against the development server where they read it): the
// attachments dialog and its properties dialog, the text-module dialog and the e-form chooser, and
// the commands of the send additions, the settings dialog and the reading pane that open them.
#include "Client/ApplicationCommands.h"
#include "AccountFixture.h"
#include "ShellDialogFixture.h"
#include "Settle.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAttachments.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Dialogs/DialogSendAdditions.h"
#include "Client/Dialogs/DialogSettings.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/Dialogs/UserInitials.h"
#include "Client/MainViewWindows.h"
#include "Common/Appearance.h"
#include "Common/PlainText.h"
#include "DevServer/DemoData.h"
#include "DevServer/MailFixture.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString resText(const char* key)
{
    return ResourceTable::lookup(QString::fromLatin1(key));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clicks the toolbar button of the identifier in the window.
void clickToolbarItem(CWindow* window, const QString& identifier)
{
    auto* item = qobject_cast<CToolbarItem*>(window->toolbarItem(identifier, false));
    ASSERT_NE(item, nullptr) << identifier.toStdString();
    auto* button = qobject_cast<QAbstractButton*>(item->view());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << identifier.toStdString();
    button->click();
}

void selectOnlyRow(CBaseTableView* list, int row)
{
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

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

// Anna logged on; local files to attach in a folder of their own.
struct AttachmentsSetup
{
    ProfileHome home;
    SessionServer s;
    QTemporaryDir files;

    AttachmentsSetup()
    {
        LoadLayoutInfo();
        EXPECT_TRUE(s.logon());
    }
    ~AttachmentsSetup()
    {
        ModalLoop::clearAnswers();
        CDialogAttachments::desktop() = {};
    }
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = files.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    // A list of `count` attachments of one file.
    std::shared_ptr<CApiAttachments> listOf(int count, const QString& name = QStringLiteral("a.txt"))
    {
        auto list = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), s.account.getApiAccount());
        const QString path = file(name);
        for (int i = 0; i < count; ++i)
            list->newAddWithPath(path, QString());
        return list;
    }
};

// The next modal run: the window's message text is recorded, then it ends with the code.
void answerBox(QStringList* texts, int code)
{
    ModalLoop::answerNextWith([texts, code](QWidget* window) {
        if (auto* view = window->findChild<CMessageBoxView*>())
            *texts << view->textView()->text();
        ModalLoop::stop(window, code);
    });
}

}  // namespace

// ---- attachments dialog -------------------------------------------------------------------------------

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
        ASSERT_EQ(int(dialog.attachmentList()->count()), c.rows);
        QStringList dropped;
        for (int i = 0; i < c.dropped; ++i)
            dropped << f.file(QStringLiteral("drop%1.txt").arg(i));
        QStringList asked;
        answerBox(&asked, c.answer.value_or(DialogResult::OK));
        EXPECT_EQ(dialog.onAttachmentsDrop(dropped), c.expectedResult);
        const bool unanswered = ModalLoop::clearAnswers();
        EXPECT_EQ(!unanswered, c.answer.has_value());
        if (c.answer)
            EXPECT_EQ(asked, QStringList{messageBoxText(QStringLiteral("IDS_TO_MANY_ATTACHMENTS"), {})});
        EXPECT_EQ(int(dialog.attachmentList()->count()), c.expectedRows);
    }
}

TEST(AttachmentsDialog, FoldersAreRefusedWithOneMessageNamingTheFirst)
{
    AttachmentsSetup f;
    QDir(f.files.path()).mkpath(QStringLiteral("first"));
    QDir(f.files.path()).mkpath(QStringLiteral("second"));
    QDir(f.files.path()).mkpath(QStringLiteral("third"));
    const QString folder = f.files.path() + QLatin1Char('/');
    CDialogAttachments dialog(f.s.account);
    QStringList told;
    answerBox(&told, DialogResult::OK);
    answerBox(&told, DialogResult::OK);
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
    list->clearSelection();
    EXPECT_FALSE(dialog.onAttachmentsMoveUp());

    selectOnlyRow(list, 0);
    EXPECT_TRUE(dialog.onAttachmentsMoveUp());
    EXPECT_EQ(displayNames(list), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(list->selectedRowIndexes(), CBaseTableView::IndexSet{2});
    EXPECT_TRUE(dialog.onAttachmentsMoveDown());
    EXPECT_EQ(displayNames(list), (QStringList{"a", "b", "c"}));
    selectOnlyRow(list, 1);
    EXPECT_TRUE(dialog.onAttachmentsMoveDown());
    EXPECT_EQ(displayNames(list), (QStringList{"a", "c", "b"}));
}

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
        CAttachmentListView::Attachments rows;
        dialog.attachmentList()->getAttachments(rows);
        ASSERT_EQ(rows.size(), 1u);
        rows[0]->setDescription(QStringLiteral("old"));
        dialog.attachmentList()->updateAttachments(rows);
        selectOnlyRow(dialog.attachmentList(), 0);
        QString shownName, shownComment, title;
        ModalLoop::answerNextWith([&](QWidget* window) {
            title = window->windowTitle();
            auto* name = window->findChild<QLineEdit*>(QStringLiteral("mFileEdit"));
            auto* comment = window->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"));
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
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool withEditor) {
        opened << path;
        editor << withEditor;
        return true;
    };
    dialog.attachmentList()->clearSelection();
    EXPECT_FALSE(dialog.onAttachmentsExecute());
    EXPECT_TRUE(opened.isEmpty());

    selectOnlyRow(dialog.attachmentList(), 0);
    clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_FLASH"));
    clickToolbarItem(dialog.window(), QStringLiteral("DLG_ATTACHMENTS_NOTEPAD"));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(editor, (QList<bool>{false, true}));
    for (const QString& path : opened) {
        EXPECT_NE(QFileInfo(path).canonicalFilePath(), QFileInfo(source).canonicalFilePath());
        EXPECT_FALSE(path.contains(QStringLiteral("..")));
        EXPECT_EQ(readAll(path), QByteArray("the notes"));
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
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        started << path;
        return true;
    };
    QTemporaryDir target;
    QString chosen;
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        chosen = target.filePath(QStringLiteral("kept-") + name);
        return chosen;
    };
    selectOnlyRow(dialog.attachmentList(), 0);
    for (const char* button : {"DLG_ATTACHMENTS_FLASH", "DLG_ATTACHMENTS_NOTEPAD"}) {
        chosen.clear();
        QString question;
        ModalLoop::answerNextWith([&](QWidget* window) {
            if (auto* box = window->findChild<CMessageBoxView*>())
                question = box->textView()->text();
            QTest::keyClick(window, Qt::Key_Return);
        });
        clickToolbarItem(dialog.window(), QString::fromLatin1(button));
        EXPECT_TRUE(question.contains(QStringLiteral("start.desktop"))) << button;
        EXPECT_TRUE(started.isEmpty()) << button;
        EXPECT_EQ(chosen, target.filePath(QStringLiteral("kept-start.desktop")));
        EXPECT_EQ(readAll(chosen), entry) << button;
    }
    chosen.clear();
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
    rows[1]->changeFileName(QStringLiteral("../two.txt"));
    QTemporaryDir target;
    const QString inner = target.path() + QStringLiteral("/inner");
    ASSERT_TRUE(QDir().mkpath(inner));
    QString suggested;
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return inner + QStringLiteral("/typed");
    };
    dialog.onAttachmentsSave(rows);
    EXPECT_EQ(suggested, QStringLiteral("\"one.txt\" \"two.txt\""));
    EXPECT_EQ(readAll(inner + QStringLiteral("/one.txt")), QByteArray("1"));
    EXPECT_EQ(readAll(inner + QStringLiteral("/two.txt")), QByteArray("2"));
    EXPECT_FALSE(QFileInfo::exists(target.path() + QStringLiteral("/two.txt")));
    QString last;
    GetProfileString("Settings", "LastAttachmentDir", QString(), last);
    EXPECT_EQ(last, inner);

    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return inner + QStringLiteral("/chosen.bin");
    };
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
    EXPECT_EQ(last, inner);
}

TEST(AttachmentsDialog, DeletingAsksFirstAndNoKeepsTheRows)
{
    AttachmentsSetup f;
    CDialogAttachments dialog(f.s.account);
    dialog.onAttachmentsDrop({f.file(QStringLiteral("a")), f.file(QStringLiteral("b")), f.file(QStringLiteral("c"))});
    selectOnlyRow(dialog.attachmentList(), 1);
    QStringList asked;
    answerBox(&asked, DialogResult::No);
    EXPECT_TRUE(dialog.onAttachmentsDeleteFromToolbar());
    EXPECT_EQ(displayNames(dialog.attachmentList()), (QStringList{"a", "b", "c"}));
    answerBox(&asked, DialogResult::OK);
    EXPECT_TRUE(dialog.onAttachmentsDeleteFromToolbar());
    EXPECT_EQ(displayNames(dialog.attachmentList()), (QStringList{"a", "c"}));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.front(), messageBoxText(QStringLiteral("IDS_ATTQUESTIONDELETE2"), 1LL));
    dialog.attachmentList()->clearSelection();
    EXPECT_FALSE(dialog.onAttachmentsDeleteFromToolbar());
}

TEST(AttachmentsDialog, TheSendAdditionsKeepWhatWasConfirmedAndCancelKeepsIt)
{
    AttachmentsSetup f;
    CDialogSendAdditions additions(f.s.account);
    const QString one = f.file(QStringLiteral("one.txt"));
    const QString two = f.file(QStringLiteral("two.txt"));
    QString title;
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
    EXPECT_EQ(additions.copyAttachments()->getCount(), 2);

    // Reopened it shows both; a change cancelled leaves the list as it was.
    QStringList shown;
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* dialogList = window->findChild<CAttachmentListView*>();
        shown = displayNames(dialogList);
        dialogList->deleteAttachments({dialogList->rowAt(0)->objectValue()});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
    });
    additions.openAttachmentDialog(nullptr);
    EXPECT_EQ(shown, (QStringList{"one.txt", "two.txt"}));
    EXPECT_EQ(additions.copyAttachments()->getCount(), 2);
}

// ---- text modules ---------------------------------------------------------------------------------------

namespace {

// Anna on a server with the demo's text modules and forms.
struct DemoServer
{
    ProfileHome home;
    SessionServer s;

    DemoServer()
    {
        LoadLayoutInfo();
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
    }
    ~DemoServer()
    {
        ModalLoop::clearAnswers();
        textModuleChooser() = nullptr;
    }
};

QStringList moduleSubjects(CTextModuleList* list)
{
    QStringList subjects;
    for (uint32_t row = 0; row < list->itemCount(); ++row)
        subjects << list->moduleAt(int(row))->subject();
    return subjects;
}

int rowOfModule(CTextModuleList* list, const QString& subject)
{
    return int(moduleSubjects(list).indexOf(subject));
}

// The next text-module dialog: `act` runs once its list shows modules.
void answerTextModules(std::function<void(CWindow*, CTextModuleList*)> act)
{
    ModalLoop::answerNextWith([act](QWidget* shown) {
        auto* window = qobject_cast<CWindow*>(shown);
        ASSERT_NE(window, nullptr);
        auto* list = window->findChild<CTextModuleList*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(waitFor([&] { return list->itemCount() > 0; }, 10000));
        act(window, list);
    });
}

bool isChecked(CWindow* window, const QString& identifier)
{
    auto* item = qobject_cast<CToolbarItem*>(window->toolbarItem(identifier, false));
    auto* button = item ? qobject_cast<QAbstractButton*>(item->view()) : nullptr;
    return button && button->isChecked();
}

}  // namespace

TEST(TextModuleDialog, ListsTheArchivesAndRemembersTheKindOnlyWhenApplied)
{
    DemoServer f;
    QStringList global, personal;
    bool globalOn = false;
    // Personal shown and applied: remembered.
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        global = moduleSubjects(list);
        globalOn = isChecked(window, QStringLiteral("DLG_TEXTMODULE_GLOBAL"));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_PERSONAL"));
        EXPECT_TRUE(waitFor([&] { return rowOfModule(list, QStringLiteral("My signature")) >= 0; }, 10000));
        personal = moduleSubjects(list);
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    EXPECT_FALSE(RunTextModuleDialogForComposer(f.s.account, {}));  // nothing was selected
    EXPECT_TRUE(globalOn);
    EXPECT_EQ(global, (QStringList{QStringLiteral("Kind regards"), QStringLiteral("Office hours")}));
    EXPECT_EQ(personal, QStringList{QStringLiteral("My signature")});

    // The next one opens with the personal archive; switching to global and cancelling keeps that.
    for (int run = 0; run < 2; ++run) {
        QStringList first;
        bool personalOn = false;
        answerTextModules([&](CWindow* window, CTextModuleList* list) {
            first = moduleSubjects(list);
            personalOn = isChecked(window, QStringLiteral("DLG_TEXTMODULE_PERSONAL"));
            clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_GLOBAL"));
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        RunTextModuleDialogForComposer(f.s.account, {});
        EXPECT_EQ(first, personal) << run;
        EXPECT_TRUE(personalOn) << run;
    }
}

TEST(TextModuleDialog, TheToolbarShowsFiveItemsWithoutTheAddButton)
{
    DemoServer f;
    for (const bool hidden : {true, false}) {
        CDialogTextModule dialog(f.s.account);
        dialog.hideAddButton(hidden);
        QStringList shown;
        ModalLoop::answerNextWith([&](QWidget* window) {
            auto* toolbar = window->findChild<CToolbar*>();
            ASSERT_NE(toolbar, nullptr);
            shown = toolbar->itemIdentifiers();
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        dialog.runModal();
        EXPECT_EQ(shown.size(), hidden ? 5 : 6);
        EXPECT_EQ(shown.contains(QStringLiteral("DLG_TEXTMODULE_INSERT")), !hidden);
    }
}

TEST(TextModuleDialog, TheSendAdditionsGetPlainTextAtTheCaret)
{
    DemoServer f;
    CDialogSendAdditions additions(f.s.account);
    additions.setText(QStringLiteral("AB"));
    QTextCursor caret = additions.textView()->textCursor();
    caret.setPosition(1);
    additions.textView()->setTextCursor(caret);
    QString preview;
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        auto* shown = window->findChild<QTextBrowser*>();
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Office hours")));
        EXPECT_TRUE(waitFor([&] { return !shown->toPlainText().trimmed().isEmpty(); }, 10000));
        preview = shown->toPlainText();
        // The insert button puts the text in while the dialog stays open.
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT"));
        EXPECT_TRUE(waitFor([&] { return additions.textView()->toPlainText().size() > 2; }, 10000));
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Kind regards")));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    clickToolbarItem(additions.window(), QStringLiteral("DLG_SENDADDITIONS_SNIPLET"));
    const QString office = QStringLiteral("Our office is open Monday to Friday, 8:00 to 17:00.\n");
    const QString regards = QStringLiteral("Kind regards,\nThe Qorvel team\n");
    QString text;
    additions.getText(text);
    text.remove(QLatin1Char('\r'));
    EXPECT_EQ(text, QStringLiteral("A") + office + regards + QStringLiteral("B"));
    EXPECT_FALSE(text.contains(QLatin1Char('<')));
    EXPECT_TRUE(preview.contains(QStringLiteral("Monday to Friday")));
}

TEST(TextModuleDialog, TheComposerGetsTheHtmlOfAnHtmlModule)
{
    DemoServer f;
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Office hours")));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    QString inserted;
    int32_t type = 0;
    EXPECT_TRUE(RunTextModuleDialogForComposer(f.s.account, [&](const QString& text, int32_t t) {
        inserted = text;
        type = t;
    }));
    EXPECT_EQ(type, CDialogTextModule::kHtmlText);
    EXPECT_TRUE(inserted.contains(QStringLiteral("<b>Monday to Friday</b>")));

    // Applied without a selection: nothing to insert.
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        list->clearSelection();
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    bool called = false;
    EXPECT_FALSE(RunTextModuleDialogForComposer(f.s.account, [&](const QString&, int32_t) { called = true; }));
    EXPECT_FALSE(called);
}

// The preview shows a module's HTML, and a "file:" picture in it is never read from the disk.
TEST(TextModuleDialog, ThePreviewShowsTheHtmlAndReadsNoLocalPicture)
{
    DemoServer f;
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.png"));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(red));
    const QUrl address = QUrl::fromLocalFile(red);
    QString shownWords;
    QImage shot;
    bool fetched = true;
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        auto* preview = window->findChild<QTextBrowser*>(QStringLiteral("mEmailPreview"));
        ASSERT_NE(preview, nullptr);
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Office hours")));
        EXPECT_TRUE(waitFor([&] { return preview->toPlainText().contains(QStringLiteral("Monday to Friday")); }, 10000));
        shownWords = preview->toPlainText();
        preview->setHtml(QStringLiteral("<p>Logo:</p><img src=\"%1\" width=40 height=40>").arg(address.toString()));
        shot = preview->grab().toImage();
        fetched = !preview->document()->resource(QTextDocument::ImageResource, address).isNull();
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    RunTextModuleDialogForComposer(f.s.account, {});
    EXPECT_TRUE(shownWords.contains(QStringLiteral("Our office is open Monday to Friday")));
    EXPECT_FALSE(fetched);
    ASSERT_FALSE(shot.isNull());
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red)) << "the local picture was drawn at " << x << "," << y;
}

TEST(TextModuleDialog, TheInitialsChooserTakesTheModulesSubjectAndFile)
{
    DemoServer f;
    InstallTextModuleChooser(f.s.account);
    ASSERT_TRUE(textModuleChooser());
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Kind regards")));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    UserInitials initials;
    ASSERT_TRUE(chooseInitialsModule(initials, nullptr));
    EXPECT_EQ(initials.text, QStringLiteral("Kind regards"));
    EXPECT_TRUE(initials.path.endsWith(QStringLiteral(".0tx")));
    EXPECT_TRUE(initials.path.contains(QStringLiteral("txtmdl"), Qt::CaseInsensitive));
}

// ---- e-forms ------------------------------------------------------------------------------------------------

namespace {

TSendRec formRecord(const QString& subject, const QString& file, bool hiddenEntry = false)
{
    TSendRec r;
    SetSRSubjectUnicode(&r, subject);
    const QByteArray bytes = file.toLatin1();
    _addstrbyid(r.Text(), TSendRec::kTextSize, bytes.constData(), 200, SR_TAG_FILE_NAME);
    if (hiddenEntry)
        r.setStatus(CDialogForms::kHiddenStatus);
    return r;
}

}  // namespace

TEST(FormsDialog, ShortcutsToAppsAndIncludeAndHiddenOnesAreNotListed)
{
    const std::vector<TSendRec> shortcuts = {
        formRecord(QStringLiteral("Apps"), QStringLiteral("APPS")),
        formRecord(QStringLiteral("Include"), QStringLiteral("INCLUDE")),
        formRecord(QStringLiteral("Apps, lower"), QStringLiteral("apps")),
        formRecord(QStringLiteral("Include, mixed"), QStringLiteral("Include")),
        formRecord(QStringLiteral("Hidden"), QStringLiteral("\\archive\\hidden"), true),
        formRecord(QStringLiteral("Team"), QStringLiteral("\\archive\\team")),
    };
    const auto rows = CDialogForms::archiveRows(QStringLiteral("Shared"), QStringLiteral("\\archive\\tpl"), 24, shortcuts);
    QStringList names, paths;
    for (const auto& r : rows) {
        names << r.strDisplayName;
        paths << r.strArchive;
        EXPECT_FALSE(r.fDfml);
    }
    EXPECT_EQ(names, (QStringList{"Shared", "Apps, lower", "Include, mixed", "Team"}));
    EXPECT_EQ(paths, (QStringList{"\\archive\\tpl", "apps", "Include", "\\archive\\team"}));
    EXPECT_EQ(rows.front().nIcon, 24u);
    EXPECT_EQ(rows.back().nIcon, 6u);
}

TEST(FormsDialog, TemplatesAreCleanedOfNumbersAndSortedWithoutRegardToCase)
{
    const std::vector<std::pair<int32_t, TSendRec>> records = {
        {1, formRecord(QStringLiteral("#12 zeta"), QStringLiteral("f1"))},
        {2, formRecord(QStringLiteral("Alpha"), QStringLiteral("f2"))},
        {3, formRecord(QString(), QStringLiteral("f3"))},
        {4, formRecord(QStringLiteral("Beta"), QStringLiteral("f4"), true)},
        {5, formRecord(QStringLiteral("#Gamma"), QStringLiteral("f5"))},
        {6, formRecord(QStringLiteral("beta"), QStringLiteral("f6"))},
    };
    const auto rows = CDialogForms::entryRows(records, QStringLiteral("(no subject)"));
    QStringList names, files;
    QList<int32_t> positions;
    for (const auto& r : rows) {
        names << r.strDisplayName;
        files << r.strFile;
        positions << r.position;
    }
    EXPECT_EQ(names, (QStringList{"(no subject)", "Alpha", "beta", "Gamma", "zeta"}));
    EXPECT_EQ(files, (QStringList{"f3", "f2", "f6", "f5", "f1"}));
    EXPECT_EQ(positions, (QList<int32_t>{3, 2, 6, 5, 1}));
}

TEST(FormsDialog, LongArchiveNamesAreCut)
{
    const struct
    {
        int length;
        int shown;
        bool cut;
    } cases[] = {{40, 33, true}, {34, 33, true}, {33, 33, false}, {5, 5, false}};
    for (const auto& c : cases) {
        const QString name(c.length, QLatin1Char('x'));
        const QString shown = CFormsTableView::shownName(name);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        EXPECT_EQ(shown.endsWith(QStringLiteral("...")), c.cut) << c.length;
        if (c.cut)
            EXPECT_EQ(shown.left(30), name.left(30));
    }
}

// The archive list grows until its names fit on one line; a name beyond its limit is elided and shows
// whole in its tooltip.
TEST(FormsDialog, TheArchiveListTakesTheWidthItsNamesNeed)
{
    // The delegate's own view of a row, as it draws it.
    struct Cell : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    };
    const struct
    {
        const char* name;
        QStringList names;
        bool wider, fits;
    } cases[] = {
        {"short names", {QStringLiteral("Team")}, false, true},
        {"long names", {QStringLiteral("Team"), QStringLiteral("Formulare der Personalabteilung")}, true, true},
        {"beyond the limit", {QString(33, QLatin1Char('W'))}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFormsTableView> list(CBaseTableView::create<CFormsTableView>(nullptr));
        QList<QVariant> items;
        for (const QString& name : c.names)
            items.append(QVariant::fromValue(CFormsArchiveItem{name, QStringLiteral("\\archive\\") + name, 6, false}));
        list->addItems(items);
        list->fitWidth();
        list->resize(list->width(), 200);
        list->show();
        EXPECT_EQ(list->width() > CFormsTableView::kColumnWidth + 24, c.wider);
        for (int row = 0; row < c.names.size(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(list.get());
            option.widget = list.get();
            option.rect = list->visualRect(index);
            option.decorationSize = list->iconSize();
            Cell().initStyleOption(&option, index);
            option.features &= ~QStyleOptionViewItem::WrapText;
            const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list.get()) + 1);
            const int room = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list.get()).width() - margins;
            EXPECT_EQ(QFontMetrics(option.font).horizontalAdvance(option.text) <= room, c.fits) << row;
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), PlainText::toolTip(c.names[row]));
        }
    }
}

TEST(FormsDialog, ListsTheDemoFormsAndSelectsTheRememberedArchiveAgain)
{
    DemoServer f;
    QStringList archives, sharedForms, teamForms;
    QString description;
    {
        CDialogForms dialog(f.s.account);
        ModalLoop::answerNextWith([&](QWidget* window) {
            EXPECT_TRUE(waitFor([&] { return !dialog.isBusy() && dialog.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < dialog.archiveList()->itemCount(); ++row)
                archives << dialog.archiveList()->rowAt(int(row)).strDisplayName;
            for (uint32_t row = 0; row < dialog.entryListEntry()->itemCount(); ++row)
                sharedForms << dialog.entryListEntry()->rowAt(int(row)).strDisplayName;
            selectOnlyRow(dialog.entryListEntry(), int(sharedForms.indexOf(QStringLiteral("expense report"))));
            EXPECT_TRUE(waitFor([&] { return !dialog.descriptionMultiLabel()->text().isEmpty(); }, 10000));
            description = dialog.descriptionMultiLabel()->text();
            selectOnlyRow(dialog.archiveList(), int(archives.indexOf(QStringLiteral("Team forms"))));
            EXPECT_TRUE(waitFor([&] { return !dialog.isBusy() && dialog.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < dialog.entryListEntry()->itemCount(); ++row)
                teamForms << dialog.entryListEntry()->rowAt(int(row)).strDisplayName;
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
        });
        ASSERT_EQ(dialog.runModal(), DialogResult::OK);
        EXPECT_FALSE(dialog.strTemplateFile().isEmpty());
        TSendRec chosen = dialog.SR();
        QString subject;
        GetSRSubjectUnicode(&chosen, subject);
        EXPECT_EQ(subject, QStringLiteral("Meeting minutes"));
    }
    EXPECT_EQ(archives, (QStringList{resText("IDS_GLOBALADDRBOOK"), QStringLiteral("Team forms"), resText("IDS_PERSONALADDRBOOK")}));
    // The composer's own templates share the archive with the forms.
    EXPECT_EQ(sharedForms, (QStringList{QStringLiteral("E-mail template"), QStringLiteral("expense report"),
                                        QStringLiteral("Holiday request"), QStringLiteral("Quote template"),
                                        QStringLiteral("Screenshot template")}));
    EXPECT_EQ(description, QStringLiteral("Travel and other costs to be paid back."));
    EXPECT_EQ(teamForms, QStringList{QStringLiteral("Meeting minutes")});

    CDialogForms again(f.s.account);
    EXPECT_TRUE(waitFor([&] { return !again.isBusy() && !again.archiveList()->selectedRowIndexes().empty(); }, 10000));
    EXPECT_EQ(again.archiveList()->rowAt(int(*again.archiveList()->selectedRowIndexes().begin())).strDisplayName,
              QStringLiteral("Team forms"));
}

// ---- commands that open the dialogs --------------------------------------------------------------------

TEST(ComposerDialogCommands, TheSendAdditionsAttachmentEntriesAreEnabled)
{
    AttachmentsSetup f;
    CDialogSendAdditions additions(f.s.account);
    for (const QString& identifier : {QStringLiteral("DLG_SENDADDITIONS_SNIPLET"), QStringLiteral("DLG_SENDADDITIONS_FILE_ATTACH")}) {
        auto* item = qobject_cast<CToolbarItem*>(additions.window()->toolbarItem(identifier, false));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->view()->isEnabled()) << identifier.toStdString();
    }
    QMenu* menu = additions.toolFile()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().constFirst()->isEnabled());
    QString title;
    ModalLoop::answerNextWith([&](QWidget* window) {
        title = window->windowTitle();
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    menu->actions().constFirst()->trigger();
    EXPECT_EQ(title, DialogKit::text("IDD_ATTACHMENTS"));
}

namespace {

// The next e-form chooser: once its templates are listed, the named one (none: no selection) is
// chosen and the button clicked.
void answerForms(const QString& form, const char* button)
{
    ModalLoop::answerNextWith([form, button](QWidget* window) {
        auto* entries = window->findChild<CFormsEntryTableView*>();
        ASSERT_NE(entries, nullptr);
        ASSERT_TRUE(waitFor([&] { return entries->itemCount() > 0; }, 10000));
        entries->clearSelection();
        for (uint32_t row = 0; row < entries->itemCount(); ++row)
            if (entries->rowAt(int(row)).strDisplayName == form)
                selectOnlyRow(entries, int(row));
        QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

}  // namespace

TEST(ComposerDialogCommands, TheFormsCommandOpensANewMessageWithTheChosenForm)
{
    ShellDialogFixture f;
    QString error;
    ASSERT_TRUE(makeDemoData(f.s.ts.server(), &error)) << qPrintable(error);
    InstallFormsCommand(*f.app);
    ASSERT_TRUE(f.app->commands().isCommandAvailable(QStringLiteral("showFormsDialog:")));
    const MainViewWindows kept = MainViewWindows::installed();
    std::vector<NewMessageStart> started;
    MainViewWindows::installed().startMessageEx = [&started](const NewMessageStart& m) { started.push_back(m); };

    struct Case
    {
        const char* form;
        const char* button;
        bool opens;
        const char* html;  // what the new message holds
    };
    const Case cases[] = {
        {"expense report", "IDS_OK", true, "Date:<br>Name:<br>"},
        {"", "IDS_OK", true, ""},  // OK without a form: a message without one
        {"expense report", "IDS_CANCEL", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.button);
        started.clear();
        answerForms(QString::fromUtf8(c.form), c.button);
        f.app->commands().showFormsDialog(nullptr);
        if (!c.opens) {
            spinFor(200);
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !started.empty(); }, 10000));
        EXPECT_EQ(started.size(), 1u);
        QString html = started.front().html;
        html.remove(QLatin1Char('\r'));
        EXPECT_EQ(html, QString::fromUtf8(c.html));
    }
    MainViewWindows::installed() = kept;

    // A plain-text body takes the form's plain text.
    QObject owner;
    std::optional<QString> plain;
    answerForms(QStringLiteral("expense report"), "IDS_OK");
    EXPECT_TRUE(ChooseFormText(*f.app->getAccount(), &owner, false, [&plain](const QString& t) { plain = t; }));
    ASSERT_TRUE(waitFor([&] { return plain.has_value(); }, 10000));
    EXPECT_EQ(plain->trimmed(), QStringLiteral("Date:\r\nName:"));
}

TEST(ComposerDialogCommands, TheSettingsTextModuleButtonOpensTheDialog)
{
    ShellDialogFixture f;
    InstallTextModuleChooser(*f.app->getAccount());
    CDialogSettings settings(*f.app);
    auto* button = settings.view()->findChild<QAbstractButton*>(QStringLiteral("mTemplDialog"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    bool opened = false;
    ModalLoop::answerNextWith([&](QWidget* window) {
        opened = window->findChild<CTextModuleList*>() != nullptr;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    clickOnItsPage(button);
    EXPECT_TRUE(opened);
    textModuleChooser() = nullptr;
}

TEST(ComposerDialogCommands, TheReadingPanesPropertiesEntryEditsTheAttachment)
{
    AttachmentsSetup f;
    const QString folder = f.s.makeFolder(QStringLiteral("in"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Files");
    mail.plainBody = QStringLiteral("see attached");
    mail.attachments = {DevMailAttachment{QStringLiteral("notes.txt"), QStringLiteral("old"), QByteArray("notes"), 0, 0}};
    const auto stored = DevMailFixture::storeMail(f.s.store(), folder, mail);
    ASSERT_TRUE(stored);
    const auto bytes = f.s.store().readRecord(f.s.store().localPath(folder).value_or(folder), 34, stored->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec r;
    std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
    CMessageViewPreview pane;
    pane.resize(800, 600);
    pane.setSession(&f.s.account);
    bool shown = false;
    QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    pane.startPreview(r, folder, f.s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, 10000));
    EXPECT_TRUE(pane.attachments().showsAttachmentProperties());
    CAttachmentListView::Attachments all;
    pane.attachmentList()->getAttachments(all);
    ASSERT_EQ(all.size(), 1u);
    ModalLoop::answerNextWith([&](QWidget* window) {
        window->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"))->setText(QStringLiteral("new"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    pane.attachments().onAttachmentsProperties(all);
    EXPECT_EQ(all[0]->strDescription(), QStringLiteral("new"));
    EXPECT_TRUE(all[0]->strNewFileName().isEmpty());
    EXPECT_EQ(pane.attachmentList()->rowAt(0)->strDesc(), QStringLiteral("new"));
}

// ---- pictures ------------------------------------------------------------------------------------------

namespace {

void saveShot(QWidget* window, const char* name)
{
    spinFor(20);  // pending layouts and paints first
    const QImage image = window->grab().toImage();
    EXPECT_FALSE(image.isNull()) << name;
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name))) << name;
}

}  // namespace

TEST(ComposerDialogPictures, EachDialogWithItsContent)
{
    DemoServer f;
    QTemporaryDir files;
    // Attachments: three files, one with a comment, the middle one selected.
    {
        CDialogAttachments dialog(f.s.account);
        QStringList paths;
        for (const char* name : {"agenda.txt", "budget.xlsx", "site-photo.jpg"}) {
            paths << files.path() + QLatin1Char('/') + QString::fromLatin1(name);
            writeFile(paths.last(), QByteArray(1500, 'x'));
        }
        dialog.onAttachmentsDrop(paths);
        CAttachmentListView::Attachments rows;
        dialog.attachmentList()->getAttachments(rows);
        rows[0]->setDescription(QStringLiteral("For Monday"));
        dialog.attachmentList()->updateAttachments(rows);
        selectOnlyRow(dialog.attachmentList(), 1);
        ModalLoop::answerNextWith([&](QWidget* window) {
            saveShot(window, "composer-attachments.png");
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        dialog.runModal();
    }
    {
        CDialogAttachmentProperties properties;
        const QString name = QStringLiteral("agenda.txt");
        const QString comment = QStringLiteral("For Monday");
        properties.setDisplayName(&name);
        properties.setDescription(&comment);
        ModalLoop::answerNextWith([&](QWidget* window) {
            saveShot(window, "composer-attachment-properties.png");
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        properties.runModal();
    }
    // Text modules: the global archive, the HTML module shown.
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Office hours")));
        auto* shown = window->findChild<QTextBrowser*>();
        EXPECT_TRUE(waitFor([&] { return !shown->toPlainText().trimmed().isEmpty(); }, 10000));
        saveShot(window, "composer-text-modules.png");
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    RunTextModuleDialogForAdditions(f.s.account, {});
    // E-forms: the shared templates with a description.
    {
        CDialogForms forms(f.s.account);
        ModalLoop::answerNextWith([&](QWidget* window) {
            EXPECT_TRUE(waitFor([&] { return !forms.isBusy() && forms.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < forms.entryListEntry()->itemCount(); ++row)
                if (forms.entryListEntry()->rowAt(int(row)).strDisplayName == QStringLiteral("expense report"))
                    selectOnlyRow(forms.entryListEntry(), int(row));
            EXPECT_TRUE(waitFor([&] { return !forms.isBusy() && !forms.descriptionMultiLabel()->text().isEmpty(); }, 10000));
            saveShot(window, "composer-forms.png");
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        forms.runModal();
    }
}
