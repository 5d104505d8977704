/*
 * Shows a task in its own window, built around a preview pane. Toolbar commands are passed to the
 * pane's answers object, whose finish signal leads back to finalizeDocument once an answer was
 * sent. When the window ends, endSteps may delete the shown entry. InstallTaskViewer registers the
 * function that creates the window, its worker and its pane for each task opened.
 */
#include "Client/ClientEditorViews/TaskViewer.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"

namespace {

// Moved to the trash and taken out of the shown list.
constexpr uint32_t kDeleteRead = 2;

}  // namespace

CDocumentTaskRead::CDocumentTaskRead(MessageViewerHost host, CMessageViewPreview* pane)
    : CDocumentViewerBase(Look{kToolbarLabel, kFrameName, true}, std::move(host), pane), mDocumentView(pane)
{
    if (mDocumentView)
        connect(&mDocumentView->answers(), &CPreviewAnswers::answerFinished, this, [this](bool sent) {
            // An answer that was not sent does not finalize the document, so the user can try
            // again.
            if (sent)
                finalizeDocument();
        });
}

CDocumentTaskRead::~CDocumentTaskRead() = default;

void CDocumentTaskRead::openTaskViewer(const TSendRec& record, const QString& path)
{
    buildWindow();
    if (mDocumentView) {
        // Connected before the preview starts, so that a header shown during the start also
        // updates the title.
        connect(mDocumentView, &CMessageViewPreview::headerShown, this, &CDocumentTaskRead::updateTitle);
        mDocumentView->startSpecialPreview(CMessageViewPreview::Special::Task, record, path, mHost.account);
    }
    mStrArchive = path;
    updateTitle();
    showWindow();
}

QStringList CDocumentTaskRead::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return {QStringLiteral("DLG_TASKVIEW_ACCEPT"),       QStringLiteral("DLG_TASKVIEW_DECLINE"),
            QStringLiteral("DLG_TASKVIEW_ASSIGN"),       QStringLiteral("DLG_TASKVIEW_STATUSREPORT"),
            QStringLiteral("DLG_TASKVIEW_PRINT"),        QStringLiteral("DLG_TASKVIEW_DELETE")};
}

// ---- commands ------------------------------------------------------------------------------------------

void CDocumentTaskRead::onTaskAccept()
{
    if (mDocumentView)
        mDocumentView->answers().onTaskAccept();
}

void CDocumentTaskRead::onTaskDecline()
{
    if (mDocumentView)
        mDocumentView->answers().onTaskDecline();
}

void CDocumentTaskRead::onTaskAssign()
{
    if (mDocumentView)
        mDocumentView->answers().onTaskAssign();
}

void CDocumentTaskRead::onTaskStatusReport()
{
    if (mDocumentView)
        mDocumentView->answers().onTaskSendStatus();
}

void CDocumentTaskRead::onMessagePreviewReply()
{
    replyToShown(true);
}

void CDocumentTaskRead::endSteps()
{
    // Deletion needs a report in the pane, neither forceClose nor doNotDelete set, and a host that
    // provides deleteEntry.
    if (!mDocumentView || mDocumentView->answers().forceClose() || !mDocumentView->answers().isReport() || mDocumentView->answers().doNotDelete()
        || !mHost.deleteEntry)
        return;
    // The entry comes from what the pane shows now, not from the record the window was opened
    // with.
    const std::optional<PreviewMessage> shown = mDocumentView->currentMessage();
    if (!shown)
        return;
    deleteShownEntryAtEnd(mHost, shown->archivePath, shown->recordNo, shown->sendRec, kDeleteRead);
}

void InstallTaskViewer(std::function<CAccount*()> session)
{
    MainViewWindows::installed().openTaskViewer = [session](const TSendRec& record, const QString& path) {
        // The session is asked for at each opening, not at installation; without one, no window is
        // made.
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* worker = new CSessionWorker;
        worker->setSession(s);
        MessageViewerHost host = NewMessageViewerHost(s, worker);
        auto* pane = new CMessageViewPreview;
        pane->setSession(s);
        auto* window = new CDocumentTaskRead(std::move(host), pane);
        // As a child of the window, the worker is destroyed with it. This is set before the viewer
        // opens and the preview starts.
        worker->setParent(window);
        window->openTaskViewer(record, path);
    };
}
