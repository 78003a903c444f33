/*
 * Upper-cases typed text, splits it into words, drops one trailing own mnemonic, and reads the
 * remainder as a ticker with optional exchange or as a name.
 */
#include "shell/command/inline_symbol.h"

#include <QRegularExpression>

std::optional<InlineSymbol> read_inline_symbol(const QString& typed, const QString& own_mnemonic)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    InlineSymbol out;
    out.words = typed.trimmed().toUpper().split(blanks, Qt::SkipEmptyParts);
    const QString own = own_mnemonic.toUpper();
    if (!out.words.isEmpty() && !own.isEmpty() && out.words.constLast() == own) out.words.removeLast();
    if (out.words.isEmpty()) return std::nullopt;

    // Only a lone word splits, at its first colon: "abc:ol" gives ABC and OL, while "a b:c" stays
    // the name "A B:C".
    const qsizetype colon = out.words.size() == 1 ? out.words.front().indexOf(QLatin1Char(':')) : -1;
    if (colon >= 0) {
        out.symbol = out.words.front().left(colon);
        const QString exchange = out.words.front().mid(colon + 1);
        if (!exchange.isEmpty()) out.exchange = exchange;
    } else {
        out.symbol = out.words.join(QLatin1Char(' '));
    }
    if (out.symbol.isEmpty()) return std::nullopt;
    return out;
}
