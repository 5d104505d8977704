#pragma once
// The 35 lead times that every reminder and duration choice of the calendar windows offers: the
// index of a choice stands for a fixed number of minutes.
#include <array>
#include <cstdint>

inline constexpr int kReminderChoiceCount = 35;

// Minutes by choice index: 0 to 60 in six steps, every hour up to a day, then 2 to 7 days.
inline constexpr std::array<int32_t, kReminderChoiceCount> reminderTable = {
    0,    5,    10,   15,   30,   60,   120,  180,  240,  300,  360,  420,  480,  540,  600,  660,  720, 780,
    840,  900,  960,  1020, 1080, 1140, 1200, 1260, 1320, 1380, 1440, 2880, 4320, 5760, 7200, 8640, 10080};

// The minutes of a choice index. An index outside the choice is clamped to it, so a damaged stored
// index never reads beyond the table.
long GetMinutesFromTable(long index);
