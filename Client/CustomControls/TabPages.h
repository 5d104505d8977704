#pragma once
// The pages of a tab view without tabs or border: a stack of page widgets, each with a label and an
// identifier, that draws no background of its own. The tab views pair it with a row of tabs.
#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QVariant>

class CTabPages : public QStackedWidget
{
    Q_OBJECT
public:
    explicit CTabPages(QWidget* parent = nullptr);

    // Takes the page. A page already held only gets the new label and identifier.
    void addTabViewItem(QWidget* page, const QString& label, const QVariant& identifier = QVariant());
    // Takes the page out and deletes it later; a page not held changes nothing.
    void removeTabViewItem(QWidget* page);

    QList<QWidget*> tabViewItems() const;
    QWidget* selectedTabViewItem() const { return currentWidget(); }
    // -1 for a page not held.
    int indexOfTabViewItem(QWidget* page) const { return page ? indexOf(page) : -1; }
    // The first page with the identifier; null for none (and for an invalid identifier).
    QWidget* tabViewItemWithIdentifier(const QVariant& identifier) const;
    int indexOfTabViewItemWithIdentifier(const QVariant& identifier) const;
    // Selects the page; an index outside the pages changes nothing.
    void selectTabViewItemAtIndex(int index);

    QString label(int index) const;
    void setLabel(int index, const QString& label);
    QStringList labels() const;
    QVariant identifier(int index) const;
};
