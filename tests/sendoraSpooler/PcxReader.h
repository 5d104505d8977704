#pragma once
// A strict reader of the fax program's 1-bit PCX pages, for the tests: checks the header and the
// trailer, decodes every row on its own (a run never reaches into the next row) and refuses anything
// that does not fill the rows exactly.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

struct PcxPage
{
    QImage image;   // Format_Grayscale8: 255 where the bit was 1 (white), 0 where it was 0
    QString error;  // why the file was refused; empty when it was read
    int bytesPerLineInHeader = 0;
};

inline PcxPage readPcx(const QByteArray& file)
{
    PcxPage page;
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
    const auto u16 = [p](int at) { return int(p[at] | (p[at + 1] << 8)); };
    if (file.size() < 128 + 769)
        return {{}, QStringLiteral("shorter than header and trailer"), 0};
    if (p[0] != 0x0A || p[1] != 0 || p[2] != 1 || p[3] != 1 || p[65] != 1 || u16(68) != 1)
        return {{}, QStringLiteral("not a 1-bit run-length PCX of version 0"), 0};
    if (u16(4) != 0 || u16(6) != 0 || u16(12) != 0 || u16(14) != 0 || p[64] != 0)
        return {{}, QStringLiteral("origin, resolution or reserved byte not 0"), 0};
    for (int i = 16; i < 58; ++i)
        if (p[i] != 0xFF)
            return {{}, QStringLiteral("palette byte %1 not 0xFF").arg(i), 0};
    for (int i = 70; i < 128; ++i)
        if (p[i] != 0)
            return {{}, QStringLiteral("filler byte %1 not 0").arg(i), 0};
    const int width = u16(8) + 1;
    const int height = u16(10) + 1;
    page.bytesPerLineInHeader = u16(66);
    const qsizetype end = file.size() - 769;
    const uint8_t* t = p + end;
    if (t[0] != 0xC0 || t[1] || t[2] || t[3] || t[4] != 0xFF || t[5] != 0xFF || t[6] != 0xFF)
        return {{}, QStringLiteral("trailer"), 0};
    for (int i = 7; i < 769; ++i)
        if (t[i] != 0)
            return {{}, QStringLiteral("trailer byte %1 not 0").arg(i), 0};

    const int rowBytes = (width + 7) / 8;
    QImage image(width, height, QImage::Format_Grayscale8);
    QByteArray row(rowBytes, '\0');
    qsizetype at = 128;
    for (int y = 0; y < height; ++y) {
        int filled = 0;
        while (filled < rowBytes) {
            if (at >= end)
                return {{}, QStringLiteral("rows end early at row %1").arg(y), 0};
            int count = 1;
            uint8_t value = p[at++];
            if (value >= 0xC0) {
                count = value - 0xC0;
                if (count == 0 || at >= end)
                    return {{}, QStringLiteral("empty or cut run in row %1").arg(y), 0};
                value = p[at++];
            }
            if (filled + count > rowBytes)
                return {{}, QStringLiteral("run crosses the end of row %1").arg(y), 0};
            for (int i = 0; i < count; ++i)
                row[filled++] = char(value);
        }
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = (uint8_t(row[x / 8]) & (0x80 >> (x % 8))) ? 255 : 0;
    }
    if (at != end)
        return {{}, QStringLiteral("%1 bytes after the last row").arg(end - at), 0};
    page.image = image;
    return page;
}
