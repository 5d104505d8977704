#pragma once
// Any combo box's entries as a most-recently-used history in the profile store: entry i under the key
// "<key><i>" of the section, newest first, the empty text after the last one. Loading and saving
// keep the text the user is typing.
//
// Also the arrow area of the toolkit's combo boxes: the rightmost kArrowWidth points, also where the
// style lets the text field reach over them.
#include <QPoint>

#include <functional>

class QComboBox;

namespace ComboBoxCustom {

// At most this many entries are read back.
inline constexpr int kMaxHistoryEntries = 100;
inline constexpr int kArrowWidth = 20;

// Replaces the entries by the stored ones (up to the first empty text, at most kMaxHistoryEntries);
// answers how many were read. Section and key are UTF-8.
int loadMRUList(QComboBox* combo, const char* section, const char* key);
// Puts the current text first (an equal entry, compared exactly, moves there) and stores every
// entry; an empty text saves nothing.
void saveMRUList(QComboBox* combo, const char* section, const char* key);
// Stores every entry as it is.
void reSaveMRUList(QComboBox* combo, const char* section, const char* key);

// Whether the point (in the combo box's terms) lies in the arrow area.
bool isArrowPoint(const QComboBox* combo, const QPoint& point);
// A left press in the arrow area, on the combo box or on its text field, calls `onArrow` instead of
// reaching either of them.
void routeArrowPresses(QComboBox* combo, std::function<void()> onArrow);

}  // namespace ComboBoxCustom
