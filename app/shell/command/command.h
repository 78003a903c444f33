#pragma once
// The grammar of command text: "[SYMBOL[:EXCHANGE]] MNEMONIC [ARGS...]", upper-cased.
// Every road into the shell (typed text, menu clicks, drill-downs, the context chip, the
// symbol prompt) goes through parse; widgets that start from a resolved security build the
// text with format_command and feed it back into the same road.
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class SecuritySummary;

// The result of a parse. Every text is upper case.
struct Command {
    QString mnemonic;
    std::optional<QString> symbol;    // without its exchange
    std::optional<QString> exchange;  // none when the command gave no colon
    QStringList args;

    bool operator==(const Command& other) const = default;
};

// A parse failure; message() is the text shown to the user.
class ParseError : public std::invalid_argument {
public:
    explicit ParseError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// Parses one line of command text. `mnemonics` are the upper-case codes that count as
// functions (the registry's together with the shell commands). Throws ParseError.
Command parse(const QString& text, const QSet<QString>& mnemonics);

// True when `word` is a valid symbol or exchange code as parse reads it (after upper-casing).
bool is_symbol_word(const QString& word);

// The canonical command text for a security (or none), a mnemonic and arguments: prefix
// "TICKER:EXCHANGE" (or the ticker alone), then the mnemonic and arguments, joined by single
// blanks with empty parts left out; letter case is kept. A ticker's own "." stays ("BRK.B:US");
// only the exchange is joined by ":".
//
// Answers std::nullopt when the text would not read back as that security, so that server
// text can never choose another command, and callers then run nothing:
//   - the ticker or exchange is not a valid symbol word (ASCII only, and
//     ^[A-Z0-9][A-Z0-9.\-^]*$ once upper-cased);
//   - the ticker, in any letter case, is a function's mnemonic or a shell command ("GP",
//     "CSV") and no exchange is known: as a first word it would be read as that command.
//     With an exchange it stays a symbol ("GP:US DES").
std::optional<QString> format_command(const std::optional<SecuritySummary>& security,
                                      const QString& mnemonic, const QStringList& args = {});
// The same from a ticker and an exchange as served (a board row's fields); empty means none.
std::optional<QString> format_command(const QString& ticker, const QString& exchange,
                                      const QString& mnemonic, const QStringList& args = {});
