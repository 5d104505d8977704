#include "Client/Contacts/ContactTokenField.h"

#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Contacts/ContactAnswerPost.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactPopupList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <limits>
#include <QPainter>
#include <QRegularExpression>
#include <QThreadPool>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kGap = 3;
constexpr int kPadding = 7;
constexpr int kMinEditWidth = 16;

const QColor kResolvedFill(0xDD, 0xE8, 0xF8);
const QColor kResolvedBorder(0x93, 0xB1, 0xDE);
const QColor kTextFill(0xEE, 0xEE, 0xEE);
const QColor kTextBorder(0xC4, 0xC4, 0xC4);

bool isTokenizing(QChar c)
{
    return CContactTokenField::defaultTokenizingCharacterSet().contains(c);
}

// Neither letters, digits nor punctuation stand at the ends of a filter text.
bool isTrimmed(QChar c)
{
    return !c.isLetterOrNumber() && !c.isPunct();
}

QString trimForFilter(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// The field's receiver of the engine's answers, on the worker thread: a completion for text the user
// has changed since is dropped at once; one that an open pop-up would not take is not prepared.
class CContactTokenField::Receiver : public IContactManagerCallback,
                                     public std::enable_shared_from_this<CContactTokenField::Receiver>
{
public:
    Receiver(std::shared_ptr<ContactAnswerPost> post, CContactTokenField* field) : m_post(std::move(post)), m_field(field) {}

    // GUI thread.
    void expect(const QString& text, bool popupOpen)
    {
        std::lock_guard lk(m_lock);
        m_expected = text;
        m_popupOpen = popupOpen;
        m_all = false;
    }
    // The whole answer of the expected text follows for a list that shows its first rows.
    void expectAll()
    {
        std::lock_guard lk(m_lock);
        m_all = true;
    }

    void filterResult(const CApiContactElementCollectionPtr& collection) override
    {
        if (!collection)
            return;
        bool prepare;
        bool all;
        {
            std::lock_guard lk(m_lock);
            if (collection->getFilter() != m_expected)
                return;
            all = m_all && !collection->isFirstRows();
            prepare = !m_popupOpen || all || collection->totalCount() <= kRefreshLimit;
        }
        if (!prepare)
            return post(collection, nullptr);
        if (all) {
            // The list keeps its first rows while the whole order is made on another thread, so that
            // the engine is free for the next keystroke.
            QThreadPool::globalInstance()->start([self = shared_from_this(), collection] {
                if (self->expects(collection))
                    self->post(collection, std::make_shared<const ContactPopupRows>(ContactPopupOrder(*collection).allRows()));
            });
            return;
        }
        auto order = std::make_shared<ContactPopupOrder>(*collection);
        if (collection->isFirstRows()) {
            ContactPopupRows rows = order->allRows();
            rows.complete = false;
            return post(collection, std::make_shared<const ContactPopupRows>(std::move(rows)));
        }
        if (order->elementCount() <= kFirstRows)
            return post(collection, std::make_shared<const ContactPopupRows>(order->allRows()));
        // The list shows the first rows while the rest are put in order on another thread, so that
        // the engine is free for the next keystroke.
        auto first = std::make_shared<const ContactPopupRows>(order->firstRows(kFirstRows));
        post(collection, first);
        if (first->complete)
            return;
        QThreadPool::globalInstance()->start([self = shared_from_this(), collection, order] {
            if (self->expects(collection))
                self->post(collection, std::make_shared<const ContactPopupRows>(order->allRows()));
        });
    }
    void addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param) override
    {
        m_post->post([field = m_field, address, param] { field->addressResolved(address, param); });
    }

private:
    bool expects(const CApiContactElementCollectionPtr& collection)
    {
        std::lock_guard lk(m_lock);
        return collection->getFilter() == m_expected;
    }
    void post(const CApiContactElementCollectionPtr& collection, std::shared_ptr<const ContactPopupRows> rows)
    {
        m_post->post([field = m_field, collection, rows] { field->filterResult(collection, rows); });
    }

    std::shared_ptr<ContactAnswerPost> m_post;
    CContactTokenField* m_field;
    std::mutex m_lock;
    QString m_expected;
    bool m_popupOpen = false;
    bool m_all = false;
};

CContactTokenField::CContactTokenField(QWidget* parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_post(std::make_shared<ContactAnswerPost>(this)),
      m_receiver(std::make_shared<Receiver>(m_post, this))
{
    setObjectName(QStringLiteral("ContactTokenField"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setObjectName(QStringLiteral("ContactTokenEditor"));
    m_edit->setFrame(false);
    // A pasted list of addresses is split into tokens whole: the line's default limit would cut it.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws the box; the typing in it has none of its own.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textEdited, this, &CContactTokenField::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &CContactTokenField::relayout);
    relayout();
}

CContactTokenField::~CContactTokenField()
{
    m_post->detach();
    qApp->removeEventFilter(this);
    if (CContactPopup* popup = m_Popup) {
        m_Popup = nullptr;
        delete popup;
    }
}

QString CContactTokenField::defaultTokenizingCharacterSet()
{
    return QStringLiteral(";\r\n\t");
}

std::shared_ptr<IContactManagerCallback> CContactTokenField::receiver() const
{
    return m_receiver;
}

CAccount* CContactTokenField::account() const
{
    return m_Account ? m_Account.data() : GetCurrentAccount();
}

std::shared_ptr<CApiContactManager> CContactTokenField::contactManager() const
{
    if (m_ContactManager)
        return m_ContactManager;
    const CAccount* session = account();
    return session ? std::dynamic_pointer_cast<CApiContactManager>(session->contacts().copyContactManager()) : nullptr;
}

bool CContactTokenField::isInputAddressDisplay() const
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return !app || app->preferences().isInputAddressDisplay();
}

bool CContactTokenField::isInputResolveAddress() const
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return !app || app->preferences().isInputResolveAddress();
}

// ---- Tokens ---------------------------------------------------------------------------------------

void CContactTokenField::insertToken(const CContactTokenElementPtr& token, uint32_t index)
{
    const size_t at = std::min<size_t>(index, m_tokens.size());
    m_tokens.insert(m_tokens.begin() + qsizetype(at), token);
    if (at < m_editIndex || (at == m_editIndex && m_edit->text().isEmpty()))
        ++m_editIndex;
    if (m_selected >= int(at))
        ++m_selected;
}

void CContactTokenField::removeToken(int index)
{
    if (index < 0 || size_t(index) >= m_tokens.size())
        return;
    m_tokens.erase(m_tokens.begin() + index);
    if (size_t(index) < m_editIndex)
        --m_editIndex;
    m_selected = -1;
    relayout();
}

std::vector<CContactTokenElementPtr> CContactTokenField::allTokens() const
{
    std::vector<CContactTokenElementPtr> all = m_tokens;
    const QString typed = m_edit->text().trimmed();
    if (!typed.isEmpty()) {
        auto token = std::make_shared<CContactTokenElement>();
        token->setDisplayText(typed);
        all.insert(all.begin() + qsizetype(std::min(m_editIndex, all.size())), token);
    }
    return all;
}

void CContactTokenField::clear()
{
    closeDropDownList();
    m_tokens.clear();
    m_edit->clear();
    m_editIndex = 0;
    m_selected = -1;
    takeCurrentEdit();
    relayout();
}

void CContactTokenField::replaceCurrentEditWithString(const QString& text)
{
    if (!m_edit->hasFocus())
        m_edit->setFocus();
    // A text put in place, not typed: it asks for no completion.
    m_edit->setText(text);
    relayout();
}

bool CContactTokenField::handleCommand(const QString& command)
{
    if (command == QLatin1String("cancelOperation:") && mSendClose && !mPopupShown && window())
        window()->close();
    return false;
}

bool CContactTokenField::runCommand(const QString& command)
{
    return m_Handler ? m_Handler(command) : handleCommand(command);
}

// ---- Typing ---------------------------------------------------------------------------------------

void CContactTokenField::takeCurrentEdit()
{
    m_strCurrentEdit = trimForFilter(m_edit->text());
    ++m_filterGeneration;
    m_receiver->expect(QString(), mPopupShown);
}

bool CContactTokenField::commitEdit()
{
    const QString typed = m_edit->text().trimmed();
    m_edit->clear();
    takeCurrentEdit();
    closeDropDownList();
    if (typed.isEmpty())
        return false;
    m_tokens.insert(m_tokens.begin() + qsizetype(std::min(m_editIndex, m_tokens.size())),
                    representedObjectForEditingString(typed));
    ++m_editIndex;
    relayout();
    return true;
}

void CContactTokenField::splitTypedText()
{
    const QString text = m_edit->text();
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isTokenizing(text[i]))
            last = i;
    if (last < 0)
        return;
    static const QRegularExpression tokenizing(QStringLiteral("[;\\r\\n\\t]"));
    for (const QString& piece : text.left(last).split(tokenizing)) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        m_tokens.insert(m_tokens.begin() + qsizetype(std::min(m_editIndex, m_tokens.size())),
                        representedObjectForEditingString(trimmed));
        ++m_editIndex;
    }
    m_edit->setText(text.mid(last + 1));
}

void CContactTokenField::onTextEdited()
{
    m_selected = -1;
    splitTypedText();
    requestFilter();
}

void CContactTokenField::requestFilter()
{
    takeCurrentEdit();
    if (m_strCurrentEdit.isEmpty()) {
        closeDropDownList();
        return;
    }
    const auto manager = contactManager();
    if (!manager)
        return;
    m_requestGeneration = m_filterGeneration;
    m_requestedText = m_strCurrentEdit;
    m_receiver->expect(m_strCurrentEdit, mPopupShown);
    manager->filterSimple(m_strCurrentEdit, m_MessageType, m_receiver, kFirstRows);
}

void CContactTokenField::requestAllRows()
{
    const auto manager = contactManager();
    if (!manager || !m_Popup || m_requestGeneration != m_filterGeneration || m_requestedText.isEmpty())
        return;
    m_receiver->expectAll();
    manager->filterSimple(m_requestedText, m_MessageType, m_receiver);
}

void CContactTokenField::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setReadOnly(!editable);
}

bool CContactTokenField::editorKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    if (!m_editable && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        return true;
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    // While the pop-up shows, the arrows and Return are its own; Escape and Return end it.
    if (mPopupShown && m_Popup && plain) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            m_Popup->keyDown(key);
            return true;
        }
        if (isReturn(key)) {
            m_Popup->keyDown(key);
            commitEdit();
            closeDropDownList();
            return true;
        }
        if (key == Qt::Key_Escape) {
            runCommand(TokenFieldCommandForKey(key));
            closeDropDownList();
            return true;
        }
    }
    const QString command = plain ? TokenFieldCommandForKey(key) : QString();
    if (!command.isEmpty()) {
        if (runCommand(command))
            return true;
        if (key == Qt::Key_Escape)
            return true;  // the field's own, as a text view's
    }
    const bool atStart = m_edit->cursorPosition() == 0 && !m_edit->hasSelectedText();
    const bool atEnd = m_edit->cursorPosition() == m_edit->text().size() && !m_edit->hasSelectedText();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return commitEdit();
    case Qt::Key_Backspace:
        if (m_selected >= 0) {
            removeToken(m_selected);
            return true;
        }
        if (atStart && m_editIndex > 0) {
            m_selected = int(m_editIndex) - 1;
            update();
            return true;
        }
        break;
    case Qt::Key_Delete:
        if (m_selected >= 0) {
            removeToken(m_selected);
            return true;
        }
        if (atEnd && m_edit->text().isEmpty() && m_editIndex < m_tokens.size()) {
            m_selected = int(m_editIndex);
            update();
            return true;
        }
        break;
    case Qt::Key_Left:
        if (atStart && m_editIndex > 0 && plain) {
            commitEdit();
            m_selected = -1;
            m_editIndex = m_editIndex > 0 ? m_editIndex - 1 : 0;
            relayout();
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && m_editIndex < m_tokens.size() && plain) {
            const bool made = commitEdit();
            m_selected = -1;
            m_editIndex = std::min(m_editIndex + (made ? 0 : 1), m_tokens.size());
            relayout();
            return true;
        }
        break;
    default:
        break;
    }
    if (m_selected >= 0) {
        m_selected = -1;
        update();
    }
    return false;
}

bool CContactTokenField::outsideClick(QObject* watched, QEvent* event)
{
    if (!mPopupShown || !m_Popup)
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // Seen at the window, before a widget under the mouse takes the focus.
    const QWidget* list = m_Popup->popupWindow();
    if (watched->isWindowType()) {
        if (list && watched == list->windowHandle())
            return false;
    } else if (watched->isWidgetType()) {
        if (list && static_cast<QWidget*>(watched)->window() == list)
            return false;
    } else {
        return false;
    }
    // Anywhere else the click ends the completion and goes nowhere.
    closeDropDownList();
    return true;
}

bool CContactTokenField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return editorKeyPress(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn: {
            // Editing begins when the field takes the focus, not when its window comes back.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                break;
            takeCurrentEdit();
            closeDropDownList();
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason)
                break;
            if (reason == Qt::ActiveWindowFocusReason && m_Popup && m_Popup->popupWindow()
                && QApplication::activeWindow() == m_Popup->popupWindow()) {
                // A platform that activates the list's window on showing it: the typing stays here.
                window()->activateWindow();
                break;
            }
            m_selected = -1;
            // Leaving the field (not the window) makes a token of the typed text.
            if (reason != Qt::ActiveWindowFocusReason)
                commitEdit();
            takeCurrentEdit();
            closeDropDownList();
            update();
            break;
        }
        default:
            break;
        }
        return false;
    }
    if (outsideClick(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

// ---- The engine's answers ---------------------------------------------------------------------------

void CContactTokenField::filterResult(const CApiContactElementCollectionPtr& collection,
                                      std::shared_ptr<const ContactPopupRows> rows)
{
    if (!collection || m_requestGeneration != m_filterGeneration || collection->getFilter() != m_requestedText)
        return;  // the text changed since it was asked for
    if (rows && rows->complete && m_Popup && m_Popup->list()->showsFirstRowsOf(collection)) {
        m_Popup->list()->completeRows(*rows, collection);
        m_Popup->updateWindowPosition();
        return;
    }
    showDropDownList(collection, collection->getFilter(), std::move(rows));
    // First rows that do not fill the list (repeats left out) leave nothing to scroll for the rest.
    if (m_Popup && m_Popup->list()->showsFirstRowsOf(collection) && size_t(m_Popup->itemCount()) < kFirstRows / 4)
        requestAllRows();
}

// ---- Completion pop-up ------------------------------------------------------------------------------

void CContactTokenField::showDropDownList(const CApiContactElementCollectionPtr& collection, const QString& filter,
                                          std::shared_ptr<const ContactPopupRows> rows)
{
    if (!m_Popup) {
        auto* popup = new CContactPopup(contactManager(), this);
        m_Popup = popup;
        connect(popup, &CContactPopup::windowClosed, this, [this, popup] {
            if (m_Popup == popup)
                closeDropDownList();
        });
        connect(popup->list(), &CContactPopupList::moreRowsWanted, this, [this, popup] {
            if (m_Popup == popup)
                requestAllRows();
        });
        popup->setFilter(filter, collection, std::move(rows));
        if (popup->itemCount() == 0) {
            closeDropDownList();
            return;
        }
        mPopupShown = true;
        m_receiver->expect(m_requestedText, true);
        qApp->installEventFilter(this);
        popup->showPopup();
        Q_EMIT completionsShown(filter);
        return;
    }
    if (!collection || collection->totalCount() <= kRefreshLimit) {
        m_Popup->applyFilter(filter, collection, std::move(rows));
        if (m_Popup->itemCount() > 0)
            Q_EMIT completionsShown(filter);
    }
    if (m_Popup->itemCount() == 0)
        closeDropDownList();
}

void CContactTokenField::closeDropDownList()
{
    if (mPopupShown)
        qApp->removeEventFilter(this);
    mPopupShown = false;
    // An answer still on its way opens no list again.
    ++m_filterGeneration;
    m_receiver->expect(QString(), false);
    if (CContactPopup* popup = m_Popup) {
        m_Popup = nullptr;
        popup->closePopup();
        popup->deleteLater();
    }
}

// ---- Drawing and the mouse ----------------------------------------------------------------------------

QRect CContactTokenField::tokenRect(int index) const
{
    return index >= 0 && size_t(index) < m_rects.size() ? m_rects[size_t(index)] : QRect();
}

int CContactTokenField::tokenAt(const QPoint& point) const
{
    for (size_t i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].contains(point))
            return int(i);
    return -1;
}

void CContactTokenField::relayout()
{
    const QFontMetrics metrics(font());
    const int chipHeight = std::max(8, std::min(height() - 4, metrics.height() + 4));
    const int y = (height() - chipHeight) / 2;
    const QString typed = m_edit->text();
    const int editWidth = std::max(kMinEditWidth, metrics.horizontalAdvance(typed) + 8);

    std::vector<QRect> rects(m_tokens.size());
    int x = kGap + 1;
    int editX = x;
    for (size_t i = 0; i <= m_tokens.size(); ++i) {
        if (i == m_editIndex) {
            editX = x;
            x += editWidth + (i < m_tokens.size() ? kGap : 0);
        }
        if (i == m_tokens.size())
            break;
        const int textWidth = metrics.horizontalAdvance(m_tokens[i]->displayText());
        const int w = std::min(kTokenMaxWidth, textWidth + 2 * kPadding + 2);
        rects[i] = QRect(x, y, w, chipHeight);
        x += w + kGap;
    }
    // The typed text stays in sight.
    const int contentWidth = x;
    if (editX + editWidth - m_scroll > width())
        m_scroll = editX + editWidth - width();
    if (editX - m_scroll < 0)
        m_scroll = editX - kGap;
    m_scroll = std::clamp(m_scroll, 0, std::max(0, contentWidth - width()));
    for (QRect& r : rects)
        r.translate(-m_scroll, 0);
    m_rects = std::move(rects);
    const int left = editX - m_scroll;
    const int w = m_editIndex == m_tokens.size() ? std::max(editWidth, width() - left) : editWidth;
    m_edit->setGeometry(left, 0, w, height());
    update();
}

void CContactTokenField::resizeEvent(QResizeEvent*)
{
    relayout();
}

void CContactTokenField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The box of a text field, as the typing in it would have.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (m_edit->hasFocus())
        frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    for (size_t i = 0; i < m_tokens.size() && i < m_rects.size(); ++i) {
        const QRect& r = m_rects[i];
        if (r.right() < 0 || r.left() > width())
            continue;
        const bool selected = int(i) == m_selected;
        const bool resolved = m_tokens[i]->address() != nullptr;
        const QColor fill = selected ? palette().color(QPalette::Highlight) : resolved ? kResolvedFill : kTextFill;
        const QColor border = selected ? fill.darker(120) : resolved ? kResolvedBorder : kTextBorder;
        const qreal radius = r.height() / 2.0;
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
        const QRect textRect = r.adjusted(kPadding, 0, -kPadding + 2, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(m_tokens[i]->displayText(), Qt::ElideRight, textRect.width()));
    }
}

void CContactTokenField::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int hit = tokenAt(at);
    if (hit >= 0) {
        m_selected = hit;
        m_edit->setFocus(Qt::MouseFocusReason);
        update();
        return;
    }
    // Between tokens: the typing moves to that gap.
    commitEdit();
    size_t gap = 0;
    while (gap < m_rects.size() && m_rects[gap].center().x() < at.x())
        ++gap;
    m_editIndex = gap;
    m_selected = -1;
    m_edit->setFocus(Qt::MouseFocusReason);
    relayout();
}

void CContactTokenField::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int hit = tokenAt(event->position().toPoint());
    if (hit < 0 || !m_editable)
        return QWidget::mouseDoubleClickEvent(event);
    editToken(hit);
}

void CContactTokenField::editToken(int index)
{
    if (index < 0 || size_t(index) >= m_tokens.size())
        return;
    // Text typed elsewhere becomes a token first.
    const size_t before = m_editIndex;
    if (commitEdit() && before <= size_t(index))
        ++index;
    const QString text = m_tokens[size_t(index)]->displayText();
    m_tokens.erase(m_tokens.begin() + index);
    m_editIndex = size_t(index);
    m_selected = -1;
    m_edit->setText(text);
    m_edit->setFocus(Qt::MouseFocusReason);
    takeCurrentEdit();
    relayout();
}
