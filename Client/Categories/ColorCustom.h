#pragma once
// Colours of the toolkit: packed 0x00BBGGRR values, and the colour tables of themes, surfaces, the
// calendar and the message grid.
#include <QColor>

#include <cstdint>

namespace ColorCustom {

// Red is the low byte, then green, then blue; the top byte is ignored.
QColor colorFromRGB(uint32_t packed, float alpha = 1.0f);
// Components 0 to 255.
QColor colorWithDevice255(long red, long green, long blue, long alpha);
// Red, green and blue equal; alpha is not compared.
bool isSameColor(const QColor& a, const QColor& b);

}  // namespace ColorCustom
