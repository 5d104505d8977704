/*
 * Divides a split view's change of length among its panes by priority, and stores the layout of a
 * main split view. On a resize, resizeFromLengths() first gives back what earlier shrinking took,
 * share() deals out the rest, and capShares() limits single panes when the view shrank. The
 * lengths the user wants are kept as a property of the split view; splitViewDidResizeSubviews()
 * renews them when the panes differ from m_Resized, the result of the last resize. The same method
 * starts the storing, which a timer spaces out.
 */
#include "Client/CustomControls/PrioritySplitViewDelegate.h"

#include "Client/CustomControls/CustomViews.h"

#include <QTimer>

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr char kWantedLengths[] = "qorvelWantedLengths";

int origin(const QList<int>& lengths, int index, int divider)
{
    // For panes of 100, 200 and 300 with dividers of 5, pane 2 starts at 100 + 200 + 2 * 5 = 310.
    return std::accumulate(lengths.begin(), lengths.begin() + index, 0) + divider * index;
}

}  // namespace

PrioritySplitViewDelegate::PrioritySplitViewDelegate(QObject* parent) : QObject(parent), m_StoreTimer(new QTimer(this))
{
    // The timer repeats: it runs on until storeTimerFired() finds nothing left to store.
    m_StoreTimer->setInterval(kStoreIntervalMs);
    connect(m_StoreTimer, &QTimer::timeout, this, &PrioritySplitViewDelegate::storeTimerFired);
}

PrioritySplitViewDelegate::~PrioritySplitViewDelegate()
{
    // A change still waiting for its interval would be lost without this.
    if (m_Pending)
        storeNow();
}

void PrioritySplitViewDelegate::setMinimumLength(float length, int index)
{
    lengthsByViewIndex[index] = double(length);
}

void PrioritySplitViewDelegate::setPriority(int priority, int index)
{
    viewIndicesByPriority[priority] = index;
}

double PrioritySplitViewDelegate::minimumLength(int index) const
{
    const auto it = lengthsByViewIndex.find(index);
    return it == lengthsByViewIndex.end() ? 0.0 : it->second;
}

int PrioritySplitViewDelegate::constrainMinCoordinate(SplitView* splitView, int, int dividerIndex)
{
    const QList<int> lengths = splitView->paneLengths();
    // The divider may not come closer to its pane's start than the minimum, rounded up: a start of
    // 105 and a minimum of 80.5 give 186.
    return origin(lengths, dividerIndex, splitView->dividerThickness()) + int(std::ceil(minimumLength(dividerIndex)));
}

int PrioritySplitViewDelegate::constrainMaxCoordinate(SplitView* splitView, int, int dividerIndex)
{
    const QList<int> lengths = splitView->paneLengths();
    if (dividerIndex + 1 >= lengths.size())
        return splitView->length();
    const int end = origin(lengths, dividerIndex, splitView->dividerThickness()) + lengths[dividerIndex];
    // The pane after the divider keeps its minimum: if the pane before ends at 300 and the next
    // has 200 with a minimum of 120, the limit is 380. The divider's thickness cancels out, as it
    // moves along.
    return end + lengths[dividerIndex + 1] - int(std::ceil(minimumLength(dividerIndex + 1)));
}

PrioritySplitViewDelegate::Sharing PrioritySplitViewDelegate::share(const QList<int>& lengths, int change) const
{
    Sharing out{lengths, 0, change};
    int& left = out.changeLeft;
    // std::map keeps the priorities in ascending order.
    for (const auto& [priority, index] : viewIndicesByPriority) {
        if (index < 0 || index >= lengths.size())
            continue;
        const int length = out.lengths[index];
        const int minimum = int(std::ceil(minimumLength(index)));
        int newLength = length;
        // Growth goes whole to the first valid pane. Shrinking takes each pane down to its minimum
        // and passes the rest on: for -250, a pane of 300 with minimum 100 stops at 100 and leaves
        // -50, which the next pane of 200 takes if its minimum is 150 or less.
        if (left > 0 || length + left >= minimum) {
            newLength = length + left;
            left = 0;
        } else if (left < 0) {
            newLength = minimum;
            // A pane already below its minimum is raised to it, and the panes after it pay for
            // that: length 80, minimum 100 and -10 left make -30.
            left += length - minimum;
        }
        out.lengths[index] = newLength;
        // Unchanged panes count too; resizeFromLengths() compares the number with the pane count
        // to find panes without a priority.
        ++out.handled;
    }
    return out;
}

bool PrioritySplitViewDelegate::resizeSubviewsWithOldSize(SplitView* splitView, const QSize& oldSize)
{
    resizeFromLengths(splitView, splitView->paneLengths(), oldSize);
    return true;
}

QList<int> PrioritySplitViewDelegate::wantedLengths(const SplitView* splitView)
{
    const QList<int> wanted = splitView->property(kWantedLengths).value<QList<int>>();
    // Stored lengths hold only for the same number of panes; otherwise the present ones stand in.
    return wanted.size() == splitView->count() ? wanted : splitView->paneLengths();
}

void PrioritySplitViewDelegate::resizeFromLengths(SplitView* splitView, const QList<int>& lengths, const QSize& oldSize)
{
    const int oldLength = splitView->isVertical() ? oldSize.width() : oldSize.height();
    QList<int> wanted = splitView->property(kWantedLengths).value<QList<int>>();
    // After a pane was added or removed the old wishes fit no longer, so they start afresh from
    // the given lengths.
    if (wanted.size() != lengths.size()) {
        wanted = lengths;
        splitView->setProperty(kWantedLengths, QVariant::fromValue(wanted));
    }
    int change = splitView->length() - oldLength;
    QList<int> start = lengths;
    // Growing: what shrinking took goes back first, to the pane it took from last.
    for (auto it = viewIndicesByPriority.rbegin(); change > 0 && it != viewIndicesByPriority.rend(); ++it) {
        const int index = it->second;
        if (index < 0 || index >= start.size())
            continue;
        // A pane gets back no more than it lacks: wanted 200, now 150 and a growth of 80 give it
        // 50 and leave 30 for share(). A pane at or above its wanted length is passed over.
        const int back = std::min(change, wanted[index] - start[index]);
        if (back > 0) {
            start[index] += back;
            change -= back;
        }
    }
    Sharing sharing = share(start, change);
    if (splitView->length() < oldLength)
        capShares(sharing.lengths);
    // Programming or size-limit conditions: reported, never fatal.
    if (sharing.handled != lengths.size())
        qWarning("Number of valid views in priority list is less than the subview count of split view %p.",
                 static_cast<void*>(splitView));
    // What is left after shrinking is negative, so the length reported is the one the panes would
    // need: 300 with -50 left gives 350.
    if (std::abs(sharing.changeLeft) >= 1)
        qWarning("Split view %p resized smaller than minimum %s of %f", static_cast<void*>(splitView),
                 splitView->isVertical() ? "width" : "height", double(splitView->length() - sharing.changeLeft));
    splitView->setPaneLengths(sharing.lengths);
    // Read back from the split view, so that later comparisons use the lengths it really took.
    m_Resized = splitView->paneLengths();
}

void PrioritySplitViewDelegate::capShares(QList<int>& lengths) const
{
    if (viewIndicesByPriority.empty())
        return;
    // The pane first in priority receives what the others give up and is itself never capped.
    const int taker = viewIndicesByPriority.begin()->second;
    if (taker < 0 || taker >= lengths.size())
        return;
    const int total = std::accumulate(lengths.begin(), lengths.end(), 0);
    for (const auto& [index, limit] : sharesByViewIndex) {
        const auto& [share, belowLength] = limit;
        if (index == taker || index < 0 || index >= lengths.size() || total >= belowLength)
            continue;
        // With a total of 1000 and a share of 0.25 a pane of 300 is cut to 250 and the taker gains
        // 50, so the total stays the same. The minimum wins over a smaller share, and from
        // belowLength on there is no cap.
        const int most = std::max(int(std::ceil(minimumLength(index))), int(std::floor(total * share)));
        if (lengths[index] > most) {
            lengths[taker] += lengths[index] - most;
            lengths[index] = most;
        }
    }
}

void PrioritySplitViewDelegate::splitViewDidResizeSubviews(SplitView* splitView)
{
    // Any change but a resize of the window says what the user wants.
    if (splitView->paneLengths() != m_Resized)
        splitView->setProperty(kWantedLengths, QVariant::fromValue(splitView->paneLengths()));
    auto* main = qobject_cast<CMainSplitView*>(splitView);
    // Storing needs a main split view, a name to store under and saving switched on; the wanted
    // lengths above are kept regardless.
    if (!main || mSaveName.isEmpty() || !CMainSplitView::saveSplitViews())
        return;
    if (m_Connected != main) {
        // Letting go of a divider stores the final layout at once.
        if (m_Connected)
            disconnect(m_Connected, nullptr, this, nullptr);
        m_Connected = main;
        connect(main, &SplitView::dividerDragFinished, this, [this] {
            if (m_Pending)
                storeNow();
        });
    }
    // Later changes within the interval only mark the view as pending; the layout is read when it
    // is stored, so the newest one counts.
    m_Pending = main;
    // The first change of a run is stored at once; the others at most once an interval, the last one
    // when the interval after it ends.
    if (!m_StoreTimer->isActive()) {
        storeNow();
        m_StoreTimer->start();
    }
}

void PrioritySplitViewDelegate::storeTimerFired()
{
    // An interval without a change stops the timer, and the next change is then stored at once
    // again.
    if (m_Pending)
        storeNow();
    else
        m_StoreTimer->stop();
}

void PrioritySplitViewDelegate::storeNow()
{
    const QPointer<CMainSplitView> main = m_Pending;
    // Cleared before storing, so that a change reported during the store stays pending for the
    // next interval.
    m_Pending = nullptr;
    if (main)
        main->storeMainLayoutWithName(mSaveName);
}
