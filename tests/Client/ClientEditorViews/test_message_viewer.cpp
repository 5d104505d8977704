/*
 * Runs the message window against a made-up folder whose host callbacks answer within the call, so
 * each result can be checked right after the command. The folder keeps two lists, the rows of the
 * main view and the records on the server, because stepping and deleting touch them separately: a
 * neighbour is found in the rows and then read from the server. A viewer opens one record in a
 * fake pane, and the tests read back which record the pane holds, whether the window is still
 * visible and what the host was asked.
 */
#include "Client/ClientEditorViews/MessageViewer.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainViewPanes.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/inbox");

// Builds a record with its kind in the top four bits of the options. The extended document type
// tells records of kind SR_KIND_EXTENDED apart, such as link and task.
TSendRec record(uint32_t recno, uint16_t kind, const char* subject = "", uint8_t extDocType = 0)
{
    TSendRec r;
    r.setRecno(recno);
    r.setOptions(uint16_t(kind << 12));
    r.set_ExtDocType(extDocType);
    SetSRSubjectUnicode(&r, QString::fromUtf8(subject));
    return r;
}

// Takes over a record at once and shows nothing; the record last handed to startPreview() counts
// as the shown message.
class FakePane : public IMessageViewPreview
{
public:
    QWidget* widget() override { return &m_widget; }
    void setViewType(uint32_t) override {}
    void startPreview(const TSendRec& rec, const QString& archive, const std::shared_ptr<CApiAccount>&, uint32_t) override
    {
        m_current = PreviewMessage{rec, archive, int32_t(rec.recno()), false};
    }
    void refresh() override {}
    void clearContent() override { m_current.reset(); }
    std::optional<PreviewMessage> currentMessage() const override { return m_current; }
    int previewType() const override { return m_current ? 1 : 0; }

private:
    QWidget m_widget;
    std::optional<PreviewMessage> m_current;
};

// A folder of the main view's list and the server behind it, answering at once.
struct Folder
{
    std::vector<TSendRec> rows;
    // Kept apart from the rows so that a test can leave a row whose record is gone.
    std::vector<TSendRec> server;
    ViewerDeleteCheck check = ViewerDeleteCheck::Allowed;
    bool askBeforeDelete = false;
    // The value the message box returns. The tests use 1 to agree and 2 to decline.
    int answer = 1;
    bool editorAcceptsReply = true;
    std::vector<std::pair<QString, quint32>> boxes;
    std::vector<uint32_t> deleteFlags;
    // Counts replies and forwards alike.
    int replies = 0;

    // Returns -1 for an unknown record number, which the callbacks treat as nothing found.
    qsizetype indexOf(int32_t recno, const std::vector<TSendRec>& list) const
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (int32_t(list[i].recno()) == recno)
                return qsizetype(i);
        return -1;
    }

    // The callbacks keep a pointer to this folder, so it must stay where it is and outlive the
    // viewer. Settings such as check or answer are read at call time and may still change after
    // this.
    MessageViewerHost host()
    {
        MessageViewerHost h;
        h.moveSelection = [this](const QString&, int32_t position, bool up, bool, auto done) {
            const qsizetype i = indexOf(position, rows);
            // With rows 1, 2, 3 and position 2, the index is 1, so up gives message 1 and down
            // gives message 3. From message 3 the next index is 3, past the end, and the answer is
            // -1 with an empty folder. An unknown position ends the same way.
            const qsizetype next = i < 0 ? -1 : up ? i - 1 : i + 1;
            if (next < 0 || next >= qsizetype(rows.size()))
                done(-1, QString());
            else
                done(int32_t(rows[size_t(next)].recno()), kFolder);
        };
        h.readRecord = [this](const QString&, uint32_t, int32_t position, auto done) {
            // Looks in the server list and not in the rows, so a visible row can still turn out
            // unreadable.
            const qsizetype i = indexOf(position, server);
            done(i < 0 ? std::nullopt : std::optional<TSendRec>(server[size_t(i)]));
        };
        h.deleteEntry = [this](const QString&, int32_t position, uint32_t flags, auto done) {
            deleteFlags.push_back(flags);
            // Flags 1 removes the record from the server, other flags remove the row from the
            // list. The flags are noted even if nothing is found, and done() then gets false.
            std::vector<TSendRec>& list = flags == 1 ? server : rows;
            const qsizetype i = indexOf(position, list);
            if (i >= 0)
                list.erase(list.begin() + i);
            done(i >= 0);
        };
        h.checkDelete = [this](const QString&, int32_t, auto done) { done(check); };
        h.queryDeleteEntry = [this] { return askBeforeDelete; };
        h.messageBox = [this](QWidget*, const QString& key, quint32 flags) {
            boxes.emplace_back(key, flags);
            return answer;
        };
        h.startEditorReply = [this](const TSendRec&, uint32_t, const QString&, bool) {
            ++replies;
            // The result tells the viewer whether the editor took the reply. Forwarding has no
            // such result.
            return editorAcceptsReply;
        };
        h.startEditorForward = [this](const TSendRec&, uint32_t, const QString&) { ++replies; };
        return h;
    }
};

Folder threeMails()
{
    Folder f;
    f.rows = {record(1, SR_KIND_EMAIL, "One"), record(2, SR_KIND_EMAIL, "Two"), record(3, SR_KIND_EMAIL, "Three")};
    f.server = f.rows;
    return f;
}

// Opens the given record at once. The pane comes before the viewer in the declaration because
// members are initialised in that order and the viewer needs the pane.
struct Viewer
{
    FakePane* pane = new FakePane;
    CDocumentViewer viewer;

    Viewer(Folder& folder, const TSendRec& shown, uint32_t type = 34) : viewer(folder.host(), pane)
    {
        viewer.openDocumentViewer(shown, type, kFolder);
    }
    ~Viewer() { delete pane; }
    // Gives -1 when the pane holds no message, a number no test record uses.
    int32_t shown() const { return pane->currentMessage() ? int32_t(pane->currentMessage()->recordNo) : -1; }
    bool open() const { return viewer.window() && viewer.window()->isVisible(); }
};

}  // namespace

TEST(MessageViewer, ButtonsFollowTheKindOfTheShownMessage)
{
    const struct
    {
        const char* name;
        uint16_t kind;
        uint8_t ext;
        bool reply;
    } rows[] = {
        {"e-mail", SR_KIND_EMAIL, 0, true}, {"SMS", SR_KIND_SMS, 0, true},         {"link", SR_KIND_EXTENDED, SR_EXT_LINK, true},
        {"fax", SR_KIND_FAX, 0, false},     {"voice", SR_KIND_SOUND, 0, false},    {"address", SR_KIND_ADDRESS, 0, false},
        {"task", SR_KIND_EXTENDED, SR_EXT_TASK, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder;
        // The same single record goes into both lists, as the folder must agree with its server
        // here.
        folder.rows = folder.server = {record(5, row.kind, "s", row.ext)};
        Viewer v(folder, folder.rows[0]);
        EXPECT_EQ(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_REPLY")), row.reply);
        EXPECT_EQ(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_REPLYALL")), row.reply);
        EXPECT_TRUE(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_FORWARD")));
        EXPECT_TRUE(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_DELETE")));
        EXPECT_FALSE(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_COMMENT")));
        // The folder holds only one message and the button is still enabled: it does not follow
        // the position in the list.
        EXPECT_TRUE(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_DOWN")));
        EXPECT_TRUE(v.viewer.isButtonEnabled(QStringLiteral("DLG_DOCUMENTVIEWER_PRINT")));
    }
}

TEST(MessageViewer, StepsThroughTheFolderAndKeepsItsMessageAtTheEnds)
{
    Folder folder = threeMails();
    Viewer v(folder, folder.rows[1]);
    EXPECT_EQ(v.viewer.window()->windowTitle(), QStringLiteral("Two - qorvel® Client"));
    v.viewer.onMessageMoveDown();
    EXPECT_EQ(v.shown(), 3);
    EXPECT_EQ(v.viewer.window()->windowTitle(), QStringLiteral("Three - qorvel® Client"));
    // Starts as true, so the false below can only have come from the callback.
    bool moved = true;
    v.viewer.fileMove(6, [&](bool m) { moved = m; });
    EXPECT_FALSE(moved);
    EXPECT_EQ(v.shown(), 3);
    // Two steps lead from message 3 over 2 to 1. A third finds no neighbour and must leave message
    // 1 and the window as they are.
    v.viewer.onMessageMoveUp();
    v.viewer.onMessageMoveUp();
    EXPECT_EQ(v.shown(), 1);
    v.viewer.onMessageMoveUp();
    EXPECT_EQ(v.shown(), 1);
    EXPECT_TRUE(v.open());

    // A picture of the window to look at, with a stand-in text where the pane shows the message.
    auto* text = new QLabel(QStringLiteral("<b>One</b><br>From: Carla Ruiz<br><br>Dear all, ..."), v.pane->widget());
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setAutoFillBackground(true);
    text->setBackgroundRole(QPalette::Base);
    text->setForegroundRole(QPalette::Text);
    (new QVBoxLayout(v.pane->widget()))->addWidget(text);
    // A child added to a window that is already visible stays hidden until it is shown.
    text->show();
    v.viewer.window()->resize(640, 420);
    const QString dir = qorvelArtefactDir();
    QDir().mkpath(dir);
    EXPECT_TRUE(v.viewer.window()->grab().save(dir + QStringLiteral("/message_viewer.png")));
}

TEST(MessageViewer, UnreadableNeighbourKeepsTheMessage)
{
    Folder folder = threeMails();
    // Message 3 keeps its row but loses its record. The step therefore finds a neighbour, fails to
    // read it, and must report false and stay on message 2.
    folder.server.erase(folder.server.begin() + 2);
    Viewer v(folder, folder.rows[1]);
    bool moved = true;
    v.viewer.fileMove(6, [&](bool m) { moved = m; });
    EXPECT_FALSE(moved);
    EXPECT_EQ(v.shown(), 2);
}

TEST(MessageViewer, MessageWithoutSubjectIsTitledWithTheProgram)
{
    Folder folder;
    folder.rows = folder.server = {record(1, SR_KIND_EMAIL)};
    Viewer v(folder, folder.rows[0]);
    EXPECT_EQ(v.viewer.window()->windowTitle(), QStringLiteral("qorvel® Client"));
}

TEST(MessageViewer, DeleteShowsTheNextMessageAndTheLastOneClosesTheWindow)
{
    Folder folder = threeMails();
    Viewer v(folder, folder.rows[1]);
    // Deleting message 2 leaves 1 and 3 in both lists and moves on to 3. The host finds neighbours
    // by record number, so the next message has to be looked up before the row of message 2 is
    // dropped.
    v.viewer.onMessagePreviewDelete();
    EXPECT_EQ(v.shown(), 3);
    EXPECT_TRUE(v.open());
    EXPECT_EQ(folder.server.size(), 2u);
    EXPECT_EQ(folder.rows.size(), 2u);  // the list dropped the deleted row
    EXPECT_EQ(folder.deleteFlags, (std::vector<uint32_t>{1, 4}));
    // Message 3 has nothing after it, so the window closes, although message 1 is still there.
    v.viewer.onMessagePreviewDelete();
    EXPECT_FALSE(v.open());
    EXPECT_EQ(folder.server.size(), 1u);
    EXPECT_TRUE(folder.boxes.empty());
}

// The first two rows are stopped by the check, and answering the box with 1 does not change that.
// The third passes the check and is stopped by the user's answer.
TEST(MessageViewer, RefusedDeletesDeleteNothing)
{
    const struct
    {
        const char* name;
        ViewerDeleteCheck check;
        bool ask;
        int answer;
        const char* box;
        quint32 flags;
    } rows[] = {
        {"running broadcast job", ViewerDeleteCheck::Broadcast, false, 1, "IDS_CANNOTDELETE_EMAILBCAST", 17},
        {"no right to delete", ViewerDeleteCheck::NotAllowed, false, 1, "IDS_DELETENOTALLOWED", 16},
        {"user says no", ViewerDeleteCheck::Allowed, true, 2, "IDS_DUSTBIN1", 76},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Folder folder = threeMails();
        folder.check = row.check;
        folder.askBeforeDelete = row.ask;
        folder.answer = row.answer;
        // Only the broadcast row opens its message with type 9; the others use 34.
        Viewer v(folder, folder.rows[1], row.check == ViewerDeleteCheck::Broadcast ? 9 : 34);
        v.viewer.onMessagePreviewDelete();
        EXPECT_EQ(folder.server.size(), 3u);
        // No request may have gone out at all, neither for the server nor for the list.
        EXPECT_TRUE(folder.deleteFlags.empty());
        // Stops here on a wrong count, because the lines below read the first box.
        ASSERT_EQ(folder.boxes.size(), 1u);
        EXPECT_EQ(folder.boxes[0].first, QString::fromLatin1(row.box));
        EXPECT_EQ(folder.boxes[0].second, row.flags);
        EXPECT_EQ(v.shown(), 2);
        EXPECT_TRUE(v.open());
    }
}

TEST(MessageViewer, AnsweredQuestionDeletes)
{
    Folder folder = threeMails();
    // The default answer is 1, so the question is asked once and the delete goes ahead. Message 1
    // was shown and message 2 follows it.
    folder.askBeforeDelete = true;
    Viewer v(folder, folder.rows[0]);
    v.viewer.onMessagePreviewDelete();
    ASSERT_EQ(folder.boxes.size(), 1u);
    EXPECT_EQ(folder.server.size(), 2u);
    EXPECT_EQ(v.shown(), 2);
}

TEST(MessageViewer, ReplyClosesUnlessTheEditorRefuses)
{
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts);
        Folder folder = threeMails();
        folder.editorAcceptsReply = accepts;
        Viewer v(folder, folder.rows[0]);
        v.viewer.onMessagePreviewReply();
        EXPECT_EQ(folder.replies, 1);
        // The window stays open exactly when the editor refused the reply.
        EXPECT_EQ(v.open(), !accepts);
    }
    Folder folder = threeMails();
    folder.editorAcceptsReply = false;
    Viewer v(folder, folder.rows[0]);
    // Reply to all does not follow that rule: the window closes even though the editor refused.
    v.viewer.onMessagePreviewReplyAll();
    EXPECT_FALSE(v.open());
}
