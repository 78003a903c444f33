/*
 * Checks the command line of the shell in both directions: parse() turns typed text into a Command
 * of mnemonic, optional symbol and exchange, and arguments, and format_command() turns a security,
 * a mnemonic and arguments back into such text. Tables of accepted and rejected input drive
 * parse() with the mnemonics from known_mnemonics(), and a third table drives format_command().
 * The last test feeds the output of one into the other, which is why format_command() must return
 * nothing for a security that parse() would refuse or read differently.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include "command/command.h"
#include "command/registry.h"
#include "command/security_summary.h"

// addColumn and QFETCH carry a column through Qt's metatype system, which these declarations tell
// about the optional types. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<SecuritySummary>)

namespace {

// Four functions plus the shell's own commands; the tests expect parse() to refuse other function
// words. The LOGIN rows depend on the union, and several reject rows on FOO and EQNR being absent.
QSet<QString> known_mnemonics()
{
    QSet<QString> set{QStringLiteral("WEI"), QStringLiteral("DES"), QStringLiteral("GP"),
                      QStringLiteral("FA")};
    return set.unite(SHELL_COMMANDS);
}

// A null pointer leaves the member out, while "" stores an empty string; the tables use both
// because format_command() must treat them alike.
SecuritySummary summary(const char* ticker, const char* exchange)
{
    Json j = Json::object();
    if (ticker) j["ticker"] = ticker;
    if (exchange) j["exchange"] = exchange;
    return SecuritySummary(j);
}

}  // namespace

class TestCommand : public QObject {
    Q_OBJECT
private slots:
    void parse_accepts_data();
    void parse_accepts();
    void parse_rejects_data();
    void parse_rejects();
    void formats_data();
    void formats();
    void format_command_reads_back();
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
    // eqnr:ol is no known mnemonic, so it is split at the colon into symbol and exchange; des is
    // then the function and 1y an argument. All parts are upper-cased.
    QTest::newRow("symbol exchange args")
        << "eqnr:ol des 1y" << "DES" << O{"EQNR"} << O{"OL"} << QStringList{"1Y"};
    QTest::newRow("symbol-bound bare") << "GP" << "GP" << O{} << O{} << QStringList{};
    // A known mnemonic in first place ends the search for a symbol, so EQNR becomes an argument.
    QTest::newRow("mnemonic first wins")
        << "DES EQNR" << "DES" << O{} << O{} << QStringList{"EQNR"};
    // The colon keeps GP:US from matching the mnemonic GP, so it is read as a security.
    QTest::newRow("ticker spelled like mnemonic") << "GP:US DES" << "DES" << O{"GP"} << O{"US"}
                                                  << QStringList{};
    QTest::newRow("dot symbol") << "BRK.B GP" << "GP" << O{"BRK.B"} << O{} << QStringList{};
    QTest::newRow("dash symbol") << "BRK-B GP" << "GP" << O{"BRK-B"} << O{} << QStringList{};
    QTest::newRow("caret inside") << "X^Y:OL GP" << "GP" << O{"X^Y"} << O{"OL"} << QStringList{};
    QTest::newRow("shell command") << "LOGIN" << "LOGIN" << O{} << O{} << QStringList{};
    QTest::newRow("symbol before shell command")
        << "X LOGIN" << "LOGIN" << O{"X"} << O{} << QStringList{};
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
    QTest::newRow("unknown second") << "EQNR FOO" << "unknown function 'FOO'";
    // A single word is taken as a function and not as a symbol, hence this message.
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
    // The word is put in double quotes when it contains a single quote; when it contains both
    // kinds, single quotes are used and nothing is escaped.
    QTest::newRow("single quote word") << "IT'S" << "unknown function \"IT'S\"";
    QTest::newRow("both quotes word") << "A'\"B" << "unknown function 'A'\"B'";
}

void TestCommand::parse_rejects()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        parse(text, known_mnemonics());
        QFAIL("parse accepted the text");
    } catch (const ParseError& error) {
        QCOMPARE(error.message(), message);
        // fromStdString decodes UTF-8, so what() must carry the message in that encoding; the ÅSA
        // row would show a difference.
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
    QTest::newRow("empty exchange") << S{summary("AAPL", "")} << "GP" << QStringList{}
                                    << O{"AAPL GP"};
    // Without a ticker the exchange is dropped as well, as ":OL" would not parse.
    QTest::newRow("empty ticker") << S{summary("", "OL")} << "GP" << QStringList{"5D"}
                                  << O{"GP 5D"};
    QTest::newRow("no fields") << S{summary(nullptr, nullptr)} << "DES" << QStringList{}
                               << O{"DES"};
    QTest::newRow("empty args left out") << S{} << "HOME" << QStringList{"", "RATES"}
                                         << O{"HOME RATES"};
    QTest::newRow("case kept") << S{summary("brk.b", "us")} << "GP" << QStringList{}
                               << O{"brk.b:us GP"};
    // An empty expected value means that no text is produced. Joined as is, "A LOGOUT GP" would
    // make parse() take LOGOUT as the function, and the colon in "A:B" would turn B into an
    // exchange.
    QTest::newRow("ticker with blank") << S{summary("A LOGOUT", nullptr)} << "GP"
                                       << QStringList{} << O{};
    QTest::newRow("ticker with colon") << S{summary("A:B", nullptr)} << "GP" << QStringList{}
                                       << O{};
    QTest::newRow("exchange with blank") << S{summary("A", "OL LOGOUT")} << "GP"
                                         << QStringList{} << O{};
    QTest::newRow("leading caret") << S{summary("^GSPC", nullptr)} << "GP" << QStringList{}
                                   << O{};
    // This is ß in UTF-8. Its upper-case form is SS, which is plain ASCII, so the symbol has to be
    // judged before upper-casing.
    QTest::newRow("non-ascii") << S{summary("\xc3\x9f", nullptr)} << "GP" << QStringList{}
                               << O{};
}

void TestCommand::formats()
{
    QFETCH(std::optional<SecuritySummary>, security);
    QFETCH(QString, mnemonic);
    QFETCH(QStringList, args);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(format_command(security, mnemonic, args), expected);
}

// What format_command builds from a summary reads back as that very security.
void TestCommand::format_command_reads_back()
{
    const auto text = format_command(summary("EQNR", "OL"), QStringLiteral("DES"), {"1Y"});
    QVERIFY(text);
    const Command command = parse(*text, known_mnemonics());
    QCOMPARE(command.mnemonic, QStringLiteral("DES"));
    QCOMPARE(command.symbol, std::optional<QString>("EQNR"));
    QCOMPARE(command.exchange, std::optional<QString>("OL"));
    QCOMPARE(command.args, QStringList{"1Y"});
}

QTEST_MAIN(TestCommand)
#include "test_command.moc"
