/*
 * Gives a pane its button bar, its link to the internal notifications and its painting helpers. A
 * click on the bar reaches the virtual onButtonBar; a reading pane change is answered with a
 * posted refresh request. The drawing code states rectangles from the bottom left and converts
 * them with toQt, which depends on the current height.
 */
#include "Client/MainClientSubView.h"

#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/Categories/ColorCustom.h"
#include "Common/Notification.h"
#include "Platform/BottomLeft.h"

#include <QPointer>
#include <QThread>

namespace {

const QColor kStripGrey = QColor::fromRgbF(0.87f, 0.87f, 0.87f);
const QColor kStripLine = QColor::fromRgbF(0.77f, 0.77f, 0.77f);

}  // namespace

CMainClientSubView::CMainClientSubView(QWidget* parent) : QWidget(parent)
{
    QPointer<CMainClientSubView> self(this);
    m_ButtonBar2 = std::make_unique<CButtonBarController>(this, this, [self](QWidget* button) {
        if (self)
            self->onButtonBar(button);
    });
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        // A notification that arrives on another thread is dropped, as widget state belongs to the
        // widget's own thread.
        if (self && QThread::currentThread() == self->thread())
            self->internalNotification(n.message());
    });
}

CMainClientSubView::~CMainClientSubView() { NotificationCenter::defaultCenter().removeObserver(this); }

void CMainClientSubView::internalNotification(int message)
{
    if (message != JixMessage::ReadingPaneChanged || !m_ButtonBar2 || m_ButtonBar2->buttonCount() < 1)
        return;
    // This goes out under the name the pane itself observes; when it comes back, the test above
    // ignores it, so the request does not repeat.
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::UpdateButtonBar, busParameter(m_ButtonBar2.get()));
}

bool CMainClientSubView::favoritesBarAtBottom()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return !app || app->preferences().isFavBarPosition() == 0;
}

QRect CMainClientSubView::toQt(const QRect& bottomLeft) const { return BottomLeft::toTopLeft(bottomLeft, height()); }

void CMainClientSubView::drawDetailStrip(QPainter& p, const QRect& detail) const
{
    if (detail.height() <= 0)
        return;
    p.fillRect(toQt(detail), kStripGrey);
    p.fillRect(toQt(QRect(detail.x(), detail.y(), detail.width(), 1)), kStripLine);
}

void CMainClientSubView::drawShadowRows(QPainter& p, bool bottomToo) const
{
    const QColor rows[] = {ColorCustom::programSurfaceFrameShadowLine1(), ColorCustom::programSurfaceFrameShadowLine2(),
                           ColorCustom::programSurfaceFrameShadowLine3(), ColorCustom::programSurfaceFrameShadowLine4()};
    const int h = height();
    // With a height of 100, i = 0 paints y = 99, the topmost row, in the first colour and y = 3 in
    // the fourth; i = 3 paints y = 0 in the first.
    for (int i = 0; i < 4; ++i) {
        p.fillRect(toQt(QRect(0, h - 1 - i, width(), 1)), rows[i]);
        if (bottomToo)
            p.fillRect(toQt(QRect(0, 3 - i, width(), 1)), rows[3 - i]);
    }
}
