#include "DevServer/OpenFolders.h"
#include "DevServer/ArchiveRights.h"

#include <QFile>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

DevTreeWatch::DevTreeWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DevTreeWatch::~DevTreeWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DevTreeWatch::watch(const QByteArray& folder, const QByteArray& root)
{
    if (m_fd < 0 || !folder.startsWith(root))
        return false;
    // The folder going itself or its grants written, and an entry leaving or replaced in any folder
    // above it; added to what a folder is watched for already (it may lie above another kept folder,
    // or be kept itself).
    if (::inotify_add_watch(m_fd, folder.constData(), IN_MOVE_SELF | IN_DELETE_SELF | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD) < 0)
        return false;
    QByteArray up = folder;
    while (up.size() > root.size()) {
        const qsizetype slash = up.lastIndexOf('/');
        if (slash < 0 || slash < root.size())
            break;
        up.truncate(slash);
        if (::inotify_add_watch(m_fd, up.constData(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR | IN_MASK_ADD) < 0)
            return false;
    }
    return true;
}

void DevTreeWatch::drain()
{
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (at + ssize_t(sizeof(inotify_event) + event->len) > got) {
                any = true;
                break;
            }
            // A file written or put in place leaves the kept folders as they were, but for their grants.
            const bool fileWritten = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && !(event->mask & IN_ISDIR) && event->len &&
                                     QFile::decodeName(event->name) != DevArchiveRights::kFileName;
            any = any || !fileWritten;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (any)
        m_generation.fetch_add(1, std::memory_order_acq_rel);
}

DevOpenFolders::~DevOpenFolders()
{
    forgetAll();
}

void DevOpenFolders::forgetAll()
{
    for (const Open& o : m_files)
        if (o.fd >= 0)
            ::close(o.fd);
    m_files.clear();
    m_entries.clear();
    m_next = m_nextFile = 0;
}

const DevOpenFolders::Folder* DevOpenFolders::find(const QByteArray& path, const QString& cwd, uint64_t generation)
{
    if (generation != m_generation) {
        forgetAll();
        m_generation = generation;
        return nullptr;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (e.path != path || e.cwd != cwd)
            continue;
        // Changed outside the requests (a test's own files): the folder must still be that directory.
        if (e.watched) {
            if (m_watch->generation() == e.watchGeneration)
                return &e.folder;
            forgetAll();
            return nullptr;
        }
        struct stat st;
        if (::stat(e.encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && uint64_t(st.st_dev) == e.device && uint64_t(st.st_ino) == e.inode)
            return &e.folder;
        forgetAll();
        return nullptr;
    }
    return nullptr;
}

const DevOpenFolders::Folder* DevOpenFolders::remember(const QByteArray& path, const QString& cwd, uint64_t generation, Folder folder)
{
    if (generation != m_generation) {
        forgetAll();
        m_generation = generation;
    }
    struct stat st;
    QByteArray encoded = QFile::encodeName(folder.local);
    // Watched before it is checked, so that whatever happens to it after the check is reported.
    const uint64_t watchGeneration = m_watch ? m_watch->generation() : 0;
    const bool watched = m_watch && m_watch->watch(encoded, m_root);
    if (::stat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    Entry e{path, cwd, std::move(folder), std::move(encoded), uint64_t(st.st_dev), uint64_t(st.st_ino), watched, watchGeneration};
    if (m_entries.size() < kEntries) {
        m_entries.push_back(std::move(e));
        return &m_entries.back().folder;
    }
    const size_t at = m_next;
    m_entries[at] = std::move(e);
    m_next = (m_next + 1) % kEntries;
    return &m_entries[at].folder;
}

int DevOpenFolders::open(const QString& local, int type, const QString& fileName)
{
    // A missing file is not kept: a write may make it any time.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    Open o{local, type, fd};
    if (m_files.size() < kEntries) {
        m_files.push_back(std::move(o));
    } else {
        ::close(m_files[m_nextFile].fd);
        m_files[m_nextFile] = std::move(o);
        m_nextFile = (m_nextFile + 1) % kEntries;
    }
    return fd;
}
