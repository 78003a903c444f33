/*
 * Checks the table of terminal functions and what is built from it, with no server running. The
 * first tests read function_rows() alone: its size, type sets, categories, spelling and some exact
 * texts. The later ones join rows to panel_builders(), build the panels, and fill a
 * MnemonicRegistry through register_all. Rows that have no builder get a FakePanel where a test
 * needs the whole table registered. The expected counts hang together, so adding or removing a row
 * means changing several of them.
 */
#include <QtTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "core/api_client.h"
#include "shell/command/registry.h"
#include "shell/command/security_summary.h"
#include "functions/function_table.h"
#include "shell/panels/panel.h"

// Lets an optional text travel in a QVariant, which is how addColumn and QFETCH carry the message
// column of the gate test. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Stands in for a panel class that is not built into this program; it names itself the way
// the real class does from the options the row binds.
class FakePanel : public Panel {
public:
    // The name is set while constructing, so MNEMONIC() can be compared as soon as a factory
    // returns.
    FakePanel(ApiClient& api, const QString& mnemonic) : Panel(api) { set_mnemonic(mnemonic); }
};

// The program's builders, plus a fake one for every row whose panel is not built yet.
PanelBuilders with_fakes_for_missing()
{
    // Starts from a copy of the real builders, so a row that has one is tested with its real
    // panel.
    PanelBuilders builders = panel_builders();
    for (const FunctionRow& row : function_rows()) {
        // Skipping rows that already have a factory keeps every mnemonic down to one builder.
        if (factory_for(row)) continue;
        // The lambda captures its own copy of the text, so it does not depend on the loop's row
        // reference after the loop ends.
        const QString m = row.mnemonic;
        builders.push_back({m, [m](ApiClient& api, QWidget* parent) -> Panel* {
                                auto* panel = new FakePanel(api, m);
                                // FakePanel's constructor takes no parent, so it is attached
                                // afterwards. With a null parent the caller owns the panel.
                                panel->setParent(parent);
                                return panel;
                            }});
    }
    return builders;
}

// A security with just a ticker and a type, enough for unsupported_message to judge by type.
std::optional<SecuritySummary> typed(const char* type)
{
    return SecuritySummary(Json{{"ticker", "X"}, {"type", type}});
}

// A hand-made registration that does not come from the table, used to show what register_all does
// with a registry that is not empty.
FunctionSpec foreign_row()
{
    FunctionSpec spec;
    spec.mnemonic = QStringLiteral("ZZZ");
    spec.title = QStringLiteral("Elsewhere");
    spec.category = QStringLiteral("TOOLS");
    spec.factory = [](ApiClient& api, QWidget*) -> Panel* { return new FakePanel(api, QStringLiteral("ZZZ")); };
    return spec;
}

}  // namespace

// Each slot builds its own registry, so the slots do not depend on one another's order. Only the
// client is shared, and it is just handed to panel constructors.
class TestFunctionTable : public QObject {
    Q_OBJECT
private slots:
    void table_counts();
    void category_counts_data();
    void category_counts();
    void rows_are_well_formed();
    void exact_texts_data();
    void exact_texts();
    void builders_name_rows_of_the_table();
    void gate_on_table_rows_data();
    void gate_on_table_rows();
    void register_all_leaves_out_rows_without_builder();
    void register_all_keeps_a_filled_registry();
    void whole_table_registers_once_and_names_itself();

private:
    // Panels need a client reference to be constructed, but no test here waits for an answer, so a
    // local address without a server is enough.
    ApiClient api_{QStringLiteral("http://127.0.0.1:9"), QString()};
};

// The five type counters split the table without overlap: 30 + 7 + 6 + 6 + 89 = 138. The 49 rows
// with a type set are the 48 that need a symbol plus CORR, which is gated by type although it runs
// without one.
void TestFunctionTable::table_counts()
{
    const auto& rows = function_rows();
    QCOMPARE(rows.size(), std::size_t(138));

    int needs_symbol = 0;
    int stocks = 0, stocks_and_indices = 0, indices = 0, chartable = 0, absent = 0;
    QStringList gated_without_symbol;
    for (const FunctionRow& r : rows) {
        // A row that needs a symbol must also say which types it takes. The reverse is not
        // required, so such rows are collected by name and compared below.
        if (r.needs_symbol) {
            ++needs_symbol;
            QVERIFY2(r.supported_types.has_value(), qPrintable(r.mnemonic));
        } else if (r.supported_types) {
            gated_without_symbol << r.mnemonic;
        }
        // The test for a missing set comes first because the branches after it dereference the
        // optional. A set equal to none of the four named ones ends the test with the row's name.
        if (!r.supported_types) ++absent;
        else if (*r.supported_types == type_sets::STOCKS) ++stocks;
        else if (*r.supported_types == type_sets::STOCKS_AND_INDICES) ++stocks_and_indices;
        else if (*r.supported_types == type_sets::INDICES) ++indices;
        else if (*r.supported_types == type_sets::CHARTABLE) ++chartable;
        else QFAIL(qPrintable(r.mnemonic + QStringLiteral(": type set outside the four")));
    }
    QCOMPARE(needs_symbol, 48);
    QCOMPARE(stocks, 30);
    QCOMPARE(stocks_and_indices, 7);
    QCOMPARE(indices, 6);
    QCOMPARE(chartable, 6);
    QCOMPARE(absent, 89);
    QCOMPARE(gated_without_symbol, QStringList{QStringLiteral("CORR")});
}

// The thirteen counts add up to the table's 138 rows, so a row moved between categories changes
// two of them and a new row changes one.
void TestFunctionTable::category_counts_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("count");
    const QList<std::pair<const char*, int>> counts = {
        {"CHARTING", 14},         {"COMPANY", 24},    {"ESTIMATES & EARNINGS", 5},
        {"MARKETS & INDICES", 13}, {"MACRO & RATES", 29}, {"CREDIT", 6},
        {"FX & COMMODITIES", 11}, {"OPTIONS & VOLATILITY", 2}, {"NEWS & CALENDARS", 12},
        {"PORTFOLIO", 7},         {"TOOLS", 5},       {"WEATHER", 1},
        {"SYSTEM", 9},
    };
    // A category added to CATEGORIES without a count here fails at this line instead of going
    // unchecked.
    QCOMPARE(counts.size(), CATEGORIES.size());
    for (const auto& [category, count] : counts)
        QTest::newRow(category) << QString::fromUtf8(category) << count;
}

void TestFunctionTable::category_counts()
{
    QFETCH(QString, category);
    QFETCH(int, count);
    QVERIFY(CATEGORIES.contains(category));
    const auto& rows = function_rows();
    QCOMPARE(std::count_if(rows.begin(), rows.end(),
                           [&](const FunctionRow& r) { return r.category == category; }),
             count);
}

// Goes through the rules every row must keep, whatever its function; a new row is covered without
// touching this test.
void TestFunctionTable::rows_are_well_formed()
{
    // One to eight capitals or digits: SETTINGS just fits with eight letters, and N is the
    // shortest form.
    const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{1,8}$"));
    std::set<QString> seen;
    for (const FunctionRow& r : function_rows()) {
        const char* m = qPrintable(r.mnemonic);
        QVERIFY2(pattern.match(r.mnemonic).hasMatch(), m);
        // insert() reports false in its second member when the mnemonic was already there, which
        // catches duplicates.
        QVERIFY2(seen.insert(r.mnemonic).second, m);
        // A typed word cannot be both a shell command and a function of the table.
        QVERIFY2(!SHELL_COMMANDS.contains(r.mnemonic), m);
        QVERIFY2(CATEGORIES.contains(r.category), m);
        QVERIFY2(!r.title.trimmed().isEmpty(), m);
        QVERIFY2(!r.description.trimmed().isEmpty(), m);
        // The usage line names the function itself.
        QVERIFY2(r.usage.split(QLatin1Char(' ')).contains(r.mnemonic), m);
        // Compares addresses, not contents: the lookup ignores case and must return the very row
        // in the table, not a copy or another row of the same name.
        QCOMPARE(function_row(r.mnemonic.toLower()), &r);
    }
    QCOMPARE(function_row(QStringLiteral("LOGIN")), nullptr);
    // These four cover the edges of the pattern: eight letters, digits within the name, and a
    // single letter.
    QVERIFY(seen.count(QStringLiteral("SETTINGS")) && seen.count(QStringLiteral("GC3D")) &&
            seen.count(QStringLiteral("GX24")) && seen.count(QStringLiteral("N")));
}

// Mostly texts with characters that are easily lost: dashes, σ, ², æ, the ellipsis and doubled
// blanks. Qt Test reads the literals as UTF-8, so this source must stay in that encoding.
void TestFunctionTable::exact_texts_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("DES description")
        << "DES" << "description"
        << "Security description: company profile, classification, TTM valuation metrics. "
           "Indices and commodities get a summary card.";
    QTest::newRow("COMP description, dash")
        << "COMP" << "description"
        << "Multi-security comparison, each series rebased to 100 at the window start — "
           "split-adjusted price returns. Up to 6 series; add more from the panel. Example: AAPL "
           "COMP MSFT GSPC:INDX.";
    QTest::newRow("HVG description, sigma")
        << "HVG" << "description"
        << "Annualized realized volatility (rolling σ of daily log returns, split-adjusted). "
           "Window buttons stack: each checked window is its own series. Example: EQNR HVG 63.";
    QTest::newRow("MRR description ends in a dash")
        << "MRR" << "description"
        << "Every index member ranked by return over the window — the full table behind MOV. "
           "Members without price data rank last with —.";
    QTest::newRow("CORR usage, two blanks") << "CORR" << "usage"
                                            << "CORR  |  SYMBOL CORR SYMBOL2 [SYMBOL3 …]";
    QTest::newRow("RRG usage, ellipsis") << "RRG" << "usage" << "BENCH RRG SYM1 [SYM2 …]";
    QTest::newRow("N usage") << "N" << "usage" << "[SYMBOL] N";
    QTest::newRow("NSQM title") << "NSQM" << "title" << "Norway price per m²";
    QTest::newRow("NOWN title") << "NOWN" << "title" << "Norwegian ownership (Aksjonærregisteret)";
    QTest::newRow("OPS title")
        << "OPS" << "title" << "Operator — status / users / groups / usage / post";
    QTest::newRow("SETTINGS title") << "SETTINGS" << "title"
                                    << "Terminal preferences — colours & type";
    QTest::newRow("HELP description")
        << "HELP" << "description"
        << "This panel. Pages on the left; HELP GP jumps straight to a function's entry.";
}

void TestFunctionTable::exact_texts()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, field);
    QFETCH(QString, text);
    const FunctionRow* r = function_row(mnemonic);
    QVERIFY(r);
    // Any field name other than title and usage is compared with the description.
    const QString actual = field == QLatin1String("title")   ? r->title
                           : field == QLatin1String("usage") ? r->usage
                                                             : r->description;
    QCOMPARE(actual, text);
}

void TestFunctionTable::builders_name_rows_of_the_table()
{
    // Every builder serves a row of the table, no row has two, and the panel it builds names
    // the row it was built for.
    QSet<QString> served;
    for (const PanelBuilder& b : panel_builders()) {
        const char* m = qPrintable(b.mnemonic);
        QVERIFY2(function_row(b.mnemonic), m);
        // function_row ignores case, so the check above would accept a lower-case builder name;
        // this one does not.
        QCOMPARE(b.mnemonic, b.mnemonic.toUpper());
        QVERIFY2(!served.contains(b.mnemonic), m);
        served.insert(b.mnemonic);
        QVERIFY2(b.factory, m);
        // Built without a parent, so the unique_ptr is the panel's sole owner and frees it on each
        // turn.
        std::unique_ptr<Panel> panel(b.factory(api_, nullptr));
        QCOMPARE(panel->MNEMONIC(), b.mnemonic);
    }
    // Other rows may still lack a builder, but these seven must have one.
    for (const char* m : {"GP", "GIP", "CNDL", "VWAP", "HOME", "HELP", "SETTINGS"})
        QVERIFY2(served.contains(QLatin1String(m)), m);
}

// An empty message means the function accepts the type. The refusal says "stocks" or "indices" for
// those two and "<type> securities" for commodities and funds.
void TestFunctionTable::gate_on_table_rows_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::optional<QString>>("message");
    using O = std::optional<QString>;
    QTest::newRow("CORR commodity") << "CORR" << "commodity" << O{};
    QTest::newRow("CORR fund") << "CORR" << "fund" << O{"CORR: not available for fund securities"};
    QTest::newRow("CN index") << "CN" << "index" << O{"CN: not available for indices"};
    QTest::newRow("N index") << "N" << "index" << O{};
    QTest::newRow("GIP commodity") << "GIP" << "commodity"
                                   << O{"GIP: not available for commodity securities"};
    QTest::newRow("VWAP index") << "VWAP" << "index" << O{"VWAP: not available for indices"};
    QTest::newRow("GP commodity") << "GP" << "commodity" << O{};
    QTest::newRow("CNDL index") << "CNDL" << "index" << O{};
    QTest::newRow("CNDL stock") << "CNDL" << "common_stock" << O{};
    for (const char* m : {"MEMB", "MOV", "MRR", "WPE", "IMAP", "GRR"})
        QTest::newRow(m) << m << "common_stock"
                         << O{QStringLiteral("%1: not available for stocks").arg(QLatin1String(m))};
    QTest::newRow("WEI stock") << "WEI" << "common_stock" << O{};
}

void TestFunctionTable::gate_on_table_rows()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, type);
    QFETCH(std::optional<QString>, message);
    const FunctionRow* r = function_row(mnemonic);
    QVERIFY(r);
    QCOMPARE(unsupported_message(to_spec(*r), typed(qPrintable(type))), message);
    // Without a security there is nothing to refuse, even for a row that needs a symbol: the type
    // gate does not report a missing one.
    QCOMPARE(unsupported_message(to_spec(*r), std::nullopt), std::optional<QString>{});
}

void TestFunctionTable::register_all_leaves_out_rows_without_builder()
{
    MnemonicRegistry registry;
    register_all(registry);

    // The expectation is taken from the builders, not written out, so a newly built panel needs no
    // change here.
    QSet<QString> expected;
    for (const PanelBuilder& b : panel_builders()) expected.insert(b.mnemonic);
    QCOMPARE(registry.mnemonics(), expected);
    // A row whose panel is not built yet stays out of the registry.
    const auto unbuilt = std::find_if(function_rows().begin(), function_rows().end(),
                                      [](const FunctionRow& r) { return !factory_for(r); });
    // Once every row has a builder the search ends at end(), which must not be dereferenced.
    if (unbuilt != function_rows().end()) QVERIFY(!registry.get(unbuilt->mnemonic));

    for (const char* m : {"GP", "GIP", "CNDL", "VWAP"}) {
        const FunctionSpec* spec = registry.get(QLatin1String(m));
        QVERIFY2(spec && spec->factory, m);
        std::unique_ptr<Panel> panel(spec->factory(api_, nullptr));
        QCOMPARE(panel->MNEMONIC(), QLatin1String(m));
    }
    // Each call builds a new panel.
    const FunctionSpec* gp = registry.get(QStringLiteral("gp"));
    // Both panels are alive at the same time; if the first were freed before the second was built,
    // the same address could come back and prove nothing.
    std::unique_ptr<Panel> a(gp->factory(api_, nullptr)), b(gp->factory(api_, nullptr));
    QVERIFY(a.get() != b.get());
}

// register_all fills only an empty registry. One foreign row is enough to keep the whole table
// out, and the fakes make sure DES is not absent merely for want of a builder.
void TestFunctionTable::register_all_keeps_a_filled_registry()
{
    MnemonicRegistry registry;
    registry.register_(foreign_row());
    register_all(registry, with_fakes_for_missing());
    QCOMPARE(registry.size(), qsizetype(1));
    QVERIFY(registry.get(QStringLiteral("ZZZ")));
    QVERIFY(!registry.get(QStringLiteral("DES")));
}

void TestFunctionTable::whole_table_registers_once_and_names_itself()
{
    // With the fakes added every row has a factory, so none is left out and the full count can be
    // expected.
    const PanelBuilders builders = with_fakes_for_missing();
    MnemonicRegistry registry;
    register_all(registry, builders);
    register_all(registry, builders);
    // The second call finds a filled registry and adds nothing: 138 entries, not 276.
    QCOMPARE(registry.size(), qsizetype(138));

    // Every factory, called with the client alone, builds its own row's function.
    for (const FunctionSpec& spec : registry.specs()) {
        const FunctionRow* row = function_row(spec.mnemonic);
        QVERIFY(row);
        QCOMPARE(spec.title, row->title);
        QCOMPARE(spec.needs_symbol, row->needs_symbol);
        QCOMPARE(spec.supported_types, row->supported_types);
        std::unique_ptr<Panel> panel(spec.factory(api_, nullptr));
        QVERIFY2(panel, qPrintable(spec.mnemonic));
        QCOMPARE(panel->MNEMONIC(), spec.mnemonic);
    }

    // The whole list, with or without factories, is the same table.
    const std::vector<FunctionSpec> all = function_specs();
    // function_specs() lists a row whether or not it has a builder, unlike register_all, and
    // begins with DES.
    QCOMPARE(all.size(), std::size_t(138));
    QCOMPARE(all.front().mnemonic, QStringLiteral("DES"));
}

// Builds the QApplication that the panels, being widgets, need before they can be constructed.
QTEST_MAIN(TestFunctionTable)
#include "test_function_table.moc"
