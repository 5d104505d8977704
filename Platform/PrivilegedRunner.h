#pragma once
// Runs a shell script of the program's resources with administrator rights: directly when the
// program already runs as root, else through polkit's pkexec, which asks for an administrator's
// password. The script and its arguments always travel as an argument vector, never through a shell
// command line.
#include <QString>
#include <QStringList>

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

    virtual ~IPrivilegedRunner() = default;
    // Blocks until the script ended. On the main thread the event loop runs meanwhile, so windows are
    // drawn; input reaches them as usual.
    virtual Result runScript(const QString& script, const QStringList& arguments) = 0;
};

class PkexecRunner : public IPrivilegedRunner
{
public:
    Result runScript(const QString& script, const QStringList& arguments) override;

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
};
