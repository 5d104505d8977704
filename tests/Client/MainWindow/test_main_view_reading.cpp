// Reading the in-box as a user does: a received mail shown in the reading pane becomes read on the
// server a moment later, one the user moved on from stays unread, a voice row opens on a double click, and
// Comment opens the live-comment pane; and the start's report of the in-box's first rows.
#include "MainViewFixture.h"
#include "BusyPointer.h"
#include "ServerGate.h"
#include "Client/BusySign.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/MainViewWindows.h"
#include "Client/MainWindow/MainViewReport.h"
#include "DevServer/MailFixture.h"
#include "Client/AccountRecords.h"
#include "QVAPI/connection/Operations.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

struct ReadingFixture : MainViewFixture
{
    ReadingFixture() { build(2); }

    // The list's row index of the subject, the rows loaded.
    int rowOf(const QString& subject)
    {
        CMessageGrid* list = shownList();
        int found = -1;
        EXPECT_TRUE(waitFor(
            [&] {
                for (int i = 0; i < list->getItemCount(); ++i)
                    if (const MessageRowPtr row = list->loadItem(i); row && row->isLoaded() &&
                                                                    row->getText(RowText::kSubject) == subject) {
                        found = i;
                        return true;
                    }
                return false;
            },
            10000))
            << qPrintable(subject);
        return found;
    }
    void click(int index)
    {
        CMessageGrid* list = shownList();
        const QModelIndex at = list->model()->index(index, 0);
        list->scrollTo(at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    }
    bool viewed(int index)
    {
        const MessageRowPtr row = shownList()->gridModel()->rowAt(index);
        TSendRec r;
        EXPECT_TRUE(row && s.account.records().getNewSysRecAbsolute(inbox(), 34, int32_t(row->getPosition()), r.bytes(),
                                                          uint32_t(TSendRec::kSize)));
        return r.Status() & SR_STATUS_VIEWED;
    }
    bool shows(const QString& subject)
    {
        return waitFor([&] { return !view->folders().isPreviewPending() && preview()->isIdle() && preview()->shown().subject == subject; },
                       10000);
    }
    // The in-box chosen and one of its mails clicked and shown in the pane.
    bool clickAndShow(const QString& subject)
    {
        if (!selectFolder(inbox()))
            return false;
        const int row = rowOf(subject);
        if (row < 0)
            return false;
        click(row);
        return shows(subject);
    }
};

}  // namespace

// The start's report of its first rows comes when their paint is over, ahead of work that was already
// waiting then (a reading pane's answer may load the web engine, which would hold the report back).
TEST(MainViewReading, TheFirstRowsAreToldAheadOfWorkWaitingWhenTheirPaintEnds)
{
    ReadingFixture f;
    FirstRowsProbe probe([&f] { return static_cast<IMainView*>(f.view); });
    // Installed after the probe, so seen first: each paint of the list leaves work waiting.
    struct PaintsLeaveWork : QObject
    {
        ReadingFixture& f;
        int posted = 0;
        int ran = 0;
        explicit PaintsLeaveWork(ReadingFixture& fixture) : f(fixture) { QCoreApplication::instance()->installEventFilter(this); }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && f.shownList() && watched == f.shownList()->viewport()) {
                ++posted;
                QMetaObject::invokeMethod(this, [this] { ++ran; }, Qt::QueuedConnection);
            }
            return false;
        }
    } paints(f);
    std::optional<int> waitingWhenTold;
    QObject::connect(&probe, &FirstRowsProbe::firstRowsDrawn, &probe, [&] { waitingWhenTold = paints.posted - paints.ran; });
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    ASSERT_TRUE(waitFor([&] { return waitingWhenTold.has_value(); }, 10000));
    EXPECT_GE(*waitingWhenTold, 1);
    QCoreApplication::instance()->removeEventFilter(&paints);
}

TEST(MainViewReading, AMailShownInThePaneBecomesReadAfterTheDelay)
{
    ReadingFixture f;
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int lunch = f.rowOf(QStringLiteral("Lunch tomorrow?"));
    ASSERT_GE(lunch, 0);
    ASSERT_FALSE(f.viewed(lunch));

    QElapsedTimer clock;
    clock.start();
    f.click(lunch);
    ASSERT_TRUE(f.shows(QStringLiteral("Lunch tomorrow?")));
    // Shown, but not yet read: the server's record is untouched until the delay has passed.
    if (clock.elapsed() < qint64(CMainClientView::kMarkReadDelay * 1000) - 200) {
        EXPECT_FALSE(f.viewed(lunch));
    }
    ASSERT_TRUE(waitFor([&] { return f.viewed(lunch); }, 10000));
    EXPECT_GE(clock.elapsed(), qint64(CMainClientView::kMarkReadDelay * 1000));
    // The list draws it read and the pane's read button offers "unread".
    EXPECT_TRUE(waitFor([&] { return f.shownList()->gridModel()->rowAt(lunch)->isViewed(); }, 10000));
    ASSERT_TRUE(f.preview()->currentMessage());
    EXPECT_TRUE(f.preview()->currentMessage()->viewed);
    saveArtefact(*f.window, QStringLiteral("reading_pane_marked_read.png"));
}

// Reply is offered for a text only, decided by the item the pane has finished loading: the first
// item of a new window included, and a voice message after a mail.
TEST(MainViewReading, TheReplyButtonFollowsTheItemThePaneHasLoaded)
{
    ReadingFixture f;
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int lunch = f.rowOf(QStringLiteral("Lunch tomorrow?"));
    const int voice = f.rowOf(QStringLiteral("Voice message"));
    ASSERT_GE(lunch, 0);
    ASSERT_GE(voice, 0);
    CButtonBarController* bar = f.view->subViewContent()->buttonBar();
    ASSERT_NE(bar, nullptr);
    QWidget* reply = bar->buttonWithTag(2001);
    ASSERT_NE(reply, nullptr);
    const struct
    {
        int row;
        const char* subject;
        bool offered;
    } steps[] = {{lunch, "Lunch tomorrow?", true}, {voice, "Voice message", false}, {lunch, "Lunch tomorrow?", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.subject);
        f.click(step.row);
        ASSERT_TRUE(f.shows(QString::fromLatin1(step.subject)));
        EXPECT_TRUE(waitFor([&] { return reply->isEnabled() == step.offered; }, 5000));
    }
    ASSERT_TRUE(f.settled());
}

TEST(MainViewReading, MovingOnBeforeTheDelayLeavesTheMailUnread)
{
    ReadingFixture f;
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int sms = f.rowOf(QStringLiteral("Running late"));
    const int dirov = f.rowOf(QStringLiteral("Call back"));
    ASSERT_GE(sms, 0);
    ASSERT_GE(dirov, 0);
    ASSERT_FALSE(f.viewed(sms));
    ASSERT_FALSE(f.viewed(dirov));
    QSignalSpy fired(f.view, &CMainClientView::timerFired);
    f.click(sms);
    f.click(dirov);
    ASSERT_TRUE(f.shows(QStringLiteral("Call back")));
    ASSERT_TRUE(waitFor([&] { return f.viewed(dirov); }, 10000));
    ASSERT_TRUE(f.settled());
    // The timer fired once, for the mail still shown.
    int markings = 0;
    for (const QList<QVariant>& args : fired)
        markings += args.value(0).toUInt() == CMainClientView::kTimerMarkRead;
    EXPECT_EQ(markings, 1);
    EXPECT_FALSE(f.viewed(sms));
}

TEST(MainViewReading, ADoubleClickOnAVoiceRowOpensItsWindow)
{
    ReadingFixture f;
    const MainViewWindows saved = MainViewWindows::installed();
    std::optional<TSendRec> opened;
    MainViewWindows::installed().openDocumentViewer = [&](const TSendRec& r, uint32_t, const QString&) { opened = r; };
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int voice = f.rowOf(QStringLiteral("Voice message"));
    ASSERT_GE(voice, 0);
    CMessageGrid* list = f.shownList();
    const QModelIndex at = list->model()->index(voice, 0);
    list->scrollTo(at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    EXPECT_TRUE(waitFor([&] { return opened.has_value(); }, 10000));
    EXPECT_TRUE(opened && opened->Kind() == SR_KIND_SOUND);
    ASSERT_TRUE(f.settled());
    MainViewWindows::installed() = saved;
}

namespace {

// A live-comment pane that shows an empty widget and remembers that its conversation was started.
class FakeChatPane : public PreviewChat::IPane
{
public:
    FakeChatPane() { m_widget.resize(200, 100); }
    QWidget* widget() override { return &m_widget; }
    bool hasThread() const override { return m_started; }
    void startChat(const std::shared_ptr<CApiMessageItem>&) override { m_started = true; }

private:
    QWidget m_widget;
    bool m_started = false;
};

}  // namespace

TEST(MainViewReading, CommentOpensTheLiveCommentPaneOfAMailFromAUserOfTheServer)
{
    struct Restore
    {
        ~Restore()
        {
            PreviewChat::installedPane() = nullptr;
            PreviewChat::installedTopicCheck() = nullptr;
        }
    } restore;
    // No topic yet: the mail's sender, a user of the server, decides.
    PreviewChat::installedTopicCheck() = [](CApiAccount&, const QString&) { return 0; };
    PreviewChat::installedPane() = [](CMessageViewPreview&, CAccount&) {
        return std::make_unique<FakeChatPane>();
    };
    ReadingFixture f;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED | SR_STATUS_VIEWED);
    mail.record.setJobID(4711);
    mail.subject = QStringLiteral("Comment on this");
    // From a user of the server (the user herself, as a copy she sent to herself).
    const DevUser* sender = f.s.ts.server().config().findUser(SessionServer::kAnnaId);
    ASSERT_NE(sender, nullptr);
    mail.fromAddress = f.s.ts.server().config().mailOf(*sender);
    mail.plainBody = QStringLiteral("What do you think?");
    ASSERT_TRUE(DevMailFixture::storeMail(f.s.store(), f.inbox(), mail));
    // The program's current session, which the pane's comments belong to.
    f.preview()->setSession(&f.s.account);
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int row = f.rowOf(mail.subject);
    ASSERT_GE(row, 0);
    f.click(row);
    ASSERT_TRUE(f.shows(mail.subject));
    ASSERT_TRUE(f.preview()->isChatAvailable());
    EXPECT_FALSE(f.preview()->isChatExpanded());

    CButtonBarController* bar = f.view->subViewContent()->buttonBar();
    ASSERT_NE(bar, nullptr);
    QWidget* comment = bar->buttonWithTag(2005);
    ASSERT_NE(comment, nullptr);
    ASSERT_TRUE(waitFor([&] { return comment->isEnabled(); }, 5000));
    QTest::mouseClick(comment, Qt::LeftButton);
    EXPECT_TRUE(f.preview()->isChatExpanded());
    ASSERT_NE(f.preview()->chatPane(), nullptr);
    EXPECT_TRUE(f.preview()->chatPane()->hasThread());
    EXPECT_TRUE(f.preview()->chatPane()->widget()->isVisible());
    // The body moves to the pane's right.
    EXPECT_GE(f.preview()->textContent()->view()->mapTo(f.preview(), QPoint()).x(), 200);
    saveArtefact(*f.window, QStringLiteral("reading_pane_live_comments.png"));
    // A second click closes it again.
    QTest::mouseClick(comment, Qt::LeftButton);
    EXPECT_FALSE(f.preview()->isChatExpanded());
    EXPECT_FALSE(f.preview()->chatPane()->widget()->isVisible());
}

TEST(MainViewReading, WhileTheServerHoldsTheNextMailTheLastOneGoesAndThePointerSaysBusy)
{
    ReadingFixture f;
    ASSERT_TRUE(f.selectFolder(f.inbox()));
    const int lunch = f.rowOf(QStringLiteral("Lunch tomorrow?"));
    const int maintenance = f.rowOf(QStringLiteral("Server maintenance on Friday"));
    ASSERT_GE(lunch, 0);
    ASSERT_GE(maintenance, 0);
    f.click(lunch);
    ASSERT_TRUE(f.shows(QStringLiteral("Lunch tomorrow?")));

    const auto gate = ServerGate::install(f.s.ts.server(), op::ReadSysRecord, false);
    f.click(maintenance);
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
    // The mail before does not stand under the new selection, and the pointer says the pane waits.
    EXPECT_TRUE(waitFor([&] { return f.preview()->shown().subject.isEmpty(); }));
    EXPECT_TRUE(waitFor(busyPointerShown));

    gate->release();
    ASSERT_TRUE(f.shows(QStringLiteral("Server maintenance on Friday")));
    EXPECT_TRUE(waitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 1000));
    EXPECT_FALSE(BusySign::shown());
}

TEST(MainViewReading, TheMailShownStaysWhileItsOwnRecordIsReadAgain)
{
    ReadingFixture f;
    ASSERT_TRUE(f.clickAndShow(QStringLiteral("Lunch tomorrow?")));

    // The list tells the same selection again (as after the server changed the row) while the server is slow.
    const auto gate = ServerGate::install(f.s.ts.server(), op::ReadSysRecord, false);
    f.view->folders().onMessageListSelectionDidChanged(nullptr);
    ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
    spinFor(CMessageViewPreview::kStaleBodyMs + 300);
    EXPECT_EQ(f.preview()->shown().subject, QStringLiteral("Lunch tomorrow?"));
    gate->release();
    EXPECT_TRUE(f.shows(QStringLiteral("Lunch tomorrow?")));
}

// A folder chosen while the server holds its rows: the last folder's mail does not stay in the pane beside
// the new folder's list; the folder listed again keeps its mail.
TEST(MainViewReading, AnotherFoldersMailLeavesThePaneWhileTheServerHoldsTheNewRows)
{
    const struct
    {
        const char* name;
        bool otherFolder;
    } rows[] = {{"another folder", true}, {"the same folder again", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ReadingFixture f;
        ASSERT_TRUE(f.clickAndShow(QStringLiteral("Lunch tomorrow?")));

        const auto gate = ServerGate::install(f.s.ts.server(), op::RecordNumbers, false);
        if (row.otherFolder)
            PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(f.special(SpecialArchive::OutBox)));
        else
            f.view->folders().onViewRefresh();
        ASSERT_TRUE(waitFor([&] { return gate->held >= 1; }));
        spinFor(CMessageViewPreview::kStaleBodyMs + 300);
        EXPECT_EQ(f.preview()->shown().subject, row.otherFolder ? QString() : QStringLiteral("Lunch tomorrow?"));
        gate->release();
        if (!row.otherFolder)
            EXPECT_TRUE(f.shows(QStringLiteral("Lunch tomorrow?")));
    }
}
