#pragma once
// Small pieces that every layout built in code uses: texts by resource key, controls named by their
// outlets (tests and the dialogs find them by name), and the toolkit's labels.
#include "Client/CustomControls/CustomControls.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QLabel>
#include <QString>

namespace DialogLayout {

inline QString text(const char* key) { return StringCustom::newWithResourceKey(QString::fromLatin1(key)); }

template <class W>
W* named(W* widget, const char* outlet)
{
    widget->setObjectName(QString::fromLatin1(outlet));
    return widget;
}

// A label of the toolkit in the parent, named by its outlet.
inline QLabel* newLabel(QWidget* parent, const char* outlet, const QString& title)
{
    QLabel* label = CCustomControls::newLabelWithFrame(QRect(), 0, title).release();
    label->setParent(parent);
    return named(label, outlet);
}

}  // namespace DialogLayout
