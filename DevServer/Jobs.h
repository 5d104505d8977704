#pragma once
// Jobs handed over to the development server. A client creates "<stem>.JOB" in the API folder (or
// in system folder 14) and renames it (`What` 90) to "<stem>" (or "<stem>.nmr" there); the server
// then takes the job over: it moves the job file and its side files ("<stem>.0tx", "<stem>.$00", …)
// into "<data dir>/jobs/received/<final name>/" and logs the job's "@@" lines. Nothing is delivered
// yet.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <vector>

class DevServer;
class DevSession;

struct DevReceivedJob
{
    QString name;                // as handed over: "K3F0A2M7", or "K3F0A2M7.nmr"
    QString serverPath;          // its server path at the hand-over
    QString folder;              // the local folder it was moved into
    int32_t userId = 0;          // the user whose connection handed it over
    QByteArray content;          // the job file's bytes
    QList<QByteArray> commands;  // its lines that begin with "@@", without their line ends
    QStringList sideFiles;       // names of the files that went along with it, in name order
};

class DevJobs
{
public:
    explicit DevJobs(DevServer& server);

    // Makes the folders jobs are created in: API path 0 and system folder 14.
    bool prepareFolders();
    // After a successful rename (local paths): takes the job over when the rename handed one over.
    void renamed(const DevSession& session, const QString& fromLocal, const QString& toLocal);
    // The jobs taken over since the server started, in the order they came.
    std::vector<DevReceivedJob> receivedJobs() const;
    // "<data dir>/jobs/received".
    QString receivedRoot() const;

private:
    // The stem of a hand-over, or the empty text when the rename was none.
    QString handedOverStem(const QString& fromLocal, const QString& toLocal) const;
    void log(const DevReceivedJob& job);

    DevServer& m_server;
    mutable std::mutex m_lock;
    std::vector<DevReceivedJob> m_received;
};
