#pragma once
// Windows that share a frame name: the first takes the saved frame of that name, every further one
// opened while the name is taken is cascaded from the one before.
#include <QString>

class CWindow;

namespace WindowControllerCustom {

// How far each cascaded window lies right of and below the one before.
inline constexpr int kCascadeOffset = 22;

void setWindowFrameAutosaveNameOrCascade(CWindow* window, const QString& frameName);

}  // namespace WindowControllerCustom
