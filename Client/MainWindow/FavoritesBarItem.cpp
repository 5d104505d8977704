#include "Client/MainWindow/FavoritesBarItem.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/FontCustom.h"
#include "Client/Categories/ImageCustom.h"
#include "Client/MainWindow/FavoritesImages.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "Common/ToolbarImage.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>

#include <cmath>

namespace {

constexpr float kFadeStep = 0.2f;
constexpr uint32_t kRoundBadge = 84;
constexpr uint32_t kStretchedBadge = 85;
constexpr uint32_t kBadgeCap = 12;
constexpr int kShadowWidth = 8;
constexpr uint32_t kFallbackSmallSymbol = 130;
constexpr int kBadgeFontPoints = 11;

bool topBarFlat()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->preferences().isTopBarFlat() : true;
}

QColor withAlpha255(const QColor& colour, long alpha)
{
    QColor c = colour;
    c.setAlpha(int(std::clamp(alpha, 0L, 255L)));
    return c;
}

double luminance(const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

// The tint moved towards white (on a dark ground) or black (on a light one) until it stands off the
// ground it is drawn on.
QColor standingOff(const QColor& tint, const QColor& ground)
{
    constexpr double kContrast = 0.4;
    const bool darkGround = luminance(ground) < 0.5;
    const QColor towards = darkGround ? QColor(Qt::white) : QColor(Qt::black);
    QColor c = tint;
    for (int step = 1; step <= 10 && std::abs(luminance(c) - luminance(ground)) < kContrast; ++step) {
        const double t = step / 10.0;
        c = QColor::fromRgbF(float(tint.redF() + (towards.redF() - tint.redF()) * t),
                             float(tint.greenF() + (towards.greenF() - tint.greenF()) * t),
                             float(tint.blueF() + (towards.blueF() - tint.blueF()) * t), tint.alphaF());
    }
    return c;
}

QColor mixed(const QColor& a, const QColor& b)
{
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2, (a.blueF() + b.blueF()) / 2);
}

// A gradient from the first colour to the second across the rectangle at the angle (0 left to right,
// 180 right to left, -90 top to bottom as seen).
QLinearGradient gradientAt(const QRectF& r, const QList<QColor>& colours, int angle)
{
    QLinearGradient g;
    switch (angle) {
    case 180: g = QLinearGradient(r.topRight(), r.topLeft()); break;
    case -90: g = QLinearGradient(r.topLeft(), r.bottomLeft()); break;
    default: g = QLinearGradient(r.topLeft(), r.topRight()); break;
    }
    for (qsizetype i = 0; i < colours.size(); ++i)
        g.setColorAt(colours.size() == 1 ? 0.0 : double(i) / double(colours.size() - 1), colours[i]);
    return g;
}

QFont badgeFont()
{
    QFont f = FontCustom::getDefaultBoldFontWithSize(kBadgeFontPoints).value_or(QApplication::font());
    f.setBold(true);
    f.setPointSizeF(kBadgeFontPoints);
    return f;
}

}  // namespace

CFavoritesBarItem::CFavoritesBarItem(const QString& title, uint32_t archiveFlags, uint32_t kindFlags, uint32_t iconIndex)
    : m_nIconIndex(iconIndex),
      m_strArchive(QLatin1String("")),
      mStrTitle(title.isNull() ? QString(QLatin1String("")) : title),
      mArchiveFlags(archiveFlags),
      mAddFlags(int32_t(kindFlags))
{
}

void CFavoritesBarItem::setFixed(bool fixed)
{
    if (fixed)
        mItemFlags = int32_t(uint32_t(mItemFlags) | kFixedBits);
    else
        mItemFlags &= ~0x1;
}

bool CFavoritesBarItem::setUnreadCount(int32_t count)
{
    if (mUnreadCount == count)
        return false;
    mUnreadCount = count;
    return true;
}

bool CFavoritesBarItem::proceedFade()
{
    if (!m_fMouseOver || m_fChecked)
        return false;
    m_FadeValue += m_TimeFade ? kFadeStep : -kFadeStep;
    if (m_FadeValue >= 1.0f) {
        m_FadeValue = 1.0f;
        m_TimeFade = false;
    } else if (m_FadeValue <= 0.0f) {
        m_FadeValue = 0.0f;
        m_TimeFade = true;
    }
    return true;
}

CFavoritesBarItem::Badge CFavoritesBarItem::badgeFor(int32_t count, int textWidth)
{
    Badge b;
    if (count <= 0)
        return b;
    b.text = StringCustom::stringFromNumber(count);
    if (count < 10) {
        b.kind = Badge::Round;
        b.width = kIconWidth;
    } else {
        b.kind = Badge::Stretched;
        b.width = kIconWidth + textWidth - 6;
    }
    return b;
}

QRect CFavoritesBarItem::iconRect() const
{
    const QRect& r = m_FrameRect;
    return QRect(r.x() + (r.width() - kIconWidth) / 2, r.y() + r.height() - kIconHeight - 5, kIconWidth, kIconHeight);
}

QFont CFavoritesBarItem::titleFont() { return FontCustom::getDefaultFont().value_or(QApplication::font()); }

void CFavoritesBarItem::drawInView(QPainter& p, int barHeight) const
{
    const QRect r = m_FrameRect;
    const QRectF tl = BottomLeft::toTopLeft(QRectF(r), barHeight);
    const auto rowAt = [&](int y) { return BottomLeft::toTopLeft(QRectF(r.x(), y, r.width(), 1), barHeight); };
    const auto columnAt = [&](int x) { return BottomLeft::toTopLeft(QRectF(x, r.y(), 1, r.height()), barHeight); };
    const bool marked = m_fChecked || m_fMouseDown;
    p.save();
    // Background and the top line.
    if (topBarFlat()) {
        p.fillRect(tl, ColorCustom::programSurfaceBackground());
    } else if (marked) {
        p.fillRect(tl, gradientAt(tl, {ColorCustom::programSurfaceTopBarGradSelected1(),
                                      ColorCustom::programSurfaceTopBarGradSelected2()}, -90));
    } else {
        p.fillRect(tl, gradientAt(tl, {ColorCustom::programSurfaceTopBarGrad1(), ColorCustom::programSurfaceTopBarGrad2()}, -90));
    }
    const int top = r.y() + r.height() - 1;
    if (marked) {
        p.fillRect(rowAt(top), ColorCustom::programSurfaceTopBarPressedLine());
    } else {
        p.fillRect(rowAt(top), ColorCustom::programSurfaceTopBarLine2());
        if (!m_NoBlackBorder)
            p.fillRect(columnAt(r.x()), withAlpha255(Qt::black, ColorCustom::programSurfaceDelimDark()));
    }
    p.fillRect(columnAt(r.x() + r.width() - 1), withAlpha255(Qt::white, ColorCustom::programSurfaceDelimBright()));
    if (marked) {
        const QList<QColor> shadow = ColorCustom::programSurfaceFavShadowColors();
        const QRectF left = BottomLeft::toTopLeft(QRectF(r.x(), r.y(), kShadowWidth, r.height()), barHeight);
        const QRectF right = BottomLeft::toTopLeft(QRectF(r.x() + r.width() - kShadowWidth, r.y(), kShadowWidth, r.height()), barHeight);
        p.fillRect(left, gradientAt(left, shadow, 0));
        p.fillRect(right, gradientAt(right, shadow, 180));
    }

    // The icon, tinted while marked or hovered; a hovered one glows.
    const QRect icon = iconRect();
    const QRectF iconTl = BottomLeft::toTopLeft(QRectF(icon), barHeight);
    if (m_nIconIndex != kNoIcon) {
        CFavoritesImages& store = GetFavoriteImages();
        const int32_t n = int32_t(m_nIconIndex);
        // The ground the icon lies on, so that a tint stays readable on every surface.
        const QColor ground = topBarFlat() ? ColorCustom::programSurfaceBackground()
                              : marked     ? mixed(ColorCustom::programSurfaceTopBarGradSelected1(),
                                                   ColorCustom::programSurfaceTopBarGradSelected2())
                                           : mixed(ColorCustom::programSurfaceTopBarGrad1(), ColorCustom::programSurfaceTopBarGrad2());
        if (marked) {
            store.draw(p, iconTl, uint32_t(mItemFlags), n, true, standingOff(ColorCustom::layoutTabPressed(), ground));
        } else if (m_fMouseOver) {
            store.draw(p, iconTl, uint32_t(mItemFlags), n, true, standingOff(ColorCustom::layoutMouseOver(), ground));
            if (const auto glow = ImageCustom::glowImage(ColorCustom::layoutMouseOver()); glow && !glow->isNull()) {
                const QSizeF g = glow->deviceIndependentSize();
                const QRectF at(r.x() + (r.width() - g.width()) / 2, r.y() + r.height() + 11 - g.height(), g.width(), g.height());
                p.setOpacity(m_FadeValue);
                p.drawImage(BottomLeft::toTopLeft(at, barHeight), *glow);
                p.setOpacity(1.0);
            }
        } else {
            store.draw(p, iconTl, uint32_t(mItemFlags), n);
        }
    }

    // The unread badge beside the icon.
    const QFont bf = badgeFont();
    const QFontMetrics bm(bf);
    const Badge badge = badgeFor(mUnreadCount, bm.horizontalAdvance(StringCustom::stringFromNumber(mUnreadCount)));
    if (badge.kind != Badge::None) {
        const QRectF at(icon.x() + kIconWidth + 2, r.y() + r.height() - kIconHeight + 3, badge.width, kIconHeight);
        const QRectF atTl = BottomLeft::toTopLeft(at, barHeight);
        // The badge is drawn apart first, so that its number takes the colour that stands off it.
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QImage drawn((atTl.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        {
            QPainter bp(&drawn);
            const QRectF local(QPointF(0, 0), atTl.size());
            if (badge.kind == Badge::Round)
                CImageToolbar::drawBitmap26InView(bp, local, kRoundBadge);
            else
                CImageToolbar::drawStretchBitmap26InView(bp, local, kStretchedBadge, kBadgeCap, kBadgeCap);
        }
        p.drawImage(atTl, drawn);
        const QColor fill = drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
        const bool lightBadge = fill.alpha() > 128 && luminance(fill) > 0.5;
        const int textWidth = bm.horizontalAdvance(badge.text);
        p.setFont(bf);
        p.setPen(lightBadge ? QColor(Qt::black) : QColor(Qt::white));
        const QRectF text(atTl.x() + std::floor((atTl.width() - textWidth) / 2), atTl.y() + 1, textWidth + 1, bm.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, badge.text);
    }

    // The title, centred, with its shadow one point below.
    if (!mStrTitle.isEmpty()) {
        const QFont tf = titleFont();
        const QFontMetrics tm(tf);
        const QRectF title = BottomLeft::toTopLeft(QRectF(r.x() + 2, r.y() + 5, r.width() - 4, tm.height()), barHeight);
        const QString shown = tm.elidedText(mStrTitle, Qt::ElideRight, int(title.width()));
        p.setFont(tf);
        p.setPen(ColorCustom::programSurfaceCaptionTextShadow());
        p.drawText(title.translated(0, 1), Qt::AlignHCenter | Qt::AlignTop, shown);
        p.setPen(ColorCustom::programSurfaceToolbarText());
        p.drawText(title, Qt::AlignHCenter | Qt::AlignTop, shown);
    }
    p.restore();
}

void CFavoritesBarItem::drawSmallIcon(QPainter& p, const QRectF& rect) const
{
    const uint32_t kinds = uint32_t(mAddFlags);
    if (mItemFlags & kNotInBar) {
        const int32_t small = CFavoritesImages::mapImageToSmall(m_ObjectImage);
        CImageToolbar::getCurrentTBSymbol()->drawImageInView(p, rect, small >= 0 ? uint32_t(small) : kFallbackSmallSymbol);
        return;
    }
    if (kinds & kImageFile)
        return;
    if (kinds & kEntryFavorite) {
        const uint32_t image = uint32_t(m_ObjectImage);
        if (image >> 16)
            DrawArchiveImage(p, rect, int32_t(image >> 16) - 1, false);
        else
            CImageToolbar::drawSymbolImageInView(p, rect, uint32_t(GetDocTypeIcon(image & 0xFFFF, 0)));
        return;
    }
    if ((kinds & kFileSystem) && m_nIconIndex == kNoIcon)
        return;
    if (!(mItemFlags & kLargeIndex)) {
        DrawArchiveImage(p, rect, m_ObjectImage, false);
        return;
    }
    const int32_t small = CFavoritesImages::mapImageToSmall(m_ObjectImage);
    CImageToolbar::getCurrentTBSymbol()->drawImageInView(p, rect, small >= 0 ? uint32_t(small) : kFallbackSmallSymbol);
}
