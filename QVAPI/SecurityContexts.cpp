/*
 * Supplies no NTLM client context: the maker returns null for every input.
 */
#include "QVAPI/SecurityContexts.h"

std::unique_ptr<ClientSecurityContext> makeNtlmClientContext(const QString&, const QString&, const QByteArray&, bool)
{
    return nullptr;
}
