#pragma once
// The fax viewer's overview: every page as a thumbnail of 150 by 150 points in a grid that fills the
// width; the thumbnail under the mouse gets the selection colour, a click shows that page.
#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <vector>

class CContentDisplayFaxMessages;

class CContentDisplayFaxThumbsItem
{
public:
    void setFrame(const QRect& frame)
    {
        m_Frame = frame;
        m_DirtyFrame = true;
    }
    const QRect& frame() const { return m_Frame; }
    // Where the page is drawn inside the cell, keeping its aspect.
    QRect imageFrame();
    void setImage(const QImage& image, const QSizeF& displaySize);
    const QImage& image() const { return m_Image; }
    const QSizeF& displaySize() const { return m_displaySize; }
    bool isHighlighted() const { return m_Highlighted; }
    void setIsHighlighted(bool highlighted) { m_Highlighted = highlighted; }
    void draw(class QPainter& painter);

private:
    QRect m_Frame;
    QRect m_ImageFrame;
    QImage m_Image;
    QSizeF m_displaySize;
    bool m_Highlighted = false;
    bool m_DirtyFrame = false;
};

class CContentDisplayFaxThumbsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPitch = 155;
    static constexpr int kThumbSize = 150;

    explicit CContentDisplayFaxThumbsView(QScrollArea* scroll);

    void setDelegate(CContentDisplayFaxMessages* delegate) { m_Delegate = delegate; }
    // One item per page (the thumbnail may still be null), laid out at once.
    void setPageCount(int count, const std::vector<QSizeF>& displaySizes);
    void setThumbnail(int index, const QImage& image);
    // Lays the items out for the scroll area's width.
    void reorderItemFrames();
    const std::vector<CContentDisplayFaxThumbsItem>& items() const { return m_arrItems; }
    void highlightItemsForPoint(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QScrollArea* m_scroll;
    std::vector<CContentDisplayFaxThumbsItem> m_arrItems;
    CContentDisplayFaxMessages* m_Delegate = nullptr;
};

class CContentDisplayFaxThumbs : public QScrollArea
{
    Q_OBJECT
public:
    explicit CContentDisplayFaxThumbs(QWidget* parent = nullptr);

    void setDelegate(CContentDisplayFaxMessages* delegate);
    CContentDisplayFaxThumbsView* grid() const { return m_ThumbsView; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CContentDisplayFaxThumbsView* m_ThumbsView;
};
