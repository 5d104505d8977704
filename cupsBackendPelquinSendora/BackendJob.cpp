#include "cupsBackendPelquinSendora/BackendJob.h"

#include "Platform/PrivateFolder.h"
#include "Platform/RequestLink.h"
#include "cupsBackendPelquinSendora/SimpleProcessInfo.h"
#include "sendoraLink/ServerProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <limits>
#include <optional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace backend {

const char* const kDeviceLine =
    "file pelquinSendora:/ \"Virtual PDF Printer\" \"PelquinSendora\" "
    "\"MFG:Generic;MDL:PelquinSendora Printer;DES:Generic PelquinSendora Printer;CLS:PRINTER;CMD:POSTSCRIPT;\"";
const char* const kUsage = "Usage: pelquinSendora job-id user title copies options [file]\n";
const char* const kWaitingLine = "INFO: Warte auf Pelquin Sendora Backend ... \n";
const char* const kNotRunningLine = "ERROR: User mode printer daemon not running\n";

namespace {

constexpr qint64 kChunk = 64 * 1024;
const QByteArray kPdfMark("%PDF");

// A setting from the environment when it holds a number in [low, high].
int numberFromEnvironment(const char* name, int fallback, int low, int high)
{
    bool ok = false;
    const int value = qEnvironmentVariable(name).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// The PDF the job prints; nothing (and the exit status in `status`) when it cannot be had.
std::optional<QByteArray> readWhole(QFile& file, FILE* err, int& status)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
        status = kExitCancel;
        return std::nullopt;
    }
    // The daemon takes no more than this, so more is not read into memory.
    if (file.size() > sendora::kMaxRequest - 64 * 1024) {
        std::fputs("ERROR: The printed document is too large for the fax printer\n", err);
        status = kExitCancel;
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        status = kExitCancel;
        return std::nullopt;
    }
    return bytes;
}

// One line of text from the daemon for the print system's log.
QByteArray logLine(const QString& text)
{
    QString line = text.left(sendora::kMaxReason);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    return line.toUtf8();
}

// The exit status for the daemon's answer: a document that can never become a fax cancels the job, so
// that the queue is neither stopped nor retried for it.
int answered(const std::optional<sendora::FaxJobAnswer>& answer, FILE* err)
{
    if (!answer) {
        std::fputs("ERROR: The printer daemon's answer cannot be read\n", err);
        return kExitFailed;
    }
    switch (answer->result) {
    case sendora::FaxJobAnswer::Result::Accepted:
        return kExitOk;
    case sendora::FaxJobAnswer::Result::DocumentRefused:
        std::fprintf(err, "ERROR: The fax printer cannot take the document: %s\n", logLine(answer->reason).constData());
        return kExitCancel;
    case sendora::FaxJobAnswer::Result::Refused:
        break;
    }
    std::fprintf(err, "ERROR: The printer daemon refused the job: %s\n", logLine(answer->reason).constData());
    return kExitFailed;
}

// The socket files of the daemon's name on which this process listens (none while it starts).
QStringList daemonLinks(const SimpleProcessInfo& processes, int64_t pid)
{
    QStringList links;
    for (const QString& path : processes.listeningSocketFiles(pid))
        if (QFileInfo(path).fileName() == sendora::linkName(pid))
            links += path;
    return links;
}

// Hands the job to the printing user's daemon: a process of the daemon's name that runs as that user,
// reached on its own link, which must be held by that very process.
int handOver(const sendora::FaxJobRequest& request, FILE* err, const BackendSettings& settings)
{
    const passwd* user = ::getpwnam(QFile::encodeName(request.userName).constData());
    if (!user) {
        std::fputs("ERROR: The printing user is not known on this machine\n", err);
        return kExitFailed;
    }
    const uint32_t uid = user->pw_uid;
    const QByteArray bytes = sendora::encodeRequest(request);
    LinkClient::Timeouts timeouts;
    timeouts.connectMs = settings.connectMs;
    timeouts.replyMs = settings.replyMs;
    bool foreignListener = false;
    for (int attempt = 0; attempt < settings.tries; ++attempt) {
        SimpleProcessInfo processes(settings.procRoot);
        processes.obtainFreshProcessList();
        for (const int64_t pid : processes.processesWithName(settings.daemonName, uid)) {
            const auto theDaemon = [uid, pid](const RequestLink::PeerCredentials& peer) {
                return peer.uid == uid && peer.pid == pid;
            };
            for (const QString& link : daemonLinks(processes, pid)) {
                QByteArray reply;
                switch (LinkClient::call(link, bytes, reply, sendora::kMaxAnswer, timeouts, theDaemon)) {
                case LinkClient::Outcome::Answered:
                    return answered(sendora::decodeAnswer(reply), err);
                case LinkClient::Outcome::Broken:
                    // The daemon may have taken the job before the link broke: no second attempt.
                    std::fputs("ERROR: The connection to the printer daemon broke\n", err);
                    return kExitFailed;
                case LinkClient::Outcome::Denied:
                    std::fputs("ERROR: The printer daemon takes no jobs from the print system's user\n", err);
                    return kExitFailed;
                case LinkClient::Outcome::WrongPeer:
                    foreignListener = true;
                    break;
                case LinkClient::Outcome::Busy:
                case LinkClient::Outcome::NotReachable:
                    break;
                }
            }
        }
        std::fputs(kWaitingLine, err);
        std::fflush(err);
        QThread::msleep(ulong(settings.delayMs));
    }
    if (foreignListener)
        std::fputs("ERROR: The printer daemon's link is held by another program; the job was not handed to it\n", err);
    std::fputs(kNotRunningLine, err);
    return kExitFailed;
}

}  // namespace

int32_t copiesFromArgument(const QByteArray& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(std::numeric_limits<int32_t>::max()) + 1);
    if (negative)
        value = -value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

SpoolResult spoolFromPdfLine(QIODevice& in, QIODevice& out)
{
    // Before the PDF: how much of "%PDF" the current line has matched so far, -1 when it cannot.
    int matched = 0;
    bool copying = false;
    QByteArray chunk;
    for (;;) {
        chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            // A file's read waits for its bytes; other sequential devices are waited for here.
            if (in.isSequential() && !qobject_cast<QFileDevice*>(&in) && in.waitForReadyRead(-1))
                continue;
            break;
        }
        qsizetype from = 0;
        if (!copying) {
            for (; from < chunk.size() && !copying; ++from) {
                const char c = chunk[from];
                if (matched >= 0 && c == kPdfMark[matched]) {
                    copying = ++matched == kPdfMark.size();
                } else {
                    matched = c == '\n' ? 0 : -1;
                }
            }
            if (!copying)
                continue;
            if (out.write(kPdfMark) != kPdfMark.size())
                return SpoolResult::WriteFailed;
        }
        if (from < chunk.size() && out.write(chunk.constData() + from, chunk.size() - from) != chunk.size() - from)
            return SpoolResult::WriteFailed;
    }
    const auto* file = qobject_cast<QFileDevice*>(&in);
    return file && file->error() == QFileDevice::ReadError ? SpoolResult::ReadFailed : SpoolResult::Spooled;
}

BackendSettings BackendSettings::fromEnvironment()
{
    BackendSettings settings;
    const QString daemonName = qEnvironmentVariable(sendora::kDaemonNameVariable);
    if (!daemonName.isEmpty())
        settings.daemonName = daemonName;
    settings.tries = numberFromEnvironment("SENDORA_CONNECT_TRIES", settings.tries, 1, 100000);
    settings.delayMs = numberFromEnvironment("SENDORA_CONNECT_DELAY_MS", settings.delayMs, 0, 60 * 60 * 1000);
    settings.spoolRoot = qEnvironmentVariable("SENDORA_SPOOL_DIR");
    if (settings.spoolRoot.isEmpty())
        settings.spoolRoot = QDir::tempPath();
    return settings;
}

int runBackend(const QList<QByteArray>& arguments, QIODevice& input, FILE* out, FILE* err,
               const BackendSettings& settings)
{
    if (arguments.isEmpty()) {
        std::fprintf(out, "%s\n", kDeviceLine);
        return kExitOk;
    }
    if (arguments.size() != 5 && arguments.size() != 6) {
        std::fputs(kUsage, err);
        return kExitOk;
    }

    const int64_t jobId = ::getpid();
    int status = kExitOk;
    std::optional<QByteArray> pdf;
    if (arguments.size() == 6) {
        QFile file(QFile::decodeName(arguments[5]));
        pdf = readWhole(file, err, status);
    } else {
        // The spool folder and its file are the job's own. Their names go as soon as the file is open
        // for writing and for reading back, so that nothing stays behind however the backend ends.
        std::unique_ptr<PrivateFolder> folder = PrivateFolder::create(settings.spoolRoot, QStringLiteral("sendora-spool-"));
        const QString name = QStringLiteral("ps-%1").arg(jobId);
        std::unique_ptr<QFile> spool = folder ? folder->createFile(name) : nullptr;
        QFile back(folder ? folder->filePath(name) : QString());
        if (!spool || !back.open(QIODevice::ReadOnly) || !input.isReadable())
            return kExitCancel;
        folder.reset();
        const SpoolResult result = spoolFromPdfLine(input, *spool);
        spool->close();
        if (result != SpoolResult::Spooled || spool->error() != QFileDevice::NoError)
            return kExitCancel;
        pdf = readWhole(back, err, status);
    }
    if (!pdf)
        return status;

    sendora::FaxJobRequest request;
    request.pdf = *pdf;
    request.userName = QString::fromUtf8(arguments[1]);
    request.title = QString::fromUtf8(arguments[2]);
    request.copies = copiesFromArgument(arguments[3]);
    request.jobId = jobId;
    return handOver(request, err, settings);
}

}  // namespace backend
