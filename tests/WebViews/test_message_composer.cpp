// The composer against the development server, with typed input: Anna writes to Bernd with one
// attachment and sends; the job and Bernd's in-box hold it; Bernd replies from his in-box, and the
// message he answered is marked replied only then. A send the server refuses keeps the composer.
#include "Client/AccountFixture.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/WebViews/PreviewWebContent.h"
#include "Client/WebViews/SafeWebPage.h"
#include "Client/WebViews/WebSchemes.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeModel.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/MainViewWindows.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "DevServer/MailFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"
#include "Client/AccountSettings.h"
#include "WebViews/ComposerBodyText.h"
#include "WebViews/WebWait.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The picture's format follows from the suffix of `name`. If the folder cannot be made, the ASSERT
// returns from this helper and the test itself carries on with the failure recorded.
void keep(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(w.grab().save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

// A composer window of the session, its body loaded.
struct Composer
{
    // The signals are connected here, before a test calls one of the startEditor methods, so an
    // early contentReady is not lost. The window is shown because typed keys need a widget that
    // can take the focus.
    explicit Composer(CAccount& session) : view(&session, false)
    {
        QObject::connect(&view, &CMessageViewEditor::contentReady, [this] { ready = true; });
        // Both sends and saves report through this signal. Nothing resets `ended` afterwards, so
        // use one Composer for one send or save.
        QObject::connect(&view, &CMessageViewEditor::workEnded, [this](bool ok, const QString& why) {
            ended = ok;
            reason = why;
        });
        view.resize(900, 680);
        view.show();
    }
    // Call it after a startEditor method. The ASSERT ends this method alone, so a composer that
    // never gets ready is reported here while the test goes on to its next step.
    void waitReady() { ASSERT_TRUE(waitFor([this] { return ready; }, kWebWaitMs)); }
    // Sends real key events, so the text passes through the widget's own handling, such as the
    // semicolon that completes an address in a recipient field.
    void type(QWidget* into, const QString& text)
    {
        into->setFocus();
        QTest::keyClicks(into, text);
    }
    void typeBody(const QString& text) { ASSERT_TRUE(typeIntoComposerBody(view, text)) << body().toStdString(); }
    // The view answers through a callback, so this waits up to ten seconds for it. Without an
    // answer the result is an empty string, the same as for an empty text.
    QString html()
    {
        std::optional<QString> text;
        view.editorView()->getHtmlText([&text](const QString& t) { text = t; });
        waitFor([&] { return text.has_value(); }, 10000);
        return text.value_or(QString());
    }
    QWidget* bodyKeys() { return composerBodyKeys(view); }
    QString body() { return composerBodyText(view); }
    // Gives null unless the row's field is a CContactTokenField. The test that types an address
    // therefore sets the token field factory before it creates its composer.
    QLineEdit* recipientEditor(int tag)
    {
        auto* field = qobject_cast<CContactTokenField*>(view.detailView()->recipientField(tag)->tokenField()->widget());
        return field ? field->editor() : nullptr;
    }
    CMessageViewEditor view;
    bool ready = false;
    // Empty while no answer has come, then true for success or false for a refusal, with the words
    // in `reason`.
    std::optional<bool> ended;
    QString reason;
};

// Presses the default button of the next `count` modal windows as each shows and allows it; `before`
// runs just before each press.
void pressDefaultButtons(int count, std::function<void(QWidget*)> before = {})
{
    // A modal window keeps its caller waiting, so this has to be started before the action that
    // opens it. The timer fires inside the window's own event loop, and its parent is the
    // application because this function has long returned by then.
    auto* timer = new QTimer(qApp);
    // Shared, because the timer's function outlives this call and counts down across several
    // ticks.
    auto left = std::make_shared<int>(count);
    QObject::connect(timer, &QTimer::timeout, [timer, left, before] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isModal())
                continue;
            for (QPushButton* button : w->findChildren<QPushButton*>())
                if (button->isDefault() && button->isEnabled()) {
                    // Counted before the click, as a click can run a good deal of code before it
                    // returns. With a count of 1 the first press takes this from 1 to 0 and the
                    // timer is given up.
                    if (--*left == 0)
                        timer->deleteLater();
                    // The window is still open here, so a test can fill in a field that the
                    // default button then accepts.
                    if (before)
                        before(w);
                    // The click may close or destroy windows in the list being walked, so the
                    // function returns right after it and leaves other windows to the next tick.
                    button->click();
                    return;
                }
        }
    });
    timer->start(50);
}

// Presses OK on the reply question once it shows.
void answerReplyQuestion()
{
    // Start this before sendMessage(), which does not return while the question is open. It polls
    // like pressDefaultButtons, for a single window and without a step before the press.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isModal())
                continue;
            for (QPushButton* button : w->findChildren<QPushButton*>())
                if (button->isDefault() && button->isEnabled()) {
                    timer->deleteLater();
                    button->click();
                    return;
                }
        }
    });
    timer->start(50);
}

// The composer of the window a command opened, once it is shown.
CMessageViewEditor* openedComposerWindow()
{
    // Looks through the application's top-level windows for a visible one that holds a composer.
    // With several of them the last one found is taken, so earlier composers should be closed or
    // hidden. The result is null when the wait runs out, and callers have to check it.
    CMessageViewEditor* composer = nullptr;
    waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<CMessageViewEditor*>(); c && w->isVisible())
                composer = c;
        return composer != nullptr;
    }, kWebWaitMs);
    return composer;
}

// The composer's body as plain text once it holds `part` (or when the wait gives up).
QString composerTextOnceItHas(CMessageViewEditor& composer, const QString& part)
{
    std::optional<QString> text;
    waitFor([&] {
        // While the page is still loading, the text read could be that of an unfinished body.
        if (composer.editorView()->isLoadingHtml())
            return false;
        // Without this the inner wait would end at once on the previous round's answer.
        text.reset();
        composer.editorView()->getPlainText([&text](const QString& t) { text = t; });
        waitFor([&] { return text.has_value(); }, 5000);
        return text && text->contains(part);
    }, kWebWaitMs);
    // The last text read is returned even when `part` is missing, so callers test for it again and
    // can print what was there instead.
    return text.value_or(QString());
}

// A delivered message together with the archive it lies in. The reply needs both, since they lead
// back to the message that gets marked as replied.
struct Delivered
{
    TSendRec record;
    QString archive;
};

// Walks the jobs in the order the server lists them and takes the first in-box item of the given
// user. The result is empty when there is none or when its record cannot be read in full.
std::optional<Delivered> inBoxItem(SessionServer& s, int32_t userId)
{
    for (const DevReceivedJob& job : s.ts.server().receivedJobs())
        for (const DevDeliveredItem& item : job.delivered)
            if (item.place == DevDeliveredItem::Place::InBox && item.userId == userId) {
                const auto bytes = s.store().readRecord(s.store().localPath(item.archive).value_or(QString()), 34, item.recno);
                // A stored record starts with the fixed TSendRec part and may go on behind it. A
                // shorter one would make the copy below read past its end.
                if (!bytes || bytes->size() < qsizetype(TSendRec::kSize))
                    return std::nullopt;
                Delivered d;
                std::memcpy(d.record.bytes(), bytes->constData(), TSendRec::kSize);
                d.archive = item.archive;
                return d;
            }
    return std::nullopt;
}

}  // namespace

TEST(ComposerWeb, AnnaWritesToBerndWhoRepliesAndTheOriginalIsMarkedReplied)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Must be set before the composer is built, because its recipient rows get their fields from
    // this factory. The function refers to the local session and is therefore cleared at the end
    // of the test.
    CEditContactView::tokenFieldFactory() = [&s](QWidget* parent) -> IContactTokenField* {
        auto* field = new CContactTokenField(parent);
        field->setAccount(&s.account);
        return field;
    };
    const QString bernd = s.ts.server().config().mailOf(s.ts.server().config().users[1]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("messdaten.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tag;Wert\n1;42\n");
    }

    {
        Composer anna(s.account);
        anna.view.startEditorNew();
        anna.waitReady();
        QLineEdit* to = anna.recipientEditor(DetailViewTag::To);
        ASSERT_NE(to, nullptr);
        // The semicolon ends the address and turns it into a token. That takes a moment, so the
        // next line waits until the row counts one contact.
        anna.type(to, bernd + QLatin1Char(';'));
        ASSERT_TRUE(waitFor([&] { return anna.view.detailView()->recipientField(DetailViewTag::To)->getContactsCount() == 1; }, 10000));
        anna.type(anna.view.detailView()->subjectBox()->lineEdit(), QStringLiteral("Messdaten"));
        anna.typeBody(QStringLiteral("Hallo Bernd, die Daten im Anhang."));
        anna.view.addAttachmentFiles({file});
        EXPECT_EQ(anna.view.attachmentList()->count(), 1u);
        keep(anna.view, QStringLiteral("composer_new_mail.png"));

        EXPECT_FALSE(anna.view.sendMessage()) << "the window closes when the work answers, not at once";
        EXPECT_TRUE(anna.view.isBusy());
        // The send has merely been started at this point; its outcome arrives with workEnded, and
        // the composer has to live until then.
        ASSERT_TRUE(waitFor([&] { return anna.ended.has_value(); }, kWebWaitMs));
        ASSERT_TRUE(*anna.ended) << anna.reason.toStdString();
    }

    const std::vector<DevReceivedJob> jobs = s.ts.server().receivedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    const DevReceivedJob& job = jobs.front();
    EXPECT_FALSE(job.failed) << job.failure.toStdString();
    // Joined into one text, so the search does not depend on which command line carries the
    // address.
    const QByteArray lines = job.commands.join('\n');
    EXPECT_TRUE(lines.contains(bernd.toLatin1())) << lines.toStdString();
    EXPECT_TRUE(job.content.contains("Hallo Bernd")) << job.content.toStdString();
    // The attachment travels beside the job as a file of its own, whose name ends in ".$01".
    EXPECT_TRUE(std::any_of(job.sideFiles.begin(), job.sideFiles.end(),
                            [](const QString& f) { return f.endsWith(QLatin1String(".$01"), Qt::CaseInsensitive); }))
        << job.sideFiles.join(u' ').toStdString();

    const std::optional<Delivered> received = inBoxItem(s, SessionServer::kBerndId);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->record.Options() & SR_OPT_HAS_ATTACHMENTS);
    // The starting point for the last part of the test: the mark is still missing here, so finding
    // it later is due to the reply.
    EXPECT_FALSE(received->record.Flags() & SR_FLAG_REPLIED);

    CAccount berndSession;
    // The second session talks to the same test server, whose port has to be known before the
    // logon.
    berndSession.setServerPort(s.ts.port());
    std::optional<LogonMessage> quiet;
    ASSERT_TRUE(berndSession.logon(QStringLiteral("127.0.0.1"), QStringLiteral("bernd"), QStringLiteral("s3cret"), &quiet, nullptr));
    {
        Composer reply(berndSession);
        EXPECT_TRUE(reply.view.startEditorReply(received->record, 34, received->archive, false));
        reply.waitReady();
        EXPECT_EQ(reply.view.detailView()->subjectBox()->currentText(), QStringLiteral("Re: Messdaten"));
        // Nobody typed an address here, so the one contact was taken from the message being
        // answered.
        EXPECT_EQ(reply.view.detailView()->recipientField(DetailViewTag::To)->getContactsCount(), 1u);
        reply.typeBody(QStringLiteral("Danke!"));
        keep(reply.view, QStringLiteral("composer_reply.png"));
        // Started ahead of the send, since the question comes up while sendMessage() is running.
        answerReplyQuestion();
        reply.view.sendMessage();
        ASSERT_TRUE(waitFor([&] { return reply.ended.has_value(); }, kWebWaitMs));
        ASSERT_TRUE(*reply.ended) << reply.reason.toStdString();
    }
    // The record is read from the store again, because `received` is a copy made before the reply
    // and cannot show the change.
    const auto bytes = s.store().readRecord(s.store().localPath(received->archive).value_or(QString()), 34,
                                            int32_t(received->record.recno()));
    ASSERT_TRUE(bytes);
    TSendRec after;
    std::memcpy(after.bytes(), bytes->constData(), TSendRec::kSize);
    EXPECT_TRUE(after.Flags() & SR_FLAG_REPLIED);
    const std::vector<DevReceivedJob> all = s.ts.server().receivedJobs();
    ASSERT_EQ(all.size(), 2u);
    // The reply's text travels as its HTML body, in the job's property file.
    const DevReceivedJob& answer = all.back();
    const auto props = std::find_if(answer.sideFiles.begin(), answer.sideFiles.end(),
                                    [](const QString& f) { return f.endsWith(QLatin1String(".0tx"), Qt::CaseInsensitive); });
    ASSERT_NE(props, answer.sideFiles.end());
    const std::optional<DevPropertyMap> properties = DevPropertyFile::load(answer.folder + QLatin1Char('/') + *props);
    // The count is checked first because at(1) throws when the entry is missing.
    ASSERT_TRUE(properties && properties->count(1));
    EXPECT_TRUE(properties->at(1).bytes.contains("Danke!")) << properties->at(1).bytes.toStdString();
    EXPECT_TRUE(all.back().commands.join('\n').contains("anna")) << all.back().commands.join('\n').toStdString();
    CEditContactView::tokenFieldFactory() = {};
}

TEST(ComposerWeb, AFailedSendKeepsTheWindowTheTextAndTheAttachmentsAndSaysWhy)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a");
    }
    Composer c(s.account);
    c.view.startEditorNew();
    c.waitReady();
    // No recipient is given, and that makes the send fail. Subject, text and attachment are there
    // so that their survival can be checked afterwards.
    c.view.detailView()->setSubject(QStringLiteral("Ohne Empfänger"));
    c.typeBody(QStringLiteral("Text bleibt"));
    c.view.addAttachmentFiles({file});
    bool finished = false;
    c.view.setFinished([&finished] { finished = true; });
    c.view.sendMessage();
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
    EXPECT_FALSE(*c.ended);
    // The call that closes the window could still be waiting in the event loop when workEnded
    // arrives, so the loop gets 100 milliseconds before `finished` is judged.
    spinFor(100);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(c.view.isBusy());
    EXPECT_FALSE(c.reason.isEmpty());
    EXPECT_TRUE(c.body().contains(QLatin1String("Text bleibt")));
    EXPECT_EQ(c.view.attachmentList()->count(), 1u);
    // The send was turned down before a job reached the server.
    EXPECT_TRUE(s.ts.server().receivedJobs().empty());
    keep(c.view, QStringLiteral("composer_send_failed.png"));
}

// Saving an opened message writes it in its place and closes the window; in a packed archive nothing
// changes, and the composer stays with the reason.
TEST(ComposerWeb, SavingInPlaceWritesTheMessageAndAPackedArchiveRefusesIt)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString root = s.store().userFolder(SessionServer::kAnnaId);
    ASSERT_TRUE(s.store().makeFolder(root));
    const QString rootLocal = s.store().localPath(root).value_or(QString());
    ASSERT_GE(DevArchives::createArchive(s.store(), rootLocal, QStringLiteral("Ablage")), 0);
    ASSERT_GE(DevArchives::createArchive(s.store(), rootLocal, QStringLiteral("Gepackt")), 0);
    const QString filed = root + QStringLiteral("Ablage");
    const QString packed = root + QStringLiteral("Gepackt");
    // Stores a small mail in the folder and returns its fixed record part with its number, which
    // is what startEditor and the later comparison need. If the store fails, the expectation
    // reports it and the number is 0.
    const auto store = [&s](const QString& folder) {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Alt");
        mail.plainBody = QStringLiteral("Notiz");
        const auto item = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(item);
        const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, item ? item->recno : 0);
        TSendRec r;
        if (bytes && bytes->size() >= int(TSendRec::kSize))
            std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        return std::make_pair(r, item ? item->recno : 0);
    };
    // Both mails are stored before the archive is marked as packed further down, so the mark
    // cannot get in the way of preparing the test.
    const auto [packedRecord, packedNo] = store(packed);
    const auto [filedRecord, filedNo] = store(filed);
    const QString packedLocal = s.store().localPath(packed).value_or(QString());
    {
        // An archive's own entry is a record in its parent folder, given here as its number and
        // its bytes. The flag therefore has to be written there, not inside the archive.
        auto own = DevArchives::ownEntry(s.store(), packedLocal);
        ASSERT_TRUE(own);
        QByteArray record = own->second;
        // The bit is added with OR, so the entry's other flags stay as they were. Writing under
        // the old number and getting that number back shows that the entry was replaced, not added
        // a second time.
        DevArchives::setU32(record, DevArchives::kFlagsExOffset,
                            DevArchives::u32(record, DevArchives::kFlagsExOffset) | 0x08000000u);
        ASSERT_EQ(s.store().writeRecord(rootLocal, DevArchives::kArchiveType, own->first, record), own->first);
    }
    // Reads the subject from the stored record, so the checks show what reached the store and not
    // what the composer displays. A missing record gives an empty text.
    const auto subjectOf = [&s](const QString& folder, int32_t recno) {
        const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, recno);
        return bytes ? DevArchives::tagText(*bytes, 4) : QByteArray();
    };

    {
        Composer c(s.account);
        c.view.startEditor(packedRecord, 34, packed);
        c.waitReady();
        c.view.detailView()->setSubject(QStringLiteral("Neu"));
        // The subject was set by code and not by typing, so the change is announced by hand.
        c.view.onModified();
        bool finished = false;
        c.view.setFinished([&finished] { finished = true; });
        // Has to be waiting before the save, because the refusal is shown in a modal window.
        pressDefaultButtons(1);  // the refusal
        EXPECT_FALSE(c.view.onFileSave());
        ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
        EXPECT_FALSE(*c.ended);
        spinFor(100);
        EXPECT_FALSE(finished);
        EXPECT_EQ(c.reason, StringCustom::newWithResourceKey(QStringLiteral("IDS_DELETEPACKEDARCHIVE")));
        // The composer still counts as changed, so the new subject is not taken for saved, and the
        // next line shows that the store kept "Alt".
        EXPECT_TRUE(c.view.isModified());
        EXPECT_EQ(subjectOf(packed, packedNo), QByteArrayLiteral("Alt"));
    }
    {
        Composer c(s.account);
        c.view.startEditor(filedRecord, 34, filed);
        c.waitReady();
        c.view.detailView()->setSubject(QStringLiteral("Neu"));
        c.view.onModified();
        bool finished = false;
        c.view.setFinished([&finished] { finished = true; });
        c.view.onFileSave();
        ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
        ASSERT_TRUE(*c.ended) << c.reason.toStdString();
        EXPECT_FALSE(c.view.isModified());
        EXPECT_EQ(subjectOf(filed, filedNo), QByteArrayLiteral("Neu"));
        // The window's closing follows the answer of the work and may need another turn of the
        // event loop, hence a wait and not a plain check.
        EXPECT_TRUE(waitFor([&] { return finished; }));
    }
}

// A new message is saved into the folder the user picks in the chooser, with the mouse; the choice is
// remembered and the next new message's chooser starts there; Cancel there saves nothing.
TEST(ComposerWeb, SavingANewMessageAsksForTheFolderAndRemembersIt)
{
    // Declared before the session, so it is destroyed after it.
    ProfileHome home;
    SessionServer s;
    // A user with the standard folders: the chooser lists them.
    QString error;
    ASSERT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
    ASSERT_TRUE(s.logon());
    const QString inbox = s.account.specialArchive(SpecialArchive::InBox);
    ASSERT_FALSE(inbox.isEmpty());
    ASSERT_GT(DevArchives::createArchive(s.store(), s.store().localPath(inbox).value_or(QString()), QStringLiteral("Ablage")), 0);
    // Archive paths are written with backslashes, so the new folder lies directly below the
    // in-box.
    const QString folder = inbox + QStringLiteral("\\Ablage");
    const QString folderLocal = s.store().localPath(folder).value_or(QString());
    // Prepared answers are shared by the whole program. Clearing them keeps one left by another
    // test from reaching this chooser, and the last line of the test checks that both answers
    // prepared here were used.
    ModalLoop::clearAnswers();
    // Lists the subjects of the folder's stored messages. Comparing the whole list checks the
    // number of messages along with their names, so a second copy would be noticed.
    const auto subjects = [&] {
        QList<QByteArray> out;
        for (const auto& [recno, bytes] : s.store().records(folderLocal, 34))
            out.append(DevArchives::tagText(bytes, 4));
        return out;
    };
    // Answers the next chooser: `choose` runs once its list is there.
    const auto answerChooser = [](std::function<void(QWidget*, CArchiveTree*)> choose) {
        // Registered in advance, because the chooser runs its own loop inside onFileSave() and the
        // test gets no turn before it closes.
        ModalLoop::answerNextWith([choose](QWidget* window) {
            // A failed step below must not leave the chooser's run going.
            QTimer::singleShot(30000, window, [window] {
                if (ModalLoop::isRunning(window)) {
                    ADD_FAILURE() << "the chooser stayed open";
                    ModalLoop::stop(window, DialogResult::Cancel);
                }
            });
            auto* tree = window->findChild<CArchiveTree*>();
            auto* ok = window->findChild<QPushButton*>(QStringLiteral("IDS_OK"));
            // A failing ASSERT leaves this function with the chooser still open; the timer above
            // then ends it after 30 seconds.
            ASSERT_TRUE(tree && ok);
            // The tree fills after the window has opened. Both conditions are needed, as an idle
            // tree may not have started loading yet.
            const bool ready = waitFor([&] { return !tree->loading().isBusy() && !tree->treeModel()->rootItems().empty(); }, 10000);
            EXPECT_TRUE(ready) << "the chooser's list never came";
            if (!ready)
                return ModalLoop::stop(window, DialogResult::Cancel);
            choose(window, tree);
        });
    };
    const auto newMessage = [](Composer& c, const QString& subject) {
        c.view.startEditorNew();
        c.waitReady();
        c.view.detailView()->setSubject(subject);
        c.view.onModified();
    };

    {
        Composer c(s.account);
        newMessage(c, QStringLiteral("Abgelegt"));
        bool finished = false;
        c.view.setFinished([&finished] { finished = true; });
        answerChooser([&](QWidget* window, CArchiveTree* tree) {
            // The in-box row is opened, then the folder's row below it clicked.
            CArchiveTreeItem* in = nullptr;
            for (const auto& r : tree->treeModel()->rootItems())
                if (r->archiveData() && r->archiveData()->archivePath().compare(inbox, Qt::CaseInsensitive) == 0)
                    in = r.get();
            ASSERT_TRUE(in);
            // The rows below the in-box are loaded when it is opened, so the folder's row does not
            // have to exist at this point.
            tree->loading().expandItem(in);
            CArchiveTreeItem* row = nullptr;
            // The assignment inside the condition keeps the row that was found. Waiting until the
            // tree is idle as well keeps rows from still moving when the click position is worked
            // out.
            ASSERT_TRUE(waitFor([&] { return (row = tree->findChildItem(in, folder)) && !tree->loading().isBusy(); }, 10000));
            const QModelIndex index = tree->treeModel()->indexOf(row);
            // The row has to be in view first, since the click goes to the centre of its rectangle
            // in the viewport.
            tree->scrollTo(index);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
            EXPECT_EQ(tree->getSelectedPath().compare(folder, Qt::CaseInsensitive), 0) << qPrintable(tree->getSelectedPath());
            auto* ok = window->findChild<QPushButton*>(QStringLiteral("IDS_OK"));
            ASSERT_TRUE(ok->isEnabled());
            keep(*window, QStringLiteral("composer_save_chooser.png"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        // False although the save goes well: the work is still running, and the window closes
        // later through the finished function.
        EXPECT_FALSE(c.view.onFileSave());
        ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
        ASSERT_TRUE(*c.ended) << c.reason.toStdString();
        EXPECT_EQ(subjects(), QList<QByteArray>{QByteArrayLiteral("Abgelegt")});
        QString remembered;
        // The folder is remembered per server, under the name the session gives for it.
        GetServerProfileString("Settings", s.account.getServerName(), "LastSaveArchive", QString(), remembered);
        EXPECT_EQ(remembered.compare(folder, Qt::CaseInsensitive), 0) << qPrintable(remembered);
        // A successful save closes the composer's window.
        EXPECT_TRUE(waitFor([&] { return finished; }));
    }
    {
        Composer c(s.account);
        newMessage(c, QStringLiteral("Verworfen"));
        bool finished = false;
        c.view.setFinished([&finished] { finished = true; });
        QString startedAt;
        answerChooser([&](QWidget* window, CArchiveTree* tree) {
            // Nothing is clicked in this round. The chooser has to reach the remembered folder by
            // itself, which takes until the rows on the way there have been loaded.
            waitFor([&] { return tree->getSelectedPath().compare(folder, Qt::CaseInsensitive) == 0; }, 10000);
            startedAt = tree->getSelectedPath();
            EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("IDS_OK"))->isEnabled());
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
        });
        EXPECT_FALSE(c.view.onFileSave());
        // The chooser opened and closed within onFileSave(), so `startedAt` is already filled in.
        EXPECT_EQ(startedAt.compare(folder, Qt::CaseInsensitive), 0) << qPrintable(startedAt);
        // After Cancel no work should start at all, so some time is given in which a stray answer
        // or a closing window would show up.
        spinFor(300);
        EXPECT_FALSE(c.ended.has_value());
        EXPECT_FALSE(finished);
        EXPECT_TRUE(c.view.isModified());
        EXPECT_EQ(subjects(), QList<QByteArray>{QByteArrayLiteral("Abgelegt")});
    }
    EXPECT_FALSE(ModalLoop::clearAnswers());
}

// Control+I asks for the initials once and puts them at the caret; the bar's size and colour reach
// the selected text; the menu's rows and format follow what the user did.
TEST(ComposerWeb, InitialsFormattingAndTheMenuActOnTheComposer)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    s.account.settings().writeServerProfileString("UserSignature", QString());
    s.account.settings().writeServerProfileString("UserSignaturePath", QString());
    WriteProfileInt32("Settings", "ViewBcc", 0);
    Composer c(s.account);
    c.view.startEditorNew();
    c.waitReady();
    c.typeBody(QStringLiteral("Gruss"));

    // No initials yet: the dialog asks, and what it keeps goes in at the caret.
    pressDefaultButtons(1, [](QWidget* dialog) {
        // Runs just before the default button is pressed, so the dialog accepts "AB". If the field
        // is not found nothing is entered, and the wait for "GrussAB" fails.
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("mInititials")))
            field->setText(QStringLiteral("AB"));
    });
    QTest::keyClick(c.bodyKeys(), Qt::Key_I, Qt::ControlModifier);
    // The initials stand directly behind the typed word, where the caret was, and not at the start
    // or on a line of their own.
    ASSERT_TRUE(waitFor([&] { return c.body().contains(QLatin1String("GrussAB")); }, 10000)) << c.body().toStdString();
    QString stored;
    s.account.settings().getServerProfileString("UserSignature", QString(), stored);
    EXPECT_EQ(stored, QStringLiteral("AB"));
    // No answer is prepared for a dialog this time, so the second "AB" has to come from the stored
    // initials.
    QTest::keyClick(c.bodyKeys(), Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return c.body().contains(QLatin1String("GrussABAB")); }, 10000)) << c.body().toStdString();

    CComposerFormattingBar* bar = c.view.formattingBar();
    // The dialog took the focus; a click gives it back to the body.
    c.view.editorView()->webView()->setFocus();
    QTest::mouseClick(c.bodyKeys(), Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QTest::keyClick(c.bodyKeys(), Qt::Key_A, Qt::ControlModifier);
    // The size and colour that follow apply to the selection, so this waits until the bar is in
    // use for the body again.
    ASSERT_TRUE(waitFor([&] { return bar->button(QStringLiteral("bold"))->isEnabled(); }, 5000));
    // The End key goes to the last entry of the size list, which has to arrive in the body as
    // 72pt.
    QTest::keyClick(bar->sizeBox(), Qt::Key_End);
    ASSERT_TRUE(waitFor([&] { return c.html().contains(QLatin1String("font-size: 72pt")); }, 10000)) << c.html().toStdString();
    QTest::mouseClick(bar->colourButton(), Qt::LeftButton);
    ASSERT_NE(bar->colourPanel(), nullptr);
    // Hexadecimal 12, 80 and C0 are 18, 128 and 192 in decimal, the form in which the body's HTML
    // gives the colour.
    bar->colourPanel()->setCurrentColor(QColor(0x12, 0x80, 0xC0));
    bar->colourPanel()->accept();
    ASSERT_TRUE(waitFor([&] { return c.html().contains(QLatin1String("rgb(18, 128, 192)")); }, 10000)) << c.html().toStdString();
    EXPECT_TRUE(c.view.isModified());

    // The Bcc row comes and goes with its menu item, which keeps its mark and the preference.
    QAction* bcc = c.view.menuItem(705);
    ASSERT_NE(bcc, nullptr);
    EXPECT_FALSE(bcc->isChecked());
    // Asks whether the row itself is hidden within the composer, which does not depend on the
    // window being on screen.
    EXPECT_FALSE(c.view.detailView()->recipientField(DetailViewTag::Bcc)->isVisibleTo(&c.view));
    bcc->trigger();
    EXPECT_TRUE(bcc->isChecked());
    EXPECT_TRUE(c.view.detailView()->recipientField(DetailViewTag::Bcc)->isVisibleTo(&c.view));
    // The default given is the opposite of the value expected, here 0 against 1 and below 1
    // against 0, so a setting that was never written cannot pass.
    EXPECT_EQ(GetProfileInt32("Settings", "ViewBcc", 0), 1);
    bcc->trigger();
    EXPECT_FALSE(bcc->isChecked());
    EXPECT_EQ(GetProfileInt32("Settings", "ViewBcc", 1), 0);

    // Plain text after the question; the marks move and the formatting bar goes.
    QAction* plain = c.view.menuItem(503);
    QAction* html = c.view.menuItem(504);
    ASSERT_TRUE(plain && html);
    EXPECT_TRUE(html->isChecked());
    // Prepared before the menu item is triggered, because the question about losing the formatting
    // is modal.
    pressDefaultButtons(1);
    plain->trigger();
    // The change of format finishes later, so the menu item's mark and the composer's own format
    // are waited for together.
    ASSERT_TRUE(waitFor([&] { return !c.view.isFormatHtml() && plain->isChecked(); }, 10000));
    EXPECT_FALSE(html->isChecked());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(c.body().contains(QLatin1String("GrussABAB")));
    keep(c.view, QStringLiteral("composer_plain_menu.png"));
}

// The main window's content pane holds the composer in the reading pane's place; a good send gives
// the place back.
TEST(ComposerWeb, TheEmbeddedComposerSendsAndGivesWayToTheReadingPane)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    InstallMessageComposer([&s] { return &s.account; });
    const QString bernd = s.ts.server().config().mailOf(s.ts.server().config().users[1]);
    {
        // The inner scope destroys the pane and the composer in it before the jobs are looked at
        // and the installed functions are taken away.
        CMainClientSubViewContent content;
        content.resize(900, 700);
        content.show();
        content.startEditorNew();
        auto* composer = dynamic_cast<CMessageViewEditor*>(content.messageEditor());
        ASSERT_NE(composer, nullptr);
        // Being a child of the content pane is what sets the embedded composer apart from one in a
        // window of its own.
        EXPECT_EQ(composer->parentWidget(), &content);
        bool ready = false;
        QObject::connect(composer, &CMessageViewEditor::contentReady, [&ready] { ready = true; });
        ASSERT_TRUE(waitFor([&] { return ready; }, kWebWaitMs));
        composer->detailView()->addContactsFromString(bernd);
        composer->detailView()->setSubject(QStringLiteral("Eingebettet"));
        composer->onModified();

        content.sendMessage();
        EXPECT_EQ(content.messageEditor(), composer) << "the composer stays until the work has answered";
        // The pane lets go of its composer once the send has succeeded, so this wait also serves
        // as the check that it went well.
        ASSERT_TRUE(waitFor([&] { return content.messageEditor() == nullptr; }, kWebWaitMs));
    }
    const std::vector<DevReceivedJob> jobs = s.ts.server().receivedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs.front().commands.join('\n').contains(bernd.toLatin1()));
    // The installed functions outlive this test while the session does not, so the pane's editor
    // factory and the composer are both reset.
    MainViewPaneFactories::installed().editor = {};
    InstallMessageComposer({});
}

// "Quote" in the reading pane opens a composer whose body is the selection, escaped.
TEST(ComposerWeb, QuotingTheReadingPanesSelectionOpensAComposerWithIt)
{
    // Comes before the preview is created; the cast to CContentDisplayText further down depends on
    // the web view being in use.
    InstallWebPreviewContent();
    SessionServer s;
    ASSERT_TRUE(s.logon());
    InstallMessageComposer([&s] { return &s.account; });
    const QString folder = s.makeFolder(QStringLiteral("in"));
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = QStringLiteral("Termin");
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.fromName = QStringLiteral("Bernd Kurz");
    // The entities make the page show "<9 Uhr>" with real angle brackets. The same characters must
    // come out in the composer, which is what the escaping of the selection is for.
    mail.html = QStringLiteral("<html><body><p>Der Termin ist am Montag &lt;9 Uhr&gt;.</p></body></html>");
    mail.htmlCharset = QStringLiteral("utf-8");
    const auto item = DevMailFixture::storeMail(s.store(), folder, mail);
    ASSERT_TRUE(item);
    const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, item->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec record;
    std::memcpy(record.bytes(), bytes->constData(), TSendRec::kSize);

    CMessageViewPreview pane;
    pane.setSession(&s.account);
    pane.resize(800, 500);
    pane.show();
    bool shown = false;
    QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
    pane.startPreview(record, folder, s.account.getApiAccount(), 34);
    // The item can be announced while parts of it are still being worked on, so the pane must be
    // idle too before something is selected in it.
    ASSERT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, kWebWaitMs));
    ASSERT_TRUE(pane.quoteAvailable());
    auto* body = dynamic_cast<CContentDisplayText*>(pane.textContent()->view());
    ASSERT_NE(body, nullptr);
    bool selected = false;
    body->webView()->safePage()->runOwnScript(QStringLiteral("window.getSelection().selectAllChildren(document.body)"),
                                              [&selected](const QVariant&) { selected = true; });
    // The selection is made inside the web engine and answered later; quoting before that could
    // find nothing selected.
    ASSERT_TRUE(waitFor([&] { return selected; }, 10000));

    pane.doQuote();
    CMessageViewEditor* composer = openedComposerWindow();
    ASSERT_NE(composer, nullptr);
    const QString text = composerTextOnceItHas(*composer, QStringLiteral("Der Termin ist am Montag <9 Uhr>."));
    ASSERT_TRUE(text.contains(QLatin1String("Der Termin ist am Montag <9 Uhr>."))) << text.toStdString();
    composer->window()->close();
    InstallMessageComposer({});
}

// "Status report" on a received task opens a new mail to the task's sender with the report's subject
// and the task's status at the template's caret.
TEST(ComposerWeb, AStatusReportOnATaskIsANewMailToItsSender)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    InstallMessageComposer([&s] { return &s.account; });
    const QString folder = s.makeFolder(QStringLiteral("tasks"));
    DevMail task;
    task.record.setKind(SR_KIND_EXTENDED);
    task.record.set_ExtDocType(SR_EXT_TASK);
    // The task's state is put together in a word of its own and then stored in the record. The 25
    // set here is the number the report has to show as "25 %".
    TSRTaskRec word;
    word.setStatus(1);
    word.setPercentCompleted(25);
    task.record.setTask(word);
    task.record.setStatus(SR_STATUS_RECEIVED);
    task.subject = QStringLiteral("Aufgabe: Quartalsbericht");
    task.fromAddress = QStringLiteral("bernd@qorvel.example");
    task.plainBody = QStringLiteral("Bitte bis Freitag.");
    const auto stored = DevMailFixture::storeMail(s.store(), folder, task);
    ASSERT_TRUE(stored);
    // Nothing but the record number is filled in, so the sender, subject and percentage checked
    // below have to come from the stored message.
    TSendRec record;
    record.setRecno(uint32_t(stored->recno));

    // Calling an empty std::function would throw, so the test first makes sure the command is
    // installed.
    ASSERT_TRUE(MainViewWindows::installed().startEditorStatus);
    MainViewWindows::installed().startEditorStatus(record, folder);
    CMessageViewEditor* composer = openedComposerWindow();
    ASSERT_NE(composer, nullptr);
    const QString text = composerTextOnceItHas(*composer, QStringLiteral("25 %"));
    ASSERT_TRUE(text.contains(QLatin1String("25 %"))) << text.toStdString();
    // The received subject is "Aufgabe: Quartalsbericht". Its prefix is taken off and the report's
    // own word put in front, so the two do not pile up.
    EXPECT_EQ(composer->detailView()->subjectBox()->currentText(),
              StringCustom::newWithResourceKey(QStringLiteral("IDS_TASKSTATUSREPORT")) + QStringLiteral(": Quartalsbericht"));
    CEditContactView* to = composer->detailView()->recipientField(DetailViewTag::To);
    ASSERT_EQ(to->getContactsCount(), 1u);
    QString addressees;
    to->getContactsAsString(addressees);
    EXPECT_TRUE(addressees.contains(QLatin1String("bernd@qorvel.example"))) << addressees.toStdString();
    // The report is unsaved: closing asks, and No drops it.
    bool asked = false;
    // The question comes up inside close(), so its answer has to be ready beforehand. For the same
    // reason `asked` can be checked right after the call.
    ModalLoop::answerNextWith([&asked](QWidget* window) {
        asked = true;
        if (auto* no = window->findChild<QPushButton*>(QStringLiteral("IDS_NO")))
            no->click();
    });
    composer->window()->close();
    EXPECT_TRUE(asked);
    InstallMessageComposer({});
}

// A large attachment shows how far the send has written it, in percent, rising to at most 100.
TEST(ComposerWeb, ALargeAttachmentShowsTheSendsProgressInPercent)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString bernd = s.ts.server().config().mailOf(s.ts.server().config().users[1]);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gross.bin"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 16 MiB, or 16777216 bytes, give the send enough to write for several steps to be seen.
        f.write(QByteArray(16 * 1024 * 1024, 'x'));
    }
    Composer c(s.account);
    c.view.startEditorNew();
    c.waitReady();
    c.view.detailView()->addContactsFromString(bernd);
    c.view.detailView()->setSubject(QStringLiteral("Gross"));
    c.view.addAttachmentFiles({file});
    auto* bar = c.view.findChild<QProgressBar*>(QStringLiteral("composerProgress"));
    ASSERT_NE(bar, nullptr);
    std::vector<int> seen;
    // Connected before the send, so the first step is not missed. Values are noted while the bar's
    // maximum is 100, which leaves out those it gets on another scale.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (bar->maximum() == 100)
            seen.push_back(value);
    });
    c.view.sendMessage();
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, 60000));
    ASSERT_TRUE(*c.ended) << c.reason.toStdString();
    ASSERT_FALSE(seen.empty()) << "the bar never showed a percentage";
    // Equal neighbours are allowed, a step backwards is not. As the values are sorted, checking
    // the last one against 100 covers the others as well.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 100);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0; }));
}

// A received mail names Anna's private file and another mail's attachment as hidden pictures. She
// replies in the composer, inserts a picture of her own and pastes HTML naming her file again: the
// job carries the mail's own picture and hers, nothing else.
TEST(ComposerWeb, AReplyCarriesOnlyTheMailsOwnPictureAndWhatTheUserInserted)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    QTemporaryDir dir;
    // Writes a file into the temporary folder and returns its path, which is good for as long as
    // `dir` lives. The file is closed when the function returns, so others can read it in full.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Makes a tiny picture of one colour. Different colours give different bytes, so the pictures
    // can be told apart in the job by their content.
    const auto png = [](const QColor& colour) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    // The private file and the other mail's attachment hold the same bytes, so the comparison at
    // the end would notice either of them in the job.
    const QByteArray secretBytes = "SECRET-MARKER-0b7e", photo = png(Qt::blue), mine = png(Qt::red);
    const QString secret = write(QStringLiteral("id_test"), secretBytes);
    const QString picture = write(QStringLiteral("mine.png"), mine);
    const QString folder = s.makeFolder(QStringLiteral("in"));
    DevMail contract;
    contract.record.setKind(SR_KIND_EMAIL);
    contract.subject = QStringLiteral("Vertrag");
    contract.attachments = {{QStringLiteral("contract.txt"), QStringLiteral("Vertrag"), secretBytes, 0, 0}};
    const auto other = DevMailFixture::storeMail(s.store(), folder, contract);
    ASSERT_TRUE(other);
    const QString bernd = s.ts.server().config().mailOf(s.ts.server().config().users[1]);
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    mail.subject = QStringLiteral("Termin");
    mail.fromAddress = bernd;
    mail.plainBody = QStringLiteral("Hi Anna, could you confirm the date?\r\n");
    // The first picture belongs to the mail. The next two name the private file through two
    // schemes, and the last one names the attachment of the other mail by its item. Both values go
    // into one arg() call, so a percent sign in the path is not taken for a placeholder.
    mail.html = QStringLiteral("<html><body><p>Hi Anna, could you confirm the date?</p><img src=\"cid:photo@bernd\">"
                               "<img src=\"file://%1\" width=1 height=1 style=\"display:none\"><img src=\"qvfile://%1\">"
                               "<img src=\"qvise-0tx:$*$%2.$01\"></body></html>")
                    .arg(secret, other->item);
    mail.htmlCharset = QStringLiteral("utf-8");
    mail.pictures = {{QStringLiteral("photo@bernd"), QStringLiteral("photo.png")}};
    // The attachment carries the same content id as the picture in the text, which is what makes
    // it the mail's own.
    mail.attachments = {{QStringLiteral("photo.png"), QStringLiteral("cid:photo@bernd"), photo, 0x108, 0}};
    const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
    ASSERT_TRUE(stored);
    const auto bytes = s.store().readRecord(s.store().localPath(folder).value_or(folder), 34, stored->recno);
    ASSERT_TRUE(bytes && bytes->size() >= int(TSendRec::kSize));
    TSendRec record;
    std::memcpy(record.bytes(), bytes->constData(), TSendRec::kSize);

    Composer c(s.account);
    ASSERT_TRUE(c.view.startEditorReply(record, 34, folder, false));
    c.waitReady();
    c.view.addAttachmentFiles({picture});
    EXPECT_EQ(c.view.attachmentList()->count(), 0u) << "a single picture goes into the text";
    // Names the private file once as a file address and once as a bare path, as pasted HTML might
    // do.
    c.view.editorView()->insertHtml(QStringLiteral("<p>Copied from a web page.</p><img src=\"file://%1\" width=1><img src=\"%1\">").arg(secret));
    // Both insertions reach the body later and in no promised order, so the send waits until the
    // pasted text and the picture's name are there together.
    ASSERT_TRUE(waitFor([&] { return c.html().contains(QLatin1String("Copied from a web page")) && c.html().contains(QLatin1String("mine.png")); }, kWebWaitMs))
        << c.html().toStdString();
    keep(c.view, QStringLiteral("composer_hostile_reply.png"));
    answerReplyQuestion();
    c.view.sendMessage();
    ASSERT_TRUE(waitFor([&] { return c.ended.has_value(); }, kWebWaitMs));
    ASSERT_TRUE(*c.ended) << c.reason.toStdString();

    const std::vector<DevReceivedJob> jobs = s.ts.server().receivedJobs();
    ASSERT_EQ(jobs.size(), 1u);
    QList<QByteArray> sent;
    for (const QString& name : jobs.front().sideFiles) {
        // Picks the numbered side files from ".$01" to ".$FF" in hexadecimal. So ".$0A" counts,
        // while ".$00" and the property file's ".0tx" are passed over.
        if (!QRegularExpression(QStringLiteral("\\.\\$(0[1-9A-F]|[1-9A-F][0-9A-F])$"), QRegularExpression::CaseInsensitiveOption).match(name).hasMatch())
            continue;
        QFile f(jobs.front().folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        sent << f.readAll();
    }
    // Both lists are sorted because the order of the files does not matter. Comparing them as a
    // whole also catches a missing picture, an extra file or one sent twice.
    std::sort(sent.begin(), sent.end());
    QList<QByteArray> expected = {photo, mine};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    // Leaving the foreign pictures out does not hold the message back; it still arrives.
    EXPECT_TRUE(inBoxItem(s, SessionServer::kBerndId).has_value());
}

// The spelling dictionary of the user's locale is taken, else one of its language, else English.
TEST(ComposerWeb, TheSpellingLanguageIsTheLocalesElseEnglish)
{
    const QStringList three = {QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("en-US")};
    // "de_AT" has no dictionary of its own and takes "de-DE" for its language. "fr_FR" and "C"
    // match nothing and get the first English one, "en-GB". With German as the sole dictionary
    // "fr_FR" gets that one, and an empty list gives no language.
    const struct
    {
        QStringList dictionaries;
        const char* locale;
        const char* chosen;  // "" for none
    } rows[] = {
        {three, "en_US", "en-US"}, {three, "de_AT", "de-DE"}, {three, "fr_FR", "en-GB"}, {three, "C", "en-GB"},
        {{QStringLiteral("de-DE")}, "fr_FR", "de-DE"},        {{}, "en_US", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale);
        const QStringList chosen = SpellCheckLanguages(r.dictionaries, QString::fromLatin1(r.locale));
        EXPECT_EQ(chosen, *r.chosen ? QStringList{QString::fromLatin1(r.chosen)} : QStringList{});
    }
}

// A misspelt word is marked: the engine's context menu at it names the word and offers corrections
// from the distribution's dictionary.
TEST(ComposerWeb, AMisspeltWordIsMarkedWithCorrections)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    // Without a signature the body holds just the typed words, so the fixed click position below
    // falls on the first of them.
    s.account.settings().writeServerProfileString("UserSignature", QString());
    s.account.settings().writeServerProfileString("UserSignaturePath", QString());
    // Switched on before the composer is created, so the web view starts out with spelling
    // checked.
    WriteProfileInt32("Settings", "SplUnderline", 1);
    Composer c(s.account);
    c.view.startEditorNew();
    c.waitReady();
    c.typeBody(QStringLiteral("Pleese come"));
    CContentEditorWebView* web = c.view.editorView()->webView();
    // Without a dictionary no word would be marked and the wait below would run its full time, so
    // the test ends here with the reason.
    ASSERT_FALSE(web->page()->profile()->spellCheckLanguages().isEmpty()) << "no dictionary was found";
    EXPECT_TRUE(web->page()->profile()->isSpellCheckEnabled());

    QString word;
    QStringList corrections;
    // The engine checks spelling some time after the typing, so the right click is repeated until
    // a menu request names a word, for at most 20 seconds.
    ASSERT_TRUE(waitFor(
        [&] {
            QTest::mouseClick(c.bodyKeys(), Qt::RightButton, Qt::NoModifier, QPoint(22, 14));
            spinFor(300);
            // An open menu would catch the next round's click, so it is closed before the request
            // is read.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMenu*>(w) && w->isVisible())
                    w->close();
            // There is no request until the engine has asked for a menu, so the first rounds may
            // find none and simply try again.
            if (QWebEngineContextMenuRequest* request = web->lastContextMenuRequest()) {
                word = request->misspelledWord();
                corrections = request->spellCheckerSuggestions();
            }
            return !word.isEmpty();
        },
        20000));
    EXPECT_EQ(word, QStringLiteral("Pleese"));
    EXPECT_TRUE(corrections.contains(QStringLiteral("Please"))) << corrections.join(u',').toStdString();
}
