/*
 * Makes job rows differ from folder rows in two places: the filling is told jobRow, and the record
 * is read by position from the account's job table, blocking, into a cleared record.
 */
#include "Client/ClientContentViews/MessageGridItemJob.h"

#include "Client/Account.h"
#include "Client/AccountRecords.h"

RowFillContext CMessageGridItemJob::fillContext(RowFillContext settings) const
{
    RowFillContext context = CMessageGridItem::fillContext(settings);
    context.jobRow = true;
    return context;
}

bool CMessageGridItemJob::loadSendRec(TSendRec* record) const
{
    if (!record)
        return false;
    record->clear();
    const auto& d = descriptor();
    // Without a descriptor the current account is asked; without an account the load fails and the
    // record stays cleared.
    CAccount* s = d ? d->session() : GetCurrentAccount();
    return s && s->records().getJobRec(int32_t(getPosition()), record->bytes(), uint32_t(TSendRec::kSize));
}
