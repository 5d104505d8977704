// Every resource key the program's code names must have a text in the program's string table.
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Platform/ResourceTable.h"
#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// Keys the code builds at run time, which no scan of the sources can see. Add every key of such a
// family here when code starts to build it (a key made from a number, "IDS_MONTH%d" and the like).
// The message list's job states (485 plus the state digit's code), its recording state and the first
// send error text are entries by number.
const std::vector<const char*> kKeysBuiltAtRunTime = {"533", "534", "535", "536", "537", "538",
                                                      "539", "540", "684", "7001"};

// Names that look like keys but name toolbar tables and their items, not texts.
std::set<QString> toolbarNames()
{
    std::set<QString> names;
    for (const QString& label : ToolbarTableLabels()) {
        names.insert(label);
        const ToolbarEntryInfo* rows = nullptr;
        unsigned long count = 0;
        GetToolbarEntriesForLabel(label, &rows, &count);
        for (unsigned long i = 0; i < count; ++i)
            names.insert(QString::fromLatin1(rows[i].identifier));
    }
    return names;
}

// A whole string literal that is a resource key.
const QRegularExpression kKeyLiteral(QStringLiteral(R"re("((?:IDS|IDC|IDD|IDM|DLG|APP|ID)_[A-Z0-9_]+)")re"));

// Key -> one place that names it.
std::map<QString, QString> keysInSources()
{
    const QString root = qorvelSourceDir();
    const std::set<QString> notKeys = toolbarNames();
    std::map<QString, QString> keys;
    // Test fixtures' made-up keys live under tests/, which is not scanned.
    for (const char* folder : {"QVAPI", "Client", "Common", "Platform", "Uninstaller", "Update", "PelquinSendora"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = kKeyLiteral.globalMatch(text); m.hasNext();)
                if (const QString key = m.next().captured(1); !notKeys.count(key))
                    keys.emplace(key, path.mid(root.size() + 1));
        }
    }
    for (const char* key : kKeysBuiltAtRunTime)
        keys.emplace(QString::fromLatin1(key), QStringLiteral("(built at run time)"));
    return keys;
}

TEST(StringKeys, EveryKeyTheCodeUsesHasAText)
{
    const std::map<QString, QString> keys = keysInSources();
    // Guard against a scan that silently finds nothing (a moved folder, a broken pattern).
    ASSERT_TRUE(keys.count(QStringLiteral("IDS_TODAY"))) << "the scan of the sources found no known key";

    const QString saved = ResourceTable::resourceDir();
    ResourceTable::setResourceDir(qorvelSourceDir() + QStringLiteral("/resources"));
    std::string missing;
    for (const auto& [key, where] : keys)
        if (ResourceTable::lookup(key).isEmpty())
            missing += "\n  " + key.toStdString() + "  (" + where.toStdString() + ")";
    ResourceTable::setResourceDir(saved);
    EXPECT_TRUE(missing.empty()) << "keys without a text in resources/strings/Resource.strings:" << missing;
}

}  // namespace
