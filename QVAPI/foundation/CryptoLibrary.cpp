/*
 * Keeps the table of libcrypto functions in a function-local static, so later calls do not repeat
 * a failed load.
 */
#include "QVAPI/foundation/CryptoLibrary.h"

#include "Platform/SharedLibrary.h"

const CryptoLibrary& libcrypto()
{
    static const CryptoLibrary library =
        SharedLibrary::loadTable<CryptoLibrary>(QORVEL_CRYPTO_SONAME, [](SharedLibrary& library, CryptoLibrary& table) {
            return true QORVEL_CRYPTO_FUNCTIONS(QORVEL_RESOLVE_INTO);
        });
    return library;
}
