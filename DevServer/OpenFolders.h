#pragma once
// What a session has open: the folders its requests named, found once, with their owners and their
// record files kept open, so that reading a folder record by record walks no path per record.
// An entry holds while the server's layout generation stays (every request that may change the tree
// moves it) and its folder is still the same directory.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// Folders taken away behind the server's back (renamed or removed, or an ancestor of theirs), as
// the kernel reports them to one watch shared by the sessions: a session knows its folders are still
// there without asking the file system on every request. Whichever session waits for a request
// drains the reports (its wait includes `fd()`); the generation then moves.
class DevTreeWatch
{
public:
    DevTreeWatch();
    ~DevTreeWatch();
    DevTreeWatch(const DevTreeWatch&) = delete;
    DevTreeWatch& operator=(const DevTreeWatch&) = delete;

    // -1 when the system gave no watch: the sessions then check their folders on every use.
    int fd() const { return m_fd; }
    // Watches the folder and its ancestors up to the root (file system paths); false when that is
    // not possible.
    bool watch(const QByteArray& folder, const QByteArray& root);
    // Reads what was reported; the generation moves when anything was.
    void drain();
    uint64_t generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    int m_fd = -1;
    std::atomic<uint64_t> m_generation{0};
};

class DevOpenFolders
{
public:
    DevOpenFolders() = default;
    // The server's watch and its root; without, every use of a folder checks it.
    void setWatch(DevTreeWatch* watch, QByteArray root)
    {
        m_watch = watch;
        m_root = std::move(root);
    }
    ~DevOpenFolders();
    DevOpenFolders(const DevOpenFolders&) = delete;
    DevOpenFolders& operator=(const DevOpenFolders&) = delete;

    struct Folder
    {
        QString local;
        std::optional<int32_t> owner;  // of a personal folder
        // The session user's rights in another user's folder, as the grants said when it was found;
        // a grant written since moves the tree's watch.
        std::optional<uint32_t> rights;
    };
    // The folder a request's path (with the working folder it was taken below) named before.
    const Folder* find(const QByteArray& path, const QString& cwd, uint64_t generation);
    // Keeps the folder found for the path; the kept entry, or null when the folder is no directory.
    const Folder* remember(const QByteArray& path, const QString& cwd, uint64_t generation, Folder folder);
    // An open descriptor of the folder's record file of the type, opened once (its name is asked for
    // then); -1 when there is none.
    template <class FileName>
    int recordFile(const QString& local, int type, FileName fileName)
    {
        for (const Open& o : m_files)
            if (o.type == type && o.local == local)
                return o.fd;
        return open(local, type, fileName());
    }

private:
    struct Entry
    {
        QByteArray path;
        QString cwd;
        Folder folder;
        QByteArray encoded;  // the folder's local path as the system takes it
        uint64_t device = 0;
        uint64_t inode = 0;
        bool watched = false;  // the watch reports its going while its generation stays
        uint64_t watchGeneration = 0;
    };
    struct Open
    {
        QString local;
        int type = 0;
        int fd = -1;
    };
    void forgetAll();
    int open(const QString& local, int type, const QString& fileName);

    DevTreeWatch* m_watch = nullptr;
    QByteArray m_root;
    static constexpr size_t kEntries = 8;
    uint64_t m_generation = 0;
    std::vector<Entry> m_entries;
    std::vector<Open> m_files;
    size_t m_next = 0;
    size_t m_nextFile = 0;
};
