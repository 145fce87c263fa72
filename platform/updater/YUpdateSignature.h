#pragma once

#include <QByteArray>
#include <QString>

// Checks a package against the DSA signature from the feed (base64 of a DER
// signature over the SHA-256 digest of the package bytes) with the public key
// in PEM form. False, with the reason, for a missing, malformed or wrong
// signature and for a key that is not a DSA public key.
bool verifyPackageSignature(const QByteArray &publicPem, const QByteArray &package,
                            const QByteArray &signatureBase64, QString *error);
