#pragma once
// Password hashing, session tokens and random secrets.
//
// Passwords are stored as PBKDF2-HMAC-SHA256 (random 16-byte salt, per-account iteration
// count). Session tokens are 32 random bytes handed out as URL-safe Base64 without padding
// and stored only as their SHA-256 digest.
#include <QByteArray>
#include <QString>

// Iterations for newly set passwords. Stored per account, so raising it later keeps older
// hashes readable.
inline constexpr int PASSWORD_ITERATIONS = 100000;
inline constexpr int PASSWORD_SALT_BYTES = 16;

struct PasswordHash {
    QByteArray hash;   // 32 bytes
    QByteArray salt;   // 16 bytes
    int iterations = 0;
};

// PBKDF2-HMAC-SHA256 of the UTF-8 password (the same function as QPasswordDigestor's,
// through libcrypto, which is several times faster and so affords the iteration count).
QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                         int length = 32);

// A fresh salt and the hash of `password` under it.
PasswordHash hash_password(const QString& password, int iterations = PASSWORD_ITERATIONS);

// Whether `password` matches `stored`, compared in constant time. False for a stored hash
// that is empty or malformed.
bool verify_password(const QString& password, const PasswordHash& stored);

// Equality of two byte strings in time that depends only on their lengths.
bool constant_time_equal(const QByteArray& a, const QByteArray& b);

// Cryptographically random bytes (QRandomGenerator::system()).
QByteArray random_bytes(int count);

// A random password of `length` characters from [A-Za-z0-9].
QString random_password(int length = 20);

// A new session token: 32 random bytes as URL-safe Base64 without padding (43 characters).
QString new_session_token();

// What the database keeps of a token: the SHA-256 digest of its text.
QByteArray token_digest(const QString& token);
