#include "YCryptoLib.h"

#include <QDebug>

#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <atomic>

namespace {

#define Y_CRYPTO_STR(x) #x
#define Y_CRYPTO_NAME(x) Y_CRYPTO_STR(x)

// The library of the headers we were built with.
constexpr const char kLibraryName[] = "libcrypto.so." Y_CRYPTO_NAME(OPENSSL_VERSION_MAJOR);

template <typename F>
bool resolve(void *handle, F &slot, const char *name)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        qWarning().noquote() << "libcrypto has no" << name;
    return slot != nullptr;
}

// Some calls are macros over a renamed function: the name to look up is the
// expanded one.
#define Y_CRYPTO_RESOLVE(fn) resolve(handle, lib.fn, Y_CRYPTO_NAME(fn))

const YCryptoLib *load()
{
    static YCryptoLib lib;
    void *handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning().noquote() << "cannot load" << kLibraryName << ':' << dlerror();
        return nullptr;
    }
    const bool ok = Y_CRYPTO_RESOLVE(BIO_new_mem_buf) & Y_CRYPTO_RESOLVE(BIO_free)
        & Y_CRYPTO_RESOLVE(PEM_read_bio_PUBKEY) & Y_CRYPTO_RESOLVE(EVP_PKEY_base_id)
        & Y_CRYPTO_RESOLVE(EVP_PKEY_free) & Y_CRYPTO_RESOLVE(EVP_MD_CTX_new)
        & Y_CRYPTO_RESOLVE(EVP_MD_CTX_free) & Y_CRYPTO_RESOLVE(EVP_sha256)
        & Y_CRYPTO_RESOLVE(EVP_DigestVerifyInit) & Y_CRYPTO_RESOLVE(EVP_DigestVerifyUpdate)
        & Y_CRYPTO_RESOLVE(EVP_DigestVerifyFinal) & Y_CRYPTO_RESOLVE(ERR_clear_error)
        & Y_CRYPTO_RESOLVE(OPENSSL_thread_stop);
    // Kept loaded for the life of the process, like a linked library.
    return ok ? &lib : nullptr;
}

std::atomic<const YCryptoLib *> g_loaded{nullptr};

} // namespace

const YCryptoLib *yCryptoLib()
{
    static const YCryptoLib *const lib = [] {
        const YCryptoLib *loaded = load();
        g_loaded = loaded;
        return loaded;
    }();
    return lib;
}

void yReleaseCryptoThreadState()
{
    // Never loads the library only to free nothing.
    if (const YCryptoLib *lib = g_loaded.load())
        lib->OPENSSL_thread_stop();
}
