#pragma once
// A printed PDF document read through Poppler: its pages' sizes, their text with the box of every
// character, and their rendering.
#include "sendoraSpooler/CommandScanner.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

namespace Poppler {
class Document;
}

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
    // The page at `dpi` in both directions; null when it cannot be rendered.
    QImage render(int page, double dpi) const;

private:
    explicit PdfPages(std::unique_ptr<Poppler::Document> document);

    std::unique_ptr<Poppler::Document> m_document;
};

}  // namespace sendora
