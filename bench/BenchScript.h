// The benchmark drivers' waits without a loop of their own: the work is a chain of steps that the
// application's one exec() runs, each done at once or waiting for a condition, and the run ends once,
// with exit(0) after the last step or exit(1) when a step fails or a wait passes its time limit.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace bench {

class Script
{
public:
    Script()
    {
        m_check.setInterval(1);
        QObject::connect(&m_check, &QTimer::timeout, [this] { advance(); });
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // A step done at once. One that returns false ends the run with code 1 (it says why on stderr).
    // Steps added while a step runs come right after it, so that a step can lay out what follows.
    template <class F>
    Script& then(F step)
    {
        Step s;
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, bool>)
            s.run = std::move(step);
        else
            s.run = [step = std::move(step)]() mutable {
                step();
                return true;
            };
        add(std::move(s));
        return *this;
    }

    // Waits in the event loop until `done` holds, checked at once and then every millisecond (a
    // timer, so that the wait leaves the cores to the threads it waits for); when it still does not
    // hold after `limitMs`, the run ends with code 1 and `what` on stderr.
    Script& waitFor(std::function<bool()> done, std::string what, int limitMs = 60000)
    {
        Step s;
        s.done = std::move(done);
        s.what = std::move(what);
        s.limitMs = limitMs;
        add(std::move(s));
        return *this;
    }

    // Lets `ms` pass in the event loop on one timer, without the checks of a wait: for figures of an
    // idle process, which a check every millisecond would make.
    Script& pause(int ms)
    {
        Step s;
        s.pauseMs = ms;
        add(std::move(s));
        return *this;
    }

    // Runs the steps in the application's event loop; its code: 0 when every step was done.
    int exec()
    {
        QTimer::singleShot(0, &m_check, [this] { advance(); });
        return QCoreApplication::exec();
    }

private:
    struct Step
    {
        std::function<bool()> run;
        std::function<bool()> done;  // set for a wait
        std::string what;
        int limitMs = 0;
        int pauseMs = -1;  // set for a pause
        bool started = false;
        QElapsedTimer waited;
    };

    void add(Step s)
    {
        if (m_insertAt < 0) {
            m_steps.push_back(std::move(s));
            return;
        }
        m_steps.insert(m_steps.begin() + m_insertAt, std::move(s));
        ++m_insertAt;
    }

    void end(int code)
    {
        m_ended = true;
        m_check.stop();
        QCoreApplication::exit(code);
    }

    void advance()
    {
        while (!m_ended) {
            if (m_steps.empty())
                return end(0);
            Step& s = m_steps.front();
            if (s.done) {
                if (!s.started) {
                    s.started = true;
                    s.waited.start();
                }
                if (!s.done()) {
                    if (s.waited.elapsed() > s.limitMs) {
                        std::fprintf(stderr, "%s (after %.1f s)\n", s.what.c_str(), double(s.limitMs) / 1000);
                        return end(1);
                    }
                    if (!m_check.isActive())
                        m_check.start();
                    return;
                }
                m_steps.pop_front();
                continue;
            }
            m_check.stop();
            if (s.pauseMs >= 0) {
                const int ms = s.pauseMs;
                m_steps.pop_front();
                QTimer::singleShot(ms, &m_check, [this] { advance(); });
                return;
            }
            const std::function<bool()> run = std::move(s.run);
            m_steps.pop_front();
            m_insertAt = 0;
            const bool ok = run();
            m_insertAt = -1;
            if (!ok)
                return end(1);
        }
    }

    std::deque<Step> m_steps;
    QTimer m_check;
    int m_insertAt = -1;
    bool m_ended = false;
};

}  // namespace bench
