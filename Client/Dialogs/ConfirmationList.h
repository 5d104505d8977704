#pragma once
// A one-column list of check boxes, one per preference flag: the settings dialog's confirmation
// questions and editor history options. A click anywhere on a row's box or text toggles it.
#include "Client/CustomControls/BaseTableView.h"

#include <QMetaType>
#include <QString>

#include <memory>

class CConfirmationListItem
{
public:
    CConfirmationListItem() = default;
    // The preference key the row stands for, its text, and whether it is checked.
    void initializeWithName(const QString& settingName, const QString& description, bool value);

    bool checked() const { return mChecked; }
    void setChecked(bool checked) { mChecked = checked; }
    const QString& description() const { return mDescription; }
    const QString& settingName() const { return mStrSaveName; }

private:
    bool mChecked = false;
    QString mDescription;
    QString mStrSaveName;
};

using ConfirmationListItemPtr = std::shared_ptr<CConfirmationListItem>;
Q_DECLARE_METATYPE(ConfirmationListItemPtr)

class CConfirmationList : public CBaseTableView
{
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 450;

    explicit CConfirmationList(QWidget* parent = nullptr);

    // The rows in list order.
    QList<ConfirmationListItemPtr> rows() const;

protected:
    void initializeList() override;
};
