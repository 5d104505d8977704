#include "Client/Categories/WindowControllerCustom.h"

#include "Client/CustomControls/CustomWindows.h"

#include <QHash>
#include <QPoint>

namespace WindowControllerCustom {

namespace {

// Frame name -> the top-left corner (bottom-left screen terms) the next window of the name starts at.
// Main thread only, like the windows.
QHash<QString, QPoint>& cascadePoints()
{
    static QHash<QString, QPoint> points;
    return points;
}

// Puts the window's top-left corner at the point and answers the point for the next window.
QPoint cascadeTopLeftFromPoint(CWindow* window, const QPoint& topLeft)
{
    QRect frame = window->frameBottomLeft();
    frame.moveTo(topLeft.x(), topLeft.y() - frame.height());
    window->setFrameBottomLeft(frame);
    return QPoint(topLeft.x() + kCascadeOffset, topLeft.y() - kCascadeOffset);
}

}  // namespace

void setWindowFrameAutosaveNameOrCascade(CWindow* window, const QString& frameName)
{
    if (!window)
        return;
    window->setFrameUsingName(frameName);
    const bool named = window->setFrameAutosaveName(frameName);
    QHash<QString, QPoint>& points = cascadePoints();
    QPoint start;
    if (named || !points.contains(frameName)) {
        const QRect frame = window->frameBottomLeft();
        start = QPoint(frame.x(), frame.y() + frame.height());
    } else {
        start = points.value(frameName);
    }
    points.insert(frameName, cascadeTopLeftFromPoint(window, start));
}

}  // namespace WindowControllerCustom
