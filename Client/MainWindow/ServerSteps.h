#pragma once
// The main view's commands that ask the server, written as coroutines: each `co_await steps.run(work)`
// hands the work to the view's session worker and returns to the event loop; the command goes on in
// the worker's continuation on the GUI thread with the work's result. Nothing waits, so the window
// paints and server events are handled between the steps, never inside one.
//
// A command whose session logged off or on while a step ran, or whose view goes, ends at that step:
// its frames (and those of the commands that await it) are freed, and nothing after the step runs.
// The work runs on another thread and may outlive the command: it captures what it needs by value.
// What is awaited is first bound to a named local (`auto step = steps.run(...); co_await step;`): the
// compiler of Debian 12 destroys temporaries of an awaited expression wrongly across the suspension.
#include "Client/SessionWorker.h"

#include <QCoreApplication>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class CAccount;

namespace ServerSteps {

// What each coroutine's promise knows: itself and the coroutine that awaits it, so that a step can end
// the whole chain from its outermost command.
struct PromiseBase
{
    std::coroutine_handle<> self;
    PromiseBase* parent = nullptr;
    std::coroutine_handle<> continuation;
};

// A command started by an event: runs at once up to its first step; frees itself when it ends.
struct Command
{
    struct promise_type : PromiseBase
    {
        Command get_return_object()
        {
            self = std::coroutine_handle<promise_type>::from_promise(*this);
            return {};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

template <class T>
struct TaskValue : PromiseBase
{
    std::optional<T> value;
    void return_value(T v) { value = std::move(v); }
};
template <>
struct TaskValue<void> : PromiseBase
{
    void return_void() {}
};

// A part of a command that a command (or another part) awaits; starts when awaited.
template <class T = void>
class [[nodiscard]] Task
{
public:
    struct promise_type : TaskValue<T>
    {
        Task get_return_object()
        {
            const auto h = std::coroutine_handle<promise_type>::from_promise(*this);
            this->self = h;
            return Task(h);
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                const std::coroutine_handle<> next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void unhandled_exception() { std::terminate(); }
    };

    Task(Task&& other) noexcept : m_h(std::exchange(other.m_h, {})) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    Task& operator=(Task&&) = delete;
    ~Task()
    {
        if (m_h)
            m_h.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept
    {
        m_h.promise().continuation = awaiting;
        m_h.promise().parent = &awaiting.promise();
        return m_h;
    }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_h.promise().value);
    }

private:
    explicit Task(std::coroutine_handle<promise_type> h) : m_h(h) {}
    std::coroutine_handle<promise_type> m_h;
};

// The steps of one view: its worker and the commands waiting on it.
class Runner
{
    struct Waiting
    {
        PromiseBase* promise = nullptr;
        std::coroutine_handle<> resume;
        bool over = false;
    };

public:
    Runner(CSessionWorker& worker, int priority) : m_worker(worker), m_priority(priority) {}
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    // Ends every command still waiting.
    ~Runner()
    {
        while (!m_waiting.empty())
            end(m_waiting.back());
    }

    // How many commands wait for the server.
    size_t waiting() const { return m_waiting.size(); }

    template <class R>
    class Step
    {
    public:
        Step(Runner& runner, std::function<R(CAccount&)> work) : m_runner(runner), m_work(std::move(work)) {}
        bool await_ready() const noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h)
        {
            auto waiting = std::make_shared<Waiting>();
            waiting->promise = &h.promise();
            waiting->resume = h;
            m_runner.m_waiting.push_back(waiting);
            Runner* runner = &m_runner;
            const auto result = m_result;
            const auto ended = [runner, waiting] {
                if (!waiting->over)
                    runner->end(waiting);
            };
            const bool started = m_runner.m_worker.template runAwaited<R>(
                m_runner.m_priority, std::move(m_work),
                [runner, waiting, result](R value) {
                    if (waiting->over)
                        return;
                    *result = std::move(value);
                    runner->forget(waiting);
                    waiting->resume.resume();
                },
                ended);
            // Without a session nothing runs: the command ends once this handler has returned.
            if (!started)
                QMetaObject::invokeMethod(qApp, ended, Qt::QueuedConnection);
        }
        R await_resume() { return std::move(**m_result); }

    private:
        Runner& m_runner;
        std::function<R(CAccount&)> m_work;
        std::shared_ptr<std::optional<R>> m_result = std::make_shared<std::optional<R>>();
    };

    // The work's result (true for work without one) once the worker has done it.
    template <class Work>
    auto run(Work work)
    {
        using R = std::invoke_result_t<Work&, CAccount&>;
        if constexpr (std::is_void_v<R>)
            return Step<bool>(*this, [work = std::move(work)](CAccount& s) mutable {
                work(s);
                return true;
            });
        else
            return Step<R>(*this, std::move(work));
    }

private:
    void forget(const std::shared_ptr<Waiting>& waiting)
    {
        waiting->over = true;
        std::erase(m_waiting, waiting);
    }
    // Frees the outermost command of the chain that waits, and with it every part it awaits.
    void end(const std::shared_ptr<Waiting>& waiting)
    {
        forget(waiting);
        PromiseBase* outer = waiting->promise;
        while (outer->parent)
            outer = outer->parent;
        outer->self.destroy();
    }

    CSessionWorker& m_worker;
    int m_priority;
    std::vector<std::shared_ptr<Waiting>> m_waiting;
};

}  // namespace ServerSteps
