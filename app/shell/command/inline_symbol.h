#pragma once
// Reading a security typed inline (context chip, symbol prompt, HOME's context editor): a
// ticker, a ticker with ":" and an exchange, or a company name.
#include <QString>
#include <QStringList>

#include <optional>

struct InlineSymbol {
    QStringList words;                // the typed text upper-cased and split on white space
    QString symbol;                   // the ticker, or the words joined as a name
    std::optional<QString> exchange;  // after the colon of a single word, when not empty
};

// None when nothing names a symbol: blank text, the bare own mnemonic, or ":OL" (a search
// for the empty text would pick an arbitrary security). A trailing copy of `own_mnemonic`
// is dropped first.
std::optional<InlineSymbol> read_inline_symbol(const QString& typed,
                                               const QString& own_mnemonic = QString());
