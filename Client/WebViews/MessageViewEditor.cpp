/*
 * Lets a user write, answer, forward, print, send and save a message in one widget that joins the
 * address rows, a body editor and an attachment list. The start methods read the mail or template
 * on the session worker and fill the body in callbacks; m_Loading marks a body on its way, and
 * sending, saving and printing refuse meanwhile. Sending and saving copy the window's fields into
 * an Outgoing, fetch the body, let the worker write the item and end in finishWith(). Callbacks
 * test a QPointer and m_Closing, since the composer may be gone by then. InstallMessageComposer()
 * hooks these windows into the program.
 */
#include "Client/WebViews/MessageViewEditor.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/EctConnectSession.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/ContentEditorTextView.h"
#include "Client/ClientContentViews/ContentImageHost.h"
#include "Client/ClientContentViews/URLSchemeReads.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/ClientEditorViews/ComposerAttachments.h"
#include "Client/ClientEditorViews/ComposerFormattingBar.h"
#include "Client/ClientEditorViews/ComposerHeaderSteps.h"
#include "Client/ClientEditorViews/ComposerKeys.h"
#include "Client/ClientEditorViews/ComposerOpening.h"
#include "Client/ClientEditorViews/ComposerPictures.h"
#include "Client/ClientEditorViews/ComposerSend.h"
#include "Client/ClientEditorViews/QuoteTemplate.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogInitials.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Client/TemplateInfo.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Client/WebViews/FormattingScripts.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/WebViews/SafeWebPage.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiFaxItem.h"
#include "QVAPI/items/ApiVoiceItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/CopyProgress.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageConversion.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/items/SendOptions.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QFileDialog>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <algorithm>

namespace {

// Passed with each job this composer gives to its worker, whether it reads a template, loads a
// mail, fetches a picture or sends.
constexpr int kPriority = 2;
constexpr char kSettings[] = "Settings";

// The worker's jobs call this as well as the window's code, since the reasons for a failure are
// worded where the failure is found. The keys are plain ASCII, so Latin-1 loses nothing.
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

// Has the same setting and the same cases as draftArchiveType(), in the type that the account's
// getSpecialArchive() takes. The two must change together: closing looks up the drafts path with
// this one, and runOutgoing() falls back on the other when that path is empty, so a mismatch would
// file drafts in different archives depending on the lookup.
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
    // MAILSEND_DONE lands in the default case too, because runOutgoing() words a reason for each
    // result, a good one included. Whoever receives workEnded must therefore look at its flag
    // first; the text means something only when the flag is false.
    switch (result) {
    case MAILSEND_NOTHING: return text("IDS_COMPOSER_NO_RECIPIENT");
    default: return text("IDS_COMPOSER_SEND_FAILED");
    }
}

}  // namespace

ComposerSeams& ComposerSeams::installed()
{
    // Built at the first call and shared by all composers of the program. The hooks are looked up
    // at the moment of use, so one installed later also serves windows that are already open. An
    // empty hook has to be tested for by its user.
    static ComposerSeams seams;
    return seams;
}

// Passes what the body editor and the attachment list report on to the composer; the address rows
// report to the composer directly. It holds a plain reference, so it must not be called once the
// composer's members are gone, which is why the destructor takes it away from both views first.
class CMessageViewEditor::BodyActions : public CMessageEditActions
{
public:
    explicit BodyActions(CMessageViewEditor& composer) : m_Composer(composer) {}
    bool onModified() override
    {
        m_Composer.onModified();
        return true;
    }
    bool onAttachmentsDrop(const QStringList& files) override { return m_Composer.onAttachmentsDrop(files); }
    void onAttachmentsDelete(const Attachments& attachments) override { m_Composer.onAttachmentsDelete(attachments); }
    void onAttachmentsOpen(const Attachments& attachments) override { m_Composer.onAttachmentsOpen(attachments); }
    void onAttachmentsSave(const Attachments& attachments) override { m_Composer.onAttachmentsSave(attachments); }
    void onAttachmentsProperties(const Attachments& attachments) override { m_Composer.onAttachmentsProperties(attachments); }
    bool showsAttachmentProperties() const override { return true; }
    void contentEditorWebViewDidChange() override { m_Composer.contentEditorWebViewDidChange(); }
    void contentEditorWebViewDidChangeSelection() override { m_Composer.contentEditorWebViewDidChangeSelection(); }
    std::optional<bool> onMessageEditorChangeKeyView() override { return m_Composer.onMessageEditorChangeKeyView(); }
    void onMessageEditorEnableFormatingToolbar(bool enable) override { m_Composer.onMessageEditorEnableFormatingToolbar(enable); }
    void onMessageEditorHtmlComplete() override { m_Composer.onMessageEditorHtmlComplete(); }
    // The key event is not looked at: whoever calls this has already decided that the key asks for
    // the initials. The toolbar is brought up to date at once, although initials kept in a file
    // are inserted only later, when the worker has read them.
    void onMessageEditorCheckKeyDown(QKeyEvent*) override
    {
        m_Composer.onInsertInitials();
        m_Composer.updateToolbarItems();
    }

private:
    CMessageViewEditor& m_Composer;
};

// What the worker read of the edited message.
struct CMessageViewEditor::Loaded
{
    // Becomes m_CurrentArchive and m_CurrentMessage together once the window takes the result
    // over. A null item is the sign of a failed read; `error` then holds the reason and the other
    // fields stay unset.
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiMailItem> item;
    // 1 makes initializeContent() load `plain`; any other value makes it load `html`. Both texts
    // are read in either case.
    int32_t textType = 1;
    QString html, plain;
    // Filled only when the start flags ask for a header above the quoted text; otherwise both stay
    // empty.
    QString headerHtml, headerPlain;
    QString subject;
    QString error;
};

// Everything the worker needs to send or save, taken from the windows first.
struct CMessageViewEditor::Outgoing
{
    // The very object m_CurrentMessage points to, not a copy. The worker writes into it, so the
    // window keeps its address rows and body disabled until the work has ended.
    std::shared_ptr<CApiMailItem> item;
    std::shared_ptr<CApiAddresses> to, cc, bcc;
    QString subject;
    ComposerBodyText body;
    int32_t typeCode = 0;
    uint32_t sendFlags = 0;
    bool reply = false;
    bool forward = false;
    QString targetPath;  // the archive a save or draft goes to; empty: the item's own place
    std::shared_ptr<CApiArchive> current;
    // Written by the worker and polled by the window's timer, hence atomic. It holds -1 as long as
    // no share is known, afterwards 0 to 100.
    std::shared_ptr<std::atomic<int>> percent;
};

// Builds the rows from top to bottom, and the order matters. The formatting bar is made before the
// body editor, so initializeButtonBar() may only connect signals and must not touch m_Editor.
// m_BodyActions exists from the initialiser list on, ready to be handed to both views.
// updateMenu() comes last because it reads the editor, the address rows and the menu.
CMessageViewEditor::CMessageViewEditor(CAccount* session, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_Session(session)
    , m_pTemplateInfo(std::make_unique<CTemplateInfo>())
    , m_BodyActions(std::make_unique<BodyActions>(*this))
    , m_IsEmbedded(embedded)
{
    setObjectName(QStringLiteral("messageComposer"));
    m_Worker = new CSessionWorker(this);
    m_Worker->setSession(session);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    initializeButtonBar();
    layout->addWidget(m_ButtonBar);
    m_DetailView = new CMessageEditDetailView(QRect(0, 0, 600, CMessageEditDetailView::kInformationHeight), embedded, this);
    m_DetailView->setMessageEditDelegate(this);
    // The address block has no stretch of its own: its height is fixed to what its visible rows
    // need. setRows() has to set it again whenever the Cc or Bcc row comes or goes.
    m_DetailView->setFixedHeight(m_DetailView->preferredHeight());
    layout->addWidget(m_DetailView);

    m_SplitView = new QSplitter(Qt::Vertical, this);
    m_Editor = new CContentDisplayText(m_SplitView, true);
    m_Editor->setObjectName(QStringLiteral("composerBody"));
    m_Editor->setMessageEditDelegate(m_BodyActions.get());
    m_SplitView->addWidget(m_Editor);
    // A click on the bar that no button takes (a greyed button, the space between) would otherwise
    // give the keyboard focus to the window: the body would stop editing and lose what is typed next.
    m_ButtonBar->setFocusPolicy(Qt::ClickFocus);
    m_ButtonBar->setFocusProxy(m_Editor->webView());
    m_AttachmentList = CBaseTableView::create<CAttachmentListView>(m_SplitView);
    m_AttachmentList->setObjectName(QStringLiteral("composerAttachments"));
    m_AttachmentList->setMessageEditDelegate(m_BodyActions.get());
    m_SplitView->addWidget(m_AttachmentList->scrollView());
    m_AttachmentList->scrollView()->hide();
    layout->addWidget(m_SplitView, 1);

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    initializeMenu();
    statusLayout->addWidget(m_MenuButton);
    m_Status = new QLabel(statusRow);
    m_Status->setObjectName(QStringLiteral("composerStatus"));
    m_Status->setTextFormat(Qt::PlainText);
    m_Progress = new QProgressBar(statusRow);
    m_Progress->setObjectName(QStringLiteral("composerProgress"));
    // A range from 0 to 0 makes QProgressBar show a moving bar without a percentage, which is the
    // right picture until the worker reports a share.
    m_Progress->setRange(0, 0);
    m_Progress->setMaximumWidth(200);
    m_Progress->hide();
    m_ProgressTimer = new QTimer(this);
    m_ProgressTimer->setInterval(100);
    // Polls the worker's counter ten times a second instead of being told of each written block.
    // No counter, or -1 in it, shows the moving bar; 0 to 100 shows that percentage. For a mail
    // without attachment bytes the counter stays at -1, so the bar just moves until the end.
    connect(m_ProgressTimer, &QTimer::timeout, this, [this] {
        const int percent = m_WorkPercent ? m_WorkPercent->load() : -1;
        if (percent < 0) {
            m_Progress->setRange(0, 0);
            return;
        }
        m_Progress->setRange(0, 100);
        m_Progress->setValue(percent);
    });
    statusLayout->addWidget(m_Status, 1);
    statusLayout->addWidget(m_Progress);
    layout->addWidget(statusRow);

    const QPointer<CMessageViewEditor> self(this);
    auto* send = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // This context lets the key work only while the focus is in the composer or one of its
    // children. Embedded composers share a window with other views, which must not set off a send
    // with the same key. The other shortcuts here follow the same rule.
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, [this] { sendMessage(); });
    auto* insertTemplate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    insertTemplate->setContext(Qt::WidgetWithChildrenShortcut);
    connect(insertTemplate, &QShortcut::activated, this, [this] { onInsertTemplateFile(); });
    auto* initials = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    initials->setContext(Qt::WidgetWithChildrenShortcut);
    connect(initials, &QShortcut::activated, this, [this] {
        onInsertInitials();
        updateToolbarItems();
    });
    // The text view of fax, SMS and plain mail keeps its own undo steps: Undo and Redo follow them.
    QTextDocument* plain = m_Editor->textView()->document();
    connect(plain, &QTextDocument::undoAvailable, this, [this] { updateToolbarItems(); });
    connect(plain, &QTextDocument::redoAvailable, this, [this] { updateToolbarItems(); });
    updateMenu();
}

CMessageViewEditor::~CMessageViewEditor()
{
    RetireWebPages(this);
    // During this destructor a QPointer to the composer is not yet cleared, so a callback arriving
    // now would still find it. The flag is the second test that such callbacks make before they
    // touch a member.
    m_Closing = true;
    // The children outlive the members: they must not report to the composer any more.
    m_Editor->setMessageEditDelegate(nullptr);
    m_AttachmentList->setMessageEditDelegate(nullptr);
    m_DetailView->setMessageEditDelegate(nullptr);
}

// ---- starting ------------------------------------------------------------------------------------------

void CMessageViewEditor::resetEditorStates()
{
    // Run first by startEditorNew() and startFromArchive(), which then set the flags that fit
    // their kind of start. A composer that is started again thus carries nothing over from the
    // message before.
    m_fModified = false;
    m_ShouldAddHeaderOnReplyOrForward = false;
    m_fIsReply = false;
    m_fIsForward = false;
    m_fIsNewMessage = false;
}

// Starts an empty HTML mail (text type 2) that lies in no archive and answers nothing. The body
// arrives later, from loadNewTemplate(), but m_CurrentMessage exists on return, so a caller may
// set the subject or add files straight away. The cleared record and path also leave a later save
// without a folder to start from.
void CMessageViewEditor::startEditorNew()
{
    m_EditType = ComposerEditType::New;
    resetEditorStates();
    m_fIsNewMessage = true;
    m_CurrentArchive.reset();
    m_CurrentMessage = std::make_shared<CApiMailItem>(nullptr, m_Session ? m_Session->getApiAccount() : nullptr);
    m_CurrentMessage->copyBodyText()->setTextType(2);
    m_OrigSendRec = TSendRec{};
    m_strOrigArchive.clear();
    loadNewTemplate();
}

// Finds the first body of a new mail: a prepared one if setInitialBody() left it, else the user's
// template, else a generated empty page. Each way ends in `show`, which loads the page, evaluates
// the template's fields, fills the attachment rows and announces contentReady.
void CMessageViewEditor::loadNewTemplate()
{
    QString name;
    if (CApplicationDelegate* app = GetCurrentApplication(); app && app->getAccount())
        app->getEmailTemplate(name);
    const QPointer<CMessageViewEditor> self(this);
    const auto show = [self](const QString& html, const QString& fileName) {
        if (!self || self->m_Closing)
            return;
        QString body = html;
        // An empty text stands for having no template, a template that could not be read, or one
        // that is not HTML. The generated body takes its place in all three cases.
        if (body.isEmpty())
            GetHtmlNewBodyText(body, QString());
        self->m_Loading = true;
        self->m_Editor->loadHtmlText(body, [self, body, fileName] {
            if (!self || self->m_Closing)
                return;
            // The file name is empty when the body did not come from a template. For the element
            // that the evaluation names, the callback puts the caret there in the page just
            // loaded, which is why this runs after the load and not before it.
            postInsertTextEvaluation(*self->m_pTemplateInfo, fileName, body, [self](const QString& id) {
                self->m_Editor->setHTMLCursor(id, [](bool) {});
                return false;
            });
            self->m_Loading = false;
            self->checkShowButtonBar();
            self->showAttachments();
            if (!bodyTakesInitialFocus(*self->m_DetailView))
                if (QWidget* to = self->m_DetailView->recipientField(DetailViewTag::To))
                    to->setFocus();
            self->updateMenu();
            Q_EMIT self->contentReady();
        });
    };
    // Taken out and cleared in one step, so the prepared body serves one start only; the next new
    // mail in this composer gets the template again.
    if (!m_strInitialBody.isEmpty()) {
        show(std::exchange(m_strInitialBody, QString()), QString());
        return;
    }
    // `show` runs once on each way. Without a template name the worker is not asked at all; if it
    // refuses the job, run() gives false and the last line shows the empty body; a failed job does
    // so through its third callback; a finished one hands over the markup. The name goes along
    // only when markup came back, so no evaluation is done for a file that gave none.
    if (name.isEmpty() || !m_Worker->run<QString>(
                              kPriority,
                              [name](CAccount& a) {
                                  const std::shared_ptr<CApiAccount> api = a.getApiAccount();
                                  auto item = std::dynamic_pointer_cast<CApiMailItem>(
                                      CreateMailItemFromFileName(api.get(), name));
                                  QString html;
                                  // Only an HTML template (text type 2) is taken; a plain one
                                  // gives an empty string and so leads to the generated body.
                                  if (item && item->copyBodyText()->textType() == 2)
                                      item->copyBodyText()->getHtmlText(html);
                                  return html;
                              },
                              [show, name](QString html) { show(html, html.isEmpty() ? QString() : name); },
                              [show] { show(QString(), QString()); }))
        show(QString(), QString());
}

void CMessageViewEditor::startEditor(const TSendRec& record, uint32_t type, const QString& path)
{
    startFromArchive(ComposerEditType::Open, record, type, path, false);
}

bool CMessageViewEditor::startEditorReply(const TSendRec& record, uint32_t type, const QString& path, bool replyAll)
{
    // Turned down before any state has changed, so the composer is as it was when this returns
    // false. True only says that the start was made: the mail is read later, and a read that fails
    // is reported by a message box.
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
    // startEditorNew() has just cleared the flags and the original's record and path, so these
    // lines have to follow it. With m_fIsForward set, runOutgoing() calls sendForward() on the new
    // item instead of send().
    m_EditType = ComposerEditType::Forward;
    m_fIsNewMessage = false;
    m_fIsForward = true;
    m_OrigSendRec = record;
    m_strOrigArchive = path;
    QString subject;
    // GetSRSubjectUnicode() takes a pointer it could write through, so it works on a copy and the
    // caller's record stays as it is.
    TSendRec copy = record;
    GetSRSubjectUnicode(&copy, subject);
    m_DetailView->setSubject(composerSubjectFor(ComposerEditType::Forward, subject));
}

void CMessageViewEditor::startEditorForwardVoice(const TSendRec& record, const QString& path)
{
    startEditorForwardFax(record, path);
}

// Reads the task on the worker, has a status report made of it there, and then opens a new mail
// that carries the report. Until the task has been read there is no message in the window;
// startEditorNew() is called only from the result callback.
void CMessageViewEditor::startEditorStatus(const TSendRec& task, const QString& path)
{
    struct Report
    {
        // Stays false when the account, the archive or the record is missing, or when the record
        // is not a task. The window then shows the error and gives up.
        bool found = false;
        QString html, subject;
        std::shared_ptr<CApiAddress> sender;
    };
    m_Loading = true;
    const int32_t recordNo = int32_t(task.recno());
    const QPointer<CMessageViewEditor> self(this);
    const bool started = m_Worker->run<std::shared_ptr<Report>>(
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
            if (!self || self->m_Closing)
                return;
            if (!report->found) {
                PelquinMessageBox(self, QStringLiteral("IDS_COMPOSER_OPEN_FAILED"), 17);
                // finishWith() with false keeps a window open, which is right for a failed send
                // but leaves an empty composer here. That is why m_Finished is called explicitly
                // afterwards.
                self->finishWith(false, text("IDS_COMPOSER_OPEN_FAILED"));
                if (self->m_Finished)
                    self->m_Finished();
                return;
            }
            // A new mail from the template, the report going in at the template's caret.
            self->m_strPostHtml = report->html;
            self->startEditorNew();
            // As with a forwarded fax, the edit type and flags are set after startEditorNew(),
            // which resets them to those of a plain new mail.
            self->m_EditType = ComposerEditType::Forward;
            self->m_fIsNewMessage = false;
            self->m_fIsForward = true;
            self->m_DetailView->setSubject(report->subject);
            applyStatusReportHeader(*self->m_DetailView, text("IDS_TASKSTATUSREPORT"), report->sender);
        });
    if (!started) {
        m_Loading = false;
        // The job was not taken, so no callback will come. Finishing waits for the event loop,
        // because the caller that is starting this composer is still using it and its owner may
        // delete it in m_Finished.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Finished)
                self->m_Finished();
        });
    }
}

// Fetches the original on the worker and adds it to the new mail as an attachment. It needs
// m_CurrentMessage, so startEditorForwardFax() or another start has to come first. When the
// original cannot be read, no row is added and no error is shown.
void CMessageViewEditor::addFaxAttachment(int32_t recordNo, const QString& path, const TSendRec& record)
{
    (void)recordNo;
    if (!m_CurrentMessage)
        return;
    // The fax or the recording of the record goes out as an attachment of the new message.
    const std::shared_ptr<CApiMailItem> mail = m_CurrentMessage;
    const int32_t number = int32_t(record.recno());
    const QPointer<CMessageViewEditor> self(this);
    m_Worker->run<CApiAttachmentPtr>(
        kPriority,
        [mail, path, number](CAccount& a) -> CApiAttachmentPtr {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(path) : nullptr;
            const std::shared_ptr<CApiMessageItem> item = archive ? archive->newItemFromID(QVariant(number), 34) : nullptr;
            // The item's real class decides, not the method that was called, so faxes and
            // recordings can share this job. An item of another kind gives null, which the
            // callback ignores.
            if (auto* fax = dynamic_cast<CApiFaxItem*>(item.get()))
                return FaxToAttachmentRetained(mail.get(), fax);
            if (auto* voice = dynamic_cast<CApiVoiceItem*>(item.get()))
                return VoiceToAttachmentRetained(mail.get(), voice);
            return nullptr;
        },
        [self](CApiAttachmentPtr attachment) {
            if (!self || self->m_Closing || !attachment)
                return;
            self->m_AttachmentList->addItem(attachment);
            self->m_AttachmentList->scrollView()->show();
        });
}

void CMessageViewEditor::addVoiceAttachment(int32_t recordNo, const QString& path, const TSendRec& record)
{
    addFaxAttachment(recordNo, path, record);
}

// Common start for opening, answering and forwarding a stored mail. It sets the flags, reads
// everything the window needs in one worker job, and leaves the rest to initializeContent().
// m_Loading is set before the job goes out, so nothing can be sent or saved in between.
void CMessageViewEditor::startFromArchive(int32_t editType, const TSendRec& record, uint32_t type, const QString& path,
                                          bool replyAll)
{
    m_EditType = editType;
    resetEditorStates();
    // Open and Forward are recognised first; of the rest, either the replyAll argument or the edit
    // type is enough to make it a reply to all. For example, Reply with replyAll true gives the
    // ReplyAll flags.
    const ComposerStartFlags flags = composerStartFlags(
        editType == ComposerEditType::Open        ? ComposerStart::Open
        : editType == ComposerEditType::Forward   ? ComposerStart::Forward
        : replyAll || editType == ComposerEditType::ReplyAll ? ComposerStart::ReplyAll
                                                  : ComposerStart::Reply);
    m_ShouldAddHeaderOnReplyOrForward = flags.addHeader;
    m_fIsReply = flags.isReply;
    m_fIsForward = flags.isForward;
    m_OrigSendRec = record;
    m_strOrigArchive = path;
    m_Loading = true;
    const int32_t recordNo = int32_t(record.recno());
    // Copied out of the member because the job runs on the worker thread, which must not read the
    // composer's fields.
    const bool addHeader = m_ShouldAddHeaderOnReplyOrForward;
    const QPointer<CMessageViewEditor> self(this);
    const bool started = m_Worker->run<std::shared_ptr<Loaded>>(
        kPriority,
        [path, recordNo, type, addHeader](CAccount& a) {
            auto loaded = std::make_shared<Loaded>();
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            loaded->archive = api ? api->copyArchiveFromID(path) : nullptr;
            // The cast turns an item that is not a mail into null, so it is reported just like one
            // that could not be read.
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
            if (!self || self->m_Closing)
                return;
            if (!loaded->item) {
                PelquinMessageBox(self, QStringLiteral("IDS_COMPOSER_OPEN_FAILED"), 17);
                self->finishWith(false, loaded->error);
                if (self->m_Finished)
                    self->m_Finished();
                return;
            }
            // Only the plain reply is checked here; a reply to all, a forward and an open go
            // straight on. It comes before initializeContent(), so when the answer is no, the
            // window ends without having shown the mail.
            if (self->m_EditType == ComposerEditType::Reply
                && !checkShouldContinueReplyAll(loaded->item.get(), self->m_EditType, self)) {
                if (self->m_Finished)
                    self->m_Finished();
                return;
            }
            self->initializeContent(*loaded);
        });
    if (!started) {
        m_Loading = false;
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Finished)
                self->m_Finished();
        });
    }
}

// Turns the worker's result into a filled window. The message is stored first, because the picture
// source and the address rows both take it from m_CurrentMessage. The body follows, and `ready`
// ends the loading on the plain and the HTML way alike.
void CMessageViewEditor::initializeContent(const Loaded& loaded)
{
    m_CurrentArchive = loaded.archive;
    m_CurrentMessage = loaded.item;
    // The mail's own pictures show in the body: they are the ones that may go out with it.
    WebViewSource pictures;
    pictures.cid = [worker = QPointer<CSessionWorker>(m_Worker), item = m_CurrentMessage](const QString& url,
                                                                                         std::function<void(QByteArray)> reply) {
        // The page waits for an answer to each picture request, and three ways can give it: the
        // finished job, the failed job, or a job that was never started. The reply is held in a
        // shared pointer so that all three can reach it; just one of them runs, and the last two
        // answer with no bytes.
        auto answer = std::make_shared<std::function<void(QByteArray)>>(std::move(reply));
        const bool started = worker && worker->run<QByteArray>(
                                           kPriority,
                                           [item, url](CAccount& a) {
                                               QString path;
                                               item->getTextFileName(path);
                                               TSendRec* record = item->sendRec();
                                               // The record is copied so that the read works on its
                                               // own data. Whether there was a record at all is
                                               // kept: without one, null is passed on instead of
                                               // the empty copy.
                                               TSendRec copy = record ? *record : TSendRec{};
                                               return ReadCidResource(a.getApiAccount(), path, record ? &copy : nullptr, url);
                                           },
                                           [answer](QByteArray bytes) { (*answer)(std::move(bytes)); },
                                           [answer] { (*answer)({}); });
        if (!started)
            (*answer)({});
    };
    // Set before the body is loaded further down, since loading is what makes the page ask for its
    // pictures.
    m_Editor->webView()->safePage()->setSource(std::move(pictures));
    m_DetailView->initializeContentForMailItem(m_CurrentMessage.get(), m_EditType);
    const QPointer<CMessageViewEditor> self(this);
    // Clears m_Loading before updateMenu(), which greys the menu items for as long as the flag is
    // set. contentReady goes out last, when focus, rows and menu are settled.
    const auto ready = [self] {
        if (!self || self->m_Closing)
            return;
        self->m_Loading = false;
        self->checkShowButtonBar();
        self->showAttachments();
        if (bodyTakesInitialFocus(*self->m_DetailView))
            self->m_Editor->setFocus();
        else if (QWidget* to = self->m_DetailView->recipientField(DetailViewTag::To))
            to->setFocus();
        self->updateMenu();
        Q_EMIT self->contentReady();
    };
    if (loaded.textType == 1) {
        // Plain text is put in directly, header included, so `ready` can follow at once instead of
        // waiting for a page to load.
        m_Editor->loadPlainText(composerPlainBody(m_EditType, m_ShouldAddHeaderOnReplyOrForward, loaded.headerPlain, loaded.plain));
        ready();
        return;
    }
    // Relies on the numeric order of the ComposerEditType values: Reply and those above it may get
    // a header, those below never do. A new value has to be placed with this in mind.
    const bool header = m_ShouldAddHeaderOnReplyOrForward && m_EditType >= ComposerEditType::Reply;
    const int32_t editType = m_EditType;
    const QString headerHtml = loaded.headerHtml;
    // The header is inserted only once the original's markup is in the page, and `ready` waits for
    // the insertion, so m_Loading covers both steps. Sending in between would leave the header
    // out.
    m_Editor->loadHtmlText(loaded.html, [self, header, editType, headerHtml, ready] {
        if (!self || self->m_Closing)
            return;
        if (!header)
            return ready();
        const auto afterHeader = [self, ready] {
            if (!self || self->m_Closing)
                return;
            // Back to the very beginning after the header has gone in, so that what the user types
            // stands above the header and the quoted text.
            self->m_Editor->setCursorToFirstPosition();
            ready();
        };
        if (editType == ComposerEditType::Forward)
            self->m_Editor->insertHeaderForward(headerHtml, afterHeader);
        else
            self->m_Editor->insertHeaderReply(headerHtml, afterHeader);
    });
}

void CMessageViewEditor::showAttachments()
{
    CMessageEditActions::Attachments list;
    if (m_CurrentMessage)
        if (const CApiAttachmentsPtr attachments = m_CurrentMessage->copyAttachments())
            for (int32_t i = 0, n = attachments->getCount(); i < n; ++i)
                if (CApiAttachmentPtr a = attachments->copyItemAtIndex(i))
                    list.push_back(a);
    // The list leaves inline pictures out, so it may be shorter than the message's own
    // attachments. Files added through addAttachmentFiles() while the body was still loading are
    // in the message as well, so refilling the rows from it keeps them.
    m_AttachmentList->setAttachments(list, CAttachmentListView::FillWithoutInline);
    // The starting count that sendMessage() compares with for a reply. It is taken from the rows
    // and not from the message, since only the rows leave out the inline pictures and the later
    // count comes from them too.
    m_lOrigAttachCount = int32_t(m_AttachmentList->count());
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
}

void CMessageViewEditor::onMessageEditorHtmlComplete()
{
    if (m_strPostHtml.isEmpty())
        return;
    // Emptied before the insertion, so that a further report of a complete page finds nothing left
    // and the text cannot go in twice.
    const QString html = std::exchange(m_strPostHtml, QString());
    m_Editor->insertHtml(html);
}

void CMessageViewEditor::setExternalMessageParameter(const QString& address, const QString& subject, int32_t type)
{
    // A null subject leaves the field alone, while an empty but non-null one clears it. In the
    // same way a negative type keeps the present type, and an empty address adds nothing.
    if (!subject.isNull())
        m_DetailView->setSubject(subject);
    if (type >= 0)
        changeEditorForType(type);
    if (!address.isEmpty())
        m_DetailView->addContactsFromString(address);
}

// ---- header, body, attachments ---------------------------------------------------------------------------

QString CMessageViewEditor::getSubjectOfItem() const
{
    const CComboBox* box = m_DetailView->subjectBox();
    // Without a subject box the answer is an empty string, which checkSubject() treats like a
    // subject left blank.
    return box ? box->currentText() : QString();
}

bool CMessageViewEditor::isFormatHtml() const { return m_Editor->isFormatHtml(); }

int32_t CMessageViewEditor::messageTypeCode() const
{
    // A type set through changeEditorForType() wins over the selection in the address rows; a
    // negative m_WindowType means none has been set.
    return m_WindowType >= 0 ? m_WindowType : m_DetailView->getSelectedMessageType();
}

// Brings body format, address rows and toolbar in line with a message type. Codes 2 and 4 are
// written as plain text, all others as HTML. The body is converted only when its format really has
// to change: going from 1 to 2 switches it to plain text, going from 2 to 4 leaves it alone, and
// then `switched` does not run either.
void CMessageViewEditor::changeEditorForType(int32_t code)
{
    m_WindowType = code;
    const bool plain = code == 2 || code == 4;
    const QPointer<CMessageViewEditor> self(this);
    const auto switched = [self] {
        if (self && !self->m_Closing) {
            self->checkShowButtonBar();
            self->updateMenu();
        }
    };
    if (plain && m_Editor->isFormatHtml())
        m_Editor->switchToPlainText(switched);
    else if (!plain && !m_Editor->isFormatHtml())
        m_Editor->switchToHtmlText(switched);
    m_DetailView->setSelectedMessageType(code);
    if (m_ReinitializeToolbar)
        m_ReinitializeToolbar();
}

void CMessageViewEditor::onMessageEditorChangeType() { changeEditorForType(m_DetailView->getSelectedMessageType()); }

void CMessageViewEditor::onModified() { m_fModified = true; }

void CMessageViewEditor::setDocumentDelegate(std::function<void()> reinitializeToolbar)
{
    // Run after the message type or the body format has changed, so that the owner can build the
    // toolbar that fits. It may be empty and is tested before each call.
    m_ReinitializeToolbar = std::move(reinitializeToolbar);
}

void CMessageViewEditor::addAttachmentFiles(const QStringList& files)
{
    if (!m_CurrentMessage || files.isEmpty())
        return;
    // The plan looks at the rows already there, the new files and the body's format. It may turn
    // the files down, put a picture into the body, and name the files that become attachments; the
    // lines below only carry it out.
    const AttachmentDrop drop = planAttachmentDrop(int(m_AttachmentList->count()), files, m_Editor->isFormatHtml(), this);
    if (!drop.accepted)
        return;
    if (drop.inlinePicture)
        m_Editor->insertImage(*drop.inlinePicture);
    const CApiAttachmentsPtr attachments = m_CurrentMessage->copyAttachments();
    // Each file is added to the message first and gets a row only if that worked, so the list
    // never shows an attachment that the message does not hold.
    for (const QString& file : drop.attachments)
        if (CApiAttachmentPtr a = attachments->newAddWithPath(file, QString()))
            m_AttachmentList->addItem(a);
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
    m_fModified = true;
}

bool CMessageViewEditor::onAttachmentsDrop(const QStringList& files)
{
    // The result is true also when the files were turned down, since addAttachmentFiles() does not
    // report what it did with them.
    addAttachmentFiles(files);
    return true;
}

void CMessageViewEditor::onAttachmentsDelete(const CMessageEditActions::Attachments& attachments)
{
    if (!m_CurrentMessage)
        return;
    // The message and the list are separate stores: the first is what gets sent, the second is
    // what the user sees. Both have to lose the attachments, or a row removed on screen would
    // still go out.
    const CApiAttachmentsPtr list = m_CurrentMessage->copyAttachments();
    for (const auto& a : attachments)
        list->remove(a);
    m_AttachmentList->deleteAttachments(attachments);
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
}

void CMessageViewEditor::onAttachmentsOpen(const CMessageEditActions::Attachments& attachments)
{
    // Opens the first of the selected attachments only; saving, in contrast, takes them all.
    if (!attachments.empty() && !m_Closing)
        CDialogAttachments::openAttachment(window(), m_Session ? m_Session->getApiAccount() : nullptr, attachments.front());
}

void CMessageViewEditor::onAttachmentsSave(const CMessageEditActions::Attachments& attachments)
{
    if (!attachments.empty() && !m_Closing && m_Session)
        CDialogAttachments::saveAttachments(window(), m_Session->getApiAccount(), attachments);
}

void CMessageViewEditor::onAttachmentsProperties(const CMessageEditActions::Attachments& attachments)
{
    // The dialog is the last part of the condition, so it opens only for a selection in a living
    // window. If it returns false, the rows are not redrawn and the message does not count as
    // changed.
    if (attachments.empty() || m_Closing || !EditAttachmentProperties(window(), attachments.front()))
        return;
    m_AttachmentList->updateAttachments(attachments);
    m_AttachmentList->reloadData();
    m_fModified = true;
}

void CMessageViewEditor::onAttachmentsAdd()
{
    const QPointer<CMessageViewEditor> self(this);
    if (const auto& dialog = ComposerSeams::installed().attachmentsDialog) {
        if (!m_CurrentMessage)
            return;
        CMessageEditActions::Attachments shown;
        m_AttachmentList->getAttachments(shown);
        // The dialog edits a list of its own, made from the rows on show, so leaving it without a
        // result does not touch the message. The list has no owner and shares the account of the
        // message's attachments.
        auto current = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(),
                                                         m_CurrentMessage->copyAttachments()->account());
        current->addAttachmentsFromArray(shown);
        dialog(this, current, [self, shown](const CApiAttachmentsPtr& edited) {
            if (!self || self->m_Closing || !self->m_CurrentMessage || !edited)
                return;
            // The rows stand for the message's attachments but its inline pictures, which stay.
            const CApiAttachmentsPtr own = self->m_CurrentMessage->copyAttachments();
            // Swaps the rows that were shown for the edited ones. Say the message holds A, B and
            // the inline picture P, and the user drops A and adds C: A and B are removed, which
            // leaves P, then B and C are added, which gives P, B, C. Clearing the whole list
            // instead would lose P.
            for (const CApiAttachmentPtr& a : shown)
                own->remove(a);
            CMessageEditActions::Attachments rows;
            for (int32_t i = 0, n = edited->getCount(); i < n; ++i)
                if (CApiAttachmentPtr a = edited->copyItemAtIndex(i))
                    rows.push_back(a);
            own->addAttachmentsFromArray(rows);
            self->m_AttachmentList->setAttachments(rows, CAttachmentListView::FillWithoutInline);
            self->m_AttachmentList->scrollView()->setVisible(self->m_AttachmentList->count() > 0);
            self->m_fModified = true;
        });
        return;
    }
    // The stand-in until the attachments dialog is installed: the open panel, not waited for.
    auto* panel = new QFileDialog(this);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self && !self->m_Closing)
            self->addAttachmentFiles(files);
    });
    panel->open();
}

bool CMessageViewEditor::onOpenTextModules()
{
    const auto& dialog = ComposerSeams::installed().insertTextModule;
    if (!dialog)
        return false;
    const QPointer<CMessageViewEditor> self(this);
    // The format is fixed when the dialog opens and used again for the answer, because the dialog
    // delivers its text in the format it was told. Asking the editor afresh could insert markup as
    // visible text.
    const bool html = m_Editor->isFormatHtml();
    dialog(this, html, [self, html](const QString& module) {
        if (!self || self->m_Closing || module.isEmpty())
            return;
        if (html)
            self->m_Editor->insertHtml(module);
        else
            self->m_Editor->insertString(module);
        self->m_fModified = true;
    });
    return true;
}

void CMessageViewEditor::onInsertEForm()
{
    // Works like onOpenTextModules(): the chooser is told the body's format, may answer much
    // later, and an empty answer changes nothing. Without a chooser the command does nothing.
    const auto& chooser = ComposerSeams::installed().chooseEForm;
    if (!chooser)
        return;
    const QPointer<CMessageViewEditor> self(this);
    const bool html = m_Editor->isFormatHtml();
    chooser(this, html, [self, html](const QString& form) {
        if (!self || self->m_Closing || form.isEmpty())
            return;
        if (html)
            self->m_Editor->insertHtml(form);
        else
            self->m_Editor->insertString(form);
        self->m_fModified = true;
    });
}

void CMessageViewEditor::toggleEditMargin()
{
    // Zero or fewer characters per line means that the margin is off, so the comparison gives the
    // new state directly. The toolbar button takes its check mark from the same value.
    m_Editor->displayMarginDelimiter(m_Editor->charsPerLine() <= 0);
    updateToolbarItems();
}
void CMessageViewEditor::onUndo()
{
    // Fax, SMS and plain mail are written in the text view, which keeps its own undo steps.
    if (m_Editor->isFormatHtml())
        m_Editor->webView()->triggerPageAction(QWebEnginePage::Undo);
    else
        m_Editor->textView()->undo();
    updateToolbarItems();
}

void CMessageViewEditor::onRedo()
{
    if (m_Editor->isFormatHtml())
        m_Editor->webView()->triggerPageAction(QWebEnginePage::Redo);
    else
        m_Editor->textView()->redo();
    updateToolbarItems();
}

// Builds a separate item from what is on screen and hands it to `done` when the body has arrived.
// While there is no message, or the composer is loading, working or closing, it returns without
// calling `done`.
void CMessageViewEditor::printableItem(std::function<void(std::shared_ptr<CApiMailItem>)> done)
{
    if (!m_CurrentMessage || m_Busy || m_Loading || m_Closing)
        return;
    const std::shared_ptr<CApiAccount> api = m_Session ? m_Session->getApiAccount() : nullptr;
    // A copy of what the window shows; the edited item itself stays as it is until it is sent or saved.
    auto item = std::make_shared<CApiMailItem>(nullptr, api);
    item->setSubject(getSubjectOfItem());
    const auto field = [this, api](int tag) {
        auto list = std::make_shared<CApiAddresses>(api);
        if (CEditContactView* f = m_DetailView->recipientField(tag))
            f->getContacts(*list, false);
        return list;
    };
    applyRecipientLists(*item, field(DetailViewTag::To), field(DetailViewTag::Cc), field(DetailViewTag::Bcc));
    CMessageEditActions::Attachments rows;
    m_AttachmentList->getAttachments(rows);
    item->copyAttachments()->addAttachmentsFromArray(rows);
    const QPointer<CMessageViewEditor> self(this);
    if (m_Editor->isFormatHtml()) {
        m_Editor->getHtmlAndPlainText([self, item, done](const QString& markup, const QString& plain) {
            if (!self || self->m_Closing)
                return;
            const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
            // Text type 2 goes with both texts; the plain way below sets only the plain text and
            // type 1. The item is handed over only after this, so its reader finds body and type
            // in agreement.
            body->setPlainText(plain);
            body->setHtmlText(markup);
            body->setTextType(2);
            done(item);
        });
        return;
    }
    m_Editor->getPlainText([self, item, done](const QString& plain) {
        if (!self || self->m_Closing)
            return;
        const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
        body->setPlainText(plain);
        body->setTextType(1);
        done(item);
    });
}

void CMessageViewEditor::doPrint()
{
    const QPointer<CMessageViewEditor> self(this);
    printableItem([self](std::shared_ptr<CApiMailItem> item) {
        if (!self)
            return;
        // Filling the page may read the server: on the worker.
        self->m_Worker->run<QString>(
            kPriority, [item](CAccount&) { return PrintTemplate::filledPage(item); },
            [self](QString html) {
                if (self && !self->m_Closing)
                    PrintJobs::DoPrintJob(self->window(), html);
            });
    });
}

// ---- sending and saving ----------------------------------------------------------------------------------

void CMessageViewEditor::setBusy(bool busy, const QString& what)
{
    // Enters or leaves the state in which a send or save runs. Address rows and body are disabled
    // because the body is fetched after the other fields: typing in between would send a mail
    // whose parts do not belong together.
    m_Busy = busy;
    m_Progress->setRange(0, 0);
    m_Progress->setVisible(busy);
    if (busy) {
        // Each piece of work gets a new counter, so a job that still holds the former one cannot
        // move the new bar. takeBodyAndRun() picks the counter up from m_WorkPercent and so has to
        // do that after this call.
        m_WorkPercent = std::make_shared<std::atomic<int>>(-1);
        m_ProgressTimer->start();
    } else {
        m_ProgressTimer->stop();
    }
    // Takes away the red that finishWith() gives to an error, so that the next status text does
    // not look like one.
    m_Status->setStyleSheet(QString());
    m_Status->setText(what);
    m_DetailView->setEnabled(!busy);
    m_Editor->setEnabled(!busy);
    updateMenu();
}

void CMessageViewEditor::finishWith(bool ok, const QString& reason)
{
    // The busy state ends before workEnded goes out, so whoever listens finds a composer that
    // accepts new work. The reason is written afterwards, because setBusy() overwrites the status
    // text.
    setBusy(false, QString());
    if (!ok) {
        m_Status->setStyleSheet(QStringLiteral("color: #b00000"));
        m_Status->setText(reason);
    }
    Q_EMIT workEnded(ok, reason);
    // Only success closes the window. After a failure it stays open with the user's text and the
    // reason in red, and the send can be tried again.
    if (ok && m_Finished) {
        // The owner deletes the composer; not from inside its own call.
        const QPointer<CMessageViewEditor> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_Finished)
                self->m_Finished();
        });
    }
}

void CMessageViewEditor::fail(const QString& reason) { finishWith(false, reason); }

// Asks whatever needs asking and then starts the send. It returns false even when the send is
// under way: the outcome is known only later and comes through workEnded. Each question that is
// turned down ends the method before the window becomes busy.
bool CMessageViewEditor::sendMessage()
{
    if (m_Busy || m_Loading || !m_Session)
        return false;
    for (int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc})
        if (CEditContactView* field = m_DetailView->recipientField(tag))
            field->saveMRUList();
    if (!m_CurrentMessage)
        m_CurrentMessage = std::make_shared<CApiMailItem>(m_CurrentArchive, m_Session->getApiAccount());

    QString senderLine;
    uint32_t sendFlags = 0;
    if (m_fIsReply) {
        CDialogReplyAsk ask(*m_Session);
        const bool none = m_AttachmentList->count() == 0;
        ask.enableAttachments(none);
        // Ticked when there are attachment rows and they differ from those shown at the start. The
        // count alone is not enough: with two rows at the start, removing one gives 1 and differs,
        // but replacing one leaves 2, and then only isModified() tells.
        ask.checkAttachments(!none
                             && (int32_t(m_AttachmentList->count()) != m_lOrigAttachCount || m_AttachmentList->isModified()));
        ask.setStrUserAddress(m_Session->getUserMailAddress());
        auto to = std::make_shared<CApiAddresses>(m_Session->getApiAccount());
        if (CEditContactView* field = m_DetailView->recipientField(DetailViewTag::To))
            field->getContacts(*to, false);
        ask.setRecipients(to);
        ask.setCurrentMessage(m_CurrentMessage);
        QString from;
        m_CurrentMessage->getTo(from);
        ask.setStrFrom(from);
        ask.setStrSubject(getSubjectOfItem());
        if (ask.runModal() != DialogResult::OK)
            return false;
        senderLine = ask.senderCommandLine();
        // The dialog's choice travels to sendReply() as flag value 1 when its attachment box is
        // not ticked, and 0 when it is.
        sendFlags = ask.checkDoresendAttach() ? 0 : 1;
    }

    // Forwarding a message to its own sender is asked about once.
    if (m_fIsForward && GetProfileInt32(kSettings, "QueryForward", 1) == 1) {
        auto to = std::make_shared<CApiAddresses>(m_Session->getApiAccount());
        if (CEditContactView* field = m_DetailView->recipientField(DetailViewTag::To))
            field->getContacts(*to, false);
        QString sender, only;
        if (const std::shared_ptr<CApiAddress> from = m_CurrentMessage->copyFrom())
            from->getEMail(sender);
        // `only` is filled for exactly one recipient. With two, the sender among them, it stays
        // empty and no question comes up. The sender is tested for being empty as well, since two
        // unknown addresses would otherwise count as equal.
        if (to->getCount() == 1)
            if (const CApiAddressElement first = to->copyItemAtIndex(0); first.address)
                first.address->getEMail(only);
        if (!sender.isEmpty() && sender.compare(only, Qt::CaseInsensitive) == 0) {
            bool never = false;
            const int answer = PelquinCheckMessageBox(this, QStringLiteral("IDS_FORWARD_SAME_RECIPIENT"),
                                                      QStringLiteral("IDS_DONOT_DISPLAY_MSG_AGAIN"), 0x1023, &never);
            // The wish not to be asked again is stored before the answer is looked at, so it holds
            // even if the user stops this send.
            if (never)
                WriteProfileInt32(kSettings, "QueryForward", 0);
            if (answer != DialogResult::OK)
                return false;
        }
    }
    // A mail without subject is asked about; a fax or SMS among automatic recipients needs none.
    const int32_t type = messageTypeCode();
    // Other types skip the subject question altogether. Type 1 is always checked; for type 0 each
    // of the three address rows is looked at, and one that has recipients but gets 0 from
    // suggestSendType() is enough to let the mail go without the question.
    if (type == 0 || type == 1) {
        bool other = false;
        if (type == 0)
            for (int tag : {DetailViewTag::To, DetailViewTag::Cc, DetailViewTag::Bcc}) {
                CApiAddresses list(m_Session->getApiAccount());
                if (CEditContactView* field = m_DetailView->recipientField(tag))
                    field->getContacts(list, false);
                if (list.getCount() > 0 && !list.suggestSendType())
                    other = true;
            }
        if (!other && !checkSubject(getSubjectOfItem()))
            return false;
    }
    takeBodyAndRun(Work::Send, senderLine, sendFlags);
    return false;
}

bool CMessageViewEditor::checkSubject(const QString& subject)
{
    // True means go on. A subject of nothing but blanks counts as empty. When the setting is
    // anything but 1, the question is left out and an empty subject passes.
    if (!subject.trimmed().isEmpty() || GetProfileInt32(kSettings, "CheckSubject", 1) != 1)
        return true;
    bool never = false;
    const int answer = PelquinCheckMessageBox(this, QStringLiteral("IDS_QUERY_EMPTY_SUBJECT"),
                                              QStringLiteral("IDS_DONOT_DISPLAY_AGAIN"), 0x1023, &never);
    if (never)
        WriteProfileInt32(kSettings, "CheckSubject", 0);
    return answer == DialogResult::OK;
}

bool CMessageViewEditor::onFileSave()
{
    if (m_Busy || m_Loading || !m_Session)
        return false;
    // A message already stored is saved where it lies; one without a record number yet has no such
    // place, so the user has to choose an archive. The result is false here too, as the save only
    // starts.
    const bool stored = m_CurrentMessage && m_CurrentMessage->recordNo() != CApiMessageItem::kNotStored;
    doFileSaveInArchive(Work::Save, QString(), !stored);
    return false;
}

// Settles the target archive and then starts the work. When the chooser is cancelled it returns
// without making the composer busy, and closeAtEnd() relies on that to tell a cancelled close from
// a running save.
void CMessageViewEditor::doFileSaveInArchive(Work work, const QString& path, bool choose)
{
    QString target = path;
    const bool answers = m_EditType == ComposerEditType::Reply || m_EditType == ComposerEditType::ReplyAll
                         || m_EditType == ComposerEditType::Forward;
    // Answers go through the chooser even when the item is stored: for them m_CurrentMessage is
    // the original that was read from its archive, and saving it in its own place would write over
    // the mail being answered.
    if (choose || answers) {
        const QString server = m_Session->getServerName();
        QString start;
        GetServerProfileString(kSettings, server, "LastSaveArchive", QString(), start);
        // The chooser opens at the archive last saved to on this server. Failing that, it takes
        // the given target, then the archive of the open message, then the original's path. The
        // choice is remembered per server, as a path of one server means nothing on another.
        if (start.isEmpty())
            start = !target.isEmpty() ? target : m_CurrentArchive ? m_CurrentArchive->archivePath() : m_strOrigArchive;
        // A message not yet filed anywhere is most likely a draft: the chooser starts there.
        if (start.isEmpty())
            m_Session->getSpecialArchive(draftSpecialArchive(), start);
        CDialogArchiveSelection chooser(m_Session);
        chooser.setStartupArchive(start);
        if (chooser.runModal() != DialogResult::OK || chooser.getSelectedPath().isEmpty())
            return;
        target = chooser.getSelectedPath();
        WriteServerProfileString(kSettings, server, "LastSaveArchive", target);
    }
    takeBodyAndRun(work, QString(), 0, target);
}

// True means that the window may close now. False means that it has to stay, for one of several
// reasons: work is running, the user cancelled, or a draft is being saved, in which case
// finishWith() closes the window once the save has succeeded.
bool CMessageViewEditor::onClose()
{
    if (m_Busy)
        return false;
    // Changes to the attachments are kept by the list itself, so m_fModified alone would miss some
    // of them.
    if (!m_fModified && !m_AttachmentList->isModified()) {
        m_DetailView->onClose();
        return true;
    }
    const int answer = PelquinMessageBox(this, QStringLiteral("IDS_ASKDRAFT"), 78);
    if (answer == DialogResult::Cancel)
        return false;
    if (answer == DialogResult::No) {
        m_DetailView->onClose();
        return true;
    }
    QString drafts;
    m_Session->getSpecialArchive(draftSpecialArchive(), drafts);
    doFileSaveInArchive(Work::DraftAndClose, drafts, false);
    return false;
}

void CMessageViewEditor::closeAtEnd(bool ask, std::function<void(bool)> done)
{
    if (m_Busy) {
        whenWorkEnds(std::move(done));
        return;
    }
    if (ask) {
        // A false from onClose() has two meanings, and m_Busy tells them apart. If the composer is
        // busy now, a draft is being saved and `done` waits for its result; if not, the user
        // backed out of the question or the chooser, and `done` gets false at once.
        if (onClose())
            done(true);
        else if (m_Busy)
            whenWorkEnds(std::move(done));  // the draft the user asked for is on its way
        else
            done(false);
        return;
    }
    // Without a question: nothing changed means nothing to keep, so the composer is ready straight
    // away. Otherwise the draft is saved unasked.
    if (!m_fModified && !m_AttachmentList->isModified()) {
        m_DetailView->onClose();
        done(true);
        return;
    }
    QString drafts;
    if (m_Session)
        m_Session->getSpecialArchive(draftSpecialArchive(), drafts);
    // No folder chooser either: an answer's draft goes where every draft goes.
    takeBodyAndRun(Work::DraftAndClose, QString(), 0, drafts);
    whenWorkEnds(std::move(done));
}

void CMessageViewEditor::whenWorkEnds(std::function<void(bool)> done)
{
    // The connection is held in a shared pointer so that the slot can undo it from within. It is
    // cut before `done` runs: `done` hears of one piece of work only, even if it starts another
    // itself.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &CMessageViewEditor::workEnded, this, [once, done = std::move(done)](bool ok, const QString&) {
        QObject::disconnect(*once);
        done(ok);
    });
}

// Gathers all that the worker needs while still on the window's thread, because the worker must
// not touch widgets. The order is fields, busy state, body: the body comes through a callback, and
// the window is already locked while it is awaited.
void CMessageViewEditor::takeBodyAndRun(Work work, QString senderLine, uint32_t sendFlags, QString targetPath)
{
    auto out = std::make_shared<Outgoing>();
    out->item = m_CurrentMessage;
    out->targetPath = targetPath;
    out->current = m_CurrentArchive;
    out->typeCode = messageTypeCode();
    out->sendFlags = sendFlags;
    out->reply = m_fIsReply;
    out->forward = m_fIsForward;
    out->subject = getSubjectOfItem();
    const std::shared_ptr<CApiAccount> api = m_Session->getApiAccount();
    const auto field = [this, api](int tag) {
        auto list = std::make_shared<CApiAddresses>(api);
        if (CEditContactView* f = m_DetailView->recipientField(tag))
            f->getContacts(*list, false);
        return list;
    };
    out->to = field(DetailViewTag::To);
    out->cc = field(DetailViewTag::Cc);
    out->bcc = field(DetailViewTag::Bcc);
    setBusy(true, text(work == Work::Send ? "IDS_COMPOSER_SENDING" : "IDS_COMPOSER_SAVING"));
    // Has to follow setBusy(), which has just made the counter for this piece of work.
    out->percent = m_WorkPercent;

    const QPointer<CMessageViewEditor> self(this);
    const bool html = m_Editor->isFormatHtml();
    const int32_t type = out->typeCode;
    // Markup is asked for only where it is used. Sending as any type but 0 or 1 takes just the
    // words, even from an HTML body. Saving always keeps the markup, whatever type is chosen, so
    // that the draft opens again as it was.
    if (html && (work != Work::Send || type == 0 || type == 1)) {
        // The page gives its words with its markup: nothing is parsed again on this thread.
        m_Editor->getHtmlAndPlainText([self, out, work, senderLine](const QString& markup, const QString& plain) {
            if (!self || self->m_Closing)
                return;
            // A save passes type 1 instead of the chosen type, so the body is put together as for
            // an e-mail and keeps its markup; only a send uses the type the message goes out as.
            out->body = composerBodyForSend(work == Work::Send ? out->typeCode : 1, true, markup, plain, senderLine);
            // The pictures put into the page by the user travel with the body, so that the worker
            // can turn them into parts of the message. They are read here because the page belongs
            // to the window's thread.
            out->body.inserted = self->m_Editor->webView()->safePage()->insertedPictures();
            self->runOutgoing(work, out);
        });
        return;
    }
    m_Editor->getPlainText([self, out, work, senderLine](const QString& plain) {
        if (!self || self->m_Closing)
            return;
        out->body = composerBodyForSend(out->typeCode, false, QString(), plain, senderLine);
        self->runOutgoing(work, out);
    });
}

namespace {

// While it lives, the attachments' bytes that this thread writes count towards the percentage: of
// all attachments' bytes, at most 100 (a mail to mixed recipients writes them for each job).
class WriteProgress
{
public:
    // Adds up the sizes of all attachments, a negative size counting as 0. Without a counter or
    // without any bytes nothing is installed, so the bar keeps moving without a percentage; this
    // also keeps the division below from dividing by zero.
    WriteProgress(CApiMailItem& item, std::shared_ptr<std::atomic<int>> percent)
    {
        int64_t total = 0;
        if (const CApiAttachmentsPtr list = item.copyAttachments())
            for (int32_t i = 0, n = list->getCount(); i < n; ++i)
                if (const CApiAttachmentPtr a = list->copyItemAtIndex(i))
                    total += std::max<int64_t>(a->fileSize(), 0);
        if (!percent || total <= 0)
            return;
        // Going from -1 to 0 is what makes the window's timer change from the moving bar to a
        // percentage.
        percent->store(0);
        m_Previous = SetThreadCopyProgress([percent, total, written = int64_t(0)](int64_t bytes) mutable {
            // With 2,000,000 bytes in all, 500,000 written give 25. If the same attachments are
            // written for a second job, the sum passes the total, and the cap holds the bar at
            // 100. The 64-bit arithmetic keeps the multiplication by 100 from overflowing on large
            // files.
            written += bytes;
            percent->store(int(std::min<int64_t>(100, written * 100 / total)));
        });
        m_Set = true;
    }
    ~WriteProgress()
    {
        // Puts back whatever callback this thread had before, so that later copies on the worker
        // do not count towards a finished mail. It has to run on the thread that built the object.
        if (m_Set)
            SetThreadCopyProgress(std::move(m_Previous));
    }
    // A copy would put the former callback back twice, the second time over one that may have been
    // set since.
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

private:
    CopyProgress m_Previous;
    bool m_Set = false;
};

// What the worker tells the window about a finished job. `box` is a pointer to a string literal,
// which lives as long as the program, so it may pass from thread to thread; an empty one means
// that the status row alone shows the reason.
struct WorkResult
{
    bool ok = false;
    QString reason;
    const char* box = "";  // the message box a failed save shows
};

}  // namespace

// Writes the item on the worker and brings the outcome back to the window. It has three ways to
// end: the result callback, the callback for a job that failed, and run() returning false. Each
// leads to finishWith(), directly or through fail(), since otherwise the window would stay locked.
void CMessageViewEditor::runOutgoing(Work work, std::shared_ptr<Outgoing> out)
{
    const QPointer<CMessageViewEditor> self(this);
    const ApiArchiveType drafts = draftArchiveType();
    const bool started = m_Worker->run<WorkResult>(
        kPriority,
        [out, work, drafts](CAccount& a) -> WorkResult {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            CApiMailItem& item = *out->item;
            // Checked before anything is written: a job or draft half written for a file that has
            // gone would stay on the server, and the user would be told of a lost server or rights.
            if (const CApiAttachmentsPtr attachments = item.copyAttachments())
                if (const std::optional<QString> gone = vanishedAttachment(*attachments))
                    return {false, StringCustom::stringWithFormat(text("IDS_COMPOSER_ATTACHMENT_GONE"), *gone)};
            // From here on the edited item itself is changed. Body, subject and recipients must
            // all be in it before the send or save below, which take the item as it stands.
            if (!putComposerBody(item, api, out->body))
                return {false, text("IDS_COMPOSER_PICTURE_FAILED")};
            item.setSubject(out->subject);
            applyRecipientLists(item, out->to, out->cc, out->bcc);
            // Has to be a named object: it measures for as long as it lives, that is until this
            // job returns, and so covers the send as well as the save.
            const WriteProgress progress(item, out->percent);
            if (work == Work::Send) {
                const int32_t result = out->forward ? item.sendForward(uint32_t(out->typeCode), out->sendFlags)
                                       : out->reply ? item.sendReply(uint32_t(out->typeCode), out->sendFlags)
                                                    : item.send(uint32_t(out->typeCode), out->sendFlags);
                return {result == MAILSEND_DONE, sendFailure(result)};
            }
            // A given path comes first; a draft without one goes to the archive set for drafts; a
            // plain save without one leaves `archive` null, which means the item's own place. The
            // check that follows lets null pass in that last case only.
            std::shared_ptr<CApiArchive> archive;
            if (!out->targetPath.isEmpty())
                archive = api ? api->copyArchiveFromID(out->targetPath) : nullptr;
            else if (work == Work::DraftAndClose)
                archive = api ? api->copySpecialArchive(drafts) : nullptr;
            if (!archive && (work == Work::DraftAndClose || !out->targetPath.isEmpty()))
                return {false, text("IDS_DOESNOTEXIST"), "IDS_DOESNOTEXIST"};
            // A packed archive takes no changes: neither a new entry nor the item saved in place.
            const std::shared_ptr<CApiArchive> written =
                archive ? archive : item.recordNo() != CApiMessageItem::kNotStored ? out->current : nullptr;
            if (written && written->isPacked())
                return {false, text("IDS_DELETEPACKEDARCHIVE"), "IDS_DELETEPACKEDARCHIVE"};
            // The draft remembers what it answers; the original is marked only when it is sent.
            if (work == Work::DraftAndClose)
                if (const std::shared_ptr<CApiMessageOptions> options = item.copyOptions())
                    options->setExtensionFlags(4 | (out->reply ? 2 : 0) | (out->forward ? 1 : 0));
            const int32_t result = item.save(archive.get(), uint32_t(out->typeCode));
            return {result == 0, text("IDS_NOTSUFFICIENT_RIGHTS"), "IDS_NOTSUFFICIENT_RIGHTS"};
        },
        [self](WorkResult result) {
            if (!self || self->m_Closing)
                return;
            if (result.ok) {
                // Cleared before finishWith(), which leads to the window being closed: with the
                // marks still set, closing would ask about saving what has just been saved or
                // sent.
                self->m_fModified = false;
                self->m_AttachmentList->setIsModified(false);
            }
            if (!result.ok && *result.box) {
                // The composer is released first and the box comes after. A caller waiting for
                // workEnded therefore gets its answer without having to wait until the user has
                // dismissed the box.
                self->finishWith(false, result.reason);
                PelquinMessageBox(self, QString::fromLatin1(result.box), 17);
                return;
            }
            // A saved message, like a sent one, closes its window; a failed one keeps it.
            self->finishWith(result.ok, result.reason);
        },
        [self] {
            if (self && !self->m_Closing)
                self->fail(text("IDS_COMPOSER_SEND_FAILED"));
        });
    if (!started)
        fail(text("IDS_COMPOSER_SEND_FAILED"));
}

// ---- installing ------------------------------------------------------------------------------------------

namespace {

// Keeps a function instead of an account, so each use asks for the session that exists at that
// moment. Both the function and its result may be null, and each user tests for the two.
std::function<CAccount*()>& composerSession()
{
    static std::function<CAccount*()> session;
    return session;
}

// A composer window of the session; null without one.
CDocumentEditor* newComposerWindow(CMessageViewEditor** composerOut)
{
    CAccount* session = composerSession() ? composerSession()() : nullptr;
    if (!session)
        return nullptr;
    auto* composer = new CMessageViewEditor(session, false);
    auto* document = new CDocumentEditor(composer);
    // Gives the composer its way to end: m_Finished, run after a successful send or save or a
    // failed start, tells the document to finish the window.
    composer->setFinished([document] { document->finalizeDocument(); });
    *composerOut = composer;
    return document;
}

}  // namespace

// Has to run before any of the hooks is used; it stores the session function that they all ask. A
// text module hook that is already set stays in place, while the other hooks are overwritten.
void InstallMessageComposer(std::function<CAccount*()> session)
{
    composerSession() = std::move(session);
    ComposerSeams& seams = ComposerSeams::installed();
    if (!seams.insertTextModule)
        seams.insertTextModule = [](QWidget* composer, bool html, std::function<void(const QString&)> done) {
            CAccount* account = composerSession() ? composerSession()() : nullptr;
            if (!account)
                return;
            const QPointer<CMessageViewEditor> editor(qobject_cast<CMessageViewEditor*>(composer));
            // The dialog gets a bare pointer to this string, and the callback reads it. Holding it
            // in the callback by shared pointer keeps it alive for as long as the callback can
            // still be run.
            auto module = std::make_shared<QString>();
            RunTextModuleDialogForComposer(*account, [html, done, editor, module](const QString& text, int32_t type) {
                // The module's pictures may go with the message.
                if (editor && html)
                    editor->editorView()->webView()->safePage()->allowItemPictures(*module);
                constexpr int32_t kHtmlModule = 2;
                // Four cases. If module and body have the same format, the text goes in as it is.
                // Plain text for an HTML body is escaped first and then gets its line breaks; the
                // other order would escape the break tags as well and show them as text. An HTML
                // module for a plain body is reduced to its words.
                if (html == (type == kHtmlModule))
                    done(text);
                else if (html)
                    done(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
                else
                    done(QTextDocumentFragment::fromHtml(text).toPlainText());
            }, module.get());
        };
    MainViewPaneFactories::installed().editor = [](QWidget* parent) -> IMessageViewEditor* {
        CAccount* session = composerSession() ? composerSession()() : nullptr;
        if (!session)
            return nullptr;
        return new CMessageViewEditor(session, true, parent);
    };
    ProgramLinkHandler() = [](const LinkAction& action) {
        if (action.kind == LinkAction::Message) {
            OpenComposerForLink(action.messageType, action.target);
            return;
        }
        // The call's dialogs run their own loops: not inside the web engine's navigation step.
        QTimer::singleShot(0, qApp, [number = action.target] {
            if (CAccount* session = composerSession() ? composerSession()() : nullptr) {
                CEctConnectSession call(*session, GetCurrentApplication());
                DoEctConnect(call, number);
            }
        });
    };
    MainViewWindows& windows = MainViewWindows::installed();
    windows.startEditor = [](const TSendRec& record, uint32_t type, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        // When the document refuses the start, composer and document are both disposed of here, as
        // no window will do it later: the composer at once, the document when control is back in
        // the event loop. Reply and forward do the same.
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditor(&record, type, path)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorReply = [](const TSendRec& record, uint32_t type, const QString& path, bool all) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditorReply(&record, type, path, all)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorForward = [](const TSendRec& record, uint32_t type, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer); doc && !doc->startEditorForward(&record, type, path)) {
            delete composer;
            doc->deleteLater();
        }
    };
    windows.startEditorStatus = [](const TSendRec& task, const QString& path) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer))
            doc->startEditorStatus(task, path);
    };
    windows.startEditorNew = [](int32_t type, const QString& to) {
        CMessageViewEditor* composer = nullptr;
        // Type 0 is passed as -1; a negative type is what setExternalMessageParameter() takes as
        // leaving the type alone.
        if (CDocumentEditor* doc = newComposerWindow(&composer))
            doc->startEditorNew(to, type == 0 ? -1 : type);
    };
    windows.startMessageEx = [](const NewMessageStart& start) {
        CMessageViewEditor* composer = nullptr;
        CDocumentEditor* doc = newComposerWindow(&composer);
        if (!doc)
            return;
        QString html = start.html;
        // The item's pictures are allowed before any body is loaded, since the page asks for them
        // while loading.
        composer->editorView()->webView()->safePage()->allowItemPictures(start.pictureItem);
        // The screenshot's markup is appended first, so whichever way the text takes below, the
        // picture goes with it.
        if (start.flags & 0x100)
            html += start.screenshotHtml;
        // A quotation and a forwarded page are the whole body; other prepared text goes in at the
        // template's caret.
        if (start.flags & 0x002) {
            // The flags are tried in order. With 0x002 the text is the whole body, taken as markup
            // if 0x004 is set as well and turned from quoted plain text if not. With 0x004 alone
            // it is the whole body too. With 0x004 and 0x100, or with neither 0x002 nor 0x004, it
            // waits in m_strPostHtml and goes into the template.
            composer->setInitialBody((start.flags & 0x004) ? html : QuotedPlainAsHtml(html));
        } else if ((start.flags & 0x004) && !(start.flags & 0x100)) {
            composer->setInitialBody(html);
        } else {
            composer->setStrPostHtml(html);
        }
        if (start.flags & 0x080)
            composer->editorView()->setEditingMode(false);
        // Follows the choice of body above, because starting is what takes up the prepared text.
        // Subject and attachment come after it: addAttachmentFiles() does nothing without the
        // message that the start creates.
        doc->startEditorNew();
        if (!start.subject.isEmpty())
            composer->detailView()->setSubject(start.subject);
        if (!start.attachment.isEmpty())
            composer->addAttachmentFiles({start.attachment});
    };
}

void OpenComposerForLink(int32_t messageType, const QString& target)
{
    // The link's type: 1 e-mail, 2 fax, 4 SMS; the composer's type codes are the same.
    CMessageViewEditor* composer = nullptr;
    if (CDocumentEditor* doc = newComposerWindow(&composer))
        doc->startEditorNew(target, messageType == 1 ? -1 : messageType);
}

// ---- formatting bar, focus ring, keys --------------------------------------------------------------------

namespace {

// Tags of the composer's menu items: the format submenu with plain text and HTML, the view submenu
// with the Cc and Bcc rows.
enum ComposerMenuTag : int {
    kFormatMenu = 500,
    kFormatPlain = 503,
    kFormatHtml = 504,
    kViewMenu = 700,
    kViewCc = 704,
    kViewBcc = 705,
    kFilePrint = 110,
};

QString jsString(const QString& value)
{
    // Qt's JSON writer takes whole documents only, so the value is wrapped in an array and the two
    // brackets are cut off again. Arial becomes a bracketed list of 9 bytes, of which the middle 7
    // are the quoted name. Quotes and backslashes come out escaped, so no value can end the string
    // early and run as script.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A size in points for the selection; at a bare caret an empty span of that size takes the typing.
QString fontSizeScript(int points)
{
    // The page's own size command knows seven steps and no points, so the script goes round it. It
    // gives the selection a font name that exists nowhere else, finds the elements made for it,
    // and swaps each for a span with the real size. styleWithCSS has to be off, or there would be
    // no font elements to find. At a bare caret the new span gets an invisible character, because
    // an empty span would not hold the caret.
    return QStringLiteral(R"((() => {
  const size = '%1pt';
  const sel = window.getSelection();
  if (!sel || !sel.rangeCount) return;
  const range = sel.getRangeAt(0);
  if (range.collapsed) {
    const span = document.createElement('span');
    span.style.fontSize = size;
    span.appendChild(document.createTextNode('\u200B'));
    range.insertNode(span);
    range.setStart(span.firstChild, 1);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
    return;
  }
  const marker = 'qv-size-' + Date.now();
  document.execCommand('styleWithCSS', false, false);
  document.execCommand('fontName', false, marker);
  const spans = [];
  for (const f of document.querySelectorAll('font[face="' + marker + '"]')) {
    const span = document.createElement('span');
    span.style.fontSize = size;
    while (f.firstChild) span.appendChild(f.firstChild);
    f.replaceWith(span);
    spans.push(span);
  }
  // The text stays selected for the next command.
  if (spans.length) {
    const r = document.createRange();
    r.setStartBefore(spans[0]);
    r.setEndAfter(spans[spans.length - 1]);
    sel.removeAllRanges();
    sel.addRange(r);
  }
})())").arg(points);
}

// The caret's format, with the family and size of the element it is in.
QString caretStateScript()
{
    // Returns an object with one entry per formatting command, true or false, and the computed
    // family and size at the start of the selection. The caret usually lies in a text node, which
    // has no style, so its parent element is asked. Without a selection family and size are
    // missing, and the reader then gets an empty name and 0.
    QString query = QStringLiteral("(() => { const s = {}; for (const c of ");
    query += QString::fromUtf8(QJsonDocument::fromVariant(QVariant(formattingQueryCommands())).toJson(QJsonDocument::Compact));
    query += QStringLiteral(R"() s[c] = document.queryCommandState(c);
  const sel = window.getSelection();
  let n = sel && sel.rangeCount ? sel.getRangeAt(0).startContainer : null;
  if (n && n.nodeType !== 1) n = n.parentElement;
  if (n) { const st = getComputedStyle(n); s.fontFamily = st.fontFamily; s.fontSize = parseFloat(st.fontSize); }
  return s; })())");
    return query;
}

}  // namespace

void CMessageViewEditor::initializeButtonBar()
{
    m_ButtonBar = new CComposerFormattingBar(this);
    // The bar only names what was chosen; each of these handlers turns it into a script and leaves
    // the running to formatBody(). Values from the bar pass through jsString() so that they arrive
    // in the script as one string.
    connect(m_ButtonBar, &CComposerFormattingBar::commandChosen, this, [this](const QString& command) {
        formatBody(QStringLiteral("document.execCommand(%1, false, null)").arg(jsString(command)));
    });
    connect(m_ButtonBar, &CComposerFormattingBar::familyChosen, this, [this](const QString& family) {
        // styleWithCSS is switched on each time because the page remembers the last setting, and
        // the script for the size switches it off.
        formatBody(QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('fontName', false, %1)")
                       .arg(jsString(family)));
    });
    connect(m_ButtonBar, &CComposerFormattingBar::sizeChosen, this,
            [this](int points) { formatBody(fontSizeScript(points)); });
    connect(m_ButtonBar, &CComposerFormattingBar::colourChosen, this, [this](const QColor& colour) {
        formatBody(QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('foreColor', false, %1)")
                       .arg(jsString(colour.name())));
    });
    // The buttons start disabled and wait for onMessageEditorEnableFormatingToolbar(), since the
    // caret is not in the body yet.
    enableFormattingButtons(false);
}

// Common way of all formatting scripts into the page. It does nothing for a plain body, which has
// no such formats, nor while a send or save reads the text.
void CMessageViewEditor::formatBody(const QString& script)
{
    if (!m_Editor->isFormatHtml() || m_Busy)
        return;
    // A command works on the page's selection, so the body gets the keyboard focus back first if a
    // control of the bar has taken it.
    if (!m_Editor->webView()->hasFocus())
        m_Editor->webView()->setFocus();
    const QPointer<CMessageViewEditor> self(this);
    // The script runs in the page's process and ends later. The buttons are therefore brought up
    // to date from its callback; asking straight after the call could still show the old format.
    m_Editor->webView()->safePage()->runOwnScript(script, [self](const QVariant&) {
        if (self && !self->m_Closing)
            self->contentEditorWebViewDidChangeSelection();
    });
    m_fModified = true;
}

void CMessageViewEditor::enableFormattingButtons(bool enable) { m_ButtonBar->enableFormattingButtons(enable); }

void CMessageViewEditor::initializeMenu()
{
    m_MenuButton = new QToolButton(this);
    m_MenuButton->setObjectName(QStringLiteral("composerMenu"));
    m_MenuButton->setIcon(QIcon::fromTheme(QStringLiteral("open-menu"), QIcon::fromTheme(QStringLiteral("view-more"))));
    // If the icon theme has neither of the two icons, the button shows a text so that it does not
    // end up blank.
    if (m_MenuButton->icon().isNull())
        m_MenuButton->setText(text("IDM_MENU_VIEW"));
    m_MenuButton->setToolTip(text("IDM_MENU_VIEW"));
    m_MenuButton->setPopupMode(QToolButton::InstantPopup);
    m_MenuButton->setAutoRaise(true);
    auto* menu = new QMenu(m_MenuButton);
    // Makes a checkable item that calls the given method of this composer. Qt flips the mark by
    // itself when the item is clicked, so each of these methods has to end in updateMenu(), which
    // sets the mark to the real state.
    const auto item = [this](QMenu* in, const char* key, int tag, auto action) {
        QAction* a = MenuItemCustom::initWithResourceKey(in, QString::fromLatin1(key), tag, [this, action](QAction*) { (this->*action)(); });
        a->setCheckable(true);
        in->addAction(a);
    };
    QMenu* format = menu->addMenu(text("IDM_MENU_FORMAT"));
    MenuItemCustom::setTag(format->menuAction(), kFormatMenu);
    item(format, "IDM_FORMAT_PLAIN", kFormatPlain, &CMessageViewEditor::changeEditorToPlainText);
    item(format, "IDM_FORMAT_HTML", kFormatHtml, &CMessageViewEditor::changeEditorToHtmlText);
    QMenu* view = menu->addMenu(text("IDM_MENU_VIEW"));
    MenuItemCustom::setTag(view->menuAction(), kViewMenu);
    item(view, "IDM_VIEW_CC", kViewCc, &CMessageViewEditor::toggleCc);
    item(view, "IDM_VIEW_BCC", kViewBcc, &CMessageViewEditor::toggleBcc);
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
    // Searches the submenus as well, as their actions are descendants of the main menu. Null when
    // no item carries the tag, which callers test for.
    for (QAction* a : m_MenuButton->menu()->findChildren<QAction*>())
        if (MenuItemCustom::tag(a) == tag)
            return a;
    return nullptr;
}

// Sets marks and availability from the present state and can be called at any time after
// construction. The two format items always get opposite marks, since both follow from the same
// value.
void CMessageViewEditor::updateMenu()
{
    const bool html = m_Editor->isFormatHtml();
    const std::pair<int, bool> checks[] = {{kFormatPlain, !html}, {kFormatHtml, html},
                                           {kViewCc, m_DetailView->cc()}, {kViewBcc, m_DetailView->bcc()}};
    for (const auto& [tag, on] : checks)
        if (QAction* a = menuItem(tag))
            a->setChecked(on);
    // A format switch or a row change while a send reads the window would change what goes out.
    for (int tag : {kFormatPlain, kFormatHtml, kViewCc, kViewBcc, kFilePrint})
        if (QAction* a = menuItem(tag))
            a->setEnabled(!m_Busy && !m_Loading);
}

void CMessageViewEditor::toggleCc() { setRows(!m_DetailView->cc(), m_DetailView->bcc()); }
void CMessageViewEditor::toggleBcc() { setRows(m_DetailView->cc(), !m_DetailView->bcc()); }

void CMessageViewEditor::setRows(bool cc, bool bcc)
{
    // Only a row that really changes is written to the settings, so switching Cc does not store
    // the current state of Bcc along with it.
    if (cc != m_DetailView->cc())
        WriteProfileInt32(kSettings, "ViewCc", cc ? 1 : 0);
    if (bcc != m_DetailView->bcc())
        WriteProfileInt32(kSettings, "ViewBcc", bcc ? 1 : 0);
    m_DetailView->setCc(cc);
    m_DetailView->setBcc(bcc);
    m_DetailView->rearangeControls();
    m_DetailView->setFixedHeight(m_DetailView->preferredHeight());
    updateMenu();
}

void CMessageViewEditor::changeEditorToHtmlText()
{
    // The body already has the wanted format, but the click has flipped the item's mark, so it
    // still has to be set right. The same goes for a question that is turned down.
    if (m_Editor->isFormatHtml()) {
        updateMenu();
        return;
    }
    if (PelquinMessageBox(this, QStringLiteral("IDS_ASKHTMLVIEW"), 35) != DialogResult::OK) {
        updateMenu();
        return;
    }
    const QPointer<CMessageViewEditor> self(this);
    // The rest waits for the switch to be done, because bar, menu and toolbar all ask the editor
    // for its format. The toolbar is rebuilt before updateToolbarItems(), so that the states go to
    // the buttons that are then in use.
    m_Editor->switchToHtmlText([self] {
        if (!self || self->m_Closing)
            return;
        if (self->m_ReinitializeToolbar)
            self->m_ReinitializeToolbar();
        self->m_Editor->setFocus();
        self->checkShowButtonBar();
        self->updateMenu();
        self->updateToolbarItems();
    });
}

// The counterpart of changeEditorToHtmlText(), with the same order: correct the mark if nothing is
// to be done, ask, switch, and then bring the surroundings in line from the callback.
void CMessageViewEditor::changeEditorToPlainText()
{
    if (!m_Editor->isFormatHtml()) {
        updateMenu();
        return;
    }
    if (PelquinMessageBox(this, QStringLiteral("IDS_ASKHTMLVIEW"), 35) != DialogResult::OK) {
        updateMenu();
        return;
    }
    const QPointer<CMessageViewEditor> self(this);
    m_Editor->switchToPlainText([self] {
        if (!self || self->m_Closing)
            return;
        if (self->m_ReinitializeToolbar)
            self->m_ReinitializeToolbar();
        self->m_Editor->setFocus();
        self->checkShowButtonBar();
        self->updateMenu();
        self->updateToolbarItems();
    });
}

void CMessageViewEditor::updateToolbarItems()
{
    // The toolbar belongs to the window around the composer. In a window of another kind, or with
    // a toolbar that lacks one of the buttons, that part is simply left out.
    auto* window = qobject_cast<CWindow*>(this->window());
    if (!window)
        return;
    const auto action = [window](const char* id) {
        return qobject_cast<QAction*>(window->toolbarItem(QString::fromLatin1(id), false));
    };
    CContentEditorWebView* web = m_Editor->webView();
    // The body has two undo histories, one in the web page and one in the text view. Only that of
    // the view in use is asked, just as onUndo() and onRedo() act on that one.
    if (QAction* undo = action("DLG_MESSAGEEDIT_UNDO"))
        undo->setEnabled(m_Editor->isFormatHtml() ? web->pageAction(QWebEnginePage::Undo)->isEnabled()
                                                  : m_Editor->textView()->document()->isUndoAvailable());
    if (QAction* redo = action("DLG_MESSAGEEDIT_REDO"))
        redo->setEnabled(m_Editor->isFormatHtml() ? web->pageAction(QWebEnginePage::Redo)->isEnabled()
                                                  : m_Editor->textView()->document()->isRedoAvailable());
    if (QAction* margin = action("DLG_MESSAGEEDIT_MARGIN")) {
        margin->setCheckable(true);
        margin->setChecked(m_Editor->charsPerLine() > 0);
    }
}

void CMessageViewEditor::onInsertInitials()
{
    if (m_Busy || m_Loading || !m_Session)
        return;
    QString initials, path;
    // Reads the two settings into the variables outside. It is run a second time after the dialog,
    // which may have stored new values.
    const auto read = [&] {
        m_Session->getServerProfileString("UserSignature", QString(), initials);
        m_Session->getServerProfileString("UserSignaturePath", QString(), path);
    };
    read();
    if (initials.isEmpty() && path.isEmpty()) {
        CDialogInitials dialog(*m_Session);
        if (dialog.runModal() != DialogResult::OK)
            return;
        read();
    }
    // A signature file wins over the typed initials; these are inserted only when no path is set.
    // If the dialog was confirmed with both left empty, nothing happens.
    if (path.isEmpty()) {
        if (!initials.isEmpty()) {
            m_Editor->insertString(initials);
            m_fModified = true;
        }
        return;
    }
    struct Signature
    {
        bool html = false;
        QString text;
    };
    const QPointer<CMessageViewEditor> self(this);
    m_Worker->run<Signature>(
        kPriority,
        [path](CAccount& a) {
            Signature signature;
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            auto item = std::dynamic_pointer_cast<CApiMailItem>(CreateMailItemFromFileName(api.get(), path));
            if (!item)
                return signature;
            const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
            signature.html = body->textType() == 2;
            if (signature.html)
                body->getHtmlText(signature.text);
            else
                body->getPlainText(signature.text);
            return signature;
        },
        [self](Signature signature) {
            if (!self || self->m_Closing || signature.text.isEmpty())
                return;
            // The format is asked when the file has been read, as the user may have switched it in
            // the meantime. An HTML signature goes into an HTML body as markup and into a plain
            // one as its words; a plain signature goes in as text either way.
            if (signature.html && self->m_Editor->isFormatHtml())
                self->m_Editor->insertHtml(signature.text);
            else
                self->m_Editor->insertString(signature.html ? QTextDocumentFragment::fromHtml(signature.text).toPlainText()
                                                            : signature.text);
            self->m_fModified = true;
        });
}

void CMessageViewEditor::checkShowButtonBar() { m_ButtonBar->setVisible(m_Editor->isFormatHtml()); }

void CMessageViewEditor::onMessageEditorEnableFormatingToolbar(bool enable)
{
    // Remembered as well as applied, since each change of the selection sets the buttons again
    // from this value.
    mEnabledFormatingButtons = enable;
    enableFormattingButtons(enable);
}

void CMessageViewEditor::contentEditorWebViewDidChange()
{
    m_fModified = true;
    updateToolbarItems();
}

void CMessageViewEditor::contentEditorWebViewDidChangeSelection()
{
    enableFormattingButtons(mEnabledFormatingButtons);
    // While the buttons are off, or the body is plain, there is nothing to show, and the page is
    // spared the question.
    if (!mEnabledFormatingButtons || !m_Editor->isFormatHtml())
        return;
    const QPointer<CMessageViewEditor> self(this);
    m_Editor->webView()->safePage()->runOwnScript(caretStateScript(), [self](const QVariant& result) {
        if (!self || self->m_Closing)
            return;
        const QVariantMap map = result.toMap();
        // The page gives the computed CSS family and a size in CSS pixels, while the bar shows a
        // family name and points; caretFontFromCss() stands between the two.
        const CaretFont font = caretFontFromCss(map.value(QStringLiteral("fontFamily")).toString(),
                                                map.value(QStringLiteral("fontSize")).toDouble());
        self->m_ButtonBar->showState(formattingStateFor(map), font.family, font.points);
    });
}

// The widget for a place in the focus ring; 8 is the body. Null if the widget does not exist or
// its row is hidden. Visibility is asked relative to the composer, so the answer is right even
// while the window around it has not been shown yet.
QWidget* CMessageViewEditor::keyView(int32_t tag) const
{
    QWidget* view = nullptr;
    if (tag == 8)
        view = m_Editor;
    else if (tag == DetailViewTag::Subject)
        view = m_DetailView->subjectBox();
    else
        view = m_DetailView->recipientField(tag);
    return view && view->isVisibleTo(const_cast<CMessageViewEditor*>(this)) ? view : nullptr;
}

// Moves the focus to the next usable place in the given direction, +1 or -1, starting from a tag.
// Places for which keyView() gives null are passed over, so hidden Cc and Bcc rows never catch the
// focus. False if no place is left to go to.
bool CMessageViewEditor::changeKeyView(int32_t fromTag, int direction)
{
    const int32_t tag = nextKeyViewTag(kComposerKeyViews, fromTag, direction, [this](int32_t t) { return keyView(t) != nullptr; });
    QWidget* view = tag ? keyView(tag) : nullptr;
    if (!view)
        return false;
    // Formatting makes sense in the body only, so the buttons go on when the ring reaches it and
    // off for each other place.
    onMessageEditorEnableFormatingToolbar(tag == 8);
    if (tag == 8)
        m_Editor->webView()->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else if (auto* field = qobject_cast<CEditContactView*>(view); field && field->tokenField())
        field->tokenField()->widget()->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
        view->setFocus(direction > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

std::optional<bool> CMessageViewEditor::onMessageEditorChangeKeyView()
{
    // Called when Tab leaves the body. Only Shift by itself turns the direction round; together
    // with another modifier it counts as forward.
    const int direction = QGuiApplication::keyboardModifiers() == Qt::ShiftModifier ? -1 : 1;
    return changeKeyView(8, direction);
}

// Inserts the user's mail template at the caret of the present body, where loadNewTemplate() makes
// it the whole body. A template that is plain or unreadable comes back empty and changes nothing.
void CMessageViewEditor::onInsertTemplateFile()
{
    if (!m_Editor->isFormatHtml() || m_Busy)
        return;
    QString name;
    if (CApplicationDelegate* app = GetCurrentApplication(); app && app->getAccount())
        app->getEmailTemplate(name);
    if (name.isEmpty())
        return;
    const QPointer<CMessageViewEditor> self(this);
    m_Worker->run<QString>(
        kPriority,
        [name](CAccount& a) {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            auto item = std::dynamic_pointer_cast<CApiMailItem>(CreateMailItemFromFileName(api.get(), name));
            QString html;
            if (item && item->copyBodyText()->textType() == 2)
                item->copyBodyText()->getHtmlText(html);
            return html;
        },
        [self, name](QString html) {
            if (!self || self->m_Closing || html.isEmpty())
                return;
            self->m_Editor->insertHtml(html);
            // Fills m_pTemplateInfo from the template; the next line passes that on to the address
            // rows, so the order is fixed. The callback ignores the element it is told of, leaving
            // the caret where the insertion put it.
            postInsertTextEvaluation(*self->m_pTemplateInfo, name, html, [](const QString&) { return false; });
            evaluateTemplateInfo(*self->m_pTemplateInfo, *self->m_DetailView);
            self->m_fModified = true;
        });
}

// Gives the script that the bar's command buttons run. The same text is written out in
// initializeButtonBar(), as are those for family and colour below, so a change to one has to be
// made in both places.
QString formattingCommandScript(const QString& command)
{
    return QStringLiteral("document.execCommand(%1, false, null)").arg(jsString(command));
}

QString formattingFamilyScript(const QString& family)
{
    return QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('fontName', false, %1)")
        .arg(jsString(family));
}

QString formattingSizeScript(int points) { return fontSizeScript(points); }

QString formattingColourScript(const QColor& colour)
{
    // QColor::name() gives the colour as a hash sign and six hexadecimal digits, without the alpha
    // part, which is a form that the page's foreColor command understands.
    return QStringLiteral("document.execCommand('styleWithCSS', false, true); document.execCommand('foreColor', false, %1)")
        .arg(jsString(colour.name()));
}

// Opens the local caret script to callers outside, as formattingSizeScript() does for the size, so
// they run exactly what the composer runs.
QString formattingCaretScript() { return caretStateScript(); }
