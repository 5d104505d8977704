#pragma once
// The fax cover pages the server keeps: files "*.cvp" in the server's cover page folder (system path
// 12) whose text begins with "@@;" and a description on the rest of that line. The list is read whole
// when it is made and does not change afterwards.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CApiAccount;

// One cover page of the list: its file's server path and its description.
class CApiCoverpage
{
public:
    CApiCoverpage(std::shared_ptr<CApiAccount> account, const QString& fileName, const QString& description);

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    const QString& fileName() const { return m_bstrFileName; }
    const QString& description() const { return m_bstrDescription; }
    void setFileName(const QString& fileName) { m_bstrFileName = fileName; }
    void setDescription(const QString& description) { m_bstrDescription = description; }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_bstrFileName;
    QString m_bstrDescription;
};

class CApiCoverpages
{
public:
    static constexpr uint32_t kCoverpageSysPath = 12;
    // How much of each file is read, and the longest description taken from it.
    static constexpr int32_t kHeadBytes = 256;
    static constexpr qsizetype kMaxDescription = 80;
    // Files looked at in one search: a server that never ends its listing cannot hold the caller.
    static constexpr int kMaxFiles = 10000;

    // Reads the list; an empty list when the folder cannot be had or holds no cover page.
    explicit CApiCoverpages(std::shared_ptr<CApiAccount> account);

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    uint32_t getCount() const { return uint32_t(m_aDescriptions.size()); }
    void getCount(uint32_t* count) const
    {
        if (count)
            *count = getCount();
    }
    // A new item for the entry; null for an index outside the list.
    std::unique_ptr<CApiCoverpage> copyItemAtIndex(uint32_t index) const;
    // The cover page folder (the empty text when the server did not name one).
    void getLocation(QString& path) const { path = m_szPath; }

    // The description in the first bytes of a file: the bytes after "@@;" and the blanks and tabs
    // that follow it, up to the line's end, a zero byte or 80 bytes, read as a server text. Empty for
    // a file of fewer than 4 bytes, one that does not begin with "@@;", or one without a description.
    static QString descriptionOf(const QByteArray& head);

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QStringList m_aDescriptions;
    QStringList m_aFileNames;
    QString m_szPath;
};
