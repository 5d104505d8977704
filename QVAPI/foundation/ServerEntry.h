#pragma once
// One saved server profile, kept in the saved server list as a keyed archive.
#include "Platform/KeyedArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

class ServerEntry : public KeyedArchivable
{
public:
    ServerEntry() = default;
    ServerEntry(const QString& description, const QString& server, const QString& username, const QString& login,
                const QString& password, int32_t options, const QDateTime& ldate, bool defserver, int32_t lasttab,
                const QString& portstring, bool tls, bool savePass, bool mailtemplate, int32_t lastcalendartab,
                int32_t lastcalday, int32_t lastcalmonth, int32_t lastcalyear, int32_t lastcaldateset,
                const QString& calendarCaptured);

    const QString& getDescription() const { return description; }
    void setDescription(const QString& value) { description = value; }
    const QString& getServer() const { return server; }
    void setServer(const QString& value) { server = value; }
    const QString& getUsername() const { return username; }
    void setUsername(const QString& value) { username = value; }
    const QString& getLogin() const { return login; }
    void setLogin(const QString& value) { login = value; }
    const QString& getPassword() const { return password; }
    void setPassword(const QString& value) { password = value; }
    const QString& getPortstring() const { return portstring; }
    void setPortstring(const QString& value) { portstring = value; }
    int32_t getOptions() const { return options; }
    void setOptions(int32_t value) { options = value; }
    bool getDefServer() const { return defserver; }
    void setDefServer(bool value) { defserver = value; }
    bool getTls() const { return tls; }
    void setTls(bool value) { tls = value; }
    bool getSafePassword() const { return _savPass; }
    void setSafePassword(bool value) { _savPass = value; }
    bool getMailTemplate() const { return mailtemplate; }
    void setMailTemplate(bool value) { mailtemplate = value; }
    const QDateTime& getlDate() const { return ldate; }
    void setlDate(const QDateTime& value) { ldate = value; }
    int32_t getLasttab() const { return lasttab; }
    void setLasttab(int32_t value) { lasttab = value; }
    int32_t getLastCalendartab() const { return lastcalendartab; }
    void setLastCalendartab(int32_t value) { lastcalendartab = value; }
    void SetLastCalDate(int32_t year, int32_t month, int32_t day);
    int32_t GetLastCalYear() const { return lastcalyear; }
    int32_t GetLastCalMonth() const { return lastcalmonth; }
    int32_t GetLastCalDay() const { return lastcalday; }
    int32_t GetLastCalDateSet() const { return lastcaldateset; }
    void SetLastCalDateSet(int32_t value) { lastcaldateset = value; }
    const QString& getCalenarCaptured() const { return calendarCaptured; }
    void setCalendarCaptured(const QString& value) { calendarCaptured = value; }

    // Whether server, login and password are the same (compared literally).
    bool same(const ServerEntry& other) const
    {
        return server == other.server && login == other.login && password == other.password;
    }

    // The temporary login name and password are never archived.
    void setTempLoginData(const QString& user, const QString& pw);
    const QString& getTempUser() const { return m_tempuser; }
    const QString& getTempPw() const { return m_temppw; }
    void ZeroTempLogin();

    // The keyed archive of the profile under the root key "ServerEntry"; a null QByteArray when a
    // text of the profile holds a character the archive cannot carry.
    QByteArray newEncodeServerEntry() const;
    // The profile archived under "ServerEntry" in the data; null when the data holds none, or holds
    // one with a key of the wrong type.
    static std::unique_ptr<ServerEntry> newDecodeServerEntry(const QByteArray& data);

    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Every archived field from the coder; the temporary login data is cleared.
    void initWithCoder(KeyedUnarchiver& coder);

private:
    QString description;
    QString server;
    QString username;
    QString login;
    QString password;
    QString portstring;
    int32_t options = 0;
    bool defserver = false;
    QDateTime ldate;
    bool tls = false;
    bool mailtemplate = false;
    bool _savPass = false;
    int32_t lasttab = 0;
    int32_t lastcalendartab = 0;
    int32_t lastcalmonth = 0;
    int32_t lastcalday = 0;
    int32_t lastcalyear = 0;
    int32_t lastcaldateset = 0;
    QString m_tempuser;
    QString m_temppw;
    QString calendarCaptured;
};
