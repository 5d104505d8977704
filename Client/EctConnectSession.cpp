#include "Client/EctConnectSession.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Dialogs/DialogDialing.h"
#include "Client/Dialogs/DialogQueryEctFrom.h"

CEctConnectSession::CEctConnectSession(CAccount& account, CApplicationDelegate* application)
    : m_Account(account), m_Application(application)
{
}

QString CEctConnectSession::ectFrom() const
{
    return m_Application ? m_Application->ectFrom() : QString();
}

void CEctConnectSession::setEctFrom(const QString& number)
{
    if (m_Application)
        m_Application->setEctFrom(number);
}

QString CEctConnectSession::userECTFrom()
{
    QString number;
    m_Account.getUserECTFrom(number);
    return number;
}

int CEctConnectSession::queryEctFrom(QString& number)
{
    CDialogQueryEctFrom dialog;
    const int result = dialog.runModal();
    number = dialog.ectFromNumber();
    return result;
}

int CEctConnectSession::dialing(const QString& calledNumber)
{
    CDialogDialing dialog;
    dialog.setEctToNumber(calledNumber);
    return dialog.runModal();
}

std::shared_ptr<CApiAccount> CEctConnectSession::apiAccount()
{
    return m_Account.getApiAccount();
}
