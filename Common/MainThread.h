#pragma once
// Whether the caller runs on the GUI thread, the one thread that may touch widgets. Without an
// application object every thread counts as the main one (tools and tests without an event loop).
#include <QCoreApplication>
#include <QThread>

inline bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
