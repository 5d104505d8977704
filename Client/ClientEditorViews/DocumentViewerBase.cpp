/*
 * Common behaviour of the windows that show one message in a preview pane: building and showing
 * the window, its toolbar and title, printing, replying, deleting and closing. buildWindow has to
 * run before showWindow. The commands work on the message the pane shows at that moment and reach
 * the rest of the program through the callbacks in mHost. The ways to close meet in mFinished,
 * which keeps endSteps from running twice, while mBusy holds back a second delete until the first
 * has answered.
 */
#include "Client/ClientEditorViews/MessageViewer.h"

#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/MainViewPanes.h"

#include <QAction>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kJobRecordType = 9;
// The main view takes the entry out of its list.
constexpr uint32_t kDropFromList = 4;

}  // namespace

CDocumentViewerBase::CDocumentViewerBase(const Look& look, MessageViewerHost host, IMessageViewPreview* pane)
    : mHost(std::move(host))
    , mLook(look)
    , mPane(pane)
{
    if (pane)
        mPaneWidget = pane->widget();
}

// Once buildWindow has put the pane into the layout it has a parent that deletes it, so only a
// pane without a parent may be deleted here.
CDocumentViewerBase::~CDocumentViewerBase()
{
    // A pane that never went into a window (the document was not opened) is still ours.
    if (mPaneWidget && !mPaneWidget->parent())
        delete mPaneWidget;
}

// The window must exist before the toolbar is made, since initializeToolbar works on window().
// Adding the pane to the layout also hands its ownership to the content view.
void CDocumentViewerBase::buildWindow()
{
    initializeWindow();
    initializeToolbar();
    if (mPaneWidget) {
        auto* layout = new QVBoxLayout(window()->contentView());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(mPaneWidget);
    }
}

void CDocumentViewerBase::showWindow()
{
    window()->setFrameAutosaveName(QString::fromLatin1(mLook.frameName));
    window()->show();
    window()->raise();
    window()->activateWindow();
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->documents().addDocument(this);
}

// Empty both without a pane and when the pane shows nothing, so callers need only one test.
std::optional<PreviewMessage> CDocumentViewerBase::shownMessage() const
{
    return mPane ? mPane->currentMessage() : std::nullopt;
}

void CDocumentViewerBase::updateTitle()
{
    QString subject;
    if (std::optional<PreviewMessage> shown = shownMessage())
        GetSRSubjectUnicode(&shown->sendRec, subject);
    // The separator is added only after a real subject; otherwise the title is the program name
    // alone.
    if (!subject.isEmpty())
        subject += QStringLiteral(" - ");
    window()->setTitle(subject + QStringLiteral("qorvel® Client"));
}

// ---- toolbar -------------------------------------------------------------------------------------------

void CDocumentViewerBase::initializeToolbar()
{
    const QString label = QString::fromLatin1(mLook.toolbarLabel);
    InitializeToolbarItemsFromTable(window(), label, this);
    const QRect frame = window()->geometry();
    window()->setToolbar(NewDialogToolbar(label, this));
    // Adding the toolbar then does not change the window's size.
    if (mLook.keepFrame)
        window()->setGeometry(frame);
}

void CDocumentViewerBase::reinitializeToolbar()
{
    window()->setToolbar(nullptr);
    initializeToolbar();
}

QStringList CDocumentViewerBase::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar)
           + QStringList{ToolbarItemIdentifier::Space, ToolbarItemIdentifier::FlexibleSpace};
}

QAction* CDocumentViewerBase::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

// An unknown identifier, or an item that is not a QAction, counts as disabled.
bool CDocumentViewerBase::isButtonEnabled(const QString& identifier) const
{
    const auto* action = qobject_cast<QAction*>(window()->toolbarItem(identifier, false));
    return action && action->isEnabled();
}

// ---- commands ------------------------------------------------------------------------------------------

void CDocumentViewerBase::doPrint()
{
    const std::optional<PreviewMessage> shown = shownMessage();
    if (shown && mHost.print)
        mHost.print(window(), shown->sendRec, shown->archivePath, shown->recordNo);
}

// With no message shown, endWithoutItem decides whether the window closes or stays.
void CDocumentViewerBase::replyToShown(bool endWithoutItem)
{
    const std::optional<PreviewMessage> shown = shownMessage();
    if (!shown) {
        if (endWithoutItem)
            finalizeDocument();
        return;
    }
    // A reply the editor refuses keeps the window.
    if (mHost.startEditorReply && mHost.startEditorReply(shown->sendRec, kItemRecordType, shown->archivePath, false))
        finalizeDocument();
}

void CDocumentViewerBase::onMessageEditorCancel()
{
    // The pane can refuse to close. Once it agrees, finalizeDocument sets mFinished, so
    // windowShouldClose does not ask it a second time.
    if (!mPane || mPane->onClose())
        finalizeDocument();
}

// ---- end -----------------------------------------------------------------------------------------------

bool CDocumentViewerBase::windowShouldClose()
{
    // The end steps were already run or deliberately skipped, so the pane is not asked again.
    if (mFinished)
        return true;
    if (mPane && !mPane->onClose())
        return false;
    runEndSteps();
    return true;
}

void CDocumentViewerBase::runEndSteps()
{
    if (mFinished)
        return;
    // Set before endSteps, so that a close started from within those steps returns at once instead
    // of running them again.
    mFinished = true;
    endSteps();
}

void CDocumentViewerBase::finalizeDocument()
{
    runEndSteps();
    CDocument::finalizeDocument();
}

// Marks the document as finished without calling endSteps, for an entry that no longer exists.
void CDocumentViewerBase::finalizeWithoutEndSteps()
{
    mFinished = true;
    CDocument::finalizeDocument();
}

// ---- delete --------------------------------------------------------------------------------------------

QString CDocumentViewerBase::deletePath(const PreviewMessage& shown) const
{
    return shown.archivePath;
}

void CDocumentViewerBase::onMessagePreviewDelete()
{
    const std::optional<PreviewMessage> shown = shownMessage();
    if (!shown || !mHost.deleteEntry || mBusy)
        return;
    mBusy = true;
    const QString path = deletePath(*shown);
    // The record type follows the path: entries under the jobs path are deleted as type 9, all
    // others as type 34.
    const uint32_t type = path == QLatin1String(CDocumentViewer::kJobsPath) ? kJobRecordType : kItemRecordType;
    // The answer may arrive after this viewer is gone; the guarded pointer is then null and the
    // answer is dropped.
    const QPointer<CDocumentViewerBase> self(this);
    deleteViewerEntry(this, mHost, path, type, shown->recordNo, shown->sendRec, [self, path](bool deleted, int32_t at) {
        if (!self)
            return;
        // Released whether or not the delete worked, so a refused one can be tried again.
        self->mBusy = false;
        self->entryDeleted(path, at, deleted);
    });
}

// Runs after the delete has answered. The steps after finalizeWithoutEndSteps still use mHost and
// emit a signal, so finalizing must leave this object alive until the method returns.
void CDocumentViewerBase::entryDeleted(const QString& path, int32_t position, bool deleted)
{
    if (deleted) {
        // The entry is gone already: the window ends without taking it out a second time.
        finalizeWithoutEndSteps();
        // A negative position means there is no list row to take out. The outcome of this call is
        // ignored.
        if (position >= 0)
            mHost.deleteEntry(path, position, kDropFromList, [](bool) {});
    }
    // Sent after a failed delete as well, so a listener learns that the action ended, not that it
    // succeeded.
    Q_EMIT actionDone();
}
