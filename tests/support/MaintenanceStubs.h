#pragma once
// Stand-ins for the client and the privilege helper of the maintenance tools. Both write what they
// are asked into one journal, so that tests see the order of the steps.
#include "Common/ClientProcess.h"
#include "Platform/PrivilegedRunner.h"

#include <QFileInfo>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>

class Journal
{
public:
    void add(const QString& line)
    {
        QMutexLocker lock(&m_Lock);
        m_Lines << line;
    }
    void clear()
    {
        QMutexLocker lock(&m_Lock);
        m_Lines.clear();
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_Lock);
        return m_Lines;
    }

private:
    mutable QMutex m_Lock;
    QStringList m_Lines;
};

class StubClient : public IClientControl
{
public:
    StubClient(Journal& journal, bool running) : m_Journal(journal), m_Running(running) {}
    bool isRunning() override { return m_Running; }
    // As the real control: the answer comes from the event loop, and not once the stub is gone.
    void quit(std::function<void(bool ended)> done) override
    {
        m_Journal.add(QStringLiteral("quit client"));
        m_Running = false;
        QTimer::singleShot(0, &m_Alive, [done = std::move(done)] { done(true); });
    }
    bool start() override
    {
        m_Journal.add(QStringLiteral("start client"));
        return true;
    }

private:
    Journal& m_Journal;
    std::atomic<bool> m_Running;
    QObject m_Alive;
};

class StubRunner : public IPrivilegedRunner
{
public:
    StubRunner(Journal& journal, Result result) : m_Journal(journal), m_Result(std::move(result)) {}
    // Runs while the "script" runs.
    std::function<void()> during;

    Result runScript(const QString& script, const QStringList& arguments) override
    {
        m_Journal.add(QStringLiteral("run ") + QFileInfo(script).fileName() + u' ' + arguments.join(u' '));
        if (during)
            during();
        return m_Result;
    }
    // As the real runner: the answer comes from the event loop, and not once the stub is gone.
    void startScript(const QString& script, const QStringList& arguments, Done done) override
    {
        QTimer::singleShot(0, &m_Alive, [done = std::move(done), result = runScript(script, arguments)] { done(result); });
    }

    static Result succeeded() { return {true, false, 0, {}}; }
    static Result failed() { return {false, false, 1, QStringLiteral("rm: cannot remove")}; }
    static Result refused() { return {false, true, PkexecRunner::kDismissed, {}}; }

private:
    Journal& m_Journal;
    Result m_Result;
    QObject m_Alive;
};
