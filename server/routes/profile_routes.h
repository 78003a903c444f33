#pragma once
// PUT /v1/auth/me: the signed-in account edits its own display name and language, and gets
// back the same object GET /v1/auth/me answers (effective_language included).
#include <QString>

// Whether `code` is one of the language codes the server offers in its metadata.
bool is_known_language(const QString& code);
