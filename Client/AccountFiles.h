#pragma once
// The session's server files and property files: blocking server calls through the session's
// handle, any thread.
#include "Client/Account.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <optional>
#include <QVariant>

struct PropertyDescriptor;

class AccountFiles
{
public:
    explicit AccountFiles(CAccount& account) : m_account(account) {}

    bool exist(const char* path);
    bool existByString(const QString& path);
    bool existMailBody(const QString& itemPath);
    SLFILE openFile(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode);
    // The item's property file opened on the server; null when it cannot be opened.
    PropertyDescriptor* openProperty(const QString& itemPath, uint32_t flags);
    bool existProperty(const QString& itemPath, uint32_t propId);
    void getFileSizeAndTime(const QString& path, int64_t* size, int64_t* time);
    int64_t getFileSize(const QString& path);
    bool copyFile(const QString& source, const QString& destination, bool failIfExists);
    int32_t moveSREntry(uint32_t type, const QString& oldPath, uint32_t recNo, const QString& newPath, uint32_t flags);
    uint32_t getEffectiveRights(const QString& path, uint32_t mask);
    // As getEffectiveRights; none when the server did not answer.
    std::optional<uint32_t> answeredEffectiveRights(const QString& path, uint32_t mask);
    bool getJobChgs(uint32_t* counter);
    int32_t getSAChgs(uint32_t number);
    void setCWD(const QString& path);
    void getCWD(QString& path);
    QString checkMakeLocalPath(const QString& path, QString& outPath) const;
    bool checkMailItemPosition(const QVariant& parameter);

private:
    CAccount& m_account;
};
