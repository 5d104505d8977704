// The composer's text-module dialog (offscreen, against the development server with the demo's text
// modules): its archives and toolbar, the text it gives the send additions and the composer, its
// preview, and the initials chooser.
#include "Dialogs/ComposerDialogsFixture.h"
#include "Client/CustomControls/Toolbar.h"
#include "Client/Dialogs/DialogSendAdditions.h"

#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QImage>

#include <gtest/gtest.h>

using namespace composer_dialogs_fixture;

namespace {

// A missing item, or one whose view is not a button, reads as unchecked. A true result therefore
// also proves that the button exists, while false does not.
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
        // The personal modules may arrive some time after the click, so the subjects are read once
        // "My signature" has a row.
        EXPECT_TRUE(waitFor([&] { return rowOfModule(list, QStringLiteral("My signature")) >= 0; }, 10000));
        personal = moduleSubjects(list);
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    // The empty callback is enough here, because without a selected module there is no text to
    // hand over. The call returns false, yet closing with the insert button still stores the
    // personal archive as the last kind.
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
    // Hiding the add button takes away one item: 5 identifiers with it hidden, 6 with it shown,
    // and DLG_TEXTMODULE_INSERT is the one that differs.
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
    // Puts the caret between A and B, so the result shows whether the text goes in at the caret or
    // at one of the ends.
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
        // "AB" has two characters, so a longer text means that the first module has arrived while
        // the dialog is still open.
        EXPECT_TRUE(waitFor([&] { return additions.textView()->toPlainText().size() > 2; }, 10000));
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Kind regards")));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    // This click opens the text-module dialog, which the handler queued above answers; the text is
    // complete once the click returns.
    clickToolbarItem(additions.window(), QStringLiteral("DLG_SENDADDITIONS_SNIPLET"));
    const QString office = QStringLiteral("Our office is open Monday to Friday, 8:00 to 17:00.\n");
    const QString regards = QStringLiteral("Kind regards,\nThe Qorvel team\n");
    QString text;
    additions.getText(text);
    // Carriage returns are dropped so that the comparison holds for either kind of line ending.
    text.remove(QLatin1Char('\r'));
    // The second module stands behind the first, so the caret has to move past the inserted text:
    // A, office hours, regards, B.
    EXPECT_EQ(text, QStringLiteral("A") + office + regards + QStringLiteral("B"));
    // "Office hours" is an HTML module, as the composer test below shows, so a "<" here would mean
    // that its markup had come through.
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
    // The same module that reaches the send additions as plain text is handed to the composer with
    // its tags, and the type tells the callback which of the two it gets.
    EXPECT_EQ(type, CDialogTextModule::kHtmlText);
    EXPECT_TRUE(inserted.contains(QStringLiteral("<b>Monday to Friday</b>")));

    // Applied without a selection: nothing to insert.
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        // Clears whatever the list may have selected on opening, so that the insert button finds
        // no module.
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
    // The picture really exists on the disk, so a preview without it shows that the file was not
    // read, not that it was missing.
    const QString red = dir.filePath(QStringLiteral("red.png"));
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(red));
    const QUrl address = QUrl::fromLocalFile(red);
    QString shownWords;
    QImage shot;
    // Starts as true, and the screenshot starts as null, so the test fails if the handler stops
    // early or does not run at all.
    bool fetched = true;
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        auto* preview = window->findChild<QTextBrowser*>(QStringLiteral("mEmailPreview"));
        ASSERT_NE(preview, nullptr);
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Office hours")));
        // The module's own preview has to be there before setHtml replaces it; otherwise it could
        // arrive later and overwrite the page with the picture.
        EXPECT_TRUE(waitFor([&] { return preview->toPlainText().contains(QStringLiteral("Monday to Friday")); }, 10000));
        shownWords = preview->toPlainText();
        preview->setHtml(QStringLiteral("<p>Logo:</p><img src=\"%1\" width=40 height=40>").arg(address.toString()));
        // Grabbing paints the widget, which makes the document lay out the page and ask for its
        // picture. The resource is looked up after that, when a loaded picture would be found.
        shot = preview->grab().toImage();
        fetched = !preview->document()->resource(QTextDocument::ImageResource, address).isNull();
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    RunTextModuleDialogForComposer(f.s.account, {});
    EXPECT_TRUE(shownWords.contains(QStringLiteral("Our office is open Monday to Friday")));
    EXPECT_FALSE(fetched);
    ASSERT_FALSE(shot.isNull());
    // The place of the picture depends on the layout, so the whole screenshot is searched. One
    // pixel of pure red is enough to fail.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_NE(shot.pixelColor(x, y), QColor(Qt::red)) << "the local picture was drawn at " << x << "," << y;
}

TEST(TextModuleDialog, TheInitialsChooserTakesTheModulesSubjectAndFile)
{
    DemoServer f;
    // Installs the chooser that chooseInitialsModule uses further down, so it has to come before
    // that call; the dialog it opens is answered by the handler queued in between.
    InstallTextModuleChooser(f.s.account);
    ASSERT_TRUE(textModuleChooser());
    answerTextModules([&](CWindow* window, CTextModuleList* list) {
        selectOnlyRow(list, rowOfModule(list, QStringLiteral("Kind regards")));
        clickToolbarItem(window, QStringLiteral("DLG_TEXTMODULE_INSERT_CLOSE"));
    });
    UserInitials initials;
    ASSERT_TRUE(chooseInitialsModule(initials, nullptr));
    // The initials take the subject of the module as their text, not its content, and the path of
    // the module's file beside it.
    EXPECT_EQ(initials.text, QStringLiteral("Kind regards"));
    EXPECT_TRUE(initials.path.endsWith(QStringLiteral(".0tx")));
    EXPECT_TRUE(initials.path.contains(QStringLiteral("txtmdl"), Qt::CaseInsensitive));
}
