#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

// The few libcrypto calls the update check makes, resolved from the system's
// library the first time an update key or package is checked. Linked directly,
// libcrypto and its start-up code cost every start several milliseconds,
// although most starts never check an update.
struct YCryptoLib
{
    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf = nullptr;
    decltype(&::BIO_free) BIO_free = nullptr;
    decltype(&::PEM_read_bio_PUBKEY) PEM_read_bio_PUBKEY = nullptr;
    decltype(&::EVP_PKEY_base_id) EVP_PKEY_base_id = nullptr;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free = nullptr;
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new = nullptr;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free = nullptr;
    decltype(&::EVP_sha256) EVP_sha256 = nullptr;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerifyUpdate) EVP_DigestVerifyUpdate = nullptr;
    decltype(&::EVP_DigestVerifyFinal) EVP_DigestVerifyFinal = nullptr;
    decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
    decltype(&::OPENSSL_thread_stop) OPENSSL_thread_stop = nullptr;
};

// The loaded library, or null when it or one of its calls is missing (logged
// once); then no key is accepted and no package passes. Safe from any thread.
const YCryptoLib *yCryptoLib();

// Frees what libcrypto keeps for the calling thread, if the library was loaded.
// Qt's threads are detached: QThread::wait() returns before the thread has
// exited, so a process ending right then would never free that state. Call it
// as a thread that checked updates finishes.
void yReleaseCryptoThreadState();
