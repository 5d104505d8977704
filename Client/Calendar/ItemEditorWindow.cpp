/*
 * Joins an item's form to a document window and controls how that window closes. Toolbar commands,
 * F10 and the close button reach the document, which passes them to the view; the view answers
 * through a callback, at once or after a save has ended. An answer that allows closing leads to
 * closeNow, whose m_closing flag keeps the question from being asked twice. The closing callbacks
 * hold the document through a QPointer, since it may be gone when the answer comes.
 */
#include "Client/Calendar/ItemEditorWindow.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/EditorBodyPane.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/CustomControls/ContactTokenField.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiMailItem.h"

#include <QAction>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPriority = 2;
constexpr char kFrameName[] = "NewDocumentWindowEditor";

}  // namespace

// ---- the editor ----------------------------------------------------------------------------------------

CItemEditorView::CItemEditorView(CAccount& account, CSessionWorker* worker, QWidget* parent)
    : QWidget(parent), m_account(account), m_worker(worker)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_ButtonBar = new CComposerFormattingBar(this);
    layout->addWidget(m_ButtonBar);
    mTabView = new QTabWidget(this);
    layout->addWidget(mTabView);
}

CItemEditorView::~CItemEditorView()
{
    // The pane outlives the members during the children's deletion.
    if (m_BodyPane)
        m_BodyPane->onModified = nullptr;
}

// Must run before body(), attachmentList() and modified(), which use m_BodyPane untested. The
// stretch of 1 gives the body pane the spare height, while the form keeps its own.
void CItemEditorView::addFormPage(QWidget* page, QWidget* form, const QString& listName, const QString& titleKey)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_BodyPane = new CEditorBodyPane(listName, page);
    layout->addWidget(form);
    layout->addWidget(m_BodyPane, 1);
    mTabView->addTab(page, StringCustom::newWithResourceKey(titleKey));
    m_BodyPane->onModified = [this] { m_fModified = true; };
}

IAppointmentBody* CItemEditorView::body() const { return m_BodyPane->body(); }

CAttachmentListView* CItemEditorView::attachmentList() const { return m_BodyPane->attachmentList(); }

// The attachment list keeps a flag of its own, so both have to be clear before the editor counts
// as unchanged.
bool CItemEditorView::modified() const { return m_fModified || attachmentList()->isModified(); }

int CItemEditorView::messageBox(const char* key, quint32 flags)
{
    return PelquinMessageBox(window(), QString::fromLatin1(key), flags);
}

// Disabling the window stops input while work is running, and the flag makes onClose refuse until
// it has ended.
void CItemEditorView::setBusy(bool on)
{
    m_busy = on;
    if (QWidget* w = window())
        w->setEnabled(!on);
}

void CItemEditorView::onClose(std::function<void(bool)> done)
{
    // A busy editor refuses to close and an unchanged one agrees, both without a question.
    // Otherwise OK hands the decision to the save, No closes without saving, and any other answer
    // keeps the window open.
    if (m_busy) {
        done(false);
        return;
    }
    if (!modified()) {
        done(true);
        return;
    }
    const int answer = messageBox("IDS_CHANGESSAVE", 78);
    if (answer == DialogResult::OK)
        saveBeforeClose(std::move(done));
    else
        done(answer == DialogResult::No);  // unanswered (the program ends): the end saves it unasked
}

// ---- the window ----------------------------------------------------------------------------------------

CDocumentItemEditor::CDocumentItemEditor(CAccount& account, const char* toolbarLabel, BodyItems bodyItems)
    : m_account(account), m_toolbarLabel(QString::fromLatin1(toolbarLabel)), m_bodyItems(std::move(bodyItems))
{
    m_worker = new CSessionWorker(this);
    m_worker->setSession(&account);
}

CDocumentItemEditor::~CDocumentItemEditor() = default;

CSessionWorker* CDocumentItemEditor::worker() const { return m_worker; }

void CDocumentItemEditor::openFolder(const QString& path, SpecialArchive fallback,
                                     std::function<void(std::shared_ptr<CApiArchive>)> open)
{
    // The work runs on the worker, so its lambda takes copies and uses the account passed to it.
    // open receives null through the second callback and also when the run is not started, so
    // callers must be ready for a null folder.
    const bool started = m_worker->runAwaited<std::shared_ptr<CApiArchive>>(
        kPriority,
        [path, fallback](CAccount& a) {
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            // An empty path, a missing account interface or a folder not found all lead to the
            // fallback archive.
            std::shared_ptr<CApiArchive> folder = !path.isEmpty() && api ? api->copyArchiveFromID(path) : nullptr;
            return folder ? folder : a.copySpecialArchive(fallback);
        },
        open, [open] { open(nullptr); });
    if (!started)
        open(nullptr);
}

void CDocumentItemEditor::installEditor(QWidget* editor, IItemEditorView* view)
{
    m_view = view;
    auto* layout = new QVBoxLayout(window()->contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // F10 saves (or sends a request) and closes, wherever the focus is in the window.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window());
    f10->setContext(Qt::WindowShortcut);
    // With the editor as context, the connection ends when the editor is deleted, even if the
    // shortcut still exists.
    QObject::connect(f10, &QShortcut::activated, editor, [this] { onF10Action(); });
    // Escape in the recipient field closes the window, as in every other field.
    if (IContactTokenField* to = view->recipientField())
        to->setCloseEventOnEscape(true);
}

void CDocumentItemEditor::initializeToolbar()
{
    // Exchanging the toolbar can change the size of the window, so a visible one gets its old
    // frame back at the end.
    const QRect frame = window()->geometry();
    window()->setToolbar(nullptr);
    InitializeToolbarItemsFromTable(window(), m_toolbarLabel, this);
    window()->setToolbar(NewDialogToolbar(m_toolbarLabel, this));
    toolbarBuilt();
    // Looks up its actions in the window, so it has to follow the building of the toolbar.
    updateBodyItems();
    if (window()->isVisible())
        window()->setGeometry(frame);
}

QAction* CDocumentItemEditor::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

void CDocumentItemEditor::finishOpening(bool isNew, const char* newTitleKey, const char* titleKey)
{
    window()->setFrameAutosaveName(QString::fromLatin1(kFrameName));
    QString title = DialogKit::text(isNew ? newTitleKey : titleKey);
    // An empty text leaves out the dash, so that the title does not begin with one.
    if (!title.isEmpty())
        title += QStringLiteral(" - ");
    window()->setTitle(title + QStringLiteral("qorvel® Client"));
    // Runs before show(), so the window appears with its toolbar complete and initializeToolbar
    // has no frame to restore.
    initializeToolbar();
    window()->show();
    window()->raise();
    window()->activateWindow();
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->documents().addDocument(this);
}

bool CDocumentItemEditor::bodyIsPlainText() const
{
    // True only if view and pane exist, so callers may use the body without testing for them
    // again.
    return m_view && m_view->bodyPane() && !m_view->bodyPane()->body()->isFormatHtml();
}

void CDocumentItemEditor::updateBodyItems()
{
    if (!window())
        return;
    const auto item = [this](const QString& id) {
        // An empty identifier means that this editor has no such button; the null result makes the
        // code below skip it.
        return id.isEmpty() ? nullptr : qobject_cast<QAction*>(window()->toolbarItem(id, false));
    };
    const bool bodyShown = m_view && m_view->bodyShown();
    if (QAction* modules = item(m_bodyItems.textModules))
        modules->setEnabled(bodyShown && bool(CEditorBodyPane::textModuleDialog()));
    if (QAction* attachments = item(m_bodyItems.attachments))
        attachments->setEnabled(bodyShown);
    if (QAction* margin = item(m_bodyItems.margin)) {
        margin->setCheckable(true);
        margin->setChecked(bodyIsPlainText() && m_view->bodyPane()->body()->hasMargin());
        margin->setEnabled(bodyIsPlainText());
    }
}

void CDocumentItemEditor::closeNow()
{
    // Set first, so that a windowShouldClose call during the closing agrees at once instead of
    // asking the user again.
    m_closing = true;
    finalizeDocument();
}

std::function<void(bool)> CDocumentItemEditor::closeOnSuccess()
{
    const QPointer<CDocumentItemEditor> self(this);
    return [self](bool close) {
        // The callback may come after the document is gone or has lost its window; it then does
        // nothing.
        if (self && close && self->window())
            self->closeNow();
    };
}

bool CDocumentItemEditor::windowShouldClose()
{
    if (m_closing || !m_view)
        return true;
    // windowShouldClose must answer at once, but the view may answer later. The shared struct
    // lives as long as the callback and tells the two cases apart: an answer during onClose
    // becomes the return value, while a later one finds returned set and closes through closeNow.
    struct Answer
    {
        bool given = false, close = false, returned = false;
    };
    auto answer = std::make_shared<Answer>();
    const QPointer<CDocumentItemEditor> self(this);
    m_view->onClose([answer, self](bool close) {
        if (!answer->returned) {
            answer->given = true;
            answer->close = close;
        } else if (close && self) {
            // A save that ended later closes the window itself.
            self->closeNow();
        }
    });
    answer->returned = true;
    // Without an answer so far the window stays open: a save still under way returns false here
    // and closes the window when it succeeds.
    return answer->given && answer->close;
}

void CDocumentItemEditor::closeAtEnd(bool ask, std::function<void(bool)> done)
{
    if (m_closing || !m_view) {
        CDocument::closeAtEnd(ask, std::move(done));
        return;
    }
    const QPointer<CDocumentItemEditor> self(this);
    // done is captured by value, so it can still be called when closeNow has ended the document or
    // the document is already gone.
    auto answer = [self, done = std::move(done)](bool close) {
        if (close && self)
            self->closeNow();
        done(close);
    };
    if (ask)
        m_view->onClose(std::move(answer));
    else if (m_view->busy() || !m_view->modified())
        answer(!m_view->busy());
    else
        m_view->saveUnasked(std::move(answer));
}

void CDocumentItemEditor::onMessageEditorSend()
{
    if (m_view)
        m_view->sendMessage(closeOnSuccess());
}

void CDocumentItemEditor::onMessageEditorSave()
{
    if (m_view)
        m_view->onFileSave(closeOnSuccess());
}

void CDocumentItemEditor::onMessageEditorCancel()
{
    // Takes the same path as the close button, so unsaved changes bring up the same question.
    if (m_view)
        m_view->onClose(closeOnSuccess());
}

void CDocumentItemEditor::onF10Action()
{
    if (m_view && m_view->sendsOnF10())
        onMessageEditorSend();
    else
        onMessageEditorSave();
}

void CDocumentItemEditor::doPrint()
{
    const std::shared_ptr<CApiMailItem> item = m_view ? m_view->editedItem() : nullptr;
    if (!item)
        return;
    // Prints only if the program has installed a print function and the item has a record;
    // otherwise the command does nothing.
    if (const auto& print = MainViewWindows::installed().printJob; print && item->sendRec())
        print(this, *item->sendRec(), item->archivePath(), item->recordNo());
}

void CDocumentItemEditor::onButtonTextModules()
{
    // The test for a busy view is needed here because updateBodyItems does not take it into
    // account when it enables the buttons.
    if (m_view && !m_view->busy() && m_view->bodyShown())
        m_view->bodyPane()->openTextModules();
}

void CDocumentItemEditor::onButtonAttachment()
{
    if (m_view && !m_view->busy() && m_view->bodyShown())
        m_view->bodyPane()->chooseAttachments();
}

void CDocumentItemEditor::onButtonMargin()
{
    if (!m_view || !bodyIsPlainText())
        return;
    m_view->bodyPane()->body()->toggleEditMargin();
    // Sets the check mark from the body's actual state, whatever the click itself did to the
    // button.
    updateBodyItems();
}
