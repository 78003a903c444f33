/*
 * Checks the command text from both directions: parse turns a typed line into a mnemonic, an
 * optional symbol and exchange, and arguments, while format_command builds such a line from a
 * security and a function. The acceptance and rejection rows run against a small hand-made
 * vocabulary, so they do not shift when the function table grows. A round trip then feeds built
 * text back to parse with the full table, which ties the two directions together. The last pair of
 * slots covers how the id of a security record is read from JSON.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "shell/command/command.h"
#include "shell/command/function_rows.h"
#include "shell/command/registry.h"
#include "shell/command/security_summary.h"

// Test table columns are stored by Qt meta-type, so the optional types used with addColumn and
// QFETCH are declared here. The macro specialises a template and has to stay outside the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<SecuritySummary>)
Q_DECLARE_METATYPE(std::optional<long long>)

namespace {

// Words such as FOO and EQNR must stay out of this set, because the rejection rows count on them
// being unknown.
QSet<QString> known_mnemonics()
{
    QSet<QString> set{QStringLiteral("WEI"), QStringLiteral("DES"), QStringLiteral("GP"),
                      QStringLiteral("FA")};
    return set.unite(SHELL_COMMANDS);
}

// A null pointer leaves the key out, while "" stores an empty string, so the rows can tell a
// missing field from an empty one.
SecuritySummary summary(const char* ticker, const char* exchange)
{
    Json j = Json::object();
    if (ticker) j["ticker"] = ticker;
    if (exchange) j["exchange"] = exchange;
    return SecuritySummary(j);
}

}  // namespace

// A slot ending in _data is not a test itself: Qt Test calls it to fill the table, then runs the
// slot without the suffix once per row. QFETCH finds a column by name, so names and types must
// agree within a pair.
class TestCommand : public QObject {
    Q_OBJECT
private slots:
    void parse_accepts_data();
    void parse_accepts();
    void parse_rejects_data();
    void parse_rejects();
    void formats_data();
    void formats();
    void format_command_reads_back_data();
    void format_command_reads_back();
    void summary_id_data();
    void summary_id();
};

void TestCommand::parse_accepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<std::optional<QString>>("symbol");
    QTest::addColumn<std::optional<QString>>("exchange");
    QTest::addColumn<QStringList>("args");
    using O = std::optional<QString>;
    QTest::newRow("bare lower case") << "wei" << "WEI" << O{} << O{} << QStringList{};
    // The first word is no mnemonic, so it splits at the colon into EQNR and OL; the second word
    // is the function and the rest are arguments. Everything comes back in upper case.
    QTest::newRow("symbol exchange args")
        << "eqnr:ol des 1y" << "DES" << O{"EQNR"} << O{"OL"} << QStringList{"1Y"};
    // parse gets nothing but a set of words, so it cannot tell that a function needs a symbol and
    // accepts it bare.
    QTest::newRow("symbol-bound bare") << "GP" << "GP" << O{} << O{} << QStringList{};
    // A known mnemonic in first place ends the search for a symbol, so EQNR becomes an argument
    // here.
    QTest::newRow("mnemonic first wins")
        << "DES EQNR" << "DES" << O{} << O{} << QStringList{"EQNR"};
    // The colon makes the first word "GP:US", which is no mnemonic, so GP is read as a symbol.
    // format_command relies on this for tickers spelled like commands.
    QTest::newRow("ticker spelled like mnemonic") << "GP:US DES" << "DES" << O{"GP"} << O{"US"}
                                                  << QStringList{};
    // Dot, dash and caret are allowed inside a symbol; the rejection rows show the same characters
    // refused in first place.
    QTest::newRow("dot symbol") << "BRK.B GP" << "GP" << O{"BRK.B"} << O{} << QStringList{};
    QTest::newRow("dash symbol") << "BRK-B GP" << "GP" << O{"BRK-B"} << O{} << QStringList{};
    QTest::newRow("caret inside") << "X^Y:OL GP" << "GP" << O{"X^Y"} << O{"OL"} << QStringList{};
    QTest::newRow("shell command") << "LOGIN" << "LOGIN" << O{} << O{} << QStringList{};
    QTest::newRow("symbol before shell command")
        << "X LOGIN" << "LOGIN" << O{"X"} << O{} << QStringList{};
    // Runs of blanks, tabs and line ends count as one separator and are dropped at both ends, so
    // no empty argument appears.
    QTest::newRow("mixed white space")
        << " \t aapl \t gp  1y\tlog \n" << "GP" << O{"AAPL"} << O{} << QStringList{"1Y", "LOG"};
}

void TestCommand::parse_accepts()
{
    QFETCH(QString, text);
    QFETCH(QString, mnemonic);
    QFETCH(std::optional<QString>, symbol);
    QFETCH(std::optional<QString>, exchange);
    QFETCH(QStringList, args);
    const Command command = parse(text, known_mnemonics());
    QCOMPARE(command.mnemonic, mnemonic);
    QCOMPARE(command.symbol, symbol);
    QCOMPARE(command.exchange, exchange);
    QCOMPARE(command.args, args);
}

void TestCommand::parse_rejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "empty command";
    QTest::newRow("blanks") << "    " << "empty command";
    QTest::newRow("tabs") << "\t\t" << "empty command";
    QTest::newRow("unknown alone") << "FOO" << "unknown function 'FOO'";
    // With two words the second is taken for the function and named in the error; a lone unknown
    // word, as in the next row, is itself reported as the function.
    QTest::newRow("unknown second") << "EQNR FOO" << "unknown function 'FOO'";
    QTest::newRow("symbol alone") << "EQNR" << "unknown function 'EQNR'";
    QTest::newRow("empty exchange") << "EQNR: DES" << "empty exchange in 'EQNR:'";
    QTest::newRow("empty symbol") << ":OL DES" << "invalid symbol ':OL'";
    QTest::newRow("second colon") << "A:B:C DES" << "invalid symbol 'A:B:C'";
    QTest::newRow("dollar") << "$X DES" << "invalid symbol '$X'";
    QTest::newRow("leading caret") << "^GSPC GP" << "invalid symbol '^GSPC'";
    QTest::newRow("leading dot") << ".X GP" << "invalid symbol '.X'";
    QTest::newRow("leading dash") << "-X GP" << "invalid symbol '-X'";
    QTest::newRow("non-ascii letter") << "ÅSA GP" << "invalid symbol 'ÅSA'";
    QTest::newRow("bad exchange") << "EQNR:O$ GP" << "invalid symbol 'EQNR:O$'";
    // The quoting follows the word: double quotes when it holds an apostrophe, but single quotes
    // again when it holds both kinds, with nothing escaped.
    QTest::newRow("single quote word") << "IT'S" << "unknown function \"IT'S\"";
    QTest::newRow("both quotes word") << "A'\"B" << "unknown function 'A'\"B'";
}

void TestCommand::parse_rejects()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        parse(text, known_mnemonics());
        // Reached when parse returns normally; QFAIL records the failure and leaves the slot.
        QFAIL("parse accepted the text");
    } catch (const ParseError& error) {
        QCOMPARE(error.message(), message);
        // fromStdString decodes UTF-8, so the row with a non-ASCII letter also checks that what()
        // carries the message in that encoding.
        QCOMPARE(QString::fromStdString(error.what()), message);
    }
}

void TestCommand::formats_data()
{
    QTest::addColumn<std::optional<SecuritySummary>>("security");
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<QString>>("expected");
    using S = std::optional<SecuritySummary>;
    using O = std::optional<QString>;
    QTest::newRow("ticker exchange arg")
        << S{summary("EQNR", "OL")} << "GP" << QStringList{"1Y"} << O{"EQNR:OL GP 1Y"};
    QTest::newRow("no security") << S{} << "WEI" << QStringList{} << O{"WEI"};
    QTest::newRow("no exchange") << S{summary("AAPL", nullptr)} << "GP" << QStringList{}
                                 << O{"AAPL GP"};
    // An empty exchange counts as none; a trailing colon, as in "AAPL:", would be refused by
    // parse.
    QTest::newRow("empty exchange") << S{summary("AAPL", "")} << "GP" << QStringList{}
                                    << O{"AAPL GP"};
    // Without a ticker the exchange is dropped too, since ":OL" is not a valid symbol.
    QTest::newRow("empty ticker") << S{summary("", "OL")} << "GP" << QStringList{"5D"}
                                  << O{"GP 5D"};
    QTest::newRow("no fields") << S{summary(nullptr, nullptr)} << "DES" << QStringList{}
                               << O{"DES"};
    QTest::newRow("empty args left out") << S{} << "HOME" << QStringList{"", "RATES"}
                                         << O{"HOME RATES"};
    QTest::newRow("case kept") << S{summary("brk.b", "us")} << "GP" << QStringList{}
                               << O{"brk.b:us GP"};
    // An empty expected value means no text is built. Here "A LOGOUT GP" would read back as LOGOUT
    // on symbol A with GP as its argument.
    QTest::newRow("ticker with blank") << S{summary("A LOGOUT", nullptr)} << "GP"
                                       << QStringList{} << O{};
    // "A:B GP" would read back as symbol A on exchange B, a different security.
    QTest::newRow("ticker with colon") << S{summary("A:B", nullptr)} << "GP" << QStringList{}
                                       << O{};
    QTest::newRow("exchange with blank") << S{summary("A", "OL LOGOUT")} << "GP"
                                         << QStringList{} << O{};
    // parse refuses a leading caret, so no line could carry this ticker.
    QTest::newRow("leading caret") << S{summary("^GSPC", nullptr)} << "GP" << QStringList{}
                                   << O{};
    QTest::newRow("non-ascii") << S{summary("\xc3\x9f", nullptr)} << "GP" << QStringList{}
                               << O{};
    // A ticker spelled like a command would be read as that command in first place: without an
    // exchange nothing is built; with one it stays a symbol. Functions not built yet count too.
    QTest::newRow("mnemonic ticker") << S{summary("GP", nullptr)} << "DES" << QStringList{} << O{};
    // parse upper-cases its input, so the comparison with mnemonics has to ignore case; the empty
    // exchange gives no colon to tell the ticker apart.
    QTest::newRow("mnemonic ticker lower") << S{summary("gp", "")} << "DES" << QStringList{} << O{};
    QTest::newRow("shell command ticker") << S{summary("CSV", nullptr)} << "GP" << QStringList{} << O{};
    QTest::newRow("logout ticker") << S{summary("LOGOUT", nullptr)} << "GP" << QStringList{} << O{};
    QTest::newRow("workspace ticker") << S{summary("WKSP", nullptr)} << "GP" << QStringList{} << O{};
    QTest::newRow("unbuilt function ticker") << S{summary("DVD", nullptr)} << "GP" << QStringList{} << O{};
    QTest::newRow("mnemonic ticker with exchange")
        << S{summary("GP", "US")} << "DES" << QStringList{} << O{"GP:US DES"};
    QTest::newRow("shell command ticker with exchange")
        << S{summary("CSV", "US")} << "GP" << QStringList{"1Y"} << O{"CSV:US GP 1Y"};
    // A class share keeps its "."; only the exchange is joined by ":".
    QTest::newRow("class share") << S{summary("BRK.B", "US")} << "GP" << QStringList{} << O{"BRK.B:US GP"};
    QTest::newRow("class share no exchange") << S{summary("BRK.B", nullptr)} << "GP" << QStringList{}
                                             << O{"BRK.B GP"};
}

void TestCommand::formats()
{
    QFETCH(std::optional<SecuritySummary>, security);
    QFETCH(QString, mnemonic);
    QFETCH(QStringList, args);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(format_command(security, mnemonic, args), expected);
}

// What format_command builds reads back as that very security, against every mnemonic of the
// function table and the shell commands.
void TestCommand::format_command_reads_back_data()
{
    QTest::addColumn<QString>("ticker");
    QTest::addColumn<QString>("exchange");
    QTest::newRow("plain") << "EQNR" << "OL";
    QTest::newRow("mnemonic ticker") << "GP" << "US";
    QTest::newRow("shell command ticker") << "csv" << "us";
    QTest::newRow("class share") << "BRK.B" << "US";
    // The ticker stands without its caret, the form that both functions accept.
    QTest::newRow("index") << "GSPC" << "INDX";
}

void TestCommand::format_command_reads_back()
{
    QFETCH(QString, ticker);
    QFETCH(QString, exchange);
    QSet<QString> every = SHELL_COMMANDS;
    for (const FunctionRow& row : function_rows()) every.insert(row.mnemonic);
    const auto text = format_command(ticker, exchange, QStringLiteral("DES"), {"1Y"});
    // QVERIFY leaves the slot when no text was built, so the dereference below is reached with a
    // value.
    QVERIFY(text);
    const Command command = parse(*text, every);
    QCOMPARE(command.mnemonic, QStringLiteral("DES"));
    // format_command keeps the case and parse raises it: "csv:us DES 1Y" comes back as CSV and US.
    QCOMPARE(command.symbol, std::optional<QString>(ticker.toUpper()));
    QCOMPARE(command.exchange, std::optional<QString>(exchange.toUpper()));
    QCOMPARE(command.args, QStringList{"1Y"});
}

// An id is a whole number within 64 bits; an implausible one reads as missing, never as a
// converted value.
void TestCommand::summary_id_data()
{
    QTest::addColumn<QString>("id");  // JSON text
    QTest::addColumn<std::optional<long long>>("expected");
    using I = std::optional<long long>;
    QTest::newRow("integer") << "2001" << I{2001};
    // JSON reads this as a floating-point number; it still counts because nothing follows the
    // point but zero.
    QTest::newRow("whole float") << "2001.0" << I{2001};
    QTest::newRow("text") << "\" 2001 \"" << I{2001};
    // This is 2^63 - 1. A double has 53 bits of precision and would round it up to 2^63, so an
    // integer must not pass through one on the way.
    QTest::newRow("largest") << "9223372036854775807" << I{9223372036854775807LL};
    QTest::newRow("8.9e46") << "8.9e46" << I{};
    QTest::newRow("-8.9e46") << "-8.9e46" << I{};
    QTest::newRow("1e300") << "1e300" << I{};
    QTest::newRow("2^63") << "9223372036854775808" << I{};
    // Words that common number readers accept as floating-point values still give no id.
    QTest::newRow("nan text") << "\"nan\"" << I{};
    QTest::newRow("inf text") << "\"inf\"" << I{};
    QTest::newRow("1e300 text") << "\"1e300\"" << I{};
    QTest::newRow("fraction") << "2001.5" << I{};
    // A boolean is not taken as 1.
    QTest::newRow("flag") << "true" << I{};
    QTest::newRow("null") << "null" << I{};
}

void TestCommand::summary_id()
{
    QFETCH(QString, id);
    QFETCH(std::optional<long long>, expected);
    // Json reads a braced list of pairs with string keys as an object. The id goes in already
    // parsed, so the row's text decides whether it is an integer, a float, a string, a flag or
    // null.
    const SecuritySummary summary(Json{{"id", Json::parse(id.toStdString())}, {"ticker", "EQNR"}});
    QCOMPARE(summary.id(), expected);
}

QTEST_MAIN(TestCommand)
#include "test_command.moc"
