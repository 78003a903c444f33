#pragma once
// Sealing of the session token for the settings store. The token itself is kept in the
// user's Secret Service (the login keyring), as an item of our own schema tagged with a
// random handle; the store holds only "secret:" + that handle. A copy of the store (another
// user, a restored profile) therefore yields nothing usable.
//
// Stored forms read back:
//   ""              -> no token
//   "secret:HANDLE" -> the token of that Secret Service item, or "" when it cannot be found
//   "dpapi:..."     -> sealed by Windows data protection; cannot be opened here, reads ""
//   anything else   -> a token written in clear by earlier clients, returned unchanged
// Calls never prompt and give up after a short time-out.
#include <QString>

#include <optional>

namespace session_seal {

inline constexpr char PREFIX[] = "secret:";
inline constexpr char WINDOWS_PREFIX[] = "dpapi:";

// The stored form of `token`, or std::nullopt when it cannot be sealed (no Secret Service
// answering, the keyring locked, any other failure). An empty token is stored as "".
std::optional<QString> protect(const QString& token);
// The token behind `stored`, or "" when it cannot be opened (see the forms above).
QString unprotect(const QString& stored);
// Whether `stored` is a value without a known prefix (a token in clear).
bool is_legacy_plain(const QString& stored);
// Deletes the Secret Service item a "secret:" value refers to; other values are ignored.
// Answers false only when the service could not be asked.
bool discard(const QString& stored);
// Deletes every session secret of this application except the one `keep` refers to: the
// terminal has one store per user, so any other is a secret whose handle was lost. Answers
// false only when the service could not be asked.
bool discard_all_but(const QString& keep);

}  // namespace session_seal
