#pragma once
// A termination signal (SIGTERM: the updater, the desktop session, `kill`) turned into a queued call
// on the thread that made the watcher, so that the program can end in order instead of dying. One
// watcher at a time; the signal's former handling comes back when it goes.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class CEndSignals : public QObject
{
public:
    // False from installed() when another watcher lives or the pipe could not be made.
    explicit CEndSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~CEndSignals() override;

    bool installed() const { return m_installed; }

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
