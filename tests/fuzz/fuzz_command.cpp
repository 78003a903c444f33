// The command grammar on arbitrary text, and the promise of format_command on arbitrary
// server fields: text it builds always reads back as the same security, function and
// arguments, so server text can never choose another command. Input: ticker, exchange,
// mnemonic choice and arguments separated by 0x01 bytes; the whole input is also parsed as
// typed text.
#include "shell/command/command.h"
#include "shell/command/function_rows.h"
#include "shell/command/registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

[[noreturn]] void finding() { std::abort(); }

const QSet<QString>& mnemonics()
{
    static const QSet<QString> all = [] {
        QSet<QString> out = SHELL_COMMANDS;
        for (const FunctionRow& row : function_rows()) out.insert(row.mnemonic);
        return out;
    }();
    return all;
}

const QStringList& mnemonic_list()
{
    static const QStringList list = [] {
        QStringList out;
        for (const FunctionRow& row : function_rows()) out.append(row.mnemonic);
        return out;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    try {
        const Command typed = parse(text, mnemonics());
        if (typed.mnemonic.isEmpty() || typed.mnemonic != typed.mnemonic.toUpper()) finding();
    } catch (const ParseError&) {
    }

    const QList<QByteArray> parts = bytes.split('\x01');
    if (parts.size() < 3 || parts.at(2).isEmpty()) return 0;
    const QString ticker = QString::fromUtf8(parts.at(0));
    const QString exchange = QString::fromUtf8(parts.at(1));
    const QString mnemonic = mnemonic_list().at(static_cast<uchar>(parts.at(2).at(0)) % mnemonic_list().size());
    QStringList args;
    for (qsizetype i = 3; i < parts.size(); ++i) args.append(QString::fromUtf8(parts.at(i)));

    const std::optional<QString> built = format_command(ticker, exchange, mnemonic, args);
    if (!built) return 0;
    Command read;
    try {
        read = parse(*built, mnemonics());
    } catch (const ParseError&) {
        finding();  // built text that does not parse
    }
    if (read.mnemonic != mnemonic.toUpper()) finding();
    // Arguments come back as given (upper-cased, empty ones left out) when none holds a blank.
    QStringList expected;
    bool plain = true;
    for (const QString& arg : args) {
        for (const QChar c : arg) plain = plain && !c.isSpace();
        if (!arg.isEmpty()) expected.append(arg.toUpper());
    }
    if (plain && read.args != expected) finding();
    if (!ticker.isEmpty()) {
        if (read.symbol != ticker.toUpper()) finding();
        if (!exchange.isEmpty() && read.exchange != exchange.toUpper()) finding();
    } else if (read.symbol) {
        finding();
    }
    return 0;
}
