#pragma once
// Makers of the login's security contexts.
#include "QVAPI/connection/ConnectionSecurity.h"

// An NTLM client context for the user; `seal` asks for session security (sealing and signing).
std::unique_ptr<ClientSecurityContext> makeNtlmClientContext(const QString& user, const QString& domain,
                                                             const QByteArray& password, bool seal);
// A Kerberos client context for the login name, through GSSAPI with the server's host service. The
// server name, the key distribution centre (the server's address) and the realm come from the transport.
std::unique_ptr<ClientSecurityContext> makeKerberosClientContext(const QString& loginName, const QByteArray& password,
                                                                 const QString& serverName, const QString& kdcHost,
                                                                 const QString& transportRealm);
