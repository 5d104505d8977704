/*
 * Remembers where a chat window was and finds a usable place for the next one. load() and save()
 * convert between the stored bottom-left frame and Qt's top-left terms, while onScreen() and
 * besideOthers() are pure geometry on the values passed in.
 */
#include "Client/Chat/ChatWindowPlace.h"

#include "Client/CustomControls/CustomWindows.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/ProfileStore.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace {

constexpr char kSection[] = "Settings";

int screenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the height is 0, so callers need no null check.
    return screen ? screen->geometry().height() : 0;
}

int64_t distance(const QRect& area, const QPoint& p)
{
    // QRect's right() and bottom() are the last pixels inside, so a point on them has distance 0.
    // The result is squared, which is enough for comparing, and widened to 64 bits before
    // multiplying.
    const int dx = p.x() < area.left() ? area.left() - p.x() : p.x() > area.right() ? p.x() - area.right() : 0;
    const int dy = p.y() < area.top() ? area.top() - p.y() : p.y() > area.bottom() ? p.y() - area.bottom() : 0;
    return int64_t(dx) * dx + int64_t(dy) * dy;
}

}  // namespace

namespace ChatWindowPlace {

QPoint onScreen(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return saved.topLeft();
    const QRect grip(saved.x(), saved.y(), std::min(saved.width(), kGrip), 1);
    for (const QRect& area : screens)
        if (area.intersects(grip))
            return saved.topLeft();
    const QRect* nearest = &screens.front();
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const QRect& area : screens)
        if (const int64_t d = distance(area, saved.topLeft()); d < best) {
            best = d;
            nearest = &area;
        }
    const QRect& a = *nearest;
    // On an area from 0 to 1919, a window 400 wide saved at x 3000 moves to 1520. The inner max
    // keeps the upper bound from falling below the lower one when the window is wider than the
    // screen; its left edge then stays visible.
    const int x = std::clamp(saved.x(), a.left(), std::max(a.left(), a.right() + 1 - saved.width()));
    const int y = std::clamp(saved.y(), a.top(), std::max(a.top(), a.bottom() + 1 - saved.height()));
    return {x, y};
}

QPoint besideOthers(QPoint origin, const QList<QPoint>& taken)
{
    // Each step leaves one window's place behind, so as many steps as windows always find one.
    for (qsizetype i = 0; i <= taken.size() && taken.contains(origin); ++i)
        origin += QPoint(kStep, kStep);
    return origin;
}

std::optional<QRect> load()
{
    QString text;
    GetProfileString(kSection, kFrameName, QString(), text);
    const QRect frame = CWindow::rectFromString(text);
    if (!frame.isValid())
        return std::nullopt;
    return BottomLeft::toTopLeft(frame, screenHeight());
}

void save(const QRect& frameTopLeft)
{
    // Must use the same screen height as load(), or the frame would come back vertically shifted.
    WriteProfileString(kSection, kFrameName, CWindow::rectToString(BottomLeft::fromTopLeft(frameTopLeft, screenHeight())));
}

}  // namespace ChatWindowPlace
