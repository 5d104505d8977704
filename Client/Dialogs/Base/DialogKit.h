#pragma once
// Small pieces the dialogs of the shell are built from: controls named by their outlets (objectName)
// with texts by resource key, group boxes with a layout inside, tab views that are large enough for
// their widest page and their row of tabs, server work that leaves the windows responsive, and the
// number a typed text stands for.
#include <QString>

#include <cstdint>
#include <functional>

class CBox;
class CButton;
class QAbstractButton;
class CImageView;
class CTabView;
class QCheckBox;
class QGridLayout;
class QLabel;
class QWidget;

namespace DialogKit {

QString text(const char* key);

template <class W>
W* named(W* widget, const char* outlet)
{
    widget->setObjectName(QString::fromLatin1(outlet));
    return widget;
}

QLabel* label(QWidget* parent, const char* outlet, const char* key);
QCheckBox* checkBox(QWidget* parent, const char* outlet, const char* key);
// A framed group with its title; the grid inside leaves room for the title.
CBox* box(QWidget* parent, const char* outlet, const char* key, QGridLayout** grid);
// One cell of an image sheet at the cell's own size.
CImageView* image(QWidget* parent, const char* outlet, uint32_t sheet, uint32_t cell);
// A flat button that shows only a cell of an image sheet.
CButton* pictureButton(QWidget* parent, const char* outlet, uint32_t sheet, uint32_t cell);
// Shows the first page and gives the view room for its widest and tallest page and for every tab.
void fitToPages(CTabView* tabs);

// Sizes a button of a dialog's button bar to its title while its right edge and its height stay.
void fitButtonKeepingRightEdge(QAbstractButton* button);

// Runs blocking server work on a thread of its own while the event loop keeps the windows painted,
// with `window` (when given) disabled meanwhile; returns once the work has ended.
void awaitWork(QWidget* window, const std::function<void()>& work);

// The whole number a text begins with, after blanks and an optional sign ("12abc" gives 12); 0 when
// it begins with none. Clamped to the 32-bit range.
int32_t integerValue(const QString& text);

}  // namespace DialogKit
