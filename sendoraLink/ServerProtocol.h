#pragma once
// The printer daemon's one remote operation, openFaxDialog: the backend hands over a printed job and
// learns whether the daemon took it. Request and answer travel over the local request link as CBOR:
// the request a map of the five keys below, the answer a map of its result and the reason for a
// refusal.
//
// Every daemon listens on a socket file of its own in a folder only its user may enter (the user's
// runtime folder), named after its process id; the backend finds the printing user's daemon in the
// process table by its name and owner, and the socket file as the one that this very process listens
// on. No other user can take the name first, as anyone could in the abstract namespace.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace sendora {

// The daemon's process name as the kernel keeps it (15 characters at most).
inline const QString kDaemonProcessName = QStringLiteral("sendoraSpooler");
// The largest request the daemon reads (the printed PDF is most of it).
constexpr qint64 kMaxRequest = 256 * 1024 * 1024;
constexpr qint64 kMaxAnswer = 4096;
// The longest reason an answer carries, in characters.
constexpr int kMaxReason = 300;

// The process name the backend looks for, when it is set (tests and unusual installations).
constexpr const char* kDaemonNameVariable = "SENDORA_DAEMON_NAME";

inline const QString kPdfObject = QStringLiteral("SERVER_PDF_OBJECT");
inline const QString kUserName = QStringLiteral("SERVER_USER_NAME");
inline const QString kTitleName = QStringLiteral("SERVER_TITLE_NAME");
inline const QString kNumbersCopy = QStringLiteral("SERVER_NUMBERS_COPY");
inline const QString kJobId = QStringLiteral("SERVER_JOB_ID");
inline const QString kAnswerResult = QStringLiteral("RESULT");
inline const QString kAnswerReason = QStringLiteral("REASON");

struct FaxJobRequest
{
    QByteArray pdf;     // the complete printed PDF
    QString userName;   // the printing user, as the print system names them
    QString title;      // the job title
    int32_t copies = 0;
    int64_t jobId = 0;  // the backend's process id
};

QByteArray encodeRequest(const FaxJobRequest& request);
// Nothing for anything but one CBOR map that holds all five keys with values of their types (a
// non-negative job id); keys beyond them are ignored.
std::optional<FaxJobRequest> decodeRequest(const QByteArray& bytes);

struct FaxJobAnswer
{
    enum class Result {
        Accepted,
        Refused,          // the job could not be taken now (another user's job, no room, no fax program)
        DocumentRefused,  // the document itself can never become a fax (no PDF, damaged, too large)
    };
    Result result = Result::Refused;
    QString reason;  // for a refusal: why, in a line for the print system's log

    static FaxJobAnswer accepted() { return {Result::Accepted, {}}; }
    static FaxJobAnswer refused(QString why) { return {Result::Refused, std::move(why)}; }
    static FaxJobAnswer documentRefused(QString why) { return {Result::DocumentRefused, std::move(why)}; }
};

// The reason is cut to kMaxReason characters.
QByteArray encodeAnswer(const FaxJobAnswer& answer);
// Nothing for anything but one CBOR map with a known result and a text reason.
std::optional<FaxJobAnswer> decodeAnswer(const QByteArray& bytes);

// The name of the socket file of the daemon with this process id: "sendoraSpooler.<pid>".
QString linkName(int64_t daemonPid);
// That file in the folder.
QString linkPath(const QString& folder, int64_t daemonPid);

}  // namespace sendora
