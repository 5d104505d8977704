#include "Client/WebViews/MessageViewEditor.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/ContentImageHost.h"
#include "Client/ClientContentViews/URLSchemes.h"
#include "Client/ClientEditorViews/ComposerAttachments.h"
#include "Client/ClientEditorViews/ComposerHeaderSteps.h"
#include "Client/ClientEditorViews/ComposerKeys.h"
#include "Client/ClientEditorViews/ComposerOpening.h"
#include "Client/ClientEditorViews/ComposerPictures.h"
#include "Client/ClientEditorViews/ComposerSend.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/MainWindow/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Client/TemplateInfo.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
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
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageConversion.h"
#include "QVAPI/items/ReplySubjects.h"
#include "QVAPI/items/SendOptions.h"

#include <QFileDialog>
#include <QTextDocumentFragment>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QShortcut>
#include <QToolButton>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QTextDocument>
#include <QVBoxLayout>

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

// Why a send went wrong, in the user's words.
QString sendFailure(int32_t result)
{
    switch (result) {
    case MAILSEND_NOTHING: return text("IDS_COMPOSER_NO_RECIPIENT");
    default: return text("IDS_COMPOSER_SEND_FAILED");
    }
}

}  // namespace

ComposerSeams& ComposerSeams::installed()
{
    static ComposerSeams seams;
    return seams;
}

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
    void contentEditorWebViewDidChange() override { m_Composer.contentEditorWebViewDidChange(); }
    void contentEditorWebViewDidChangeSelection() override { m_Composer.contentEditorWebViewDidChangeSelection(); }
    std::optional<bool> onMessageEditorChangeKeyView() override { return m_Composer.onMessageEditorChangeKeyView(); }
    void onMessageEditorEnableFormatingToolbar(bool enable) override { m_Composer.onMessageEditorEnableFormatingToolbar(enable); }
    void onMessageEditorHtmlComplete() override { m_Composer.onMessageEditorHtmlComplete(); }

private:
    CMessageViewEditor& m_Composer;
};

// What the worker read of the edited message.
struct CMessageViewEditor::Loaded
{
    std::shared_ptr<CApiArchive> archive;
    std::shared_ptr<CApiMailItem> item;
    int32_t textType = 1;
    QString html, plain;
    QString headerHtml, headerPlain;
    QString subject;
    QString error;
};

// Everything the worker needs to send or save, taken from the windows first.
struct CMessageViewEditor::Outgoing
{
    std::shared_ptr<CApiMailItem> item;
    std::shared_ptr<CApiAddresses> to, cc, bcc;
    QString subject;
    ComposerBodyText body;
    int32_t typeCode = 0;
    uint32_t sendFlags = 0;
    bool reply = false;
    bool forward = false;
};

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
    m_DetailView->setFixedHeight(m_DetailView->preferredHeight());
    layout->addWidget(m_DetailView);

    m_SplitView = new QSplitter(Qt::Vertical, this);
    m_Editor = new CContentDisplayText(m_SplitView, true);
    m_Editor->setObjectName(QStringLiteral("composerBody"));
    m_Editor->setMessageEditDelegate(m_BodyActions.get());
    m_SplitView->addWidget(m_Editor);
    m_AttachmentList = CBaseTableView::create<CAttachmentListView>(m_SplitView);
    m_AttachmentList->setObjectName(QStringLiteral("composerAttachments"));
    m_AttachmentList->setMessageEditDelegate(m_BodyActions.get());
    m_SplitView->addWidget(m_AttachmentList->scrollView());
    m_AttachmentList->scrollView()->hide();
    layout->addWidget(m_SplitView, 1);

    auto* statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    m_Status = new QLabel(statusRow);
    m_Status->setObjectName(QStringLiteral("composerStatus"));
    m_Status->setTextFormat(Qt::PlainText);
    m_Progress = new QProgressBar(statusRow);
    m_Progress->setObjectName(QStringLiteral("composerProgress"));
    m_Progress->setRange(0, 0);
    m_Progress->setMaximumWidth(200);
    m_Progress->hide();
    statusLayout->addWidget(m_Status, 1);
    statusLayout->addWidget(m_Progress);
    layout->addWidget(statusRow);

    const QPointer<CMessageViewEditor> self(this);
    auto* send = new QShortcut(QKeySequence(Qt::Key_F10), this);
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, [this] { sendMessage(); });
    auto* insertTemplate = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
    insertTemplate->setContext(Qt::WidgetWithChildrenShortcut);
    connect(insertTemplate, &QShortcut::activated, this, [this] { onInsertTemplateFile(); });
}

CMessageViewEditor::~CMessageViewEditor()
{
    // The pages answer their pending scripts while the children go; those answers find nothing to do.
    m_Closing = true;
    // The children outlive the members: they must not report to the composer any more.
    m_Editor->setMessageEditDelegate(nullptr);
    m_AttachmentList->setMessageEditDelegate(nullptr);
    m_DetailView->setMessageEditDelegate(nullptr);
    // The body goes while the composer is whole, so that its pages' last answers meet live members.
    delete m_Editor;
}

// ---- starting ------------------------------------------------------------------------------------------

void CMessageViewEditor::resetEditorStates()
{
    m_fModified = false;
    m_ShouldAddHeaderOnReplyOrForward = false;
    m_fIsReply = false;
    m_fIsForward = false;
    m_fIsNewMessage = false;
}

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
        if (body.isEmpty())
            GetHtmlNewBodyText(body, QString());
        self->m_Loading = true;
        self->m_Editor->loadHtmlText(body, [self, body, fileName] {
            if (!self || self->m_Closing)
                return;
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
            Q_EMIT self->contentReady();
        });
    };
    if (name.isEmpty() || !m_Worker->run<QString>(
                              kPriority,
                              [name](CAccount& a) {
                                  const std::shared_ptr<CApiAccount> api = a.getApiAccount();
                                  auto item = std::dynamic_pointer_cast<CApiMailItem>(
                                      CreateMailItemFromFileName(api.get(), name));
                                  QString html;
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
    m_EditType = ComposerEditType::Forward;
    m_fIsNewMessage = false;
    m_fIsForward = true;
    m_OrigSendRec = record;
    m_strOrigArchive = path;
    QString subject;
    TSendRec copy = record;
    GetSRSubjectUnicode(&copy, subject);
    m_DetailView->setSubject(composerSubjectFor(ComposerEditType::Forward, subject));
}

void CMessageViewEditor::startEditorForwardVoice(const TSendRec& record, const QString& path)
{
    startEditorForwardFax(record, path);
}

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

void CMessageViewEditor::startFromArchive(int32_t editType, const TSendRec& record, uint32_t type, const QString& path,
                                          bool replyAll)
{
    m_EditType = editType;
    resetEditorStates();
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
    const bool addHeader = m_ShouldAddHeaderOnReplyOrForward;
    const QPointer<CMessageViewEditor> self(this);
    const bool started = m_Worker->run<std::shared_ptr<Loaded>>(
        kPriority,
        [path, recordNo, type, addHeader](CAccount& a) {
            auto loaded = std::make_shared<Loaded>();
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            loaded->archive = api ? api->copyArchiveFromID(path) : nullptr;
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

void CMessageViewEditor::initializeContent(const Loaded& loaded)
{
    m_CurrentArchive = loaded.archive;
    m_CurrentMessage = loaded.item;
    m_DetailView->initializeContentForMailItem(m_CurrentMessage.get(), m_EditType);
    const QPointer<CMessageViewEditor> self(this);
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
        Q_EMIT self->contentReady();
    };
    if (loaded.textType == 1) {
        m_Editor->loadPlainText(composerPlainBody(m_EditType, m_ShouldAddHeaderOnReplyOrForward, loaded.headerPlain, loaded.plain));
        ready();
        return;
    }
    const bool header = m_ShouldAddHeaderOnReplyOrForward && m_EditType >= ComposerEditType::Reply;
    const int32_t editType = m_EditType;
    const QString headerHtml = loaded.headerHtml;
    m_Editor->loadHtmlText(loaded.html, [self, header, editType, headerHtml, ready] {
        if (!self || self->m_Closing)
            return;
        if (!header)
            return ready();
        const auto afterHeader = [self, ready] {
            if (!self || self->m_Closing)
                return;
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
    m_AttachmentList->setAttachments(list, CAttachmentListView::FillWithoutInline);
    m_lOrigAttachCount = int32_t(m_AttachmentList->count());
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
}

void CMessageViewEditor::onMessageEditorHtmlComplete()
{
    if (m_strPostHtml.isEmpty())
        return;
    const QString html = std::exchange(m_strPostHtml, QString());
    m_Editor->insertHtml(html);
}

void CMessageViewEditor::setExternalMessageParameter(const QString& address, const QString& subject, int32_t type)
{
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
    return box ? box->currentText() : QString();
}

bool CMessageViewEditor::isFormatHtml() const { return m_Editor->isFormatHtml(); }

int32_t CMessageViewEditor::messageTypeCode() const
{
    return m_WindowType >= 0 ? m_WindowType : m_DetailView->getSelectedMessageType();
}

void CMessageViewEditor::changeEditorForType(int32_t code)
{
    m_WindowType = code;
    const bool plain = code == 2 || code == 4;
    const QPointer<CMessageViewEditor> self(this);
    const auto switched = [self] {
        if (self && !self->m_Closing)
            self->checkShowButtonBar();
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
    m_ReinitializeToolbar = std::move(reinitializeToolbar);
}

void CMessageViewEditor::addAttachmentFiles(const QStringList& files)
{
    if (!m_CurrentMessage || files.isEmpty())
        return;
    const AttachmentDrop drop = planAttachmentDrop(int(m_AttachmentList->count()), files, m_Editor->isFormatHtml(), this);
    if (!drop.accepted)
        return;
    if (drop.inlinePicture)
        m_Editor->insertImage(*drop.inlinePicture);
    const CApiAttachmentsPtr attachments = m_CurrentMessage->copyAttachments();
    for (const QString& file : drop.attachments)
        if (CApiAttachmentPtr a = attachments->newAddWithPath(file, QString()))
            m_AttachmentList->addItem(a);
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
    m_fModified = true;
}

bool CMessageViewEditor::onAttachmentsDrop(const QStringList& files)
{
    addAttachmentFiles(files);
    return true;
}

void CMessageViewEditor::onAttachmentsDelete(const CMessageEditActions::Attachments& attachments)
{
    if (!m_CurrentMessage)
        return;
    const CApiAttachmentsPtr list = m_CurrentMessage->copyAttachments();
    for (const auto& a : attachments)
        list->remove(a);
    m_AttachmentList->deleteAttachments(attachments);
    m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0);
}

void CMessageViewEditor::onAttachmentsAdd()
{
    const QPointer<CMessageViewEditor> self(this);
    if (const auto& dialog = ComposerSeams::installed().attachmentsDialog) {
        if (!m_CurrentMessage)
            return;
        CMessageEditActions::Attachments shown;
        m_AttachmentList->getAttachments(shown);
        auto current = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(),
                                                         m_CurrentMessage->copyAttachments()->account());
        current->addAttachmentsFromArray(shown);
        dialog(this, current, [self, shown](const CApiAttachmentsPtr& edited) {
            if (!self || self->m_Closing || !self->m_CurrentMessage || !edited)
                return;
            // The rows stand for the message's attachments but its inline pictures, which stay.
            const CApiAttachmentsPtr own = self->m_CurrentMessage->copyAttachments();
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

void CMessageViewEditor::toggleEditMargin() {}
void CMessageViewEditor::onUndo() { m_Editor->webView()->triggerPageAction(QWebEnginePage::Undo); }
void CMessageViewEditor::onRedo() { m_Editor->webView()->triggerPageAction(QWebEnginePage::Redo); }

// ---- sending and saving ----------------------------------------------------------------------------------

void CMessageViewEditor::setBusy(bool busy, const QString& what)
{
    m_Busy = busy;
    m_Progress->setVisible(busy);
    m_Status->setStyleSheet(QString());
    m_Status->setText(what);
    m_DetailView->setEnabled(!busy);
    m_Editor->setEnabled(!busy);
}

void CMessageViewEditor::finishWith(bool ok, const QString& reason)
{
    setBusy(false, QString());
    if (!ok) {
        m_Status->setStyleSheet(QStringLiteral("color: #b00000"));
        m_Status->setText(reason);
    }
    Q_EMIT workEnded(ok, reason);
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
        ask.checkAttachments(!none
                             && (int32_t(m_AttachmentList->count()) != m_lOrigAttachCount || m_AttachmentList->isModified()));
        QString own;
        if (const std::shared_ptr<CApiAccount> api = m_Session->getApiAccount(); api && api->user())
            api->user()->getMailAddress(own);
        ask.setStrUserAddress(own);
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
        if (to->getCount() == 1)
            if (const CApiAddressElement first = to->copyItemAtIndex(0); first.address)
                first.address->getEMail(only);
        if (!sender.isEmpty() && sender.compare(only, Qt::CaseInsensitive) == 0) {
            bool never = false;
            const int answer = PelquinCheckMessageBox(this, QStringLiteral("IDS_FORWARD_SAME_RECIPIENT"),
                                                      QStringLiteral("IDS_DONOT_DISPLAY_MSG_AGAIN"), 0x1023, &never);
            if (never)
                WriteProfileInt32(kSettings, "QueryForward", 0);
            if (answer != DialogResult::OK)
                return false;
        }
    }
    // A mail without subject is asked about; a fax or SMS among automatic recipients needs none.
    const int32_t type = messageTypeCode();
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
    takeBodyAndRun(Work::Draft, QString(), 0);
    return false;
}

bool CMessageViewEditor::onClose()
{
    if (m_Busy)
        return false;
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
    takeBodyAndRun(Work::DraftAndClose, QString(), 0);
    return false;
}

void CMessageViewEditor::takeBodyAndRun(Work work, QString senderLine, uint32_t sendFlags)
{
    auto out = std::make_shared<Outgoing>();
    out->item = m_CurrentMessage;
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

    const QPointer<CMessageViewEditor> self(this);
    const bool html = m_Editor->isFormatHtml();
    const int32_t type = out->typeCode;
    if (html && (work != Work::Send || type == 0 || type == 1)) {
        m_Editor->getHtmlText([self, out, work, senderLine](const QString& markup) {
            if (!self || self->m_Closing)
                return;
            QTextDocument document;
            document.setHtml(markup);
            out->body = composerBodyForSend(work == Work::Send ? out->typeCode : 1, true, markup, document.toPlainText(),
                                            senderLine);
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

// Puts the body into the item: an HTML body loses its emoticon pictures to their text and carries its
// other pictures as attachments named by content id. False when a picture could not be attached.
bool putBody(CApiMailItem& item, const std::shared_ptr<CApiAccount>& api, const ComposerBodyText& text)
{
    const std::shared_ptr<CApiFormattedText> body = item.copyBodyText();
    body->setPlainText(text.plain);
    if (text.textType != 2) {
        body->setHtmlText(QString());
        body->setTextType(1);
        return true;
    }
    QString html = ReplaceEmoticonImages(text.html, [](const QString& source) { return GetEmoticonText(source); });
    const CApiAttachmentsPtr attachments = item.copyAttachments();
    attachments->newExecCommand(2);
    CContentImageHost host(api, attachments, {});
    if (!CollectHtmlPictures(html, host))
        return false;
    body->setHtmlText(html);
    body->setTextType(2);
    return true;
}

struct WorkResult
{
    bool ok = false;
    QString reason;
};

}  // namespace

void CMessageViewEditor::runOutgoing(Work work, std::shared_ptr<Outgoing> out)
{
    const QPointer<CMessageViewEditor> self(this);
    const ApiArchiveType drafts = draftArchiveType();
    const bool started = m_Worker->run<WorkResult>(
        kPriority,
        [out, work, drafts](CAccount& a) -> WorkResult {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            CApiMailItem& item = *out->item;
            if (!putBody(item, api, out->body))
                return {false, text("IDS_COMPOSER_PICTURE_FAILED")};
            item.setSubject(out->subject);
            applyRecipientLists(item, out->to, out->cc, out->bcc);
            if (work == Work::Send) {
                const int32_t result = out->forward ? item.sendForward(uint32_t(out->typeCode), out->sendFlags)
                                       : out->reply ? item.sendReply(uint32_t(out->typeCode), out->sendFlags)
                                                    : item.send(uint32_t(out->typeCode), out->sendFlags);
                return {result == MAILSEND_DONE, sendFailure(result)};
            }
            const std::shared_ptr<CApiArchive> archive = api ? api->copySpecialArchive(drafts) : nullptr;
            if (!archive)
                return {false, text("IDS_DOESNOTEXIST")};
            // The draft remembers what it answers; the original is marked only when it is sent.
            if (const std::shared_ptr<CApiMessageOptions> options = item.copyOptions())
                options->setExtensionFlags(4 | (out->reply ? 2 : 0) | (out->forward ? 1 : 0));
            const int32_t result = item.save(archive.get(), uint32_t(out->typeCode));
            return {result == 0, text("IDS_NOTSUFFICIENT_RIGHTS")};
        },
        [self, work](WorkResult result) {
            if (!self || self->m_Closing)
                return;
            if (result.ok) {
                self->m_fModified = false;
                self->m_AttachmentList->setIsModified(false);
            }
            // A saved draft keeps the window open unless it was saved on closing.
            if (result.ok && work == Work::Draft) {
                const auto finished = std::exchange(self->m_Finished, nullptr);
                self->finishWith(true, QString());
                self->m_Finished = finished;
                return;
            }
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
    composer->setFinished([document] { document->finalizeDocument(); });
    *composerOut = composer;
    return document;
}

}  // namespace

void InstallMessageComposer(std::function<CAccount*()> session)
{
    composerSession() = std::move(session);
    ComposerSeams& seams = ComposerSeams::installed();
    if (!seams.insertTextModule)
        seams.insertTextModule = [](QWidget*, bool html, std::function<void(const QString&)> done) {
            CAccount* account = composerSession() ? composerSession()() : nullptr;
            if (!account)
                return;
            RunTextModuleDialogForComposer(*account, [html, done](const QString& text, int32_t type) {
                constexpr int32_t kHtmlModule = 2;
                if (html == (type == kHtmlModule))
                    done(text);
                else if (html)
                    done(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
                else
                    done(QTextDocumentFragment::fromHtml(text).toPlainText());
            });
        };
    CSafeWebPage::defaultLinkHandler() = [](const LinkAction& action) {
        if (action.kind == LinkAction::Message)
            OpenComposerForLink(action.messageType, action.target);
    };
    MainViewWindows& windows = MainViewWindows::installed();
    windows.startEditor = [](const TSendRec& record, uint32_t type, const QString& path) {
        CMessageViewEditor* composer = nullptr;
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
    windows.startEditorNew = [](int32_t type, const QString& to) {
        CMessageViewEditor* composer = nullptr;
        if (CDocumentEditor* doc = newComposerWindow(&composer))
            doc->startEditorNew(to, type == 0 ? -1 : type);
    };
    windows.startMessageEx = [](const NewMessageStart& start) {
        CMessageViewEditor* composer = nullptr;
        CDocumentEditor* doc = newComposerWindow(&composer);
        if (!doc)
            return;
        QString html = start.html;
        if (start.flags & 0x100)
            html += start.screenshotHtml;
        composer->setStrPostHtml(html);
        doc->startEditorNew();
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

// The formatting bar's buttons: object name, theme icon, the editor command, whether it toggles.
struct FormatButton
{
    const char* name;
    const char* icon;
    const char* command;
    bool toggles;
};
constexpr FormatButton kFormatButtons[] = {
    {"bold", "format-text-bold", "Bold", true},
    {"italic", "format-text-italic", "Italic", true},
    {"underline", "format-text-underline", "Underline", true},
    {"strikeThrough", "format-text-strikethrough", "StrikeThrough", true},
    {"alignLeft", "format-justify-left", "JustifyLeft", true},
    {"alignCenter", "format-justify-center", "JustifyCenter", true},
    {"alignRight", "format-justify-right", "JustifyRight", true},
    {"alignJustify", "format-justify-fill", "JustifyFull", true},
    {"orderedList", "format-list-ordered", "InsertOrderedList", true},
    {"unorderedList", "format-list-unordered", "InsertUnorderedList", true},
    {"outdent", "format-indent-less", "Outdent", false},
    {"indent", "format-indent-more", "Indent", false},
};

}  // namespace

void CMessageViewEditor::initializeButtonBar()
{
    m_ButtonBar = new QWidget(this);
    m_ButtonBar->setObjectName(QStringLiteral("formattingBar"));
    m_ButtonBar->setFixedHeight(30);
    auto* row = new QHBoxLayout(m_ButtonBar);
    row->setContentsMargins(10, 4, 10, 2);
    row->setSpacing(2);
    for (const FormatButton& b : kFormatButtons) {
        auto* button = new QToolButton(m_ButtonBar);
        button->setObjectName(QString::fromLatin1(b.name));
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(b.icon));
        button->setIcon(icon);
        // Without an icon theme the button shows its command's first letters instead of nothing.
        if (icon.isNull())
            button->setText(QString::fromLatin1(b.command).left(2));
        button->setToolTip(QString::fromLatin1(b.command));
        button->setCheckable(b.toggles);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        const QString command = QString::fromLatin1(b.command);
        connect(button, &QToolButton::clicked, this, [this, command] {
            m_Editor->webView()->safePage()->runOwnScript(
                QStringLiteral("document.execCommand('%1', false, null)").arg(command),
                [this](const QVariant&) {
                    if (!m_Closing)
                        contentEditorWebViewDidChangeSelection();
                });
            m_fModified = true;
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    enableFormattingButtons(false);
}

void CMessageViewEditor::enableFormattingButtons(bool enable)
{
    for (QToolButton* button : m_ButtonBar->findChildren<QToolButton*>())
        button->setEnabled(enable);
}

void CMessageViewEditor::checkShowButtonBar() { m_ButtonBar->setVisible(m_Editor->isFormatHtml()); }

void CMessageViewEditor::onMessageEditorEnableFormatingToolbar(bool enable)
{
    mEnabledFormatingButtons = enable;
    enableFormattingButtons(enable);
}

void CMessageViewEditor::contentEditorWebViewDidChange() { m_fModified = true; }

void CMessageViewEditor::contentEditorWebViewDidChangeSelection()
{
    enableFormattingButtons(mEnabledFormatingButtons);
    if (!mEnabledFormatingButtons || !m_Editor->isFormatHtml())
        return;
    QString query = QStringLiteral("(() => { const s = {}; for (const c of ");
    query += QString::fromUtf8(QJsonDocument::fromVariant(QVariant(formattingQueryCommands())).toJson(QJsonDocument::Compact));
    query += QStringLiteral(") s[c] = document.queryCommandState(c); return s; })()");
    const QPointer<CMessageViewEditor> self(this);
    m_Editor->webView()->safePage()->runOwnScript(query, [self](const QVariant& result) {
        if (!self || self->m_Closing)
            return;
        const ComposerFormattingState state = formattingStateFor(result.toMap());
        const std::pair<const char*, bool> on[] = {
            {"bold", state.bold},           {"italic", state.italic},           {"underline", state.underline},
            {"strikeThrough", state.strikeThrough}, {"alignLeft", state.alignLeft}, {"alignCenter", state.alignCenter},
            {"alignRight", state.alignRight}, {"alignJustify", state.alignJustify}, {"orderedList", state.orderedList},
            {"unorderedList", state.unorderedList},
        };
        for (const auto& [name, checked] : on)
            if (auto* button = self->m_ButtonBar->findChild<QToolButton*>(QString::fromLatin1(name)))
                button->setChecked(checked);
    });
}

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

bool CMessageViewEditor::changeKeyView(int32_t fromTag, int direction)
{
    const int32_t tag = nextKeyViewTag(kComposerKeyViews, fromTag, direction, [this](int32_t t) { return keyView(t) != nullptr; });
    QWidget* view = tag ? keyView(tag) : nullptr;
    if (!view)
        return false;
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
    const int direction = QGuiApplication::keyboardModifiers() == Qt::ShiftModifier ? -1 : 1;
    return changeKeyView(8, direction);
}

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
            postInsertTextEvaluation(*self->m_pTemplateInfo, name, html, [](const QString&) { return false; });
            evaluateTemplateInfo(*self->m_pTemplateInfo, *self->m_DetailView);
            self->m_fModified = true;
        });
}
