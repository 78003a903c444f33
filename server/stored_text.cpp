/*
 * Trims a text, then checks its length and its characters, in that order, so a text that fails
 * both is reported as too long.
 */
#include "server/stored_text.h"

namespace stored_text {

qsizetype char_count(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is two UTF-16 units but one character, so its second half is skipped; a
        // lone half counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

bool holds_control(const QString& text, Lines lines)
{
    for (const QChar c : text) {
        const QChar::Category cat = c.category();
        // These three are control characters by category too, so they have to be let through
        // before that test.
        if (lines == Lines::Many && (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')))
            continue;
        if (cat == QChar::Other_Control) return true;
        if (lines == Lines::One && (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)) return true;
        // Bidirectional overrides and isolates turn what follows around on screen.
        const char16_t u = c.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) return true;
    }
    return false;
}

std::optional<QString> checked(const QString& text, const char* member, qsizetype max_chars, Lines lines,
                               QString* detail)
{
    // Outer white space neither counts towards the limit nor fails the control check: "a\n" passes
    // as "a" even with Lines::One.
    const QString trimmed = text.trimmed();
    if (char_count(trimmed) > max_chars) {
        if (detail) *detail = QStringLiteral("%1 is longer than %2 characters").arg(QLatin1String(member)).arg(max_chars);
        return std::nullopt;
    }
    if (holds_control(trimmed, lines)) {
        if (detail) *detail = QStringLiteral("%1 holds a control character").arg(QLatin1String(member));
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace stored_text
