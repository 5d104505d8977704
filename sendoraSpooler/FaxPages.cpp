#include "sendoraSpooler/FaxPages.h"

#include "Platform/BottomLeft.h"
#include "sendoraSpooler/PdfPages.h"


#include <algorithm>
#include <cmath>

namespace sendora {

namespace {

// Sets the bits of the area (clipped to the image) to 1: white in a page's colour table.
void whiten(QImage& image, const QRect& area)
{
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty())
        return;
    const int first = r.left() / 8, last = r.right() / 8;
    const auto leftMask = uint8_t(0xFF >> (r.left() % 8));
    const auto rightMask = uint8_t(0xFF << (7 - r.right() % 8));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar* row = image.scanLine(y);
        if (first == last) {
            row[first] |= leftMask & rightMask;
            continue;
        }
        row[first] |= leftMask;
        std::fill(row + first + 1, row + last, uchar(0xFF));
        row[last] |= rightMask;
    }
}

}  // namespace

float faxHeight(const QSizeF& pageSize)
{
    const float w = float(pageSize.width());
    const float h = float(pageSize.height());
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return 0;
    return h * (float(kFaxWidth) / w);
}

CommandArea commandArea(const QRectF& rect, const QSizeF& pageSize)
{
    const float w = float(pageSize.width());
    // Text may stand far off the page; the area stays within what an int holds.
    const auto scaled = [w](qreal value, float (*round)(float)) {
        const float v = round(float(value) * float(kFaxWidth) / w);
        return std::isfinite(v) ? int(std::clamp(v, -1.0e6f, 1.0e6f)) : 0;
    };
    // Every pixel that the glyphs' boxes touch, and one more on every side: cutting the width and the
    // height to whole pixels on their own would leave the top row of the text standing.
    const int left = scaled(rect.x(), std::floor) - 1;
    const int bottom = scaled(rect.y(), std::floor) - 1;
    const int right = scaled(rect.x() + rect.width(), std::ceil) + 1;
    const int top = scaled(rect.y() + rect.height(), std::ceil) + 1;
    const QRect erase(left, bottom, right - left, top - bottom);
    const float height = faxHeight(pageSize);
    return {erase, QRectF(erase.x(), height - float(erase.y()) - float(erase.height()), erase.width(), erase.height())};
}

QImage renderFaxPage(const PdfPages& pages, int page, const QList<PrintCommand*>& commands)
{
    const QSizeF size = pages.size(page);
    const float height = faxHeight(size);
    if (!(height > 0) || height > float(kMaxFaxHeight))
        return QImage();
    QImage image = pages.render(page, 72.0 * kFaxWidth / size.width(), QSize(kFaxWidth, int(std::lround(height))));
    if (image.isNull())
        return QImage();
    for (PrintCommand* command : commands) {
        if (command->cmdPosRect().width() < 0)
            continue;  // a command without a known place
        const CommandArea area = commandArea(command->cmdPosRect(), size);
        whiten(image, BottomLeft::toTopLeft(area.erase, image.height()));
        command->setGraphicPos(area.graphicPos);
    }
    return image;
}

}  // namespace sendora
