#pragma once
// A row of the job list: waiting and running send jobs. Its record comes from the server's job
// table, and the server's job state becomes its status text.
#include "Client/ClientContentViews/MessageGridItem.h"

class CMessageGridItemJob : public CMessageGridItem
{
public:
    using CMessageGridItem::CMessageGridItem;

    RowFillContext fillContext(RowFillContext settings) const override;
    // The job table's record (blocking).
    bool loadSendRec(TSendRec* record) const override;
    void putSendRec(const TSendRec&) override {}

    int32_t state() const { return data()->m_nState; }
    uint32_t owner() const { return data()->m_Owner; }
};
