#pragma once
// The application's style, whose icons of the bars' extension buttons and of the line edits' clear
// buttons are read when first drawn. The style reads an icon's pictures as the icon is made, and the
// first picture a program reads makes Qt load every image format plugin it has, with their libraries
// (about ten): a menu bar asks for its extension button's icon as it is made, which did that in the
// middle of the start.
#include <QProxyStyle>

class LazyIconStyle : public QProxyStyle
{
public:
    // Wraps a new instance of the style the application would use.
    LazyIconStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
