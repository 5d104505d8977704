#pragma once
// Small pictures made by the tests themselves: solid cells whose colour tells which sheet and which
// cell was drawn, written into a temporary picture folder.
#include "Client/Categories/ImageCustom.h"
#include "Common/ToolbarImage.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

inline QImage solidImage(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A transparent canvas to draw into.
inline QImage canvas(int w, int h)
{
    return solidImage(w, h, Qt::transparent);
}

// Unpremultiplied colour of a pixel.
inline QColor pixelAt(const QImage& image, int x, int y)
{
    return QColor::fromRgba(qUnpremultiply(image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(x, y)));
}

inline ::testing::AssertionResult colourNear(const QColor& actual, const QColor& expected, int tolerance = 1)
{
    const bool ok = std::abs(actual.red() - expected.red()) <= tolerance &&
                    std::abs(actual.green() - expected.green()) <= tolerance &&
                    std::abs(actual.blue() - expected.blue()) <= tolerance &&
                    std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.red() << "," << actual.green() << "," << actual.blue()
                                         << "," << actual.alpha() << " expected " << expected.red() << ","
                                         << expected.green() << "," << expected.blue() << "," << expected.alpha();
}

// A temporary picture folder that the sheet registry and the glow caches read from while it lives.
class PictureFolder
{
public:
    PictureFolder() { CImageToolbar::setImageFolder(m_dir.path()); }
    ~PictureFolder() { CImageToolbar::setImageFolder(QString()); }
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    QString path(const QString& file) const { return m_dir.filePath(file); }

    void write(const QString& file, const QImage& image) const { ASSERT_TRUE(image.save(path(file), "png")); }

    // One row of `count` cells of w x h; `cell` paints cell i into its own w x h picture.
    void writeSheet(const QString& file, int w, int h, int count, const std::function<void(QImage&, int)>& cell) const
    {
        QImage sheet = canvas(w * count, h);
        QPainter p(&sheet);
        for (int i = 0; i < count; ++i) {
            QImage one = canvas(w, h);
            cell(one, i);
            p.drawImage(i * w, 0, one);
        }
        p.end();
        write(file, sheet);
    }

private:
    QTemporaryDir m_dir;
};
