/*
 * Shows a text over an item view as long as the view has nothing to list. Events of the view and
 * its viewport and signals of the model all end in refresh(), which first attaches to the view's
 * present model, then counts its rows and shows or hides the label.
 */
#include "Client/CustomControls/EmptyListNotice.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>

CEmptyListNotice::CEmptyListNotice(QAbstractItemView* view) : QLabel(view->viewport()), m_view(view)
{
    setObjectName(QStringLiteral("emptyListNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // Clicks and drops of the mouse pass through the label to the viewport beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::PlaceholderText);
    hide();
    view->viewport()->installEventFilter(this);
    // A view announces no change of its model: the notice looks again whenever the view lays out.
    view->installEventFilter(this);
    follow(view->model());
}

void CEmptyListNotice::setNotice(const QString& text)
{
    setText(text);
    refresh();
}

void CEmptyListNotice::follow(QAbstractItemModel* model)
{
    if (m_model == model)
        return;
    // The guarded pointer turns null when the model is destroyed, so only a living model is
    // disconnected.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (!model)
        return;
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &CEmptyListNotice::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &CEmptyListNotice::refresh);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CEmptyListNotice::refresh);
}

void CEmptyListNotice::refresh()
{
    follow(m_view->model());
    // No model counts as empty. Rows are counted under the view's root index, so an empty branch
    // of a filled model shows the notice too.
    const bool empty = !m_model || m_model->rowCount(m_view->rootIndex()) == 0;
    const bool show = empty && !text().isEmpty();
    if (show)
        setGeometry(m_view->viewport()->rect().adjusted(12, 0, -12, 0));
    setVisible(show);
}

bool CEmptyListNotice::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        refresh();
    return QLabel::eventFilter(watched, event);
}
