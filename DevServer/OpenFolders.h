#pragma once
// What a session has open: the folders its requests named, found once, with their owners and their
// record files kept open, so that reading a folder record by record walks no path per record.
// An entry holds while the server's layout generation stays (every request that may change the tree
// moves it) and its folder is still the same directory.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class DevOpenFolders
{
public:
    DevOpenFolders() = default;
    ~DevOpenFolders();
    DevOpenFolders(const DevOpenFolders&) = delete;
    DevOpenFolders& operator=(const DevOpenFolders&) = delete;

    struct Folder
    {
        QString local;
        std::optional<int32_t> owner;  // of a personal folder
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
    };
    struct Open
    {
        QString local;
        int type = 0;
        int fd = -1;
    };
    void forgetAll();
    int open(const QString& local, int type, const QString& fileName);

    static constexpr size_t kEntries = 8;
    uint64_t m_generation = 0;
    std::vector<Entry> m_entries;
    std::vector<Open> m_files;
    size_t m_next = 0;
    size_t m_nextFile = 0;
};
