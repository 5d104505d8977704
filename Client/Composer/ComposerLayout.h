#pragma once
// The frames of the composer's parts, bottom-left in the composer's bounds: the formatting bar at the
// very top (while the body shows HTML), the header view below it, the body filling the rest, and the
// attachment list at the bottom of the body's area.
#include <QRect>

struct ComposerLayoutInput
{
    QRect bounds;
    bool embedded = true;
    bool bodyShowsHtml = true;  // also while there is no body editor yet
    bool cc = true;
    bool bcc = false;
};

struct ComposerFrames
{
    QRect formattingBar;
    QRect header;
    QRect content;
    QRect attachments;
    QRect segment;
};

ComposerFrames composerFrames(const ComposerLayoutInput& in);
