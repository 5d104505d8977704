#pragma once
// The list of the server search dialog: one column of server names, 240 points or the list's width.
#include "Client/CustomControls/BaseTableView.h"
#include "Client/ServerBroadcastItem.h"

#include <QList>

class CServerBroadcastList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kNameColumn = QStringLiteral("SERVER_name");
    static constexpr int kNameColumnWidth = 240;

    explicit CServerBroadcastList(QWidget* parent = nullptr);

    // Empties the list and fills it with the entries.
    void showEntries(const QList<CServerBroadcastItem>& entries);

protected:
    void initializeList() override;
};
