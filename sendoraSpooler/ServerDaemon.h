#pragma once
// The printer daemon: takes printed jobs from the backend over the local link, turns each into fax
// pages and a job list, and starts the fax program with the list.
//
// Each job gets a fresh private folder "sendora-<job id>-XXXXXX" under the job root, holding the
// pages "newTiff<job id>-<page>.pcx" and the list "<job id>.plist". A job that fails leaves nothing
// behind; once the fax program has been started the folder is its own, and the fax program removes it
// when the job is sent and no put-aside job refers to it any more.
#include "sendoraSpooler/JobListKeys.h"
#include "sendoraSpooler/ServerProtocol.h"

#include <QObject>
#include <QString>

#include <memory>

class FaxProgramLauncher;
class LinkServer;

namespace sendora {

struct DaemonSettings
{
    uint16_t port = kDefaultPort;
    QString jobRoot;     // where the job folders are made
    QString userName;    // the daemon's own user: jobs of other users are refused
    QString faxProgram;  // the program started with the job list's path

    // The process owner, the user's runtime (or temporary) folder, "pelquin-sendora" beside the
    // running program, and the port from the environment.
    static DaemonSettings defaults();
};

class ServerDaemon : public QObject
{
    Q_OBJECT
public:
    ServerDaemon(DaemonSettings settings, FaxProgramLauncher& launcher, QObject* parent = nullptr);
    ~ServerDaemon() override;

    // Listens on 127.0.0.1 at the settings' port (0 picks a free one).
    bool startServer(QString* error = nullptr);
    uint16_t port() const;

    // The remote operation: true once the job's pages and list are written and the fax program was
    // started with the list. False for another user's job, a PDF that cannot be read, rendered or
    // written, or a fax program that does not start.
    bool openFaxDialog(const FaxJobRequest& request);

private:
    QByteArray answer(const QByteArray& request);

    DaemonSettings m_settings;
    FaxProgramLauncher& m_launcher;
    std::unique_ptr<LinkServer> m_link;
};

}  // namespace sendora
