/*
 * Turns a count of running waits, which any thread may change, into the busy cursor on the GUI
 * thread. Starting a wait or ending the last one queues a poll() there. poll() reads the count
 * afresh and then shows the cursor, restores it, or sets a timer for what is left of the delay.
 */
#include "Client/BusySign.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>

namespace BusySign {
namespace {

std::atomic<int> g_waits{0};
std::atomic<int64_t> g_since{0};  // when the oldest of the present waits began

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lives on the GUI thread, with the application.
class Sign : public QObject
{
public:
    explicit Sign(QObject* parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Sign::poll);
    }

    static Sign* instance()
    {
        // The application owns the sign and deletes it; the QPointer then reads null, and a later
        // application gets a new sign.
        static QPointer<Sign> sign;
        if (!sign)
            sign = new Sign(qApp);
        return sign;
    }

    void poll()
    {
        if (g_waits.load() == 0) {
            m_timer.stop();
            // Qt stacks override cursors, so one restore must match one set; m_shown keeps the two
            // paired.
            if (m_shown)
                QGuiApplication::restoreOverrideCursor();
            m_shown = false;
            return;
        }
        if (m_shown)
            return;
        // A wait begun at 1000 ms and polled at 1100 ms has 1000 + 400 - 1100 = 300 ms left.
        const int64_t left = g_since.load() + kDelayMs - nowMs();
        if (left > 0) {
            if (!m_timer.isActive())
                m_timer.start(int(left));
            return;
        }
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        m_shown = true;
    }

    bool isShown() const { return m_shown; }

private:
    QTimer m_timer;
    bool m_shown = false;
};

// The sign is looked at on the GUI thread, after whatever changed the count.
void wake()
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && qobject_cast<QGuiApplication*>(app))
        QMetaObject::invokeMethod(app, [] { Sign::instance()->poll(); }, Qt::QueuedConnection);
}

}  // namespace

Wait::Wait()
{
    if (g_waits.fetch_add(1) == 0)
        g_since.store(nowMs());
    wake();
}

Wait::~Wait() { release(); }

void Wait::release()
{
    // The exchange lets the first call alone count down, so release() followed by the destructor
    // subtracts one, not two.
    if (m_released.exchange(true))
        return;
    if (g_waits.fetch_sub(1) == 1)
        wake();
}

std::shared_ptr<Wait> hold() { return std::make_shared<Wait>(); }

bool shown()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<QGuiApplication*>(app) && Sign::instance()->isShown();
}

}  // namespace BusySign
