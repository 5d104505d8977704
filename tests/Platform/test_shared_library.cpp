/*
 * Fills tables of C function pointers from shared libraries and checks that a table comes back
 * complete or with its pointers null.
 */
#include "Platform/SharedLibrary.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

struct CLibrary
{
    QORVEL_TABLE_ENTRY(strlen)
    QORVEL_TABLE_ENTRY(atoi)
    bool loaded = false;
};

}  // namespace

TEST(SharedLibrary, ATableIsFilledWholeOrNotAtAll)
{
    // The leading "true" is there because each macro continues the expression with a condition of
    // its own.
    const auto whole = SharedLibrary::loadTable<CLibrary>("libc.so.6", [](SharedLibrary& library, CLibrary& table) {
        return true QORVEL_RESOLVE_INTO(strlen) QORVEL_RESOLVE_INTO(atoi);
    });
    ASSERT_TRUE(whole.loaded);
    EXPECT_EQ(whole.strlen("four"), 4u);
    EXPECT_EQ(whole.atoi("-3"), -3);

    const auto noLibrary = SharedLibrary::loadTable<CLibrary>("libqorvel-none.so.1", [](SharedLibrary& library, CLibrary& table) {
        return true QORVEL_RESOLVE_INTO(strlen);
    });
    EXPECT_FALSE(noLibrary.loaded);
    EXPECT_EQ(noLibrary.strlen, nullptr);

    // One function missing: none of the found ones is handed out either.
    const auto partly = SharedLibrary::loadTable<CLibrary>("libc.so.6", [](SharedLibrary& library, CLibrary& table) {
        // strlen is found before the second name fails, so its null pointer below shows that the
        // half-filled table was thrown away.
        return library.resolve(table.strlen, "strlen") && library.resolve(table.atoi, "qorvel_no_such_function");
    });
    EXPECT_FALSE(partly.loaded);
    EXPECT_EQ(partly.strlen, nullptr);
    EXPECT_EQ(partly.atoi, nullptr);

    SharedLibrary missing("libqorvel-none.so.1");
    EXPECT_FALSE(missing.isOpen());
    // The message names the library, so a log tells which one could not be opened.
    EXPECT_TRUE(missing.error().contains("libqorvel-none.so.1")) << missing.error().constData();
}
