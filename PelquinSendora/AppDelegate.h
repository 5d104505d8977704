#pragma once
// The fax program's application object, one per process. It owns the session, reads the print job
// named by the program's arguments, logs on like the client (saved profile, else the connect
// dialog), and then sends the job at once when its printed commands say where it goes, or hands it to
// the send-fax dialog. A direct send that fails opens the dialog with the job, so that nothing
// printed is lost; a job is removed only after it was sent.
#include "Client/Account.h"
#include "Client/LoginFlow.h"
#include "PelquinSendora/PrintJob.h"
#include "PelquinSendora/SendFaxDialogSeam.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class CApiFaxItem;
class ServerEntry;

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // How the start ended.
    enum class Start {
        Sent,         // the job was sent directly: the program ends with status 0
        DialogShown,  // the send dialog is up: the program ends when it closes
        Ended,        // the log-on was cancelled, or no dialog could be shown: the program ends
    };

    // The arguments as the process got them, the program path first.
    explicit AppDelegate(const QStringList& arguments, QObject* parent = nullptr);
    ~AppDelegate() override;

    CAccount* getAccount() const { return m_pAccount.get(); }
    // The send dialog stands where the client has its main view; null until it is made.
    ISendFaxDialog* getMainView() const { return mFaxWindow.get(); }
    // The print job; nothing when the program was started without one or it could not be read.
    const std::optional<PrintJob>& sendDict() const { return mSendDict; }
    // The exit status once the start ended.
    int exitStatus() const { return m_exitStatus; }

    // Tests and other front ends: the dialog to open (the send-fax dialog by default), where the search for
    // servers goes and how long it waits, the port of a profile that names none.
    void setSendFaxDialogFactory(SendFaxDialogFactory factory) { m_dialogFactory = std::move(factory); }
    void setDiscoveryOptions(const CServerBroadcastSearch::Options& options) { m_login.discoveryOptions = options; }
    void setDiscoveryWaitMs(int ms) { m_login.discoveryWaitMs = ms; }
    void setDefaultServerPort(uint16_t port) { m_login.defaultPort = port; }

    // ---- Start and end --------------------------------------------------------------------------------

    // The API layer.
    void applicationWillFinishLaunching();
    // Logs on, then sends the job directly or shows the send dialog.
    Start applicationDidFinishLaunching();
    // Closes the contact manager and the event thread, logs off and releases the API layer.
    void applicationWillTerminate();

    // Logs on: a found server at a first start, the saved profile unless the dialog is forced, else
    // the connect dialog; repeated with the dialog until it succeeds. False when the user cancelled.
    bool initInstance(bool force);
    // Logs on anew through the connect dialog; Cancel leaves the session as it is. On success the send
    // dialog is shown anew.
    void showConnectDialog();

    // Whether the job may be sent without the dialog.
    bool isDirectFax() const;
    // Sends the job as it is: its pages and printed commands. False without a job or when the send
    // failed.
    bool sendFaxItemDirect();
    // Shows the send dialog with the job. False when no dialog could be shown.
    bool initializeGUI();

    // ---- Preferences -------------------------------------------------------------------------------------

    bool isFullEmailNames() const { return m_FullEmailNames; }
    void setFullEmailNames(bool on);
    bool isInputAddressDisplay() const { return m_fAddressDisplay; }
    void setInputAddressDisplay(bool on);
    bool isInputResolveAddress() const { return m_fResolveAddress; }
    void setInputResolveAddress(bool on);
    bool isUseContactManager() const;
    void setUseContactManager(bool on);

private:
    std::unique_ptr<CAccount> m_pAccount;
    CLoginFlow m_login{*m_pAccount};
    std::shared_ptr<CApiFaxItem> mCurrentFax;
    std::unique_ptr<ISendFaxDialog> mFaxWindow;
    std::optional<PrintJob> mSendDict;
    SendFaxDialogFactory m_dialogFactory;
    int m_exitStatus = 0;
    bool m_terminated = false;

    bool m_FullEmailNames = true;
    bool m_fAddressDisplay = true;
    bool m_fResolveAddress = false;
};
