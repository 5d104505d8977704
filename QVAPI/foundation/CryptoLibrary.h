#pragma once
// OpenSSL's libcrypto, opened at the first Base64 filter that needs it: the client starts without it (its
// loading costs some 3,400 symbol lookups and 120 page faults).
#include "Platform/SharedLibrary.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#define QORVEL_CRYPTO_FUNCTIONS(X)                                                                             \
    X(BIO_f_base64) X(BIO_free) X(BIO_free_all) X(BIO_new) X(BIO_new_mem_buf) X(BIO_push) X(BIO_read)          \
    X(BIO_set_flags)

struct CryptoLibrary
{
    QORVEL_CRYPTO_FUNCTIONS(QORVEL_TABLE_ENTRY)
    // False when the library or one of its functions is missing (the reason went to the log once);
    // every entry is then null, and whoever computes checks this first.
    bool loaded = false;
};

// Opened at the first call, from any thread.
const CryptoLibrary& libcrypto();
