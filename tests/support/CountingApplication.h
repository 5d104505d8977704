#pragma once
// The application object of the test programs that drive widgets. It counts how deep the GUI thread
// is in handling events (input, timers, queued continuations, posted server events): the request
// check reports a request the GUI thread sends while it handles one, which is the program's own work.
// What a test's body calls itself between events (its set-up and its checks) is not reported.
#include <QApplication>
#include <QThread>

namespace TestEvents {
// GUI thread only.
inline int depth = 0;
}  // namespace TestEvents

class CountingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Threads with event loops of their own dispatch through here too; only the GUI thread counts.
        const bool gui = QThread::currentThread() == thread();
        if (gui)
            ++TestEvents::depth;
        const bool handled = QApplication::notify(receiver, event);
        if (gui)
            --TestEvents::depth;
        return handled;
    }
};
