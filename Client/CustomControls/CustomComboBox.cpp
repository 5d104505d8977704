/*
 * Prepares an editable line edit with inline completion and sends presses on the arrow to
 * showPopup(), which asks the history delegate before the list opens. A shown flag ties
 * showPopup() to hidePopup(), so the two signals come in pairs. The history methods pass the
 * entries to ComboBoxCustom under the key, so setSzKey() has to come before them.
 */
#include "Client/CustomControls/CustomComboBox.h"

#include "Client/Categories/ComboBoxCustom.h"
#include "Client/Categories/ViewCustom.h"

#include <QCompleter>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

CComboBox::CComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setFrame(false);
    setInsertPolicy(QComboBox::NoInsert);
    // setEditable(true) creates both the completer and the line edit; before it, completer() and
    // lineEdit() return null.
    completer()->setCompletionMode(QCompleter::InlineCompletion);
    completer()->setCaseSensitivity(Qt::CaseInsensitive);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QLineEdit* edit = lineEdit();
    edit->setFrame(false);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(p);
    ComboBoxCustom::routeArrowPresses(this, [this] { showPopup(); });
}

CComboBox::CComboBox(int tag, const QString& text, QWidget* parent) : CComboBox(parent)
{
    ViewCustom::setTag(this, tag);
    setEditText(text.isNull() ? QStringLiteral("") : text);
}

void CComboBox::setSzKey(const QString& key)
{
    m_szKey = key;
}

QByteArray CComboBox::szKeyWithUTF8Encoding() const
{
    return m_szKey.toUtf8();
}

void CComboBox::loadMRUList()
{
    if (!m_szKey.isEmpty())
        ComboBoxCustom::loadMRUList(this, kHistorySection, szKeyWithUTF8Encoding().constData());
}

void CComboBox::saveMRUList()
{
    if (!m_szKey.isEmpty())
        ComboBoxCustom::saveMRUList(this, kHistorySection, szKeyWithUTF8Encoding().constData());
}

void CComboBox::removeItemAtIndex(int index)
{
    if (currentIndex() < 0 || index < 0 || index >= count())
        return;
    // Read before the removal, which can move the selection to another entry and put that entry's
    // text in the line edit.
    const QString text = currentText();
    removeItem(index);
    // Removing an entry does not change what the user typed.
    setCurrentIndex(-1);
    setEditText(text);
    if (!m_szKey.isEmpty())
        ComboBoxCustom::reSaveMRUList(this, kHistorySection, szKeyWithUTF8Encoding().constData());
}

void CComboBox::setShowAlternateArrowAndBackground(bool showOwnArrow, bool drawBackground,
                                                   const QColor& backgroundColor, const QColor& arrowColor)
{
    m_ShowOwnArrow = showOwnArrow;
    m_DrawBackground = drawBackground;
    m_BackgroundColor = backgroundColor;
    m_ArrowColor = arrowColor;
    update();
}

void CComboBox::setHistoryDelegate(QObject* delegate)
{
    m_HistoryDelegate = delegate;
}

void CComboBox::showPopup()
{
    // The delegate is held as a QObject, so the cast finds its other base. A delegate that was
    // never set or is already destroyed gives null, and the list opens.
    if (auto* d = dynamic_cast<CComboBoxHistory*>(m_HistoryDelegate.data()); d && !d->isHistoryEnabled(this))
        return;
    Q_EMIT willPopUp();
    m_PopupShown = true;
    QComboBox::showPopup();
}

void CComboBox::hidePopup()
{
    // A hide without a shown list sends no willDismiss().
    if (m_PopupShown) {
        Q_EMIT willDismiss();
        m_PopupShown = false;
    }
    QComboBox::hidePopup();
}

void CComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    if (!m_ShowOwnArrow)
        return;
    QPainter painter(this);
    const qreal W = width();
    // The style's drop-down button is hidden whole, its frame's edges too.
    painter.fillRect(m_DrawBackground ? QRectF(rect()) : QRectF(W - 20, 0, 20, height()), m_BackgroundColor);
    // At a width of 100 the arrow's top edge runs from 87 to 94 and its tip is at 90.5, inside the
    // strip that starts at 80.
    const qreal ax = W - 13;
    if (!QRectF(ax, 9, 7, 4).intersects(QRectF(event->rect())))
        return;
    QPainterPath arrow(QPointF(ax + 7, 9));
    arrow.lineTo(ax, 9);
    arrow.lineTo(ax + 3.5, 13);
    arrow.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, m_ArrowColor);
}
