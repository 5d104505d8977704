#include "Client/ServerAddress.h"

#include <QUrl>

std::optional<ServerAddress> parseServerAddress(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty() || typed.endsWith(QLatin1Char(':')))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("qorvel"));
    url.setAuthority(typed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.port() == 0)
        return std::nullopt;
    ServerAddress address;
    if (url.port() > 0)
        address.port = uint16_t(url.port());
    // A plain name stays as typed (the name a profile and Kerberos know it by).
    address.host = address.port || typed.startsWith(QLatin1Char('[')) ? url.host() : typed;
    return address;
}
