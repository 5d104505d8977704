#pragma once
// The small pull-down beside a row of the address editor that chooses which of several values of the
// entry the row shows. Its menu is made at the moment it opens (willPopUp), so that the check marks
// show which values hold something now; choosing an entry sends its index.
#include <QToolButton>

#include <vector>

class QMenu;

class CKindPullDown : public QToolButton
{
    Q_OBJECT
public:
    explicit CKindPullDown(QWidget* parent = nullptr);

    // Replaces the menu's entries: one per title, checked where `checked` says so.
    void setEntries(const QStringList& titles, const std::vector<bool>& checked);
    QStringList titles() const;
    std::vector<bool> checkedEntries() const;
    // Chooses the entry as the user does: the menu is made, then the entry taken.
    void choose(int index);

Q_SIGNALS:
    void willPopUp();
    void kindChosen(int index);

private:
    QMenu* m_menu;
};
