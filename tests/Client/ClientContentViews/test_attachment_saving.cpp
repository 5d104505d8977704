// Where saved attachments go: the chosen path for one, the chosen folder for several, a name
// without a folder in the folder the panel showed, and no attachment name outside the folder.
#include "Client/ClientContentViews/AttachmentSaving.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The members start, chosen and names go into targets(); folder and files must come out, with
// files in the order of names.
struct TargetCase
{
    const char* what;
    QString start;
    QString chosen;
    QStringList names;
    QString folder;
    QStringList files;
};

}  // namespace

TEST(AttachmentSaving, TargetsStayInTheChosenFolder)
{
    const QString home = QDir::homePath();
    // For one attachment the chosen path also supplies the file name. For several its last part is
    // dropped, so "/tmp/out/typed" means the folder "/tmp/out". In attachment names slashes,
    // backslashes and colons turn into underscores and leading dots vanish: "../x" becomes "_x",
    // and ".." becomes "_" instead of an empty name. In the root folder the result is "/a.txt",
    // without a doubled slash.
    const TargetCase cases[] = {
        {"one, bare name", "/data/saved", "report.pdf", {"report.pdf"}, "/data/saved", {"/data/saved/report.pdf"}},
        {"several, bare name", "/data/saved", "typed", {"a.txt", "b.txt"}, "/data/saved",
         {"/data/saved/a.txt", "/data/saved/b.txt"}},
        {"one, bare name, no start folder", "", "report.pdf", {"report.pdf"}, home, {home + "/report.pdf"}},
        {"one, relative folder", "/data/saved", "sub/report.pdf", {"x"}, "/data/saved/sub", {"/data/saved/sub/report.pdf"}},
        {"one, with folder", "/data/saved", "/tmp/out/chosen.bin", {"report.pdf"}, "/tmp/out", {"/tmp/out/chosen.bin"}},
        {"several, with folder", "/data/saved", "/tmp/out/typed", {"a.txt", "b.txt"}, "/tmp/out",
         {"/tmp/out/a.txt", "/tmp/out/b.txt"}},
        {"several, path parts in the names", "/data/saved", "/tmp/out/typed", {"../x", "..\\y", "/etc/passwd", "..", "c:z"},
         "/tmp/out", {"/tmp/out/_x", "/tmp/out/_y", "/tmp/out/_etc_passwd", "/tmp/out/_", "/tmp/out/c_z"}},
        {"several, in the root folder", "/data/saved", "/typed", {"a.txt", "b.txt"}, "/", {"/a.txt", "/b.txt"}},
    };
    for (const TargetCase& c : cases) {
        const AttachmentSaving::Targets got = AttachmentSaving::targets(c.start, c.chosen, c.names);
        EXPECT_EQ(got.folder, c.folder) << c.what;
        EXPECT_EQ(got.files, c.files) << c.what;
    }
}
