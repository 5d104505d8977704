/*
 * Keeps the process-wide set of pane factories and turns the button tags of the panes' bars into
 * actions.
 */
#include "Client/MainViewPanes.h"

MainViewPaneFactories& MainViewPaneFactories::installed()
{
    static MainViewPaneFactories factories;
    return factories;
}

std::optional<MessageViewAction> MessageViewActionForTag(int tag)
{
    constexpr MessageViewAction kByTag[] = {
        MessageViewAction::Reply,          MessageViewAction::ReplyAll,      MessageViewAction::Forward,
        MessageViewAction::Delete,         MessageViewAction::LiveComments,  MessageViewAction::RemoveUserHold,
        MessageViewAction::Print,          MessageViewAction::Read,          MessageViewAction::CalendarToday,
        MessageViewAction::CalendarToggleShared, MessageViewAction::CalendarStartWizard, MessageViewAction::CalendarPrint,
        MessageViewAction::CalendarDelete, MessageViewAction::Quote,
    };
    // The check keeps the index inside the table: 2001 reads entry 0, Reply, and 2014 entry 13,
    // Quote. The table's order and these bounds must change together.
    if (tag < 2001 || tag > 2014)
        return std::nullopt;
    return kByTag[tag - 2001];
}
