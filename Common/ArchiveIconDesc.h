#pragma once
// The icon of an archive-tree node: a cell of an image sheet, an archive colour and the overlay mark.
#include <cstdint>

struct t_archiveIconDesc
{
    uint32_t index = 0;    // cell index
    uint32_t color = 0;    // archive colour, 0 none, else 1 to 20
    uint8_t iconlist = 0;  // 0 symbols sheet, 1 toolbar sheet
    uint8_t overlay = 0;   // non-zero draws the overlay symbol on top

    bool operator==(const t_archiveIconDesc&) const = default;
};
