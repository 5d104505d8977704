#pragma once
// Small pieces the dialogs of the shell are built from: controls named by their outlets (objectName)
// with texts by resource key, group boxes with a layout inside, tab views that are large enough for
// their widest page and their row of tabs, server work that leaves the windows responsive, and the
// number a typed text stands for.
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

// The one modal wait of the program, only for an answer that a modal dialog or command cannot go on
// without (server work otherwise runs on a session worker with a continuation). `window` (when
// given) is disabled while the event loop keeps the windows painted; the wait ends once `ended`
// answers true, or after `limitMs` in which `progress` (when given) did not change. Whether it
// ended in time.
inline constexpr int kAwaitLimitMs = 30000;
bool waitModal(QWidget* window, const std::function<bool()>& ended, int limitMs,
               const std::function<uint64_t()>& progress = {});

// Makes the main thread's modal waits look at their condition at once, not at their next check; from
// any thread.
void wakeModalWaits();

// Runs `work` on a thread of its own within the modal wait: its answer, or nothing when it did not
// end within the limit. Work that did not is abandoned and its late answer dropped, so it must own
// what it uses (no references to the caller's stack).
template <class R>
std::optional<R> awaitWork(QWidget* window, std::function<R()> work, int limitMs = kAwaitLimitMs)
{
    struct State
    {
        std::atomic<bool> done{false};
        std::optional<R> answer;
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        state->answer.emplace(work());
        state->done.store(true, std::memory_order_release);
        wakeModalWaits();
    }).detach();
    if (!waitModal(window, [state] { return state->done.load(std::memory_order_acquire); }, limitMs))
        return std::nullopt;
    return std::move(state->answer);
}

// The whole number a text begins with, after blanks and an optional sign ("12abc" gives 12); 0 when
// it begins with none. Clamped to the 32-bit range.
int32_t integerValue(const QString& text);

}  // namespace DialogKit
