/*
 * Shows a received invitation or meeting notification in its own window and, when that window
 * ends, deletes the entry unless the pane wants it kept. Toolbar commands go to the pane's
 * CPreviewAnswers, whose answerFinished signal comes back to answered(); a sent answer ends the
 * window through finalizeDocument. The end steps then delete an invitation at once, while a
 * notification first has its changes applied and is deleted when closeChecked arrives. Both
 * windows share this path, and mKind.notification selects the branch. InstallInvitationWindows
 * registers the two openers that the main view calls.
 */
#include "Client/ClientEditorViews/InvitationWindows.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewAnswers.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"

namespace {

// The main view takes the answered message out of its folder and its list.
constexpr uint32_t kDeleteAnswered = 10;

}  // namespace

CDocumentCalendarAnswerBase::CDocumentCalendarAnswerBase(const Kind& kind, MessageViewerHost host, CMessageViewPreview* pane)
    : CDocumentViewerBase(Look{kind.toolbarLabel, kind.frameName, true}, std::move(host), pane)
    , mKind(kind)
    , mDocumentView(pane)
{
    // The pane may be null; then nothing is connected, and the answer commands and end steps below
    // do nothing.
    if (mDocumentView) {
        // The pane answers on its worker; the window ends once the answer went out.
        connect(&mDocumentView->answers(), &CPreviewAnswers::answerFinished, this, &CDocumentCalendarAnswerBase::answered);
        // Second half of a notification's end: endSteps only calls beforeClose, and the delete
        // waits for this signal.
        connect(&mDocumentView->answers(), &CPreviewAnswers::closeChecked, this, &CDocumentCalendarAnswerBase::deleteAnswered);
    }
}

CDocumentCalendarAnswerBase::~CDocumentCalendarAnswerBase() = default;

void CDocumentCalendarAnswerBase::open(const TSendRec& record, const QString& path)
{
    buildWindow();
    if (mDocumentView) {
        // Connected before the preview starts, so a header shown while startSpecialPreview still
        // runs already reaches updateTitle.
        connect(mDocumentView, &CMessageViewPreview::headerShown, this, &CDocumentCalendarAnswerBase::updateTitle);
        mDocumentView->startSpecialPreview(mKind.notification ? CMessageViewPreview::Special::Notify
                                                              : CMessageViewPreview::Special::Invite,
                                           record, path, mHost.account);
    }
    mStrArchive = path;
    updateTitle();
    showWindow();
}

// A label without a table gives an empty list, since rows and count are read only after the lookup
// succeeded.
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

// ---- answers -------------------------------------------------------------------------------------------

void CDocumentCalendarAnswerBase::answered(bool sent)
{
    // An answer that did not go out leaves the window open, with the message still in its folder.
    if (sent)
        finalizeDocument();
}

// Starts the answer only; whether the window ends is decided in answered(). The tentative and
// decline commands work the same way.
void CDocumentCalendarAnswerBase::onCalendarAccept()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->answers().onCalendarNotifyAccept() : mDocumentView->answers().onCalendarAccept();
}

void CDocumentCalendarAnswerBase::onCalendarTentative()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->answers().onCalendarNotifyTentative() : mDocumentView->answers().onCalendarTentative();
}

void CDocumentCalendarAnswerBase::onCalendarDecline()
{
    if (mDocumentView)
        mKind.notification ? mDocumentView->answers().onCalendarNotifyDecline() : mDocumentView->answers().onCalendarDecline();
}

void CDocumentCalendarAnswerBase::endSteps()
{
    // A forced close skips both the pending changes and the delete, so the entry stays where it
    // is.
    if (!mDocumentView || mDocumentView->answers().forceClose())
        return;
    if (mKind.notification)
        mDocumentView->answers().beforeClose();  // deletes the entry once the pane has applied the changes
    else
        deleteAnswered();
}

void CDocumentCalendarAnswerBase::deleteAnswered()
{
    // Checked here and not in endSteps, because a notification arrives through closeChecked, after
    // endSteps has returned.
    if (!mDocumentView || mDocumentView->answers().doNotDelete() || !mHost.deleteEntry)
        return;
    const std::optional<PreviewMessage> shown = mDocumentView->currentMessage();
    if (!shown)
        return;
    // The record goes along with its number so the entry can be found again: if it was shown at 12
    // and now stands at 13, 13 is deleted.
    deleteShownEntryAtEnd(mHost, shown->archivePath, shown->recordNo, shown->sendRec, kDeleteAnswered);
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
    // With false, the window stays open when the pane has no message to reply to.
    replyToShown(false);
}

void InstallInvitationWindows(std::function<CAccount*()> session)
{
    // The outer lambda fixes the window kind, the inner one is the stored opener. Both copy the
    // session function, as they outlive this call.
    const auto make = [session](bool notification) {
        return [session, notification](const TSendRec& record, const QString& path) {
            // Asked at each opening, not at installation, so the current session is used; without
            // one no window is created.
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
                // The worker has to exist before the host and the host before the window, so the
                // worker gets its parent only now. From here on it is destroyed with the window.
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
