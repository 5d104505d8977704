#pragma once
// Driving an attachment list as the user does: a row's point, and an entry of the context menu a
// right click on the row opens.
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Categories/MenuCustom.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>

inline QPoint attachmentRowPoint(CAttachmentListView* list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

inline QAction* attachmentMenuEntry(CAttachmentListView* list, int row, int tag)
{
    QWidget* viewport = list->viewport();
    const QPoint at = attachmentRowPoint(list, row);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    for (QMenu* m : list->findChildren<QMenu*>())
        if (m->isVisible())
            for (QAction* a : m->actions())
                if (MenuItemCustom::tag(a) == tag)
                    return a;
    return nullptr;
}

// A file's bytes; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
