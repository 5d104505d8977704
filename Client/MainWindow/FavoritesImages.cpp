/*
 * Turns folder-symbol numbers into pictures: small ones are drawn straight from the 16-point
 * sheets, large ones are named by a number. addObjectImage and addEntryImage first look for a cell
 * of the 26-point sheet through the mapping tables; a coloured folder without one is tinted and
 * appended to the store's cache. draw takes such a number back and chooses between sheet and cache
 * by comparing it with sheetCount(), so that count must stay the same while numbers are in use.
 * Cache entries keep their place because nothing removes them.
 */
#include "Client/MainWindow/FavoritesImages.h"

#include "Client/Categories/ImageCustom.h"
#include "Common/ToolbarImage.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace {

constexpr int32_t kStandardSymbols = 24;
constexpr int32_t kLastColouredFolder = 64;
// Taken from a symbol of 24 to 64, this gives its place in ColouredFolderList: 24 becomes 2, the
// closed folder of colour 1, and 64 becomes 42, the plain folder behind the 21 pairs.
constexpr int32_t kColouredFolderBase = 22;
constexpr uint32_t kPlainFolderCell = 3;
constexpr uint32_t kStoreFirstSymbol = 22;
constexpr uint32_t kFileSystemSymbol = 203;
const QSize kLargeSize(26, 25);

struct StandardSymbol
{
    int16_t picture;
    bool symbolSheet;
};

// Symbols 0 to 23.
constexpr std::array<StandardSymbol, kStandardSymbols> nTBArcImages = {{
    {4, false},   {25, false},  {2, false},   {1, false},   {0, false},   {31, false},
    {31, false},  {121, false}, {7, false},   {122, false}, {5, false},   {123, false},
    {124, false}, {125, false}, {70, false},  {379, false}, {170, false}, {396, true},
    {242, true},  {358, true},  {67, false},  {397, true},  {126, false}, {127, false},
}};

// Large pictures of the symbols 0 to 22; -1 where there is none.
constexpr std::array<int16_t, 23> images_mapping = {4,  10, 2,  1, 0,  15, 25, 68, 7,  35, 5,  23,
                                                    54, -1, 34, -1, -1, 69, 70, 155, 21, 19, 19};

// Large pictures of entry favourites by document type (icon number 0); -1: the object image.
int32_t entryPictureForDocType(int32_t docType)
{
    switch (docType) {
    case 0: return 8;
    case 2: return 53;
    case 3: return 55;
    case 4: return 57;
    case 6: return 21;
    case 7: return 59;
    case 9: return 7;
    case 11: return 54;
    case 12: return 40;
    case 13: return 58;
    case 15: return 39;
    default: return -1;
    }
}

// Both lookups take the first row that fits, so the order decides between duplicates: cell 4
// stands with 137, 41 and 37, and mapImageToLarge answers 137. A new row for a known cell or
// picture has to go behind the existing ones to leave their answers alone.
std::vector<std::pair<int16_t, int16_t>> makeSymMap()
{
    std::vector<std::pair<int16_t, int16_t>> rows = {
        {195, 40},  {196, 58},  {338, 72},  {234, 73},  {229, 74},  {130, 34},  {16, 76},   {236, 75},  {83, 77},
        {14, 57},   {116, 72},  {174, 78},  {310, 78},  {45, 21},   {138, 46},  {4, 137},   {22, 137},  {27, 138},
        {28, 138},  {9, 52},    {211, 52},  {90, 140},  {336, 140}, {62, 142},  {216, 142}, {217, 142}, {70, 143},
        {296, 144}, {76, 146},  {13, 141},  {18, 147},  {43, 147},  {148, 147}, {260, 147}, {261, 147}, {334, 148},
        {340, 148}, {94, 149},  {318, 150}, {202, 151}, {63, 152},  {10, 153},  {119, 153}, {84, 154},  {358, 155},
        {42, 156},  {418, 156}, {419, 156}, {143, 157}, {293, 0},   {292, 1},   {31, 2},    {302, 7},   {60, 8},
        {8, 10},    {141, 12},  {135, 13},  {138, 14},  {28, 15},   {142, 16},  {303, 18},  {23, 19},   {166, 20},
        {72, 23},   {134, 24},  {27, 25},   {254, 26},  {68, 27},   {29, 29},   {301, 30},  {302, 31},  {303, 32},
        {304, 33},  {74, 35},   {76, 36},   {397, 38},  {4, 41},    {138, 43},  {70, 44},   {141, 45},  {296, 48},
        {403, 49},  {72, 50},   {18, 53},   {87, 54},   {134, 55},  {137, 56},  {104, 59},  {72, 60},   {197, 61},
        {258, 62},  {247, 63},  {248, 64},  {249, 65},  {328, 66},  {87, 67},   {80, 68},   {396, 69},  {321, 70},
        {398, 71},  {427, 86},  {140, 87},  {397, 89},  {240, 91},  {302, 94},  {428, 95},  {370, 103}, {422, 105},
    };
    // The calendar days 1 to 31.
    for (int16_t large = 106; large <= 136; ++large)
        rows.emplace_back(int16_t(303), large);
    // Being last, these rows win a lookup only where no earlier row has the same cell or picture:
    // {60, 3} gives picture 3 its small cell, while cell 60 still maps to 8.
    const std::pair<int16_t, int16_t> tail[] = {
        {9, 139},   {234, 145}, {429, 4},   {430, 5},   {431, 11},  {432, 17},  {433, 22},  {434, 28},  {430, 39},
        {435, 42},  {436, 47},  {437, 51},  {438, 82},  {438, 83},  {439, 84},  {439, 85},  {438, 88},  {440, 90},
        {441, 92},  {442, 93},  {443, 96},  {444, 97},  {445, 98},  {446, 99},  {447, 100}, {448, 101}, {449, 102},
        {450, 104}, {60, 3},    {137, 6},   {304, 9},   {4, 37},    {403, 79},  {404, 80},  {405, 81},
    };
    rows.insert(rows.end(), std::begin(tail), std::end(tail));
    return rows;
}

std::shared_ptr<CImageToolbar> largeSheet() { return CImageToolbar::getCurrentTBBitmap26(); }

}  // namespace

// ---- Small pictures ---------------------------------------------------------------------------------

SymbolPicture TranslateArchiveSymbolImage(int32_t symbol)
{
    if (symbol < 0)
        return {};
    if (symbol < kStandardSymbols) {
        const StandardSymbol& s = nTBArcImages[size_t(symbol)];
        return {s.symbolSheet ? SymbolSource::Symbols : SymbolSource::Toolbar16, s.picture};
    }
    if (symbol <= kLastColouredFolder)
        return {SymbolSource::ColouredFolders, symbol - kColouredFolderBase};
    return {SymbolSource::Symbols, symbol - CFavoritesImages::kArchiveSymbolOffset};
}

const std::vector<QImage>& ColouredFolderList()
{
    static std::vector<QImage> list;
    static bool made = false;
    if (!made) {
        made = true;
        // Always the normal 16-point sheet, whatever the saturation.
        const auto sheet = CImageToolbar::getTB16();
        const QImage closed = sheet->extractImage(kFolderCellClosed);
        const QImage open = sheet->extractImage(kFolderCellOpen);
        // Without both folder cells the pairs are left out and the plain folder becomes entry 0.
        // The bounds check in DrawArchiveImage then keeps symbol 24, index 2, from reading past
        // the end.
        if (sheet->imageCount() > kFolderCellOpen && !closed.isNull() && !open.isNull()) {
            for (uint32_t colour = 0; colour < uint32_t(kArchiveColorCount); ++colour) {
                list.push_back(CImageToolbar::getFolderImage32(closed, colour));
                list.push_back(CImageToolbar::getFolderImage32(open, colour));
            }
        }
        list.push_back(sheet->extractImage(kPlainFolderCell));
    }
    return list;
}

void DrawArchiveImage(QPainter& painter, const QRectF& rect, int32_t symbol, bool overlay)
{
    const SymbolPicture picture = TranslateArchiveSymbolImage(symbol);
    switch (picture.source) {
    case SymbolSource::Toolbar16:
        CImageToolbar::getCurrentTB16()->drawImageInView(painter, rect, uint32_t(picture.index));
        break;
    case SymbolSource::Symbols:
        CImageToolbar::getCurrentTBSymbol()->drawImageInView(painter, rect, uint32_t(picture.index));
        break;
    case SymbolSource::ColouredFolders: {
        const std::vector<QImage>& list = ColouredFolderList();
        if (picture.index >= 0 && size_t(picture.index) < list.size()) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1.0);
            painter.drawImage(QPointF(std::floor(rect.x()), std::floor(rect.y())), list[size_t(picture.index)]);
            painter.restore();
        }
        break;
    }
    case SymbolSource::None:
        // A negative symbol ends here, before the overlay; a coloured folder missing from the list
        // still gets the mark.
        return;
    }
    if (overlay)
        CImageToolbar::getTBSymbol()->drawImageInView(painter, rect, kOverlaySymbol);
}

// ---- The store of large pictures ----------------------------------------------------------------------

CFavoritesImages::CFavoritesImages()
{
    const QImage first = CImageToolbar::getTBSymbolSW()->extractImage(kStoreFirstSymbol);
    // The entry is stored even when the cell is missing, as a null image, so the cache is never
    // empty and the number sheetCount() belongs to this picture.
    m_ImageButtonsCached.push_back(first.isNull() ? QImage() : ImageCustom::imageScaledToFitSize(first, kLargeSize));
}

CFavoritesImages& GetFavoriteImages()
{
    static CFavoritesImages store;
    return store;
}

const std::vector<std::pair<int16_t, int16_t>>& CFavoritesImages::symMap()
{
    static const std::vector<std::pair<int16_t, int16_t>> rows = makeSymMap();
    return rows;
}

int32_t CFavoritesImages::sheetCount() { return int32_t(CImageToolbar::getTBBitmap26SW()->imageCount()); }

int32_t CFavoritesImages::appendToCache(QImage image)
{
    m_ImageButtonsCached.push_back(std::move(image));
    // The image is already in the cache here: with 200 sheet cells and a second entry just added,
    // the number is 200 + 2 - 1 = 201.
    return sheetCount() + cacheCount() - 1;
}

// The pointer leads into the vector, so a later append may invalidate it; use it at once, as draw
// does.
const QImage* CFavoritesImages::cachedImage(int32_t image) const
{
    const int32_t entry = image - sheetCount();
    if (entry < 0 || entry >= cacheCount())
        return nullptr;
    return &m_ImageButtonsCached[size_t(entry)];
}

// Standard symbols marked -1 in images_mapping, such as 13, give -1, as do negative symbols and
// coloured folders. From 65 on the answer is never negative, since a cell without a row gets the
// folder picture. Symbol 260 is cell 195 and gives 40.
int32_t CFavoritesImages::mapImageToLarge(int32_t symbol)
{
    if (symbol >= 0 && symbol < int32_t(images_mapping.size()) && images_mapping[size_t(symbol)] >= 0)
        return images_mapping[size_t(symbol)];
    if (symbol >= kArchiveSymbolOffset) {
        for (const auto& [small, large] : symMap())
            if (small == symbol - kArchiveSymbolOffset)
                return large;
        return kFolderPicture;
    }
    return -1;
}

// Returns a cell of the symbol sheet, so the symbol number is 65 higher: picture 40 gives cell
// 195, which is symbol 260. Where cells share a picture the first row wins, as with 72, which
// gives 338.
int32_t CFavoritesImages::mapImageToSmall(int32_t large)
{
    for (const auto& [small, big] : symMap())
        if (big == large)
            return small;
    return -1;
}

int32_t CFavoritesImages::addObjectImage(uint32_t itemFlags, int32_t image)
{
    // With this flag the number is already a large picture and passes unchanged, a negative one
    // included.
    if (itemFlags & kItemLargeIndex)
        return image;
    const int32_t mapped = mapImageToLarge(image);
    if (mapped >= 0)
        return mapped;
    // Symbols 23 to 64 get here, and two neighbours share a colour: 24 and 25 both give 1. Each
    // call appends a new entry, even for a colour made before, so the caller should keep the
    // number.
    if (image > kColouredFolderBase && image < kArchiveSymbolOffset) {
        const QImage folder = largeSheet()->extractImage(uint32_t(kFolderPicture));
        return appendToCache(CImageToolbar::getFolderImage32(folder, uint32_t((image - kColouredFolderBase) / 2)));
    }
    return kFolderPicture;
}

int32_t CFavoritesImages::addEntryImage(uint32_t itemFlags, int32_t docType, int32_t iconNo)
{
    // Icon numbers count from 1 and 0 means none, so icon 1 is symbol 0 and gives large picture 4.
    if (iconNo != 0)
        return addObjectImage(itemFlags, iconNo - 1);
    const int32_t picture = entryPictureForDocType(docType);
    // Passing -1 yields the folder picture, unless kItemLargeIndex is set: then -1 comes back and
    // draw paints nothing for it.
    return picture >= 0 ? picture : addObjectImage(itemFlags, -1);
}

int32_t CFavoritesImages::createObjectImage(const std::shared_ptr<CImageToolbar>& sheet, int32_t index)
{
    const std::shared_ptr<CImageToolbar> from = sheet ? sheet : CImageToolbar::getTBSymbolSW();
    if (index < 0 || uint32_t(index) >= from->imageCount())
        return 0;
    const QImage cell = from->extractImage(uint32_t(index));
    if (cell.isNull())
        return 0;
    return appendToCache(ImageCustom::imageScaledToFitSize(cell, kLargeSize));
}

int32_t CFavoritesImages::addFileSystemImage(const QString&)
{
    return createObjectImage(CImageToolbar::getTBSymbolSW(), int32_t(kFileSystemSymbol));
}

int32_t CFavoritesImages::pictureForDay(int32_t image, const QDate& day)
{
    // On the 15th, picture 7 becomes 120; other pictures, or an invalid date, leave the number as
    // it is.
    return image == kCalendarPicture && day.isValid() ? kFirstDayPicture + day.day() : image;
}

QColor CFavoritesImages::drawingColor(const QColor& color)
{
    if (!color.isValid())
        return color;
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    // fromHsvF accepts no component above 1, hence the limits: a brightness of 0.9 would become
    // 1.17 and is cut to 1.
    return QColor::fromHsvF(h, std::min(1.0f, s * 1.2f), std::min(1.0f, v * 1.3f), a);
}

void CFavoritesImages::draw(QPainter& painter, const QRectF& rect, uint32_t itemFlags, int32_t image, bool colorize,
                            const QColor& color) const
{
    const bool tint = colorize && color.isValid();
    const QColor used = tint ? drawingColor(color) : QColor();
    int32_t n = pictureForDay(image, QDate::currentDate());
    if (itemFlags & kItemLargeIndex) {
        if (n >= 0)
            CImageToolbar::drawBitmap26InView(painter, rect, uint32_t(n), false, tint, used);
        return;
    }
    // The link picture replaces the number before the test for negatives, so a link without a
    // picture of its own is still drawn.
    if (itemFlags & kItemWebLink)
        n = kWebLinkPicture;
    if (n < 0)
        return;
    if (n < sheetCount()) {
        CImageToolbar::drawBitmap26InView(painter, rect, uint32_t(n), false, tint, used);
        return;
    }
    const QImage* cached = cachedImage(n);
    if (!cached || cached->isNull())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The caller's opacity and composition mode would otherwise act on the image; restore() gives
    // them back afterwards.
    painter.setOpacity(1.0);
    painter.drawImage(rect, tint ? ImageCustom::imageTintedWithColor(*cached, used) : *cached);
    painter.restore();
}
