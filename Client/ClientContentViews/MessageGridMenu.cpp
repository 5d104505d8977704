/*
 * Builds the context menu of a selection as a list of entries and decides what a double click
 * does. The kind of the selected row settles which text entries appear, while the viewed and
 * hidden states are looked up over the whole selection. A job list leaves early with its own short
 * table. Both functions read the rows' data without changing it, and the caller carries out the
 * action.
 */
#include "Client/ClientContentViews/MessageGridMenu.h"

#include <algorithm>

std::vector<MessageGridMenuEntry> MessageGridMenuEntries(const CMessageGridItem& selected,
                                                         const std::vector<std::shared_ptr<CMessageGridItem>>& selection,
                                                         bool jobList, bool removeUserHoldOffered)
{
    using A = MessageGridAction;
    const bool text = selected.isEMail() || selected.isSMS() || selected.isDIrov();
    std::vector<MessageGridMenuEntry> entries;
    if (jobList) {
        // The separator follows Open when no Edit entry comes after it, so that the group is
        // closed either way; below, Delete has one just when the release entry follows.
        entries.push_back({33087, "IDM_EXTRAS_SHOW", 43, A::Open, true, !text});
        if (text)
            entries.push_back({33088, "IDM_EXTRAS_EDIT", 189, A::Edit, true, true});
        entries.push_back({33125, "IDM_EXTRASJOB_DELETE", 19, A::Delete, true, removeUserHoldOffered});
        if (removeUserHoldOffered)
            entries.push_back({33126, "IDM_EXTRASJOB_REMOVEUSERHOLD", 50, A::RemoveUserHold, true, false});
        return entries;
    }
    // Null rows are skipped, and an empty selection answers false to each question, which leaves
    // out the read, unread, hide and show-again entries.
    const auto any = [&](auto test) {
        return std::any_of(selection.begin(), selection.end(), [&](const auto& row) { return row && test(*row); });
    };
    entries.push_back({33087, "IDM_EXTRAS_SHOW", 43, A::Open, false, false});
    if (text) {
        entries.push_back({33088, "IDM_EXTRAS_EDIT", 189, A::Edit, false, true});
        entries.push_back({33092, "IDM_EXTRAS_REPLY", 55, A::Reply, false, false});
        entries.push_back({33093, "IDM_EXTRAS_REPLYALL", 56, A::ReplyAll, false, false});
    }
    entries.push_back({33094, "IDM_EXTRAS_FORWARD", 54, A::Forward, false, true});
    // Each state is asked for separately: a selection of one viewed and one unviewed row offers
    // both entries, and the same goes for hidden rows below.
    if (any([](const CMessageGridItem& r) { return r.isViewed(); }))
        entries.push_back({33095, "IDM_EXTRAS_UNREAD", 48, A::MarkAsUnread, true, false});
    if (any([](const CMessageGridItem& r) { return !r.isViewed(); }))
        entries.push_back({33096, "IDM_EXTRAS_READ", 49, A::MarkAsRead, true, false});
    if (any([](const CMessageGridItem& r) { return r.isHidden(); }))
        entries.push_back({33098, "IDM_EXTRAS_SHOWAGAIN", -1, A::Unhide, true, false});
    if (any([](const CMessageGridItem& r) { return !r.isHidden(); }))
        entries.push_back({33097, "IDM_EXTRAS_HIDE", 136, A::Hide, true, false});
    entries.push_back({33099, "IDM_EXTRAS_DELETE", 19, A::Delete, true, false});
    return entries;
}

std::optional<MessageGridAction> DoubleClickAction(const CMessageGridItem& row, const TSendRec& record)
{
    // Messages that were received, wait for a second scan or are faxes open for reading; other
    // e-mails, SMS and DIrov rows open for editing.
    if (row.isEMail() || row.isSMS() || row.isDIrov() || row.isFax()) {
        if (IsReceived(record) || record.SpamStatus().f2ndscannecessary() || row.isFax())
            return MessageGridAction::Open;
        return MessageGridAction::Edit;
    }
    if (row.isAddress())
        return MessageGridAction::AddressOpen;
    // A voice message opens in its window, as the list's Open does.
    if (row.isTask() || row.isSound())
        return MessageGridAction::Open;
    // Rows of the remaining kinds have no double-click action here, and the caller gets nothing to
    // do.
    return std::nullopt;
}
