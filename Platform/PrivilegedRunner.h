#pragma once
// Runs a shell script of the program's resources with administrator rights: directly when the
// program already runs as root, else through polkit's pkexec, which asks for an administrator's
// password. The script and its arguments always travel as an argument vector, never through a shell
// command line.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

class IPrivilegedRunner
{
public:
    struct Result
    {
        bool succeeded = false;  // the script ran and exited with status 0
        bool refused = false;    // the rights were not granted (password request cancelled or denied)
        int exitStatus = -1;
        QString output;          // standard output and error, as UTF-8
    };
    using Done = std::function<void(const Result&)>;

    virtual ~IPrivilegedRunner() = default;
    // Blocks until the script ended, without running an event loop: for worker threads.
    virtual Result runScript(const QString& script, const QStringList& arguments) = 0;
    // Starts the script and returns at once; `done` runs later from the calling thread's event loop,
    // never inside this call, and never after the runner is gone.
    virtual void startScript(const QString& script, const QStringList& arguments, Done done) = 0;
};

class PkexecRunner : public IPrivilegedRunner
{
public:
    PkexecRunner();
    // A script still running is ended.
    ~PkexecRunner() override;

    Result runScript(const QString& script, const QStringList& arguments) override;
    void startScript(const QString& script, const QStringList& arguments, Done done) override;

    // The program and arguments that run the script: "/bin/sh" with the script and its arguments, as
    // root directly, else through "/usr/bin/pkexec".
    static QStringList commandLine(const QString& script, const QStringList& arguments, bool asRoot);
    // pkexec's statuses for a request that was dismissed or not authorised.
    static constexpr int kDismissed = 126;
    static constexpr int kNotAuthorized = 127;
    // How long the question and the script may take together; a run still going then is ended and
    // reported as failed.
    static constexpr int kDefaultLimitMs = 15 * 60 * 1000;
    void setLimitMs(int ms) { m_limitMs = ms; }

private:
    int m_limitMs = kDefaultLimitMs;
    // Parent of the running scripts' processes.
    std::unique_ptr<QObject> m_runs;
};
