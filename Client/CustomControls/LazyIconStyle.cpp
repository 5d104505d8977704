#include "Client/CustomControls/LazyIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <functional>
#include <optional>

namespace {

// Makes the real icon at the first question that needs its pictures.
class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine* clone() const override { return new LazyIconEngine(*this); }

private:
    QIcon& icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

}  // namespace

LazyIconStyle::LazyIconStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // The menu bar's and the tool bars' extension buttons, made with every bar and rarely shown, and a
    // line edit's clear button, shown only once there is text: its icon is looked up in the icon theme
    // too. Every style has them, so the lazy icon can say it is not empty without asking.
    const bool lazy = icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton
                      || icon == SP_LineEditClearButton;
    // Of the option the icons read the direction alone, which is the application's without one.
    if (!lazy || (option && option->direction != QGuiApplication::layoutDirection()))
        return QProxyStyle::standardIcon(icon, option, widget);
    // Asked later, the style and the widget may be gone.
    return QIcon(new LazyIconEngine([base = QPointer<QStyle>(baseStyle()), icon, from = QPointer<const QWidget>(widget)] {
        return base ? base->standardIcon(icon, nullptr, from.data()) : QIcon();
    }));
}
