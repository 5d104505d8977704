#pragma once
// One element of the tab strip: a name, an optional count shown after it, an optional picture, state
// marks and an owner's parameter object. Its frame is in the bottom-left terms of the strip's
// document view. Elements live on the main thread; the strip's lists share them.
#include "Common/Appearance.h"

#include <QMenu>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

// What an owner gives an element so that the element can show a picture of the owner's.
class CTabSegmentViewDrawObject
{
public:
    virtual ~CTabSegmentViewDrawObject() = default;
    virtual void drawImage(QPainter& painter, const QRectF& rect) = 0;
    virtual QSizeF imageSize() const = 0;
    virtual bool hasImage() const = 0;
    // The owner's menu for the element; null for none. Not owned by the caller.
    virtual QMenu* menu() = 0;
};

namespace TabSegmentFlag {
// Only the picture is drawn; the name becomes the tool tip.
inline constexpr int32_t IconOnly = 0x40;
}  // namespace TabSegmentFlag

class CTabSegmentElement
{
public:
    using Attributes = std::shared_ptr<TextAttributes>;
    static constexpr qreal kDefaultHeight = 18;
    // The picture: 16 points square, 2 points from the element's left edge.
    static constexpr qreal kImageInset = 2;
    static constexpr qreal kImageSide = 16;
    static constexpr uint32_t kNoImage = 0x7FFFFFFF;

    // Name and count are measured with the two attributes (null: the application font).
    CTabSegmentElement(Attributes nameAttributes, Attributes countAttributes);

    // Splits a title into name and count: "Inbox (5)" and "Inbox(5)" give the name "Inbox" and the count
    // "(5)"; a title without a "(" followed later by a ")" is all name. Then the width is recomputed.
    void setName(const QString& title);
    // The name as given and the count as "(n)".
    void setName(const QString& name, long count);
    void setParamObject(std::shared_ptr<CTabSegmentViewDrawObject> object);
    void setFlags(int32_t flags);
    void setImageIndex(uint32_t index);
    // The frame's width from name, picture and count, rounded out to whole points.
    void sizeToFitWidth();

    const QString& stringName() const { return m_StrName; }
    const QString& stringCount() const { return m_StrCount; }
    const Attributes& stringAttribs1() const { return m_StrAtts1; }
    const Attributes& stringAttribs2() const { return m_StrAtts2; }
    QRectF mainFrame() const { return m_MainFrame; }
    void setMainFrame(const QRectF& frame) { m_MainFrame = frame; }
    bool mouseInside() const { return m_MouseInside; }
    void setMouseInside(bool inside) { m_MouseInside = inside; }
    bool enabled() const { return m_Enabled; }
    void setEnabled(bool enabled) { m_Enabled = enabled; }
    bool selectable() const { return m_Selectable; }
    void setSelectable(bool selectable) { m_Selectable = selectable; }
    bool active() const { return m_Active; }
    void setActive(bool active) { m_Active = active; }
    bool pressed() const { return m_Pressed; }
    void setPressed(bool pressed) { m_Pressed = pressed; }
    int32_t index() const { return m_Index; }
    void setIndex(int32_t index) { m_Index = index; }
    uint32_t imageIndex() const { return m_ImageIndex; }
    int32_t flags() const { return m_Flags; }
    const std::shared_ptr<CTabSegmentViewDrawObject>& pObject() const { return mParamObject; }

    bool isIconOnly() const { return (m_Flags & TabSegmentFlag::IconOnly) != 0; }
    // A sheet picture, or an owner's object that has one.
    bool hasImage() const;
    // Where the name starts: beside the picture when there is one, so that neither covers the other.
    qreal textInset() const;
    // Enabled and selectable: clicks reach it.
    bool isClickable() const { return m_Enabled && m_Selectable; }

    static qreal textWidth(const QString& text, const Attributes& attributes);
    static qreal textHeight(const Attributes& attributes);

private:
    Attributes m_StrAtts1;
    Attributes m_StrAtts2;
    QString m_StrName;
    QString m_StrCount;
    QRectF m_MainFrame{0, 0, 0, kDefaultHeight};
    bool m_MouseInside = false;
    bool m_Enabled = true;
    bool m_Selectable = true;
    bool m_Active = false;
    bool m_Pressed = false;
    int32_t m_Index = -1;
    uint32_t m_ImageIndex = kNoImage;
    int32_t m_Flags = 0;
    std::shared_ptr<CTabSegmentViewDrawObject> mParamObject;
};
