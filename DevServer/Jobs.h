#pragma once
// Jobs handed over to the development server. A client creates "<stem>.JOB" in the API folder (or
// in system folder 14) and renames it (`What` 90) to "<stem>" (or "<stem>.nmr" there); the server
// then takes the job over: it moves the job file and its side files ("<stem>.0tx", "<stem>.$00", …)
// into "<data dir>/jobs/received/<final name>/", logs the job's "@@" lines and acts on them
// (JobDelivery.h). A job that cannot be parsed or delivered moves on to "<data dir>/jobs/failed/"
// with the reason in "failure.log" beside it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class DevServer;
class DevSession;

// An item a job filed.
struct DevDeliveredItem
{
    enum class Place { InBox, OutBox, Archive };
    Place place = Place::InBox;
    int32_t userId = 0;  // the owner of the in-box or out-box; the sender for an archive
    QString archive;     // server path of the folder
    int32_t recno = -1;
    QString item;        // server path of the item (tag 3), the stem of its files
};

struct DevReceivedJob
{
    QString name;                // as handed over: "K3F0A2M7", or "K3F0A2M7.nmr"
    QString serverPath;          // its server path at the hand-over
    QString folder;              // the local folder it was moved into
    int32_t userId = 0;          // the user whose connection handed it over
    QByteArray content;          // the job file's bytes
    QList<QByteArray> commands;  // its lines that begin with "@@", without their line ends
    QStringList sideFiles;       // names of the files that went along with it, in name order
    bool failed = false;         // not delivered (or not wholly): `folder` lies in the failed area
    QString failure;             // why
    std::vector<DevDeliveredItem> delivered;
};

class DevJobs
{
public:
    explicit DevJobs(DevServer& server);

    // Makes the folders jobs are created in: API path 0 and system folder 14.
    bool prepareFolders();
    // After a successful rename (local paths): takes the job over when the rename handed one over.
    void renamed(const DevSession& session, const QString& fromLocal, const QString& toLocal);
    // Takes over the job file under its final name (a local path) for the user and delivers it; what
    // a hand-over does after the rename. Nothing when the job cannot be read or moved (it stays).
    std::optional<DevReceivedJob> takeOver(int32_t userId, const QString& jobLocal);
    // The jobs taken over since the server started, in the order they came.
    std::vector<DevReceivedJob> receivedJobs() const;
    // "<data dir>/jobs/received" and "<data dir>/jobs/failed".
    QString receivedRoot() const;
    QString failedRoot() const;

private:
    // The stem of a hand-over, or the empty text when the rename was none.
    QString handedOverStem(const QString& fromLocal, const QString& toLocal) const;
    void log(const DevReceivedJob& job);
    // Moves a job that failed into the failed area and writes its reason there.
    void fail(DevReceivedJob& job, const QString& reason);

    DevServer& m_server;
    mutable std::mutex m_lock;
    std::vector<DevReceivedJob> m_received;
};
