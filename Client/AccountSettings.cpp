// The session's client texts, profile strings and favourites configuration.
#include "Client/AccountSettings.h"

#include "Client/AccountFiles.h"
#include "Client/ConfigFile.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/CallConnection.h"
#include "QVAPI/remote/RemoteSystem.h"

namespace {

// Reads the session's client texts and settings, and shares one favourites configuration between
// callers. The flag names and calendar labels go key by key through getProfileString, from a file
// that getFlagsIniName picks by locale; calendar labels prefer a file in the folder itself. The
// server profile strings are kept per server name instead. The favourites are the one state held
// here, guarded by m_favoritesLock.
constexpr int kFlagCount = 50;
constexpr int kCalendarLabelCount = 10;

}  // namespace

// The separator belongs to the prefix test, so that other languages starting with the same letters
// do not match: "de_AT" gives the .ger file, "den" and "en-US" give the .eng file.
QString clientTextsFile(const QString& root, const QString& locale)
{
    // "de", "de-DE", "de_AT": the language part decides.
    const bool german = locale.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0
                        || locale.startsWith(QLatin1String("de-"), Qt::CaseInsensitive)
                        || locale.startsWith(QLatin1String("de_"), Qt::CaseInsensitive);
    return root + (german ? QStringLiteral("clients\\windows\\pelquin!.ger") : QStringLiteral("clients\\windows\\pelquin!.eng"));
}

uint16_t AccountSettings::getProfileString(const QString& section, const QString& key, const QString& defaultValue, QString& out,
                                           const QString& file) const
{
    return SLGetProfileString(m_account.getApiHandle().get(), section, key, defaultValue, &out, &file);
}

QString& AccountSettings::getFlagsIniName(QString& name) const
{
    name = clientTextsFile(m_account.getQorvelRoot(), GetCurrentLocale());
    return name;
}

int AccountSettings::loadFlagsText(QStringList& texts) const
{
    QString file;
    getFlagsIniName(file);
    // The number is padded to two digits, so the keys run from FLAG01 to FLAG50. A key without a
    // value still takes its place: in a list that came in empty, flag n stands at index n - 1.
    for (int n = 1; n <= kFlagCount; ++n) {
        QString value;
        getProfileString(QStringLiteral("MARKFLAGS"), QStringLiteral("FLAG%1").arg(n, 2, 10, QLatin1Char('0')), QString(),
                         value, file);
        texts.append(value);
    }
    return int(texts.size());
}

int AccountSettings::loadCalendarLabelText(const QString& folder, QStringList& texts) const
{
    QString file;
    if (!folder.isEmpty()) {
        QString local = folder;
        m_account.files().checkMakeLocalPath(folder, local);
        const QString candidate = local + QStringLiteral("\\calendar.ini");
        // The file is chosen as a whole. Once the folder's own file exists, a label missing there
        // becomes an empty text and is not looked up in the client texts.
        if (m_account.files().existByString(candidate))
            file = candidate;
    }
    if (file.isEmpty())
        getFlagsIniName(file);
    for (int n = 1; n <= kCalendarLabelCount; ++n) {
        QString value;
        getProfileString(QStringLiteral("CalendarLabels"), QStringLiteral("Label%1").arg(n, 2, 10, QLatin1Char('0')),
                         QString(), value, file);
        texts.append(value);
    }
    return int(texts.size());
}

void AccountSettings::getServerProfileString(const char* key, const QString& defaultValue, QString& out) const
{
    GetServerProfileString("Settings", m_account.getServerName(), key, defaultValue, out);
}

void AccountSettings::writeServerProfileString(const char* key, const QString& value) const
{
    WriteServerProfileString("Settings", m_account.getServerName(), key, value);
}

std::shared_ptr<CFavoritesConfig> AccountSettings::serverRegGetFavoritesRetained()
{
    std::lock_guard lock(m_favoritesLock);
    if (mFavorites)
        return mFavorites;
    auto favorites = std::make_shared<CFavoritesConfig>();
    // The load runs with the lock held, and std::mutex is not recursive: nothing called from here
    // may request or flush the favourites on the same thread.
    const CFavoritesConfig::LoadResult result = favorites->load(m_account);
    if (result == CFavoritesConfig::LoadResult::Loaded)
        mFavorites = favorites;
    else
        qWarning("The favourites configuration was not loaded completely (%d)", int(result));
    return favorites;
}

void AccountSettings::serverRegFlushFavorites()
{
    std::lock_guard lock(m_favoritesLock);
    // This drops the session's own reference. A caller still holding the pointer keeps its
    // configuration, and the next request loads a new object.
    mFavorites.reset();
}
