#include "Client/Dialogs/Base/ModalLoop.h"

#include "Common/MainThread.h"

#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QFileDialog>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <deque>
#include <vector>

namespace ModalLoop {
namespace {

struct Run
{
    QPointer<QWidget> window;
    QEventLoop* loop = nullptr;
};

// Main thread only: every entry point that may come from elsewhere hops over first.
struct State
{
    std::vector<Run> runs;
    QHash<const QWidget*, int> endedEarly;
    std::deque<std::function<void(QWidget*)>> answers;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

int run(QWidget* window)
{
    if (!window)
        return kAborted;
    State& s = state();
    if (const auto early = s.endedEarly.find(window); early != s.endedEarly.end()) {
        const int code = early.value();
        s.endedEarly.erase(early);
        return code;
    }

    const Qt::WindowModality modality = window->windowModality();
    const bool wasVisible = window->isVisible();
    if (!wasVisible)
        window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();

    QEventLoop loop;
    s.runs.push_back({window, &loop});
    // A window destroyed during its run ends the run instead of leaving the loop waiting for ever.
    const QMetaObject::Connection gone =
        QObject::connect(window, &QObject::destroyed, &loop, [&loop] { loop.exit(kAborted); });
    if (!s.answers.empty()) {
        auto answer = std::move(s.answers.front());
        s.answers.pop_front();
        // From a timer, not a queued call: an answer that waits while a queued call is delivered
        // would not see calls queued just before it (Qt's glib dispatcher counts them as seen).
        auto* start = new QTimer(&loop);
        start->setSingleShot(true);
        QObject::connect(start, &QTimer::timeout, &loop, [answer = std::move(answer), w = QPointer<QWidget>(window)] {
            if (w)
                answer(w);
        });
        start->start(0);
    }
    const int code = loop.exec(QEventLoop::DialogExec);
    QObject::disconnect(gone);

    // Runs end innermost first; the entry of this run is found by its loop.
    for (auto it = s.runs.begin(); it != s.runs.end(); ++it) {
        if (it->loop == &loop) {
            s.runs.erase(it);
            break;
        }
    }
    // Modality can change only while the window is hidden: a window still shown keeps it until the
    // caller hides it, which every caller does right after the run.
    if (QPointer<QWidget> w = window; w && !wasVisible && !w->isVisible())
        w->setWindowModality(modality);
    return code;
}

bool runDialog(QDialog* dialog)
{
    if (!dialog)
        return false;
    const QMetaObject::Connection ended = QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) {
        stop(dialog, result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    const int code = run(dialog);
    QObject::disconnect(ended);
    dialog->hide();
    return code == QDialog::Accepted;
}

Qt::DropAction runDrag(QDrag* drag, Qt::DropActions actions)
{
    return drag ? drag->exec(actions) : Qt::IgnoreAction;
}

namespace {

QString fileName(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool ownPanel,
                 QFileDialog::AcceptMode mode)
{
    QFileDialog panel(parent, title, start, filter);
    panel.setAcceptMode(mode);
    panel.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (ownPanel)
        panel.setOption(QFileDialog::DontUseNativeDialog);
    if (!runDialog(&panel))
        return {};
    const QStringList files = panel.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString openFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool ownPanel)
{
    return fileName(parent, title, start, filter, ownPanel, QFileDialog::AcceptOpen);
}

QString saveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter, bool ownPanel)
{
    return fileName(parent, title, start, filter, ownPanel, QFileDialog::AcceptSave);
}

void stop(QWidget* window, int code)
{
    if (!window)
        return;
    if (!onMainThread()) {
        QMetaObject::invokeMethod(
            qApp, [w = QPointer<QWidget>(window), code] {
                if (w)
                    stop(w, code);
            },
            Qt::QueuedConnection);
        return;
    }
    State& s = state();
    for (auto it = s.runs.rbegin(); it != s.runs.rend(); ++it) {
        if (it->window == window) {
            it->loop->exit(code);
            return;
        }
    }
    if (!s.endedEarly.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { state().endedEarly.remove(window); });
    s.endedEarly.insert(window, code);
}

void abortAll()
{
    for (auto it = state().runs.rbegin(); it != state().runs.rend(); ++it)
        it->loop->exit(kAborted);
}

QWidget* currentModalWindow()
{
    const State& s = state();
    return s.runs.empty() ? nullptr : s.runs.back().window.data();
}

bool isRunning(const QWidget* window)
{
    for (const Run& r : state().runs)
        if (r.window == window)
            return true;
    return false;
}

void answerNext(int code)
{
    answerNextWith([code](QWidget* window) { stop(window, code); });
}

void answerNextWith(std::function<void(QWidget* window)> answer)
{
    state().answers.push_back(std::move(answer));
}

bool clearAnswers()
{
    const bool any = !state().answers.empty();
    state().answers.clear();
    return any;
}

}  // namespace ModalLoop
