/*
 * Moves a combo box's entries to and from numbered profile keys, and separately diverts clicks on
 * the arrow to a callback. Loading and saving both change the entry list under a KeepText guard,
 * which puts an editable box's text back when its scope ends. Both ways of saving end in
 * writeEntries, whose closing empty text is what tells loadMRUList where to stop.
 */
#include "Client/Categories/ComboBoxCustom.h"

#include "QVAPI/foundation/ProfileStore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// The position follows the key without a separator: "Find" at 2 gives "Find2".
QByteArray entryKey(const char* key, int position)
{
    return QByteArray(key) + QByteArray::number(position);
}

// Qt makes an editable combo box show an entry when the first one is added; the history never
// changes what the user sees or types.
class KeepText
{
public:
    explicit KeepText(QComboBox* combo) : m_combo(combo), m_text(combo->currentText()) {}
    // Setting the index to -1 detaches the box from any entry and empties the edit field, so the
    // saved text must be set after it.
    ~KeepText()
    {
        if (m_combo->isEditable()) {
            m_combo->setCurrentIndex(-1);
            m_combo->setEditText(m_text);
        }
    }

private:
    QComboBox* m_combo;
    QString m_text;
};

void writeEntries(QComboBox* combo, const char* section, const char* key)
{
    const int count = combo->count();
    for (int i = 0; i < count; ++i)
        WriteProfileString(section, entryKey(key, i).constData(), combo->itemText(i));
    // The empty text also hides leftovers of a longer history: with 3 entries now and 5 before,
    // key 3 becomes empty and the old key 4 is not reached by a load.
    WriteProfileString(section, entryKey(key, count).constData(), QString());
}

class ArrowPressFilter : public QObject
{
public:
    // The combo box is the QObject parent, so the filter is deleted with it.
    ArrowPressFilter(QComboBox* combo, std::function<void()> onArrow)
        : QObject(combo), m_combo(combo), m_onArrow(std::move(onArrow))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || mouse->button() != Qt::LeftButton)
            return false;
        // The event may come from the text field, so its position is converted to the combo box's
        // coordinates, in which isArrowPoint measures.
        const QPoint point = widget->mapTo(m_combo, mouse->position().toPoint());
        if (widget != m_combo && !m_combo->isAncestorOf(widget))
            return false;
        if (!ComboBoxCustom::isArrowPoint(m_combo, point))
            return false;
        // A double click is swallowed without a call, since its first press has already made one.
        if (event->type() == QEvent::MouseButtonPress && m_onArrow)
            m_onArrow();
        return true;
    }

private:
    QComboBox* m_combo;
    std::function<void()> m_onArrow;
};

}  // namespace

namespace ComboBoxCustom {

int loadMRUList(QComboBox* combo, const char* section, const char* key)
{
    if (!combo || !section || !key)
        return 0;
    // Must be built before clear(), which also empties the edit field.
    KeepText keep(combo);
    combo->clear();
    int read = 0;
    for (; read < kMaxHistoryEntries; ++read) {
        QString text;
        GetProfileString(section, entryKey(key, read).constData(), QString(), text);
        if (text.isEmpty())
            break;
        combo->insertItem(read, text);
    }
    return read;
}

void saveMRUList(QComboBox* combo, const char* section, const char* key)
{
    if (!combo || !section || !key)
        return;
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    {
        KeepText keep(combo);
        // Removing the equal entry first keeps the text from appearing twice; its old place closes
        // up and the others keep their order.
        const int existing = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (existing >= 0)
            combo->removeItem(existing);
        combo->insertItem(0, text);
    }
    writeEntries(combo, section, key);
}

void reSaveMRUList(QComboBox* combo, const char* section, const char* key)
{
    if (combo && section && key)
        writeEntries(combo, section, key);
}

bool isArrowPoint(const QComboBox* combo, const QPoint& point)
{
    // With a width of 120 the area is x 100 to 119; a box no wider than kArrowWidth is all arrow.
    return combo && combo->rect().contains(point) && point.x() >= combo->width() - kArrowWidth;
}

void routeArrowPresses(QComboBox* combo, std::function<void()> onArrow)
{
    if (!combo)
        return;
    auto* filter = new ArrowPressFilter(combo, std::move(onArrow));
    combo->installEventFilter(filter);
    // Only the text field present now gets the filter, so call this after the box has been made
    // editable.
    if (QLineEdit* edit = combo->lineEdit())
        edit->installEventFilter(filter);
}

}  // namespace ComboBoxCustom
