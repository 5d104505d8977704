// Draws the program's picture sheets at build time: one-row PNG strips of equally sized cells,
// filled from the installed icon theme by the table cells.txt, plus the flags, the logo button and
// the glow behind toolbar buttons.
//
//   qorvel-sheetmaker <icon theme folder> <table> <output folder>
//
// Prints nothing on success; fails when the theme or the table cannot be read.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <QtSvg/QSvgRenderer>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

struct Sheet {
    const char* key;   // as written in the table
    const char* file;  // without ".png"
    int cellWidth;
    int cellHeight;
    int cells;
    int iconSize;  // the icon is drawn at this size, centred in the cell
};

// Cell counts cover the highest cell any caller names, with a little room.
const Sheet kSheets[] = {
    {"sym", "SYM-32", 16, 16, 452, 16},
    {"tb", "TOOLBAR-16x16-32", 16, 16, 416, 16},
    {"b26", "Bitmaps-26x25-32", 26, 25, 160, 22},
    {"b32", "Bitmaps-32x32-32", 32, 32, 40, 32},
};

// The background greys of program surfaces 0 to 4 (0 darkest, 3 lightest).
const int kSurfaceGrey[5] = {46, 77, 140, 217, 179};

const QColor kInk(0x23, 0x26, 0x29);

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "qorvel-sheetmaker: %s\n", qPrintable(text));
    std::exit(1);
}

// ---- the icon theme --------------------------------------------------------------------------

class IconTheme {
public:
    explicit IconTheme(const QString& root) : m_root(root)
    {
        if (!QFileInfo(root + QStringLiteral("/index.theme")).isFile())
            fail(QStringLiteral("no icon theme in %1").arg(root));
    }

    // The file of the name drawn best at the size: that size, else the next larger (scaled down
    // cleanly), else the largest smaller one.
    QString find(const QString& name, int size) const
    {
        static const char* const contexts[] = {"actions", "places", "mimetypes", "status", "devices",
                                               "apps", "emblems", "categories", "preferences", "emotes"};
        static const int sizes[] = {8, 12, 16, 22, 32, 48, 64, 96};
        QList<int> order;
        for (int s : sizes)
            if (s >= size)
                order.append(s);
        for (int i = int(std::size(sizes)) - 1; i >= 0; --i)
            if (sizes[i] < size)
                order.append(sizes[i]);
        for (int s : order)
            for (const char* c : contexts) {
                const QString path = QStringLiteral("%1/%2/%3/%4.svg").arg(m_root, QLatin1String(c)).arg(s).arg(name);
                if (QFileInfo::exists(path))
                    return path;
            }
        return {};
    }

private:
    QString m_root;
};

// The theme paints with "currentColor" and names the colour through a style class
// (".ColorScheme-Highlight { color:#3daee9; }"), which the SVG renderer does not follow: put each
// element's colour in its place before rendering.
QByteArray themedSvg(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression rule(QStringLiteral("\\.ColorScheme-(\\w+)\\s*\\{[^}]*?color\\s*:\\s*(#[0-9A-Fa-f]{3,8})"));
    QMap<QString, QString> colours;
    for (auto it = rule.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        colours.insert(m.captured(1), m.captured(2));
    }
    const QString ink = colours.value(QStringLiteral("Text"), kInk.name());
    static const QRegularExpression tag(QStringLiteral("<[^<>]*currentColor[^<>]*>"));
    static const QRegularExpression cls(QStringLiteral("class\\s*=\\s*\"[^\"]*ColorScheme-(\\w+)"));
    QString out;
    qsizetype from = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        QString t = m.captured();
        const auto c = cls.match(t);
        t.replace(QStringLiteral("currentColor"), c.hasMatch() ? colours.value(c.captured(1), ink) : ink);
        out += t;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out.toUtf8();
}

// ---- drawn pictures --------------------------------------------------------------------------

QFont fontOf(int pixelSize, bool bold, bool italic)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// The cell of a table row without a meaning: a small neutral rounded shape, never blank.
void drawGlyph(QPainter& p, const QRect& cell)
{
    const int side = std::max(6, std::min(cell.width(), cell.height()) / 2);
    QRectF r(0, 0, side, side);
    r.moveCenter(QRectF(cell).center());
    r = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9a, 0xa0, 0xa6), 1.0));
    p.setBrush(QColor(0xdc, 0xdf, 0xe2));
    p.drawRoundedRect(r, side / 3.5, side / 3.5);
}

// Drawn over another picture: a small white tile with a curved arrow in the lower left corner.
void drawShortcut(QPainter& p, const QRect& cell)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(cell.x() + 0.5, cell.bottom() - 7.5, 8, 8);
    p.setPen(QPen(QColor(0x6e, 0x73, 0x78), 1.0));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tile, 1.5, 1.5);
    QPainterPath arrow;
    arrow.moveTo(tile.left() + 2, tile.bottom() - 1.5);
    arrow.cubicTo(tile.left() + 2, tile.top() + 4, tile.left() + 3.5, tile.top() + 3, tile.right() - 2.5, tile.top() + 3);
    p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    QPainterPath head;
    head.moveTo(tile.right() - 1, tile.top() + 3);
    head.lineTo(tile.right() - 3.5, tile.top() + 0.8);
    head.lineTo(tile.right() - 3.5, tile.top() + 5.2);
    head.closeSubpath();
    p.fillPath(head, kInk);
}

void drawDay(QPainter& p, const QRect& cell, int day)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(cell.x() + 3.5, cell.y() + 2.5, 19, 20);
    QPainterPath outline;
    outline.addRoundedRect(page, 2.5, 2.5);
    p.fillPath(outline, Qt::white);
    p.save();
    p.setClipPath(outline);
    p.fillRect(QRectF(page.x(), page.y(), page.width(), 5.5), QColor(0xda, 0x44, 0x53));
    p.restore();
    p.setPen(QPen(QColor(0x6e, 0x73, 0x78), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setPen(kInk);
    p.setFont(fontOf(day >= 10 ? 10 : 11, true, false));
    p.drawText(QRectF(page.x(), page.y() + 5.5, page.width(), page.height() - 5.5), Qt::AlignCenter,
               QString::number(day));
}

void drawBadge(QPainter& p, const QRect& cell)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = std::min(cell.width(), cell.height()) - 3;
    QRectF r(0, 0, d, d);
    r.moveCenter(QRectF(cell).center());
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0xda, 0x44, 0x53));
    p.drawEllipse(r);
}

void drawDropDownMark(QPainter& p, const QRect& cell)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal x = cell.right() - 6, y = cell.bottom() - 3;
    QPainterPath tri;
    tri.moveTo(x, y - 2.5);
    tri.lineTo(x + 5, y - 2.5);
    tri.lineTo(x + 2.5, y + 0.5);
    tri.closeSubpath();
    p.fillPath(tri, kInk);
}

void drawLetter(QPainter& p, const QRect& cell, const QString& letter, bool bold, bool italic)
{
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(kInk);
    p.setFont(fontOf(cell.height() - 3, bold, italic));
    p.drawText(cell, Qt::AlignCenter, letter);
}

// ---- sheets ----------------------------------------------------------------------------------

struct Row {
    QStringList names;
    int line = 0;
};

using Table = QMap<QString, QMap<int, Row>>;  // sheet key -> cell -> row

Table readTable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1").arg(path));
    Table table;
    QTextStream in(&f);
    int lineNo = 0;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    while (!in.atEnd()) {
        ++lineNo;
        QString line = in.readLine();
        if (const int hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QStringList words = line.split(space, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const auto where = QStringLiteral("%1:%2").arg(path).arg(lineNo);
        if (words.size() != 3)
            fail(where + QStringLiteral(": expected sheet, cell and names"));
        const Sheet* sheet = nullptr;
        for (const Sheet& s : kSheets)
            if (words[0] == QLatin1String(s.key))
                sheet = &s;
        bool ok = false;
        const int cell = words[1].toInt(&ok);
        if (!sheet || !ok || cell < 0 || cell >= sheet->cells)
            fail(where + QStringLiteral(": no such sheet or cell"));
        if (table[words[0]].contains(cell))
            fail(where + QStringLiteral(": cell given twice"));
        table[words[0]][cell] = Row{words[2].split(QLatin1Char(','), Qt::SkipEmptyParts), lineNo};
    }
    return table;
}

// Draws one cell; true when the row had a picture for it.
// The theme's icon of the name, as designed for the size, drawn into the target; false when the theme
// has none.
bool drawThemeIcon(QPainter& p, const QRect& target, const IconTheme& theme, const QString& name, int designSize)
{
    const QString file = theme.find(name, designSize);
    if (file.isEmpty())
        return false;
    QSvgRenderer svg(themedSvg(file));
    if (!svg.isValid())
        return false;
    svg.render(&p, target);
    return true;
}

bool drawCell(QPainter& p, const QRect& cell, int index, const Sheet& sheet, const Row& row, const IconTheme& theme)
{
    for (const QString& name : row.names) {
        if (name.startsWith(QLatin1Char('@'))) {
            if (name == QLatin1String("@day"))
                drawDay(p, cell, index - 105);
            else if (name == QLatin1String("@badge"))
                drawBadge(p, cell);
            else if (name == QLatin1String("@shortcut"))
                drawShortcut(p, cell);
            else if (name == QLatin1String("@dropdown"))
                drawDropDownMark(p, cell);
            else if (name == QLatin1String("@bold-F"))
                drawLetter(p, cell, QStringLiteral("F"), true, false);
            else if (name == QLatin1String("@italic-K"))
                drawLetter(p, cell, QStringLiteral("K"), false, true);
            else
                fail(QStringLiteral("table line %1: unknown drawing %2").arg(row.line).arg(name));
            return true;
        }
        // "name:32" takes the icon drawn for 32 pixels (often in colour where the small one is not).
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        const int designSize = colon < 0 ? sheet.iconSize : name.mid(colon + 1).toInt();
        const int s = sheet.iconSize;
        // Whole pixels keep the theme's pixel-aligned strokes crisp.
        const QRect target(cell.x() + (cell.width() - s) / 2, cell.y() + (cell.height() - s) / 2, s, s);
        if (drawThemeIcon(p, target, theme, name.left(colon), designSize))
            return true;
    }
    return false;
}

QImage makeSheet(const Sheet& sheet, const QMap<int, Row>& rows, const IconTheme& theme)
{
    QImage img(sheet.cellWidth * sheet.cells, sheet.cellHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int i = 0; i < sheet.cells; ++i) {
        QPainter p(&img);
        const QRect cell(i * sheet.cellWidth, 0, sheet.cellWidth, sheet.cellHeight);
        p.setClipRect(cell);
        const auto row = rows.constFind(i);
        if (row == rows.constEnd() || !drawCell(p, cell, i, sheet, *row, theme))
            drawGlyph(p, cell);
    }
    return img.convertToFormat(QImage::Format_ARGB32);
}

// ---- variants --------------------------------------------------------------------------------

QImage mapPixels(const QImage& src, const std::function<QRgb(QRgb)>& f)
{
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qAlpha(line[x]) ? f(line[x]) : 0u;
    }
    return out;
}

int luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000; }

QImage grey(const QImage& src)
{
    return mapPixels(src, [](QRgb c) { const int l = luma(c); return qRgba(l, l, l, qAlpha(c)); });
}

// A grey sheet in which the darkest tone of each picture of the table is at most that of most of
// them (their ink): a coloured picture turned grey (a red bin) would otherwise be as pale as a
// disabled one beside the plain pictures. White stays white, so a picture keeps its inner contrast.
QImage inked(const QImage& greySheet, int cellWidth, const QList<int>& pictures)
{
    QImage out = greySheet.convertToFormat(QImage::Format_ARGB32);
    const auto darkestOf = [&](int cell) {
        int darkest = 256;
        for (int y = 0; y < out.height(); ++y)
            for (int x = cell * cellWidth; x < (cell + 1) * cellWidth && x < out.width(); ++x)
                if (const QRgb c = out.pixel(x, y); qAlpha(c) > 128)
                    darkest = std::min(darkest, qRed(c));
        return darkest;
    };
    std::map<int, int> counts;
    for (const int cell : pictures)
        if (const int d = darkestOf(cell); d < 256)
            ++counts[d];
    if (counts.empty())
        return out;
    const int ink = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                    })->first;
    for (const int cell : pictures) {
        const int d = darkestOf(cell);
        if (d >= 255 || d <= ink)
            continue;
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = cell * cellWidth; x < (cell + 1) * cellWidth && x < out.width(); ++x)
                if (qAlpha(line[x])) {
                    const int v = 255 - (255 - qRed(line[x])) * (255 - ink) / (255 - d);
                    line[x] = qRgba(v, v, v, qAlpha(line[x]));
                }
        }
    }
    return out;
}

QImage white(const QImage& src)
{
    return mapPixels(src, [](QRgb c) { return qRgba(255, 255, 255, qAlpha(c)); });
}

// The grey sheet for a program surface: light pictures on the dark surfaces, darker and firmer
// ones on the light surfaces.
QImage surfaceGrey(const QImage& src, int surface)
{
    struct Levels { double offset, scale; };
    static const Levels levels[5] = {{140, 0.45}, {118, 0.54}, {0, 0.95}, {0, 0.75}, {0, 0.85}};
    const Levels l = levels[surface];
    return mapPixels(grey(src), [l](QRgb c) {
        const int v = std::clamp(int(l.offset + qRed(c) * l.scale + 0.5), 0, 255);
        return qRgba(v, v, v, qAlpha(c));
    });
}

// Fifty flag colours: ten hues, each plain, light, dark and in two two-coloured forms.
QImage makeFlags()
{
    static const QRgb hues[10] = {0xe53935, 0xfb8c00, 0xfdd835, 0x43a047, 0x00897b,
                                  0x00acc1, 0x1e88e5, 0x3949ab, 0x8e24aa, 0xd81b60};
    const int w = 15, h = 14, count = 50;
    QImage img(w * count, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count; ++i) {
        const QColor base(hues[i % 10]);
        const int form = i / 10;
        QColor cloth = base, second = base;
        if (form == 1)
            cloth = base.lighter(135);
        else if (form == 2)
            cloth = base.darker(140);
        else if (form == 3)
            second = Qt::white;
        else if (form == 4)
            second = QColor(0x31, 0x36, 0x3b);
        const qreal x0 = i * w;
        p.setPen(QPen(QColor(0x5a, 0x5e, 0x62), 1.2));
        p.drawLine(QPointF(x0 + 2.5, 1), QPointF(x0 + 2.5, 13.5));
        QPainterPath flag;
        flag.moveTo(x0 + 3, 1.5);
        flag.cubicTo(x0 + 6, 0.5, x0 + 9, 2.8, x0 + 13.5, 1.5);
        flag.lineTo(x0 + 13.5, 8.5);
        flag.cubicTo(x0 + 9, 9.8, x0 + 6, 7.5, x0 + 3, 8.5);
        flag.closeSubpath();
        p.fillPath(flag, cloth);
        if (second != cloth) {
            p.save();
            p.setClipPath(flag);
            p.fillRect(QRectF(x0 + 3, 5.2, 11, 5), second);
            p.restore();
        }
        p.setPen(QPen(cloth.darker(150), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(flag);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// The product name button of the title bar: cell 0 normal, cell 1 pressed.
QImage makeLogo(int surface)
{
    const int w = 91, h = 19;
    QImage img(w * 2, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool light = kSurfaceGrey[surface] > 150;
    const QColor ink = light ? QColor(0x2b, 0x2e, 0x31) : QColor(0xf2, 0xf3, 0xf4);
    for (int pressed = 0; pressed < 2; ++pressed) {
        const QRectF r(pressed * w + 0.5, 0.5, w - 1, h - 1);
        QColor fill = ink;
        fill.setAlpha(pressed ? 70 : 28);
        QColor edge = ink;
        edge.setAlpha(pressed ? 120 : 80);
        p.setPen(QPen(edge, 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(r, 8.5, 8.5);
        p.setPen(ink);
        QFont f = fontOf(12, true, false);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p.setFont(f);
        p.drawText(r.translated(0, pressed ? 1 : 0), Qt::AlignCenter, QStringLiteral("qorvel"));
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

QImage makeGlow(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QPointF c(side / 2.0, side / 2.0);
    QRadialGradient g(c, side / 2.0);
    g.setColorAt(0.0, QColor(255, 255, 255, 230));
    g.setColorAt(0.45, QColor(255, 255, 255, 110));
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(img.rect(), g);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// One icon of the theme at one size: the first of the names the theme has.
QImage makeIcon(const IconTheme& theme, const QStringList& names, int size)
{
    for (const QString& name : names) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        if (!drawThemeIcon(p, img.rect(), theme, name, size))
            continue;
        p.end();
        return img.convertToFormat(QImage::Format_ARGB32);
    }
    fail(QStringLiteral("the theme has none of %1").arg(names.join(QStringLiteral(", "))));
}

// Rows stored without PNG's prediction filters: the sheets are mostly transparent runs, which then
// compress smaller still, and the client, which decodes the first screen's sheets at every start,
// decodes them in half the time.
bool writeUnfiltered(const QImage& rgba, FILE* file)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(rgba.width()), png_uint_32(rgba.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y)
        png_write_row(png, rgba.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void save(const QImage& img, const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    const bool written = file && !rgba.isNull() && writeUnfiltered(rgba, file);
    if (!file || std::fclose(file) != 0 || !written)
        fail(QStringLiteral("cannot write %1").arg(path));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The theme's files use a few properties the SVG renderer skips, and the offscreen platform
    // remarks on its environment: no news for the build. Our own failures go through fail().
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "qorvel-sheetmaker: %s\n", qPrintable(text));
    });
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        fail(QStringLiteral("usage: qorvel-sheetmaker <icon theme folder> <table> <output folder>"));
    const IconTheme theme(args[1]);
    const Table table = readTable(args[2]);
    const QString out = args[3];
    if (!QDir().mkpath(out))
        fail(QStringLiteral("cannot make %1").arg(out));

    // A fixed font file keeps the drawn letters the same whatever fontconfig would pick.
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(f));

    for (const Sheet& s : kSheets) {
        const QImage colour = makeSheet(s, table.value(QLatin1String(s.key)), theme);
        const QString file = QLatin1String(s.file);
        save(colour, out, file);
        const QList<int> pictures = table.value(QLatin1String(s.key)).keys();
        // The large pictures' first grey sheet is that of the darkest surface (and those above 4).
        save(QLatin1String(s.key) == QLatin1String("b26") ? surfaceGrey(colour, 0) : inked(grey(colour), s.cellWidth, pictures),
             out, file + QStringLiteral("-sw"));
        if (QLatin1String(s.key) == QLatin1String("tb"))
            save(white(colour), out, file + QStringLiteral("-white"));
        if (QLatin1String(s.key) == QLatin1String("b26"))
            for (int t = 1; t <= 4; ++t)
                save(surfaceGrey(colour, t), out, QStringLiteral("theme%1-%2-sw").arg(t).arg(file));
    }
    save(makeFlags(), out, QStringLiteral("MARKBMPS-32"));
    save(makeLogo(0), out, QStringLiteral("PZ_Button-91x19"));
    for (int t = 1; t <= 4; ++t)
        save(makeLogo(t), out, QStringLiteral("theme%1-PZ_Button-91x19").arg(t));
    save(makeGlow(40), out, QStringLiteral("glow"));
    save(makeGlow(26), out, QStringLiteral("glow_small"));
    // The button bars' overflow button: drawn here like the bars' other pictures, so that the program
    // starts without reading the theme's index or loading its SVG engine.
    for (int size : {16, 32})
        save(makeIcon(theme, {QStringLiteral("overflow-menu"), QStringLiteral("application-menu")}, size), out,
             QStringLiteral("overflow-menu-%1").arg(size));
    return 0;
}
