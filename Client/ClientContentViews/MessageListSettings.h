#pragma once
// What the message list takes from the program's preferences when it loads a folder.
#include "Client/ClientContentViews/MessageGridItemData.h"

#include <cstdint>

struct MessageListSettings
{
    uint32_t displayFilter = 0x301FB;
    uint32_t maximalDisplayEntries = 0x7FFFFFFF;
    bool allEntries = true;
    bool absoluteDate = false;
    bool fullEmailNames = false;
    uint32_t userOptions = 0;
    int32_t userId = 0;

    // The application delegate's mirrors and the session's user, where they exist.
    static MessageListSettings fromApplication();

    uint32_t limit() const { return allEntries || maximalDisplayEntries == 0 ? 0x7FFFFFFFu : maximalDisplayEntries; }
    RowFillContext fillContext() const
    {
        RowFillContext c;
        c.absoluteDate = absoluteDate;
        c.fullNames = fullEmailNames;
        c.userId = userId;
        return c;
    }
};
