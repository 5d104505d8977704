/*
 * Builds the message composer's window and joins its parts: the header fields, the body editor,
 * the attachment list and the status row. The views report to the composer or its BodyActions,
 * which pass edits to the body part and attachment work to the send road; all of them work on one
 * shared document record. A start resets that record, reads a stored item on the session worker
 * where one is needed, fills header and body on return, and ends in contentLoaded. Callbacks that
 * come back later first check that the composer still exists and is not closing. While the road is
 * busy or a message is loading, the menu items that would change the message stay disabled.
 */
#include "Client/Composer/Web/MessageViewEditor.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Composer/ComposerHeaderSteps.h"
#include "Client/Composer/ComposerKeys.h"
#include "Client/Composer/ComposerOpening.h"
#include "Client/Composer/Web/ComposerBody.h"
#include "Client/Composer/Web/ComposerSendRoad.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/SessionWorker.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The worker jobs started here, which are loading an item, reading a task's report and filling the
// print page, run with this one priority.
constexpr int kPriority = 2;
// Profile section under which setRows stores ViewCc and ViewBcc.
constexpr char kSettings[] = "Settings";

QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

// Tags of the composer's menu items: the format submenu with plain text and HTML, the view submenu
// with the Cc and Bcc rows.
enum ComposerMenuTag : int {
    // The values must differ from one another: menuItem returns the first action that carries a
    // tag, so a duplicate would leave the later item without its check mark and its enabling.
    kFormatMenu = 500,
    kFormatPlain = 503,
    kFormatHtml = 504,
    kViewMenu = 700,
    kViewCc = 704,
    kViewBcc = 705,
    kFilePrint = 110,
};

}  // namespace

// The one set of seams for the whole program, made on the first call. Callers get a reference, so
// a change made through it is seen by every later caller.
ComposerSeams& ComposerSeams::installed()
{
    static ComposerSeams seams;
    return seams;
}

// What the body editor and the attachment list report goes to the part it concerns.
class CMessageViewEditor::BodyActions : public CMessageEditActions
{
public:
    // Made in the composer's initialiser list, before the body and the road exist. It therefore
    // keeps only the composer and asks it for the parts at each call; the views get this delegate
    // at the end of the constructor, once both parts are there.
    explicit BodyActions(CMessageViewEditor& composer) : m_Composer(composer) {}
    bool onModified() override
    {
        m_Composer.onModified();
        return true;
    }
    bool onAttachmentsDrop(const QStringList& files) override
    {
        m_Composer.addAttachmentFiles(files);
        return true;
    }
    void onAttachmentsDelete(const Attachments& attachments) override { road().deleteAttachments(attachments); }
    void onAttachmentsOpen(const Attachments& attachments) override { road().openAttachments(attachments); }
    void onAttachmentsSave(const Attachments& attachments) override { road().saveAttachments(attachments); }
    void onAttachmentsProperties(const Attachments& attachments) override { road().editAttachmentProperties(attachments); }
    bool showsAttachmentProperties() const override { return true; }
    void contentEditorWebViewDidChange() override { body().changed(); }
    void contentEditorWebViewDidChangeSelection() override { body().selectionChanged(); }
    std::optional<bool> onMessageEditorChangeKeyView() override
    {
        // The comparison is exact: Shift alone goes backwards (-1), while Shift together with
        // another modifier, such as Ctrl, counts as forwards (1). The 8 below is the body's tag in
        // the focus ring.
        const int direction = QGuiApplication::keyboardModifiers() == Qt::ShiftModifier ? -1 : 1;
        return m_Composer.changeKeyView(8, direction);
    }
    void onMessageEditorEnableFormatingToolbar(bool enable) override { body().enableFormatting(enable); }
    // This is the moment when HTML kept back with setPostHtml, such as the status report of
    // startEditorStatus, can go in: the editor has to hold its page first.
    void onMessageEditorHtmlComplete() override { body().insertPostHtml(); }
    void onMessageEditorCheckKeyDown(QKeyEvent*) override
    {
        // Runs on each key press the editor reports, whichever key it is. The initials go in
        // before the toolbar is brought up to date, so the toolbar shows the state after them.
        body().insertInitials();
        body().updateToolbarItems();
    }

private:
    CComposerBody& body() { return m_Composer.body(); }
    CComposerSendRoad& road() { return m_Composer.sendRoad(); }
    CMessageViewEditor& m_Composer;
};

// What the worker read of the edited message.
struct CMessageViewEditor::Loaded
{
    // Filled on the worker, then handed over whole to the window's thread, so the two do not use
    // it at the same time. A null item marks a failed load, and error then holds the text for the
    // status line.
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiMailItem> item;
    int32_t textType = 1;
    QString html, plain;
    QString headerHtml, headerPlain;
    QString subject;
    QString error;
};

// The order matters here: the document record gets its session, window, worker and views first,
// because the body and the road are built on that record. The delegates are set last, so no view
// reports to a part that is not there yet.
CMessageViewEditor::CMessageViewEditor(CAccount* session, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_BodyActions(std::make_unique<BodyActions>(*this))
    , m_IsEmbedded(embedded)
{
    setObjectName(QStringLiteral("messageComposer"));
    m_Document.session = session;
    m_Document.window = this;
    // As a child of the composer, the worker is deleted along with it.
    m_Document.worker = new CSessionWorker(this);
    m_Document.worker->setSession(session);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ButtonBar = new CComposerFormattingBar(this);
    layout->addWidget(m_ButtonBar);
    auto* detail = new CMessageEditDetailView(QRect(0, 0, 600, CMessageEditDetailView::kInformationHeight), embedded, this);
    m_Document.detail = detail;
    // The header keeps a fixed height so that the splitter below gets the remaining space; setRows
    // has to set it again whenever a row appears or goes.
    detail->setFixedHeight(detail->preferredHeight());
    layout->addWidget(detail);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* editor = new CContentDisplayText(split, true);
    m_Document.editor = editor;
    editor->setObjectName(QStringLiteral("composerBody"));
    split->addWidget(editor);
    // A click on the bar that no button takes (a greyed button, the space between) would otherwise
    // give the keyboard focus to the window: the body would stop editing and lose what is typed next.
    m_ButtonBar->setFocusPolicy(Qt::ClickFocus);
    m_ButtonBar->setFocusProxy(editor->webView());
    auto* attachments = CBaseTableView::create<CAttachmentListView>(split);
    m_Document.attachments = attachments;
    attachments->setObjectName(QStringLiteral("composerAttachments"));
    split->addWidget(attachments->scrollView());
    attachments->scrollView()->hide();
    layout->addWidget(split, 1);
    m_Body = std::make_unique<CComposerBody>(m_Document, m_ButtonBar);
    connect(m_Body.get(), &CComposerBody::formatChanged, this, [this] { updateMenu(); });

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    // The menu has to exist before the first updateMenu, because menuItem goes through
    // m_MenuButton and its menu without testing for null.
    initializeMenu();
    statusLayout->addWidget(m_MenuButton);
    auto* status = new QLabel(statusRow);
    status->setObjectName(QStringLiteral("composerStatus"));
    // The reasons shown here may contain angle brackets, for example around an address. With the
    // label's default format, text that looks like markup would be rendered instead of shown as
    // written.
    status->setTextFormat(Qt::PlainText);
    auto* progress = new QProgressBar(statusRow);
    progress->setObjectName(QStringLiteral("composerProgress"));
    // A range of 0 to 0 makes Qt show a moving busy bar without a percentage, which fits work
    // whose length is not known yet.
    progress->setRange(0, 0);
    progress->setMaximumWidth(200);
    progress->hide();
    statusLayout->addWidget(status, 1);
    statusLayout->addWidget(progress);
    layout->addWidget(statusRow);
    m_Road = std::make_unique<CComposerSendRoad>(m_Document, status, progress);
    // Header and editor are disabled while work goes on, so the user cannot type into a message
    // that is being sent or saved. The menu follows, because its items depend on the same busy
    // state.
    connect(m_Road.get(), &CComposerSendRoad::busyChanged, this, [this](bool busy) {
        m_Document.detail->setEnabled(!busy);
        m_Document.editor->setEnabled(!busy);
        updateMenu();
    });
    connect(m_Road.get(), &CComposerSendRoad::workEnded, this, &CMessageViewEditor::workEnded);
    // The views report to the parts once both are there.
    detail->setMessageEditDelegate(this);
    editor->setMessageEditDelegate(m_BodyActions.get());
    attachments->setMessageEditDelegate(m_BodyActions.get());

    auto* send = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // The shortcut works only while the focus is in the composer or one of its children, so an
    // embedded composer does not take F10 from the rest of the window. The shortcuts below use the
    // same context.
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, [this] { sendMessage(); });
    auto* insertTemplate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    insertTemplate->setContext(Qt::WidgetWithChildrenShortcut);
    connect(insertTemplate, &QShortcut::activated, m_Body.get(), &CComposerBody::insertTemplateFile);
    auto* initials = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    initials->setContext(Qt::WidgetWithChildrenShortcut);
    connect(initials, &QShortcut::activated, m_Body.get(), [this] {
        m_Body->insertInitials();
        m_Body->updateToolbarItems();
    });
    // The text view of fax, SMS and plain mail keeps its own undo steps: Undo and Redo follow them.
    QTextDocument* plain = editor->textView()->document();
    connect(plain, &QTextDocument::undoAvailable, m_Body.get(), &CComposerBody::updateToolbarItems);
    connect(plain, &QTextDocument::redoAvailable, m_Body.get(), &CComposerBody::updateToolbarItems);
    updateMenu();
}

CMessageViewEditor::~CMessageViewEditor()
{
    RetireWebPages(this);
    // A QPointer to the composer turns null only when the base class destructor runs. Until then
    // callbacks still find a pointer, and this flag is what makes them return.
    m_Document.closing = true;
    // The children outlive the members: they must not report to the composer any more.
    m_Document.editor->setMessageEditDelegate(nullptr);
    m_Document.attachments->setMessageEditDelegate(nullptr);
    m_Document.detail->setMessageEditDelegate(nullptr);
}

// ---- starting ------------------------------------------------------------------------------------------

void CMessageViewEditor::resetEditorStates()
{
    // Each start goes through here before it sets its own flags, so a composer used again does not
    // treat a new message as the reply or forward it held before.
    m_Document.modified = false;
    m_ShouldAddHeaderOnReplyOrForward = false;
    m_Document.isReply = false;
    m_Document.isForward = false;
}

// Starts an empty message with no archive or original record behind it. The edit type, the reply
// and forward flags and the original record are all reset here, so a start that builds on this one
// must set its own values after the call.
void CMessageViewEditor::startEditorNew()
{
    m_Document.editType = ComposerEditType::New;
    resetEditorStates();
    m_Document.archive.reset();
    m_Document.message = std::make_shared<CApiMailItem>(nullptr, m_Document.session ? m_Document.session->getApiAccount() : nullptr);
    m_Document.message->copyBodyText()->setTextType(2);
    m_Document.origSendRec = TSendRec{};
    m_Document.origArchive.clear();
    const QPointer<CMessageViewEditor> self(this);
    // The exchange hands over the initial body and empties the member in one step, so the text
    // goes into this message only and a second new message starts without it.
    m_Body->loadNew(std::exchange(m_strInitialBody, QString()), [self] {
        if (self && !self->m_Document.closing)
            self->contentLoaded(false);
    });
}

// The common end of the starts that succeed. With focusBody false, as for a new message, a body
// that should take the focus is left alone; otherwise the To field gets it if there is one.
void CMessageViewEditor::contentLoaded(bool focusBody)
{
    // Cleared before updateMenu below, which would otherwise leave the menu items disabled.
    m_Document.loading = false;
    m_Body->showFormattingBar();
    m_Road->showAttachments();
    if (bodyTakesInitialFocus(*m_Document.detail)) {
        if (focusBody)
            m_Document.editor->setFocus();
    } else if (QWidget* to = m_Document.detail->recipientField(DetailViewTag::To)) {
        to->setFocus();
    }
    updateMenu();
    Q_EMIT contentReady();
}

void CMessageViewEditor::startEditor(const TSendRec& record, uint32_t type, const QString& path)
{
    startFromArchive(ComposerEditType::Open, record, type, path, false);
}

// False comes back only for an empty path. True means that the load was asked for, not that it
// succeeded: a failure is reported later through the road and the document's finished call.
bool CMessageViewEditor::startEditorReply(const TSendRec& record, uint32_t type, const QString& path, bool replyAll)
{
    if (path.isEmpty())
        return false;
    startFromArchive(replyAll ? ComposerEditType::ReplyAll : ComposerEditType::Reply, record, type, path, replyAll);
    return true;
}

void CMessageViewEditor::startEditorForward(const TSendRec& record, uint32_t type, const QString& path)
{
    startFromArchive(ComposerEditType::Forward, record, type, path, false);
}

void CMessageViewEditor::startEditorForwardFax(const TSendRec& record, const QString& path)
{
    // The fax itself travels as the attachment; the body starts empty.
    startEditorNew();
    // These values go in after startEditorNew, which has just set the type to New and cleared the
    // forward flag, the original record and the original archive.
    m_Document.editType = ComposerEditType::Forward;
    m_Document.isForward = true;
    m_Document.origSendRec = record;
    m_Document.origArchive = path;
    QString subject;
    TSendRec copy = record;
    GetSRSubjectUnicode(&copy, subject);
    m_Document.detail->setSubject(composerSubjectFor(ComposerEditType::Forward, subject));
}

void CMessageViewEditor::startEditorForwardVoice(const TSendRec& record, const QString& path)
{
    startEditorForwardFax(record, path);
}

// Reads the task on the worker and turns it into a status report mail. The report's HTML, the
// subject and the sender come back in one shared Report; found stays false when the account, the
// archive or the item is missing, or when the item is not a task.
void CMessageViewEditor::startEditorStatus(const TSendRec& task, const QString& path)
{
    struct Report
    {
        bool found = false;
        QString html, subject;
        std::shared_ptr<CApiAddress> sender;
    };
    m_Document.loading = true;
    const int32_t recordNo = int32_t(task.recno());
    const QPointer<CMessageViewEditor> self(this);
    const bool started = m_Document.worker->runAwaited<std::shared_ptr<Report>>(
        kPriority,
        [path, recordNo](CAccount& a) {
            auto report = std::make_shared<Report>();
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(path) : nullptr;
            const auto item = archive ? std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recordNo), 34))
                                      : nullptr;
            if (!item)
                return report;
            QString plain;
            FormatStatusReportHeader(report->html, plain, *item, 0);
            item->getSubject(report->subject);
            report->sender = item->copyFrom();
            report->found = true;
            return report;
        },
        [self](std::shared_ptr<Report> report) {
            if (!self || self->m_Document.closing)
                return;
            if (!report->found) {
                PelquinMessageBox(self, QStringLiteral("IDS_COMPOSER_OPEN_FAILED"), 17);
                self->m_Road->finishWith(false, text("IDS_COMPOSER_OPEN_FAILED"));
                if (self->m_Document.finished)
                    self->m_Document.finished();
                return;
            }
            // A new mail from the template, the report going in at the template's caret.
            self->m_Body->setPostHtml(report->html);
            self->startEditorNew();
            // The report is a new message that counts as a forward, so type and flag are set again
            // after startEditorNew has reset them.
            self->m_Document.editType = ComposerEditType::Forward;
            self->m_Document.isForward = true;
            self->m_Document.detail->setSubject(report->subject);
            applyStatusReportHeader(*self->m_Document.detail, text("IDS_TASKSTATUSREPORT"), report->sender);
        });
    if (!started) {
        // With no job started, no callback will come to clear the loading state, so it is cleared
        // here. The finished call waits for the event loop, so the caller gets back from this
        // method before the composer may be closed.
        m_Document.loading = false;
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Document.finished)
                self->m_Document.finished();
        });
    }
}

void CMessageViewEditor::addFaxAttachment(int32_t recordNo, const QString& path, const TSendRec& record)
{
    (void)recordNo;
    // Path and record are enough for the road to attach the item, so the record number is not
    // used. Voice messages take the same way.
    m_Road->addItemAttachment(path, record);
}

void CMessageViewEditor::addVoiceAttachment(int32_t recordNo, const QString& path, const TSendRec& record)
{
    addFaxAttachment(recordNo, path, record);
}

// The common way in for opening, replying and forwarding. It sets the flags for the edit type,
// reads the item on the worker, and fills the window in the second callback, or shows the failure
// there and calls finished.
void CMessageViewEditor::startFromArchive(int32_t editType, const TSendRec& record, uint32_t type, const QString& path,
                                          bool replyAll)
{
    m_Document.editType = editType;
    resetEditorStates();
    // Open and Forward are matched first. After them either replyAll or the ReplyAll type gives a
    // reply to all, and whatever is left counts as a plain reply.
    const ComposerStartFlags flags = composerStartFlags(
        editType == ComposerEditType::Open        ? ComposerStart::Open
        : editType == ComposerEditType::Forward   ? ComposerStart::Forward
        : replyAll || editType == ComposerEditType::ReplyAll ? ComposerStart::ReplyAll
                                                  : ComposerStart::Reply);
    m_ShouldAddHeaderOnReplyOrForward = flags.addHeader;
    m_Document.isReply = flags.isReply;
    m_Document.isForward = flags.isForward;
    m_Document.origSendRec = record;
    m_Document.origArchive = path;
    m_Document.loading = true;
    const int32_t recordNo = int32_t(record.recno());
    // Copied into a local so that the worker's function holds only values and does not reach into
    // the composer, which may be gone before the load ends.
    const bool addHeader = m_ShouldAddHeaderOnReplyOrForward;
    const QPointer<CMessageViewEditor> self(this);
    const bool started = m_Document.worker->runAwaited<std::shared_ptr<Loaded>>(
        kPriority,
        [path, recordNo, type, addHeader](CAccount& a) {
            auto loaded = std::make_shared<Loaded>();
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            loaded->archive = api ? api->copyArchiveFromID(path) : nullptr;
            // The cast gives null when the record is not a mail item, so a wrong kind of item ends
            // in the same failure as a missing one.
            if (loaded->archive)
                loaded->item = std::dynamic_pointer_cast<CApiMailItem>(loaded->archive->newItemFromID(QVariant(recordNo), type));
            if (!loaded->item) {
                loaded->error = text("IDS_COMPOSER_OPEN_FAILED");
                return loaded;
            }
            CApiMailItem& item = *loaded->item;
            const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
            loaded->textType = body->textType();
            body->getPlainText(loaded->plain);
            body->getHtmlText(loaded->html);
            item.getSubject(loaded->subject);
            // The lists and attachments are read here, not later on the window's thread.
            item.copyRecipients();
            item.copyCC();
            item.copyAttachments()->getCount();
            // The quoted header is prepared in both forms, HTML and plain, and loadMessage gets
            // both together with the text type. It is built on the worker, next to the other reads
            // of the item.
            if (addHeader) {
                QString sender, destination, date;
                if (const std::shared_ptr<CApiAddress> from = item.copyFrom())
                    from->getEMail(sender);
                item.getDestination(destination);
                FormatQorvelDateTimeStringWithFormat(item.getStatusTime(), QStringLiteral("d-MMM-yyyy H:mm"), date, 0);
                FormatHeader(loaded->headerHtml, loaded->subject, date, sender, destination, QString(), &item);
                FormatHeaderPlain(loaded->headerPlain, loaded->subject, date, sender, destination, &item);
            }
            return loaded;
        },
        [self](std::shared_ptr<Loaded> loaded) {
            if (!self || self->m_Document.closing)
                return;
            if (!loaded->item) {
                PelquinMessageBox(self, QStringLiteral("IDS_COMPOSER_OPEN_FAILED"), 17);
                self->m_Road->finishWith(false, loaded->error);
                if (self->m_Document.finished)
                    self->m_Document.finished();
                return;
            }
            // Asked only for a plain reply, and only now, because the question needs the loaded
            // item. A refusal ends the composer through finished without filling it and without an
            // error message.
            if (self->m_Document.editType == ComposerEditType::Reply
                && !checkShouldContinueReplyAll(loaded->item.get(), self->m_Document.editType, self)) {
                if (self->m_Document.finished)
                    self->m_Document.finished();
                return;
            }
            self->initializeContent(*loaded);
        });
    if (!started) {
        m_Document.loading = false;
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Document.finished)
                self->m_Document.finished();
        });
    }
}

// Archive and message go into the document first, since the header fields are filled from the
// document's message. contentLoaded follows only once the body has reported that its content is
// in.
void CMessageViewEditor::initializeContent(const Loaded& loaded)
{
    m_Document.archive = loaded.archive;
    m_Document.message = loaded.item;
    m_Body->showItemPictures();
    m_Document.detail->initializeContentForMailItem(m_Document.message.get(), m_Document.editType);
    const QPointer<CMessageViewEditor> self(this);
    m_Body->loadMessage(loaded.textType, loaded.html, loaded.plain, m_ShouldAddHeaderOnReplyOrForward, loaded.headerHtml,
                        loaded.headerPlain, [self] {
                            if (self && !self->m_Document.closing)
                                self->contentLoaded(true);
                        });
}

// Each argument has its own value for leave it alone: a null subject, a negative type, an empty
// address. An empty subject that is not null does replace the present one, and type 0 is applied.
// The addresses go in last, after any change of type.
void CMessageViewEditor::setExternalMessageParameter(const QString& address, const QString& subject, int32_t type)
{
    if (!subject.isNull())
        m_Document.detail->setSubject(subject);
    if (type >= 0)
        changeEditorForType(type);
    if (!address.isEmpty())
        m_Document.detail->addContactsFromString(address);
}

// ---- the editor window's wishes ----------------------------------------------------------------------

bool CMessageViewEditor::isFormatHtml() const { return m_Document.editor->isFormatHtml(); }

// The one place where the message type changes, whether the window asks for it or the user picks
// it in the header. Body, header and toolbar are brought to the same code, and the toolbar call is
// skipped while no document delegate is set.
void CMessageViewEditor::changeEditorForType(int32_t code)
{
    m_Document.windowType = code;
    m_Body->followMessageType(code);
    m_Document.detail->setSelectedMessageType(code);
    if (m_Document.reinitializeToolbar)
        m_Document.reinitializeToolbar();
}

void CMessageViewEditor::onMessageEditorChangeType() { changeEditorForType(m_Document.detail->getSelectedMessageType()); }

void CMessageViewEditor::setDocumentDelegate(std::function<void()> reinitializeToolbar)
{
    m_Document.reinitializeToolbar = std::move(reinitializeToolbar);
}

void CMessageViewEditor::addAttachmentFiles(const QStringList& files) { m_Road->addAttachmentFiles(files); }
void CMessageViewEditor::onAttachmentsAdd() { m_Road->chooseAttachments(); }
bool CMessageViewEditor::onOpenTextModules() { return m_Body->openTextModules(); }
void CMessageViewEditor::toggleEditMargin() { m_Body->toggleMargin(); }
void CMessageViewEditor::onUndo() { m_Body->undo(); }
void CMessageViewEditor::onRedo() { m_Body->redo(); }
void CMessageViewEditor::updateToolbarItems() { m_Body->updateToolbarItems(); }

bool CMessageViewEditor::sendMessage()
{
    m_Road->send();
    // False because the send has only been started; its result comes later through workEnded.
    // onFileSave answers in the same way.
    return false;
}

bool CMessageViewEditor::onFileSave()
{
    m_Road->save();
    return false;
}

bool CMessageViewEditor::onClose() { return m_Road->askClose(); }

void CMessageViewEditor::closeAtEnd(bool ask, std::function<void(bool)> done) { m_Road->closeAtEnd(ask, std::move(done)); }

// Printing takes three steps: the road makes a copy of the message, the worker fills the print
// page from it, and the print job runs back in the window. Without an item nothing is printed. The
// worker's function holds the item by shared pointer, so it lives until the page is filled.
void CMessageViewEditor::doPrint()
{
    const QPointer<CMessageViewEditor> self(this);
    m_Road->printableItem([self](std::shared_ptr<CApiMailItem> item, CComposerSendRoad::PictureReader pictures) {
        if (!self || !item)
            return;
        // Filling the page may read the server: on the worker.
        self->m_Document.worker->run<QString>(
            kPriority, [item](CAccount&) { return PrintTemplate::filledPage(item); },
            [self, pictures](QString html) {
                if (self && !self->m_Document.closing)
                    PrintJobs::DoPrintJob(self->window(), html, pictures);
            });
    });
}

// ---- the composer's menu -------------------------------------------------------------------------------

void CMessageViewEditor::initializeMenu()
{
    m_MenuButton = new QToolButton(this);
    m_MenuButton->setObjectName(QStringLiteral("composerMenu"));
    m_MenuButton->setIcon(QIcon::fromTheme(QStringLiteral("open-menu"), QIcon::fromTheme(QStringLiteral("view-more"))));
    if (m_MenuButton->icon().isNull())
        m_MenuButton->setText(text("IDM_MENU_VIEW"));
    m_MenuButton->setToolTip(text("IDM_MENU_VIEW"));
    m_MenuButton->setPopupMode(QToolButton::InstantPopup);
    m_MenuButton->setAutoRaise(true);
    auto* menu = new QMenu(m_MenuButton);
    const auto item = [](QMenu* in, const char* key, int tag, std::function<void()> action) {
        QAction* a = MenuItemCustom::initWithResourceKey(in, QString::fromLatin1(key), tag, [action](QAction*) { action(); });
        // Qt flips the mark of a checkable action on a click by itself; updateMenu sets the marks
        // again from the real format and rows.
        a->setCheckable(true);
        in->addAction(a);
    };
    QMenu* format = menu->addMenu(text("IDM_MENU_FORMAT"));
    MenuItemCustom::setTag(format->menuAction(), kFormatMenu);
    item(format, "IDM_FORMAT_PLAIN", kFormatPlain, [this] { m_Body->changeFormat(false); });
    item(format, "IDM_FORMAT_HTML", kFormatHtml, [this] { m_Body->changeFormat(true); });
    QMenu* view = menu->addMenu(text("IDM_MENU_VIEW"));
    MenuItemCustom::setTag(view->menuAction(), kViewMenu);
    item(view, "IDM_VIEW_CC", kViewCc, [this] { toggleCc(); });
    item(view, "IDM_VIEW_BCC", kViewBcc, [this] { toggleBcc(); });
    menu->addSeparator();
    QAction* print = MenuItemCustom::initWithResourceKey(menu, QStringLiteral("IDM_FILE_PRINT"), kFilePrint,
                                                         [this](QAction*) { doPrint(); });
    print->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    print->setShortcut(QKeySequence::Print);
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    menu->addAction(print);
    // The shortcut reaches the action only while the composer holds it.
    addAction(print);
    m_MenuButton->setMenu(menu);
}

QAction* CMessageViewEditor::menuItem(int tag) const
{
    // The search goes down through the submenus as well, which is needed because the format and
    // view items are not direct entries of the main menu.
    for (QAction* a : m_MenuButton->menu()->findChildren<QAction*>())
        if (MenuItemCustom::tag(a) == tag)
            return a;
    return nullptr;
}

void CMessageViewEditor::updateMenu()
{
    const bool html = m_Document.editor->isFormatHtml();
    const CMessageEditDetailView* detail = m_Document.detail;
    const std::pair<int, bool> checks[] = {{kFormatPlain, !html}, {kFormatHtml, html},
                                           {kViewCc, detail->cc()}, {kViewBcc, detail->bcc()}};
    // The marks are read from the editor and the header rows, not kept separately. With an HTML
    // body and only the Cc row showing, HTML and Cc are checked while plain text and Bcc are not.
    for (const auto& [tag, on] : checks)
        if (QAction* a = menuItem(tag))
            a->setChecked(on);
    // A format switch or a row change while a send reads the window would change what goes out.
    for (int tag : {kFormatPlain, kFormatHtml, kViewCc, kViewBcc, kFilePrint})
        if (QAction* a = menuItem(tag))
            a->setEnabled(!m_Document.busy && !m_Document.loading);
}

void CMessageViewEditor::toggleCc() { setRows(!m_Document.detail->cc(), m_Document.detail->bcc()); }
void CMessageViewEditor::toggleBcc() { setRows(m_Document.detail->cc(), !m_Document.detail->bcc()); }

// Compares with the present rows before changing them, so only a row that really changes is
// written to the profile. With Cc hidden and Bcc shown, toggleCc calls setRows(true, true): ViewCc
// becomes 1 and ViewBcc is not written.
void CMessageViewEditor::setRows(bool cc, bool bcc)
{
    CMessageEditDetailView* detail = m_Document.detail;
    if (cc != detail->cc())
        WriteProfileInt32(kSettings, "ViewCc", cc ? 1 : 0);
    if (bcc != detail->bcc())
        WriteProfileInt32(kSettings, "ViewBcc", bcc ? 1 : 0);
    detail->setCc(cc);
    detail->setBcc(bcc);
    detail->rearangeControls();
    // The height was fixed for the earlier rows, so without this the header would not grow or
    // shrink with them.
    detail->setFixedHeight(detail->preferredHeight());
    updateMenu();
}

// ---- the focus ring ------------------------------------------------------------------------------------

QWidget* CMessageViewEditor::keyView(int32_t tag) const
{
    // Tag 8 is the body, and a tag other than that or the subject is looked up among the recipient
    // fields. A hidden view counts as missing, so the focus ring passes over a Cc or Bcc row that
    // is not shown.
    QWidget* view = nullptr;
    if (tag == 8)
        view = m_Document.editor;
    else if (tag == DetailViewTag::Subject)
        view = m_Document.detail->subjectBox();
    else
        view = m_Document.detail->recipientField(tag);
    // Visibility is judged relative to the composer, so a field still counts while the composer's
    // own window is not on screen.
    return view && view->isVisibleTo(const_cast<CMessageViewEditor*>(this)) ? view : nullptr;
}

bool CMessageViewEditor::changeKeyView(int32_t fromTag, int direction)
{
    // The ring is asked for the next tag whose view exists and is shown; 0 means there is none,
    // and the false returned then tells the caller that the focus did not move.
    const int32_t tag = nextKeyViewTag(kComposerKeyViews, fromTag, direction, [this](int32_t t) { return keyView(t) != nullptr; });
    QWidget* view = tag ? keyView(tag) : nullptr;
    if (!view)
        return false;
    // The formatting bar is useful only in the body, so moving to any other field turns it off.
    m_Body->enableFormatting(tag == 8);
    // The focus goes to the inner widget that takes the typing: the web view of the body, or the
    // token field of a recipient row. The reason passed on tells that widget whether it was
    // reached forwards or backwards.
    if (tag == 8)
        m_Document.editor->webView()->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else if (auto* field = qobject_cast<CEditContactView*>(view); field && field->tokenField())
        field->tokenField()->widget()->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
        view->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
