/*
 * Reports requests sent from the GUI thread to an installed hook. A report goes out only while a
 * hook is set, no AllowGuiThreadRequests object is alive and the caller runs on the application
 * object's thread.
 */
#include "QVAPI/connection/GuiThreadRequests.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::mutex hookLock;
GuiThreadRequests::Hook& hookSlot()
{
    static GuiThreadRequests::Hook hook;
    return hook;
}
std::atomic<bool> hookSet{false};
// Only the GUI thread is checked, so only it changes this.
std::atomic<int> allowances{0};

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

namespace GuiThreadRequests {

void setHook(Hook hook)
{
    std::lock_guard lock(hookLock);
    hookSet = static_cast<bool>(hook);
    hookSlot() = std::move(hook);
}

bool enabled()
{
    return hookSet;
}

void check(const char* what)
{
    if (!hookSet || allowances.load() > 0 || !onGuiThread())
        return;
    // The hook is copied under the lock but called after its release, so a hook may itself call
    // setHook without a deadlock.
    Hook hook;
    {
        std::lock_guard lock(hookLock);
        hook = hookSlot();
    }
    if (hook)
        hook(what);
}

}  // namespace GuiThreadRequests

AllowGuiThreadRequests::AllowGuiThreadRequests()
{
    ++allowances;
}

AllowGuiThreadRequests::~AllowGuiThreadRequests()
{
    --allowances;
}
