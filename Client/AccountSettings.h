#pragma once
// The session's settings: the server's client texts (flag names, calendar labels), profile strings
// and the favourites configuration.
#include "Client/Account.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class CFavoritesConfig;

// The server file of the client texts (flag names, calendar labels) for the locale, below the root
// (which ends with a backslash): German for a German locale, English otherwise.
QString clientTextsFile(const QString& root, const QString& locale);

class AccountSettings
{
public:
    explicit AccountSettings(CAccount& account) : m_account(account) {}

    uint16_t getProfileString(const QString& section, const QString& key, const QString& defaultValue, QString& out,
                              const QString& file) const;
    QString& getFlagsIniName(QString& name) const;
    // Appends the 50 flag names (missing ones empty); answers the list's count.
    int loadFlagsText(QStringList& texts) const;
    // Appends the 10 calendar labels of the folder's own "calendar.ini" or of the client texts.
    int loadCalendarLabelText(const QString& folder, QStringList& texts) const;
    void getServerProfileString(const char* key, const QString& defaultValue, QString& out) const;
    void writeServerProfileString(const char* key, const QString& value) const;

    // The favourites configuration, loaded from the user's configuration file on the first request
    // and kept until flushed. A load that did not complete is handed out but not kept, so that the
    // next request tries again. Any thread; a request waits for a load under way.
    std::shared_ptr<CFavoritesConfig> serverRegGetFavoritesRetained();
    void serverRegFlushFavorites();

private:
    CAccount& m_account;
    std::mutex m_favoritesLock;
    std::shared_ptr<CFavoritesConfig> mFavorites;
};
