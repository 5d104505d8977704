#pragma once
// The small title beside the column titles, above the vertical scroller: an empty title strip.
#include <QWidget>

class CMessageGridSingleLineHeader : public QWidget
{
    Q_OBJECT
public:
    explicit CMessageGridSingleLineHeader(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
