/*
 * Carries the composer's message from its window to the server and back to a result the user sees.
 * Sending and saving ask their questions first, then share one road: the window's fields are
 * copied, the composer is marked busy, the editor hands over its body through a callback, and the
 * session's worker writes it into the item and sends or files it. The result ends in `finishWith`,
 * which clears the busy state, tells the listeners and, on success, has the owner close the
 * composer. The attachment methods keep the visible rows and the message's own list in step, and
 * printing works on a copy. As the window can go while a callback is pending, the callbacks check
 * a guarded pointer and the closing mark first.
 */
#include "Client/Composer/Web/ComposerSendRoad.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/Composer/ComposerAttachments.h"
#include "Client/Composer/ComposerDocument.h"
#include "Client/Composer/ComposerOpening.h"
#include "Client/Composer/ComposerPictures.h"
#include "Client/Composer/ComposerSend.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/items/CopyProgress.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageConversion.h"
#include "QVAPI/items/SendOptions.h"

#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int kPriority = 2;
constexpr char kSettings[] = "Settings";

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// The archive drafts go to: 1 the in-box, 2 the out-box, any other value the drafts folder.
ApiArchiveType draftArchiveType()
{
    switch (GetProfileInt32(kSettings, "SaveDraftsIn", 0)) {
    case 1: return ApiArchiveType::InBox;
    case 2: return ApiArchiveType::OutBox;
    default: return ApiArchiveType::Drafts;
    }
}

// Reads the same setting as `draftArchiveType` into the other enum: the session turns this one
// into a path, the worker opens the archive by the other. Both switches must map alike, or a draft
// would land in different folders depending on the way it took.
SpecialArchive draftSpecialArchive()
{
    switch (GetProfileInt32(kSettings, "SaveDraftsIn", 0)) {
    case 1: return SpecialArchive::InBox;
    case 2: return SpecialArchive::OutBox;
    default: return SpecialArchive::Drafts;
    }
}

// Why a send went wrong, in the user's words.
QString sendFailure(int32_t result)
{
    // Also called with the result of a send that worked. The text does no harm there, as
    // `finishWith` shows it only after a failure.
    switch (result) {
    case MAILSEND_NOTHING: return text("IDS_COMPOSER_NO_RECIPIENT");
    default: return text("IDS_COMPOSER_SEND_FAILED");
    }
}

// While it lives, the attachments' bytes that this thread writes count towards the percentage: of
// all attachments' bytes, at most 100 (a mail to mixed recipients writes them for each job).
class WriteProgress
{
public:
    // Must be built on the thread that does the writing, because the progress hook belongs to the
    // thread. Negative sizes count as 0. With no bytes to write no hook is set, and the percentage
    // keeps its -1.
    WriteProgress(CApiMailItem& item, std::shared_ptr<std::atomic<int>> percent)
    {
        int64_t total = 0;
        if (const CApiAttachmentsPtr list = item.copyAttachments())
            for (int32_t i = 0, n = list->getCount(); i < n; ++i)
                if (const CApiAttachmentPtr a = list->copyItemAtIndex(i))
                    total += std::max<int64_t>(a->fileSize(), 0);
        if (!percent || total <= 0)
            return;
        percent->store(0);
        m_Previous = SetThreadCopyProgress([percent, total, written = int64_t(0)](int64_t bytes) mutable {
            // The bytes add up over the whole job. Of 2000 bytes in total, 500 written give 25;
            // when a second job writes the same files again, 4000 would give 200 and is held at
            // 100.
            written += bytes;
            percent->store(int(std::min<int64_t>(100, written * 100 / total)));
        });
        m_Set = true;
    }
    ~WriteProgress()
    {
        // Without the check, an object that set no hook would replace the thread's current one
        // with its own empty `m_Previous`.
        if (m_Set)
            SetThreadCopyProgress(std::move(m_Previous));
    }
    // A copy would put the previous hook back a second time, so the class can't be copied.
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

private:
    CopyProgress m_Previous;
    bool m_Set = false;
};

// What the worker hands back. With an empty `box` the reason shows in the status line alone; with
// a key there it comes up in a message box as well. The keys are string literals, so the pointer
// stays valid after the job has ended.
struct WorkResult
{
    bool ok = false;
    QString reason;
    const char* box = "";  // the message box a failed save shows
};

}  // namespace

// Everything the worker needs to send or save, taken from the windows first.
struct CComposerSendRoad::Outgoing
{
    // The document's own item, not a copy: the worker writes into the object the window is
    // showing. The busy mark keeps a second send or save from starting on it meanwhile.
    std::shared_ptr<CApiMailItem> item;
    std::shared_ptr<CApiAddresses> to, cc, bcc;
    QString subject;
    ComposerBodyText body;
    int32_t typeCode = 0;
    uint32_t sendFlags = 0;
    bool reply = false;
    bool forward = false;
    QString targetPath;  // the archive a save or draft goes to; empty: the item's own place
    // The archive the document belongs to. It is looked at when a stored item is saved in its own
    // place, to see whether that archive is packed.
    std::shared_ptr<CApiArchive> current;
    // Shared with the window's timer: the worker stores the percentage and the timer reads it,
    // hence the atomic.
    std::shared_ptr<std::atomic<int>> percent;
};

CComposerSendRoad::CComposerSendRoad(ComposerDocument& document, QLabel* status, QProgressBar* progress)
    : m_Document(document)
    , m_Status(status)
    , m_Progress(progress)
{
    m_ProgressTimer = new QTimer(this);
    m_ProgressTimer->setInterval(100);
    connect(m_ProgressTimer, &QTimer::timeout, this, [this] {
        const int percent = m_WorkPercent ? m_WorkPercent->load() : -1;
        // Below 0 nothing has been measured yet, or there are no attachment bytes to measure. A
        // range of 0 to 0 makes Qt show a moving bar without a value.
        if (percent < 0) {
            m_Progress->setRange(0, 0);
            return;
        }
        m_Progress->setRange(0, 100);
        m_Progress->setValue(percent);
    });
}

CComposerSendRoad::~CComposerSendRoad() = default;

bool CComposerSendRoad::isBusy() const { return m_Document.busy; }

// ---- attachments -----------------------------------------------------------------------------------------

void CComposerSendRoad::showAttachments()
{
    CAttachmentListView* view = m_Document.attachments;
    Attachments list;
    if (m_Document.message)
        if (const CApiAttachmentsPtr attachments = m_Document.message->copyAttachments())
            for (int32_t i = 0, n = attachments->getCount(); i < n; ++i)
                if (CApiAttachmentPtr a = attachments->copyItemAtIndex(i))
                    list.push_back(a);
    view->setAttachments(list, CAttachmentListView::FillWithoutInline);
    // Counts the rows shown, without the inline pictures, since `askReply` later compares it with
    // the view's count. A count of the message's full list would make an untouched message look
    // changed.
    m_OrigAttachCount = int32_t(view->count());
    view->scrollView()->setVisible(view->count() > 0);
}

void CComposerSendRoad::addAttachmentFiles(const QStringList& files)
{
    CAttachmentListView* view = m_Document.attachments;
    if (!m_Document.message || files.isEmpty())
        return;
    // The plan decides what becomes of the files: it can refuse the whole drop, name one picture
    // for an HTML body, and list the files that become attachments.
    const AttachmentDrop drop = planAttachmentDrop(int(view->count()), files, m_Document.editor->isFormatHtml(), m_Document.window);
    if (!drop.accepted)
        return;
    if (drop.inlinePicture)
        m_Document.editor->insertImage(*drop.inlinePicture);
    const CApiAttachmentsPtr attachments = m_Document.message->copyAttachments();
    // A file goes into the message's list first, and a row is added only when that gave an
    // attachment, so no row stands for a file the message doesn't have.
    for (const QString& file : drop.attachments)
        if (CApiAttachmentPtr a = attachments->newAddWithPath(file, QString()))
            view->addItem(a);
    view->scrollView()->setVisible(view->count() > 0);
    m_Document.modified = true;
}

void CComposerSendRoad::addItemAttachment(const QString& path, const TSendRec& record)
{
    if (!m_Document.message)
        return;
    // The fax or the recording of the record goes out as an attachment of the new message.
    const std::shared_ptr<CApiMailItem> mail = m_Document.message;
    // `record` is only a reference for the length of this call. The job runs later on the worker,
    // so it takes the number and a copy of the path instead.
    const int32_t number = int32_t(record.recno());
    const QPointer<CComposerSendRoad> self(this);
    m_Document.worker->run<CApiAttachmentPtr>(
        kPriority,
        [mail, path, number](CAccount& a) -> CApiAttachmentPtr {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(path) : nullptr;
            const std::shared_ptr<CApiMessageItem> item = archive ? archive->newItemFromID(QVariant(number), 34) : nullptr;
            // The item's class decides the conversion. A record that is neither fax nor voice, or
            // one that can't be opened, ends in null, which the callback ignores without a word to
            // the user.
            if (auto* fax = dynamic_cast<CApiFaxItem*>(item.get()))
                return FaxToAttachmentRetained(mail.get(), fax);
            if (auto* voice = dynamic_cast<CApiVoiceItem*>(item.get()))
                return VoiceToAttachmentRetained(mail.get(), voice);
            return nullptr;
        },
        [self](CApiAttachmentPtr attachment) {
            if (!self || self->m_Document.closing || !attachment)
                return;
            self->m_Document.attachments->addItem(attachment);
            self->m_Document.attachments->scrollView()->show();
        });
}

void CComposerSendRoad::deleteAttachments(const Attachments& attachments)
{
    if (!m_Document.message)
        return;
    // Both lists have to lose the attachments: the message's decides what is sent, the view's what
    // the user sees.
    const CApiAttachmentsPtr list = m_Document.message->copyAttachments();
    for (const auto& a : attachments)
        list->remove(a);
    m_Document.attachments->deleteAttachments(attachments);
    m_Document.attachments->scrollView()->setVisible(m_Document.attachments->count() > 0);
}

void CComposerSendRoad::openAttachments(const Attachments& attachments)
{
    // Opens the first of the given attachments and leaves the others alone.
    if (!attachments.empty() && !m_Document.closing)
        CDialogAttachments::openAttachment(m_Document.window->window(),
                                           m_Document.session ? m_Document.session->getApiAccount() : nullptr,
                                           attachments.front());
}

void CComposerSendRoad::saveAttachments(const Attachments& attachments)
{
    if (!attachments.empty() && !m_Document.closing && m_Document.session)
        CDialogAttachments::saveAttachments(m_Document.window->window(), m_Document.session->getApiAccount(), attachments);
}

void CComposerSendRoad::editAttachmentProperties(const Attachments& attachments)
{
    // The order of the tests matters: the dialog is the last operand, so it opens only when there
    // is an attachment and the window isn't closing. It edits the first one, and a false result
    // changes nothing here.
    if (attachments.empty() || m_Document.closing || !EditAttachmentProperties(m_Document.window->window(), attachments.front()))
        return;
    m_Document.attachments->updateAttachments(attachments);
    m_Document.attachments->reloadData();
    m_Document.modified = true;
}

void CComposerSendRoad::chooseAttachments()
{
    const QPointer<CComposerSendRoad> self(this);
    if (const auto& dialog = ComposerSeams::installed().attachmentsDialog) {
        if (!m_Document.message)
            return;
        Attachments shown;
        m_Document.attachments->getAttachments(shown);
        // The dialog works on a list of its own, filled with the rows shown. Until it calls back,
        // the message's list stays as it is.
        auto current = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(),
                                                         m_Document.message->copyAttachments()->account());
        current->addAttachmentsFromArray(shown);
        dialog(m_Document.window, current, [self, shown](const CApiAttachmentsPtr& edited) {
            if (!self || self->m_Document.closing || !self->m_Document.message || !edited)
                return;
            // The rows stand for the message's attachments but its inline pictures, which stay.
            const CApiAttachmentsPtr own = self->m_Document.message->copyAttachments();
            // Removes just the rows that were shown, then adds the edited ones. With files A and B
            // and an inline picture P in the message, an edit to B and C leaves P, B and C.
            for (const CApiAttachmentPtr& a : shown)
                own->remove(a);
            Attachments rows;
            for (int32_t i = 0, n = edited->getCount(); i < n; ++i)
                if (CApiAttachmentPtr a = edited->copyItemAtIndex(i))
                    rows.push_back(a);
            own->addAttachmentsFromArray(rows);
            CAttachmentListView* view = self->m_Document.attachments;
            view->setAttachments(rows, CAttachmentListView::FillWithoutInline);
            view->scrollView()->setVisible(view->count() > 0);
            self->m_Document.modified = true;
        });
        return;
    }
    // The stand-in until the attachments dialog is installed: the open panel, not waited for.
    auto* panel = new QFileDialog(m_Document.window);
    panel->setFileMode(QFileDialog::ExistingFiles);
    // `open()` returns at once, so nobody here is left to delete the panel; it deletes itself when
    // closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self && !self->m_Document.closing)
            self->addAttachmentFiles(files);
    });
    panel->open();
}

// ---- sending and saving ----------------------------------------------------------------------------------

void CComposerSendRoad::setBusy(bool busy, const QString& what)
{
    // The one place that switches the busy mark, the bar, its timer and the status line together.
    // The signal comes last, so its listeners find the new state in place.
    m_Document.busy = busy;
    m_Progress->setRange(0, 0);
    m_Progress->setVisible(busy);
    if (busy) {
        // A fresh counter for this piece of work. A job that still holds an earlier one can't move
        // this bar, and -1 keeps it without a value until the worker has something to measure.
        m_WorkPercent = std::make_shared<std::atomic<int>>(-1);
        m_ProgressTimer->start();
    } else {
        m_ProgressTimer->stop();
    }
    // Takes away the red that `showFailure` may have left from an earlier attempt.
    m_Status->setStyleSheet(QString());
    m_Status->setText(what);
    Q_EMIT busyChanged(busy);
}

void CComposerSendRoad::finishWith(bool ok, const QString& reason)
{
    // Comes first for two reasons: it clears the status line, which would wipe a failure text set
    // before it, and whoever hears `workEnded` must find the composer no longer busy.
    setBusy(false, QString());
    if (!ok)
        showFailure(reason);
    Q_EMIT workEnded(ok, reason);
    if (ok && m_Document.finished) {
        // The owner deletes the composer; not from inside its own call.
        const QPointer<CComposerSendRoad> self(this);
        // Runs on the next pass of the event loop, when the callers of this method have returned.
        // The pointer and the function are tested again, as either may be gone by then.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Document.finished)
                self->m_Document.finished();
        });
    }
}

void CComposerSendRoad::showFailure(const QString& reason)
{
    m_Status->setStyleSheet(QStringLiteral("color: #b00000"));
    m_Status->setText(reason);
}

// Asks how the reply should go out. False means the user gave up and nothing may be sent; the two
// results are written only after OK.
bool CComposerSendRoad::askReply(QString& senderLine, uint32_t& sendFlags)
{
    CAccount& session = *m_Document.session;
    const CAttachmentListView* list = m_Document.attachments;
    CDialogReplyAsk ask(session);
    const bool none = list->count() == 0;
    ask.enableAttachments(none);
    // Ticked beforehand when there are rows and they differ from what was loaded: 2 loaded and 3
    // now is a difference. One file swapped for another leaves the count equal, and `isModified`
    // is there for that.
    ask.checkAttachments(!none && (int32_t(list->count()) != m_OrigAttachCount || list->isModified()));
    ask.setStrUserAddress(session.getUserMailAddress());
    ask.setRecipients(m_Document.recipients(DetailViewTag::To));
    ask.setCurrentMessage(m_Document.message);
    QString from;
    m_Document.message->getTo(from);
    ask.setStrFrom(from);
    ask.setStrSubject(m_Document.subject());
    if (ask.runModal() != DialogResult::OK)
        return false;
    senderLine = ask.senderCommandLine();
    // The flag is the reverse of the box: ticked gives 0, unticked gives 1.
    sendFlags = ask.checkDoresendAttach() ? 0 : 1;
    return true;
}

// Asks before a message is forwarded to the very person it came from. True means go on, also when
// there was no reason to ask; only an answer other than OK stops the send.
bool CComposerSendRoad::askForwardToSender()
{
    if (GetProfileInt32(kSettings, "QueryForward", 1) != 1)
        return true;
    const std::shared_ptr<CApiAddresses> to = m_Document.recipients(DetailViewTag::To);
    QString sender, only;
    if (const std::shared_ptr<CApiAddress> from = m_Document.message->copyFrom())
        from->getEMail(sender);
    // With several recipients in To, or none, `only` stays empty, and the comparison below then
    // finds no match and asks nothing.
    if (to->getCount() == 1)
        if (const CApiAddressElement first = to->copyItemAtIndex(0); first.address)
            first.address->getEMail(only);
    if (sender.isEmpty() || sender.compare(only, Qt::CaseInsensitive) != 0)
        return true;
    bool never = false;
    const int answer = PelquinCheckMessageBox(m_Document.window, QStringLiteral("IDS_FORWARD_SAME_RECIPIENT"),
                                              QStringLiteral("IDS_DONOT_DISPLAY_MSG_AGAIN"), 0x1023, &never);
    // The wish not to be asked again is kept even when the user cancels this time.
    if (never)
        WriteProfileInt32(kSettings, "QueryForward", 0);
    return answer == DialogResult::OK;
}

void CComposerSendRoad::send()
{
    // Work that is running, a body still loading or a missing session makes the call do nothing.
    // The code below relies on the session without testing it again.
    if (m_Document.busy || m_Document.loading || !m_Document.session)
        return;
    // Done before the questions, so the entered addresses are remembered even when the user then
    // calls off the send.
    for (int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
        if (CEditContactView* field = m_Document.detail->recipientField(tag))
            field->saveMRUList();
    // A new message may have no item yet. The worker writes into it without a test, so it has to
    // exist before the road starts.
    if (!m_Document.message)
        m_Document.message = std::make_shared<CApiMailItem>(m_Document.archive, m_Document.session->getApiAccount());

    QString senderLine;
    uint32_t sendFlags = 0;
    if (m_Document.isReply && !askReply(senderLine, sendFlags))
        return;
    if (m_Document.isForward && !askForwardToSender())
        return;
    // A mail without subject is asked about; a fax or SMS among automatic recipients needs none.
    const int32_t type = m_Document.messageTypeCode();
    if (type == 0 || type == 1) {
        bool other = false;
        if (type == 0)
            for (int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc}) {
                const std::shared_ptr<CApiAddresses> list = m_Document.recipients(tag);
                // One filled list without a suggested type is enough to skip the question about
                // the subject. Empty lists don't count, and for type 1 this loop isn't run, so the
                // subject is checked.
                if (list->getCount() > 0 && !list->suggestSendType())
                    other = true;
            }
        if (!other && !checkSubject(m_Document.subject()))
            return;
    }
    takeBodyAndRun(Work::Send, senderLine, sendFlags);
}

bool CComposerSendRoad::checkSubject(const QString& subject)
{
    // A subject of blanks counts as empty. Any setting other than 1 turns the question off, and
    // the box in the message writes 0.
    if (!subject.trimmed().isEmpty() || GetProfileInt32(kSettings, "CheckSubject", 1) != 1)
        return true;
    bool never = false;
    const int answer = PelquinCheckMessageBox(m_Document.window, QStringLiteral("IDS_QUERY_EMPTY_SUBJECT"),
                                              QStringLiteral("IDS_DONOT_DISPLAY_AGAIN"), 0x1023, &never);
    if (never)
        WriteProfileInt32(kSettings, "CheckSubject", 0);
    return answer == DialogResult::OK;
}

void CComposerSendRoad::save()
{
    if (m_Document.busy || m_Document.loading || !m_Document.session)
        return;
    // A message never stored has no place to go back to, so the user picks a folder. A stored one
    // is saved where it is, unless it is an answer, for which `saveInArchive` asks anyway.
    const bool stored = m_Document.message && m_Document.message->recordNo() != CApiMessageItem::kNotStored;
    saveInArchive(Work::Save, QString(), !stored);
}

void CComposerSendRoad::saveInArchive(Work work, const QString& path, bool choose)
{
    CAccount& session = *m_Document.session;
    QString target = path;
    const int32_t editType = m_Document.editType;
    const bool answers = editType == ComposerEditType::Reply || editType == ComposerEditType::ReplyAll
                         || editType == ComposerEditType::Forward;
    // Replies and forwards go through the chooser even when the caller gave a path and didn't ask
    // for one. A cancelled chooser starts no work, so the composer isn't busy afterwards.
    if (choose || answers) {
        const QString server = session.getServerName();
        QString start;
        GetServerProfileString(kSettings, server, "LastSaveArchive", QString(), start);
        // The chooser starts at the folder last used on this server; failing that at the given
        // path, then at the document's archive, then at the original message's.
        if (start.isEmpty())
            start = !target.isEmpty()          ? target
                    : m_Document.archive ? m_Document.archive->archivePath()
                                               : m_Document.origArchive;
        // A message not yet filed anywhere is most likely a draft: the chooser starts there.
        if (start.isEmpty())
            session.getSpecialArchive(draftSpecialArchive(), start);
        CDialogArchiveSelection chooser(&session);
        chooser.setStartupArchive(start);
        if (chooser.runModal() != DialogResult::OK || chooser.getSelectedPath().isEmpty())
            return;
        target = chooser.getSelectedPath();
        WriteServerProfileString(kSettings, server, "LastSaveArchive", target);
    }
    // Still empty when a stored message is saved without a choice; the worker then saves it in its
    // own place.
    takeBodyAndRun(work, QString(), 0, target);
}

// True means the window may close now. False means either that it stays open or that a draft is
// being saved, whose success closes the window later; `closeAtEnd` tells the two apart by the busy
// mark.
bool CComposerSendRoad::askClose()
{
    if (m_Document.busy)
        return false;
    if (!m_Document.modified && !m_Document.attachments->isModified()) {
        m_Document.detail->onClose();
        return true;
    }
    const int answer = PelquinMessageBox(m_Document.window, QStringLiteral("IDS_ASKDRAFT"), 78);
    if (answer == DialogResult::Cancel)
        return false;
    if (answer == DialogResult::No) {
        m_Document.detail->onClose();
        return true;
    }
    QString drafts;
    m_Document.session->getSpecialArchive(draftSpecialArchive(), drafts);
    // The drafts folder is a proposal here: an answer still brings up the chooser.
    saveInArchive(Work::DraftAndClose, drafts, false);
    return false;
}

void CComposerSendRoad::closeAtEnd(bool ask, std::function<void(bool)> done)
{
    // Work already under way decides: its result is passed to `done`, and nobody is asked
    // anything.
    if (m_Document.busy) {
        whenWorkEnds(std::move(done));
        return;
    }
    if (ask) {
        // After a false from `askClose`, a busy composer means a draft is on its way and `done`
        // has to wait for it. Otherwise the user cancelled and the answer is no.
        if (askClose())
            done(true);
        else if (m_Document.busy)
            whenWorkEnds(std::move(done));  // the draft the user asked for is on its way
        else
            done(false);
        return;
    }
    if (!m_Document.modified && !m_Document.attachments->isModified()) {
        m_Document.detail->onClose();
        done(true);
        return;
    }
    QString drafts;
    // The path may stay empty: for a draft without one the worker opens the folder by its archive
    // type.
    if (m_Document.session)
        m_Document.session->getSpecialArchive(draftSpecialArchive(), drafts);
    // No folder chooser either: an answer's draft goes where every draft goes.
    takeBodyAndRun(Work::DraftAndClose, QString(), 0, drafts);
    whenWorkEnds(std::move(done));
}

void CComposerSendRoad::whenWorkEnds(std::function<void(bool)> done)
{
    // The handler must cut its own connection, which exists only once `connect` has returned. The
    // shared holder is filled then and read when the signal comes, so `done` hears of one piece of
    // work and not of later ones.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &CComposerSendRoad::workEnded, this, [once, done = std::move(done)](bool ok, const QString&) {
        QObject::disconnect(*once);
        done(ok);
    });
}

namespace {

// What the printed body asks for: the message's own pictures, and those the user put in (see
// `PrintablePictures`), read on the session's worker.
CComposerSendRoad::PictureReader printedPictures(QPointer<CSessionWorker> worker, std::shared_ptr<CApiMailItem> message,
                                                 QStringList sources)
{
    return [worker, message, sources](const QString& url, std::function<void(QByteArray)> reply) {
        // Several callbacks need the one reply, whichever of them comes to run, so it is shared
        // instead of moved into one of them.
        auto answer = std::make_shared<std::function<void(QByteArray)>>(std::move(reply));
        // An address that stands for an entry of `sources` is a picture the user put in. Anything
        // else leaves `source` empty and is looked up in the message itself.
        const std::optional<qsizetype> n = PrintedPictureIndex(url, sources);
        const QString source = n ? sources.at(*n) : QString();
        const bool started = worker && message && worker->run<QByteArray>(
                                           kPriority,
                                           [message, url, source](CAccount& a) -> QByteArray {
                                               const std::shared_ptr<CApiAccount> api = a.getApiAccount();
                                               if (source.isEmpty())
                                                   return ReadCidResource(api, *message, url);
                                               // A local file is tried first, then a file on the
                                               // server; a source that is neither gives empty
                                               // bytes.
                                               if (const std::optional<QString> local = QvFilePath(source))
                                                   return ReadLocalPicture(*local);
                                               const std::optional<QString> stored = ImageServerPath(source);
                                               return stored && api ? ReadServedFile(*api, *stored) : QByteArray();
                                           },
                                           [answer](QByteArray bytes) { (*answer)(std::move(bytes)); },
                                           [answer] { (*answer)({}); });
        // When the job can't even be queued, neither callback will run. The reply is given here
        // with empty bytes, so the page isn't left waiting for a picture.
        if (!started)
            (*answer)({});
    };
}

}  // namespace

// Hands a printable copy of the message to `done`, along with a reader for its pictures. When the
// composer isn't ready `done` isn't called; when the body is lost it gets null and the user sees
// why.
void CComposerSendRoad::printableItem(std::function<void(std::shared_ptr<CApiMailItem>, PictureReader)> done)
{
    if (!m_Document.message || m_Document.busy || m_Document.loading || m_Document.closing)
        return;
    const std::shared_ptr<CApiAccount> api = m_Document.session ? m_Document.session->getApiAccount() : nullptr;
    // A copy of what the window shows; the edited item itself stays as it is until it is sent or saved.
    auto item = std::make_shared<CApiMailItem>(nullptr, api);
    item->setSubject(m_Document.subject());
    applyRecipientLists(*item, m_Document.recipients(DetailViewTag::To), m_Document.recipients(DetailViewTag::Cc),
                        m_Document.recipients(DetailViewTag::Bcc));
    Attachments rows;
    m_Document.attachments->getAttachments(rows);
    item->copyAttachments()->addAttachmentsFromArray(rows);
    const QPointer<CComposerSendRoad> self(this);
    if (m_Document.editor->isFormatHtml()) {
        m_Document.editor->getHtmlAndPlainText([self, item, done](const QString& markup, const QString& plain) {
            if (!self || self->m_Document.closing)
                return;
            if (self->saysBodyLost()) {
                done(nullptr, {});
                return;
            }
            QStringList sources;
            // Fills `sources` while it rewrites the markup. The reader finds its pictures by their
            // place in that list, so both must come from the same call.
            const QString printable = PrintablePictures(
                markup, self->m_Document.editor->webView()->safePage()->insertedPictures(), sources);
            const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
            body->setPlainText(plain);
            body->setHtmlText(printable);
            body->setTextType(2);
            // The reader gets the document's message and not the copy: the copy was given the
            // visible rows, and the inline pictures aren't among them.
            done(item, printedPictures(self->m_Document.worker, self->m_Document.message, sources));
        });
        return;
    }
    m_Document.editor->getPlainText([self, item, done](const QString& plain) {
        if (!self || self->m_Document.closing)
            return;
        if (self->saysBodyLost()) {
            done(nullptr, {});
            return;
        }
        const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
        body->setPlainText(plain);
        body->setTextType(1);
        done(item, {});
    });
}

// Copies the window's fields at once, then fetches the body through a callback and passes both to
// `runOutgoing`. Busy is set in between, so no second send or save can start while the editor is
// still answering.
void CComposerSendRoad::takeBodyAndRun(Work work, QString senderLine, uint32_t sendFlags, QString targetPath)
{
    auto out = std::make_shared<Outgoing>();
    out->item = m_Document.message;
    out->targetPath = targetPath;
    out->current = m_Document.archive;
    out->typeCode = m_Document.messageTypeCode();
    out->sendFlags = sendFlags;
    out->reply = m_Document.isReply;
    out->forward = m_Document.isForward;
    out->subject = m_Document.subject();
    out->to = m_Document.recipients(DetailViewTag::To);
    out->cc = m_Document.recipients(DetailViewTag::Cc);
    out->bcc = m_Document.recipients(DetailViewTag::Bcc);
    setBusy(true, text(work == Work::Send ? "IDS_COMPOSER_SENDING" : "IDS_COMPOSER_SAVING"));
    // Has to follow `setBusy`, which makes the counter for this work. Taken earlier, the worker
    // would write to the previous one and the bar wouldn't move.
    out->percent = m_WorkPercent;

    const QPointer<CComposerSendRoad> self(this);
    const bool html = m_Document.editor->isFormatHtml();
    const int32_t type = out->typeCode;
    // Saves and drafts keep an HTML body whatever the message type. A send does so for types 0 and
    // 1; with another type, such as 2, the plain text is fetched even from an HTML editor.
    if (html && (work != Work::Send || type == 0 || type == 1)) {
        // The page gives its words with its markup: nothing is parsed again on this thread.
        m_Document.editor->getHtmlAndPlainText([self, out, work, senderLine](const QString& markup, const QString& plain) {
            if (!self || self->m_Document.closing)
                return;
            if (self->refusesLostBody())
                return;
            // A save builds its body as for type 1, while `out->typeCode` keeps the real type for
            // the worker's `save`. An HTML draft of type 2 thus passes 1 here and 2 there.
            out->body = composerBodyForSend(work == Work::Send ? out->typeCode : 1, true, markup, plain, senderLine);
            out->body.inserted = self->m_Document.editor->webView()->safePage()->insertedPictures();
            self->runOutgoing(work, out);
        });
        return;
    }
    m_Document.editor->getPlainText([self, out, work, senderLine](const QString& plain) {
        if (!self || self->m_Document.closing)
            return;
        if (self->refusesLostBody())
            return;
        out->body = composerBodyForSend(out->typeCode, false, QString(), plain, senderLine);
        self->runOutgoing(work, out);
    });
}

// True tells the caller to stop. The composer is already busy at this point, so the refusal goes
// through `finishWith`, which ends that state and answers those waiting for the work.
bool CComposerSendRoad::refusesLostBody()
{
    // Sent or saved, a lost body would go as an empty message, as if the user had written none.
    if (!m_Document.editor->isWebBodyLost())
        return false;
    finishWith(false, text("IDS_COMPOSER_BODY_LOST"));
    return true;
}

bool CComposerSendRoad::saysBodyLost()
{
    // Printed, a lost body would show an empty message as the user's; no work was started to end.
    if (!m_Document.editor->isWebBodyLost())
        return false;
    showFailure(text("IDS_COMPOSER_BODY_LOST"));
    return true;
}

// The worker's half of the road. The first function runs there and touches no window; the second
// takes its result, and the third stands in when the job gave none.
void CComposerSendRoad::runOutgoing(Work work, std::shared_ptr<Outgoing> out)
{
    const QPointer<CComposerSendRoad> self(this);
    // Read before the job starts, so the worker gets the folder type as a plain value.
    const ApiArchiveType drafts = draftArchiveType();
    const bool started = m_Document.worker->run<WorkResult>(
        kPriority,
        [out, work, drafts](CAccount& a) -> WorkResult {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            CApiMailItem& item = *out->item;
            // Checked before anything is written: a job or draft half written for a file that has
            // gone would stay on the server, and the user would be told of a lost server or rights.
            if (const CApiAttachmentsPtr attachments = item.copyAttachments())
                if (const std::optional<QString> gone = vanishedAttachment(*attachments))
                    return {false, StringCustom::stringWithFormat(text("IDS_COMPOSER_ATTACHMENT_GONE"), *gone)};
            // A picture that can't be taken over stops the work before anything is sent or filed.
            if (!putComposerBody(item, api, out->body))
                return {false, text("IDS_COMPOSER_PICTURE_FAILED")};
            item.setSubject(out->subject);
            applyRecipientLists(item, out->to, out->cc, out->bcc);
            // Lives to the end of the job and so covers the send as well as the save. Its
            // destructor gives the thread its former hook back on each way out.
            const WriteProgress progress(item, out->percent);
            if (work == Work::Send) {
                // A forward is tested before a reply, so an item marked as both would go out as a
                // forward.
                const int32_t result = out->forward ? item.sendForward(uint32_t(out->typeCode), out->sendFlags)
                                       : out->reply ? item.sendReply(uint32_t(out->typeCode), out->sendFlags)
                                                    : item.send(uint32_t(out->typeCode), out->sendFlags);
                return {result == MAILSEND_DONE, sendFailure(result)};
            }
            std::shared_ptr<CApiArchive> archive;
            // A path wins. Without one a draft goes to the drafts folder, and a plain save leaves
            // `archive` null, which means the item's own place.
            if (!out->targetPath.isEmpty())
                archive = api ? api->copyArchiveFromID(out->targetPath) : nullptr;
            else if (work == Work::DraftAndClose)
                archive = api ? api->copySpecialArchive(drafts) : nullptr;
            // An archive that was asked for but can't be opened ends the work. Going on with null
            // would file the message in its own place instead of the one chosen.
            if (!archive && (work == Work::DraftAndClose || !out->targetPath.isEmpty()))
                return {false, text("IDS_DOESNOTEXIST"), "IDS_DOESNOTEXIST"};
            // A packed archive takes no changes: neither a new entry nor the item saved in place.
            const std::shared_ptr<CApiArchive> written =
                archive ? archive : item.recordNo() != CApiMessageItem::kNotStored ? out->current : nullptr;
            // `written` is the archive that would really change: the target, or for a stored item
            // saved in place the document's own. It is null for an item never stored and without a
            // target, and then there is nothing to test.
            if (written && written->isPacked())
                return {false, text("IDS_DELETEPACKEDARCHIVE"), "IDS_DELETEPACKEDARCHIVE"};
            // The draft remembers what it answers; the original is marked only when it is sent.
            if (work == Work::DraftAndClose)
                if (const std::shared_ptr<CApiMessageOptions> options = item.copyOptions())
                    options->setExtensionFlags(4 | (out->reply ? 2 : 0) | (out->forward ? 1 : 0));
            // With a null archive the item is saved in its own place. A result other than 0 is
            // shown as missing rights.
            const int32_t result = item.save(archive.get(), uint32_t(out->typeCode));
            return {result == 0, text("IDS_NOTSUFFICIENT_RIGHTS"), "IDS_NOTSUFFICIENT_RIGHTS"};
        },
        [self](WorkResult result) {
            if (!self || self->m_Document.closing)
                return;
            if (result.ok) {
                // Both marks are cleared, since `askClose` looks at both; one left standing would
                // bring up the question about a draft for a message already sent or saved.
                self->m_Document.modified = false;
                self->m_Document.attachments->setIsModified(false);
            }
            if (!result.ok && *result.box) {
                // Ends the work before the message box opens. The box waits for the user, and the
                // bar would otherwise go on running behind it.
                self->finishWith(false, result.reason);
                PelquinMessageBox(self->m_Document.window, QString::fromLatin1(result.box), 17);
                return;
            }
            // A saved message, like a sent one, closes its window; a failed one keeps it.
            self->finishWith(result.ok, result.reason);
        },
        [self] {
            // The job ended without a result. The composer leaves the busy state and stays open
            // with its text, so the user can try again.
            if (self && !self->m_Document.closing)
                self->finishWith(false, text("IDS_COMPOSER_SEND_FAILED"));
        });
    // A job that wasn't accepted calls neither callback, so the busy state has to be ended here.
    if (!started)
        finishWith(false, text("IDS_COMPOSER_SEND_FAILED"));
}
