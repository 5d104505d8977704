#pragma once
// The context menu of the message list, as a table: which entries a selection offers, which rows each
// entry acts on, and the action it asks of the list's owner.
#include "Client/ClientContentViews/MessageGridItem.h"

#include <memory>
#include <optional>
#include <vector>

enum class MessageGridAction {
    Open,
    Edit,
    Reply,
    ReplyAll,
    Forward,
    MarkAsUnread,
    MarkAsRead,
    Unhide,
    Hide,
    Delete,
    RemoveUserHold,
    AddressOpen,
};

struct MessageGridMenuEntry
{
    int tag;
    const char* key;
    int32_t icon;  // a cell of the toolbar sheet; -1 none
    MessageGridAction action;
    bool allSelected;     // the entry acts on every selected row, not on the selected one alone
    bool separatorAfter;
};

// The entries for a selection (`selected` is the selected row, `selection` every selected row). The
// job list's menu offers to release held jobs only when the owner can do it.
std::vector<MessageGridMenuEntry> MessageGridMenuEntries(const CMessageGridItem& selected,
                                                         const std::vector<std::shared_ptr<CMessageGridItem>>& selection,
                                                         bool jobList, bool removeUserHoldOffered);

// What a double click asks of the owner for a row whose record is known; nothing for other rows.
std::optional<MessageGridAction> DoubleClickAction(const CMessageGridItem& row, const TSendRec& record);
