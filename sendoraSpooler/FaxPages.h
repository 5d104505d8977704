#pragma once
// Printed pages as fax page images: 1728 pixels wide, the fax commands' areas erased, and where each
// command's area lies on the image.
#include "QVAPI/items/PrintCommand.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>

namespace sendora {

class PdfPages;

constexpr int kFaxWidth = 1728;
// Taller pages are refused: an image of 1728 × 16384 pixels already takes 108 MiB.
constexpr int kMaxFaxHeight = 16384;

struct CommandArea
{
    QRect erase;        // in image pixels from the lower left corner
    QRectF graphicPos;  // the same area from the upper left corner of the unrounded page height
};

// The image height of a page of this size in page units: its height scaled as its width is to 1728,
// in 32-bit floating point; 0 for an empty or unusable size.
float faxHeight(const QSizeF& pageSize);

// The area of a command rectangle (page units from the lower left corner) on the page's image: every
// pixel the scaled rectangle touches, widened by one pixel on every side.
CommandArea commandArea(const QRectF& rect, const QSizeF& pageSize);

// The page as a 1-bit fax image (QImage::Format_Mono, bit 1 white) 1728 pixels wide and its height
// rounded to whole pixels tall, with the areas of its commands white, and the commands' graphic
// positions set. A null image for a page that cannot be rendered or whose image would be taller than
// kMaxFaxHeight.
QImage renderFaxPage(const PdfPages& pages, int page, const QList<PrintCommand*>& commands);

}  // namespace sendora
