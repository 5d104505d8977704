// Opening the user's configuration file through a session.
#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/ConfigFile.h"

bool CServerConfigFile::openWithAccount(CAccount& session, bool write)
{
    close();
    QString path;
    if (CFavoritesConfig::getDatabaseName(session, path).isEmpty())
        return false;
    attach(PropertyFile(session.files().openProperty(path, write ? kOpenForWriting : kOpenForReading)));
    return isOpen();
}

bool CServerConfigFile::open(bool write)
{
    close();
    CAccount* session = GetCurrentAccount();
    return session && openWithAccount(*session, write);
}

QString& CFavoritesConfig::getDatabaseName(const CAccount& session, QString& name)
{
    name.clear();
    const QString root = session.specialArchive(SpecialArchive::UserRoot);
    if (root.isEmpty())
        return name;
    QString local;
    session.files().checkMakeLocalPath(root, local);
    if (!local.isEmpty())
        name = local + QLatin1Char('\\') + QLatin1String(CServerConfigFile::kFileName);
    return name;
}

// Opens through the given session (not the current one), so that path and connection belong to the
// same user.
CFavoritesConfig::LoadResult CFavoritesConfig::load(CAccount& session)
{
    std::lock_guard lock(mLock);
    reset();
    CServerConfigFile file;
    if (!file.openWithAccount(session, true))
        return LoadResult::NotOpened;
    return loadLocked(file);
}
