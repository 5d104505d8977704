#pragma once
// The common base of the reading pane's header views: a strip of fixed height at the top of the pane
// whose controls are placed from its top edge and found again by their tags, filled with one
// background colour and closed by a grey line along its bottom edge. Every text a header shows comes
// from the server and is shown as plain text.
#include <QColor>
#include <QRect>
#include <QWidget>

class CTruncatingLabel;

class CMessagePreviewDetailView : public QWidget
{
    Q_OBJECT
public:
    // The header's height, its background and the colour of its bottom line.
    CMessagePreviewDetailView(int height, const QColor& background, QWidget* parent = nullptr);

    int headerHeight() const { return m_height; }
    // (bounds x, bounds y, bounds width, the header's height), origin at the bottom left.
    QRect getInformationFrame() const;
    // (bounds x, bounds top, bounds width, 0), origin at the bottom left.
    QRect getControlsFrame() const;
    QColor backgroundColor() const { return m_background; }

    // The control carrying the tag (the view's own number for it), or null.
    QWidget* viewWithTag(int tag) const;
    template <class T>
    T* control(int tag) const
    {
        return qobject_cast<T*>(viewWithTag(tag));
    }

    QSize sizeHint() const override { return {400, m_height}; }

    // The bottom line of every header.
    static QColor bottomLineColor() { return QColor::fromRgbF(0.77f, 0.77f, 0.77f); }

protected:
    // The Qt frame of a control given as x, its top edge's distance below the header's top, width
    // and height (the header's layouts name y as "top - offset" of the control's bottom edge).
    QRect frameBelowTop(int x, int bottomBelowTop, int width, int height) const;
    // A label of the toolkit's factory, as a child of the header.
    CTruncatingLabel* addLabel(const QRect& frame, int tag, const QString& text = QString());
    // A label whose text the user may select.
    static void makeSelectable(CTruncatingLabel* label);

    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
    QColor m_background;
};
