#pragma once
// The composer's focus ring and the state its formatting bar shows at the caret: pure rules that the
// composer applies to its views.
#include <QList>
#include <QVariantMap>

#include <cstdint>
#include <functional>

// The ring of view tags Tab walks through: To, Cc, Bcc, subject, body.
inline const QList<int32_t> kComposerKeyViews = {2, 4, 7, 6, 8};

// The tag that takes the focus when Tab (direction 1) or Shift+Tab (-1) leaves `from`: the next tag
// of the ring, wrapping round, whose view is there (a hidden Cc or Bcc row is not); 0 when there is
// none, `from` is not in the ring or the direction is 0.
int32_t nextKeyViewTag(const QList<int32_t>& ring, int32_t from, int direction, const std::function<bool(int32_t)>& present);

// The formatting bar's buttons that are on for the caret's place, from the editor's answers to
// "queryCommandState" by command name ("Bold", "JustifyLeft", ...). Only one alignment is on: left,
// then centre, then right, then justified, in that order of precedence.
struct ComposerFormattingState
{
    bool bold = false, italic = false, underline = false, strikeThrough = false;
    bool alignLeft = false, alignCenter = false, alignRight = false, alignJustify = false;
    bool orderedList = false, unorderedList = false;
    bool operator==(const ComposerFormattingState&) const = default;
};
ComposerFormattingState formattingStateFor(const QVariantMap& commandStates);
// The command names asked for, in the order above.
QStringList formattingQueryCommands();
