#pragma once
// The reminder worker: watches a set of the user's folders (entry 3 of the user's configuration file,
// else the in-box, the out-box and the common folder), tells the rest of the client every change of a
// folder's unread count (internal message 17) and plays a sound when unread items are there and
// something new arrived.
//
// One worker thread per logon owns the folder list: it reads the folders, scans them, carries out the
// queued commands and the server events of its folders, which the main thread pulls from the session's
// event hub and hands on. Server work never runs on the main thread; widgets and sounds are reached
// only through it. The worker is stopped before its session logs off and before the API layer goes.
#include "Client/ReminderArchive.h"
#include "Common/BoundedThread.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CAccount;
class CSoundController;

// A command for the worker thread.
struct CReminderCommand
{
    enum : int32_t {
        Stop = 0,
        Rescan = 1,       // scan every folder again, then look for new items
        UpdateCount = 4,  // send the count of the command's folder when it changed
        SendCount = 5,    // send the count of every watched folder
        ServerEvent = 100,  // a server event of a folder, pulled on the main thread
    };
    CReminderCommand() = default;
    explicit CReminderCommand(int32_t command, QString archive = QString())
        : dwCommand(command), strArchive(std::move(archive))
    {
    }

    int32_t dwCommand = Stop;
    QString strArchive;
    int32_t eventCode = 0;
    int32_t eventUnread = -1;
};

class CReminderObject
{
public:
    // Sounds of the kinds of new items.
    static constexpr const char* kSoundFax = "Qorvel_New_Fax.wav";
    static constexpr const char* kSoundVoice = "Qorvel_New_Voice.wav";
    static constexpr const char* kSoundFailed = "Qorvel_Failed_Sent_Message.wav";
    static constexpr const char* kSoundEMail = "Qorvel_New_eMail.wav";
    // The sound of an announced item's kind.
    static const char* soundForKind(int32_t kind);
    // The kind of an item, from its record.
    static int32_t docTypeOf(const TSendRec& record);

    CReminderObject();
    // Stops the worker.
    ~CReminderObject();
    CReminderObject(const CReminderObject&) = delete;
    CReminderObject& operator=(const CReminderObject&) = delete;

    // Main thread. Stops a previous run, then starts the worker thread on the session, which must stay
    // logged on until stop().
    void start(CAccount& session);
    // Main thread. Ends the worker thread after the command it is carrying out and waits for it; its
    // folders are unregistered from the session's hub by then.
    void stop();
    bool isStarted() const { return m_thread.joinable(); }
    // Main thread. Stops the worker, waiting for it until the deadline. A worker still in a server
    // call then is left to end on its own and deletes itself; the owner lets it go.
    static void stopWithin(std::unique_ptr<CReminderObject> reminder, std::chrono::steady_clock::time_point deadline);
    // How long the program's end, logoff and a change of server wait for the worker.
    static constexpr int kStopMs = 1000;

    // Any thread: queues the command for the worker.
    void sendCommand(CReminderCommand command);
    // Whether "PlaySndOnNMsg" of "Settings" allows the sound (main thread).
    static bool playWave();

    // The worker's key with the session's event hub.
    QObject* keyView() const { return m_view.get(); }

private:
    void run();
    void runCommand(const CReminderCommand& command);
    std::unique_ptr<CReminderCommand> copyNextCommand();
    bool stopRequested();
    void apiNotification();

    // Worker thread only.
    void readArchives();
    void removeArchives();
    void completeScan();
    void showInfo();
    void checkIconAndSound();
    void updateCount(const QString& path);
    void sendCount();
    void handleServerEvent(const CReminderCommand& command);
    CReminderArchive* getItem(const QString& path);
    int32_t getTotalUnreadCount() const;

    CAccount* mAccount = nullptr;
    std::unique_ptr<QObject> m_view;
    std::shared_ptr<CSoundController> m_SoundController;
    CBoundedThread m_thread;

    std::mutex mLockCommands;
    std::condition_variable m_wake;
    std::deque<CReminderCommand> mCommands;
    bool m_stop = false;
    bool m_ended = true;  // no thread takes commands (none started, or it left its loop)

    std::vector<CReminderArchive> mArchives;
    int32_t mLastDocType = 0;
};

// The process's one owner of the running worker.
class CReminderManager
{
public:
    ~CReminderManager();
    // Replaces the running worker with a new one on the current session.
    void setup();
    // Stops and releases the worker.
    void shutdown();
    void updateCount(const QString& path);
    void sendCount();
    CReminderObject* activeReminder() const { return mActiveReminder.get(); }

private:
    std::unique_ptr<CReminderObject> mActiveReminder;
};

// Entry points of the client (main thread).
void ReminderInitialize();
void ReminderSetup();
void ReminderSwitchServer();
void ReminderClose();
void ReminderShutdown();
void ReminderRefresh();
CReminderObject* ReminderGetActiveReminder();
bool ReminderIsRunning();
void ReminderUpdateArchiveCount(const QString& path);
void ReminderSendCount();
