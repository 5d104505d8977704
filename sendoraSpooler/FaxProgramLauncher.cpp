/*
 * Starts a program detached, so that it lives on when the caller exits.
 */
#include "sendoraSpooler/FaxProgramLauncher.h"

#include <QProcess>

bool ProcessLauncher::start(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}
