#include "Client/ClientEditorViews/TaskViewer.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/MainWindow/MainViewWindows.h"
#include "Client/SessionWorker.h"

#include <QAction>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kItemRecordType = 34;
// Moved to the trash and taken out of the shown list.
constexpr uint32_t kDeleteRead = 2;
constexpr uint32_t kDropFromList = 4;

}  // namespace

CDocumentTaskRead::CDocumentTaskRead(MessageViewerHost host, CMessageViewPreview* pane)
    : mHost(std::move(host)), mDocumentView(pane)
{
    if (mDocumentView)
        connect(mDocumentView, &CMessageViewPreview::answerFinished, this, [this](bool sent) {
            if (sent)
                finalizeDocument();
        });
}

CDocumentTaskRead::~CDocumentTaskRead() = default;

void CDocumentTaskRead::openTaskViewer(const TSendRec& record, const QString& path)
{
    initializeWindow();
    initializeToolbar();
    if (mDocumentView) {
        auto* layout = new QVBoxLayout(window()->contentView());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mDocumentView);
        connect(mDocumentView, &CMessageViewPreview::headerShown, this, &CDocumentTaskRead::updateTitle);
        mDocumentView->startSpecialPreview(CMessageViewPreview::Special::Task, record, path, mHost.account);
    }
    mStrArchive = path;
    updateTitle();
    window()->setFrameAutosaveName(QString::fromLatin1(kFrameName));
    window()->show();
    window()->raise();
    window()->activateWindow();
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->addDocument(this);
}

void CDocumentTaskRead::updateTitle()
{
    QString subject;
    if (mDocumentView)
        if (std::optional<PreviewMessage> shown = mDocumentView->currentMessage())
            GetSRSubjectUnicode(&shown->sendRec, subject);
    if (!subject.isEmpty())
        subject += QStringLiteral(" - ");
    window()->setTitle(subject + QStringLiteral("qorvel® Client"));
}

void CDocumentTaskRead::initializeToolbar()
{
    const QString label = QString::fromLatin1(kToolbarLabel);
    InitializeToolbarItemsFromTable(window(), label, this);
    const QRect frame = window()->geometry();
    window()->setToolbar(NewDialogToolbar(label, this));
    // Adding the toolbar does not change the window's size.
    window()->setGeometry(frame);
}

void CDocumentTaskRead::reinitializeToolbar()
{
    window()->setToolbar(nullptr);
    initializeToolbar();
}

QStringList CDocumentTaskRead::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return {QStringLiteral("DLG_TASKVIEW_ACCEPT"),       QStringLiteral("DLG_TASKVIEW_DECLINE"),
            QStringLiteral("DLG_TASKVIEW_ASSIGN"),       QStringLiteral("DLG_TASKVIEW_STATUSREPORT"),
            QStringLiteral("DLG_TASKVIEW_PRINT"),        QStringLiteral("DLG_TASKVIEW_DELETE")};
}

QStringList CDocumentTaskRead::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar)
           + QStringList{ToolbarItemIdentifier::Space, ToolbarItemIdentifier::FlexibleSpace};
}

QAction* CDocumentTaskRead::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// ---- commands ------------------------------------------------------------------------------------------

void CDocumentTaskRead::onTaskAccept()
{
    if (mDocumentView)
        mDocumentView->onTaskAccept();
}

void CDocumentTaskRead::onTaskDecline()
{
    if (mDocumentView)
        mDocumentView->onTaskDecline();
}

void CDocumentTaskRead::onTaskAssign()
{
    if (mDocumentView)
        mDocumentView->onTaskAssign();
}

void CDocumentTaskRead::onTaskStatusReport()
{
    if (mDocumentView)
        mDocumentView->onTaskSendStatus();
}

void CDocumentTaskRead::doPrint()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (shown && mHost.print)
        mHost.print(window(), shown->sendRec, shown->archivePath, shown->recordNo);
}

void CDocumentTaskRead::onMessagePreviewReply()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (!shown) {
        finalizeDocument();
        return;
    }
    // A reply editor that does not start keeps the window.
    if (mHost.startEditorReply && mHost.startEditorReply(shown->sendRec, kItemRecordType, shown->archivePath, false))
        finalizeDocument();
}

void CDocumentTaskRead::onMessageEditorCancel()
{
    if (!mDocumentView || mDocumentView->onClose())
        finalizeDocument();
}

bool CDocumentTaskRead::windowShouldClose()
{
    if (mFinished)
        return true;
    if (mDocumentView && !mDocumentView->onClose())
        return false;
    endSteps();
    return true;
}

void CDocumentTaskRead::endSteps()
{
    if (mFinished)
        return;
    mFinished = true;
    if (!mDocumentView || mDocumentView->forceClose() || !mDocumentView->isReport() || mDocumentView->doNotDelete()
        || !mHost.deleteEntry)
        return;
    if (const std::optional<PreviewMessage> shown = mDocumentView->currentMessage())
        mHost.deleteEntry(shown->archivePath, shown->recordNo, kDeleteRead, [](bool) {});
}

void CDocumentTaskRead::finalizeDocument()
{
    endSteps();
    CDocument::finalizeDocument();
}

// ---- delete -------------------------------------------------------------------------------------------

void CDocumentTaskRead::deleteEntry(const QString& path, int32_t position, std::function<void(bool)> done)
{
    deleteViewerEntry(this, mHost, path, position, std::move(done));
}

void CDocumentTaskRead::onMessagePreviewDelete()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (!shown || !mHost.deleteEntry || mBusy)
        return;
    mBusy = true;
    const QString path = shown->archivePath;
    const int32_t position = shown->recordNo;
    const QPointer<CDocumentTaskRead> self(this);
    deleteEntry(path, position, [self, path, position](bool deleted) {
        if (!self)
            return;
        self->mBusy = false;
        if (deleted) {
            // The item is gone already: the window ends without deleting it a second time.
            self->mFinished = true;
            self->CDocument::finalizeDocument();
            self->mHost.deleteEntry(path, position, kDropFromList, [](bool) {});
        }
        Q_EMIT self->actionDone();
    });
}

void InstallTaskViewer(std::function<CAccount*()> session)
{
    MainViewWindows::installed().openTaskViewer = [session](const TSendRec& record, const QString& path) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* worker = new CSessionWorker;
        worker->setSession(s);
        MessageViewerHost host = NewMessageViewerHost(s, worker);
        auto* pane = new CMessageViewPreview;
        pane->setSession(s);
        auto* window = new CDocumentTaskRead(std::move(host), pane);
        worker->setParent(window);
        window->openTaskViewer(record, path);
    };
}
