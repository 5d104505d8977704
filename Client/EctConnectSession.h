#pragma once
// A call from the running client: the call routine's view of the application (the calling number it
// keeps, the two call dialogs), and the routine itself, which asks the server on a session worker.
#include "QVAPI/items/CallConnection.h"

#include <QPointer>

#include <functional>
#include <optional>

class CAccount;
class CApplicationDelegate;

class CEctConnectSession : public IEctConnectSession
{
public:
    // Without an application no calling number is kept.
    explicit CEctConnectSession(CApplicationDelegate* application);

    QString ectFrom() const override;
    void setEctFrom(const QString& number) override;
    int queryEctFrom(QString& number) override;
    int dialing(const QString& calledNumber) override;

private:
    QPointer<CApplicationDelegate> m_Application;
};

// Places a call to the number: the account's own number is read on a worker, the dialogs ask for
// what is missing on the GUI thread, and the job is sent on the worker. `done` gets the send's
// result, or nothing when a dialog was cancelled or the session logged off or on meanwhile.
void DoEctConnect(CAccount& account, CApplicationDelegate* application, const QString& calledNumber,
                  std::function<void(std::optional<int32_t>)> done = {});
