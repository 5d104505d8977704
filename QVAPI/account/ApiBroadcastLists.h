#pragma once
// The server's broadcast lists: files "*.rnd" of recipients in system folder 11, which a message can
// be sent to as a whole. The list of them (file names and descriptions) is read once when made.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CApiAccount;

class CApiBroadcastList
{
public:
    CApiBroadcastList(const std::shared_ptr<CApiAccount>& account, const QString& fileName, const QString& description);

    const QString& fileName() const { return mStrFileName; }
    const QString& description() const { return mStrDescription; }
    void setFileName(const QString& name) { mStrFileName = name.isNull() ? QStringLiteral("") : name; }
    void setDescription(const QString& text) { mStrDescription = text.isNull() ? QStringLiteral("") : text; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QString mStrFileName;
    QString mStrDescription;
};

// The description a broadcast file's first bytes give: after a leading ";" and white space (line ends
// included), the text up to the next line end, the end of the bytes or 80 characters; the file name
// when the file does not begin with ";". Nothing when the file is not listed: fewer than 4 bytes, or
// an empty description after the ";".
std::optional<QString> BroadcastDescription(const uint8_t* head, size_t size, const QString& fileName);

class CApiBroadcastLists
{
public:
    static constexpr uint32_t kFolderIndex = 11;  // the server's system folder of the lists
    static constexpr size_t kHeadSize = 256;      // the bytes of a file read for its description
    static constexpr int kMaxDescription = 80;

    // Reads the list from the server.
    explicit CApiBroadcastLists(const std::shared_ptr<CApiAccount>& account);

    int32_t getCount() const { return int32_t(m_aFileNames.size()); }
    void getCount(int32_t* out) const
    {
        if (out)
            *out = getCount();
    }
    // A new entry for the index, or null beyond the end.
    std::unique_ptr<CApiBroadcastList> copyItemAtIndex(int32_t index) const;
    // The folder of the lists.
    void getLocation(QString& out) const { out = m_szPath; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }

private:
    std::shared_ptr<CApiAccount> m_pAccount;
    QStringList m_aDescriptions;
    QStringList m_aFileNames;
    QString m_szPath;
};
