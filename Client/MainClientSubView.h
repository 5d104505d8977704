#pragma once
// The base of the main window's panes: the view order (the main view's view type in force, handed
// over before the pane builds its content; 0 until then) and the pane's button bar. When the reading
// pane changes (internal message 2) a pane whose bar holds buttons asks for the bar's refresh
// (message 4 with the bar).
//
// Pane geometry is bottom-left in the pane: a detail strip (the header), the hosted view and the
// (empty) segment frame.
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <memory>

class CArchiveTreeCtrlData;
class CButtonBarController;

class CMainClientSubView : public QWidget
{
    Q_OBJECT
public:
    struct Geometry
    {
        QRect detail;
        QRect hosted;
        QRect segment;
        bool operator==(const Geometry&) const = default;
    };

    explicit CMainClientSubView(QWidget* parent = nullptr);
    ~CMainClientSubView() override;

    uint32_t viewOrder() const { return m_ViewOrder; }
    void setViewOrder(uint32_t order) { m_ViewOrder = order; }
    CButtonBarController* buttonBar() const { return m_ButtonBar2.get(); }

    virtual void initializeContentViews() {}
    // Sets the bar up for a folder.
    virtual void initializeButtonBar(const CArchiveTreeCtrlData& /*data*/) {}

    // Whether the favourites bar lies at the bottom of the window (the application's setting).
    static bool favoritesBarAtBottom();
    // A rectangle of the pane (bottom-left) in Qt's coordinates.
    QRect toQt(const QRect& bottomLeft) const;

protected:
    // A click on a button of the bar.
    virtual void onButtonBar(QWidget* /*button*/) {}
    // The header strip: grey 0.87 with a line of grey 0.77 along its lower edge.
    void drawDetailStrip(QPainter& painter, const QRect& detail) const;
    // The four top rows of the pane in the surface's frame shadow colours (and the four bottom rows,
    // mirrored, when asked).
    void drawShadowRows(QPainter& painter, bool bottomToo) const;

    uint32_t m_ViewOrder = 0;
    std::unique_ptr<CButtonBarController> m_ButtonBar2;

private:
    void internalNotification(int message);
};
