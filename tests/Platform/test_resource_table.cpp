/*
 * Feeds the resource table one small strings file and checks what lookup makes of escapes, blanks,
 * empty values and missing keys.
 */
#include "Platform/ResourceTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ResourceTable, ReadsKeysWithEscapesAndSkipsComments)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/strings"));
    QFile f(dir.path() + QStringLiteral("/strings/Resource.strings"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# comment\r\nIDS_A=Eins\\nZwei\r\nIDS_B = \xE2\x82\xAC 5\nIDS_EMPTY=\nbroken line\n");
    f.close();
    ResourceTable::setResourceDir(dir.path());
    EXPECT_EQ(ResourceTable::lookup(QStringLiteral("IDS_A")), QStringLiteral("Eins\nZwei"));
    // Blanks before the equals sign are dropped; the one after it belongs to the value.
    EXPECT_EQ(ResourceTable::lookup(QStringLiteral("IDS_B")), QStringLiteral(" \u20AC 5"));
    EXPECT_TRUE(ResourceTable::lookup(QStringLiteral("IDS_EMPTY")).isEmpty());
    EXPECT_TRUE(ResourceTable::lookup(QStringLiteral("IDS_MISSING")).isNull());
    // The folder is shared by the whole process, so it is cleared for later tests.
    ResourceTable::setResourceDir(QString());
}
