#pragma once
// A test's own string tables: the lookup reads them from a temporary folder for the test's
// lifetime, then goes back to the program's resources.
#include "Platform/ResourceTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

class StringTableFixture : public ::testing::Test
{
protected:
    // Table name -> contents in the table file format ("KEY=text" lines).
    void useTables(const std::map<QString, QByteArray>& tables)
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("strings")));
        for (const auto& [name, text] : tables) {
            QFile f(m_dir.path() + QStringLiteral("/strings/") + name + QStringLiteral(".strings"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        m_saved = ResourceTable::resourceDir();
        ResourceTable::setResourceDir(m_dir.path());
    }

    void TearDown() override
    {
        if (!m_saved.isEmpty())
            ResourceTable::setResourceDir(m_saved);
    }

private:
    QTemporaryDir m_dir;
    QString m_saved;
};
