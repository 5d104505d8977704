#include "Client/ClientEditorViews/InvitationWindows.h"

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
// The main view takes the answered message out of its folder and its list.
constexpr uint32_t kDeleteAnswered = 10;
constexpr uint32_t kDropFromList = 4;

}  // namespace

CDocumentCalendarAnswerBase::CDocumentCalendarAnswerBase(const Kind& kind, MessageViewerHost host, CMessageViewPreview* pane)
    : mKind(kind)
    , mHost(std::move(host))
    , mDocumentView(pane)
{
    if (mDocumentView) {
        // The pane answers on its worker; the window ends once the answer went out.
        connect(mDocumentView, &CMessageViewPreview::answerFinished, this, &CDocumentCalendarAnswerBase::answered);
        connect(mDocumentView, &CMessageViewPreview::closeChecked, this, &CDocumentCalendarAnswerBase::deleteAnswered);
    }
}

CDocumentCalendarAnswerBase::~CDocumentCalendarAnswerBase() = default;

void CDocumentCalendarAnswerBase::open(const TSendRec& record, const QString& path)
{
    initializeWindow();
    initializeToolbar();
    if (mDocumentView) {
        auto* layout = new QVBoxLayout(window()->contentView());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mDocumentView);
        connect(mDocumentView, &CMessageViewPreview::headerShown, this, &CDocumentCalendarAnswerBase::updateTitle);
        mDocumentView->startSpecialPreview(mKind.notification ? CMessageViewPreview::Special::Notify
                                                              : CMessageViewPreview::Special::Invite,
                                           record, path, mHost.account);
    }
    mStrArchive = path;
    updateTitle();
    window()->setFrameAutosaveName(QString::fromLatin1(mKind.frameName));
    window()->show();
    window()->raise();
    window()->activateWindow();
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->addDocument(this);
}

void CDocumentCalendarAnswerBase::updateTitle()
{
    QString subject;
    if (mDocumentView)
        if (std::optional<PreviewMessage> shown = mDocumentView->currentMessage())
            GetSRSubjectUnicode(&shown->sendRec, subject);
    if (!subject.isEmpty())
        subject += QStringLiteral(" - ");
    window()->setTitle(subject + QStringLiteral("qorvel® Client"));
}

void CDocumentCalendarAnswerBase::initializeToolbar()
{
    const QString label = QString::fromLatin1(mKind.toolbarLabel);
    InitializeToolbarItemsFromTable(window(), label, this);
    const QRect frame = window()->geometry();
    window()->setToolbar(NewDialogToolbar(label, this));
    window()->setGeometry(frame);
}

void CDocumentCalendarAnswerBase::reinitializeToolbar()
{
    window()->setToolbar(nullptr);
    initializeToolbar();
}

QStringList CDocumentCalendarAnswerBase::toolbarDefaultItemIdentifiers(CToolbar*)
{
    // The rows of the table that have an action; the others are never shown.
    const ToolbarEntryInfo* rows = nullptr;
    unsigned long count = 0;
    QStringList identifiers;
    if (GetToolbarEntriesForLabel(QString::fromLatin1(mKind.toolbarLabel), &rows, &count))
        for (unsigned long i = 0; i < count; ++i)
            if (rows[i].action && rows[i].identifier)
                identifiers << QString::fromLatin1(rows[i].identifier);
    return identifiers;
}

QStringList CDocumentCalendarAnswerBase::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar)
           + QStringList{ToolbarItemIdentifier::Space, ToolbarItemIdentifier::FlexibleSpace};
}

QAction* CDocumentCalendarAnswerBase::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

bool CDocumentCalendarAnswerBase::isButtonEnabled(const QString& identifier) const
{
    const auto* action = qobject_cast<QAction*>(window()->toolbarItem(identifier, false));
    return action && action->isEnabled();
}

// ---- answers -------------------------------------------------------------------------------------------

void CDocumentCalendarAnswerBase::answered(bool sent)
{
    if (sent)
        finalizeDocument();
}

void CDocumentCalendarAnswerBase::onCalendarAccept()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->onCalendarNotifyAccept() : mDocumentView->onCalendarAccept();
}

void CDocumentCalendarAnswerBase::onCalendarTentative()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->onCalendarNotifyTentative() : mDocumentView->onCalendarTentative();
}

void CDocumentCalendarAnswerBase::onCalendarDecline()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->onCalendarNotifyDecline() : mDocumentView->onCalendarDecline();
}

void CDocumentCalendarAnswerBase::doPrint()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (shown && mHost.print)
        mHost.print(window(), shown->sendRec, shown->archivePath, shown->recordNo);
}

void CDocumentCalendarAnswerBase::onMessageEditorCancel()
{
    if (!mDocumentView || mDocumentView->onClose())
        finalizeDocument();
}

bool CDocumentCalendarAnswerBase::windowShouldClose()
{
    // Closing the window is the cancel command; the window then closes by itself.
    if (mFinished)
        return true;
    if (mDocumentView && !mDocumentView->onClose())
        return false;
    endSteps();
    return true;
}

void CDocumentCalendarAnswerBase::endSteps()
{
    if (mFinished)
        return;
    mFinished = true;
    if (!mDocumentView || mDocumentView->forceClose())
        return;
    if (mKind.notification)
        mDocumentView->beforeClose();  // deletes the entry once the pane has applied the changes
    else
        deleteAnswered();
}

void CDocumentCalendarAnswerBase::deleteAnswered()
{
    if (!mDocumentView || mDocumentView->doNotDelete() || !mHost.deleteEntry)
        return;
    if (const std::optional<PreviewMessage> shown = mDocumentView->currentMessage())
        mHost.deleteEntry(shown->archivePath, shown->recordNo, kDeleteAnswered, [](bool) {});
}

void CDocumentCalendarAnswerBase::finalizeDocument()
{
    endSteps();
    CDocument::finalizeDocument();
}

// ---- delete -------------------------------------------------------------------------------------------

void CDocumentCalendarAnswerBase::deleteEntry(const QString& path, int32_t position, std::function<void(bool)> done)
{
    deleteViewerEntry(this, mHost, path, position, std::move(done));
}

void CDocumentCalendarAnswerBase::onMessagePreviewDelete()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (!shown || !mHost.deleteEntry || mBusy)
        return;
    mBusy = true;
    const QString path = shown->archivePath;
    const int32_t position = shown->recordNo;
    const QPointer<CDocumentCalendarAnswerBase> self(this);
    deleteEntry(path, position, [self, path, position](bool deleted) {
        if (!self)
            return;
        self->mBusy = false;
        if (deleted) {
            // The message is gone already: the window ends without taking it out a second time.
            self->mFinished = true;
            self->CDocument::finalizeDocument();
            self->mHost.deleteEntry(path, position, kDropFromList, [](bool) {});
        }
        Q_EMIT self->actionDone();
    });
}

// ---- the two windows -------------------------------------------------------------------------------------

CDocumentCalendarInvitation::CDocumentCalendarInvitation(MessageViewerHost host, CMessageViewPreview* pane)
    : CDocumentCalendarAnswerBase(Kind{kToolbarLabel, kFrameName, false}, std::move(host), pane)
{
}

CDocumentCalendarNotify::CDocumentCalendarNotify(MessageViewerHost host, CMessageViewPreview* pane)
    : CDocumentCalendarAnswerBase(Kind{kToolbarLabel, kFrameName, true}, std::move(host), pane)
{
}

void CDocumentCalendarNotify::onMessagePreviewReply()
{
    const std::optional<PreviewMessage> shown = pane() ? pane()->currentMessage() : std::nullopt;
    if (!shown)
        return;
    // A reply editor that does not start keeps the window.
    if (host().startEditorReply && host().startEditorReply(shown->sendRec, kItemRecordType, shown->archivePath, false))
        finalizeDocument();
}

void InstallInvitationWindows(std::function<CAccount*()> session)
{
    const auto make = [session](bool notification) {
        return [session, notification](const TSendRec& record, const QString& path) {
            CAccount* s = session ? session() : nullptr;
            if (!s)
                return;
            auto* worker = new CSessionWorker;
            worker->setSession(s);
            MessageViewerHost host = NewMessageViewerHost(s, worker);
            auto* pane = new CMessageViewPreview;
            pane->setSession(s);
            if (notification) {
                auto* window = new CDocumentCalendarNotify(std::move(host), pane);
                worker->setParent(window);
                window->openCalendarNotifyViewer(record, path);
            } else {
                auto* window = new CDocumentCalendarInvitation(std::move(host), pane);
                worker->setParent(window);
                window->openCalendarInviteViewer(record, path);
            }
        };
    };
    MainViewWindows::installed().openCalendarInviteViewer = make(false);
    MainViewWindows::installed().openCalendarNotifyViewer = make(true);
}
