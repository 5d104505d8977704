// `cmake --install` of the build tree into temporary DESTDIRs: the programs, resources, menu entries,
// the print system's backend and the printer daemon's start with the session land where a Linux
// desktop looks for them, name the installed programs, and the uninstall script takes all of it away.
#include "support/InstallTree.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const char* const kPrograms[] = {"qorvel-client", "pelquin-sendora", "sendoraSpooler", "qorvel-uninstaller",
                                 "qorvel-update", "qorvel-devserver"};
const char* const kDesktopValidate = "/usr/bin/desktop-file-validate";

mode_t modeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// The value of a key of a desktop entry or unit file ("Key=value" lines).
QString valueOf(const QString& file, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(InstallTree::read(file))).captured(1);
}

struct Validation
{
    int status = -1;
    QString output;
};

Validation validateDesktopFile(const QString& file)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromLatin1(kDesktopValidate), {file});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// A theme icon: a bare name that the desktop's icon theme holds.
bool themeHasIcon(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('.')))
        return false;
    QDirIterator it(QStringLiteral(QORVEL_ICON_THEME_DIR), {name + QStringLiteral(".svg"), name + QStringLiteral(".png")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

class InstallTreeTest : public ::testing::Test
{
protected:
    void install(const QString& prefix)
    {
        ASSERT_TRUE(m_dir.isValid());
        const InstallTree::Run run = InstallTree::installBuild(m_dir.path(), prefix);
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
    }
    QString root() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

TEST_F(InstallTreeTest, LaysOutProgramsResourcesMenuEntriesBackendAndTheDaemonsStart)
{
    if (!QFileInfo::exists(QString::fromLatin1(kDesktopValidate)))
        FAIL() << kDesktopValidate << " is missing: install Debian's desktop-file-utils (tools/common.sh)";
    install(QStringLiteral("/usr"));
    const QString usr = root() + QStringLiteral("/usr");

    for (const char* program : kPrograms) {
        const QString path = usr + QStringLiteral("/bin/") + QLatin1String(program);
        EXPECT_TRUE(QFileInfo(path).isFile() && QFileInfo(path).isExecutable()) << program;
    }
    // The client's web views and sound output, which the client loads from beside itself.
    for (const char* module : {"qorvel-client-web.so", "qorvel-client-sound.so"})
        EXPECT_TRUE(QFileInfo(usr + QStringLiteral("/bin/") + QLatin1String(module)).isFile()) << module;
    for (const char* resource : {"strings/Resource.strings", "uninstallQorvel.sh", "QorvelUpdateScript.sh", "addFaxPrinter.sh",
                                 "images/SYM-32.png", "Qorvel_New_Fax.wav"})
        EXPECT_TRUE(QFileInfo::exists(usr + QStringLiteral("/share/qorvel/") + QLatin1String(resource))) << resource;

    // The menu entries: accepted by the desktop's validator, naming installed programs and theme icons.
    const struct
    {
        const char* file;
        const char* name;
        const char* program;
    } entries[] = {{"qorvel-client.desktop", "Qorvel Client", "qorvel-client"},
                   {"pelquin-sendora.desktop", "Pelquin Sendora", "pelquin-sendora"}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file);
        const QString file = usr + QStringLiteral("/share/applications/") + QLatin1String(e.file);
        const Validation v = validateDesktopFile(file);
        EXPECT_EQ(v.status, 0) << v.output.toStdString();
        EXPECT_EQ(valueOf(file, QStringLiteral("Name")), QLatin1String(e.name));
        EXPECT_EQ(valueOf(file, QStringLiteral("Exec")), QStringLiteral("/usr/bin/") + QLatin1String(e.program));
        EXPECT_TRUE(themeHasIcon(valueOf(file, QStringLiteral("Icon")))) << valueOf(file, QStringLiteral("Icon")).toStdString();
    }

    // The backend where the print system looks, under its device's scheme, executable by its owner
    // alone: the print system then runs it as root.
    const QString backend = usr + QStringLiteral("/lib/cups/backend/pelquinSendora");
    EXPECT_EQ(modeOf(backend) & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(modeOf(backend)));
    QProcess listing;
    listing.start(backend, {});
    ASSERT_TRUE(listing.waitForFinished(30000));
    EXPECT_EQ(listing.exitCode(), 0);
    EXPECT_TRUE(listing.readAllStandardOutput().startsWith("file pelquinSendora:/ "));

    // The daemon starts with every graphical session: the user unit, enabled for all users, and the
    // autostart entry of sessions without systemd (which the systemd sessions skip); the prefix /usr
    // keeps that one in /etc.
    const QString unit = usr + QStringLiteral("/lib/systemd/user/sendora-spooler.service");
    EXPECT_EQ(valueOf(unit, QStringLiteral("ExecStart")), QStringLiteral("/usr/bin/sendoraSpooler"));
    EXPECT_EQ(valueOf(unit, QStringLiteral("WantedBy")), QStringLiteral("graphical-session.target"));
    const QString wants = usr + QStringLiteral("/lib/systemd/user/graphical-session.target.wants/sendora-spooler.service");
    EXPECT_TRUE(QFileInfo(wants).isSymLink());
    EXPECT_EQ(QFileInfo(wants).canonicalFilePath(), QFileInfo(unit).canonicalFilePath());
    const QString autostart = root() + QStringLiteral("/etc/xdg/autostart/sendora-spooler.desktop");
    const Validation v = validateDesktopFile(autostart);
    EXPECT_EQ(v.status, 0) << v.output.toStdString();
    EXPECT_EQ(valueOf(autostart, QStringLiteral("Exec")), QStringLiteral("/usr/bin/sendoraSpooler"));
    EXPECT_EQ(valueOf(autostart, QStringLiteral("X-systemd-skip")), QStringLiteral("true"));
    EXPECT_TRUE(QFileInfo(usr + QStringLiteral("/bin/sendoraSpooler")).isExecutable());
}

TEST_F(InstallTreeTest, AnotherPrefixKeepsEverythingInsideAndTheUninstallScriptTakesItAllAway)
{
    install(QStringLiteral("/opt/qorvel"));
    const QString tree = root() + QStringLiteral("/opt/qorvel");
    EXPECT_EQ(valueOf(tree + QStringLiteral("/share/applications/qorvel-client.desktop"), QStringLiteral("Exec")),
              QStringLiteral("/opt/qorvel/bin/qorvel-client"));
    EXPECT_EQ(valueOf(tree + QStringLiteral("/etc/xdg/autostart/sendora-spooler.desktop"), QStringLiteral("Exec")),
              QStringLiteral("/opt/qorvel/bin/sendoraSpooler"));
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("opt")});

    // The installed script, on the installed tree: no file of the install is left.
    const QString script = tree + QStringLiteral("/share/qorvel/uninstallQorvel.sh");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/bin/sh"), {script, tree});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().constData();
    QStringList left;
    QDirIterator it(tree, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    QDirIterator links(tree, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (links.hasNext())
        if (QFileInfo(links.next()).isSymLink())
            left << links.filePath();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
