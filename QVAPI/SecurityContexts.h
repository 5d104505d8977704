#pragma once
// Makers of the login's security contexts.
#include "QVAPI/ConnectionSecurity.h"

// An NTLM client context for the user; `seal` asks for session security (sealing and signing).
std::unique_ptr<ClientSecurityContext> makeNtlmClientContext(const QString& user, const QString& domain,
                                                             const QByteArray& password, bool seal);
