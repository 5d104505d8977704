/*
 * The signal handler writes one byte to a pipe; a socket notifier on the read end drains it and
 * runs the callback from the event loop. Pipe, claim flag and former action are process-wide, so a
 * constructor must win the flag before it touches the others. The destructor puts the former
 * action back before it closes the pipe, and frees the flag last.
 */
#include "Client/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write to the pipe: everything else happens on the watcher's thread.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_taken{false};
struct sigaction g_former{};

void handleSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CEndSignals::CEndSignals(std::function<void()> onSignal, QObject* parent) : QObject(parent), m_onSignal(std::move(onSignal))
{
    bool expected = false;
    if (!g_taken.compare_exchange_strong(expected, true))
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_taken = false;
        return;
    }
    struct sigaction action{};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_former);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // 20 queued bytes leave in reads of 16 and 4; the next read fails instead of blocking, and
        // the callback runs once for all.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (m_onSignal)
            m_onSignal();
    });
    m_installed = true;
}

CEndSignals::~CEndSignals()
{
    if (!m_installed)
        return;
    ::sigaction(SIGTERM, &g_former, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_taken = false;
}
