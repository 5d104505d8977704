#pragma once
// Asks for the name and type of a field of the address editor's all-fields list: a new field, or
// the name and type of an existing one (the dialog works on a copy of the row).
#include "Client/Dialogs/AddressAllFieldsItem.h"
#include "Client/Dialogs/Base/Dialog.h"

class QComboBox;
class QLineEdit;

class CDialogNewField : public CDialogBase
{
    Q_OBJECT
public:
    CDialogNewField();

    void setFieldItem(const CAddressAllFieldsItem& row) { mFieldItem = row; }
    const CAddressAllFieldsItem& fieldItem() const { return mFieldItem; }
    const QString& strNewFieldText() const { return mStrNewFieldText; }
    void setStrNewFieldText(const QString& text) { mStrNewFieldText = text; }

    QLineEdit* nameEdit() const { return mNameEdit; }
    QComboBox* typeButton() const { return mTypeButton; }

    bool onDisplay() override;
    // An empty name, or one that does not fit a field record, is refused and the dialog stays open.
    bool onButtonOk() override;

private:
    static CDialogBaseView* loadNewFieldLayout();

    QLineEdit* mNameEdit = nullptr;
    QComboBox* mTypeButton = nullptr;
    QString mStrNewFieldText;
    CAddressAllFieldsItem mFieldItem;
};
