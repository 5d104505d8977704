/*
 * Computes the frames from the top edge downwards, with y growing upwards.
 */
#include "Client/Composer/ComposerLayout.h"

#include <algorithm>

ComposerFrames composerFrames(const ComposerLayoutInput& in)
{
    constexpr int kBar = 30;
    const QRect& b = in.bounds;
    const int top = b.y() + b.height();
    const int f = in.bodyShowsHtml ? kBar : 0;
    const int h = (in.embedded ? 88 : 58) + (in.cc ? 26 : 0) + (in.bcc ? 26 : 0);
    ComposerFrames frames;
    frames.formattingBar = QRect(b.x(), top - kBar, b.width(), kBar);
    // Bounds at 0 and 600 high, embedded, HTML, Cc shown: h is 114, the header starts at 456, the
    // content is 456 high, the attachments 200.
    frames.header = QRect(0, top - h - f, b.width(), h);
    const int contentHeight = b.height() - h - f;
    frames.content = QRect(0, 0, b.width(), contentHeight);
    frames.attachments = QRect(0, 0, b.width(), std::min(200, contentHeight / 2));
    frames.segment = QRect(0, 0, b.width(), 0);
    return frames;
}
