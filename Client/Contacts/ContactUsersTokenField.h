#pragma once
// The participant field of a chat: a token field whose completion and resolution know only the
// server's users (CContactManagerUsers), read once on a worker when the field is made.
#include "Client/Contacts/ContactManagerUsers.h"
#include "Client/Contacts/ContactTokenField.h"

class CSessionWorker;

class CContactUsersTokenField : public CContactTokenField
{
    Q_OBJECT
public:
    explicit CContactUsersTokenField(CAccount* session, QWidget* parent = nullptr);

    std::shared_ptr<CContactManagerUsers> usersManager() const { return m_users; }
    bool usersLoaded() const { return m_loaded; }
    // Closes an open list; otherwise shows the list of every user (once they are read).
    void showDropDownList();

Q_SIGNALS:
    void usersRead();

private:
    std::shared_ptr<CContactManagerUsers> m_users;
    CSessionWorker* m_worker = nullptr;
    bool m_loaded = false;
};
