#pragma once
// The printer daemon: takes printed jobs from the backend over the local link, turns each into fax
// pages and a job list, and starts the fax program with the list.
//
// Each job gets a fresh private folder "sendora-<job id>-XXXXXX" under the job root, holding the
// pages "newTiff<job id>-<page>.pcx" and the list "<job id>.plist". A job that fails leaves nothing
// behind; once the fax program has been started the folder is its own, and the fax program removes it
// when the job is sent and no put-aside job refers to it any more.
#include "sendoraSpooler/JobListKeys.h"
#include "sendoraLink/ServerProtocol.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class FaxProgramLauncher;
class PrivateFolder;
class LinkServer;

namespace sendora {

// The print system's user for backends that it does not run as root.
inline const QString kBackendUser = QStringLiteral("lp");

struct DaemonSettings
{
    // Where the daemon listens: a socket file, or an abstract name. Empty: a socket file in a fresh
    // private folder under the temporary folder, for the daemon's life.
    QString linkName;
    QList<uint32_t> callerUids;  // users whose programs may hand over jobs; everybody else is denied
    QString jobRoot;     // where the job folders are made
    QString userName;    // the daemon's own user: jobs of other users are refused
    QString faxProgram;  // the program started with the job list's path

    // The socket file of this process in the user's runtime folder when that folder is the user's
    // alone (else empty); root, the backend user and the process owner as callers; the owner's name,
    // the user's runtime (or temporary) folder, and "pelquin-sendora" beside the running program.
    static DaemonSettings defaults(const QString& backendUser = kBackendUser);
};

class ServerDaemon : public QObject
{
    Q_OBJECT
public:
    ServerDaemon(DaemonSettings settings, FaxProgramLauncher& launcher, QObject* parent = nullptr);
    ~ServerDaemon() override;

    // Listens on the settings' link name, for the settings' callers only. A socket file of the same
    // name that a process of the same id left behind is replaced.
    bool startServer(QString* error = nullptr);
    // Where it listens; empty before it does.
    QString linkName() const;

    // The remote operation: accepted once the job's pages and list are written and the fax program
    // was started with the list. Refused for another user's job, pages or a list that cannot be
    // written, or a fax program that does not start; the document is refused when it is no PDF or a
    // page of it cannot be rendered.
    FaxJobAnswer takeJob(const FaxJobRequest& request);
    // Whether takeJob accepts the job.
    bool openFaxDialog(const FaxJobRequest& request) { return takeJob(request).result == FaxJobAnswer::Result::Accepted; }

private:
    QByteArray answer(const QByteArray& request);

    DaemonSettings m_settings;
    FaxProgramLauncher& m_launcher;
    std::unique_ptr<PrivateFolder> m_linkFolder;
    std::unique_ptr<LinkServer> m_link;
};

// The folder named by XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may enter;
// empty otherwise.
QString privateRuntimeFolder();

}  // namespace sendora
