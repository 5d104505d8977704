#pragma once
// One button of the favourites bar: a favourite folder with its title, large icon, unread badge and
// the states hovered, pressed and marked (the folder the main view shows). Frames are bottom-left in
// the bar. Main thread only.
#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>

class CFavoritesBarItem
{
public:
    static constexpr uint32_t kNoIcon = 0xFFFFFFFF;
    // Archive flags.
    static constexpr uint32_t kHidden = 0x400;
    static constexpr uint32_t kJobArchive = 0x4000000;
    // Kind flags.
    static constexpr uint32_t kFileSystem = 0x10 | 0x20;
    static constexpr uint32_t kEntryFavorite = 0x400;
    static constexpr uint32_t kImageFile = 0x800;
    // Item flags.
    static constexpr uint32_t kFixedBits = 0x80000001;
    static constexpr uint32_t kNotInBar = 0x08;
    static constexpr uint32_t kLargeIndex = 0x10;
    // The icon's size on the 26-point sheet.
    static constexpr int kIconWidth = 26;
    static constexpr int kIconHeight = 25;

    CFavoritesBarItem(const QString& title, uint32_t archiveFlags, uint32_t kindFlags, uint32_t iconIndex);

    // ---- What the button stands for ------------------------------------------------------------------
    const QString& strTitle() const { return mStrTitle; }
    const QString& strArchive() const { return m_strArchive; }
    void setStrArchive(const QString& path) { m_strArchive = path.isNull() ? QString(QLatin1String("")) : path; }
    uint32_t archiveFlags() const { return mArchiveFlags; }
    void setArchiveFlags(uint32_t flags) { mArchiveFlags = flags; }
    int32_t addFlags() const { return mAddFlags; }
    int32_t itemFlags() const { return mItemFlags; }
    void setItemFlags(int32_t flags) { mItemFlags = flags; }
    int32_t position() const { return mPos; }
    void setPosition(int32_t position) { mPos = position; }
    int32_t objectImage() const { return m_ObjectImage; }
    void setObjectImage(int32_t image) { m_ObjectImage = image; }
    uint32_t iconIndex() const { return m_nIconIndex; }

    bool isFixed() const { return mItemFlags & 0x1; }
    void setFixed() { setFixed(true); }
    void setFixed(bool fixed);
    bool isVisible() const { return !(mArchiveFlags & kHidden); }
    // The archive flags without their low 11 bits are those of the job list.
    bool isJob() const { return (mArchiveFlags & ~0x7FFu) == kJobArchive; }

    // ---- Place and state -----------------------------------------------------------------------------
    QRect frame() const { return m_FrameRect; }
    void setFrame(const QRect& frame) { m_FrameRect = frame; }
    bool isMouseOver() const { return m_fMouseOver; }
    void setMouseOver(bool on) { m_fMouseOver = on; }
    bool isMouseDown() const { return m_fMouseDown; }
    void setMouseDown(bool on) { m_fMouseDown = on; }
    bool isChecked() const { return m_fChecked; }
    void setChecked(bool on) { m_fChecked = on; }
    void clearMouseStates() { m_fMouseOver = m_fMouseDown = false; }
    bool noBlackBorder() const { return m_NoBlackBorder; }
    void setNoBlackBorder(bool on) { m_NoBlackBorder = on; }
    float fadeValue() const { return m_FadeValue; }
    // One tick of the glow; false when the button does not glow (not hovered, or marked).
    bool proceedFade();

    int32_t unreadCount() const { return mUnreadCount; }
    // Whether the count changed.
    bool setUnreadCount(int32_t count);

    // ---- Drawing --------------------------------------------------------------------------------------
    // The badge of a count: none for 0 and below, the round badge for 1 to 9, the stretched one (as
    // wide as the icon plus the text less 6) from 10; its text with "." between thousands.
    struct Badge
    {
        enum Kind { None, Round, Stretched } kind = None;
        QString text;
        int width = 0;
    };
    static Badge badgeFor(int32_t count, int textWidth);
    // The icon's rectangle in the button (bottom-left, in bar coordinates).
    QRect iconRect() const;

    // Draws the button into a bar of the height (the painter's coordinates are the bar's, top-left).
    void drawInView(QPainter& painter, int barHeight) const;
    // The 16-point icon in an archive-tree row.
    void drawSmallIcon(QPainter& painter, const QRectF& rect) const;

    // What the title is drawn with: the toolbar text colour, centred.
    static QFont titleFont();

private:
    QRect m_FrameRect;
    uint32_t m_nIconIndex;
    QString m_strArchive;
    QString mStrTitle;
    bool m_fMouseOver = false;
    bool m_fMouseDown = false;
    bool m_fChecked = false;
    float m_FadeValue = 0;
    int32_t mUnreadCount = 0;
    uint32_t mArchiveFlags = 0;
    int32_t mAddFlags = 0;
    int32_t mItemFlags = 0;
    int32_t mPos = 0;
    int32_t m_ObjectImage = 0;
    bool m_NoBlackBorder = false;
    bool m_TimeFade = true;
};
