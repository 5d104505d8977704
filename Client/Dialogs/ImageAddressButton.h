#pragma once
// The picture of an address entry on the editor's general page: a button that shows the picture
// scaled into its frame (the default contact picture when there is none) and pops up its context menu
// on a right click.
#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QPointer>


class CImageAddressButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CImageAddressButton(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // Not owned; none after creation.
    QMenu* rightMenu() const { return m_rightMenu; }
    void setRightMenu(QMenu* menu) { m_rightMenu = menu; }

    QSize sizeHint() const override { return QSize(96, 96); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage m_image;
    QPointer<QMenu> m_rightMenu;
};
