#pragma once
// Where the fax program opens its send-fax dialog. The dialog itself comes with the contacts' recipient
// field; until then a stand-in tells the user that it is not available and leaves the print job where
// it is, so that nothing printed is lost.
#include <QString>

#include <functional>
#include <memory>

class CAccount;
struct PrintJob;

class ISendFaxDialog
{
public:
    virtual ~ISendFaxDialog() = default;
    // Shows the dialog: centred, in front of other programs, the input focus in the number field. False
    // when no dialog could be shown; the print job then stays untouched.
    virtual bool present() = 0;
};

// Makes the dialog for the session and the print job (null when the program was started without one).
using SendFaxDialogFactory = std::function<std::unique_ptr<ISendFaxDialog>(CAccount& account, const PrintJob* job)>;

class SendFaxDialogStandIn : public ISendFaxDialog
{
public:
    explicit SendFaxDialogStandIn(const PrintJob* job);
    // Tells the user (and the log) that the dialog is not available and where the job is kept.
    bool present() override;

private:
    QString m_jobPath;
};
