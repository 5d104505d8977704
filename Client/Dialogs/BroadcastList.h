#pragma once
// The list of the broadcast dialog: the server's broadcast lists by their descriptions, one column
// 240 points wide, each row with the broadcast-list symbol of the toolbar sheet before it.
#include "Client/CustomControls/BaseTableView.h"
#include "QVAPI/account/ApiBroadcastLists.h"

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<CApiBroadcastList>)

class CBroadcastList : public CBaseTableView
{
    Q_OBJECT
public:
    static inline const QString kColumn = QStringLiteral("BROADCAST:description");
    static constexpr int kColumnWidth = 240;
    static constexpr uint32_t kRowImage = 138;

    explicit CBroadcastList(QWidget* parent = nullptr);

    // The entry of a row; null outside the list.
    std::shared_ptr<CApiBroadcastList> entryAt(int row) const;

protected:
    void initializeList() override;
};
