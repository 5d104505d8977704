#pragma once
// Where a chat window opens: at the place of the last one closed, kept in the profile store under
// the frame name "NewChatWindow" (in the windows' bottom-left terms); a place off every screen (a
// screen that went away) is pulled back onto the nearest one.
#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

namespace ChatWindowPlace {

inline constexpr char kFrameName[] = "NewChatWindow";
// The part of a window's top edge that must lie on a screen for the window to be reached.
inline constexpr int kGrip = 40;

// The top-left origin for a frame saved at `saved` (top-left terms) among the screens' available
// areas: unchanged when a strip of its top edge lies on one, else moved onto the screen nearest to it.
QPoint onScreen(const QRect& saved, const QList<QRect>& screens);
// The saved frame in top-left terms; none when nothing usable was saved.
std::optional<QRect> load();
// The origin moved down and right by kStep until no other window starts exactly there, so that a
// second window never hides the first.
inline constexpr int kStep = 22;
QPoint besideOthers(QPoint origin, const QList<QPoint>& taken);
void save(const QRect& frameTopLeft);

}  // namespace ChatWindowPlace
