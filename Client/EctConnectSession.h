#pragma once
// The call routine's view of the running client: the calling number the application keeps, the
// account's own number on the server, the two call dialogs and the session's API account.
#include "QVAPI/items/CallConnection.h"

#include <QPointer>

class CAccount;
class CApplicationDelegate;

class CEctConnectSession : public IEctConnectSession
{
public:
    // Without an application no calling number is kept.
    CEctConnectSession(CAccount& account, CApplicationDelegate* application);

    QString ectFrom() const override;
    void setEctFrom(const QString& number) override;
    QString userECTFrom() override;
    int queryEctFrom(QString& number) override;
    int dialing(const QString& calledNumber) override;
    std::shared_ptr<CApiAccount> apiAccount() override;

private:
    CAccount& m_Account;
    QPointer<CApplicationDelegate> m_Application;
};
