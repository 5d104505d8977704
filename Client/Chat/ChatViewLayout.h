#pragma once
// Where the parts of a chat view go (widget coordinates, y downwards): the live-comment pane has its
// input along the top, growing downwards with its text while the history below shrinks (and hides
// when nothing is left of it); the chat window has the address strip along the top until the
// conversation starts, the history in the middle and the input along the bottom.
#include <QRect>
#include <QSize>

struct ChatViewLayout
{
    QRect input;
    QRect history;
    bool historyHidden = false;
    QRect strip;   // empty when there is none
    QRect button;  // inside the strip
    QRect field;   // inside the strip
};

// `textHeight` is the height the pane's input text needs at its width (0 or less: the first line).
ChatViewLayout LayoutChatView(bool embedded, bool stripShown, QSize size, int textHeight = 0);
