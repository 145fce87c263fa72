#include "YUpdateSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

bool verifyPackageSignature(const QByteArray &publicPem, const QByteArray &package,
                            const QByteArray &signatureBase64, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        ERR_clear_error();
        return false;
    };
    if (signatureBase64.trimmed().isEmpty())
        return fail(QStringLiteral("the update has no signature"));
    const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return fail(QStringLiteral("the update's signature is not base64"));

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicPem.constData(), int(publicPem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_DSA)
        return fail(QStringLiteral("no DSA public key to check updates with"));

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestVerifyUpdate(ctx.get(), package.constData(), size_t(package.size())) != 1)
        return fail(QStringLiteral("signature check could not run"));
    const int result = EVP_DigestVerifyFinal(ctx.get(),
                                             reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                             size_t(decoded.decoded.size()));
    if (result != 1)
        return fail(QStringLiteral("the update's signature does not match"));
    ERR_clear_error();
    return true;
}
