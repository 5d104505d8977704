/*
 * Joins a token field and the combo box lying under it into one recipient input. Commands typed in
 * the token field arrive at doCommandBySelector(), which steps through the combo box's entries or
 * removes one; a chosen entry goes back to the token field as text. Two program-wide hooks steer
 * this: the history preference is asked at each use, while the token field factory is read once
 * per constructor and so must be set before a field is made.
 */
#include "Client/CustomControls/EditContactView.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/ContactTokenFieldStandIn.h"
#include "Client/CustomControls/CustomComboBox.h"
#include "Client/Dialogs/Base/MessageBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

constexpr quint32 kAskYesNo = DialogFlag::Yes | DialogFlag::No;

}  // namespace

CEditContactView::HistoryPreference& CEditContactView::historyPreference()
{
    static HistoryPreference preference;
    return preference;
}

CEditContactView::TokenFieldFactory& CEditContactView::tokenFieldFactory()
{
    static TokenFieldFactory factory;
    return factory;
}

bool CEditContactView::isHistoryEnabled()
{
    // With no getter set the history counts as off.
    const auto& get = historyPreference().isEnabled;
    return get && get();
}

CEditContactView::CEditContactView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Added first, so that the token field covers all of it but the arrow.
    m_ComboBox = new CComboBox(this);
    // Neither the combo box nor its line edit takes the focus, so the keyboard stays with the
    // token field, which is also this widget's focus proxy.
    m_ComboBox->setFocusPolicy(Qt::NoFocus);
    m_ComboBox->lineEdit()->setFocusPolicy(Qt::NoFocus);
    connect(m_ComboBox, &CComboBox::willPopUp, this, &CEditContactView::comboBoxWillPopUp);
    connect(m_ComboBox, &CComboBox::willDismiss, this, &CEditContactView::comboBoxWillDismiss);
    // The platform's list closes before it tells which entry was chosen.
    connect(m_ComboBox, &QComboBox::activated, this, &CEditContactView::takeEntry);
    m_ComboBox->view()->installEventFilter(this);

    const TokenFieldFactory& factory = tokenFieldFactory();
    m_TokenField = factory ? factory(this) : nullptr;
    // Covers both an unset factory and one that returns null, so m_TokenField is never null after
    // construction.
    if (!m_TokenField)
        m_TokenField = new CContactTokenFieldStandIn(this);
    QWidget* field = m_TokenField->widget();
    field->setParent(this);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->raise();
    m_TokenField->setCommandHandler([this](const QString& command) { return doCommandBySelector(command); });
    setFocusProxy(field);
    layoutParts();
}

CEditContactView::CEditContactView(int tag, QWidget* parent) : CEditContactView(parent)
{
    setTag(tag);
}

CEditContactView::~CEditContactView()
{
    // The handler captures this object. The token field's widget is a child and is deleted only by
    // the QWidget destructor, after this class's part is gone, so a command sent that late must
    // find no handler.
    m_TokenField->setCommandHandler(nullptr);
}

void CEditContactView::setTag(int tag)
{
    ViewCustom::setTag(this, tag);
    ViewCustom::setTag(m_ComboBox, tag);
    ViewCustom::setTag(m_TokenField->widget(), tag);
}

void CEditContactView::layoutParts()
{
    m_ComboBox->setGeometry(0, 0, width(), height());
    // At a width of 300 the token field covers 280 and leaves 20 for the arrow; below 20 it gets
    // width 0 instead of a negative one.
    m_TokenField->widget()->setGeometry(0, 0, std::max(0, width() - kArrowWidth), height());
}

void CEditContactView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void CEditContactView::loadMRUList() { m_ComboBox->loadMRUList(); }
void CEditContactView::removeItemAtIndex(int index) { m_ComboBox->removeItemAtIndex(index); }
void CEditContactView::setHistoryDelegate(QObject* delegate) { m_ComboBox->setHistoryDelegate(delegate); }
void CEditContactView::setSzKey(const QString& key) { m_ComboBox->setSzKey(key); }

void CEditContactView::setShowAlternateArrowAndBackground(bool showOwnArrow, bool drawBackground,
                                                         const QColor& backgroundColor, const QColor& arrowColor)
{
    m_ComboBox->setShowAlternateArrowAndBackground(showOwnArrow, drawBackground, backgroundColor, arrowColor);
}

void CEditContactView::saveMRUList()
{
    QString line;
    m_TokenField->getContactsResolvedAsString(line);
    if (line.isEmpty())
        return;
    // The combo box's saveMRUList() takes no text, so the line is handed over through its edit
    // text.
    m_ComboBox->setEditText(line);
    m_ComboBox->saveMRUList();
}

bool CEditContactView::historyShouldBeEnabled()
{
    if (PelquinMessageBox(window(), QStringLiteral("IDS_SUBJECTHISTORY"), kAskYesNo) != DialogResult::OK)
        return false;
    if (const auto& set = historyPreference().setEnabled)
        set(true);
    // comboBoxWillPopUp() skips loading while the history is off, so the list is fetched here for
    // the next arrow key.
    loadMRUList();
    return true;
}

bool CEditContactView::stepHistory(int step)
{
    const int count = m_ComboBox->count();
    if (count == 0)
        return false;
    const int current = m_ComboBox->currentIndex();
    // Adding count keeps the remainder from going negative: with 5 entries, a step of -1 from
    // entry 0 gives 4 % 5 = 4, and +1 from entry 4 gives 10 % 5 = 0. With no current entry both
    // directions start at entry 0.
    const int next = current < 0 ? 0 : (current + step + count) % count;
    // This does not emit activated, which answers to the user's choice alone, so takeEntry() does
    // not add the same text a second time.
    m_ComboBox->setCurrentIndex(next);
    if (const QString text = m_ComboBox->itemText(next); !text.isEmpty())
        addContactsFromString(text);
    return true;
}

bool CEditContactView::doCommandBySelector(const QString& command)
{
    if (command == QLatin1String("moveDown:") || command == QLatin1String("moveUp:")) {
        // While the history is off the key is spent on the question and reported as consumed. Once
        // it is on, the step is made and the command is still reported as not consumed.
        if (!isHistoryEnabled()) {
            historyShouldBeEnabled();
            return true;
        }
        stepHistory(command == QLatin1String("moveDown:") ? 1 : -1);
        return false;
    }
    if (command == QLatin1String("deleteForward:")) {
        if (m_ComboBoxOpen) {
            // The entry the open list shows as chosen.
            const QModelIndex shown = m_ComboBox->view()->currentIndex();
            // Without a current row in the list the combo box's own current index counts; if that
            // is -1 too, nothing is removed.
            const int index = shown.isValid() ? shown.row() : m_ComboBox->currentIndex();
            if (index >= 0) {
                m_ComboBox->setCurrentIndex(index);
                m_ComboBox->removeItemAtIndex(index);
            }
        }
        return false;
    }
    if (command == QLatin1String("cancelOperation:")) {
        m_TokenField->handleCommand(command);
        return false;
    }
    return false;
}

void CEditContactView::comboBoxWillPopUp()
{
    if (!isHistoryEnabled())
        return;
    // Set only with the history on, so forward delete leaves a list opened without it alone.
    m_ComboBoxOpen = true;
    m_ComboBox->loadMRUList();
}

void CEditContactView::comboBoxWillDismiss()
{
    m_ComboBoxOpen = false;
}

void CEditContactView::takeEntry(int index)
{
    // An empty entry is passed over, so choosing it leaves the recipients as they are.
    if (const QString text = m_ComboBox->itemText(index); !text.isEmpty()) {
        addContactsFromString(text);
        m_ComboBox->update();
    }
}

bool CEditContactView::eventFilter(QObject* watched, QEvent* event)
{
    // While the list is open it has the keyboard: forward delete there removes the entry shown.
    if (watched == m_ComboBox->view() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // The command's answer is dropped and the key is swallowed either way, so the list does
        // not act on Delete as well.
        doCommandBySelector(QStringLiteral("deleteForward:"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
