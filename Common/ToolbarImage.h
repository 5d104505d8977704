#pragma once
// Image sheets: PNG strips of equally sized cells in one row. A CImageToolbar is one loaded sheet;
// its static members are the process-wide registry of all sheets, which follow the user's
// saturation and program surface. The sheets and the new pictures may be asked for on any thread;
// drawing into views and the folder pictures of the archive icons are for the main thread.
//
// Qt draws top-down into every device, so no mirrored copy of a sheet is kept for flipped contexts.
#include "Common/ArchiveIconDesc.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

// The 21 colours a folder of the archive tree can carry, packed 0x00BBGGRR. The top byte is a flag:
// kArchiveColorKeep (used unchanged), kArchiveColorDeep (darkened and saturated), none (darkened).
inline constexpr int kArchiveColorCount = 21;
inline constexpr uint32_t kArchiveColorKeep = 0x80000000u;
inline constexpr uint32_t kArchiveColorDeep = 0x40000000u;
extern const uint32_t g_clrArchiveColors[kArchiveColorCount];


// Sheet ids by which callers name a sheet.
enum : uint32_t {
    kSheetSymbols = 1,
    kSheetToolbar = 2,
    kSheetBitmap26 = 3,
    kSheetBitmap32 = 4,
    kSheetToolbarBlackBG = 5,
};

inline constexpr uint32_t kNoImage = 0x7FFFFFFF;
inline constexpr uint32_t kOverlaySymbol = 84;
inline constexpr uint32_t kFolderCellClosed = 126;
inline constexpr uint32_t kFolderCellOpen = 127;

class CImageToolbar
{
public:
    using Ptr = std::shared_ptr<CImageToolbar>;

    // Loads "<images folder>/<fileName>" and filters it to the saturation when that is above 0.2;
    // at 0.2 or less the file keeps its own colours (the grey look comes from the grey files).
    // A missing file gives a sheet without cells.
    CImageToolbar(const QString& fileName, const QSizeF& cellSize, float saturation);

    QSizeF imageSize() const { return m_ImageSize; }
    float currentSaturation() const { return mCurrentSat; }
    uint32_t imageCount() const { return m_MaxIndex; }

    // One cell into the rectangle (scaled to it; origin rounded down), source-over at the alpha. With
    // colorize the cell is tinted with the colour and its alpha applied twice. An index past the last
    // cell draws nothing.
    void drawImageInView(QPainter& painter, const QRectF& rect, uint32_t index, float alpha = 1.0f,
                         bool colorize = false, const QColor& color = QColor()) const;
    // One cell stretched horizontally with fixed end caps of `left` and `right` points.
    void drawStretchImageInView(QPainter& painter, const QRectF& rect, uint32_t index, float alpha,
                                uint32_t left, uint32_t right) const;
    // The cell at (0, 0, cell size) into the picture, source-over at the alpha.
    void drawToolbarImageInImage(QImage& image, uint32_t index, float alpha) const;
    // A new picture of the cell size holding the cell.
    QImage extractImage(uint32_t index) const;

    // ---- registry: the shared sheets ---------------------------------------------------------
    static Ptr getTBSymbol();
    static Ptr getTBSymbolSW();
    static Ptr getTB16();
    static Ptr getTB16SW();
    static Ptr getTB16White();
    static Ptr getTBBitmap26();
    static Ptr getTBBitmap26SW();  // the grey variant of the current surface
    static Ptr getTBBitmap26SWTheme0();
    static Ptr getTBBitmap26SWTheme1();
    static Ptr getTBBitmap26SWTheme2();
    static Ptr getTBBitmap26SWTheme3();
    static Ptr getTBBitmap26SWTheme4();
    static Ptr getTBBitmap32();
    static Ptr getTBBitmap32SW();
    static Ptr getTBFlags();
    static Ptr getPelquinButton();  // the variant of the current surface
    static Ptr getPelquinButtonTheme0();
    static Ptr getPelquinButtonTheme1();
    static Ptr getPelquinButtonTheme2();
    static Ptr getPelquinButtonTheme3();
    static Ptr getPelquinButtonTheme4();
    // Grey at a saturation of 0.2 or less, coloured above.
    static Ptr getCurrentTB16();
    static Ptr getCurrentTBSymbol();
    static Ptr getCurrentTBBitmap26();
    static Ptr getCurrentTBBitmap32();

    // ---- drawing families (opacity 0.5 when disabled) ----------------------------------------
    static void drawSymbolImageInView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled = false,
                                      bool colorize = false, const QColor& color = QColor());
    static void drawToolbarImageInView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled = false,
                                       bool forBlackBG = false, bool colorize = false, const QColor& color = QColor());
    static void drawBitmap26InView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled = false,
                                   bool colorize = false, const QColor& color = QColor());
    static void drawBitmap32InView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled = false,
                                   bool colorize = false, const QColor& color = QColor());
    static void drawBitmapInView(QPainter& painter, const QRectF& rect, uint32_t toolbar, uint32_t index,
                                 bool disabled = false, bool colorize = false, const QColor& color = QColor());

    // ---- new pictures owned by the caller (empty when nothing is there) -----------------------
    static QImage newSymbolImageFromIndex(uint32_t index, bool disabled = false);
    static QImage newToolbarImageFromIndex(uint32_t index, bool disabled = false, bool forBlackBG = false);
    static QImage newBitmap26FromIndex(uint32_t index, bool disabled = false);
    static QImage newBitmap32FromIndex(uint32_t index, bool disabled = false);
    static QImage newFlagsImageFromIndex(uint32_t index);
    static QImage newPelquinButtonFromIndex(uint32_t index);
    // By sheet id; an unknown id gives a null picture.
    static QImage newToolbarImagewithToolbar(uint32_t toolbar, int16_t index, bool disabled = false);

    // ---- stretched drawing, opacity 1.0 ---------------------------------------------------
    static void drawStretchSymbolImageInView(QPainter& painter, const QRectF& rect, uint32_t index, uint32_t left, uint32_t right);
    static void drawStretchToolbarImageInView(QPainter& painter, const QRectF& rect, uint32_t index, uint32_t left, uint32_t right);
    static void drawStretchBitmap26InView(QPainter& painter, const QRectF& rect, uint32_t index, uint32_t left, uint32_t right);
    static void drawStretchBitmap32InView(QPainter& painter, const QRectF& rect, uint32_t index, uint32_t left, uint32_t right);
    static void drawStretchBitmapInView(QPainter& painter, const QRectF& rect, uint32_t toolbar, uint32_t index,
                                        uint32_t left, uint32_t right);

    // ---- sizes ----------------------------------------------------------------------------
    static QSizeF getSymbolSize();
    static QSizeF getToolbarSize();
    static QSizeF getBitmap26Size();
    static QSizeF getBitmap32Size();
    static QSizeF getBitmapSize(uint32_t toolbar);  // zero for an unknown id

    // ---- archive icons --------------------------------------------------------------------
    // `disabled` does not change the drawing.
    static void drawArchiveImageInView(QPainter& painter, const QRectF& rect, const t_archiveIconDesc& desc,
                                       bool disabled = false);
    // The picture coloured with an archive colour; past the table, an uncoloured copy.
    static QImage getFolderImage32(const QImage& image, uint32_t colorIndex);

    // Points the registry at another picture folder (empty: the program's own) and forgets every
    // cached sheet, folder picture and glow.
    static void setImageFolder(const QString& dir);

private:
    QImage m_Image;
    QSizeF m_ImageSize;
    uint32_t m_MaxIndex = 0;
    float mCurrentSat = 0.0f;

    bool hasCell(uint32_t index) const { return index < m_MaxIndex; }
    QRectF cellRect(uint32_t index) const;
};
