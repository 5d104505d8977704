// What the viewer windows share: Escape closes the window unless the pane keeps it and runs the
// window's end steps once; a delete ends the window only when the server took the entry, and a second
// delete while one is on its way sends nothing; print hands the shown item on with the window.
#include "Client/ClientEditorViews/MessageViewer.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainViewPanes.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kShownFolder = QStringLiteral("/inbox");

// Stands for the preview without drawing anything: it keeps the last record given to it, and its
// onClose() decides whether the window may close.
class StandInPane : public IMessageViewPreview
{
public:
    bool keepsWindow = false;

    QWidget* widget() override { return &m_widget; }
    void setViewType(uint32_t) override {}
    void startPreview(const TSendRec& rec, const QString& archive, const std::shared_ptr<CApiAccount>&, uint32_t) override
    {
        // The record is current as soon as the call returns, so the tests need not wait for a
        // preview.
        m_current = PreviewMessage{rec, archive, int32_t(rec.recno()), false};
    }
    void refresh() override {}
    void clearContent() override { m_current.reset(); }
    std::optional<PreviewMessage> currentMessage() const override { return m_current; }
    int previewType() const override { return m_current ? 1 : 0; }
    bool onClose() override { return !keepsWindow; }

private:
    QWidget m_widget;
    std::optional<PreviewMessage> m_current;
};

// The smallest window on the shared base: it counts its end steps.
class PlainViewer : public CDocumentViewerBase
{
public:
    int endStepsRun = 0;

    PlainViewer(MessageViewerHost host, StandInPane* pane)
        : CDocumentViewerBase(Look{"DLG_TASKVIEW", "DocumentWindowViewerTask", true}, std::move(host), pane)
        , m_pane(pane)
    {
    }
    // The order matters: the window has to exist before it is titled and shown, and the pane must
    // already hold the record when updateTitle() runs, as the title carries its subject.
    void open(const TSendRec& record)
    {
        buildWindow();
        m_pane->startPreview(record, kShownFolder, nullptr, 34);
        mStrArchive = kShownFolder;
        updateTitle();
        showWindow();
    }
    // The null check comes first because there may be no window before open() has built one.
    bool isOpen() const { return window() && window()->isVisible(); }
    QStringList toolbarDefaultItemIdentifiers(CToolbar*) override
    {
        return {QStringLiteral("DLG_TASKVIEW_PRINT"), QStringLiteral("DLG_TASKVIEW_DELETE")};
    }

protected:
    // Replaces the base's end steps and only counts, so a test can tell none, one and two runs
    // apart.
    void endSteps() override { ++endStepsRun; }

private:
    StandInPane* m_pane;
};

TSendRec budgetMail(uint32_t recno)
{
    TSendRec r;
    r.setRecno(recno);
    // The kind sits in the top four bits of the 16-bit options. The shift yields an int, hence the
    // cast back.
    r.setOptions(uint16_t(SR_KIND_EMAIL << 12));
    SetSRSubjectUnicode(&r, QStringLiteral("Budget"));
    return r;
}

// The main view and the server behind the window.
struct ViewerServer
{
    bool takesDelete = true;
    bool answersAtOnce = true;
    std::vector<std::pair<int32_t, uint32_t>> deletes;  // record number, flags
    std::vector<std::pair<QString, quint32>> boxes;
    std::vector<std::function<void(bool)>> pending;
    std::vector<std::pair<QWidget*, int32_t>> printed;

    // The callbacks hold a pointer to this object, so it must outlive the viewer that uses them.
    // The tests declare the server before the window for that reason.
    MessageViewerHost host()
    {
        MessageViewerHost h;
        h.deleteEntry = [this](const QString&, int32_t position, uint32_t flags, std::function<void(bool)> done) {
            deletes.emplace_back(position, flags);
            // Only requests with flags 1 can be held back; others are answered at once even when
            // answersAtOnce is false. Each request is recorded before that choice.
            if (answersAtOnce || flags != 1)
                done(takesDelete);
            else
                pending.push_back(std::move(done));
        };
        h.queryDeleteEntry = [] { return false; };
        h.messageBox = [this](QWidget*, const QString& key, quint32 flags) {
            boxes.emplace_back(key, flags);
            return 1;
        };
        h.print = [this](QWidget* sender, const TSendRec&, const QString&, int32_t recordNo) {
            printed.emplace_back(sender, recordNo);
        };
        return h;
    }
};

// The pane is declared before the viewer because the viewer's initialiser already uses it. The
// destructor body deletes it while the viewer still exists; its widget is a plain member of the
// pane and must not be left for a parent widget to delete.
struct OpenViewer
{
    StandInPane* pane = new StandInPane;
    PlainViewer viewer;

    explicit OpenViewer(ViewerServer& server) : viewer(server.host(), pane) { viewer.open(budgetMail(7)); }
    ~OpenViewer() { delete pane; }
};

}  // namespace

TEST(ViewerWindowBase, EscapeClosesTheWindowUnlessThePaneKeepsIt)
{
    // When the pane lets go, Escape closes the window and the count is 1. When it keeps the
    // window, the count stays 0 until the cancel below, so both rounds end at 1.
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "pane keeps the window" : "pane lets it go");
        ViewerServer server;
        OpenViewer w(server);
        ASSERT_TRUE(w.viewer.isOpen());
        EXPECT_EQ(w.viewer.window()->windowTitle(), QStringLiteral("Budget - qorvel® Client"));
        w.pane->keepsWindow = keeps;
        // The key goes to the content view, where a user's key press would arrive, and not to the
        // window object.
        QTest::keyClick(w.viewer.window()->contentView(), Qt::Key_Escape);
        EXPECT_EQ(w.viewer.isOpen(), keeps);
        EXPECT_EQ(w.viewer.endStepsRun, keeps ? 0 : 1);
        // Ending the window afterwards does not run its end steps a second time.
        w.pane->keepsWindow = false;
        w.viewer.onMessageEditorCancel();
        EXPECT_FALSE(w.viewer.isOpen());
        EXPECT_EQ(w.viewer.endStepsRun, 1);
        // Closing a window is not a delete: nothing may reach the server.
        EXPECT_TRUE(server.deletes.empty());
    }
}

TEST(ViewerWindowBase, ADeleteEndsTheWindowOnlyWhenTheServerTookTheEntry)
{
    const struct
    {
        const char* name;
        bool takes;
        bool open;
        std::vector<std::pair<int32_t, uint32_t>> deletes;
        std::vector<std::pair<QString, quint32>> boxes;
    } rows[] = {
        {"taken", true, false, {{7, 1}, {7, 4}}, {}},
        {"refused", false, true, {{7, 1}}, {{QStringLiteral("IDS_DELETENOTALLOWED"), 16}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewerServer server;
        server.takesDelete = row.takes;
        OpenViewer w(server);
        // The spy only records signals emitted after its creation, so it must exist before the
        // command. actionDone is expected once for either outcome.
        QSignalSpy done(&w.viewer, &CDocumentViewerBase::actionDone);
        w.viewer.onMessagePreviewDelete();
        EXPECT_EQ(w.viewer.isOpen(), row.open);
        EXPECT_EQ(server.deletes, row.deletes);
        EXPECT_EQ(server.boxes, row.boxes);
        EXPECT_EQ(done.count(), 1);
        // The deleted entry is not taken out a second time by the end steps.
        EXPECT_EQ(w.viewer.endStepsRun, 0);
    }
}

TEST(ViewerWindowBase, ASecondDeleteWhileTheFirstIsOnItsWaySendsNothing)
{
    ViewerServer server;
    server.answersAtOnce = false;
    OpenViewer w(server);
    w.viewer.onMessagePreviewDelete();
    w.viewer.onMessagePreviewDelete();
    // The test stops here on a wrong count, because the next step calls pending[0].
    ASSERT_EQ(server.pending.size(), 1u);
    EXPECT_EQ(server.deletes.size(), 1u);
    // The answer is a refusal so that the window stays open and can take another delete.
    server.pending[0](false);
    // Once the server answered, the command works again.
    w.viewer.onMessagePreviewDelete();
    // Two requests from three commands: the first and the third. The second left no trace.
    EXPECT_EQ(server.deletes.size(), 2u);
}

TEST(ViewerWindowBase, PrintHandsTheShownItemOnWithTheWindow)
{
    ViewerServer server;
    OpenViewer w(server);
    w.viewer.doPrint();
    EXPECT_EQ(server.printed, (std::vector<std::pair<QWidget*, int32_t>>{{w.viewer.window(), 7}}));
    w.pane->clearContent();
    // With the pane cleared there is no current item, so the count of printed items stays at 1.
    w.viewer.doPrint();
    EXPECT_EQ(server.printed.size(), 1u);
}
