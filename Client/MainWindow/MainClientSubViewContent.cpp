/*
 * Runs the content pane, which holds one reading pane and at most one composer in the same
 * rectangle. A composer comes from the installed factory, is filled by one of the startEditor
 * methods and only then handed to displayMessageEditor, which first asks the current composer to
 * close and then hides the reading pane. Sending, saving or the composer's finished callback leads
 * back through displayMessagePreview. The rectangles come from paneGeometry, and changes of the
 * reading pane are announced by a posted ReadingPaneChanged.
 */
#include "Client/MainWindow/MainClientSubViewContent.h"

#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Common/Notification.h"

#include <QPaintEvent>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

constexpr uint8_t kJobListDisplay = 3;
constexpr uint8_t kAddressDisplay = 4;

}  // namespace

CMainClientSubViewContent::CMainClientSubViewContent(QWidget* parent) : CMainClientSubView(parent)
{
    setObjectName(QStringLiteral("contentPane"));
    // The free margin on the low-x side keeps the bar at the right end, where placeBar puts it,
    // when the pane changes width.
    m_ButtonBar2->setResizingMask(ViewCustom::Autoresizing::MinXMargin | ViewCustom::Autoresizing::MinYMargin);
    // A narrow reading pane offers the buttons that do not fit in a menu.
    m_ButtonBar2->setOverflowMenu(true);
}

CMainClientSubViewContent::~CMainClientSubViewContent() = default;

// View order 1 has no detail strip: its rectangle gets height 0 and the hosted view the whole
// pane. In other orders the strip takes kDetailHeight from the high-y end and the hosted view the
// rest. A favourites bar at the bottom moves the hosted view's low-y edge by kFavoritesMargin and
// so shortens it. The hosted rectangle has to go through toQt before a widget or painter uses it.
CMainClientSubView::Geometry CMainClientSubViewContent::paneGeometry(const QSize& size, uint32_t viewOrder, bool favoritesBarAtBottom)
{
    const int w = size.width(), h = size.height();
    Geometry g;
    if (viewOrder == 1) {
        g.detail = QRect(0, h, w, 0);
        g.hosted = QRect(0, 0, w, h);
    } else {
        g.detail = QRect(0, h - kDetailHeight, w, kDetailHeight);
        g.hosted = QRect(0, 0, w, h - kDetailHeight);
    }
    if (favoritesBarAtBottom)
        g.hosted.adjust(0, kFavoritesMargin, 0, 0);
    g.segment = QRect(0, 0, w, 0);
    return g;
}

QRect CMainClientSubViewContent::hostedFrame() const
{
    return toQt(paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).hosted);
}

void CMainClientSubViewContent::initializeContentViews()
{
    // Both panes are replaced without asking, unlike in removeCurrentMessageEditor, so an open
    // composer is dropped without onClose. Deletion goes through widget(); the interface pointer
    // is just cleared.
    if (m_MessageEdit)
        delete m_MessageEdit->widget();
    m_MessageEdit = nullptr;
    if (m_MessagePreview)
        delete m_MessagePreview->widget();
    m_MessagePreview = nullptr;
    const auto& factory = MainViewPaneFactories::installed().preview;
    m_MessagePreview = factory ? factory(this) : new CMessageViewPreview(this);
    m_MessagePreview->widget()->setParent(this);
    m_MessagePreview->widget()->setGeometry(hostedFrame());
    m_MessagePreview->widget()->show();
    // What the bars offer (reply only to a text) is known once the item's load has ended, not when
    // it starts.
    if (auto* pane = dynamic_cast<CMessageViewPreview*>(m_MessagePreview))
        connect(pane, &CMessageViewPreview::headerShown, this,
                [] { PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant()); });
}

bool CMainClientSubViewContent::showsPreview() const
{
    // isVisibleTo looks no further up than this pane, so the answer holds even while the pane
    // itself is hidden. It is false while a composer covers the reading pane, and when the
    // preview's widget sits under another parent.
    return m_MessagePreview && m_MessagePreview->widget()->parentWidget() == this && m_MessagePreview->widget()->isVisibleTo(this);
}

// ---- The reading pane ----------------------------------------------------------------------------------------

void CMainClientSubViewContent::startPreview(const TSendRec& record, const QString& archive,
                                             const std::shared_ptr<CApiAccount>& account, uint32_t type)
{
    if (m_MessagePreview) {
        // The view type is set before the load, so the preview has the current order when it
        // starts on the record.
        m_MessagePreview->setViewType(m_ViewOrder);
        m_MessagePreview->startPreview(record, archive, account, type);
    }
    // Posted even without a reading pane; a CMessageViewPreview causes a second post through
    // headerShown.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

void CMainClientSubViewContent::refresh()
{
    if (m_MessagePreview)
        m_MessagePreview->refresh();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

void CMainClientSubViewContent::clearPreview()
{
    if (m_MessagePreview)
        m_MessagePreview->clearContent();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

void CMainClientSubViewContent::toggleChatView()
{
    if (!m_MessagePreview)
        return;
    if (m_MessagePreview->isChatExpanded())
        m_MessagePreview->collapseChatView(true);
    else
        m_MessagePreview->expandChatView(true);
}

// ---- The composer ------------------------------------------------------------------------------------------------

IMessageViewEditor* CMainClientSubViewContent::newEditor()
{
    const auto& factory = MainViewPaneFactories::installed().editor;
    // Null without an installed factory, so the callers check it. The new composer is not stored
    // in m_MessageEdit yet: the caller must either pass it to displayMessageEditor or delete its
    // widget.
    IMessageViewEditor* editor = factory ? factory(this) : nullptr;
    if (editor) {
        // The callback can outlive this pane, both inside the composer and in the timer's queue;
        // the QPointer turns null then and nothing is called.
        const QPointer<CMainClientSubViewContent> self(this);
        editor->setFinished([self] {
            // The composer goes outside its own call.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->displayMessagePreview();
            });
        });
    }
    return editor;
}

void CMainClientSubViewContent::startEditorNew()
{
    if (IMessageViewEditor* editor = newEditor()) {
        editor->startEditorNew();
        displayMessageEditor(editor);
    }
}

void CMainClientSubViewContent::startEditor(const TSendRec* record, uint32_t type, const QString& path)
{
    if (!record || path.isEmpty() || !(IsEMail(*record) || IsSMS(*record) || IsDIrov(*record)))
        return;
    if (IMessageViewEditor* editor = newEditor()) {
        editor->startEditor(*record, type, path);
        displayMessageEditor(editor);
    }
}

bool CMainClientSubViewContent::startEditorReply(const TSendRec* record, uint32_t type, const QString& path, bool all)
{
    if (!record || path.isEmpty() || !(IsEMail(*record) || IsSMS(*record) || IsDIrov(*record)))
        return false;
    IMessageViewEditor* editor = newEditor();
    if (!editor)
        return false;
    // A composer that cannot build the reply was neither shown nor stored, so deleting it here
    // leaves the current composer and the reading pane as they were.
    if (!editor->startEditorReply(*record, type, path, all)) {
        delete editor->widget();
        return false;
    }
    displayMessageEditor(editor);
    return true;
}

void CMainClientSubViewContent::startEditorForward(const TSendRec* record, uint32_t type, const QString& path)
{
    if (!record || path.isEmpty())
        return;
    IMessageViewEditor* editor = newEditor();
    if (!editor)
        return;
    // A fax or a voice message travels as an attachment of the new message, added after the
    // composer has started. Other records go to startEditorForward with their type.
    if (IsFax(*record)) {
        editor->startEditorForwardFax(*record, path);
        editor->addFaxAttachment(int32_t(record->recno()), path, *record);
    } else if (IsSound(*record)) {
        editor->startEditorForwardVoice(*record, path);
        editor->addVoiceAttachment(int32_t(record->recno()), path, *record);
    } else {
        editor->startEditorForward(*record, type, path);
    }
    displayMessageEditor(editor);
}

void CMainClientSubViewContent::sendMessage()
{
    if (m_MessageEdit) {
        // A failed send keeps the composer open. After a successful one it is deleted directly,
        // without the onClose question, and the pointer must be null before displayMessagePreview,
        // which would otherwise call onClose on the deleted composer. With no composer open the
        // call just shows the reading pane.
        if (!m_MessageEdit->sendMessage())
            return;
        delete m_MessageEdit->widget();
        m_MessageEdit = nullptr;
    }
    displayMessagePreview();
}

void CMainClientSubViewContent::saveMessage()
{
    if (m_MessageEdit) {
        // As in sendMessage, failure leaves the composer open and success removes it without
        // onClose.
        if (!m_MessageEdit->onFileSave())
            return;
        delete m_MessageEdit->widget();
        m_MessageEdit = nullptr;
    }
    displayMessagePreview();
}

void CMainClientSubViewContent::displayMessageEditor(IMessageViewEditor* editor)
{
    if (!editor)
        return;
    // Showing the composer that is already current skips the close, which would delete the very
    // widget about to be shown. For another one the old composer decides first, and its refusal
    // keeps it in place.
    if (editor != m_MessageEdit && !removeCurrentMessageEditor()) {
        // The new composer is not shown; it goes.
        delete editor->widget();
        return;
    }
    QWidget* view = editor->widget();
    view->setParent(this);
    view->setGeometry(hostedFrame());
    view->show();
    m_MessageEdit = editor;
    if (m_MessagePreview && m_MessagePreview->widget()->parentWidget() == this)
        m_MessagePreview->widget()->hide();
}

bool CMainClientSubViewContent::removeCurrentMessageEditor()
{
    if (!m_MessageEdit)
        return true;
    // The composer may refuse to close; it then stays current, and the callers stop without
    // changing the view.
    if (!m_MessageEdit->onClose())
        return false;
    delete m_MessageEdit->widget();
    m_MessageEdit = nullptr;
    return true;
}

void CMainClientSubViewContent::displayMessagePreview()
{
    if (!removeCurrentMessageEditor())
        return;
    if (!m_MessagePreview)
        return;
    m_MessagePreview->widget()->setGeometry(hostedFrame());
    m_MessagePreview->widget()->show();
}

void CMainClientSubViewContent::resetFrame()
{
    // The reading pane is resized even while hidden behind a composer, so it has the right frame
    // when it returns.
    if (m_MessagePreview)
        m_MessagePreview->widget()->setGeometry(hostedFrame());
    if (m_MessageEdit)
        m_MessageEdit->widget()->setGeometry(hostedFrame());
}

// ---- The button bar ------------------------------------------------------------------------------------------------

void CMainClientSubViewContent::initializeButtonBar(const CArchiveTreeCtrlData& data)
{
    if (m_ViewOrder == 2) {
        const uint8_t type = data.getDisplayType();
        // Display types other than 3 and 4 get the message bar.
        m_ButtonBar2->createBarWithIdentifier(type == kJobListDisplay   ? CButtonBarController::identifierJobPreview()
                                              : type == kAddressDisplay ? CButtonBarController::identifierAddressPreview()
                                                                        : CButtonBarController::identifierMessagePreview());
        placeBar();
    } else if (m_ViewOrder == 1) {
        // The strip has no height in this order, so no buttons may remain. Orders other than 1 and
        // 2 leave the bar untouched.
        m_ButtonBar2->removeAllButtons();
    }
}

void CMainClientSubViewContent::placeBar()
{
    const QRect detail = paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).detail;
    const QSize needed = m_ButtonBar2->neededSize();
    // Aligned to the right end and centred in height. Dividing by 2.0 and rounding down also holds
    // for a bar taller than the strip: heights 22 and 25 give -1.5 and so -2, where integer
    // division would give -1.
    m_ButtonBar2->insertBarAtPoint(QPoint(detail.x() + detail.width() - needed.width(),
                                          detail.y() + int(std::floor((detail.height() - needed.height()) / 2.0))));
    // Limits the bar to the strip, since a bar wider than the strip starts to the left of it.
    m_ButtonBar2->setVisibleFrame(detail);
}

void CMainClientSubViewContent::onButtonBar(QWidget* button)
{
    if (!button)
        return;
    const int tag = ViewCustom::tag(button);
    if (tag == 2014) {
        if (m_MessagePreview)
            m_MessagePreview->doQuote();
        return;
    }
    // The reading pane's bars carry reply to read (2001 to 2008) and the quote button.
    const std::optional<MessageViewAction> action = tag <= 2008 ? MessageViewActionForTag(tag) : std::nullopt;
    // Tags above 2008 have no action by now and do nothing; the others reach the delegate only if
    // it says it responds to them.
    if (action && m_MessageViewDelegate && m_MessageViewDelegate->respondsTo(*action))
        m_MessageViewDelegate->perform(*action);
}

// ---- Geometry and drawing ---------------------------------------------------------------------------------------------

void CMainClientSubViewContent::resizeEvent(QResizeEvent* event)
{
    resetFrame();
    // Only the visible part is set anew here; the bar's own place is left to its resizing mask. A
    // bar without buttons has nothing to limit.
    if (m_ButtonBar2->buttonCount() > 0)
        m_ButtonBar2->setVisibleFrame(paneGeometry(size(), m_ViewOrder, favoritesBarAtBottom()).detail);
    CMainClientSubView::resizeEvent(event);
}

void CMainClientSubViewContent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool bottom = favoritesBarAtBottom();
    const Geometry g = paneGeometry(size(), m_ViewOrder, bottom);
    drawDetailStrip(p, g.detail);
    p.fillRect(toQt(g.hosted), Qt::white);
    // Comes last so that the white fill cannot cover the shadow.
    drawShadowRows(p, bottom);
}
