#pragma once
// The pages of a received fax: a multi-page TIFF file (CCITT Group 3 or 4, or any other bilevel
// compression libtiff reads) kept as its compressed bytes, in memory or in a spool file, each page
// decoded only when it is asked for into a 1-bit image. The file comes from the server and is not trusted: opening checks every
// page's size and form, decoding stops at the first fault, and libtiff's single allocations are
// bounded. A document is read-only after opening and may be used from several threads at once.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class PrivateFolder;

class CFaxPageDocument
{
public:
    // The largest page accepted (a fax line at the finest resolution; a few metres of paper) and the
    // most pages.
    static constexpr int kMaxWidth = 4864;
    static constexpr int kMaxHeight = 32768;
    static constexpr int kMaxPages = 4096;

    struct PageInfo
    {
        int width = 0;
        int height = 0;
        // Dots per inch across and down; 0 when the page declares none.
        float xDpi = 0;
        float yDpi = 0;
        uint64_t directoryOffset = 0;
        bool minIsWhite = true;
    };

    // Null when the bytes hold no readable bilevel page.
    static std::shared_ptr<const CFaxPageDocument> open(const QByteArray& tiff);
    // The same over a file that no one changes while the document lives, in a folder that the
    // document keeps (and so removes with itself), so that a long fax is not held in memory.
    static std::shared_ptr<const CFaxPageDocument> openFile(const QString& path, std::shared_ptr<PrivateFolder> folder);

    int pageCount() const { return int(m_pages.size()); }
    const PageInfo& info(int index) const { return m_pages.at(size_t(index)); }
    // The page's size in points at 100 %: one point per pixel across, and down as many as keep the
    // paper's aspect (a normal-resolution page has half as many rows per inch as columns).
    QSizeF displaySize(int index) const;
    // The page as a 1-bit image (Format_Mono, black and white in its colour table); a null image for
    // an index out of range or a page that cannot be decoded.
    QImage decodePage(int index) const;

private:
    static std::shared_ptr<const CFaxPageDocument> read(std::shared_ptr<CFaxPageDocument> document);

    QByteArray m_bytes;
    QString m_path;
    std::shared_ptr<PrivateFolder> m_folder;
    std::vector<PageInfo> m_pages;
};

namespace FaxImages {
// The 1-bit page reduced to fit `box` at the aspect `displaySize` gives it, as 8-bit grey by area
// averaging (a fax's thin strokes stay visible); never larger than the page's display size.
QImage reduced(const QImage& mono, const QSizeF& displaySize, const QSize& box);
}  // namespace FaxImages
