#pragma once
// The session's contact engine and chat receiver: made by the factories the application sets,
// started and stopped with the session and its connection.
#include "Client/Account.h"
#include "QVAPI/connection/ApiNotification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The contact engine of a session, as the session starts and stops it.
class IContactManager
{
public:
    virtual ~IContactManager() = default;
    virtual void start(CAccount& session) = 0;
    virtual void close() = 0;
    // An address folder changed (the user saved an entry): the folders are looked at again.
    virtual void foldersChanged() {}
};

// One open chat window, as the program's end asks it.
class IChatController
{
public:
    virtual ~IChatController() = default;
    // Whether the window may close now (a standalone chat saves its conversation first).
    virtual bool checkClose() = 0;
    virtual void closeController() = 0;
};

// The receiver of chat events of a session.
class IChatNotifier : public IApiNotification
{
public:
    // Open chat windows, in the order they were opened.
    virtual std::vector<IChatController*> getChatControllers() const = 0;
};

class AccountContacts
{
public:
    explicit AccountContacts(CAccount& account) : m_account(account) {}

    // Makes the contact engine for connectContacts; none is made without it.
    void setContactManagerFactory(std::function<std::unique_ptr<IContactManager>()> factory);
    void connectContacts();
    void disconnectContacts();
    void resetContacts();
    std::shared_ptr<IContactManager> copyContactManager() const;
    // The connection's loss and return (the hub's dispatch thread): a running contact engine stops,
    // and starts again when the connection is back, unless it was ended in between.
    void suspendContacts();
    void resumeContacts();

    // Makes the chat receiver for initChatNotification; none is made without it.
    void setChatNotifierFactory(std::function<std::shared_ptr<IChatNotifier>()> factory);
    void initChatNotification();
    void closeChatNotification() {}
    void reconnectChatNotification();
    std::shared_ptr<IChatNotifier> getChatNotifier() const { return m_pChatNotifier; }

private:
    CAccount& m_account;
    // Readers take the monitor only to copy the pointer; starting and closing the engine (up to its
    // close limit) hold the life lock, so that a reader never waits for a close.
    std::recursive_mutex m_contactsLife;
    mutable std::recursive_mutex m_contactsMonitor;
    std::function<std::unique_ptr<IContactManager>()> m_contactManagerFactory;
    std::shared_ptr<IContactManager> m_pContactManager;
    bool m_contactsSuspended = false;
    std::function<std::shared_ptr<IChatNotifier>()> m_chatNotifierFactory;
    std::shared_ptr<IChatNotifier> m_pChatNotifier;
};
