#pragma once
// Starting the fax program for a converted job.
#include <QString>
#include <QStringList>

class FaxProgramLauncher
{
public:
    virtual ~FaxProgramLauncher() = default;
    // Starts the program with these arguments without waiting for it; false when it cannot start.
    virtual bool start(const QString& program, const QStringList& arguments) = 0;
};

// A process of its own, run with an argument vector (never through a shell).
class ProcessLauncher : public FaxProgramLauncher
{
public:
    bool start(const QString& program, const QStringList& arguments) override;
};
