// The composer with its dialogs installed, against the development server: the attachments dialog
// edits the composer's attachments (inline pictures stay), and the e-form chooser puts the chosen
// form's text at the caret. The dialogs are answered by the tests' modal layer.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogForms.h"
#include "Client/Composer/Web/ComposerBody.h"
#include "Client/Composer/Web/ComposerDialogs.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "DevServer/DemoData.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "Toolkit/WaitFor.h"
#include "WebViews/ComposerBodyText.h"
#include "WebViews/WebWait.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The composer of a new message on a server with the demo's forms, its dialogs installed.
struct SeamComposer
{
    // Declared before the editor, because members are destroyed in reverse order: the editor keeps
    // a pointer to this session's account and has to go first.
    SessionServer s;
    std::optional<CMessageViewEditor> view;
    bool ready = false;

    // The order matters: demo data before the logon, the dialogs before the editor that calls
    // them, and the contentReady connection before startEditorNew, so the signal cannot be missed.
    // When the constructor returns, the page has loaded and a test may edit at once.
    SeamComposer()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
        InstallComposerDialogs([this] { return &s.account; });
        view.emplace(&s.account, false);
        QObject::connect(&*view, &CMessageViewEditor::contentReady, [this] { ready = true; });
        view->resize(900, 680);
        view->show();
        view->startEditorNew();
        EXPECT_TRUE(waitFor([this] { return ready; }, kWebWaitMs));
    }
    // The answer queue and the seams outlive the fixture. A left-over answer means that a dialog
    // the test expected never opened, and it would otherwise answer a dialog of a later test. The
    // seams are emptied because the installed account callback points into this object.
    ~SeamComposer()
    {
        EXPECT_FALSE(ModalLoop::clearAnswers()) << "a queued answer was not used";
        ComposerSeams::installed().attachmentsDialog = nullptr;
        ComposerSeams::installed().chooseEForm = nullptr;
    }
    QString bodyPlain() { return composerBodyText(*view); }
};

// Keeps order and duplicates, so comparing the result also checks the order of the attachments.
QStringList namesOf(const std::vector<std::shared_ptr<CApiAttachment>>& list)
{
    QStringList names;
    for (const auto& a : list) {
        QString name;
        a->getDisplayName(name);
        names << name;
    }
    return names;
}

QStringList shownNames(CAttachmentListView* list)
{
    CAttachmentListView::Attachments rows;
    list->getAttachments(rows);
    return namesOf(rows);
}

// Reads the message itself rather than the list view, so inline pictures, which have no row, are
// included.
QStringList messageNames(CMessageViewEditor& view)
{
    std::vector<std::shared_ptr<CApiAttachment>> all;
    const auto attachments = view.currentMessage()->copyAttachments();
    for (int32_t i = 0, n = attachments->getCount(); i < n; ++i)
        all.push_back(attachments->copyItemAtIndex(i));
    return namesOf(all);
}

void clickButton(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

TEST(ComposerSeams, TheAttachmentsDialogEditsTheComposersListAndCancelKeepsIt)
{
    SeamComposer c;
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        paths << dir.filePath(QString::fromLatin1(name));
        QFile f(paths.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file's content is its own name; the QFile closes at the end of each pass, before the
        // file is attached.
        f.write(name);
    }
    c.view->addAttachmentFiles({paths[0], paths[1]});
    // An inline picture of the body is an attachment of the message but no row of the dialog.
    const auto picture = c.view->currentMessage()->copyAttachments()->newAddWithPath(paths[2], QStringLiteral("logo"));
    ASSERT_TRUE(picture);
    // The flag is added to those already set, so the attachment keeps its other properties.
    picture->setFlagsN(picture->flagsN() | CAttachmentListView::kInlineFlag);
    ASSERT_EQ(shownNames(c.view->attachmentList()), (QStringList{"a.txt", "b.txt"}));

    QStringList offered;
    // Queued before the dialog opens, since onAttachmentsAdd runs the dialog to its end. The
    // locals captured by reference are still alive at that time.
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* list = window->findChild<CAttachmentListView*>();
        ASSERT_NE(list, nullptr);
        offered = shownNames(list);
        // The dialog is the delegate of its own list, which is how the test reaches its drop and
        // move handlers.
        auto* dialog = dynamic_cast<CDialogAttachments*>(list->messageEditDelegate());
        ASSERT_NE(dialog, nullptr);
        dialog->onAttachmentsDrop({paths[2]});
        // "a" goes; the first of the rest moves up past the start to the end.
        list->deleteAttachments({list->rowAt(0)->objectValue()});
        // The rows are now b, c. With b selected in row 0, moving up wraps it round to the end and
        // leaves c, b.
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(dialog->onAttachmentsMoveUp());
        clickButton(window, "IDS_OK");
    });
    c.view->onAttachmentsAdd();
    EXPECT_EQ(offered, (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(shownNames(c.view->attachmentList()), (QStringList{"c.txt", "b.txt"}));
    // The message holds two entries named c.txt, the inline picture and the dropped file, followed
    // by b.txt; a.txt is gone.
    EXPECT_EQ(messageNames(*c.view), (QStringList{"c.txt", "c.txt", "b.txt"})) << "the inline picture stays";
    EXPECT_TRUE(c.view->isModified());

    // The row is deleted in the dialog and then cancelled, so the composer must still have both
    // rows: the dialog's edits reach it with OK.
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* list = window->findChild<CAttachmentListView*>();
        ASSERT_NE(list, nullptr);
        list->deleteAttachments({list->rowAt(0)->objectValue()});
        clickButton(window, "IDS_CANCEL");
    });
    c.view->onAttachmentsAdd();
    EXPECT_EQ(shownNames(c.view->attachmentList()), (QStringList{"c.txt", "b.txt"}));
    // Three is the inline picture plus the two listed files.
    EXPECT_EQ(messageNames(*c.view).size(), 3);
}

TEST(ComposerSeams, TheChosenFormIsInsertedAtTheCaret)
{
    SeamComposer c;
    ASSERT_TRUE(c.view->isFormatHtml());
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* entries = window->findChild<CFormsEntryTableView*>();
        ASSERT_NE(entries, nullptr);
        // The forms arrive after the dialog has opened, so the answer waits for rows before it
        // looks for one.
        ASSERT_TRUE(waitFor([&] { return entries->itemCount() > 0; }, 10000));
        // The form is found by its display name, not by a fixed row, so the order of the list does
        // not matter. ClearAndSelect replaces a selection the dialog may have made itself.
        for (uint32_t row = 0; row < entries->itemCount(); ++row)
            if (entries->rowAt(int(row)).strDisplayName == u"expense report")
                entries->selectionModel()->select(entries->model()->index(int(row), 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        clickButton(window, "IDS_OK");
    });
    c.view->body().insertEForm();
    // The page takes the text asynchronously, so the test polls the body instead of reading it
    // once after the call.
    EXPECT_TRUE(waitFor([&] { return c.bodyPlain().contains(QLatin1String("Name:")); }, 10000)) << c.bodyPlain().toStdString();
    const QString body = c.bodyPlain();
    // The form's two lines stay two lines.
    EXPECT_LT(body.indexOf(QLatin1String("Date:")), body.indexOf(QLatin1String("Name:")));
    EXPECT_TRUE(body.contains(QLatin1Char('\n')));
    EXPECT_TRUE(c.view->isModified());
}
