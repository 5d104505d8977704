// The commands that open the composer's dialogs (offscreen, against the development server): the send
// additions, the e-form command, the settings dialog and the reading pane; and pictures of the dialogs.
#include "Dialogs/ComposerDialogsFixture.h"
#include "Client/ApplicationCommands.h"
#include "ShellDialogFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAttachments.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Dialogs/DialogSendAdditions.h"
#include "Client/Dialogs/DialogSettings.h"
#include "Client/MainViewWindows.h"
#include "DevServer/MailFixture.h"
#include "support/TestPaths.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace composer_dialogs_fixture;

// ---- commands that open the dialogs --------------------------------------------------------------------

TEST(ComposerDialogCommands, TheSendAdditionsAttachmentEntriesAreEnabled)
{
    AttachmentsSetup f;
    CDialogSendAdditions additions(f.s.account);
    // Both toolbar items are looked up by identifier, and a missing one ends the test before its
    // view is used.
    for (const QString& identifier : {QStringLiteral("DLG_SENDADDITIONS_SNIPLET"), QStringLiteral("DLG_SENDADDITIONS_FILE_ATTACH")}) {
        auto* item = qobject_cast<CToolbarItem*>(additions.window()->toolbarItem(identifier, false));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->view()->isEnabled()) << identifier.toStdString();
    }
    QMenu* menu = additions.toolFile()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().constFirst()->isEnabled());
    QString title;
    // The dialog is stopped as soon as its title is known, as only the fact that the menu entry
    // opens it matters here.
    ModalLoop::answerNextWith([&](QWidget* window) {
        title = window->windowTitle();
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    // Triggering the entry runs the dialog, so the title is already filled in when the call
    // returns.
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
        // The templates are listed only after the window has opened, so the answer waits inside
        // the modal run until there is a row to choose.
        ASSERT_TRUE(waitFor([&] { return entries->itemCount() > 0; }, 10000));
        // Clearing first makes the empty name work as "no selection": no template is chosen unless
        // its name matches.
        entries->clearSelection();
        for (uint32_t row = 0; row < entries->itemCount(); ++row)
            if (entries->rowAt(int(row)).strDisplayName == form)
                selectOnlyRow(entries, int(row));
        QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    });
}

}  // namespace

// The chooser is run once for each case with the function that starts a message replaced, so the
// test sees what would be opened without a real message window. A last part asks for the form's
// text alone.
TEST(ComposerDialogCommands, TheFormsCommandOpensANewMessageWithTheChosenForm)
{
    ShellDialogFixture f;
    QString error;
    ASSERT_TRUE(makeDemoData(f.s.ts.server(), &error)) << qPrintable(error);
    // The command becomes available only through this installation, which the next line confirms.
    InstallFormsCommand(*f.app);
    ASSERT_TRUE(f.app->commands().isCommandAvailable(QStringLiteral("showFormsDialog:")));
    // The installed functions are shared by the whole program, so a copy is kept and put back
    // after the cases.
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
        // The list is shared by the cases, so an earlier message must not count for the next one.
        started.clear();
        answerForms(QString::fromUtf8(c.form), c.button);
        f.app->commands().showFormsDialog(nullptr);
        if (!c.opens) {
            // A message would be started only some time after the dialog has closed, so the test
            // waits a little before it accepts that none came.
            spinFor(200);
            EXPECT_TRUE(started.empty());
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !started.empty(); }, 10000));
        EXPECT_EQ(started.size(), 1u);
        QString html = started.front().html;
        // Only the carriage returns are removed, so the comparison doesn't depend on the kind of
        // line ends in the template.
        html.remove(QLatin1Char('\r'));
        EXPECT_EQ(html, QString::fromUtf8(c.html));
    }
    MainViewWindows::installed() = kept;

    // A plain-text body takes the form's plain text.
    QObject owner;
    // The optional tells a text that has not arrived yet from one that arrived empty.
    std::optional<QString> plain;
    answerForms(QStringLiteral("expense report"), "IDS_OK");
    // The false asks for plain text instead of HTML. The call returns before the text is there, so
    // the test waits for the callback.
    EXPECT_TRUE(ChooseFormText(*f.app->getAccount(), &owner, false, [&plain](const QString& t) { plain = t; }));
    ASSERT_TRUE(waitFor([&] { return plain.has_value(); }, 10000));
    // Trimming removes the line end after "Name:", while the one between the two lines stays and
    // has to be CR and LF.
    EXPECT_EQ(plain->trimmed(), QStringLiteral("Date:\r\nName:"));
}

TEST(ComposerDialogCommands, TheSettingsTextModuleButtonOpensTheDialog)
{
    ShellDialogFixture f;
    // The settings page opens the dialog through an installed function, so this has to be done
    // before the button is clicked.
    InstallTextModuleChooser(*f.app->getAccount());
    CDialogSettings settings(*f.app);
    auto* button = settings.view()->findChild<QAbstractButton*>(QStringLiteral("mTemplDialog"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    bool opened = false;
    ModalLoop::answerNextWith([&](QWidget* window) {
        // The dialog is recognised by its list of text modules, so any other window opened by the
        // button would not pass.
        opened = window->findChild<CTextModuleList*>() != nullptr;
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    clickOnItsPage(button);
    EXPECT_TRUE(opened);
    // The chooser is shared and was installed for this fixture's account, so it is taken away
    // before that account goes.
    textModuleChooser() = nullptr;
}

// A mail with one attachment is stored on the server and shown in the reading pane. Its properties
// are then edited through the same dialog as in the composer.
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
    // The record is read from the local path of the folder, or from the folder name itself if
    // there is no such path.
    const auto bytes = f.s.store().readRecord(f.s.store().localPath(folder).value_or(folder), 34, stored->recno);
    // The size has to be checked before the copy below, which always takes a whole record.
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec r;
    std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
    CMessageViewPreview pane;
    pane.resize(800, 600);
    pane.setSession(&f.s.account);
    bool shown = false;
    // The signal is connected before the preview starts, so that it can't be missed.
    QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    pane.startPreview(r, folder, f.s.account.getApiAccount(), 34);
    // Both conditions are needed: the item must have been shown and the pane must have finished
    // its loading before the attachments are read.
    ASSERT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, 10000));
    EXPECT_TRUE(pane.attachments().showsAttachmentProperties());
    CAttachmentListView::Attachments all;
    pane.attachmentList()->getAttachments(all);
    ASSERT_EQ(all.size(), 1u);
    ModalLoop::answerNextWith([&](QWidget* window) {
        // Only the comment is changed. The name stays as shown, so the attachment must end up
        // without a new file name.
        window->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"))->setText(QStringLiteral("new"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    pane.attachments().onAttachmentsProperties(all);
    EXPECT_EQ(all[0]->strDescription(), QStringLiteral("new"));
    EXPECT_TRUE(all[0]->strNewFileName().isEmpty());
    // The pane's row is checked as well as the attachment, because the entry also has to refresh
    // the list.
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
    // One server with demo data serves all the pictures, so the text modules and the e-forms have
    // something to show.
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
        // The description is set on the attachment first and then passed to the list, or the
        // picture would show the row without its comment.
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
        // The setters take pointers, so the two strings are kept as locals that outlive the modal
        // run.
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
        // The module's text is loaded after the selection, so the picture waits until the browser
        // has something to show.
        EXPECT_TRUE(waitFor([&] { return !shown->toPlainText().trimmed().isEmpty(); }, 10000));
        saveShot(window, "composer-text-modules.png");
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    RunTextModuleDialogForAdditions(f.s.account, {});
    // E-forms: the shared templates with a description.
    {
        CDialogForms forms(f.s.account);
        ModalLoop::answerNextWith([&](QWidget* window) {
            // Rows alone are not enough: the dialog must also have stopped loading, or a late
            // answer could change the list after the selection.
            EXPECT_TRUE(waitFor([&] { return !forms.isBusy() && forms.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < forms.entryListEntry()->itemCount(); ++row)
                if (forms.entryListEntry()->rowAt(int(row)).strDisplayName == QStringLiteral("expense report"))
                    selectOnlyRow(forms.entryListEntry(), int(row));
            // Selecting a row loads its description, so there is a second wait before the picture
            // is taken.
            EXPECT_TRUE(waitFor([&] { return !forms.isBusy() && !forms.descriptionMultiLabel()->text().isEmpty(); }, 10000));
            // Both lists lie whole within the window, though the folder list grew to its names.
            for (QWidget* list : {static_cast<QWidget*>(forms.entryListEntry()), static_cast<QWidget*>(forms.archiveList())}) {
                // The list's corner is converted to the window's coordinates, because its own
                // position is relative to its parent and could not be compared with the window's
                // rectangle.
                const QRect placed(list->mapTo(window, QPoint(0, 0)), list->size());
                EXPECT_TRUE(window->rect().contains(placed)) << list->objectName().toStdString() << " ends at "
                                                             << placed.right() << " of " << window->width();
            }
            saveShot(window, "composer-forms.png");
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        forms.runModal();
    }
}
