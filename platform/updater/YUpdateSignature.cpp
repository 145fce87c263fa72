/*
 * Verifies a downloaded package against a base64 signature using a DSA public key and SHA-256,
 * through the function table that yCryptoLib returns. The signature is decoded before the table is
 * needed. The PEM key is loaded from a memory BIO and must be of DSA type, and the package bytes
 * go through a digest-verify context. Each crypto object is held by a unique_ptr with the table's
 * free function, so every early return releases it, and the error queue is cleared on every exit.
 */
#include "YUpdateSignature.h"

#include "YCryptoLib.h"

#include <memory>

bool verifyPackageSignature(const QByteArray &publicPem, const QByteArray &package,
                            const QByteArray &signatureBase64, QString *error)
{
    const YCryptoLib *crypto = yCryptoLib();
    // Every failure path goes through this lambda, so the OpenSSL error queue is cleared along
    // with setting the reason.
    auto fail = [error, crypto](const QString &why) {
        if (error)
            *error = why;
        if (crypto)
            crypto->ERR_clear_error();
        return false;
    };
    if (signatureBase64.trimmed().isEmpty())
        return fail(QStringLiteral("the update has no signature"));
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return fail(QStringLiteral("the update's signature is not base64"));
    if (!crypto)
        return fail(QStringLiteral("signature check could not run"));

    std::unique_ptr<BIO, decltype(crypto->BIO_free)> bio(
        crypto->BIO_new_mem_buf(publicPem.constData(), int(publicPem.size())), crypto->BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(crypto->EVP_PKEY_free)> key(
        bio ? crypto->PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, crypto->EVP_PKEY_free);
    if (!key || crypto->EVP_PKEY_base_id(key.get()) != EVP_PKEY_DSA)
        return fail(QStringLiteral("no DSA public key to check updates with"));

    std::unique_ptr<EVP_MD_CTX, decltype(crypto->EVP_MD_CTX_free)> ctx(crypto->EVP_MD_CTX_new(),
                                                                       crypto->EVP_MD_CTX_free);
    if (!ctx || crypto->EVP_DigestVerifyInit(ctx.get(), nullptr, crypto->EVP_sha256(), nullptr, key.get()) != 1
        || crypto->EVP_DigestVerifyUpdate(ctx.get(), package.constData(), size_t(package.size())) != 1)
        return fail(QStringLiteral("signature check could not run"));
    const int result = crypto->EVP_DigestVerifyFinal(
        ctx.get(), reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
        size_t(decoded.decoded.size()));
    // Only a result of exactly 1 is a match. Both 0 (mismatch) and negative values (errors) fail.
    if (result != 1)
        return fail(QStringLiteral("the update's signature does not match"));
    crypto->ERR_clear_error();
    return true;
}
