#pragma once
// Edits the salutation, first name, middle initial and last name of an address entry. OK without a
// change ends as Cancel does (2); with one the names go into the entry and the dialog ends with 1.
#include "Client/Dialogs/Base/Dialog.h"

#include <memory>

class CApiAddressItem;
class QLineEdit;

class CDialogFullName : public CDialogBase
{
    Q_OBJECT
public:
    // The entry (may be null: OK then ends with 1 and changes nothing).
    explicit CDialogFullName(std::shared_ptr<CApiAddressItem> item);

    bool onDisplay() override;
    bool onButtonOk() override;

    QLineEdit* salutationEdit() const { return mSalutationEdit; }
    QLineEdit* firstNameEdit() const { return mFirstNameEdit; }
    QLineEdit* middleNameEdit() const { return mMiddleNameEdit; }
    QLineEdit* lastNameEdit() const { return mLastNameEdit; }

private:
    static CDialogBaseView* loadFullNameLayout();

    QLineEdit* mSalutationEdit = nullptr;
    QLineEdit* mFirstNameEdit = nullptr;
    QLineEdit* mMiddleNameEdit = nullptr;
    QLineEdit* mLastNameEdit = nullptr;
    QString mStrSalutation;
    QString mStrFirstName;
    QString mStrMiddleName;
    QString mStrLastName;
    std::shared_ptr<CApiAddressItem> mAddressItem;
};
