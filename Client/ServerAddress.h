#pragma once
// What the user types as the server: a name or address, optionally followed by ":port" (a server
// of a user who is not root cannot listen on the standard port). IPv6 addresses with a port go in
// brackets, as in "[::1]:10267".
#include <QString>

#include <cstdint>
#include <optional>

struct ServerAddress
{
    QString host;
    std::optional<uint16_t> port;
};

// Nothing for an empty text, a bad port (0, above 65535, not a number), or a text that is no host.
std::optional<ServerAddress> parseServerAddress(const QString& text);
