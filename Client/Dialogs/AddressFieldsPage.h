#pragma once
// The address editor's all-fields page: the entry's fields and the archive's field definitions, of
// which those changed here are written at the next save.
#include "QVAPI/account/FieldDefs.h"

#include <QObject>

#include <memory>
#include <optional>

struct AddressEditState;
class CAddressAllFields;
class CDialogBase;
class QAbstractButton;
class QComboBox;

class CAddressFieldsPage : public QObject
{
    Q_OBJECT
public:
    CAddressFieldsPage(AddressEditState& state, CDialogBase& dialog);

    // The archive's definitions (read before the page is filled; may be none), shared with a write
    // that may outlast the editor.
    void setDefinitions(std::shared_ptr<FieldDefArchiveArray> defs) { mDefs = std::move(defs); }
    const std::shared_ptr<FieldDefArchiveArray>& definitions() const { return mDefs; }
    // Definitions to write at the next save; none when they did not change.
    const std::optional<FieldDefList>& pendingDefinitions() const { return mPendingDefs; }
    void definitionsWritten() { mPendingDefs.reset(); }
    void load();
    void store();

    CAddressAllFields* allFieldsList() const { return mAllFieldList; }

public Q_SLOTS:
    void onFieldSelection(int view);
    void checkButtons();
    void openNewFieldDialog();
    void openEditFieldDialog();
    void openDeleteField();

private:
    QWidget* window() const;

    AddressEditState& mState;
    CDialogBase& mDialog;
    std::shared_ptr<FieldDefArchiveArray> mDefs;
    std::optional<FieldDefList> mPendingDefs;
    QComboBox* mFieldSelectionPopup = nullptr;
    CAddressAllFields* mAllFieldList = nullptr;
    QAbstractButton* mAddFieldButton = nullptr;
    QAbstractButton* mDeleteFieldButton = nullptr;
    QAbstractButton* mPreferenceFieldButton = nullptr;
};
