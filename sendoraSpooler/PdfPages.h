#pragma once
// A printed PDF document read through Poppler: its pages' sizes, their text with the box of every
// character (through the Qt interface), and their rendering straight to 1 bit a pixel (through the
// library's own drawing device: drawing in 32-bit colour and thresholding took twice as long; plain
// black text is drawn a glyph's byte at a time, with the same pixels). One thread at a time: each
// rendering thread loads the document on its own.
#include "sendoraSpooler/CommandScanner.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <memory>

namespace Poppler {
class Document;
}
class GlobalParamsIniter;
class PDFDoc;
class SplashOutputDev;

namespace sendora {

class PdfPages
{
public:
    // Nothing for data that is no readable PDF document (also a locked one or one without pages).
    static std::unique_ptr<PdfPages> load(const QByteArray& pdf);
    ~PdfPages();

    int count() const;
    // In page units; empty for a page that cannot be read.
    QSizeF size(int page) const;
    PageText text(int page) const;
    // The page at `dpi` in both directions, cut to `size` from its upper left corner when one is given:
    // QImage::Format_Mono, bit 1 white (colour 1 of its table), bit 0 black; pictures and grey come out
    // dithered. Null when it cannot be rendered.
    QImage render(int page, double dpi, QSize size = QSize()) const;

private:
    PdfPages(const QByteArray& pdf, std::unique_ptr<Poppler::Document> document);

    QByteArray m_pdf;  // the rendering document reads it in place
    std::unique_ptr<GlobalParamsIniter> m_params;  // the library's settings, for as long as its objects live
    std::unique_ptr<Poppler::Document> m_document;
    std::unique_ptr<PDFDoc> m_pixels;
    mutable std::unique_ptr<SplashOutputDev> m_output;
};

}  // namespace sendora
