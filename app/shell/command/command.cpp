#include "shell/command/command.h"

#include <QRegularExpression>

#include "shell/command/function_rows.h"
#include "shell/command/registry.h"
#include "shell/command/security_summary.h"

namespace {

// A word inside an error message: in single quotes, or in double quotes when it holds a
// single quote and no double quote.
QString quoted(const QString& word)
{
    if (word.contains(QLatin1Char('\'')) && !word.contains(QLatin1Char('"')))
        return QLatin1Char('"') + word + QLatin1Char('"');
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QStringList split_words(const QString& text)
{
    QStringList words;
    QString current;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty()) {
                words.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) words.append(current);
    return words;
}

const QRegularExpression& symbol_pattern()
{
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9][A-Z0-9.\\-^]*")));
    return re;
}

bool is_ascii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f) return false;
    return true;
}

// A word that parse reads as a command in first place, in any letter case: a mnemonic of the
// function table (built or not yet: the table names every function the terminal will have),
// one the process registry holds, or a shell command.
bool is_command_word(const QString& word)
{
    const QString upper = word.toUpper();
    return SHELL_COMMANDS.contains(upper) || function_row(upper) != nullptr || REGISTRY.get(upper) != nullptr;
}

}  // namespace

ParseError::ParseError(const QString& message)
    : std::invalid_argument(message.toStdString())
    , message_(message)
{
}

bool is_symbol_word(const QString& word)
{
    return symbol_pattern().match(word).hasMatch();
}

Command parse(const QString& text, const QSet<QString>& mnemonics)
{
    const QStringList words = split_words(text.toUpper());
    if (words.isEmpty()) throw ParseError(QStringLiteral("empty command"));

    const QString& first = words.front();
    if (mnemonics.contains(first)) {
        Command command;
        command.mnemonic = first;
        command.args = words.mid(1);
        return command;
    }
    if (words.size() < 2) throw ParseError(QStringLiteral("unknown function ") + quoted(first));
    const QString& second = words.at(1);
    if (!mnemonics.contains(second))
        throw ParseError(QStringLiteral("unknown function ") + quoted(second));

    QString symbol = first;
    std::optional<QString> exchange;
    const qsizetype colon = first.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        symbol = first.left(colon);
        exchange = first.mid(colon + 1);
        if (exchange->isEmpty())
            throw ParseError(QStringLiteral("empty exchange in ") + quoted(first));
    }
    if (!is_symbol_word(symbol) || (exchange && !is_symbol_word(*exchange)))
        throw ParseError(QStringLiteral("invalid symbol ") + quoted(first));

    Command command;
    command.mnemonic = second;
    command.symbol = symbol;
    command.exchange = exchange;
    command.args = words.mid(2);
    return command;
}

std::optional<QString> format_command(const std::optional<SecuritySummary>& security,
                                      const QString& mnemonic, const QStringList& args)
{
    return security ? format_command(security->ticker(), security->exchange(), mnemonic, args)
                    : format_command(QString(), QString(), mnemonic, args);
}

std::optional<QString> format_command(const QString& ticker, const QString& exchange,
                                      const QString& mnemonic, const QStringList& args)
{
    // The text must read back as this very security: no blanks, colons or other characters
    // that would split it into other words or another command.
    // The exchange only counts beside a ticker.
    const auto valid = [](const QString& part) {
        return part.isEmpty() || (is_ascii(part) && is_symbol_word(part.toUpper()));
    };
    if (!valid(ticker) || (!ticker.isEmpty() && !valid(exchange))) return std::nullopt;
    // A first word that is a command is read as that command: such a ticker needs its exchange.
    if (!ticker.isEmpty() && exchange.isEmpty() && is_command_word(ticker)) return std::nullopt;

    QString prefix = ticker;
    if (!ticker.isEmpty() && !exchange.isEmpty()) prefix = ticker + QLatin1Char(':') + exchange;

    QStringList parts;
    if (!prefix.isEmpty()) parts.append(prefix);
    if (!mnemonic.isEmpty()) parts.append(mnemonic);
    for (const QString& arg : args)
        if (!arg.isEmpty()) parts.append(arg);
    return parts.join(QLatin1Char(' '));
}
