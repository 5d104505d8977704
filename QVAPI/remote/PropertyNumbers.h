#pragma once
// Numbers of the properties in an item's property file, shared by the client and the development
// server that writes fixtures in the same layout.
#include <cstdint>

enum : uint32_t {
    PROP_HTML = 1,
    PROP_HTML_IMAGES = 16,
    PROP_REPLY_TO = 24,
    PROP_TO = 25,
    PROP_CC = 26,
    PROP_BCC = 27,
    PROP_FULLNAME_FROM = 28,
    PROP_SEND_TIME = 33,
    PROP_REPLY_TRACKING = 39,  // sum structures: a flag word, a time, tagged texts
    PROP_RESOURCE_PATH = 46,
    PROP_CHARSET_HTML = 230,
    PROP_CHARSET = 231,
    PROP_SEND_SERVICE = 242,
    PROP_ANSWERED_RECORD = 309,  // the answered message's record, 430 bytes
    PROP_SENSITIVITY = 310,
    PROP_BODY_FORMAT = 3501,
    PROP_INLINE_TEXT = 3502,
    PROP_INLINE_HTML = 3503,
    PROP_OPTIONS_SENDER = 3506,
    PROP_OPTIONS_EXT_FLAGS = 3507,
};
