/*
 * Runs the message viewer window and supplies the steps for finding and deleting an entry that the
 * other viewer windows use too. showRecord puts a record into the pane and then refreshes title
 * and buttons, both on opening and after each step through the list. Positions in a folder can
 * shift while the window is open, so a step or delete first asks locateViewerEntry where the shown
 * entry is now. The host's answers may come late, so callbacks check a QPointer before touching
 * the window, and mBusy keeps two steps from overlapping. A successful delete steps on to the next
 * message or ends the window.
 */
#include "Client/ClientEditorViews/MessageViewer.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Client/MainViewPanes.h"

#include <QAction>

namespace {

constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kJobRecordType = 9;

const QStringList kDefaultOrder = {
    QStringLiteral("DLG_DOCUMENTVIEWER_REPLY"),   QStringLiteral("DLG_DOCUMENTVIEWER_REPLYALL"),
    QStringLiteral("DLG_DOCUMENTVIEWER_COMMENT"), QStringLiteral("DLG_DOCUMENTVIEWER_FORWARD"),
    QStringLiteral("DLG_DOCUMENTVIEWER_UP"),      QStringLiteral("DLG_DOCUMENTVIEWER_DOWN"),
    QStringLiteral("DLG_DOCUMENTVIEWER_DELETE"),  QStringLiteral("DLG_DOCUMENTVIEWER_PRINT"),
    QStringLiteral("DLG_DOCUMENTVIEWER_QUOTE"),
};

}  // namespace

int ViewerPreviewType(const TSendRec& record, bool waiting);

// The reading pane's preview type of a record: 1 text, 2 fax, 3 link, 4 voice, 5 address,
// 6 appointment, 0 nothing shown.
int ViewerPreviewType(const TSendRec& record, bool waiting)
{
    // A waiting job has no preview type, whatever its record says.
    if (waiting)
        return 0;
    unsigned kind;
    // Bit 28 is tested first and wins when bit 18 is set as well. Kinds 9 and 10 cannot come from
    // the three-bit field below, which yields 0 to 7.
    if (record.Flags() & (1u << 28))
        kind = 9;
    else if (record.Flags() & (1u << 18))
        kind = 10;
    else {
        kind = (record.Options() >> 12) & 7;
        // The upper part of the extended type is moved past the other kinds: 0x00 gives 11 and so
        // type 3, 0x20 gives 2 + 11 = 13 and so type 1.
        if (kind == SR_KIND_EXTENDED)
            kind = (record._ExtDocType() >> 4) + 11;
    }
    switch (kind) {
    case 2:
    case 3:
    case 7:
    case 13:
    case 15:
        return 1;
    case 0:
        return 2;
    case 11:
        return 3;
    case 4:
        return 4;
    case 6:
        return 5;
    case 9:
        return 6;
    default:
        return 0;
    }
}

CDocumentViewer::CDocumentViewer(MessageViewerHost host, IMessageViewPreview* pane)
    : CDocumentViewerBase(Look{kToolbarLabel, kFrameName, false}, std::move(host), pane)
    , mDocumentView(pane)
{
}

CDocumentViewer::~CDocumentViewer() = default;

bool CDocumentViewer::isJob() const
{
    return mType == kJobRecordType;
}

void CDocumentViewer::openDocumentViewer(const TSendRec& record, uint32_t type, const QString& path)
{
    // The window comes first because showRecord sets its title and looks up its toolbar buttons.
    buildWindow();
    showRecord(record, type, path);
    showWindow();
}

void CDocumentViewer::showRecord(const TSendRec& record, uint32_t type, const QString& path)
{
    // Set before the buttons are updated, since isJob() reads mType and a job enables fewer of
    // them.
    mType = type;
    mStrArchive = path;
    if (mDocumentView)
        mDocumentView->startPreview(record, path, mHost.account, type);
    updateTitle();
    updateButtonBarForMessagePreview();
}

void CDocumentViewer::reinitializeToolbar()
{
    CDocumentViewerBase::reinitializeToolbar();
    // The base sets up the toolbar anew, so the enabled states have to be applied to the new
    // items.
    updateButtonBarForMessagePreview();
}

QStringList CDocumentViewer::toolbarDefaultItemIdentifiers(CToolbar*) { return kDefaultOrder; }

void CDocumentViewer::setEnabled(const char* identifier, bool on)
{
    // An identifier that is not on the toolbar, or is no QAction, is passed over; qobject_cast
    // accepts null.
    if (auto* action = qobject_cast<QAction*>(window()->toolbarItem(QString::fromLatin1(identifier), false)))
        action->setEnabled(on);
}

void CDocumentViewer::updateButtonBarForMessagePreview()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    const bool record = shown.has_value();
    // A waiting job gets kind 0 here, which turns both reply buttons off while forward and delete
    // stay on.
    const int kind = record ? ViewerPreviewType(shown->sendRec, isJob()) : 0;
    setEnabled("DLG_DOCUMENTVIEWER_REPLY", record && (kind == 1 || kind == 3));
    setEnabled("DLG_DOCUMENTVIEWER_REPLYALL", record && (kind == 1 || kind == 3));
    setEnabled("DLG_DOCUMENTVIEWER_COMMENT", record && IsLiveComments(shown->sendRec));
    setEnabled("DLG_DOCUMENTVIEWER_FORWARD", record);
    setEnabled("DLG_DOCUMENTVIEWER_DELETE", record);
}

// ---- commands --------------------------------------------------------------------------------------------

void CDocumentViewer::onMessagePreviewReply()
{
    // With true, the window also ends when the pane has no message.
    replyToShown(true);
}

void CDocumentViewer::onMessagePreviewReplyAll()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (shown && mHost.startEditorReply)
        mHost.startEditorReply(shown->sendRec, kItemRecordType, shown->archivePath, true);
    finalizeDocument();
}

void CDocumentViewer::onMessagePreviewForward()
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (shown && mHost.startEditorForward)
        mHost.startEditorForward(shown->sendRec, kItemRecordType, shown->archivePath);
    finalizeDocument();
}

void CDocumentViewer::onMessagePreviewLiveComments()
{
    if (!mDocumentView)
        return;
    if (mDocumentView->isChatExpanded())
        mDocumentView->collapseChatView(true);
    else
        mDocumentView->expandChatView(true);
}

// 7 steps to the previous message and 6 to the next; fileMoveFrom treats every value other than 7
// as next.
void CDocumentViewer::onMessageMoveUp() { fileMove(7); }
void CDocumentViewer::onMessageMoveDown() { fileMove(6); }

void CDocumentViewer::doQuote()
{
    if (mDocumentView)
        mDocumentView->doQuote();
}

// Steps in two stages: find the shown entry's present position, then let fileMoveFrom go on from
// there. A call while another step runs is refused with done(false) and emits no actionDone.
void CDocumentViewer::fileMove(int step, std::function<void(bool)> done)
{
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (!shown || !mHost.moveSelection || mBusy) {
        if (done)
            done(false);
        return;
    }
    // The step starts from where the shown entry is now, not from whatever took its old place.
    const QString path = isJob() ? QString::fromLatin1(kJobsPath) : shown->archivePath;
    const QPointer<CDocumentViewer> self(this);
    mBusy = true;
    locateViewerEntry(this, mHost, path, mType, shown->recordNo, shown->sendRec, [self, step, done](int32_t at) {
        if (!self)
            return;
        // Cleared before going on, because fileMoveFrom refuses to start while mBusy is set and
        // sets it again itself.
        self->mBusy = false;
        // Negative means gone or unknown; there is no place to step from, so the current message
        // stays shown.
        if (at < 0) {
            if (done)
                done(false);
            Q_EMIT self->actionDone();
            return;
        }
        self->fileMoveFrom(step, at, done);
    });
}

void CDocumentViewer::fileMoveFrom(int step, int32_t from, std::function<void(bool)> done)
{
    // Every outcome after mBusy is set ends here. The flag is cleared before done runs, so that
    // done may start another step.
    const auto finish = [this, done](bool moved) {
        mBusy = false;
        if (done)
            done(moved);
        Q_EMIT actionDone();
    };
    const std::optional<PreviewMessage> shown = mDocumentView ? mDocumentView->currentMessage() : std::nullopt;
    if (!shown || !mHost.moveSelection || mBusy) {
        if (done)
            done(false);
        return;
    }
    mBusy = true;
    const bool waiting = isJob();
    const QString path = waiting ? QString::fromLatin1(kJobsPath) : shown->archivePath;
    // Taken from the message shown before the step: preview type 2, a fax, asks for the neighbour
    // by view.
    const bool byView = ViewerPreviewType(shown->sendRec, waiting) == 2;
    const QPointer<CDocumentViewer> self(this);
    mHost.moveSelection(path, from, step == 7, byView, [self, finish, waiting, path](int32_t recordNo, QString folder) {
        // This check has to come before finish, which holds a plain this and must not run once the
        // window is gone.
        if (!self)
            return;
        if (recordNo < 0) {
            finish(false);
            return;
        }
        // The neighbour may lie in another folder than the shown entry. An empty folder name means
        // the same one, and jobs stay under the jobs path.
        const QString archive = waiting || folder.isEmpty() ? path : folder;
        const uint32_t type = waiting ? kJobRecordType : kItemRecordType;
        if (!self->mHost.readRecord) {
            finish(false);
            return;
        }
        self->mHost.readRecord(archive, type, recordNo, [self, finish, type, archive](std::optional<TSendRec> record) {
            if (!self)
                return;
            if (!record) {
                finish(false);
                return;
            }
            // Shown before finish, so done and the receivers of actionDone already find the new
            // message in the pane.
            self->showRecord(*record, type, archive);
            finish(true);
        });
    });
}

bool SameViewerEntry(const TSendRec& a, const TSendRec& b)
{
    TSendRec x = a, y = b;
    const QByteArray fileA(_getstrbyid(x.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    const QByteArray fileB(_getstrbyid(y.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    // One file name is enough to decide: if only one record has it, the two differ, even with
    // equal send time and subject.
    if (!fileA.isEmpty() || !fileB.isEmpty())
        return fileA == fileB;
    return a.SendTime() == b.SendTime() && a.Kind() == b.Kind()
           && QByteArray(_getstrbyid(x.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT))
                  == QByteArray(_getstrbyid(y.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT));
}

void locateViewerEntry(CDocument* owner, const MessageViewerHost& host, const QString& path, uint32_t type,
                       int32_t position, const TSendRec& shown, std::function<void(int32_t)> then)
{
    // Without a locator the callback runs at once, inside this call, and gets the position
    // unchanged: 12 stays 12.
    if (!host.locateEntry) {
        then(position);
        return;
    }
    const QPointer<CDocument> guard(owner);
    // A null owner and a destroyed one look the same in the QPointer, so this flag remembers which
    // it was. Only an owner that existed and is gone stops the callback.
    const bool guarded = owner != nullptr;
    host.locateEntry(path, type, position, shown, [guard, guarded, then](int32_t at) {
        if (guard || !guarded)
            then(at);
    });
}

void deleteShownEntryAtEnd(const MessageViewerHost& host, const QString& path, int32_t position, const TSendRec& shown,
                           uint32_t flags)
{
    // Copied, because the answer can come after the window and its host are gone.
    const auto deleteEntry = host.deleteEntry;
    if (!deleteEntry)
        return;
    locateViewerEntry(nullptr, host, path, 34, position, shown, [deleteEntry, path, flags](int32_t at) {
        // Gone or unknown both delete nothing, which leaves the folder untouched when the entry's
        // place is uncertain.
        if (at >= 0)
            deleteEntry(path, at, flags, [](bool) {});
    });
}

void deleteViewerEntry(CDocument* owner, const MessageViewerHost& host, const QString& path, uint32_t type,
                       int32_t position, const TSendRec& shown, std::function<void(bool, int32_t)> done)
{
    const QPointer<CDocument> guard(owner);
    // The steps below run one after another as answers arrive. They share this copy, so none
    // depends on the caller's host still existing.
    const auto shared = std::make_shared<MessageViewerHost>(host);
    const auto ask = [guard, shared, path, type, position, shown, done](ViewerDeleteCheck check) {
        if (!guard)
            return;
        const auto box = [&](const char* key, quint32 flags) {
            // Without a message box the result is 0. The delete question needs 1 to go on, so it
            // then counts as declined.
            return shared->messageBox ? shared->messageBox(guard->window(), QString::fromLatin1(key), flags) : 0;
        };
        if (check == ViewerDeleteCheck::Broadcast) {
            box("IDS_CANNOTDELETE_EMAILBCAST", 17);
            done(false, position);
            return;
        }
        if (check == ViewerDeleteCheck::NotAllowed) {
            box("IDS_DELETENOTALLOWED", 16);
            done(false, position);
            return;
        }
        if (shared->queryDeleteEntry && shared->queryDeleteEntry() && box("IDS_DUSTBIN1", 76) != 1) {
            done(false, position);
            return;
        }
        // Checked after the question: the folder may have changed while it was open.
        locateViewerEntry(guard, *shared, path, type, position, shown, [guard, shared, path, done](int32_t at) {
            // An entry that is already gone counts as deleted; the position -1 tells done that
            // there was nothing left to remove.
            if (at == MessageViewerHost::kEntryGone) {
                done(true, at);
                return;
            }
            // What remains is -2, unknown: deleting at the old position could hit another message,
            // so the user is told and nothing is deleted.
            if (at < 0) {
                if (shared->messageBox)
                    shared->messageBox(guard->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                done(false, at);
                return;
            }
            shared->deleteEntry(path, at, 1, [guard, shared, at, done](bool deleted) {
                // Needed again, since the window may have closed between the locator's answer and
                // this one; done is then dropped too.
                if (!guard)
                    return;
                if (!deleted && shared->messageBox)
                    shared->messageBox(guard->window(), QStringLiteral("IDS_DELETENOTALLOWED"), 16);
                done(deleted, at);
            });
        });
    };
    // A host without a check allows the delete, and the question and the search for the entry
    // still follow.
    if (host.checkDelete)
        host.checkDelete(path, position, ask);
    else
        ask(ViewerDeleteCheck::Allowed);
}

QString CDocumentViewer::deletePath(const PreviewMessage& shown) const
{
    // Jobs are deleted under the fixed jobs path, the same one that fileMove uses for them.
    return isJob() ? QString::fromLatin1(kJobsPath) : shown.archivePath;
}

void CDocumentViewer::entryDeleted(const QString& path, int32_t position, bool deleted)
{
    // The message is still there, so the window stays as it is and only the end of the action is
    // signalled.
    if (!deleted) {
        Q_EMIT actionDone();
        return;
    }
    if (position < 0) {
        // It was gone before the delete: nothing of the list is the shown entry any more.
        finalizeWithoutEndSteps();
        Q_EMIT actionDone();
        return;
    }
    const QPointer<CDocumentViewer> self(this);
    // Starts from the reported position instead of using fileMove, which would search for an entry
    // that has just been deleted. With position 5, the viewer steps to the neighbour of 5 and then
    // has 5 taken out of the list.
    fileMoveFrom(6, position, [self, path, position](bool moved) {
        if (!self)
            return;
        // The list drops the deleted entry once the viewer has stepped past it.
        self->mHost.deleteEntry(path, position, 4, [](bool) {});
        // There was no next message or it could not be read, so nothing is left to show and the
        // window ends.
        if (!moved) {
            self->finalizeDocument();
            Q_EMIT self->actionDone();
        }
    });
}
