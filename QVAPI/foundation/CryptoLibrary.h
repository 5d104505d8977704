#pragma once
// OpenSSL's libcrypto, opened at the first NTLM computation or Base64 filter that needs it: the client
// starts without it (its loading cost the start some 3,400 symbol lookups and 120 page faults).
#include "Platform/SharedLibrary.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#define QORVEL_CRYPTO_FUNCTIONS(X)                                                                             \
    X(BIO_f_base64) X(BIO_free) X(BIO_free_all) X(BIO_new) X(BIO_new_mem_buf) X(BIO_push) X(BIO_read)          \
    X(BIO_set_flags) X(CRYPTO_memcmp) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_new)                             \
    X(EVP_CIPHER_CTX_set_key_length) X(EVP_CIPHER_fetch) X(EVP_CipherInit_ex2) X(EVP_CipherUpdate)            \
    X(EVP_Digest) X(EVP_MD_fetch) X(OSSL_LIB_CTX_new) X(OSSL_PROVIDER_load)

struct CryptoLibrary
{
    QORVEL_CRYPTO_FUNCTIONS(QORVEL_TABLE_ENTRY)
    // False when the library or one of its functions is missing (the reason went to the log once);
    // every entry is then null, and whoever computes checks this first.
    bool loaded = false;
};

// Opened at the first call, from any thread.
const CryptoLibrary& libcrypto();
