#pragma once
// The virtual fax printer's backend: the print system runs it without arguments to learn its device,
// and with the job's arguments for every job. The job's PDF goes to the printing user's printer daemon
// over the local link, and only to a daemon that runs as that user.
#include "sendoraLink/ServerProtocol.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>

namespace backend {

// Exit statuses the print system knows.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the job failed
constexpr int kExitCancel = 5;  // cancel the job

extern const char* const kDeviceLine;  // without its line end
extern const char* const kUsage;
extern const char* const kWaitingLine;
extern const char* const kNotRunningLine;

// The number at the start of the text as the C library's atoi reads it (leading white space, a sign,
// decimal digits; 0 without digits), held to the range of a 32-bit integer.
int32_t copiesFromArgument(const QByteArray& text);

enum class SpoolResult { Spooled, ReadFailed, WriteFailed };
// Copies the input from the first line that begins with "%PDF" to its end, byte for byte, and drops
// everything before that line; without such a line nothing is written.
SpoolResult spoolFromPdfLine(QIODevice& in, QIODevice& out);

struct BackendSettings
{
    QString daemonName = sendora::kDaemonProcessName;  // the process name of the user's daemon
    QString procRoot = QStringLiteral("/proc");             // the process table
    int tries = 120;        // rounds of looking for the daemon before the backend gives up
    int delayMs = 1000;     // between rounds (also after a busy daemon)
    QString spoolRoot;      // where the job's private spool folder is made
    int connectMs = 5000;
    int replyMs = 10 * 60 * 1000;

    // SENDORA_DAEMON_NAME, SENDORA_CONNECT_TRIES, SENDORA_CONNECT_DELAY_MS and SENDORA_SPOOL_DIR, each
    // where it is set; the spool root defaults to the temporary folder (the print system gives each
    // job's backend its own).
    static BackendSettings fromEnvironment();
};

// The whole program: the arguments without the program's name, standard input, and where the device
// line and the status lines go. Returns the exit status.
int runBackend(const QList<QByteArray>& arguments, QIODevice& input, FILE* out, FILE* err,
               const BackendSettings& settings);

}  // namespace backend
