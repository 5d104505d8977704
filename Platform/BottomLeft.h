#pragma once
// Window layouts are given with the origin at the bottom left of their container and y growing
// upwards; Qt's origin is the top left. Every conversion goes through these functions, so layout
// code and tests keep the layouts' own numbers.
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace BottomLeft {

// A frame inside a container of the given height, into Qt's top-left frame. The conversion is its own
// inverse, so the same call turns a Qt frame back into a bottom-left one.
inline QRectF toTopLeft(const QRectF& frame, qreal containerHeight)
{
    return QRectF(frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height());
}
inline QRect toTopLeft(const QRect& frame, int containerHeight)
{
    return QRect(frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height());
}
inline QRectF fromTopLeft(const QRectF& frame, qreal containerHeight)
{
    return toTopLeft(frame, containerHeight);
}
inline QRect fromTopLeft(const QRect& frame, int containerHeight)
{
    return toTopLeft(frame, containerHeight);
}

// A point: y is measured from the other edge.
inline QPointF toTopLeft(const QPointF& point, qreal containerHeight)
{
    return QPointF(point.x(), containerHeight - point.y());
}
inline QPointF fromTopLeft(const QPointF& point, qreal containerHeight)
{
    return toTopLeft(point, containerHeight);
}

}  // namespace BottomLeft
