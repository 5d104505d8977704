/*
 * Keeps a stack of pages whose label and identifier are stored as dynamic properties on the page
 * widgets. Lookups walk the stack in index order and read those properties, so there is no second
 * list to keep in step when pages come, go or move.
 */
#include "Client/CustomControls/TabPages.h"

namespace {

// Kept on the page itself, so that label and identifier travel with it when pages move.
constexpr const char* kLabelProperty = "qorvelTabLabel";
constexpr const char* kIdentifierProperty = "qorvelTabIdentifier";

}  // namespace

CTabPages::CTabPages(QWidget* parent) : QStackedWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
}

void CTabPages::addTabViewItem(QWidget* page, const QString& label, const QVariant& identifier)
{
    if (!page)
        return;
    page->setProperty(kLabelProperty, label);
    page->setProperty(kIdentifierProperty, identifier);
    // A page already held keeps its place in the stack.
    if (indexOf(page) < 0)
        addWidget(page);
}

void CTabPages::removeTabViewItem(QWidget* page)
{
    if (!page || indexOf(page) < 0)
        return;
    // removeWidget() leaves the page a child of the stack, hence the cleared parent. Deletion
    // waits for the event loop, so code of the page that is still running can finish.
    removeWidget(page);
    page->setParent(nullptr);
    page->deleteLater();
}

QList<QWidget*> CTabPages::tabViewItems() const
{
    QList<QWidget*> pages;
    for (int i = 0; i < count(); ++i)
        pages.append(widget(i));
    return pages;
}

int CTabPages::indexOfTabViewItemWithIdentifier(const QVariant& identifier) const
{
    // A page added without an identifier reads back as an invalid QVariant and would otherwise
    // match.
    if (!identifier.isValid())
        return -1;
    for (int i = 0; i < count(); ++i)
        if (widget(i)->property(kIdentifierProperty) == identifier)
            return i;
    return -1;
}

QWidget* CTabPages::tabViewItemWithIdentifier(const QVariant& identifier) const
{
    const int index = indexOfTabViewItemWithIdentifier(identifier);
    return index < 0 ? nullptr : widget(index);
}

void CTabPages::selectTabViewItemAtIndex(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

QString CTabPages::label(int index) const
{
    // widget() gives null for an index out of range, which yields an empty label.
    const QWidget* page = widget(index);
    return page ? page->property(kLabelProperty).toString() : QString();
}

void CTabPages::setLabel(int index, const QString& label)
{
    if (QWidget* page = widget(index))
        page->setProperty(kLabelProperty, label);
}

QStringList CTabPages::labels() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list.append(label(i));
    return list;
}

QVariant CTabPages::identifier(int index) const
{
    const QWidget* page = widget(index);
    // An invalid result means either no such page or a page without an identifier.
    return page ? page->property(kIdentifierProperty) : QVariant();
}
