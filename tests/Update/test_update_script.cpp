// The update script, run as the current user on temporary install trees with packages made by tar.
#include "support/InstallTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

const QString kScript = QStringLiteral("QorvelUpdateScript.sh");

// A package: a gzip-compressed tar of the staging folder's top-level entries.
bool pack(const QString& staging, const QString& package)
{
    // System is needed for links whose target does not exist, which the listing would otherwise
    // leave out; a link that never got into the package could not be refused.
    const QStringList entries = QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QProcess tar;
    // With -C and the bare entry names, the archive holds paths relative to the install tree:
    // staging/bin/qorvel-client is packed as bin/qorvel-client.
    tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-czf"), package, QStringLiteral("-C"), staging} + entries);
    // False when tar could not be started, ran longer than a minute, crashed or ended with an
    // error, so a broken package stops the test before the script is judged by it.
    return tar.waitForFinished(60000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

// The smallest package the tests expect to be accepted. It leaves out the spooler and the backend
// on purpose, so tests can check that files missing from a package survive, or add a backend
// themselves.
bool stageNewVersion(const QString& staging)
{
    return InstallTree::write(staging + QStringLiteral("/bin/qorvel-client"), "new client", true)
        && InstallTree::write(staging + QStringLiteral("/bin/qorvel-update"), "new updater", true)
        && InstallTree::write(staging + QStringLiteral("/share/qorvel/strings/Resource.strings"), "NEW=new\n");
}

TEST(UpdateScript, InstallsThePackageIntoTheTree)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("tree"));
    const QString staging = dir.filePath(QStringLiteral("staging"));
    const QString package = dir.filePath(QStringLiteral("client-update.pkg"));
    ASSERT_TRUE(InstallTree::makeTree(prefix));
    ASSERT_TRUE(stageNewVersion(staging));
    ASSERT_TRUE(pack(staging, package));

    // The package comes first and the prefix second, both as absolute paths.
    const InstallTree::Run run = InstallTree::runScript(kScript, {package, prefix});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/qorvel-client")), "new client");
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/qorvel-update")), "new updater");
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/share/qorvel/strings/Resource.strings")), "NEW=new\n");
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/qorvel-client")).isExecutable());
    // What the package does not hold stays.
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/sendoraSpooler")), "old spooler");
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/someone-elses-tool")), "keep");
    // No file with .new in its name may be left in bin, hidden ones included; such a leftover
    // would mean a copy that was never moved into place.
    EXPECT_TRUE(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".new")).isEmpty());
    // The menu entries and the daemon's start stay as the install made them.
    for (const char* file : InstallTree::kInstalledFiles)
        EXPECT_EQ(InstallTree::read(prefix + QLatin1String(file)), "old") << file;
}

TEST(UpdateScript, ReplacesTheBackendInThePrintSystemsFolderWithItsMode)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("tree"));
    const QString staging = dir.filePath(QStringLiteral("staging"));
    const QString package = dir.filePath(QStringLiteral("client-update.pkg"));
    const QString backend = QStringLiteral("/lib/cups/backend/pelquinSendora");
    ASSERT_TRUE(InstallTree::makeTree(prefix));
    ASSERT_TRUE(stageNewVersion(staging));
    // Packed as any mode: the print system must go on running it as root.
    ASSERT_TRUE(InstallTree::write(staging + backend, "new backend", true));
    ASSERT_TRUE(pack(staging, package));

    const InstallTree::Run run = InstallTree::runScript(kScript, {package, prefix});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(InstallTree::read(prefix + backend), "new backend");
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(prefix + backend).constData(), &st), 0);
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so the mode must be
    // exactly 0700. CUPS runs a backend as root only when others have no access to it; a mode such
    // as 0755 would make it run as an ordinary user.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The two are the new backend and the foreign one. A third entry, hidden or not, would be a
    // leftover in a folder where CUPS looks for programs to run.
    EXPECT_EQ(QDir(prefix + QStringLiteral("/lib/cups/backend")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/lib/cups/backend/someone-elses-backend")), "keep");
}

TEST(UpdateScript, RefusedPackagesLeaveTheTreeAsItWas)
{
    const struct
    {
        const char* name;
        // Fills the staging folder for one row. Except for the first, each row starts from the
        // accepted package and adds a single entry, so that entry alone can be the reason for the
        // refusal.
        std::function<bool(const QString& staging)> stage;
    } rows[] = {
        {"no client", [](const QString& s) {
             return InstallTree::write(s + QStringLiteral("/share/qorvel/strings/Resource.strings"), "NEW=new\n");
         }},
        {"a link", [](const QString& s) {
             // The first argument is the target and the second the link's own name. tar stores the
             // link as a link, not the contents of the file it points to.
             return stageNewVersion(s) && QFile::link(QStringLiteral("/etc/passwd"), s + QStringLiteral("/bin/passwd"));
         }},
        {"files outside the tree", [](const QString& s) {
             return stageNewVersion(s) && InstallTree::write(s + QStringLiteral("/etc/cron.d/job"), "x");
         }},
        {"other resources", [](const QString& s) {
             return stageNewVersion(s) && InstallTree::write(s + QStringLiteral("/share/other/file"), "x");
         }},
        {"another backend", [](const QString& s) {
             // The folder itself is allowed, as the test above installs pelquinSendora there; it
             // is the other name that must be refused.
             return stageNewVersion(s) && InstallTree::write(s + QStringLiteral("/lib/cups/backend/other"), "x", true);
         }},
        {"other libraries", [](const QString& s) {
             return stageNewVersion(s) && InstallTree::write(s + QStringLiteral("/lib/libx.so"), "x");
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a tree of its own, so damage done by one row cannot affect the next.
        QTemporaryDir dir;
        const QString prefix = dir.filePath(QStringLiteral("tree"));
        const QString staging = dir.filePath(QStringLiteral("staging"));
        const QString package = dir.filePath(QStringLiteral("client-update.pkg"));
        ASSERT_TRUE(InstallTree::makeTree(prefix));
        ASSERT_TRUE(r.stage(staging));
        ASSERT_TRUE(pack(staging, package));
        EXPECT_NE(InstallTree::runScript(kScript, {package, prefix}).status, 0);
        // Program and resources are both compared, because a script that copied some files before
        // it noticed the bad entry would also end with an error.
        EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/qorvel-client")), "old client");
        EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/share/qorvel/strings/Resource.strings")), "OLD=old\n");
    }

    // Not a package at all, a relative path, no install tree.
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("tree"));
    ASSERT_TRUE(InstallTree::makeTree(prefix));
    const QString garbage = dir.filePath(QStringLiteral("garbage.pkg"));
    // The file exists and has an absolute path, so the script can find fault only with its
    // contents.
    ASSERT_TRUE(InstallTree::write(garbage, "not a tar archive"));
    EXPECT_NE(InstallTree::runScript(kScript, {garbage, prefix}).status, 0);
    // Only the bare file name is given here, with the same valid tree as before.
    EXPECT_NE(InstallTree::runScript(kScript, {QStringLiteral("garbage.pkg"), prefix}).status, 0);
    EXPECT_NE(InstallTree::runScript(kScript, {garbage, dir.filePath(QStringLiteral("staging"))}).status, 0);
    EXPECT_EQ(InstallTree::read(prefix + QStringLiteral("/bin/qorvel-client")), "old client");
}

}  // namespace
