// Which records can carry live comments.
#include "Client/Chat/ChatMail.h"
#include "QVAPI/remote/SendRec.h"

#include <gtest/gtest.h>

namespace {

// A job id is enough by itself, even with option 0x20 set. Without one, the record needs kind 2,
// option 0x01 set and option 0x20 clear, and either of the flag bits 18 and 28 rules it out. Each
// refused row differs from the accepted "e-mail marked" row in one field, so a failure points to
// one condition.
TEST(ChatMail, RecordsThatCarryLiveComments)
{
    const struct
    {
        const char* name;
        uint32_t job;
        uint16_t options;
        unsigned kind;
        uint32_t flags;
        bool expected;
    } cases[] = {
        {"job id", 4711, 0, 1, 0, true},
        {"job id, comments off", 4711, 0x20, 1, 0, true},
        {"e-mail marked", 0, 0x01, 2, 0, true},
        {"e-mail not marked", 0, 0, 2, 0, false},
        {"e-mail, comments off", 0, 0x21, 2, 0, false},
        {"fax marked", 0, 0x01, 1, 0, false},
        {"appointment flag", 0, 0x01, 2, 1u << 28, false},
        {"document type 10", 0, 0x01, 2, 1u << 18, false},
    };
    for (const auto& c : cases) {
        TSendRec r;
        r.setJobID(c.job);
        r.setOptions(c.options);
        r.setKind(c.kind);
        r.setFlags(c.flags);
        EXPECT_EQ(Chat_CheckSendRec(r), c.expected) << c.name;
    }
}

}  // namespace
