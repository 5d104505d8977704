#pragma once
// The country dialling code dialog: the server's countries and their international dialling codes,
// shown for reference (OK and Cancel; nothing is read back). The fax program's send dialog opens it.
#include "Client/Dialogs/Base/Dialog.h"

class CAccount;
class CCountryList;

class CDialogCountries : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogCountry");

    // Reads the country table of the session's server (a server without it gives an empty list).
    explicit CDialogCountries(CAccount& account);

    CCountryList* codeList() const { return mCodeList; }

private:
    static CDialogBaseView* loadCountryLayout();

    CCountryList* mCodeList = nullptr;
};

// Runs the dialog modally for the session.
int runCountryDialog(CAccount& account);
