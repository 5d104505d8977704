#pragma once
// A fresh, empty profile store for one test: the user's config folder points at a temporary folder.
#include <QFile>
#include <QTemporaryDir>

class ProfileHome
{
public:
    ProfileHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path())); }
    ~ProfileHome() { qunsetenv("XDG_CONFIG_HOME"); }
    ProfileHome(const ProfileHome&) = delete;
    ProfileHome& operator=(const ProfileHome&) = delete;

private:
    QTemporaryDir m_dir;
};
