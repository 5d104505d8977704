/*
 * Keeps a row of recipient tokens with one line edit standing among them, lays both out by hand
 * and turns keys, clicks and focus changes into tokens. m_editIndex tells before which token the
 * typing stands, and m_selected which token Backspace or Delete removes, -1 for none. Typing runs
 * through onTextEdited, which splits off finished entries before the completion is asked for
 * matches; commitEdit makes a token of what is left. Painting and hit tests read m_rects, which
 * relayout rebuilds, so a change of tokens or of m_editIndex has to be followed by relayout.
 */
#include "Client/Contacts/ContactTokenField.h"

#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactTokenCompletion.h"
#include "QVAPI/items/ApiAddress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <limits>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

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

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CContactTokenField::CContactTokenField(QWidget* parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_completion(std::make_unique<CContactTokenCompletion>(*this))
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
    // textEdited comes only from the user's typing, textChanged also from setText and clear. Text
    // set by the code is therefore laid out but neither split nor completed.
    connect(m_edit, &QLineEdit::textEdited, this, &CContactTokenField::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &CContactTokenField::relayout);
    relayout();
}

CContactTokenField::~CContactTokenField()
{
    qApp->removeEventFilter(this);
    // The engine's answers and the pop-up go before the field.
    m_completion.reset();
}

QString CContactTokenField::defaultTokenizingCharacterSet()
{
    // The pattern in splitTypedText lists the same characters; the two have to change together.
    return QStringLiteral(";\r\n\t");
}

CAccount* CContactTokenField::account() const
{
    // The pointer turns null when the set session is destroyed, and the field then falls back to
    // the current one.
    return m_Account ? m_Account.data() : GetCurrentAccount();
}

std::shared_ptr<CApiContactManager> CContactTokenField::contactManager() const
{
    if (m_ContactManager)
        return m_ContactManager;
    const CAccount* session = account();
    // The cast gives null when the session's manager is of another type, so callers have to expect
    // null even with a session.
    return session ? std::dynamic_pointer_cast<CApiContactManager>(session->contacts().copyContactManager()) : nullptr;
}

bool CContactTokenField::isInputAddressDisplay() const
{
    const CApplicationDelegate* app = GetCurrentApplication();
    // Without an application object the preference counts as switched on.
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
    // An index past the end appends. The method does not lay out, so m_rects is stale until the
    // caller runs relayout.
    const size_t at = std::min<size_t>(index, m_tokens.size());
    m_tokens.insert(m_tokens.begin() + qsizetype(at), token);
    // A token put exactly at the typing place goes before an empty edit but after typed text: with
    // m_editIndex 2 and an insert at 2, the index becomes 3 when nothing is typed and stays 2
    // otherwise.
    if (at < m_editIndex || (at == m_editIndex && m_edit->text().isEmpty()))
        ++m_editIndex;
    if (m_selected >= int(at))
        ++m_selected;
}

void CContactTokenField::removeToken(int index)
{
    // Takes -1 too, so deleteSelectedToken may pass m_selected unchecked.
    if (index < 0 || size_t(index) >= m_tokens.size())
        return;
    m_tokens.erase(m_tokens.begin() + index);
    if (size_t(index) < m_editIndex)
        --m_editIndex;
    m_selected = -1;
    relayout();
}

void CContactTokenField::deleteSelectedToken()
{
    removeToken(m_selected);
    if (m_EditHandler)
        m_EditHandler();
}

std::vector<CContactTokenElementPtr> CContactTokenField::allTokens() const
{
    // Works on a copy: the typed text counts as a recipient for the caller, yet the field's own
    // tokens and the edit stay as they are.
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
    m_completion->closeDropDownList();
    m_tokens.clear();
    m_edit->clear();
    m_editIndex = 0;
    m_selected = -1;
    // Has to follow the clearing of the edit, so that the completion takes the empty text and
    // drops answers for the old one.
    m_completion->takeCurrentEdit();
    relayout();
}

void CContactTokenField::replaceCurrentEditWithString(const QString& text)
{
    // Focus comes first because gaining it runs the FocusIn branch of eventFilter, which takes the
    // edit's text and closes the pop-up.
    if (!m_edit->hasFocus())
        m_edit->setFocus();
    // A text put in place, not typed: it asks for no completion.
    m_edit->setText(text);
    relayout();
}

bool CContactTokenField::handleCommand(const QString& command)
{
    if (command == QLatin1String("cancelOperation:") && mSendClose && !m_completion->isPopupShown() && window())
        window()->close();
    // False even after closing the window: the key is not reported as handled, and editorKeyPress
    // decides what becomes of it.
    return false;
}

bool CContactTokenField::runCommand(const QString& command)
{
    // A handler that is set replaces handleCommand altogether, including its closing of the
    // window.
    return m_Handler ? m_Handler(command) : handleCommand(command);
}

// ---- Typing ---------------------------------------------------------------------------------------

bool CContactTokenField::commitEdit()
{
    // Copied before the edit is cleared. Text of blanks only is cleared as well, but makes no
    // token and gives false.
    const QString typed = m_edit->text().trimmed();
    m_edit->clear();
    m_completion->takeCurrentEdit();
    m_completion->closeDropDownList();
    if (typed.isEmpty())
        return false;
    // The token lands where the typing stood and the index moves past it, so further typing goes
    // on behind it.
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
    // For "a;b;c" the last separator is at 3, so "a;b" gives the tokens a and b, and "c" stays in
    // the edit. Empty pieces, as in "a;;b", are skipped.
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
    // Splitting goes before the request, so the filter is the unfinished rest and not the whole
    // pasted list.
    splitTypedText();
    m_completion->requestFilter();
    if (m_EditHandler)
        m_EditHandler();
}

void CContactTokenField::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setReadOnly(!editable);
}

bool CContactTokenField::editorKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    // A read-only line edit still receives keys; swallowing these two here keeps tokens from being
    // selected for deletion and removed.
    if (!m_editable && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
        return true;
    // Shift and the keypad do not count as modifiers; with Ctrl, Alt or Meta held, the key
    // bypasses the pop-up and the commands.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    // While the pop-up shows, the arrows and Return are its own; Escape and Return end it.
    CContactPopup* popup = m_completion->popup();
    if (m_completion->isPopupShown() && popup && plain) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            popup->keyDown(key);
            return true;
        }
        if (isReturn(key)) {
            // The pop-up gets Return before the commit, because commitEdit clears the edit and
            // closes the pop-up.
            popup->keyDown(key);
            commitEdit();
            m_completion->closeDropDownList();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Runs while the pop-up still counts as shown, so handleCommand leaves the window
            // open. Closing the pop-up first would let the same Escape close the window too.
            runCommand(TokenFieldCommandForKey(key));
            m_completion->closeDropDownList();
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
        // With nothing typed this gives false, and Return goes on to the line edit.
        return commitEdit();
    case Qt::Key_Tab:
        // What was typed becomes a token on the way, and Tab goes on to the next field at once, as
        // everywhere on the desktop.
        if (plain)
            commitEdit();
        return false;
    case Qt::Key_Backspace:
        if (m_selected >= 0) {
            deleteSelectedToken();
            return true;
        }
        // Deleting takes two strokes: the first Backspace at the start of the edit selects the
        // token before it, the second removes it.
        if (atStart && m_editIndex > 0) {
            m_selected = int(m_editIndex) - 1;
            update();
            return true;
        }
        break;
    case Qt::Key_Delete:
        if (m_selected >= 0) {
            deleteSelectedToken();
            return true;
        }
        // Unlike Backspace, this needs an empty edit before it selects the token behind.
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
            // commitEdit has moved the index past a new token, so one step back lands before it.
            // With tokens A and B, index 1 and "x" typed, the row becomes A x B and the index goes
            // 2, then 1; with nothing typed it goes from 1 to 0.
            m_editIndex = m_editIndex > 0 ? m_editIndex - 1 : 0;
            relayout();
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && m_editIndex < m_tokens.size() && plain) {
            const bool made = commitEdit();
            m_selected = -1;
            // A token just made already counts as the step to the right, so the index moves on
            // only when nothing was typed.
            m_editIndex = std::min(m_editIndex + (made ? 0 : 1), m_tokens.size());
            relayout();
            return true;
        }
        break;
    default:
        break;
    }
    // A key that gets this far belongs to the line edit, and the token selection ends with it.
    if (m_selected >= 0) {
        m_selected = -1;
        update();
    }
    return false;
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
            m_completion->takeCurrentEdit();
            m_completion->closeDropDownList();
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason)
                break;
            const CContactPopup* popup = m_completion->popup();
            if (reason == Qt::ActiveWindowFocusReason && popup && popup->popupWindow()
                && QApplication::activeWindow() == popup->popupWindow()) {
                // A platform that activates the list's window on showing it: the typing stays here.
                window()->activateWindow();
                break;
            }
            m_selected = -1;
            // Leaving the field (not the window) makes a token of the typed text.
            if (reason != Qt::ActiveWindowFocusReason)
                commitEdit();
            // commitEdit has done both already when the focus moved within the window; these calls
            // serve the switch to another window, where the typed text stays uncommitted.
            m_completion->takeCurrentEdit();
            m_completion->closeDropDownList();
            update();
            break;
        }
        default:
            break;
        }
        return false;
    }
    // Objects other than the edit get here; true swallows the click that ended the completion.
    if (m_completion->outsideClick(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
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
    // Eight spare pixels beside the text; an empty edit gets the minimum of 16.
    const int editWidth = std::max(kMinEditWidth, metrics.horizontalAdvance(typed) + 8);

    std::vector<QRect> rects(m_tokens.size());
    int x = kGap + 1;
    int editX = x;
    // Runs one step past the last token, since the edit may stand behind all of them.
    for (size_t i = 0; i <= m_tokens.size(); ++i) {
        if (i == m_editIndex) {
            editX = x;
            x += editWidth + (i < m_tokens.size() ? kGap : 0);
        }
        if (i == m_tokens.size())
            break;
        const int textWidth = metrics.horizontalAdvance(m_tokens[i]->displayText());
        // Text 100 wide gives a chip of 116; from 224 on the chip stays at 240 and paintEvent
        // elides the text.
        const int w = std::min(kTokenMaxWidth, textWidth + 2 * kPadding + 2);
        rects[i] = QRect(x, y, w, chipHeight);
        x += w + kGap;
    }
    // The typed text stays in sight.
    const int contentWidth = x;
    // Scrolls just far enough: an edit at 300, 50 wide, in a field of 200 gives a scroll of 150.
    // The clamp below takes the scroll back when the content shrinks.
    if (editX + editWidth - m_scroll > width())
        m_scroll = editX + editWidth - width();
    if (editX - m_scroll < 0)
        m_scroll = editX - kGap;
    m_scroll = std::clamp(m_scroll, 0, std::max(0, contentWidth - width()));
    // Rectangles are stored already scrolled, so painting and tokenAt use widget coordinates
    // directly.
    for (QRect& r : rects)
        r.translate(-m_scroll, 0);
    m_rects = std::move(rects);
    const int left = editX - m_scroll;
    // Behind the last token the edit fills the rest of the field, so a click there lands in it and
    // not in mousePressEvent.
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
    // Keeps chips that are partly scrolled out from painting over the frame.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    // Both bounds are needed, as m_rects may lag behind m_tokens until the next relayout.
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
        // Leaves 12 pixels less than the chip's width: 104 for text of 100, so only chips cut at
        // the maximum width are elided.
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
    // Counts chips whose centre lies left of the click, using the layout after the commit: centres
    // at 40 and 120 and a click at 90 give gap 1.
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
    // The new token shifts those from its place onward: with the typing at 1, token 1 becomes 2;
    // with the typing at 2, token 1 keeps its index.
    if (commitEdit() && before <= size_t(index))
        ++index;
    const QString text = m_tokens[size_t(index)]->displayText();
    // The token goes together with its address, and committing the edited text makes a new one.
    // The index is set before setText, whose textChanged signal already lays out the field.
    m_tokens.erase(m_tokens.begin() + index);
    m_editIndex = size_t(index);
    m_selected = -1;
    m_edit->setText(text);
    m_edit->setFocus(Qt::MouseFocusReason);
    m_completion->takeCurrentEdit();
    relayout();
}
