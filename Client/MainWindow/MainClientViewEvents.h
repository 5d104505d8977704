#pragma once
// The main view's reactions to server events, application and editor messages, and its timers: the
// shown folder kept current, the connection's loss and return, unread counts, the job list's refresh.
#include "Client/MainWindow/MainClientViewPart.h"

#include <QString>
#include <QVariant>

#include <memory>

class CApiNotificationEvent;
class CRestartConnectionController;

// What the versions the server reports after a reconnect allow: the client's internal version must reach
// the version the server requires (when it requires one), and a server that reports a version must
// be new enough for this client.
enum class ReconnectCheck { Ok, ClientTooOld, ServerTooOld };
ReconnectCheck CheckReconnectVersions(uint32_t clientVIntern, int32_t requiredClient, uint32_t serverVIntern);

class CMainClientViewEvents : public CMainClientViewPart
{
public:
    explicit CMainClientViewEvents(CMainClientView& view);
    ~CMainClientViewEvents() override;

    void apiNotification();
    void dispatchNotification(const CApiNotificationEvent& event);
    void internalNotification(int message, QObject* parameter, const QVariant& value);
    void onEditorNotify(int message, const QVariant& parameter);
    void onTimer(quint32 number);
    // A folder's unread count for the navigator, the favourites bar and (the in-box) the badge.
    void setUnreadCount(const QString& path, int32_t unread);
    void updateUserIn(int32_t count, uint32_t type);
    void updateOtlArchive(const QString& path, int32_t count);
    // Arms the question about a newer client when an update may run now.
    void queryUpdate();
    // Ends the program with the status (the application's own end).
    void closeClient(int status);
    CRestartConnectionController* restartController() const { return m_restart.get(); }
    int32_t userInUnread() const { return m_userInUnread; }

private:
    void connectionBack();
    Command settingsChanged();
    Command reconnected();
    Command jobListTick();

    uint32_t m_lLastJobWrite = 0xFFFFFFFF;
    std::unique_ptr<CRestartConnectionController> m_restart;
    int32_t m_userInUnread = 0;
};
