#pragma once
// One-shot timers addressed by number, one controller per owner (dialog, document window, view,
// worker), in the manner of SetTimer and KillTimer: armed from any thread, fired on the main thread,
// also while a modal dialog or another nested event loop runs.
#include <QObject>

#include <functional>
#include <memory>

class CTimerController
{
public:
    // Receives the number of the timer that fired, on the main thread.
    using Action = std::function<void(quint32 timerNumber)>;

    explicit CTimerController(Action action);
    // The action runs only while `target` lives (the target is not owned).
    CTimerController(QObject* target, Action action);
    // prepareForDealloc().
    ~CTimerController();
    CTimerController(const CTimerController&) = delete;
    CTimerController& operator=(const CTimerController&) = delete;

    // Arms timer `number` to fire once after `seconds` (negative or NaN counts as 0); a pending timer
    // of the same number is cancelled first.
    void setTimer(quint32 number, double seconds);
    // Cancels that timer; an unknown number does nothing.
    void killTimer(quint32 number);
    void killAllTimer();
    // Cancels every timer and forgets the action: nothing reaches the owner afterwards, not even a
    // timer already due in the same pass of the event loop. Called on another thread while the action
    // runs, it waits for the action to return; the action must therefore not wait for that thread.
    void prepareForDealloc();

private:
    struct State;
    std::shared_ptr<State> m_state;
};
