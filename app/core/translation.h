#pragma once
// Translation lookup keyed by the exact English text, placeholders unfilled: look up
// "{url} · checking…" and fill `url` in the returned text, never the other way round.
// A text without an entry comes back unchanged. The language is activated once at start,
// from the language last named for the account, and kept for the life of the process.
#include <QHash>
#include <QString>
#include <QStringList>

// The active language's text for `english`, else `english` itself.
QString t(const QString& english);

namespace translation {

// A language's catalogue: English text -> translated text.
using Catalogue = QHash<QString, QString>;

// The source language.
inline constexpr const char* DEFAULT = "en";
// The languages the client can show, in order ("en" first; it needs no catalogue).
const QStringList& available();

// An available code for `code`: trimmed, lower-cased, "_" read as "-", and only the primary
// subtag kept ("nb-NO" -> "nb"); anything unavailable (or empty) gives "en".
QString normalize(const QString& code);
// Makes `normalize(code)` the active language and loads its catalogue; returns the code.
// Start-up calls it once, with the stored language (a null or empty text means English).
QString activate(const QString& code);
// Start-up: `activate` of the language last remembered for the account (`lang/effective`);
// none remembered gives English.
QString activate_stored();
// The active language code ("en" until `activate` runs).
QString active();
// Whether the active catalogue holds `english`.
bool is_translated(const QString& english);
// A copy of the catalogue of `normalize(code)`, leaving the active language alone.
Catalogue catalogue_for(const QString& code);

}  // namespace translation
