#pragma once
// What a picture of a window must show: a control of the window is drawn in it, on screen, inside the
// picture and with more than one flat colour where it lies (a text, a frame, a value).
#include <QImage>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

inline void expectDrawnIn(const QImage& shot, const QWidget* window, const QWidget* control, const char* what)
{
    ASSERT_NE(control, nullptr) << what;
    EXPECT_TRUE(control->isVisibleTo(window)) << what;
    const qreal ratio = shot.devicePixelRatio();
    const QPoint at = control->mapTo(window, QPoint(0, 0));
    const QRect area(QPoint(qRound(at.x() * ratio), qRound(at.y() * ratio)), control->size() * ratio);
    ASSERT_FALSE(area.isEmpty()) << what;
    EXPECT_TRUE(QRect(QPoint(), shot.size()).contains(area)) << what << " lies outside the picture";
    QSet<QRgb> colours;
    const QRect inside = area & QRect(QPoint(), shot.size());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right() && colours.size() < 2; ++x)
            colours.insert(shot.pixel(x, y));
    EXPECT_GE(colours.size(), 2) << what << " is not drawn";
}

// The same for a control found by its name (objectName) in the window.
inline void expectDrawnIn(const QImage& shot, const QWidget* window, const char* outlet)
{
    expectDrawnIn(shot, window, window->findChild<QWidget*>(QString::fromLatin1(outlet)), outlet);
}
