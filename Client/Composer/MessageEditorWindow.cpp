/*
 * Puts a composer into a document window and passes toolbar clicks on to it. Each successful
 * opening keeps one order: initializeEditorView builds the window and adds the composer's widget,
 * the composer loads its content, and finishOpening sets the title, makes sure there is a toolbar
 * and shows the window. The message-type pop-up is built anew with every toolbar, so its selection
 * has to be carried across a rebuild. Send and save close the document only when the composer
 * reports success.
 */
#include "Client/Composer/MessageEditorWindow.h"

#include "Client/Application.h"
#include "Client/ApplicationDocuments.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAction>
#include <QComboBox>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Items are registered and looked up under these strings. The composer body finds undo, redo and
// margin by the same literals, so a changed name has to change there too.
const QString kSend = QStringLiteral("DLG_MESSAGEEDIT_SEND");
const QString kSave = QStringLiteral("DLG_MESSAGEEDIT_SAVE");
const QString kType = QStringLiteral("DLG_MESSAGEEDIT_MSGTYPE");
const QString kMargin = QStringLiteral("DLG_MESSAGEEDIT_MARGIN");
const QString kUndo = QStringLiteral("DLG_MESSAGEEDIT_UNDO");
const QString kRedo = QStringLiteral("DLG_MESSAGEEDIT_REDO");
const QString kAttach = QStringLiteral("DLG_MESSAGEEDIT_ATTACH");
const QString kTextModule = QStringLiteral("DLG_MESSAGEEDIT_TEXTMODULE");

// The type pop-up's items: text key, tag, sheet picture; a null key is a separator.
struct TypeItem
{
    const char* key;
    int tag;
    uint32_t image;
};
// The automatic entry has to stay first, because initializeToolbar selects index 0. Tag 6 (code
// 102) has no entry, so an opening with type 102 leaves the first item selected.
constexpr TypeItem kTypeItems[] = {
    {"IDS_AUTOMATIC", 1, 71},   {nullptr, 0, 0},         {"IDS_DOCTYPE_EMAIL", 2, 72}, {"IDS_DOCTYPE_DIROV", 4, 74},
    {"IDS_DOCTYPE_SMS", 5, 75}, {nullptr, 0, 0},         {"IDS_DOCTYPE_FAX_SERVER", 3, 73},
};

}  // namespace

// Tag 0, which QVariant::toInt gives for an item without data, falls into the default and so reads
// as automatic.
int32_t MessageTypeCodeOfTag(int tag)
{
    switch (tag) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    case 6:
        return 102;
    default:
        return 0;
    }
}

// The composer may be null: the window then opens without content, and the commands that need a
// composer do nothing.
CDocumentEditor::CDocumentEditor(IDocumentEditorComposer* composer)
    : m_EditorView(composer)
{
}

CDocumentEditor::~CDocumentEditor() = default;

void CDocumentEditor::initializeEditorView()
{
    // The window has to exist first, as the layout is installed on its content view.
    initializeWindow();
    if (!m_EditorView)
        return;
    auto* layout = new QVBoxLayout(window()->contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_EditorView->widget());
    m_EditorView->setCloseEventOnEscape(true);
}

void CDocumentEditor::setTitle(bool newMessage)
{
    // A subject "Offer" gives "Offer - " followed by the application name; an empty subject leaves
    // the name alone, without the dash.
    QString title = newMessage ? StringCustom::newWithResourceKey(QStringLiteral("IDS_NEW_MAIL"))
                               : (m_EditorView ? m_EditorView->getSubjectOfItem() : QString());
    if (!title.isEmpty())
        title += QStringLiteral(" - ");
    window()->setTitle(title + QStringLiteral("qorvel® Client"));
}

void CDocumentEditor::finishOpening(bool newMessage)
{
    window()->setFrameAutosaveName(QString::fromLatin1(kFrameName));
    setTitle(newMessage);
    // The composer asks for a new toolbar through this callback when its format changes. It holds
    // a plain this, so it must not be called once the document is gone.
    if (m_EditorView)
        m_EditorView->setDocumentDelegate([this] { reinitializeToolbar(); });
    // The opening with an address has built its toolbar already. A second build would replace the
    // pop-up and lose the type selected in it.
    if (!window()->toolbar())
        initializeToolbar();
    window()->show();
    window()->raise();
    window()->activateWindow();
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->documents().addDocument(this);
}

void CDocumentEditor::startEditorNew()
{
    initializeEditorView();
    if (m_EditorView)
        m_EditorView->startEditorNew();
    finishOpening(true);
}

void CDocumentEditor::startEditorNew(const QString& address, int32_t type)
{
    initializeEditorView();
    if (m_EditorView)
        m_EditorView->startEditorNew();
    // The toolbar comes first, so that the type pop-up keeps its first item.
    initializeToolbar();
    if (m_EditorView)
        m_EditorView->setExternalMessageParameter(address, QString(), type);
    // The pop-up shows the type the link asked for.
    if (m_TypePopUp && type >= 0)
        for (int i = 0; i < m_TypePopUp->count(); ++i)
            if (m_TypePopUp->itemData(i).isValid() && MessageTypeCodeOfTag(m_TypePopUp->itemData(i).toInt()) == type) {
                // Selecting from code does not emit activated, so onButtonMessageType does not
                // run; the composer already has the type from setExternalMessageParameter. Type 3,
                // for example, stops at index 3, whose tag 4 maps back to code 3. Separators count
                // as indexes but carry no data and are skipped.
                m_TypePopUp->setCurrentIndex(i);
                break;
            }
    finishOpening(true);
}

bool CDocumentEditor::startEditor(const TSendRec* record, uint32_t type, const QString& path)
{
    // Checked before any window is built, so a refusal here leaves nothing to clean up.
    if (!record || !(IsEMail(*record) || IsSMS(*record) || IsDIrov(*record)))
        return false;
    initializeEditorView();
    if (m_EditorView)
        m_EditorView->startEditor(*record, type, path);
    finishOpening(false);
    return true;
}

// Can refuse at two points: on unusable arguments before a window exists, and on the composer's
// own answer afterwards, when the window has to be taken down again.
bool CDocumentEditor::startEditorReply(const TSendRec* record, uint32_t type, const QString& path, bool all)
{
    if (!record || path.isEmpty() || !(IsEMail(*record) || IsSMS(*record) || IsDIrov(*record)))
        return false;
    initializeEditorView();
    if (!m_EditorView || !m_EditorView->startEditorReply(*record, type, path, all)) {
        // The half-built window goes.
        finalizeDocument();
        return false;
    }
    finishOpening(false);
    return true;
}

bool CDocumentEditor::startEditorForward(const TSendRec* record, uint32_t type, const QString& path)
{
    if (!record || path.isEmpty())
        return false;
    initializeEditorView();
    if (m_EditorView) {
        // Faxes and voice records travel as attachments, added once the composer has started the
        // forward mail. Any other record is handed over whole, with its type.
        if (IsFax(*record)) {
            m_EditorView->startEditorForwardFax(*record, path);
            m_EditorView->addFaxAttachment(int32_t(record->recno()), path, *record);
        } else if (IsSound(*record)) {
            m_EditorView->startEditorForwardVoice(*record, path);
            m_EditorView->addVoiceAttachment(int32_t(record->recno()), path, *record);
        } else {
            m_EditorView->startEditorForward(*record, type, path);
        }
    }
    finishOpening(false);
    return true;
}

void CDocumentEditor::startEditorStatus(const TSendRec& task, const QString& path)
{
    initializeEditorView();
    if (m_EditorView)
        m_EditorView->startEditorStatus(task, path);
    // A status report is a new mail, so the title takes the new-mail text and not a subject.
    finishOpening(true);
}

// ---- toolbar ---------------------------------------------------------------------------------------------

void CDocumentEditor::initializeToolbar()
{
    const QString label = QString::fromLatin1(kToolbarLabel);
    InitializeToolbarItemsFromTable(window(), label, this);
    m_TypePopUp = new QComboBox;
    m_TypePopUp->setObjectName(QStringLiteral("messageType"));
    m_TypePopUp->setMinimumSize(125, 22);
    for (const TypeItem& item : kTypeItems) {
        if (!item.key) {
            m_TypePopUp->insertSeparator(m_TypePopUp->count());
            continue;
        }
        m_TypePopUp->addItem(QIcon(QPixmap::fromImage(CImageToolbar::newToolbarImageFromIndex(item.image))),
                             StringCustom::newWithResourceKey(QString::fromLatin1(item.key)), item.tag);
    }
    m_TypePopUp->setCurrentIndex(0);
    connect(m_TypePopUp, &QComboBox::activated, this, [this] { onButtonMessageType(); });
    auto* type = new CToolbarItem(kType, window());
    type->setToolbarImageView(m_TypePopUp);
    // Registered under both values of the flag, because itemForItemIdentifier looks items up with
    // the negated willBeInserted and may ask for either.
    window()->setToolbarItem(type, kType, false);
    window()->setToolbarItem(type, kType, true);
    // Made after the items are registered, since this object, as the toolbar's delegate, answers
    // from the window's registered items.
    window()->setToolbar(NewDialogToolbar(label, this));
    if (m_EditorView)
        m_EditorView->updateToolbarItems();
}

void CDocumentEditor::reinitializeToolbar()
{
    // Saved here and put back at the end, so that swapping the toolbar leaves the window's place
    // and size as they were.
    const QRect frame = window()->geometry();
    // The new pop-up shows the type the user chose, not its first item.
    const QVariant chosenType = m_TypePopUp ? m_TypePopUp->currentData() : QVariant();
    window()->setToolbar(nullptr);
    initializeToolbar();
    if (m_TypePopUp && chosenType.isValid())
        if (const int index = m_TypePopUp->findData(chosenType); index >= 0)
            m_TypePopUp->setCurrentIndex(index);
    window()->setGeometry(frame);
}

QStringList CDocumentEditor::toolbarDefaultItemIdentifiers(CToolbar*)
{
    QStringList ids = {kSend, kSave, kType};
    // Only plain text has a margin. The set of items therefore depends on the format, and a format
    // switch needs a rebuilt toolbar.
    if (m_EditorView && !m_EditorView->isFormatHtml())
        ids << kMargin;
    ids << kUndo << kRedo << kAttach << kTextModule;
    return ids;
}

QStringList CDocumentEditor::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    return toolbarDefaultItemIdentifiers(toolbar) << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

QAction* CDocumentEditor::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    return qobject_cast<QAction*>(window()->toolbarItem(identifier, !willBeInserted));
}

bool CDocumentEditor::windowShouldClose() { return !m_EditorView || m_EditorView->onClose(); }

void CDocumentEditor::closeAtEnd(bool ask, std::function<void(bool)> done)
{
    if (!m_EditorView) {
        CDocument::closeAtEnd(ask, std::move(done));
        return;
    }
    // The answer may come late, after a save has ended, and the document may be gone by then. The
    // caller's done is called either way, so it is not left waiting.
    const QPointer<CDocumentEditor> self(this);
    m_EditorView->closeAtEnd(ask, [self, done = std::move(done)](bool closed) {
        if (closed && self)
            self->finalizeDocument();
        done(closed);
    });
}

// ---- commands --------------------------------------------------------------------------------------------

void CDocumentEditor::onMessageEditorSend()
{
    if (m_EditorView && m_EditorView->sendMessage())
        finalizeDocument();
}

void CDocumentEditor::onMessageEditorSave()
{
    if (m_EditorView && m_EditorView->onFileSave())
        finalizeDocument();
}

// Asks the same question as closing the window does, so a composer that declines keeps the
// document open.
void CDocumentEditor::onMessageEditorCancel()
{
    if (windowShouldClose())
        finalizeDocument();
}

void CDocumentEditor::onButtonMessageType()
{
    if (m_EditorView && m_TypePopUp)
        m_EditorView->changeEditorForType(MessageTypeCodeOfTag(m_TypePopUp->currentData().toInt()));
}

void CDocumentEditor::onButtonAttachment()
{
    if (m_EditorView)
        m_EditorView->onAttachmentsAdd();
}

void CDocumentEditor::onButtonTextModules()
{
    if (m_EditorView)
        m_EditorView->onOpenTextModules();
}

void CDocumentEditor::onButtonMargin()
{
    if (m_EditorView)
        m_EditorView->toggleEditMargin();
}

void CDocumentEditor::onButtonUndo()
{
    if (m_EditorView)
        m_EditorView->onUndo();
}

void CDocumentEditor::onButtonRedo()
{
    if (m_EditorView)
        m_EditorView->onRedo();
}
