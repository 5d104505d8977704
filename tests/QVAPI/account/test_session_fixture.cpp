// The logged-on session every remote-call test starts from.
#include "SessionFixture.h"

TEST(SessionFixture, LogsOnAndRepliesCarryTheUserId)
{
    LoggedOnSession s("bernd");
    s.handle.fullFill(80, 0);
    ASSERT_EQ(s.handle.transmit(), 0u);
    EXPECT_EQ(s.handle.rev().UID(), LoggedOnSession::kBerndId);
}
