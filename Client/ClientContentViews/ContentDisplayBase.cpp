/*
 * Turns Qt's parent changes into the willDisplayContent and willLeaveContent hooks.
 */
#include "Client/ClientContentViews/ContentDisplayBase.h"

#include <QEvent>

CContentDisplayBase::CContentDisplayBase(QWidget* parent)
    : QWidget(parent)
    , m_inPane(parent != nullptr)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool CContentDisplayBase::event(QEvent* event)
{
    // Moving from one pane to another is neither leaving nor showing content.
    if (event->type() == QEvent::ParentChange) {
        // Qt sends ParentChange after the change, so parentWidget() tells the new state while
        // m_inPane still holds the old one.
        const bool inPane = parentWidget() != nullptr;
        if (inPane && !m_inPane)
            willDisplayContent();
        else if (!inPane && m_inPane)
            willLeaveContent();
        m_inPane = inPane;
    }
    return QWidget::event(event);
}
