#pragma once
// The checks every text an account stores passes: a length limit in characters (code points,
// as a reader counts them) and no control characters, each refusal's detail naming the member.
#include <QString>

#include <optional>

namespace stored_text {

enum class Lines {
    One,   // a name or a label: no control character at all, no line or paragraph separator
    Many,  // a note or a body: line feeds, carriage returns and tabs allowed, nothing else
};

// Characters as a reader counts them: code points, not UTF-16 units.
qsizetype char_count(const QString& text);

// Whether `text` holds a character `lines` does not allow.
bool holds_control(const QString& text, Lines lines);

// `text` trimmed when it passes (may be empty: the caller decides whether that is allowed);
// none with `detail` ("<member> is longer than N characters", "<member> holds a control
// character") otherwise.
std::optional<QString> checked(const QString& text, const char* member, qsizetype max_chars, Lines lines,
                               QString* detail);

}  // namespace stored_text
