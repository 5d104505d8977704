/*
 * Computes the rectangles of a chat view from its size alone, with no widget involved, so the
 * caller can apply them after each change of size or text.
 */
#include "Client/Chat/ChatViewLayout.h"

#include <algorithm>

namespace {

constexpr int kPaneInput = 25;
constexpr int kTextInset = 2;  // above and below the text
constexpr int kWindowInput = 59;
constexpr int kStrip = 30;

}  // namespace

ChatViewLayout LayoutChatView(bool embedded, bool stripShown, QSize size, int textHeight)
{
    const int w = size.width();
    const int h = size.height();
    ChatViewLayout l;
    if (embedded) {
        // For a pane 400 high and a text height of 32, the input takes 36, and the history starts
        // at 38 with 362 left.
        const int input = textHeight > 0 ? textHeight + 2 * kTextInset : kPaneInput;
        l.input = QRect(0, 0, w - 1, input);
        const int history = h - input - 2;
        l.history = QRect(2, input + 2, w - 5, std::max(history, 0));
        l.historyHidden = history <= 0;
        return l;
    }
    l.input = QRect(0, h - kWindowInput, w, kWindowInput);
    if (stripShown) {
        l.strip = QRect(0, 0, w, kStrip);
        l.button = QRect(3, 3, 24, 24);
        l.field = QRect(29, 6, w - 36, 18);
        // The 90 is the strip's 30, the input's 59 and one free pixel between history and input.
        l.history = QRect(0, kStrip, w, h - 90);
    } else {
        l.history = QRect(0, 0, w, h - 60);
    }
    l.historyHidden = l.history.height() <= 0;
    return l;
}
