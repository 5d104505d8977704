// The composer as a user meets it on the mail road: the attachment list's Open, Save, double click
// and Properties; Undo and Redo in a plain-text SMS body; printing the message being written; a file
// that went away after it was attached; a body lost with its renderer process; where Save starts;
// the formatting bar keeping the typing in the body; the font of what is typed in a reply.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/MessageEditorWindow.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/Composer/Web/ComposerSendRoad.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/WebViews/SafeWebPage.h"
#include "DevServer/DemoData.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "WebViews/PrintDialogSteps.h"
#include "WebViews/PdfPages.h"
#include "WebViews/ComposerBodyText.h"
#include "WebViews/WebWait.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

void keep(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A composer of the session, shown, its body loaded.
struct Composer
{
    explicit Composer(CAccount& session) : view(&session, false)
    {
        QObject::connect(&view, &CMessageViewEditor::contentReady, [this] { ready = true; });
        QObject::connect(&view, &CMessageViewEditor::workEnded, [this](bool ok, const QString& why) {
            ended = ok;
            reason = why;
        });
        view.resize(900, 680);
        view.show();
    }
    void start()
    {
        view.startEditorNew();
        ASSERT_TRUE(waitFor([this] { return ready; }, kWebWaitMs));
    }
    QWidget* bodyKeys() { return composerBodyKeys(view); }
    QString body() { return composerBodyText(view); }
    CMessageViewEditor view;
    bool ready = false;
    std::optional<bool> ended;
    QString reason;
};

QPoint rowPoint(CAttachmentListView* list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

// The list's context menu at the row, as a right click opens it.
QAction* menuEntry(CAttachmentListView* list, int row, int tag)
{
    QWidget* viewport = list->viewport();
    const QPoint at = rowPoint(list, row);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    for (QMenu* m : list->findChildren<QMenu*>())
        if (m->isVisible())
            for (QAction* a : m->actions())
                if (MenuItemCustom::tag(a) == tag)
                    return a;
    return nullptr;
}

// The visible composer window opened by a command, once its body has loaded.
CMessageViewEditor* openedComposer()
{
    CMessageViewEditor* composer = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<CMessageViewEditor*>(); c && w->isVisible() && !c->editorView()->isLoadingHtml())
                composer = c;
        return composer != nullptr;
    }, kWebWaitMs);
    return composer;
}

// The message being written, printed into the PDF file with the pictures it takes along (each address
// the printing asks for is noted in `asked`); false when it was not printed.
bool printMessage(CMessageViewEditor& composer, const QString& pdf, QStringList* asked = nullptr)
{
    std::shared_ptr<CApiMailItem> item;
    CComposerSendRoad::PictureReader pictures;
    composer.sendRoad().printableItem([&](std::shared_ptr<CApiMailItem> made, CComposerSendRoad::PictureReader reader) {
        item = made;
        pictures = reader;
    });
    if (!waitFor([&] { return item != nullptr; }, 10000) || !pictures)
        return false;
    const PrintPictures recording = [asked, pictures](const QString& url, std::function<void(QByteArray)> reply) {
        if (asked)
            *asked << url;
        pictures(url, std::move(reply));
    };
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(item), pdf, [&](bool ok) { written = ok; }, recording);
    return waitFor([&] { return written.has_value(); }, kWebWaitMs) && *written;
}

// The windows of this test are put away (their documents belong to no application here) and the
// session's composer is taken back.
void putComposerWindowsAway()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->findChild<CMessageViewEditor*>())
            w->hide();
    MainViewPaneFactories::installed().editor = {};
    InstallMessageComposer({});
}

// A session on a server with the demo data, and the files of the server's folder that takes what a
// composer sends or saves.
struct DemoSession
{
    ProfileHome home;
    SessionServer s;
    QString api;

    DemoSession()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
        api = s.store().localPath(s.store().apiPath()).value_or(QString());
        EXPECT_FALSE(api.isEmpty());
    }
    QStringList apiFiles() const { return QDir(api).entryList(QDir::Files); }
};

// Send, and the draft kept on closing, both end with the reason and the window kept; the first
// refusal is kept as a picture. Nothing may reach the server.
void expectSendAndDraftRefused(Composer& c, DemoSession& d, const QString& reason, const QString& picture)
{
    const QStringList filesBefore = d.apiFiles();
    c.view.sendMessage();
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
    EXPECT_FALSE(*c.ended);
    EXPECT_EQ(c.reason.toStdString(), reason.toStdString());
    keep(c.view, picture);

    c.ended.reset();
    ModalLoop::answerNextWith([](QWidget* window) { ModalLoop::stop(window, DialogResult::OK); });  // keep as draft
    EXPECT_FALSE(c.view.onClose());
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
    EXPECT_FALSE(*c.ended);
    EXPECT_EQ(c.reason.toStdString(), reason.toStdString());
    EXPECT_TRUE(d.s.ts.server().receivedJobs().empty());
    EXPECT_EQ(d.apiFiles(), filesBefore);
    EXPECT_FALSE(ModalLoop::clearAnswers());
}

}  // namespace

// Open and double click open a private copy of the file; Save writes it where the user chose;
// Properties renames the entry and gives it its comment, and the composer counts as changed.
TEST(ComposerRoad, TheAttachmentListOpensSavesAndEditsItsEntries)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("offer.txt"), "the offer, line 1\n");
    Composer c(s.account);
    c.start();
    c.view.addAttachmentFiles({file});
    CAttachmentListView* list = c.view.attachmentList();
    ASSERT_EQ(list->count(), 1u);
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->visualRect(list->model()->index(0, 0)).height() > 0; }));

    QStringList opened;
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        opened << path;
        return true;
    };
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rowPoint(list, 0));
    QAction* open = menuEntry(list, 0, CAttachmentListView::MenuOpen);
    ASSERT_TRUE(open);
    open->trigger();
    ASSERT_EQ(opened.size(), 2);
    for (const QString& path : opened) {
        EXPECT_NE(QFileInfo(path).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        EXPECT_EQ(readFile(path), QByteArray("the offer, line 1\n"));
    }

    const QString target = dir.filePath(QStringLiteral("saved-copy.txt"));
    QString suggested;
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString& name) {
        suggested = name;
        return target;
    };
    QAction* save = menuEntry(list, 0, CAttachmentListView::MenuSave);
    ASSERT_TRUE(save);
    save->trigger();
    EXPECT_EQ(suggested, QStringLiteral("offer.txt"));
    EXPECT_TRUE(waitFor([&] { return readFile(target) == QByteArray("the offer, line 1\n"); }, 10000));

    QAction* properties = menuEntry(list, 0, CAttachmentListView::MenuProperties);
    ASSERT_TRUE(properties);
    EXPECT_TRUE(properties->isEnabled());
    QString shownName;
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* name = window->findChild<QLineEdit*>(QStringLiteral("mFileEdit"));
        auto* comment = window->findChild<QLineEdit*>(QStringLiteral("mDescriptionEdit"));
        shownName = name->text();
        name->setText(QStringLiteral("angebot.txt"));
        comment->setText(QStringLiteral("for Bernd"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    properties->trigger();
    EXPECT_EQ(shownName, QStringLiteral("offer.txt"));
    CMessageEditActions::Attachments rows;
    list->getAttachments(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->strNewFileName(), QStringLiteral("angebot.txt"));
    EXPECT_EQ(rows[0]->strDescription(), QStringLiteral("for Bernd"));
    EXPECT_EQ(list->rowAt(0)->strDesc(), QStringLiteral("for Bernd"));
    keep(c.view, QStringLiteral("composer_attachment_properties.png"));
    CDialogAttachments::desktop() = {};
    EXPECT_FALSE(ModalLoop::clearAnswers());
}

// An SMS written from a link: the type pop-up shows SMS, and the toolbar's Undo and Redo take back
// and bring again what was typed in the plain-text body.
TEST(ComposerRoad, UndoAndRedoWorkInAPlainTextSmsBody)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    InstallMessageComposer([&s] { return &s.account; });
    OpenComposerForLink(4, QStringLiteral("+49301234567"));
    CMessageViewEditor* composer = openedComposer();
    ASSERT_TRUE(composer);
    auto* window = qobject_cast<CWindow*>(composer->window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitFor([&] { return !composer->isFormatHtml(); }, 10000));
    auto* type = window->findChild<QComboBox*>(QStringLiteral("messageType"));
    ASSERT_TRUE(type);
    EXPECT_TRUE(waitFor([&] {
        type = window->findChild<QComboBox*>(QStringLiteral("messageType"));
        return type && type->currentText() == StringCustom::newWithResourceKey(QStringLiteral("IDS_DOCTYPE_SMS"));
    }, 10000)) << (type ? type->currentText().toStdString() : std::string("no pop-up"));

    CContentEditorTextView* text = composer->editorView()->textView();
    ASSERT_TRUE(text->isVisible());
    const QString before = text->toPlainText();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("See you at eight"));
    const QString typed = text->toPlainText();
    ASSERT_TRUE(typed.contains(QStringLiteral("See you at eight")));
    // The user clicks the toolbar's button, which carries its row's identifier as its name.
    const auto click = [window](const char* id) {
        QAbstractButton* shown = nullptr;
        for (auto* b : window->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
            if (b->isVisible())
                shown = b;
        if (!shown)
            return false;
        EXPECT_TRUE(shown->isEnabled()) << id;
        QTest::mouseClick(shown, Qt::LeftButton);
        return true;
    };
    ASSERT_TRUE(click("DLG_MESSAGEEDIT_UNDO"));
    const QString undone = text->toPlainText();
    EXPECT_LT(undone.size(), typed.size());
    EXPECT_FALSE(undone.contains(QStringLiteral("See you at eight")));
    EXPECT_GE(undone.size(), before.size());
    ASSERT_TRUE(click("DLG_MESSAGEEDIT_REDO"));
    EXPECT_EQ(text->toPlainText(), typed);
    keep(*window, QStringLiteral("composer_sms_undo_redo.png"));
    putComposerWindowsAway();
}

// The message being written prints with its subject, recipient, body and attachment; the menu's
// Print offers the print dialog.
TEST(ComposerRoad, TheMessageBeingWrittenPrints)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("agenda.txt"), "1. start\n");
    Composer c(s.account);
    c.start();
    c.view.detailView()->setSubject(QStringLiteral("Kick-off on Monday"));
    QWidget* keys = c.bodyKeys();
    c.view.editorView()->webView()->setFocus();
    QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QTest::keyClicks(keys, QStringLiteral("Bring the figures"));
    ASSERT_TRUE(waitFor([&] { return c.body().contains(QStringLiteral("Bring the figures")); }, 10000));
    c.view.addAttachmentFiles({file});

    std::shared_ptr<CApiMailItem> item;
    c.view.sendRoad().printableItem([&item](std::shared_ptr<CApiMailItem> made, auto) { item = made; });
    ASSERT_TRUE(waitFor([&] { return item != nullptr; }, 10000));
    EXPECT_NE(item, c.view.currentMessage());
    const QString pdf = dir.filePath(QStringLiteral("message.pdf"));
    std::optional<bool> written;
    PrintJobs::PrintToPdf(PrintTemplate::filledPage(item), pdf, [&](bool ok) { written = ok; });
    ASSERT_TRUE(waitFor([&] { return written.has_value(); }, kWebWaitMs));
    ASSERT_TRUE(*written);
    const QString printed = pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("Kick-off on Monday"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Bring the figures"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("agenda.txt"))) << printed.toStdString();

    QAction* print = nullptr;
    for (QAction* a : c.view.menuButton()->menu()->actions())
        if (a->text() == StringCustom::newWithResourceKey(QStringLiteral("IDM_FILE_PRINT")))
            print = a;
    ASSERT_TRUE(print);
    ASSERT_TRUE(print->isEnabled());
    print->trigger();
    QPrintDialog* dialog = shownPrintDialog(10000);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
}

// The pictures put into the message print with it: a file the user inserted and a pasted picture;
// one the message would not take along (a file that received HTML names) is not read for the paper.
TEST(ComposerRoad, ThePicturesPutIntoTheMessagePrintWithIt)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString inserted = writeFile(dir, QStringLiteral("stand.png"), png(Qt::red));
    const QString foreign = writeFile(dir, QStringLiteral("secret.png"), png(Qt::green));
    Composer c(s.account);
    c.start();
    ASSERT_TRUE(c.view.editorView()->isFormatHtml());
    std::optional<bool> put;
    c.view.editorView()->insertImage(inserted, [&] { put = true; });
    ASSERT_TRUE(waitFor([&] { return put.has_value(); }, 10000));
    put.reset();
    c.view.editorView()->insertHtml(QStringLiteral("<p>Our stand</p><img src='data:image/png;base64,%1'><img src='qvfile://%2'>")
                                        .arg(QString::fromLatin1(png(Qt::blue).toBase64()), foreign),
                                    [&] { put = true; });
    ASSERT_TRUE(waitFor([&] { return put.has_value(); }, 10000));

    const QString pdf = dir.filePath(QStringLiteral("message.pdf"));
    QStringList asked;
    ASSERT_TRUE(printMessage(c.view, pdf, &asked));
    EXPECT_EQ(asked, QStringList{QStringLiteral("cid:qvprint-0")});
    const QImage page = firstPage(pdf);
    ASSERT_FALSE(page.isNull());
    // 160 by 100 CSS pixels are 120 by 75 points.
    EXPECT_GT(pixelsOf(page, Qt::red), 120 * 75 * 8 / 10);
    EXPECT_GT(pixelsOf(page, Qt::blue), 120 * 75 * 8 / 10);
    EXPECT_LT(pixelsOf(page, Qt::green), 100);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Our stand")));
}

// The screenshot command's new message: the picture shows at the end of the text (an address of the
// "file" scheme the view would refuse) and goes with the message.
TEST(ComposerRoad, TheScreenshotShowsInTheNewMessageAndGoesWithIt)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString shot = writeFile(dir, QStringLiteral("screen shot.png"), png(Qt::red));
    InstallMessageComposer([&s] { return &s.account; });
    NewMessageStart start;
    start.flags = 0x100;
    start.screenshotFile = shot;
    MainViewWindows::installed().startMessageEx(start);
    CMessageViewEditor* composer = openedComposer();
    ASSERT_TRUE(composer);

    std::optional<int> width;
    EXPECT_TRUE(waitFor([&] {
        width.reset();
        composer->editorView()->webView()->safePage()->runOwnScript(
            QStringLiteral("(function(){var i=document.images[document.images.length-1];"
                           "return i&&i.complete?i.naturalWidth:-1;})()"),
            [&width](const QVariant& v) { width = v.toInt(); });
        waitFor([&] { return width.has_value(); }, 5000);
        return width == 160;
    }, kWebWaitMs)) << width.value_or(-2);
    keep(*composer->window(), QStringLiteral("composer_screenshot.png"));

    const QString pdf = dir.filePath(QStringLiteral("message.pdf"));
    ASSERT_TRUE(printMessage(*composer, pdf));
    EXPECT_GT(pixelsOf(firstPage(pdf), Qt::red), 120 * 75 * 8 / 10);
    putComposerWindowsAway();
}

// A file deleted after it was attached: Send and the draft on closing both name it, nothing is
// written to the server, and the window keeps the message.
TEST(ComposerRoad, AnAttachmentThatWentAwayIsNamedAndNothingIsWritten)
{
    DemoSession d;
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("gone.pdf"), "%PDF-1.4\n");
    Composer c(d.s.account);
    c.start();
    c.view.detailView()->setSubject(QStringLiteral("With a file"));
    c.view.setExternalMessageParameter(QStringLiteral("bernd@qorvel.example"), QString(), 1);
    c.view.addAttachmentFiles({file});
    ASSERT_TRUE(QFile::remove(file));
    const QString expected = StringCustom::stringWithFormat(
        StringCustom::newWithResourceKey(QStringLiteral("IDS_COMPOSER_ATTACHMENT_GONE")), QStringLiteral("gone.pdf"));
    EXPECT_TRUE(expected.contains(QStringLiteral("gone.pdf")));
    expectSendAndDraftRefused(c, d, expected, QStringLiteral("composer_attachment_gone.png"));
    EXPECT_EQ(c.view.attachmentList()->count(), 1u);
}

// Save of a new message asks for the folder starting at the drafts, not at the in-box.
TEST(ComposerRoad, SavingANewMessageStartsAtTheDrafts)
{
    ProfileHome home;
    SessionServer s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
    ASSERT_TRUE(s.logon());
    const QString drafts = s.account.specialArchive(SpecialArchive::Drafts);
    ASSERT_FALSE(drafts.isEmpty());
    Composer c(s.account);
    c.start();
    c.view.detailView()->setSubject(QStringLiteral("Later"));
    c.view.onModified();
    QString startedAt;
    ModalLoop::answerNextWith([&](QWidget* window) {
        auto* tree = window->findChild<CArchiveTree*>();
        if (tree)
            waitFor([&] { return !tree->loading().isBusy() && !tree->getSelectedPath().isEmpty(); }, 10000);
        startedAt = tree ? tree->getSelectedPath() : QString();
        keep(*window, QStringLiteral("composer_save_starts_at_drafts.png"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
    });
    EXPECT_FALSE(c.view.onFileSave());
    EXPECT_EQ(startedAt.compare(drafts, Qt::CaseInsensitive), 0) << qPrintable(startedAt);
    EXPECT_FALSE(ModalLoop::clearAnswers());
}

// In a composer window: typing, a click on the formatting bar beside the buttons and on a greyed
// button, italic, and typing again: every word lands in the body, which keeps the focus. The reply
// font: text in the default style's family that this system lacks is drawn in the sans-serif face.
TEST(ComposerRoad, TheFormattingBarNeverTakesTheTypingOutOfTheBody)
{
    ProfileHome home;
    SessionServer s;
    ASSERT_TRUE(s.logon());
    InstallMessageComposer([&s] { return &s.account; });
    OpenComposerForLink(1, QStringLiteral("bernd@qorvel.example"));
    CMessageViewEditor* composer = openedComposer();
    ASSERT_TRUE(composer);
    ASSERT_TRUE(composer->isFormatHtml());
    QWidget* window = composer->window();
    CContentEditorWebView* web = composer->editorView()->webView();
    QWidget* keys = composerBodyKeys(*composer);
    const auto body = [composer] { return composerBodyText(*composer); };
    web->setFocus();
    QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    ASSERT_TRUE(waitFor([&] { return composer->formattingBar()->button(QStringLiteral("italic"))
                                      && composer->formattingBar()->button(QStringLiteral("italic"))->isEnabled(); }, 10000));
    QTest::keyClicks(keys, QStringLiteral("Read the "));
    ASSERT_TRUE(waitFor([&] { return body().contains(QStringLiteral("Read the")); }, 10000));

    CComposerFormattingBar* bar = composer->formattingBar();
    // Beside the last control of the bar, where no button is.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_TRUE(keys->hasFocus());
    QToolButton* italic = bar->button(QStringLiteral("italic"));
    ASSERT_TRUE(italic);
    italic->setEnabled(false);
    QTest::mouseClick(italic, Qt::LeftButton);
    italic->setEnabled(true);
    EXPECT_TRUE(keys->hasFocus());
    QTest::mouseClick(italic, Qt::LeftButton);
    QTest::keyClicks(keys, QStringLiteral("summary first."));
    EXPECT_TRUE(waitFor([&] { return body().contains(QStringLiteral("Read the summary first.")); }, 10000))
        << body().toStdString();
    EXPECT_TRUE(keys->hasFocus());
    EXPECT_TRUE(bar->button(QStringLiteral("bold"))->isEnabled());
    keep(*window, QStringLiteral("composer_italic_keeps_typing.png"));

    // The width of a line in the default style's face that is missing here equals its width in
    // the sans-serif face the font box shows.
    std::optional<QVariant> widths;
    const QString sans = web->page()->settings()->fontFamily(QWebEngineSettings::StandardFont);
    web->safePage()->runOwnScript(
        QStringLiteral("(() => { const m = (f) => { const s = document.createElement('span');"
                       " s.style.font = f; s.textContent = 'Wide and narrow: iiiWWW mmm lll';"
                       " document.body.appendChild(s); const w = s.getBoundingClientRect().width; s.remove(); return w; };"
                       " return [m('10pt Courier New'), m('10pt \"%1\"'), m('10pt serif')]; })()")
            .arg(sans),
        [&widths](const QVariant& v) { widths = v; });
    ASSERT_TRUE(waitFor([&] { return widths.has_value(); }, 10000));
    const QVariantList w = widths->toList();
    ASSERT_EQ(w.size(), 3);
    EXPECT_DOUBLE_EQ(w[0].toDouble(), w[1].toDouble()) << qPrintable(sans);
    EXPECT_NE(w[0].toDouble(), w[2].toDouble());

    // Escape in the body asks whether to keep the draft; Cancel keeps the window and the text.
    keys->setFocus();
    bool askedInBody = false;
    ModalLoop::answerNextWith([&askedInBody](QWidget* question) {
        askedInBody = true;
        ModalLoop::stop(question, DialogResult::Cancel);
    });
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return askedInBody; }, 10000));
    spinFor(100);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(body().contains(QStringLiteral("Read the summary first.")));

    // Escape in the To field closes the window, as in the body: first the draft question (No).
    IContactTokenField* to = composer->detailView()->recipientField(DetailViewTag::To)->tokenField();
    ASSERT_NE(to, nullptr);
    auto* real = dynamic_cast<CContactTokenField*>(to);
    QWidget* toKeys = real ? real->editor() : to->widget();
    toKeys->setFocus();
    bool asked = false;
    ModalLoop::answerNextWith([&asked](QWidget* question) {
        asked = true;
        ModalLoop::stop(question, DialogResult::No);
    });
    QTest::keyClick(toKeys, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }, 10000));
    EXPECT_TRUE(asked);
    ModalLoop::clearAnswers();
    putComposerWindowsAway();
}

// The body lives in the editor's renderer process; when that process ends, what was written is gone.
// Send and the draft's save say so, and nothing goes out: an empty message must not leave as if the
// user had written it, nor may the window wait for good for a body that never comes.
TEST(ComposerRoad, ABodyLostWithItsRendererIsNeitherSentNorSaved)
{
    DemoSession d;
    Composer c(d.s.account);
    c.start();
    c.view.detailView()->setSubject(QStringLiteral("Offer"));
    c.view.setExternalMessageParameter(QStringLiteral("bernd@qorvel.example"), QString(), 1);
    bool typed = false;
    c.view.editorView()->insertString(QStringLiteral("Here is our offer."), [&typed] { typed = true; });
    ASSERT_TRUE(waitFor([&] { return typed; }, kWebWaitMs));
    c.view.onModified();
    CSafeWebPage* page = c.view.editorView()->webView()->safePage();
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(kWebWaitMs));
    const QString lost = StringCustom::newWithResourceKey(QStringLiteral("IDS_COMPOSER_BODY_LOST"));
    expectSendAndDraftRefused(c, d, lost, QStringLiteral("composer_body_lost.png"));
    // Nor is it printed as an empty message.
    std::optional<std::shared_ptr<CApiMailItem>> printable;
    c.view.sendRoad().printableItem([&printable](std::shared_ptr<CApiMailItem> made, auto) { printable = made; });
    ASSERT_TRUE(waitFor([&] { return printable.has_value(); }, kWebWaitMs));
    EXPECT_EQ(*printable, nullptr);
}
