#pragma once
// A fresh folder of the user's own for the files of one job: made with mode 0700 under a name no
// other process can have taken before, its files made new (never opened when they exist, never
// through a link) with mode 0600, and removed with everything in it when the object ends, unless
// it was handed over to another owner.
#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

class PrivateFolder
{
public:
    // The user's runtime folder when the session has one, else the temporary folder.
    static QString defaultRoot();

    // A new folder "<root>/<prefix>XXXXXX"; nothing when it cannot be made. The prefix must not
    // hold a slash.
    static std::unique_ptr<PrivateFolder> create(const QString& root, const QString& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;

    // A new file in the folder, open for writing; nothing when the name holds a slash, is taken or
    // the file cannot be made.
    std::unique_ptr<QFile> createFile(const QString& name) const;
    // A new file with these bytes; false when it cannot be made or a write fails (the partial file
    // is removed).
    bool writeFile(const QString& name, const QByteArray& bytes) const;

    // The folder now belongs to someone else and stays when this object ends.
    void handOver() { m_keep = true; }

private:
    explicit PrivateFolder(QString path) : m_path(std::move(path)) {}

    QString m_path;
    bool m_keep = false;
};
