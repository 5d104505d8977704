#pragma once
// Modal runs of windows. Each run is an event loop of its own on a stack of the windows whose runs are
// going on, so that a run can be ended from outside (a timer, another dialog, a worker thread) and an
// end that comes before the run has started ends it as soon as it starts.
//
// Tests answer modal runs without a person: queued answers are given to the next runs in turn, once
// each run's window shows.
#include <QWidget>

#include <functional>

class QDialog;
class QDrag;

namespace ModalLoop {

// What a run answers when the application's modal run was aborted rather than stopped with a code.
inline constexpr int kAborted = -1001;

// Shows the window application-modal and runs until stop() ends the run; answers the code given
// to stop(). When stop() came for this window before the run began, the run ends at once with that
// code and the window is not shown. The window stays shown after the run; the caller hides it.
int run(QWidget* window);

// Runs a dialog that ends itself (a file panel, the print dialog) as a run: its accept or reject ends
// the run. Whether it was accepted.
bool runDialog(QDialog* dialog);
// The file panels, run as above: the chosen file, or the empty text when the user cancelled.
QString openFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter = QString(),
                     bool ownPanel = false);
QString saveFileName(QWidget* parent, const QString& title, const QString& start, const QString& filter = QString(),
                     bool ownPanel = false);

// A drag of the mouse: the platform's own loop until the button is released (no limit needed: the
// person holds it). The drop action taken.
Qt::DropAction runDrag(QDrag* drag, Qt::DropActions actions);

// Ends the run of the window with the code. Before the window's run starts, the code is kept and the
// run ends as soon as it starts. From another thread, the end is handed to the main thread.
void stop(QWidget* window, int code);

// Ends every run going on with kAborted (innermost first, as the loops unwind).
void abortAll();

// The window of the innermost run going on; null when no run goes on.
QWidget* currentModalWindow();

// Whether a run of the window goes on.
bool isRunning(const QWidget* window);

// The next run ends with the code once its window shows.
void answerNext(int code);
// The next run calls the function with its window once the window shows; the function ends the run
// itself (by clicking a button, typing Escape or calling stop()).
void answerNextWith(std::function<void(QWidget* window)> answer);
// Forgets every queued answer; whether any was still queued.
bool clearAnswers();

}  // namespace ModalLoop
