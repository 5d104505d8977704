/*
 * Ties together a toolbar item's label, view, operation and menu form. When the view is a
 * CGlowButton, target and operation live in that button and the item passes the calls through;
 * with another view, or none, the item stores them itself. A menu form looks up the target when it
 * is triggered, but sends the operation last written to it.
 */
#include "Client/CustomControls/ToolbarItem.h"

#include "Client/Categories/ControlCustom.h"
#include "Client/CustomControls/CustomButtons.h"

#include <QKeySequence>

namespace {

// The operation a menu form sends, kept on the form so that the item can bring it up to date.
constexpr const char* kFormAction = "qorvelToolbarAction";

}  // namespace

CToolbarItem::CToolbarItem(QObject* parent) : CToolbarItem(QString(), parent) {}

CToolbarItem::CToolbarItem(const QString& identifier, QObject* parent)
    : QWidgetAction(parent),
      m_Identifier(identifier),
      m_Attribs{QColor::fromRgbF(0.85f, 0.85f, 0.85f), QColor(Qt::black), QPointF(1, -2), 1}
{
    setObjectName(identifier);
}

CToolbarItem::~CToolbarItem()
{
    // The form is created without a parent, so nothing else would delete it with the item.
    delete m_MenuForm;
}

void CToolbarItem::setLabel(const QString& label, bool labelForToolbar)
{
    setLabel(label, labelForToolbar, true);
}

void CToolbarItem::setLabel(const QString& label, bool labelForToolbar, bool insertMenuItem)
{
    setText(label);
    if (!labelForToolbar)
        return;
    m_LabelForToolbar = true;
    mSameMenuAsLabel = insertMenuItem;
    if (insertMenuItem)
        makeMenuForm();
}

void CToolbarItem::makeMenuForm()
{
    auto* form = new QAction(text());
    form->setShortcut(QKeySequence());
    form->setProperty(kFormAction, action());
    connect(form, &QAction::triggered, this, [this, form] {
        ControlCustom::sendAction(form->property(kFormAction).toString(), target(), this);
    });
    setMenuFormRepresentation(form);
}

void CToolbarItem::setMenuFormRepresentation(QAction* form)
{
    // Without this test, handing in the current form would delete the very object that is to be
    // kept.
    if (form == m_MenuForm)
        return;
    delete m_MenuForm;
    m_MenuForm = form;
}

QAction* CToolbarItem::menuFormRepresentation()
{
    // After setAction a form fetched earlier still sends the former operation until this call
    // rewrites it.
    if (mSameMenuAsLabel && m_MenuForm)
        m_MenuForm->setProperty(kFormAction, action());
    return m_MenuForm;
}

void CToolbarItem::setToolbarImageView(QWidget* view)
{
    if (view == defaultWidget())
        return;
    // QWidgetAction deletes the view it had.
    setDefaultWidget(view);
}

void CToolbarItem::setTarget(QObject* target)
{
    // Set the view first: a target stored in the item is not handed to a button that becomes the
    // view later.
    if (auto* button = qobject_cast<CGlowButton*>(view())) {
        button->setTarget(target);
        return;
    }
    m_Target = target;
}

QObject* CToolbarItem::target() const
{
    if (auto* button = qobject_cast<CGlowButton*>(view()))
        return button->target();
    return m_Target;
}

void CToolbarItem::setAction(const QString& action)
{
    if (auto* button = qobject_cast<CGlowButton*>(view())) {
        button->setAction(action);
        return;
    }
    m_Action = action;
}

QString CToolbarItem::action() const
{
    if (auto* button = qobject_cast<CGlowButton*>(view()))
        return button->action();
    return m_Action;
}
