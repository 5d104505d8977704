// The uninstall script, run as the current user on temporary install trees.
#include "support/InstallTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kScript = QStringLiteral("uninstallQorvel.sh");

// The tree is built by makeTree and the script must end with 0 before anything else is looked at,
// so the file checks below speak only of a completed run.
TEST(UninstallScript, RemovesOurProgramsAndResourcesAndNothingElse)
{
    QTemporaryDir dir;
    const QString prefix = dir.path();
    ASSERT_TRUE(InstallTree::makeTree(prefix));
    const InstallTree::Run run = InstallTree::runScript(kScript, {prefix});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    for (const char* gone : {"/bin/qorvel-client", "/bin/qorvel-update", "/bin/pelquin-sendora", "/bin/sendoraSpooler",
                             "/share/qorvel"})
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1String(gone))) << gone;
    // The menu entries, the backend and the daemon's start with the session go too.
    for (const char* gone : InstallTree::kInstalledFiles)
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1String(gone))) << gone;
    // exists follows a link, so with the target deleted it would answer false even if the link
    // itself were still in place. isSymLink looks at the link.
    EXPECT_FALSE(QFileInfo(prefix + QLatin1String(InstallTree::kSpoolerUnitLink)).isSymLink());
    // These stand in folders the script deletes from, so a script that removed a whole bin or
    // backend folder would fail here.
    for (const char* kept : {"/bin/someone-elses-tool", "/share/someone-else/data", "/share/applications/someone-else.desktop",
                             "/lib/cups/backend/someone-elses-backend", "/lib/systemd/user/someone-else.service",
                             "/etc/xdg/autostart/someone-else.desktop"})
        EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1String(kept))) << kept;
}

TEST(UninstallScript, RefusesWhatIsNoInstallTreeOfOurs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(InstallTree::makeTree(dir.filePath(QStringLiteral("tree"))));
    // A tree of programs that has no resources of ours.
    ASSERT_TRUE(InstallTree::write(dir.filePath(QStringLiteral("foreign/bin/qorvel-client")), "x", true));
    // The last row passes the valid tree twice, so only the number of arguments can be the ground
    // for refusing it.
    const struct
    {
        const char* name;
        QStringList arguments;
    } rows[] = {
        {"no argument", {}},
        {"relative path", {QStringLiteral("tree")}},
        {"no resources of ours", {dir.filePath(QStringLiteral("foreign"))}},
        {"missing folder", {dir.filePath(QStringLiteral("missing"))}},
        {"two arguments", {dir.filePath(QStringLiteral("tree")), dir.filePath(QStringLiteral("tree"))}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(InstallTree::runScript(kScript, r.arguments).status, 0);
    }
    // A non-zero status could also come from a script that deleted first and complained
    // afterwards, so both client programs must still be there after the five runs.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("tree/bin/qorvel-client"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("foreign/bin/qorvel-client"))));
}

}  // namespace
