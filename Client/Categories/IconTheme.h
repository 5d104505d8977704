#pragma once
// Without a desktop session (a bare X server, the offscreen platform) Qt knows no icon theme and every
// named icon comes back empty; the program then uses the distribution's breeze theme, which it
// depends on. A theme the desktop chose stays.
#include <QIcon>
#include <QStandardPaths>
#include <QStringList>

inline void useDistributionIconTheme()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!paths.contains(icons))
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}
