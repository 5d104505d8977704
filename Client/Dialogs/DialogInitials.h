#pragma once
// Edits only the user's initials: the message editor opens it when it is to insert the initials and
// none are set, and reads them again after OK.
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/UserInitials.h"

class CAccount;
class QLineEdit;

class CDialogInitials : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDialogInitials(CAccount& account);

    bool onButtonOk() override;
    void openTextModules();

    QLineEdit* initialsField() const { return mInititials; }
    QAbstractButton* textModuleButton() const { return mTemplDialog; }

private:
    static CDialogBaseView* loadInitialsLayout();
    void showInitials();
    void moduleSubjectFound(const QString& subject);

    CAccount& m_account;
    QLineEdit* mInititials = nullptr;
    QAbstractButton* mTemplDialog = nullptr;
    UserInitials m_initials;
    QString m_loadedPath;  // the module path the dialog opened with
};
