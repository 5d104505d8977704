#pragma once
// The fax page viewer of the reading pane and the viewer window: one page at a time under a bar with
// page and zoom controls, or every page as a grid of thumbnails. The content file is read and its
// pages decoded on a worker thread; the window holds the file's compressed bytes, the few pages
// around the one on screen as 1-bit images and one small thumbnail per page, so its memory does not
// grow with the pages' pixels.
#include "Client/ClientContentViews/ContentDisplayBase.h"
#include "Client/ClientContentViews/FaxPageDocument.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CApiAccount;
class CApiFileStream;
class CContentDisplayFaxThumbs;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QThreadPool;

// The viewer's commands, sent by the control bar and the thumbnail grid.
class CContentDisplayFaxMessages
{
public:
    virtual ~CContentDisplayFaxMessages() = default;
    virtual void onPreviousPage() = 0;
    virtual void onNextPage() = 0;
    virtual void onRotateLeft() = 0;
    virtual void onRotateRight() = 0;
    virtual void onZoom(int32_t percent) = 0;
    virtual void onPageSelect(uint32_t index) = 0;
    virtual void onShowThumbnails(bool show) = 0;
    virtual void onThumbnailSelected(uint32_t index) = 0;
};

namespace FaxViewer {
// The zoom list: -100 fits the page to the width.
inline constexpr int32_t kFitWidth = -100;
inline constexpr int32_t kZoomValues[] = {kFitWidth, 400, 200, 100, 75, 50};
inline constexpr int kControlBarHeight = 32;
// Control tags of the bar.
enum ControlTag : int { PreviousPage = 1, NextPage = 2, RotateLeft = 3, RotateRight = 4, Zoom = 5, Page = 6, Thumbnails = 7 };
}  // namespace FaxViewer

// The bar of 32 points along the viewer's top edge.
class CContentDisplayFaxControlView : public QWidget
{
    Q_OBJECT
public:
    explicit CContentDisplayFaxControlView(QWidget* parent = nullptr);

    void setDelegate(CContentDisplayFaxMessages* delegate) { m_Delegate = delegate; }
    void initializeControlsWithFax(uint32_t pageCount);
    void setSelectedZoomValue(int32_t percent);
    void setSelectedPageNumber(uint32_t index);
    uint32_t pageCount() const { return m_PageCount; }

    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* zoomButton() const { return m_zoom; }
    QComboBox* pageList() const { return m_pages; }
    QPushButton* thumbnailsButton() const { return m_thumbnails; }
    // The percent each zoom item stands for, item 1 on; the checked one, or 0 when none is.
    int32_t checkedZoomValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initializeControls();
    void initializeZoomButtonMenu();
    void initializePageButtonMenu();
    void buttonClicked(int tag, int item);

    uint32_t m_PageCount = 0;
    CContentDisplayFaxMessages* m_Delegate = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_zoom = nullptr;
    QComboBox* m_pages = nullptr;
    QPushButton* m_thumbnails = nullptr;
};

// The page on screen, at a zoom factor (negative: fitted to the width of its scroll area).
class CContentDisplayFaxImageView : public QWidget
{
    Q_OBJECT
public:
    explicit CContentDisplayFaxImageView(QScrollArea* scroll);

    // The page, the size it has at 100 % (its true aspect) and the zoom it is shown at.
    void setImage(const QImage& page, const QSizeF& displaySize, float factor);
    void setZoomValue(float factor);
    float zoomValue() const { return m_ZoomValue; }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutForZoom();

    QScrollArea* m_scroll;
    QImage m_image;
    QSizeF m_displaySize;
    float m_ZoomValue = 1.0f;
    // The page reduced to the view's size, made again when that size changes.
    QImage m_reduced;
};

class CContentDisplayFax : public CContentDisplayBase, public CContentDisplayFaxMessages
{
    Q_OBJECT
public:
    explicit CContentDisplayFax(QWidget* parent = nullptr);
    ~CContentDisplayFax() override;

    // Reads the fax's content file (a server path of the current session's account) and shows its
    // first page. The reading runs on the viewer's worker.
    bool loadPage(const QString& path);
    // The same over a stream that the worker makes (a local file, another account's file).
    void loadFromStream(std::function<std::unique_ptr<CApiFileStream>()> makeStream);

    void displayPage(uint32_t index);
    void showThumbnailView(bool show);

    // CContentDisplayFaxMessages
    void onPreviousPage() override;
    void onNextPage() override;
    void onRotateLeft() override {}
    void onRotateRight() override {}
    void onZoom(int32_t percent) override;
    void onPageSelect(uint32_t index) override;
    void onShowThumbnails(bool show) override;
    void onThumbnailSelected(uint32_t index) override;

    int pageCount() const { return m_document ? m_document->pageCount() : 0; }
    int32_t pageIndex() const { return m_PageIndex; }
    int32_t zoomValue() const { return m_ZoomValue; }
    bool isLoading() const { return m_loading; }
    CContentDisplayFaxControlView* controlView() const { return m_ControlView; }
    CContentDisplayFaxImageView* imageView() const { return m_ImageView; }
    QScrollArea* pageScrollArea() const { return m_scroll; }
    CContentDisplayFaxThumbs* thumbnailView() const { return m_ThumbView; }
    // The text shown instead of pages when the file holds none (hidden otherwise).
    QLabel* messageLabel() const { return m_message; }
    // The thumbnail of a page once it was made (null before).
    QImage thumbnail(uint32_t index) const;
    // Pages decoded and kept at the moment.
    int cachedPageCount() const { return int(m_pageCache.size()); }

    static QRect controlFrame(const QRect& bounds);
    static QRect contentFrame(const QRect& bounds);

Q_SIGNALS:
    // The file was read: its page count (0 when it holds no page that can be shown).
    void loaded(int pageCount);
    // A page is on screen.
    void pageShown(int index);
    // The thumbnails of every page are made.
    void thumbnailsReady();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void documentRead(uint64_t generation, std::shared_ptr<const CFaxPageDocument> document, QImage first);
    void pageDecoded(uint64_t generation, int index, QImage page);
    void requestPage(int index);
    void requestThumbnails();
    void keepAround(int index);
    void showPageNow(int index, const QImage& page);

    std::shared_ptr<const CFaxPageDocument> m_document;
    CContentDisplayFaxControlView* m_ControlView;
    QScrollArea* m_scroll;
    CContentDisplayFaxImageView* m_ImageView;
    CContentDisplayFaxThumbs* m_ThumbView = nullptr;
    QLabel* m_message;
    int32_t m_ZoomValue = FaxViewer::kFitWidth;
    int32_t m_PageIndex = -1;
    // The page the user asked for last, while it is being decoded.
    int m_wanted = -1;
    // The page being decoded ahead of the user.
    int m_ahead = -1;
    bool m_loading = false;
    bool m_thumbsRequested = false;
    uint64_t m_generation = 0;
    std::map<int, QImage> m_pageCache;
    std::vector<QImage> m_thumbs;
    std::unique_ptr<QThreadPool> m_pool;
};
