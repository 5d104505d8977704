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
constexpr uint32_t kDeleteToTrash = 1;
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
    const QPointer<CDocumentTaskRead> self(this);
    const auto ask = [self, path, position, done](ViewerDeleteCheck check) {
        if (!self)
            return;
        const auto box = [&](const char* key, quint32 flags) {
            return self->mHost.messageBox ? self->mHost.messageBox(self->window(), QString::fromLatin1(key), flags) : 0;
        };
        if (check == ViewerDeleteCheck::Broadcast) {
            box("IDS_CANNOTDELETE_EMAILBCAST", 17);
            done(false);
            return;
        }
        if (check == ViewerDeleteCheck::NotAllowed) {
            box("IDS_DELETENOTALLOWED", 16);
            done(false);
            return;
        }
        if (self->mHost.queryDeleteEntry && self->mHost.queryDeleteEntry() && box("IDS_DUSTBIN1", 76) != 1) {
            done(false);
            return;
        }
        self->mHost.deleteEntry(path, position, kDeleteToTrash, [self, done](bool deleted) {
            if (!self)
                return;
            if (!deleted && self->mHost.messageBox)
                self->mHost.messageBox(self->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
            done(deleted);
        });
    };
    if (mHost.checkDelete)
        mHost.checkDelete(path, position, ask);
    else
        ask(ViewerDeleteCheck::Allowed);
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
