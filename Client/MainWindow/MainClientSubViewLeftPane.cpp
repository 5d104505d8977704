#include "Client/MainWindow/MainClientSubViewLeftPane.h"

#include "Client/Categories/SplitViewCustom.h"
#include "Client/MainWindow/HorizontalSplitView.h"
#include "Client/MainWindow/SplitSubviews.h"

CMainClientSubViewLeftPane::CMainClientSubViewLeftPane(QWidget* parent) : QWidget(parent), m_split(new CHorizontalSplitView(this))
{
    setObjectName(QStringLiteral("leftArea"));
    m_split->setObjectName(QStringLiteral("leftArea:split"));
    m_split->setGeometry(rect());
}

void CMainClientSubViewLeftPane::addSubview(QWidget* view)
{
    QList<QWidget*> views = subviews();
    if (!views.contains(view))
        views << view;
    setSubviews(views);
}

void CMainClientSubViewLeftPane::setSubviews(const QList<QWidget*>& views) { SetSplitSubviews(m_split, views, this); }

QList<QWidget*> CMainClientSubViewLeftPane::subviews() const { return SplitSubviews(m_split); }

void CMainClientSubViewLeftPane::setDelegate(ISplitViewDelegate* delegate) { m_split->setDelegate(delegate); }

void CMainClientSubViewLeftPane::loadLayoutWithName(const QString& name) { SplitViewCustom::loadLayoutWithName(m_split, name); }

void CMainClientSubViewLeftPane::storeLayoutWithName(const QString& name) { SplitViewCustom::storeLayoutWithName(m_split, name); }

void CMainClientSubViewLeftPane::adjustSubviews() { m_split->adjustSubviews(); }

void CMainClientSubViewLeftPane::resetFrame() { m_split->setGeometry(rect()); }

void CMainClientSubViewLeftPane::resizeEvent(QResizeEvent* event)
{
    m_split->setGeometry(rect());
    QWidget::resizeEvent(event);
}
