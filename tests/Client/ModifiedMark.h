#pragma once
// Counts what the composer's header view reports as the user's changes.
#include "Client/Composer/MessageEditDetailView.h"

struct ModifiedMark : IMessageEditDetailActions
{
    int modified = 0;
    void onModified() override { ++modified; }
    void onMessageEditorChangeType() override {}
    void onAttachmentsAdd() override {}
};
