#pragma once
// Reading back what the printing wrote: the text of a PDF, its first page as a picture, and the
// pictures put on paper.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <poppler-qt6.h>

#include <cstdlib>
#include <memory>

inline QString pdfText(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    QString text;
    if (document)
        for (int i = 0; i < document->numPages(); ++i)
            if (const std::unique_ptr<Poppler::Page> page = document->page(i))
                text += page->text(QRectF());
    return text;
}

// A PNG of 160 by 100 pixels in one colour.
inline QByteArray png(const QColor& colour)
{
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The first page drawn at 72 dots per inch.
inline QImage firstPage(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->numPages() < 1)
        return {};
    const std::unique_ptr<Poppler::Page> page = document->page(0);
    return page ? page->renderToImage(72, 72) : QImage();
}

// Pixels close to the colour, as a picture of it drawn on the page has them.
inline int pixelsOf(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    return n;
}
