#pragma once
// Whether the program's pointer says "busy" (the sign of work the user waits for).
#include <QCursor>
#include <QGuiApplication>

inline bool busyPointerShown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::BusyCursor;
}
