// The session's contact engine and chat receiver.
#include "Client/AccountContacts.h"

#include "QVAPI/items/ApiChat.h"

void AccountContacts::setContactManagerFactory(std::function<std::unique_ptr<IContactManager>()> factory)
{
    std::lock_guard lk(m_contactsMonitor);
    // Takes effect at the next connect; a manager already running stays.
    m_contactManagerFactory = std::move(factory);
}

void AccountContacts::connectContacts()
{
    // m_contactsLife is held throughout, so starts and stops follow one another. m_contactsMonitor
    // guards only the fields and is free while the factory and start run, so readers need not wait
    // for them.
    std::lock_guard life(m_contactsLife);
    std::function<std::unique_ptr<IContactManager>()> factory;
    {
        std::lock_guard lk(m_contactsMonitor);
        if (m_pContactManager || !m_contactManagerFactory)
            return;
        factory = m_contactManagerFactory;
    }
    std::shared_ptr<IContactManager> manager = factory();
    if (!manager)
        return;
    manager->start(m_account);
    std::lock_guard lk(m_contactsMonitor);
    // Set only after start, so that readers never get a manager that has not been started.
    m_pContactManager = std::move(manager);
}

void AccountContacts::disconnectContacts()
{
    std::lock_guard life(m_contactsLife);
    std::shared_ptr<IContactManager> old;
    {
        std::lock_guard lk(m_contactsMonitor);
        // A plain disconnect also cancels a pending resume; this is why suspendContacts sets the
        // flag only after calling here.
        m_contactsSuspended = false;
        old = std::move(m_pContactManager);
        m_pContactManager.reset();
    }
    // Outside the monitor: readers meanwhile find no manager rather than wait for the close.
    if (old)
        old->close();
}

void AccountContacts::suspendContacts()
{
    std::lock_guard life(m_contactsLife);
    {
        std::lock_guard lk(m_contactsMonitor);
        // With no engine running the flag stays unset, so a returning connection does not start
        // one.
        if (!m_pContactManager)
            return;
    }
    disconnectContacts();
    std::lock_guard lk(m_contactsMonitor);
    m_contactsSuspended = true;
}

void AccountContacts::resumeContacts()
{
    std::lock_guard life(m_contactsLife);
    {
        std::lock_guard lk(m_contactsMonitor);
        if (!m_contactsSuspended)
            return;
        // Cleared first, so that one suspension leads to one restart at most.
        m_contactsSuspended = false;
    }
    connectContacts();
}

void AccountContacts::resetContacts()
{
    std::lock_guard life(m_contactsLife);
    disconnectContacts();
    connectContacts();
}

std::shared_ptr<IContactManager> AccountContacts::copyContactManager() const
{
    std::lock_guard lk(m_contactsMonitor);
    // May be null. A caller's copy outlives a disconnect, but the manager may be closed by then.
    return m_pContactManager;
}

void AccountContacts::setChatNotifierFactory(std::function<std::shared_ptr<IChatNotifier>()> factory)
{
    m_chatNotifierFactory = std::move(factory);
}

void AccountContacts::initChatNotification()
{
    // Made once and reused on later calls, even if no session exists yet.
    if (!m_pChatNotifier && m_chatNotifierFactory)
        m_pChatNotifier = m_chatNotifierFactory();
    const auto account = m_account.getApiAccount();
    if (!account || !m_pChatNotifier)
        return;
    // A receiver of chat events gets them through the connection's chat handle.
    if (auto* receiver = dynamic_cast<IApiChatNotification*>(m_pChatNotifier.get()))
        CApiChatManager::registerNotifier(account, receiver);
    else
        account->setChatHandle(m_pChatNotifier);
}

void AccountContacts::reconnectChatNotification()
{
    // Closed first, so that the receiver is registered anew with the current session's account.
    closeChatNotification();
    initChatNotification();
}
