#pragma once
// Pictures of folder-symbol numbers: the small (16-point) picture of a folder's symbol, and the large
// (26-point) pictures of the favourites bar, among them pictures made at run time (tinted folders,
// scaled symbols) that the process-wide store keeps in a cache that only grows.
//
// Symbol numbers: 0 to 23 standard symbols, 24 to 64 coloured folders (24 + 2k and 25 + 2k colour
// k + 1 in the two folder shapes, 64 the plain folder), 65 and above a cell of the symbol sheet
// (number - 65). Large picture numbers below the 26-point sheet's cell count are cells of that
// sheet; from the count on they number the cache's entries. Main thread only.
#include <QColor>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CImageToolbar;

// Where the small picture of a symbol comes from.
enum class SymbolSource { None, Toolbar16, Symbols, ColouredFolders };

struct SymbolPicture
{
    SymbolSource source = SymbolSource::None;
    int32_t index = 0;
    bool operator==(const SymbolPicture&) const = default;
};

// The source and index of a symbol's small picture. A negative symbol has none.
SymbolPicture TranslateArchiveSymbolImage(int32_t symbol);
// Draws the small picture into the rectangle; with `overlay` the shortcut mark (symbol-sheet cell 84)
// over it, also when the picture itself is missing.
void DrawArchiveImage(QPainter& painter, const QRectF& rect, int32_t symbol, bool overlay);
// The coloured-folder list (43 entries: colours 0 to 20 in both shapes, then the plain folder),
// made on first use and kept.
const std::vector<QImage>& ColouredFolderList();

class CFavoritesImages
{
public:
    static constexpr int32_t kArchiveSymbolOffset = 65;
    static constexpr int32_t kFolderPicture = 19;
    static constexpr int32_t kWebLinkPicture = 34;
    static constexpr int32_t kCalendarPicture = 7;
    static constexpr int32_t kFirstDayPicture = 105;  // + the day of the month
    static constexpr int32_t kSymMapRows = 174;
    // Item flags of a favourite that change its picture.
    static constexpr uint32_t kItemLargeIndex = 0x10;
    static constexpr uint32_t kItemWebLink = 0x04;

    CFavoritesImages();

    static int32_t arcSymbolOffset() { return kArchiveSymbolOffset; }
    int32_t getArchiveSymboleOffset() const { return kArchiveSymbolOffset; }

    // The large picture of a favourite's object image.
    int32_t addObjectImage(uint32_t itemFlags, int32_t image);
    // The large picture of an entry favourite by its document type and icon number.
    int32_t addEntryImage(uint32_t itemFlags, int32_t docType, int32_t iconNo);
    // A new cache entry of the sheet's cell (the grey symbol sheet without a sheet); 0 when the sheet
    // has no such cell.
    int32_t createObjectImage(const std::shared_ptr<CImageToolbar>& sheet, int32_t index);
    // The file-system picture (symbol-sheet cell 203) as a new cache entry, whatever the path.
    int32_t addFileSystemImage(const QString& path);

    static int32_t mapImageToLarge(int32_t symbol);
    static int32_t mapImageToSmall(int32_t large);
    // The rows of the link between symbol-sheet cells and large pictures, in table order.
    static const std::vector<std::pair<int16_t, int16_t>>& symMap();

    // Draws a large picture of a favourite with its item flags; tinted with the colour when asked.
    void draw(QPainter& painter, const QRectF& rect, uint32_t itemFlags, int32_t image, bool colorize = false,
              const QColor& color = QColor()) const;
    // The picture a number draws on the given day: the calendar picture shows the day of the month.
    static int32_t pictureForDay(int32_t image, const QDate& day);
    // The colour a tinted large picture is drawn with: saturation times 1.2, brightness times 1.3.
    static QColor drawingColor(const QColor& color);

    // Cells of the 26-point sheet; large numbers from here on are cache entries.
    static int32_t sheetCount();
    int32_t cacheCount() const { return int32_t(m_ImageButtonsCached.size()); }
    // A cache entry by large number; null past the cache or below the sheet's count.
    const QImage* cachedImage(int32_t image) const;

private:
    int32_t appendToCache(QImage image);

    std::vector<QImage> m_ImageButtonsCached;
};

// The process's store, made on first use.
CFavoritesImages& GetFavoriteImages();
