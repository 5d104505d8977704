#pragma once
// Waiting on the GUI thread for a thread of the client's own that hands work to the GUI thread
// (the copy threads' progress): the client's side, since the API layer runs no event loop.
#include <functional>

class QThread;

namespace ThreadCustom {

// Returns once `finished` answers true, checking every 0.05 seconds: on the main thread the main
// event loop runs meanwhile (so that work handed to the main thread proceeds), elsewhere the caller
// sleeps. Gives up when the summed waiting time reaches `maxSeconds`; +infinity waits without limit.
// True when the thread finished.
bool waitForFinish(const std::function<bool()>& finished, double maxSeconds);
bool waitForFinish(const QThread& thread, double maxSeconds);

}  // namespace ThreadCustom
