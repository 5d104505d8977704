#pragma once
// Pop-up buttons (non-editable combo boxes) filled with the three priorities, or with the flag names
// of the session, each with its picture.
#include <QStringList>

#include <functional>

class QComboBox;

namespace PopUpButtonCustom {

// Item indexes of the priority pop-up.
inline constexpr int kPriorityLow = 0;
inline constexpr int kPriorityNormal = 1;
inline constexpr int kPriorityHigh = 2;

// Low (grey), normal and high (red), with their toolbar pictures, in the system font of 12 points.
void fillPopupMenuForPriority(QComboBox* popup);
// One item per flag name, in the order given; item i shows flag picture i - 1 and item 0 an empty
// picture of the flag size.
void fillPopupMenuForFlags(QComboBox* popup);
// The same with names read elsewhere (the session's flag names are server texts: windows read them
// on their worker).
void fillPopupMenuForFlags(QComboBox* popup, const QStringList& names);

// Where the flag names come from: the session sets it once it knows them. Without a provider (the
// default) the flag pop-up stays empty. Main thread only.
using FlagsTextProvider = std::function<QStringList()>;
void setFlagsTextProvider(FlagsTextProvider provider);

}  // namespace PopUpButtonCustom
