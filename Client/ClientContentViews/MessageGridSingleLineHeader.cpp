/*
 * Fills a plain widget's whole area with the title background that the grid's header view also
 * draws, adding no text of its own.
 */
#include "Client/ClientContentViews/MessageGridSingleLineHeader.h"

#include "Client/ClientContentViews/MessageGridHeaderView.h"

#include <QPainter>

CMessageGridSingleLineHeader::CMessageGridSingleLineHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messagegrid:corner"));
}

void CMessageGridSingleLineHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CMessageGridHeaderView::drawTitleBackground(painter, rect());
}
