/*
 * Builds small dialog controls, corrects sizes once their texts are known, waits for work inside a
 * nested event loop and parses typed integers. The control builders hand each widget to its Qt
 * parent and name it, so a dialog can find it by outlet. The sizing helpers measure size hints, so
 * they belong after texts, pages and tabs are in place. A wait and its waker meet in the main
 * thread's event dispatcher: the worker stores its answer first, then wakes the dispatcher, which
 * makes the wait test its condition again.
 */
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/DialogFit.h"

#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/CustomViews.h"
#include "Client/CustomControls/GroupBox.h"
#include "Client/CustomControls/SegmentCell.h"
#include "Client/CustomControls/TabPages.h"
#include "Client/CustomControls/TabView.h"
#include "Common/ToolbarImage.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/MainThread.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QGridLayout>
#include <QLayout>

#include <atomic>
#include <cmath>
#include <thread>

namespace DialogKit {

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

QLabel* label(QWidget* parent, const char* outlet, const char* key)
{
    // The factory's owner gives the label up here; from the next line on the Qt parent deletes it.
    QLabel* made = CCustomControls::newLabelWithFrame(QRect(), 0, text(key)).release();
    made->setParent(parent);
    return named(made, outlet);
}

QCheckBox* checkBox(QWidget* parent, const char* outlet, const char* key)
{
    QCheckBox* made = CCustomControls::newCheckButtonWithFrame(QRect(), text(key)).release();
    made->setParent(parent);
    return named(made, outlet);
}

CBox* box(QWidget* parent, const char* outlet, const char* key, QGridLayout** grid)
{
    auto* made = named(new CBox(parent), outlet);
    made->setTitle(text(key));
    auto* inside = new QGridLayout(made);
    inside->setContentsMargins(12, 18, 12, 10);
    inside->setHorizontalSpacing(8);
    inside->setVerticalSpacing(6);
    // Callers that don't need the inner grid may pass null; the box owns the layout either way.
    if (grid)
        *grid = inside;
    return made;
}

CImageView* image(QWidget* parent, const char* outlet, uint32_t sheet, uint32_t cell)
{
    auto* made = named(new CImageView(parent), outlet);
    made->setIconToolbar(sheet, cell);
    QSizeF size(16, 16);
    if (sheet == kSheetBitmap26)
        size = CImageToolbar::getBitmap26Size();
    else if (sheet == kSheetBitmap32)
        size = QSizeF(32, 32);
    made->setFixedSize(size.toSize());
    return made;
}

CButton* pictureButton(QWidget* parent, const char* outlet, uint32_t sheet, uint32_t cell)
{
    auto* made = named(new CButton(parent), outlet);
    made->setImageToolbar(sheet);
    made->setImageIndex(cell);
    made->setImagePosition(ImagePosition::ImageOnly);
    made->setFixedSize(26, 24);
    return made;
}

void fitToPages(CTabView* tabs)
{
    QSize pages(0, 0);
    for (QWidget* page : tabs->tabViewItems())
        pages = pages.expandedTo(page->sizeHint()).expandedTo(page->minimumSizeHint());
    const CCSegmentCell* row = tabs->segment();
    int rowWidth = 0;
    // The last tab's right edge, rounded up, plus 8: an edge at 310.2 gives 319, which wins over
    // pages 300 wide.
    if (row->segmentCount() > 0)
        rowWidth = int(std::ceil(row->selectedFrame(row->segmentCount() - 1).right())) + 8;
    tabs->setMinimumSize(std::max(pages.width(), rowWidth), pages.height() + CTabView::kRowHeight);
    tabs->selectSectionAtIndex(0);
}

void fitButtonKeepingRightEdge(QAbstractButton* button)
{
    // A null button, or one whose parent is not the dialog's background view, is left alone.
    auto* bar = button ? qobject_cast<CDialogBackgroundView*>(button->parentWidget()) : nullptr;
    if (!bar)
        return;
    const QRect frame = BottomLeft::fromTopLeft(button->geometry(), bar->height());
    // With x 300, width 100 and a hint of 130, x becomes 270 and the right edge stays at 400.
    const int width = button->sizeHint().width();
    bar->addAnchored(button, QRect(frame.x() + frame.width() - width, frame.y(), width, frame.height()),
                     CDialogBackgroundView::Anchor::BottomRight);
}

void growToFitView(CDialogBase& dialog)
{
    QWidget* view = dialog.view();
    CWindow* window = dialog.window();
    if (!view || !window || !view->layout())
        return;
    // Applies pending layout changes first, so the sizes read below reflect the new texts.
    view->layout()->activate();
    // Wider only when the controls no longer fit side by side (a list that grew to its rows).
    const int wider = std::max(0, view->minimumSizeHint().width() - view->width());
    // Wrapped text needs less height in a wider view, so the height is asked for at the final
    // width.
    const int width = view->width() + wider;
    const int needed = view->layout()->hasHeightForWidth() ? view->layout()->totalHeightForWidth(width)
                                                           : view->sizeHint().height();
    const int missing = std::max(0, needed - view->height());
    if (wider == 0 && missing == 0)
        return;
    // The window grows by the view's shortfall, which leaves room for the bar below it; it never
    // shrinks.
    const QSize size(window->width() + wider, window->height() + missing);
    // Equal minimum and maximum mean a fixed size, which a plain resize could not exceed.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

bool waitModal(QWidget* window, const std::function<bool()>& ended, int limitMs,
               const std::function<uint64_t()>& progress)
{
    if (ended())
        return true;
    // Only a window that was enabled is disabled and later enabled again, so a nested wait leaves
    // an outer wait's window disabled. The guarded pointer covers a window destroyed while the
    // loop runs.
    const QPointer<QWidget> disabled = window && window->isEnabled() ? window : nullptr;
    if (disabled)
        disabled->setEnabled(false);
    QElapsedTimer quiet;
    quiet.start();
    uint64_t seen = progress ? progress() : 0;
    bool inTime = true;
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        // Tested before the limit, so an answer that arrives just at the limit still counts as in
        // time.
        if (ended())
            return wait.quit();
        // Each change restarts the clock: with a limit of 30000 ms, work that keeps reporting
        // progress may run far longer in total.
        if (progress && progress() != seen) {
            seen = progress();
            quiet.restart();
        }
        if (quiet.elapsed() >= limitMs) {
            inTime = false;
            wait.quit();
        }
    });
    poll.start();
    // A wait woken from another thread ends before it sleeps again.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &wait, [&] {
        if (ended())
            wait.quit();
    });
    wait.exec();
    if (disabled)
        disabled->setEnabled(true);
    return inTime;
}

void wakeModalWaits()
{
    // The dispatcher is that of the application's thread, not the caller's; without an application
    // there is nothing to wake.
    const QCoreApplication* app = QCoreApplication::instance();
    if (QAbstractEventDispatcher* dispatcher = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr)
        dispatcher->wakeUp();
}

int32_t integerValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    // Capping at 2147483648 after each digit keeps long inputs from overflowing, yet leaves room
    // for the magnitude of INT32_MIN. "99999999999" ends as 2147483647, "-99999999999" as
    // -2147483648.
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i)
        value = std::min<qint64>(value * 10 + (text.at(i).unicode() - u'0'), qint64(INT32_MAX) + 1);
    value = negative ? -value : std::min<qint64>(value, INT32_MAX);
    return int32_t(std::max<qint64>(value, INT32_MIN));
}

}  // namespace DialogKit
