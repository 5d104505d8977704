#pragma once
// Where the fax program opens its send-fax dialog. The program's own dialog (SendFaxDialog) is the
// default; tests put a dialog of their own in through the application object's factory hook.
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
