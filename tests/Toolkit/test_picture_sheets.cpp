// The picture sheets the build draws from the icon theme: files, cell sizes and counts, the grey,
// white and surface variants, and the picture maker's own behaviour on good and bad input.
#include "Common/Appearance.h"
#include "Common/ToolbarImage.h"
#include "ProfileHome.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The installed sheets, found relative to the program directory. Tests that run the maker write to
// temporary directories and leave these alone.
const QString kImages = qorvelBinDir() + QStringLiteral("/../share/qorvel/images/");
const QString kMaker = qorvelBinDir() + QStringLiteral("/qorvel-sheetmaker");
const QString kTable = qorvelSourceDir() + QStringLiteral("/resources/sheets/cells.txt");
const QString kTheme = QStringLiteral(QORVEL_ICON_THEME_DIR);

// Describes a sheet as a single row of equal cells, so the cell count is the picture's width
// divided by cellWidth.
struct SheetFile
{
    const char* file;
    int cellWidth, cellHeight;
    int minCells;  // one past the highest cell a caller names
};

// Every sheet file the toolkit loads, with the cell counts its callers need.
const SheetFile kSheetFiles[] = {
    {"SYM-32.png", 16, 16, 451},
    {"SYM-32-sw.png", 16, 16, 451},
    {"TOOLBAR-16x16-32.png", 16, 16, 414},
    {"TOOLBAR-16x16-32-sw.png", 16, 16, 414},
    {"TOOLBAR-16x16-32-white.png", 16, 16, 414},
    {"Bitmaps-26x25-32.png", 26, 25, 158},
    {"Bitmaps-26x25-32-sw.png", 26, 25, 158},
    {"theme1-Bitmaps-26x25-32-sw.png", 26, 25, 158},
    {"theme2-Bitmaps-26x25-32-sw.png", 26, 25, 158},
    {"theme3-Bitmaps-26x25-32-sw.png", 26, 25, 158},
    {"theme4-Bitmaps-26x25-32-sw.png", 26, 25, 158},
    {"Bitmaps-32x32-32.png", 32, 32, 39},
    {"Bitmaps-32x32-32-sw.png", 32, 32, 39},
    {"MARKBMPS-32.png", 15, 14, 50},
    {"PZ_Button-91x19.png", 91, 19, 2},
    {"theme1-PZ_Button-91x19.png", 91, 19, 2},
    {"theme2-PZ_Button-91x19.png", 91, 19, 2},
    {"theme3-PZ_Button-91x19.png", 91, 19, 2},
    {"theme4-PZ_Button-91x19.png", 91, 19, 2},
};

// Brings every sheet to one pixel format, so that cells from different files can be compared and
// read alike. A picture that fails to load is returned null for the caller to assert on.
QImage load(const QString& path)
{
    QImage img(path);
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// With 16-pixel cells, cell 126 starts at x = 126 * 16 = 2016. QImage::copy fills what lies
// outside the picture with transparent pixels, so an index past the end gives a blank cell and not
// an error.
QImage cellOf(const QImage& sheet, int cellWidth, int index)
{
    return sheet.copy(index * cellWidth, 0, cellWidth, sheet.height());
}

// Looks at alpha alone, so colour left in fully transparent pixels does not count. An empty
// picture is blank as well.
bool blank(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}

// Mean grey of the visible pixels.
double meanGrey(const QImage& img)
{
    // Pixels with an alpha of 128 or less are left out, since the soft edges of an icon would blur
    // the comparison between surfaces.
    double sum = 0;
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const QRgb c = img.pixel(x, y); qAlpha(c) > 128) {
                sum += qGray(c);
                ++n;
            }
    // A picture without visible pixels yields 0 instead of a division by zero.
    return n ? sum / n : 0;
}

// The default state, -1 and no output, is what a run that did not start or did not finish in time
// returns. A crash also gives -1 but keeps the output read so far.
struct MakerRun
{
    int exitCode = -1;
    QByteArray output;
};

// Runs the maker to its end and joins its error and normal output, so that one check of the output
// covers both channels.
MakerRun runMaker(const QString& theme, const QString& table, const QString& out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kMaker, {theme, table, out});
    // Also false when the program could not be started. On a time-out the QProcess destructor
    // kills the child on the way out.
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Gives an empty path on failure, which callers assert on. The file is closed on return, so its
// text is on disk before the maker reads it. Opening it again truncates it, so several cases can
// use one directory in turn.
QString writeTable(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("cells.txt"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return {};
    return path;
}

TEST(PictureSheets, EverySheetHasItsCellSizeAndEnoughCellsAndNoBlankCell)
{
    for (const SheetFile& s : kSheetFiles) {
        SCOPED_TRACE(s.file);
        const QImage img = load(kImages + QLatin1String(s.file));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.height(), s.cellHeight);
        // A remainder would mean that cells are cut off or shifted, and the division below would
        // hide it.
        EXPECT_EQ(img.width() % s.cellWidth, 0);
        const int cells = img.width() / s.cellWidth;
        // A lower bound only, so a sheet may grow. For the toolbar, 414 cells of 16 pixels mean a
        // width of at least 6624.
        EXPECT_GE(cells, s.minCells);
        // A cell no table gives a meaning still shows a glyph.
        for (int i = 0; i < cells; ++i)
            if (blank(cellOf(img, s.cellWidth, i)))
                ADD_FAILURE() << "cell " << i << " is blank";
    }
}

// The glyph marks cells without a meaning, so a named cell must differ from it. The glyph pictures
// are taken from the sheets themselves, one for each cell size.
TEST(PictureSheets, CellsWithAMeaningShowAnIconNotTheGlyph)
{
    const QImage toolbar = load(kImages + QStringLiteral("TOOLBAR-16x16-32.png"));
    const QImage symbols = load(kImages + QStringLiteral("SYM-32.png"));
    const QImage big = load(kImages + QStringLiteral("Bitmaps-32x32-32.png"));
    ASSERT_FALSE(toolbar.isNull());
    ASSERT_FALSE(symbols.isNull());
    ASSERT_FALSE(big.isNull());
    // Toolbar cell 10 and symbol cell 1 have no meaning anywhere: they hold the glyph.
    const QImage glyph16 = cellOf(toolbar, 16, 10);
    // Two sheets agreeing on the picture shows that it really is the glyph. Should either cell
    // gain a meaning later, the test stops here instead of comparing against an ordinary icon.
    ASSERT_EQ(glyph16, cellOf(symbols, 16, 1));
    const QImage glyph32 = cellOf(big, 32, 0);
    const struct
    {
        const char* what;
        // A reference to one of the sheets loaded above, which therefore have to outlive the
        // table.
        const QImage& sheet;
        int cellWidth, index;
        const QImage& glyph;
    } cells[] = {
        {"new message", toolbar, 16, 3, glyph16},     {"print", toolbar, 16, 44, glyph16},
        {"delete", toolbar, 16, 19, glyph16},         {"folder", toolbar, 16, 126, glyph16},
        {"open folder", toolbar, 16, 127, glyph16},   {"bold, German", toolbar, 16, 185, glyph16},
        {"shortcut overlay", symbols, 16, 84, glyph16}, {"drop-down mark", symbols, 16, 420, glyph16},
        {"error", big, 32, 22, glyph32},              {"question", big, 32, 23, glyph32},
        {"default contact picture", big, 32, 37, glyph32},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.what);
        const QImage cell = cellOf(c.sheet, c.cellWidth, c.index);
        // Needed beside the next check, because a blank cell would differ from the glyph too.
        EXPECT_FALSE(blank(cell));
        EXPECT_NE(cell, c.glyph);
    }
    // The two folder cells differ (closed and open), as the archive tree tints each on its own.
    EXPECT_NE(cellOf(toolbar, 16, 126), cellOf(toolbar, 16, 127));
}

TEST(PictureSheets, GreyVariantsHaveNoColourAndTheColourSheetsKeepTheirs)
{
    for (const char* file : {"SYM-32-sw.png", "TOOLBAR-16x16-32-sw.png", "Bitmaps-26x25-32-sw.png",
                             "theme1-Bitmaps-26x25-32-sw.png", "theme2-Bitmaps-26x25-32-sw.png",
                             "theme3-Bitmaps-26x25-32-sw.png", "theme4-Bitmaps-26x25-32-sw.png",
                             "Bitmaps-32x32-32-sw.png"}) {
        SCOPED_TRACE(file);
        const QImage img = load(kImages + QLatin1String(file));
        ASSERT_FALSE(img.isNull());
        int coloured = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                // Allows a difference of 1 between neighbouring channels for rounding: (100, 101,
                // 100) passes as grey, (100, 102, 100) counts as coloured. Fully transparent
                // pixels are skipped, as their colour is never seen.
                if (qAlpha(c) && (std::abs(qRed(c) - qGreen(c)) > 1 || std::abs(qGreen(c) - qBlue(c)) > 1))
                    ++coloured;
            }
        EXPECT_EQ(coloured, 0);
    }
    // The coloured folder of the toolbar sheet, which the archive tree tints, keeps its colour.
    const QImage folder = cellOf(load(kImages + QStringLiteral("TOOLBAR-16x16-32.png")), 16, 126);
    // One firm pixel whose red and blue are more than 40 apart is enough; the wide margin keeps a
    // near-grey icon from passing as coloured.
    bool anyColour = false;
    for (int y = 0; y < folder.height(); ++y)
        for (int x = 0; x < folder.width(); ++x)
            if (const QRgb c = folder.pixel(x, y); qAlpha(c) > 128 && std::abs(qRed(c) - qBlue(c)) > 40)
                anyColour = true;
    EXPECT_TRUE(anyColour);
}

// The darkest tone of the firm pixels of a picture (256 when it has none).
int darkestGrey(const QImage& img)
{
    // Starts above the largest possible grey, 255, so a cell without firm pixels fails the upper
    // limits in the test below instead of passing as very dark.
    int darkest = 256;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (const QRgb c = img.pixel(x, y); qAlpha(c) > 128)
                darkest = std::min(darkest, qGray(c));
    return darkest;
}

TEST(PictureSheets, GreyToolbarPicturesOfColourAreAsDarkAsThePlainOnes)
{
    // A picture drawn in colour by the theme (the red bin of Delete) must not turn as pale as a
    // disabled picture, which is drawn at half opacity.
    const QImage grey = load(kImages + QStringLiteral("TOOLBAR-16x16-32-sw.png"));
    ASSERT_FALSE(grey.isNull());
    // The print icon sets the standard that the other cells are measured against.
    const int plain = darkestGrey(cellOf(grey, 16, 44));  // print
    // The standard has to be dark itself, or pale pictures could pass by being no paler than it.
    ASSERT_LT(plain, 128);
    for (const int cell : {19, 122, 3, 54}) {  // delete, trash, new message, forward
        SCOPED_TRACE(cell);
        // Two steps of grey are left for rounding: with a standard of 60, a darkest tone of 62
        // still passes and 63 does not.
        EXPECT_LE(darkestGrey(cellOf(grey, 16, cell)), plain + 2);
    }
}

TEST(PictureSheets, WhiteToolbarIsTheToolbarInWhite)
{
    const QImage white = load(kImages + QStringLiteral("TOOLBAR-16x16-32-white.png"));
    const QImage colour = load(kImages + QStringLiteral("TOOLBAR-16x16-32.png"));
    ASSERT_FALSE(white.isNull());
    // Allows the loop to read both pictures at the same coordinates. It also catches a colour
    // sheet that failed to load, whose size would be empty.
    ASSERT_EQ(white.size(), colour.size());
    int wrong = 0;
    for (int y = 0; y < white.height(); ++y)
        for (int x = 0; x < white.width(); ++x) {
            // The AND of the three channels is 255 only when each of them is 255: a single channel
            // of 254 already gives 254. Where alpha is 0 the ink does not matter and only the
            // shape is compared.
            const QRgb w = white.pixel(x, y);
            // Same shape (alpha), white ink.
            if (qAlpha(w) != qAlpha(colour.pixel(x, y)) || (qAlpha(w) && (qRed(w) & qGreen(w) & qBlue(w)) != 255))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Compares the mean grey of whole sheets. The index is not in order of brightness, so 4 is
// expected between 2 and 3.
TEST(PictureSheets, SurfaceVariantsAreLighterOnDarkerSurfaces)
{
    // Surface greys: 0 is 46 (darkest, its sheet has no number), 1 is 77, 2 is 140, 4 is 179, 3 is 217
    // (lightest).
    double grey[5] = {};
    // Index 0 loads the file without a prefix; the others put their number into the name.
    for (int t = 0; t <= 4; ++t) {
        const QImage img = load(kImages + (t == 0 ? QStringLiteral("Bitmaps-26x25-32-sw.png")
                                                  : QStringLiteral("theme%1-Bitmaps-26x25-32-sw.png").arg(t)));
        ASSERT_FALSE(img.isNull());
        grey[t] = meanGrey(img);
    }
    EXPECT_GT(grey[0], grey[1]);
    EXPECT_GT(grey[1], grey[2]);
    EXPECT_GT(grey[2], grey[4]);
    EXPECT_GT(grey[4], grey[3]);
}

TEST(PictureSheets, LogoButtonAndGlow)
{
    // The pressed cell differs from the normal one on every surface.
    for (const char* file : {"PZ_Button-91x19.png", "theme1-PZ_Button-91x19.png", "theme3-PZ_Button-91x19.png"}) {
        SCOPED_TRACE(file);
        const QImage logo = load(kImages + QLatin1String(file));
        // Two cells of 91 pixels side by side make the width of 182.
        ASSERT_EQ(logo.size(), QSize(182, 19));
        EXPECT_NE(cellOf(logo, 91, 0), cellOf(logo, 91, 1));
    }
    for (const auto& [file, side] : {std::pair{"glow.png", 40}, std::pair{"glow_small.png", 26}}) {
        SCOPED_TRACE(file);
        const QImage glow = load(kImages + QLatin1String(file));
        ASSERT_EQ(glow.size(), QSize(side, side));
        const QRgb centre = glow.pixel(side / 2, side / 2);
        // Tests for white in one step, as the AND stays 255 only if no channel lacks a bit.
        EXPECT_EQ(qRed(centre) & qGreen(centre) & qBlue(centre), 255);
        EXPECT_GT(qAlpha(centre), 150);
        EXPECT_EQ(qAlpha(glow.pixel(0, 0)), 0);
        // The glow must fade from its centre. For the 40-pixel picture this compares y = 20 with y
        // = 8, for the 26-pixel one y = 13 with y = 5, both on the middle column.
        EXPECT_GT(qAlpha(centre), qAlpha(glow.pixel(side / 2, side / 5)));
    }
}

// Draws the sheets again from the same theme and table and compares them with the installed ones
// byte for byte. Anything that varies between runs, such as a time written into a file, would fail
// here.
TEST(PictureSheets, MakerIsSilentAndGivesTheSameBytesEveryTime)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const MakerRun run = runMaker(kTheme, kTable, out.path());
    EXPECT_EQ(run.exitCode, 0);
    // Output is expected only on failure, so a single warning is enough to fail this.
    EXPECT_EQ(run.output, QByteArray());
    const QStringList made = QDir(out.path()).entryList(QDir::Files);
    // The loop walks over the files that were made and cannot notice one that is absent, hence the
    // fixed count. A file made here but not installed fails when it is opened below.
    EXPECT_EQ(made.size(), 23);
    for (const QString& name : made) {
        SCOPED_TRACE(name.toStdString());
        QFile a(out.filePath(name)), b(kImages + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        // Compared as a plain bool, so that a mismatch does not print the contents of two picture
        // files.
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
}

TEST(PictureSheets, MissingIconNamesFallBackToTheNextNameAndThenToTheGlyph)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A line holds a sheet key, a cell index and comma-separated icon names in order of
    // preference; text after # is ignored. Cell 3 has to end up like cell 4, and cell 5 like cell
    // 6, which the table does not mention.
    const QString table = writeTable(dir, "tb 3 no-such-icon-here,mail-message-new  # falls back\n"
                                          "tb 4 mail-message-new\n"
                                          "tb 5 no-such-icon-here                   # glyph\n");
    ASSERT_FALSE(table.isEmpty());
    // The output directory does not exist yet, so the maker has to create it.
    const MakerRun run = runMaker(kTheme, table, dir.filePath(QStringLiteral("out")));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QImage tb = load(dir.filePath(QStringLiteral("out/TOOLBAR-16x16-32.png")));
    ASSERT_FALSE(tb.isNull());
    EXPECT_EQ(cellOf(tb, 16, 3), cellOf(tb, 16, 4));
    EXPECT_EQ(cellOf(tb, 16, 5), cellOf(tb, 16, 6));
    // Without this check a maker that drew the glyph into every cell would pass both comparisons
    // above.
    EXPECT_NE(cellOf(tb, 16, 4), cellOf(tb, 16, 6));
}

TEST(PictureSheets, MakerFailsWithoutTheThemeOrWithABrokenTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case has a single defect and is otherwise valid, so a failure can be put down to the
    // defect named in what.
    const struct
    {
        const char* what;
        QString theme;
        QByteArray table;
    } cases[] = {
        {"no theme", dir.filePath(QStringLiteral("no-theme")), "tb 3 mail-message-new\n"},
        {"unknown sheet", kTheme, "toolbar 3 mail-message-new\n"},
        {"cell beyond the sheet", kTheme, "b32 40 dialog-error\n"},
        {"cell given twice", kTheme, "tb 3 mail-message-new\ntb 3 edit-delete\n"},
        {"no names", kTheme, "tb 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = writeTable(dir, c.table);
        ASSERT_FALSE(table.isEmpty());
        const MakerRun run = runMaker(c.theme, table, dir.filePath(QStringLiteral("out")));
        EXPECT_NE(run.exitCode, 0);
        // Also tells a deliberate refusal from a run that never started or timed out, because
        // those leave no output.
        EXPECT_FALSE(run.output.isEmpty());  // says why
    }
}

// A contact sheet to look at: parts of the sheets scaled up, one above the other.
TEST(PictureSheets, ContactSheetArtefact)
{
    // Each row takes count cells from first on and sets them on a background that suits their ink;
    // white icons would vanish on white.
    const struct
    {
        const char* file;
        int cellWidth, first, count;
        QColor background;
    } rows[] = {
        {"TOOLBAR-16x16-32.png", 16, 0, 64, Qt::white},
        {"TOOLBAR-16x16-32.png", 16, 64, 64, Qt::white},
        {"TOOLBAR-16x16-32.png", 16, 120, 64, Qt::white},
        {"TOOLBAR-16x16-32-white.png", 16, 0, 64, QColor(30, 30, 30)},
        {"SYM-32.png", 16, 0, 64, Qt::white},
        {"SYM-32-sw.png", 16, 160, 64, Qt::white},
        {"Bitmaps-26x25-32.png", 26, 0, 40, QColor(217, 217, 217)},
        {"theme1-Bitmaps-26x25-32-sw.png", 26, 0, 40, QColor(77, 77, 77)},
        {"Bitmaps-26x25-32.png", 26, 104, 40, QColor(217, 217, 217)},
        {"Bitmaps-32x32-32.png", 32, 0, 40, Qt::white},
        {"MARKBMPS-32.png", 15, 0, 50, Qt::white},
        {"PZ_Button-91x19.png", 91, 0, 2, QColor(46, 46, 46)},
        {"theme3-PZ_Button-91x19.png", 91, 0, 2, QColor(217, 217, 217)},
        {"glow.png", 40, 0, 1, QColor(46, 46, 46)},
    };
    const int scale = 2, width = 64 * 16 * scale;
    int height = 0;
    // Has to add up the same steps as the drawing loop: a sheet 16 pixels high takes 16 * 2 + 4 =
    // 36 rows of the result.
    for (const auto& r : rows)
        height += load(kImages + QLatin1String(r.file)).height() * scale + 4;
    QImage out(width, height, QImage::Format_ARGB32);
    out.fill(QColor(128, 128, 128));
    QPainter p(&out);
    int y = 0;
    for (const auto& r : rows) {
        const QImage sheet = load(kImages + QLatin1String(r.file));
        // Checked only here, since a sheet that failed to load has height 0 and passes through the
        // sum above unnoticed.
        ASSERT_FALSE(sheet.isNull()) << r.file;
        const QImage part = sheet.copy(r.first * r.cellWidth, 0, r.count * r.cellWidth, sheet.height());
        const QRect target(0, y, part.width() * scale, part.height() * scale);
        p.fillRect(target, r.background);
        p.drawImage(target, part);
        y += target.height() + 4;
    }
    p.end();
    // QImage::save does not create directories.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(out.save(qorvelArtefactDir() + QStringLiteral("/picture_sheets.png")));
}

}  // namespace

// The installed sheets drawn through the sheet registry, as the toolbar does: in colour above
// saturation 0.2, from the grey sheet at or below it, and half transparent when disabled.
TEST(PictureSheets, ToolbarCellsDrawnThroughTheRegistryShowTheirIcons)
{
    ProfileHome home;
    CImageToolbar::setImageFolder(QString());  // the installed sheets
    // Sets the saturation, which is global state, before each draw, so the order of the calls
    // below has no influence. The image starts out transparent, so any alpha found later comes
    // from the drawing.
    const auto draw = [](uint32_t index, float saturation, bool disabled) {
        SetThemeAlphaValue(saturation);
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CImageToolbar::drawToolbarImageInView(painter, QRectF(0, 0, 16, 16), index, disabled);
        return image;
    };
    const auto maxAlpha = [](const QImage& image) {
        int m = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                m = std::max(m, qAlpha(image.pixel(x, y)));
        return m;
    };
    // Only pixels with an alpha above 128 are judged: the image is premultiplied, and colours
    // recovered from faint pixels are too coarse to trust.
    const auto coloured = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() > 128 && c.hsvSaturation() > 60)
                    return true;
            }
        return false;
    };
    // New message, delete, print, the folder: the folder is coloured in the theme, the others may
    // be monochrome, so colour is checked on the folder only.
    for (const uint32_t index : {3u, 19u, 44u, 126u}) {
        SCOPED_TRACE(index);
        // The two saturations lie on either side of the 0.2 limit: 1.0 takes the colour sheet, 0.1
        // the grey one.
        const QImage colour = draw(index, 1.0f, false);
        const QImage grey = draw(index, 0.1f, false);
        const QImage disabled = draw(index, 1.0f, true);
        EXPECT_GT(maxAlpha(colour), 200);
        EXPECT_GT(maxAlpha(grey), 200);
        EXPECT_FALSE(coloured(grey));
        // Half of full opacity is about 128, so 130 leaves a little room for rounding.
        EXPECT_LE(maxAlpha(disabled), 130);
        if (index == 126) {
            EXPECT_TRUE(coloured(colour));
        }
    }
    // Past the last cell nothing is drawn.
    EXPECT_EQ(maxAlpha(draw(CImageToolbar::getTB16()->imageCount(), 1.0f, false)), 0);
}
