/*
 * Builds form rows and keeps their value fields in step with the header's width. Each field that
 * moves or grows is recorded with its first frame and the header's width at that time, and every
 * layout starts again from that record. Resizing back and forth therefore adds up no error.
 */
#include "Client/ClientContentViews/MessagePreviewFormDetailView.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "QVAPI/foundation/StringCategories.h"

namespace {
constexpr int kRowHeight = 18;
}

CMessagePreviewFormDetailView::CMessagePreviewFormDetailView(int height, QWidget* parent)
    : CMessagePreviewDetailView(height, QColor(248, 248, 248), parent)
{
}

QString CMessagePreviewFormDetailView::textOf(int tag) const
{
    const auto* label = control<QLabel>(tag);
    return label ? label->text() : QString();
}

void CMessagePreviewFormDetailView::addRowLabel(int x, int below, int width, const char* key)
{
    // Row labels share tag 0, so a tag cannot single one out; their texts are set here once.
    addLabel(frameBelowTop(x, below, width, kRowHeight), 0,
             StringCustom::newWithResourceKey(QString::fromLatin1(key)));
}

void CMessagePreviewFormDetailView::addValue(int tag, const QRect& frame, Follow how, Qt::Alignment alignment)
{
    CTruncatingLabel* value = addLabel(frame, tag);
    value->setAlignment(alignment | Qt::AlignVCenter);
    makeSelectable(value);
    follow(value, how);
}

void CMessagePreviewFormDetailView::addSeparator(int tag, int below)
{
    auto* line = new CSimpleBackgroundView(separatorColor(), this);
    // The geometry has to be set before follow, which records it as the frame to start from.
    line->setGeometry(frameBelowTop(5, below, width() - 10, 1));
    ViewCustom::setTag(line, tag);
    follow(line, Follow::Grow);
}

void CMessagePreviewFormDetailView::setValue(int tag, const QString& text)
{
    if (auto* label = control<QLabel>(tag))
        label->setText(text);
}

void CMessagePreviewFormDetailView::setRightAlignedValue(int tag, const QString& text)
{
    auto* label = control<QLabel>(tag);
    if (!label)
        return;
    label->setText(text);
    for (Follower& f : m_followers)
        if (f.widget == label)
            f.widen = std::max(0, label->sizeHint().width() - f.frame.width());
    layoutFollowers();
}

void CMessagePreviewFormDetailView::follow(QWidget* widget, Follow how)
{
    if (how != Follow::Stay)
        m_followers.push_back({widget, widget->geometry(), width(), how});
}

void CMessagePreviewFormDetailView::layoutFollowers()
{
    for (const Follower& f : m_followers) {
        // For a field recorded at a header width of 400, a header now 600 wide gives 200: a
        // growing field gets 200 wider, one kept right moves 200 to the right. Widening then
        // shifts the left edge alone, so the right edge holds.
        const int delta = width() - f.headerWidth;
        if (f.follow == Follow::Grow)
            f.widget->setGeometry(f.frame.adjusted(0, 0, delta, 0));
        else
            f.widget->setGeometry(f.frame.translated(delta, 0).adjusted(-f.widen, 0, 0, 0));
    }
}

void CMessagePreviewFormDetailView::resizeEvent(QResizeEvent* event)
{
    CMessagePreviewDetailView::resizeEvent(event);
    layoutFollowers();
}
