#include "Client/Categories/ColorCustom.h"

namespace ColorCustom {

QColor colorFromRGB(uint32_t packed, float alpha)
{
    return QColor::fromRgbF(float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                            float((packed >> 16) & 0xFF) / 255.0f, alpha);
}

QColor colorWithDevice255(long red, long green, long blue, long alpha)
{
    return QColor::fromRgbF(float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, float(alpha) / 255.0f);
}

bool isSameColor(const QColor& a, const QColor& b)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return x.redF() == y.redF() && x.greenF() == y.greenF() && x.blueF() == y.blueF();
}

}  // namespace ColorCustom
