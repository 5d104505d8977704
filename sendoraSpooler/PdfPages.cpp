#include "sendoraSpooler/PdfPages.h"

#include <poppler-qt6.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/splash/SplashBitmap.h>

#include <cmath>

namespace sendora {

namespace {

// Larger images are no pages of a fax (and a page this size already takes 512 MiB).
constexpr int kMaxSide = 65536;

}  // namespace

std::unique_ptr<PdfPages> PdfPages::load(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() <= 0)
        return nullptr;
    std::unique_ptr<PdfPages> pages(new PdfPages(pdf, std::move(document)));
    PDFDoc& pixels = *pages->m_pixels;
    if (!pixels.isOk() || pixels.getNumPages() != pages->count())
        return nullptr;
    return pages;
}

PdfPages::PdfPages(const QByteArray& pdf, std::unique_ptr<Poppler::Document> document)
    : m_pdf(pdf), m_params(std::make_unique<GlobalParamsIniter>(nullptr)), m_document(std::move(document)),
      m_pixels(std::make_unique<PDFDoc>(new MemStream(m_pdf.constData(), 0, m_pdf.size(), Object(objNull))))
{
}

PdfPages::~PdfPages() = default;

int PdfPages::count() const
{
    return m_document->numPages();
}

QSizeF PdfPages::size(int index) const
{
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

PageText PdfPages::text(int index) const
{
    PageText out;
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return out;
    out.size = page->pageSizeF();
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page->textList();
    for (const std::unique_ptr<Poppler::TextBox>& word : words) {
        // The boxes count characters; a character outside the basic plane takes two units of the text.
        const QString text = word->text();
        int character = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QRectF box = word->charBoundingBox(character);
            out.text += text[i];
            out.boxes += box;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out.text += text[++i];
                out.boxes += box;
            }
            ++character;
        }
        // The last word of a line has no next word.
        if (!word->nextWord()) {
            out.text += u'\n';
            out.boxes += QRectF();
        } else if (word->hasSpaceAfter()) {
            out.text += u' ';
            out.boxes += QRectF();
        }
    }
    return out;
}

QImage PdfPages::render(int index, double dpi, QSize size) const
{
    if (index < 0 || index >= count() || !(dpi > 0))
        return QImage();
    if (!size.isValid()) {
        const QSizeF units = this->size(index);
        size = QSize(int(std::lround(units.width() * dpi / 72)), int(std::lround(units.height() * dpi / 72)));
    }
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return QImage();
    // One drawing device for the whole document keeps its fonts: loading them again for every page
    // took about a quarter of the rendering.
    if (!m_output) {
        SplashColor paper = {0xFF, 0xFF, 0xFF, 0xFF};
        m_output = std::make_unique<SplashOutputDev>(splashModeMono1, 4, false, paper);
        m_output->setFontAntialias(false);
        m_output->setFreeTypeHinting(false, false);
        m_output->setVectorAntialias(false);
        m_output->startDoc(m_pixels.get());
    }
    m_pixels->displayPageSlice(m_output.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, size.width(),
                               size.height());
    // Handed over to the image, which frees it; the device draws the next page on a bitmap of its own.
    SplashBitmap* drawn = m_output->takeBitmap();
    if (!drawn || drawn->getMode() != splashModeMono1 || drawn->getWidth() != size.width()
        || drawn->getHeight() != size.height() || drawn->getRowSize() % 4 != 0) {
        delete drawn;
        return QImage();
    }
    QImage image(drawn->getDataPtr(), size.width(), size.height(), drawn->getRowSize(), QImage::Format_Mono,
                 [](void* info) { delete static_cast<SplashBitmap*>(info); }, drawn);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

}  // namespace sendora
