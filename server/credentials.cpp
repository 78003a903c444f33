/*
 * Turns passwords into salted hashes, checks them again, and makes the random bytes behind salts
 * and session tokens. hash_password draws a salt and runs the derivation; verify_password repeats
 * it with the salt, count and length kept in the stored record, so records with different counts
 * can be checked side by side. A derivation that fails yields an empty array.
 */
#include "server/credentials.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>

QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                         int length)
{
    if (iterations <= 0 || length <= 0) return {};
    QByteArray out(length, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     length, reinterpret_cast<unsigned char*>(out.data()));
    // A record built from this empty result has an empty hash, which verify_password refuses.
    if (ok != 1) return {};
    return out;
}

PasswordHash hash_password(const QString& password, int iterations)
{
    PasswordHash h;
    h.salt = random_bytes(PASSWORD_SALT_BYTES);
    h.iterations = iterations;
    h.hash = pbkdf2_sha256(password.toUtf8(), h.salt, iterations);
    return h;
}

bool verify_password(const QString& password, const PasswordHash& stored)
{
    // Without this check an empty stored hash would match: a length of 0 makes the derivation
    // return an empty array, and constant_time_equal calls two empty arrays equal.
    if (stored.hash.isEmpty() || stored.salt.isEmpty() || stored.iterations <= 0) return false;
    const QByteArray candidate = pbkdf2_sha256(password.toUtf8(), stored.salt, stored.iterations,
                                               static_cast<int>(stored.hash.size()));
    return constant_time_equal(candidate, stored.hash);
}

bool constant_time_equal(const QByteArray& a, const QByteArray& b)
{
    // CRYPTO_memcmp reads a.size() bytes from both sides, so the lengths must agree first.
    if (a.size() != b.size()) return false;
    if (a.isEmpty()) return true;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QByteArray random_bytes(int count)
{
    QByteArray out;
    if (count <= 0) return out;
    out.resize(count);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) out[i] = static_cast<char>(rng->bounded(256));
    return out;
}

QString random_password(int length)
{
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves out the terminating zero: N is 62, and bounded(N) gives 0 to 61.
    constexpr int N = sizeof(ALPHABET) - 1;
    QString out;
    out.reserve(length);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i) out.append(QLatin1Char(ALPHABET[rng->bounded(N)]));
    return out;
}

QString new_session_token()
{
    return QString::fromLatin1(random_bytes(32).toBase64(QByteArray::Base64UrlEncoding |
                                                         QByteArray::OmitTrailingEquals));
}

QByteArray token_digest(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}
