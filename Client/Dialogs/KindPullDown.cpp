/*
 * Offers a menu of checkable entries and reports the chosen one by its index. willPopUp goes out
 * before the menu shows, which lets a receiver refill it through setEntries.
 */
#include "Client/Dialogs/KindPullDown.h"

#include <QMenu>

CKindPullDown::CKindPullDown(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    setPopupMode(QToolButton::InstantPopup);
    setArrowType(Qt::DownArrow);
    setMenu(m_menu);
    setFixedSize(22, 22);
    connect(m_menu, &QMenu::aboutToShow, this, &CKindPullDown::willPopUp);
}

void CKindPullDown::setEntries(const QStringList& titles, const std::vector<bool>& checked)
{
    m_menu->clear();
    for (int i = 0; i < titles.size(); ++i) {
        QAction* entry = m_menu->addAction(titles[i]);
        entry->setCheckable(true);
        // Titles beyond the end of `checked` stay unchecked: with three titles and two flags, the
        // third has no mark.
        entry->setChecked(size_t(i) < checked.size() && checked[size_t(i)]);
        connect(entry, &QAction::triggered, this, [this, i] { Q_EMIT kindChosen(i); });
    }
}

QStringList CKindPullDown::titles() const
{
    QStringList out;
    for (const QAction* entry : m_menu->actions())
        out << entry->text();
    return out;
}

std::vector<bool> CKindPullDown::checkedEntries() const
{
    std::vector<bool> out;
    for (const QAction* entry : m_menu->actions())
        out.push_back(entry->isChecked());
    return out;
}

void CKindPullDown::choose(int index)
{
    // Sent by hand because no menu opens here. The entries are read only afterwards, as a receiver
    // may have replaced them.
    Q_EMIT willPopUp();
    const QList<QAction*> entries = m_menu->actions();
    if (index >= 0 && index < entries.size())
        entries[index]->trigger();
}
