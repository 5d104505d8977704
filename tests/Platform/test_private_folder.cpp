// The private job folder: fresh and owner-only, new files only (never through a planted link), gone
// when done unless handed over.
#include "Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses lstat, so for a link it gives the mode of the link itself and not of its target. A missing
// path gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

TEST(PrivateFolder, FreshOwnerOnlyFolderRemovedWithItsFiles)
{
    QTemporaryDir root;
    QString path;
    {
        const auto folder = PrivateFolder::create(root.path(), QStringLiteral("job-42-"));
        // The same root and prefix a second time must give another folder, so the prefix is just
        // the start of the name.
        const auto other = PrivateFolder::create(root.path(), QStringLiteral("job-42-"));
        ASSERT_TRUE(folder && other);
        path = folder->path();
        EXPECT_NE(path, other->path());
        EXPECT_EQ(QFileInfo(path).dir().path(), root.path());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("job-42-")));
        EXPECT_EQ(modeOf(path), mode_t(0700));

        ASSERT_TRUE(folder->writeFile(QStringLiteral("page.pcx"), QByteArray("\x0a\x00\x01", 3)));
        EXPECT_EQ(modeOf(folder->filePath(QStringLiteral("page.pcx"))), mode_t(0600));
        // Declared after the folder, so the file is closed before the folder is removed at the end
        // of the scope.
        QFile back(folder->filePath(QStringLiteral("page.pcx")));
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("\x0a\x00\x01", 3));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    // An empty root shows that the second folder went too, though its path was not kept.
    EXPECT_TRUE(QDir(root.path()).isEmpty());
}

TEST(PrivateFolder, HandedOverFolderStays)
{
    QTemporaryDir root;
    QString path;
    {
        const auto folder = PrivateFolder::create(root.path(), QStringLiteral("job-"));
        ASSERT_TRUE(folder && folder->writeFile(QStringLiteral("1.plist"), "x"));
        path = folder->path();
        // Gives up the removal that would otherwise happen when the folder object goes at the end
        // of this scope.
        folder->handOver();
    }
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/1.plist")));
}

TEST(PrivateFolder, FilesAreOnlyEverMadeNew)
{
    QTemporaryDir root;
    QTemporaryDir elsewhere;
    const auto folder = PrivateFolder::create(root.path(), QStringLiteral("job-"));
    ASSERT_TRUE(folder);

    ASSERT_TRUE(folder->writeFile(QStringLiteral("a"), "first"));
    EXPECT_FALSE(folder->writeFile(QStringLiteral("a"), "second"));
    QFile a(folder->filePath(QStringLiteral("a")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), QByteArray("first"));

    // A link planted under a file's name: its target is neither made nor changed.
    const QString target = elsewhere.filePath(QStringLiteral("victim"));
    // The link dangles, as its target does not exist yet: an open that follows links would create
    // the file in the other folder.
    ASSERT_TRUE(QFile::link(target, folder->filePath(QStringLiteral("b"))));
    EXPECT_FALSE(folder->createFile(QStringLiteral("b")));
    EXPECT_FALSE(QFileInfo::exists(target));

    // A name must be one plain path component. "../escape" would land in the root, beside the job
    // folder, which is where the check after the loop looks.
    for (const char* name : {"", ".", "..", "../escape", "sub/file"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(folder->createFile(QString::fromLatin1(name)));
    }
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escape"))));
}

TEST(PrivateFolder, NothingWithoutAUsableRoot)
{
    QTemporaryDir root;
    // A missing root is not created on the way; the caller gets an empty result instead.
    EXPECT_FALSE(PrivateFolder::create(root.filePath(QStringLiteral("missing")), QStringLiteral("job-")));
    EXPECT_FALSE(PrivateFolder::create(QString(), QStringLiteral("job-")));
    // The root is usable here, but the prefix holds a separator and would lead out of it.
    EXPECT_FALSE(PrivateFolder::create(root.path(), QStringLiteral("../job-")));
}
