/*
 * Turns a server profile into a keyed archive and back, and fills a new profile through its
 * setters. encodeWithCoder writes the lasting fields under fixed key strings and initWithCoder
 * reads the same strings, so the two have to change together. newEncodeServerEntry and
 * newDecodeServerEntry do this for a whole profile under one root key. The temporary login pair
 * sits beside the stored login and stays out of the archive.
 */
#include "QVAPI/foundation/ServerEntry.h"

namespace {

// Encoding and decoding share this key; with another value, profiles archived under the present
// one would come back as null.
const QString kRootKey = QStringLiteral("ServerEntry");

}  // namespace

ServerEntry::ServerEntry(const QString& description, const QString& server, const QString& username,
                         const QString& login, const QString& password, int32_t options, const QDateTime& ldate,
                         bool defserver, int32_t lasttab, const QString& portstring, bool tls, bool savePass,
                         bool mailtemplate, int32_t lastcalendartab, int32_t lastcalday, int32_t lastcalmonth,
                         int32_t lastcalyear, int32_t lastcaldateset, const QString& calendarCaptured)
{
    setDescription(description);
    setServer(server);
    setUsername(username);
    setLogin(login);
    setPassword(password);
    setOptions(options);
    setlDate(ldate);
    setDefServer(defserver);
    setLasttab(lasttab);
    setPortstring(portstring);
    setTls(tls);
    setSafePassword(savePass);
    setMailTemplate(mailtemplate);
    setLastCalendartab(lastcalendartab);
    // The parameters arrive as day, month, year, but the setter takes year, month, day. All three
    // are int32_t, so a swapped pair would compile unnoticed.
    SetLastCalDate(lastcalyear, lastcalmonth, lastcalday);
    SetLastCalDateSet(lastcaldateset);
    setCalendarCaptured(calendarCaptured);
}

void ServerEntry::SetLastCalDate(int32_t year, int32_t month, int32_t day)
{
    lastcalyear = year;
    lastcalmonth = month;
    lastcalday = day;
}

void ServerEntry::setTempLoginData(const QString& user, const QString& pw)
{
    m_tempuser = user;
    m_temppw = pw;
}

void ServerEntry::ZeroTempLogin()
{
    m_tempuser.clear();
    m_temppw.clear();
}

void ServerEntry::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeObject(description, QStringLiteral("description"));
    coder.encodeObject(server, QStringLiteral("server"));
    coder.encodeObject(username, QStringLiteral("username"));
    coder.encodeObject(login, QStringLiteral("login"));
    // Without the save-password flag the password stays out of the archive.
    coder.encodeObject(_savPass ? password : QStringLiteral(""), QStringLiteral("password"));
    coder.encodeObject(portstring, QStringLiteral("portstring"));
    coder.encodeInt32(options, QStringLiteral("options"));
    coder.encodeBool(defserver, QStringLiteral("defserver"));
    coder.encodeDate(ldate, QStringLiteral("ldate"));
    coder.encodeBool(tls, QStringLiteral("tls"));
    coder.encodeBool(mailtemplate, QStringLiteral("mailtemplate"));
    // Constant marker that tells initWithCoder a mailtemplate value was really stored. Without it
    // a stored false would be read back as true.
    coder.encodeBool(true, QStringLiteral("mailtemplate_set"));
    // The key is spelled safePass while the member is _savPass; the string has to match the one in
    // initWithCoder.
    coder.encodeBool(_savPass, QStringLiteral("safePass"));
    coder.encodeInt32(lasttab, QStringLiteral("lasttab"));
    coder.encodeInt32(lastcalendartab, QStringLiteral("lastcalendartab"));
    coder.encodeInt32(lastcalmonth, QStringLiteral("lastcalmonth"));
    coder.encodeInt32(lastcalday, QStringLiteral("lastcalday"));
    coder.encodeInt32(lastcalyear, QStringLiteral("lastcalyear"));
    coder.encodeInt32(lastcaldateset, QStringLiteral("lastcaldateset"));
    coder.encodeObject(calendarCaptured, QStringLiteral("calcaptured"));
}

// Does not judge the result itself: the caller asks the coder for errors afterwards. A profile
// encoded with _savPass false comes back with an empty password, so same() tells it apart from an
// original whose password was not empty.
void ServerEntry::initWithCoder(KeyedUnarchiver& coder)
{
    description = coder.decodeString(QStringLiteral("description"));
    server = coder.decodeString(QStringLiteral("server"));
    username = coder.decodeString(QStringLiteral("username"));
    login = coder.decodeString(QStringLiteral("login"));
    password = coder.decodeString(QStringLiteral("password"));
    portstring = coder.decodeString(QStringLiteral("portstring"));
    options = coder.decodeInt32(QStringLiteral("options"));
    defserver = coder.decodeBool(QStringLiteral("defserver"));
    ldate = coder.decodeDate(QStringLiteral("ldate"));
    tls = coder.decodeBool(QStringLiteral("tls"));
    mailtemplate = coder.decodeBool(QStringLiteral("mailtemplate"));
    // Profiles written before the flag was archived get the mail template.
    if (!coder.decodeBool(QStringLiteral("mailtemplate_set")))
        mailtemplate = true;
    _savPass = coder.decodeBool(QStringLiteral("safePass"));
    lasttab = coder.decodeInt32(QStringLiteral("lasttab"));
    lastcalendartab = coder.decodeInt32(QStringLiteral("lastcalendartab"));
    lastcalmonth = coder.decodeInt32(QStringLiteral("lastcalmonth"));
    lastcalday = coder.decodeInt32(QStringLiteral("lastcalday"));
    lastcalyear = coder.decodeInt32(QStringLiteral("lastcalyear"));
    lastcaldateset = coder.decodeInt32(QStringLiteral("lastcaldateset"));
    calendarCaptured = coder.decodeString(QStringLiteral("calcaptured"));
    // Matters when the object was already in use: an earlier temporary login would otherwise sit
    // beside the newly read profile.
    ZeroTempLogin();
}

QByteArray ServerEntry::newEncodeServerEntry() const
{
    return KeyedArchiver::archivedData(*this, kRootKey);
}

std::unique_ptr<ServerEntry> ServerEntry::newDecodeServerEntry(const QByteArray& data)
{
    std::optional<KeyedUnarchiver> archive = KeyedUnarchiver::fromData(data);
    if (!archive)
        return nullptr;
    // The profile is nested: the outer archive is opened first, then the object under the root key
    // gets its own coder.
    std::optional<KeyedUnarchiver> coder = archive->decodeObject(kRootKey);
    if (!coder)
        return nullptr;
    auto entry = std::make_unique<ServerEntry>();
    entry->initWithCoder(*coder);
    // Checked after the fields are read, so one bad field discards the entire profile instead of
    // handing out a half-filled one.
    if (coder->hasError())
        return nullptr;
    return entry;
}
