/*
 * Makes a uniquely named folder with mkdtemp, creates files in it that did not exist before, and
 * deletes the whole tree when the object ends unless m_keep was set. Objects come from create
 * alone, so m_path names a folder that was really made. writeFile goes through createFile, which
 * checks the name and opens the descriptor before QFile takes it over.
 */
#include "Platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

QString PrivateFolder::defaultRoot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

std::unique_ptr<PrivateFolder> PrivateFolder::create(const QString& root, const QString& prefix)
{
    if (root.isEmpty() || prefix.contains(u'/'))
        return nullptr;
    QByteArray pattern = QFile::encodeName(QDir(root).filePath(prefix + QStringLiteral("XXXXXX")));
    // A NUL would end the C string early, and mkdtemp would see a shorter path without its
    // trailing X's.
    if (pattern.contains('\0'))
        return nullptr;
    // mkdtemp makes the folder with mode 0700 and fails rather than take an existing name.
    if (!::mkdtemp(pattern.data()))
        return nullptr;
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(QFile::decodeName(pattern)));
}

PrivateFolder::~PrivateFolder()
{
    if (!m_keep)
        QDir(m_path).removeRecursively();
}

QString PrivateFolder::filePath(const QString& name) const
{
    return m_path + u'/' + name;
}

std::unique_ptr<QFile> PrivateFolder::createFile(const QString& name) const
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return nullptr;
    const QByteArray native = QFile::encodeName(filePath(name));
    if (native.contains('\0'))
        return nullptr;
    int fd;
    do
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>(filePath(name));
    // QFile owns the descriptor only once open succeeds; until then it has to be closed here.
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool PrivateFolder::writeFile(const QString& name, const QByteArray& bytes) const
{
    std::unique_ptr<QFile> file = createFile(name);
    if (!file)
        return false;
    // write may only fill QFile's buffer, so flush brings out an error such as a full disk before
    // success is reported.
    const bool ok = file->write(bytes) == bytes.size() && file->flush();
    file->close();
    if (!ok || file->error() != QFileDevice::NoError) {
        QFile::remove(filePath(name));
        return false;
    }
    return true;
}
