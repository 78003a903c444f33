/*
 * Pins the fixed menu tree MENU and the rows derived from it for the main menu, a destination's
 * page and its drawer. The tree stays the same throughout; the MnemonicRegistry passed in decides
 * which rows are live, so the same calls are repeated with empty, partial and full registries.
 * Rows point back at the tree's records, and several checks compare those addresses. Each command
 * the tree can issue is also run through parse. The expected counts are written out by hand and
 * have to change together with the tree. One test switches the process-wide language and sets
 * English again before it compares anything.
 */
#include <QtTest>

#include "shell/command/command.h"
#include "shell/command/menu_tree.h"
#include "shell/command/registry.h"
#include "shell/command/function_rows.h"
#include "core/translation.h"

using namespace menu_tree;

namespace {

// Keeps the mnemonic in the case given, which the lower-case registration below depends on. The
// title and category are fillers that the checks never look at.
FunctionSpec spec(const QString& mnemonic, bool needs_symbol = false)
{
    FunctionSpec s;
    s.mnemonic = mnemonic;
    s.title = mnemonic;
    s.category = QStringLiteral("TOOLS");
    s.needs_symbol = needs_symbol;
    return s;
}

// A registry holding every row of the function table except `left_out`, as if every panel
// class were built.
MnemonicRegistry full_registry(const QStringList& left_out = {})
{
    MnemonicRegistry registry;
    for (const FunctionRow& row : function_rows())
        if (!left_out.contains(row.mnemonic)) registry.register_(to_spec(row));
    return registry;
}

// An unknown key is a mistake in the test itself, so it ends the run through qFatal, and callers
// can use the reference without a check.
const Destination& dest(const char* key)
{
    const Destination* d = destination(QString::fromUtf8(key));
    if (!d) qFatal("no destination %s", key);
    return *d;
}

// The first entry of the tree with this label.
const Entry& entry_labelled(const QString& label)
{
    for (const Destination& d : MENU)
        for (const Entry* e : d.entries())
            if (e->label == label) return *e;
    // qFatal does not return, so no value is needed on this path.
    qFatal("no entry %s", qPrintable(label));
}

// Gives null when no row carries the key. The pointer leads into `columns`, so it is valid just as
// long as they are; passing a temporary works when the result is used within the same expression.
// Headings and gaps have no destination, hence the null test before the key is read.
const MenuRow* row_for(const Columns& columns, const QString& key)
{
    for (const auto& column : columns)
        for (const MenuRow& row : column)
            if (row.destination && row.destination->key == key) return &row;
    return nullptr;
}

// A column as compact text: "S:NAME", "-" for a gap, "n" for a numbered row.
QStringList sketch(const QList<MenuRow>& rows)
{
    QStringList out;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
        case RowKind::section: out << QStringLiteral("S:") + row.label; break;
        case RowKind::gap: out << QStringLiteral("-"); break;
        // An unnumbered row of another kind comes out as "-1", which no expected list contains, so
        // it shows up as a mismatch.
        default: out << QString::number(row.number.value_or(-1)); break;
        }
    }
    return out;
}

// Both ends are included: numbered(13, 16) gives 13, 14, 15 and 16, in the form sketch uses for
// numbered rows.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}

}  // namespace

class TestMenuTree : public QObject {
    Q_OBJECT
private slots:
    void destinations_data();
    void destinations();
    void tree_totals_and_invariants();
    void every_function_reachable_and_every_mnemonic_known();
    void every_command_parses();
    void live_and_planned();
    void empty_registry_main_menu();
    void full_registry_main_menu();
    void hint_data();
    void hint();
    void destination_lookup();
    void command_for_data();
    void command_for();
    void drawer_data();
    void drawer();
    void page_numbering_and_split();
    void page_rows_follow_registry();
    void rows_are_translated_when_drawn();
    void catalogue_covers_tree();
};

void TestMenuTree::destinations_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QStringList>("flagships");
    QTest::addColumn<int>("groups");  // -1: direct
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("planned");
    QTest::addColumn<int>("left");   // page rows in the left column, gaps left out
    QTest::addColumn<int>("right");

    const QString M = QStringLiteral("MARKETS"), E = QStringLiteral("ECONOMICS & COUNTRIES"),
                  R = QStringLiteral("RESEARCH & WORKFLOW"), T = QStringLiteral("TERMINAL");
    const QString sec = QStringLiteral("security"), none;
    using L = QStringList;
    // The key stays a plain C string because it also serves as the tag of the test row.
    struct Row {
        const char* key;
        const char* label;
        QString section, context;
        QStringList flagships;
        int groups, entries, planned, left, right;
    };
    // The rows stand in MENU order. On a destination with a page the last two figures add up to
    // groups plus entries, since a group heading takes a row as well: EQUITIES has 7 + 50 = 57 =
    // 27 + 30, and WEATHER has 1 + 3 = 4, all on the left.
    const Row rows[] = {
        {"EQUITIES", "Equities", M, sec, L{"DES", "GP", "FA", "RV"}, 7, 50, 5, 27, 30},
        {"INDICES", "Indices", M, sec, L{"WEI", "MEMB", "MOV", "IMAP"}, 3, 14, 2, 7, 10},
        {"FUNDS", "ETFs & Funds", M, none, L{}, 2, 5, 5, 4, 3},
        {"RATES", "Rates & Curves", M, none, L{"YC", "WB", "FWCV", "GC3D"}, 3, 9, 2, 5, 7},
        {"GOVT", "Government Bonds", M, none, L{"WB", "SOVR", "YC"}, 2, 7, 2, 6, 3},
        {"CREDIT", "Credit", M, none, L{"BSRC", "SOVR", "CSDR", "DRSK"}, 3, 7, 1, 3, 7},
        {"MONEY", "Money Markets", M, none, L{"BTMM", "MMR", "CENB"}, 2, 4, 0, 3, 3},
        {"FX", "Currencies", M, none, L{"FX", "FXC", "WCRS", "GX24"}, 2, 8, 1, 4, 6},
        {"COMDTY", "Commodities", M, none, L{"GLCO", "CRR", "NRGY", "SEAG"}, 2, 6, 1, 3, 5},
        {"VOL", "Options & Volatility", M, none, L{"VOLX", "OVML", "HVG"}, 2, 5, 2, 3, 4},
        {"FUT", "Futures & Derivatives", M, none, L{"COT"}, 2, 4, 3, 2, 4},
        {"CRYPTO", "Crypto", M, none, L{}, 1, 3, 3, 4, 0},
        {"ECON", "Economic Analysis", E, none, L{"ECST", "ECWB", "ECFC"}, 2, 19, 0, 5, 16},
        {"CBANKS", "Central Banks", E, none, L{"CENB", "FED", "TAYL"}, 2, 6, 1, 3, 5},
        {"COUNTRY", "Regions & Countries", E, none, L{}, 2, 4, 3, 2, 4},
        {"WEATHER", "Weather & Climate", E, none, L{}, 1, 3, 0, 4, 0},
        {"NEWS", "News & Research", R, none, L{"N", "TOP", "NT", "NI"}, 3, 7, 1, 4, 6},
        {"CALENDARS", "Calendars & Events", R, none, L{"DAYB", "ECO", "EVTS", "CACS"}, 2, 6, 0,
         6, 2},
        {"CHARTS", "Charting & Technicals", R, none, L{"GP", "GIP", "COMP", "TRA"}, 3, 11, 1, 9,
         5},
        {"ESTIMATES", "Estimates & Earnings", R, sec, L{"ERN", "EE", "EEG", "ANR"}, 2, 7, 1, 5,
         4},
        {"SCREENING", "Screening & Backtests", R, none, L{"SCR", "EQBT", "CIX"}, 2, 5, 2, 3, 4},
        {"PORTFOLIO", "Portfolio Management", R, QStringLiteral("portfolio"),
         L{"PORT", "PRTU", "CIX"}, 6, 27, 19, 16, 17},
        {"WATCH", "Watchlists & Alerts", R, none, L{"W", "WLA", "ALRT"}, 2, 5, 2, 4, 3},
        {"IDEAS", "Trade Ideas & Notes", R, none, L{"NOTE"}, 2, 3, 2, 2, 3},
        {"SETTINGS", "Settings & Defaults", T, none, L{"SETTINGS", "LOGIN", "LOGOUT"}, 3, 7, 2, 4,
         6},
        {"SYSTEM", "System & Data Health", T, none, L{"OPS"}, 5, 13, 0, 8, 10},
        {"LAYOUTS", "Custom Layouts", T, none, L{"WKSP"}, 1, 2, 0, 3, 0},
        {"HELP", "Function reference & user guide", T, none, L{}, -1, 1, 0, 0, 0},
    };
    int number = 0;
    for (const Row& r : rows)
        QTest::newRow(r.key) << ++number << QString::fromUtf8(r.label) << r.section << r.context
                             << r.flagships << r.groups << r.entries << r.planned << r.left
                             << r.right;
}

void TestMenuTree::destinations()
{
    QFETCH(int, number);
    QFETCH(QString, label);
    QFETCH(QString, section);
    QFETCH(QString, context);
    QFETCH(QStringList, flagships);
    QFETCH(int, groups);
    QFETCH(int, entries);
    QFETCH(int, planned);
    QFETCH(int, left);
    QFETCH(int, right);

    // The key is not a column of its own; it comes back from the tag given to newRow.
    const QString key = QString::fromUtf8(QTest::currentDataTag());
    // Checked before the access below, because at() must not be given an index past the end.
    QCOMPARE(MENU.size(), 28);
    const Destination& d = MENU.at(number - 1);
    QCOMPARE(d.key, key);
    QCOMPARE(d.label, label);
    QCOMPARE(d.section, section);
    QCOMPARE(d.context, context);
    QCOMPARE(d.flagships, flagships);
    QCOMPARE(d.direct.has_value(), groups < 0);
    // The table marks a direct destination with -1, which stands for zero groups here.
    QCOMPARE(int(d.groups.size()), std::max(groups, 0));
    QCOMPARE(int(d.entries().size()), entries);
    int dim = 0;
    for (const Entry* e : d.entries()) dim += e->is_planned() ? 1 : 0;
    QCOMPARE(dim, planned);

    // The page's column split, which depends on the tree alone.
    const MnemonicRegistry empty;
    // An empty registry is enough, because registering a function changes whether a row is live,
    // not whether it exists or where it stands.
    const Columns page = page_rows(d, empty);
    const auto real_rows = [](const QList<MenuRow>& rows) {
        return int(std::count_if(rows.begin(), rows.end(),
                                 [](const MenuRow& r) { return r.kind != RowKind::gap; }));
    };
    QCOMPARE(real_rows(page[0]), left);
    QCOMPARE(real_rows(page[1]), right);
}

void TestMenuTree::tree_totals_and_invariants()
{
    int groups = 0, entries = 0, planned = 0;
    QSet<QString> keys;
    for (const Destination& d : MENU) {
        // destination() looks records up by key, so a repeated key would leave one of them out of
        // reach.
        QVERIFY2(!keys.contains(d.key), qPrintable(d.key));
        keys.insert(d.key);
        QCOMPARE(d.key, d.key.toUpper());
        QVERIFY(SECTIONS.contains(d.section));
        QCOMPARE(d.direct.has_value(), d.key == QLatin1String("HELP"));
        // A destination has either a direct entry or groups, never both and never neither.
        QVERIFY(d.direct ? d.groups.isEmpty() : !d.groups.isEmpty());
        QCOMPARE(d.has_page(), !d.direct);
        groups += int(d.groups.size());
        // Gathers the mnemonics this destination's entries use, so that the flagships can be
        // checked against it. A planned entry adds nothing, which means a flagship cannot name
        // one.
        QSet<QString> own;
        for (const Entry* e : d.entries()) {
            ++entries;
            QVERIFY(!e->label.isEmpty());
            if (e->is_planned()) {
                ++planned;
                // Arguments without a mnemonic could never be sent.
                QVERIFY(e->args.isEmpty());
            } else {
                // Past the planned test an entry has a mnemonic, so the optional can be
                // dereferenced.
                QCOMPARE(*e->mnemonic, e->mnemonic->toUpper());
                own.insert(*e->mnemonic);
            }
        }
        for (const QString& f : d.flagships)
            QVERIFY2(own.contains(f), qPrintable(d.key + QLatin1Char(' ') + f));
    }
    // These are the sums of the matching columns in destinations_data, with the -1 of HELP counted
    // as zero. An added entry changes both places.
    QCOMPARE(groups, 69);
    QCOMPARE(entries, 248);
    QCOMPARE(planned, 61);
    // The repeats the tree relies on.
    const auto count_in = [](const char* key, const char* mnemonic) {
        int n = 0;
        // An optional without a value compares unequal to a string, so planned entries are not
        // counted.
        for (const Entry* e : dest(key).entries())
            n += e->mnemonic == QString::fromUtf8(mnemonic) ? 1 : 0;
        return n;
    };
    QCOMPARE(count_in("WEATHER", "WETR"), 3);
    QCOMPARE(count_in("SYSTEM", "OPS"), 5);
    // WB is listed under two destinations, once in each, so a mnemonic does not identify a single
    // place in the tree.
    QCOMPARE(count_in("RATES", "WB"), 1);
    QCOMPARE(count_in("GOVT", "WB"), 1);
}

void TestMenuTree::every_function_reachable_and_every_mnemonic_known()
{
    QSet<QString> table;
    // The covered set is compared in upper case, so the table's names are raised to match.
    for (const FunctionRow& row : function_rows()) table.insert(row.mnemonic.toUpper());
    // A new function has to raise this number and, by the reachability check below, also needs an
    // entry in the tree.
    QCOMPARE(table.size(), 138);

    const QSet<QString>& covered = covered_mnemonics();
    // Checked in both directions: first that nothing in the tree names an unknown function, then
    // that no function is left without an entry. HOME is exempt from the second check and has to
    // stay out of the covered set.
    for (const QString& m : covered)
        QVERIFY2(table.contains(m) || SHELL_COMMANDS.contains(m),
                 qPrintable(m + QStringLiteral(" names no function")));
    for (const QString& m : table)
        if (m != QLatin1String("HOME"))
            QVERIFY2(covered.contains(m), qPrintable(m + QStringLiteral(" is unreachable")));
    QVERIFY(!covered.contains(QStringLiteral("HOME")));
    for (const QString& shell : SHELL_COMMANDS) QVERIFY(covered.contains(shell));
}

void TestMenuTree::every_command_parses()
{
    const MnemonicRegistry registry = full_registry();
    QSet<QString> mnemonics = SHELL_COMMANDS;
    for (const FunctionRow& row : function_rows()) mnemonics.insert(row.mnemonic.toUpper());

    const QString symbol = QStringLiteral("EQNR:OL");
    int with_symbol = 0;
    for (const Destination& d : MENU) {
        for (const Entry* e : d.entries()) {
            if (e->is_planned()) {
                // A planned entry gives an empty string rather than a partial command, with or
                // without a symbol.
                QVERIFY(e->command().isEmpty());
                QVERIFY(e->command_for(registry, symbol).isEmpty());
                continue;
            }
            const QString text = e->command_for(registry, symbol);
            // Declared outside the try block because the comparisons after it need the result.
            Command parsed;
            try {
                parsed = parse(text, mnemonics);
            } catch (const ParseError& err) {
                QFAIL(qPrintable(text + QStringLiteral(": ") + err.message()));
            }
            QCOMPARE(parsed.mnemonic, *e->mnemonic);
            // parse splits at blanks and raises the case, so this holds just when the arguments
            // stored in the tree are single upper-case words.
            QCOMPARE(parsed.args, e->args);
            if (e->wants_symbol(registry)) {
                ++with_symbol;
                QCOMPARE(parsed.symbol, std::optional<QString>(QStringLiteral("EQNR")));
                QCOMPARE(parsed.exchange, std::optional<QString>(QStringLiteral("OL")));
            } else {
                QVERIFY(!parsed.symbol.has_value());
            }
        }
    }
    // Guards the branch above: if no entry wanted a symbol, the checks on EQNR and OL would never
    // run and the test would pass without them.
    QVERIFY(with_symbol > 0);
}

void TestMenuTree::live_and_planned()
{
    MnemonicRegistry registry;
    registry.register_(spec(QStringLiteral("des"), true));  // stored in lower case
    registry.register_(spec(QStringLiteral("GP")));

    QVERIFY(entry_labelled(QStringLiteral("Security description")).is_live(registry));
    // The tree spells this mnemonic in upper case and the registration in lower case, so both the
    // lookup and the symbol flag must ignore case.
    QVERIFY(entry_labelled(QStringLiteral("Security description")).wants_symbol(registry));
    QVERIFY(entry_labelled(QStringLiteral("Price chart")).is_live(registry));
    // The need for a symbol comes from the registered spec and not from the tree; GP was
    // registered above without it.
    QVERIFY(!entry_labelled(QStringLiteral("Price chart")).wants_symbol(registry));
    QVERIFY(!entry_labelled(QStringLiteral("Financial analysis")).is_live(registry));
    // This entry is planned, so no registration can make it live.
    QVERIFY(!entry_labelled(QStringLiteral("Peers & comparables")).is_live(registry));

    // An entry's own mnemonic in any case, and shell commands without a registry row.
    QVERIFY((Entry{QStringLiteral("x"), QStringLiteral("gp"), {}}).is_live(registry));
    for (const char* label : {"Sign in", "Sign out", "Export focused panel"}) {
        const Entry& e = entry_labelled(QString::fromUtf8(label));
        QVERIFY(e.is_live(registry));
        QVERIFY(!e.wants_symbol(registry));
    }
    // A planned entry stays dim whatever is registered.
    const MnemonicRegistry full = full_registry();
    for (const Destination& d : MENU)
        for (const Entry* e : d.entries())
            if (e->is_planned()) QVERIFY(!e->is_live(full) && !e->wants_symbol(full));
}

void TestMenuTree::empty_registry_main_menu()
{
    const MnemonicRegistry empty;
    const Columns columns = main_menu_columns(empty);
    for (const auto& column : columns) {
        for (const MenuRow& row : column) {
            // Section headings and gaps carry no destination and have no state to check.
            if (!row.destination) continue;
            const QString key = row.destination->key;
            // Two destinations are live with nothing registered, because they list shell commands.
            // Here the flagship SETTINGS drops out as unregistered, and LOGIN and LOGOUT remain.
            if (key == QLatin1String("SETTINGS")) {
                QVERIFY(row.live);
                QCOMPARE(row.hint, QStringLiteral("LOGIN \u00b7 LOGOUT"));
            } else if (key == QLatin1String("SYSTEM")) {
                QVERIFY(row.live);
                // OPS is the single flagship and is not registered, so the hint falls back to the
                // live entries, of which CSV is the one left.
                QCOMPARE(row.hint, QStringLiteral("CSV"));
            } else {
                QVERIFY2(!row.live, qPrintable(key));
                QCOMPARE(row.hint, QStringLiteral("awaiting data"));
            }
        }
    }
    const MenuRow* help = row_for(columns, QStringLiteral("HELP"));
    QVERIFY(help);
    // HELP has no page, so its row is of the entry kind even on the main menu. While its function
    // is not registered it shows the same waiting text as the others.
    QCOMPARE(help->kind, RowKind::entry);
    QCOMPARE(help->hint, QStringLiteral("awaiting data"));

    const MenuCounts c = counts(empty);
    QCOMPARE(c.destinations, 28);
    // SETTINGS and SYSTEM are the two; the other 26 make up the total of 28.
    QCOMPARE(c.live, 2);
    QCOMPARE(c.awaiting, 26);
}

void TestMenuTree::full_registry_main_menu()
{
    const MnemonicRegistry registry = full_registry();
    const Columns columns = main_menu_columns(registry);

    // Numbers run on from one section to the next and from the left column to the right. Headings
    // and gaps take none, and a gap stands between two sections but not above the first.
    const QStringList left = QStringList{QStringLiteral("S:MARKETS")} + numbered(1, 12) +
                             QStringList{QStringLiteral("-"),
                                         QStringLiteral("S:ECONOMICS & COUNTRIES")} +
                             numbered(13, 16);
    const QStringList right = QStringList{QStringLiteral("S:RESEARCH & WORKFLOW")} +
                              numbered(17, 24) +
                              QStringList{QStringLiteral("-"), QStringLiteral("S:TERMINAL")} +
                              numbered(25, 28);
    QCOMPARE(sketch(columns[0]), left);
    QCOMPARE(sketch(columns[1]), right);

    // Rows run in MENU order and every destination row carries its record and label.
    int expected = 0;
    for (const auto& column : columns) {
        for (const MenuRow& row : column) {
            if (!row.number) continue;
            // Each numbered row takes the next record, so the final count of 28 shows that every
            // destination appeared once and in order.
            const Destination& d = MENU.at(expected++);
            // Compares addresses: the row has to point at the record inside MENU, not at a copy.
            QCOMPARE(row.destination, &d);
            QCOMPARE(row.label, d.label);
            QCOMPARE(row.kind, d.direct ? RowKind::entry : RowKind::destination);
            // All the entries of these two are planned, 5 of 5 and 3 of 3, so even a full registry
            // leaves them dim.
            const bool dim = d.key == QLatin1String("FUNDS") || d.key == QLatin1String("CRYPTO");
            QCOMPARE(row.live, !dim);
            if (dim) QCOMPARE(row.hint, QStringLiteral("awaiting data"));
        }
    }
    QCOMPARE(expected, 28);
    QCOMPARE(row_for(columns, QStringLiteral("EQUITIES"))->hint,
             QStringLiteral("DES \u00b7 GP \u00b7 FA \u00b7 RV"));

    const MenuRow* help = row_for(columns, QStringLiteral("HELP"));
    QCOMPARE(help->kind, RowKind::entry);
    QCOMPARE(help->number, std::optional<int>(28));
    QCOMPARE(help->entry, &*dest("HELP").direct);
    QVERIFY(help->live);
    // A live direct entry has no hint at all, as it has no flagships to show.
    QCOMPARE(help->hint, QString());
    QCOMPARE(help->entry->command_for(registry), QStringLiteral("HELP"));

    const MenuCounts c = counts(registry);
    QCOMPARE(c.destinations, 28);
    QCOMPARE(c.live, 26);
    QCOMPARE(c.awaiting, 2);
}

void TestMenuTree::hint_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("left_out");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("hint");
    using L = QStringList;
    QTest::newRow("flagships") << "EQUITIES" << L{} << 4 << L{"DES", "GP", "FA", "RV"};
    // A missing flagship is not replaced: three names come back although the limit is four.
    QTest::newRow("unregistered flagship drops out")
        << "EQUITIES" << L{"DES"} << 4 << L{"GP", "FA", "RV"};
    QTest::newRow("cut to limit") << "EQUITIES" << L{} << 2 << L{"DES", "GP"};
    // The fallback applies when no flagship is live, and takes the live entries in tree order up
    // to the limit.
    QTest::newRow("no live flagship: live entries")
        << "SYSTEM" << L{"OPS"} << 4 << L{"CSV", "MY", "ADMIN", "SUB"};
    // Three entries share WETR, but the hint names a mnemonic once.
    QTest::newRow("no flagships, repeats once") << "WEATHER" << L{} << 4 << L{"WETR"};
    // Three of the four entries are planned, which leaves a single name.
    QTest::newRow("no flagships, tree order")
        << "COUNTRY" << L{} << 4 << L{"WEM"};
    // Of 7 entries 2 are planned and 3 belong to the flagships taken out, so two names are left.
    QTest::newRow("flagship shared with entry list")
        << "GOVT" << L{"WB", "SOVR", "YC"} << 4 << L{"CRVS", "CSDR"};
    // The hint itself is an empty list; the waiting text seen on the main menu is put in when the
    // row is built.
    QTest::newRow("nothing live") << "FUNDS" << L{} << 4 << L{};
    QTest::newRow("direct has none") << "HELP" << L{} << 4 << L{};
}

void TestMenuTree::hint()
{
    QFETCH(QString, key);
    QFETCH(QStringList, left_out);
    QFETCH(int, limit);
    QFETCH(QStringList, hint);
    const MnemonicRegistry registry = full_registry(left_out);
    // The registry is the whole function table minus the names in `left_out`, which is how a row
    // takes a flagship out of play.
    QCOMPARE(destination(key)->hint(registry, limit), hint);
}

void TestMenuTree::destination_lookup()
{
    QCOMPARE(destination(QStringLiteral("equities")), &MENU.at(0));
    QCOMPARE(destination(QStringLiteral("EQUITIES")), &MENU.at(0));
    // The last of the 28 records, found with mixed case.
    QCOMPARE(destination(QStringLiteral("Help")), &MENU.at(27));
    QVERIFY(!destination(QStringLiteral("HELP"))->has_page());
    // Unknown and empty keys give null rather than an error. Case is ignored but blanks are not
    // trimmed, so the key with a leading blank finds nothing.
    QVERIFY(!destination(QStringLiteral("NOPE")));
    QVERIFY(!destination(QString()));
    QVERIFY(!destination(QStringLiteral(" EQUITIES")));
}

void TestMenuTree::command_for_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("command_for");
    // The last two columns differ in who decides about the symbol: command puts any symbol it is
    // given in front, while command_for asks the registry whether the function wants one.
    QTest::newRow("symbol function") << "Short interest" << "EQNR:OL" << "EQNR:OL SI"
                                     << "EQNR:OL SI";
    QTest::newRow("board runs bare") << "World equity indices" << "EQNR:OL" << "EQNR:OL WEI"
                                     << "WEI";
    // Shell commands have no spec to ask for a symbol, so command_for leaves it out.
    QTest::newRow("shell command") << "Sign in" << "EQNR:OL" << "EQNR:OL LOGIN" << "LOGIN";
    // The entry's own argument follows the mnemonic, which is how several entries can share one
    // function.
    QTest::newRow("sub-view") << "System status" << "EQNR:OL" << "EQNR:OL OPS SS" << "OPS SS";
    QTest::newRow("argument word") << "Climate history" << "" << "WETR CLIMATE"
                                   << "WETR CLIMATE";
    // With an empty symbol the command goes out bare, even for a function that wants one.
    QTest::newRow("no symbol given") << "Security description" << "" << "DES" << "DES";
    QTest::newRow("planned") << "Peers & comparables" << "EQNR:OL" << "" << "";
}

void TestMenuTree::command_for()
{
    QFETCH(QString, label);
    QFETCH(QString, symbol);
    QFETCH(QString, command);
    QFETCH(QString, command_for);
    const MnemonicRegistry registry = full_registry();
    const Entry& e = entry_labelled(label);
    QCOMPARE(e.command(symbol), command);
    QCOMPARE(e.command_for(registry, symbol), command_for);
}

void TestMenuTree::drawer_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("registered");  // empty: the whole table
    QTest::addColumn<QStringList>("mnemonics");
    QTest::addColumn<QString>("more");
    using L = QStringList;
    // Four flagships come first and one more live entry fills the drawer to five. The closing row
    // counts the live entries of the whole destination: 50 less 5 planned gives 45.
    QTest::newRow("flagships first") << "EQUITIES" << L{} << L{"DES", "GP", "FA", "RV", "CN"}
                                     << "all 45 in EQUITIES \u203a";
    // Unlike the hint, the drawer keeps repeats, because each is an entry of its own with its own
    // label.
    QTest::newRow("repeats of one mnemonic")
        << "WEATHER" << L{} << L{"WETR", "WETR", "WETR"} << "all 3 in WEATHER \u203a";
    // A flagship brings all its entries to the front, so five of OPS fill the drawer before any
    // other function gets a place.
    QTest::newRow("repeated flagship ranks with it")
        << "SYSTEM" << L{} << L{"OPS", "OPS", "OPS", "OPS", "OPS"} << "all 13 in SYSTEM \u203a";
    // RV leads as a flagship although CN was registered first; the order of registration plays no
    // part.
    QTest::newRow("fewer live than limit")
        << "EQUITIES" << L{"CN", "RV", "SI"} << L{"RV", "CN", "SI"} << "all 3 in EQUITIES \u203a";
    // With nothing live the drawer still has its closing row.
    QTest::newRow("nothing live") << "FUNDS" << L{} << L{} << "all 0 in FUNDS \u203a";
}

void TestMenuTree::drawer()
{
    QFETCH(QString, key);
    QFETCH(QStringList, registered);
    QFETCH(QStringList, mnemonics);
    QFETCH(QString, more);

    MnemonicRegistry registry;
    // An empty list stands for the full table, so this column cannot express a registry with
    // nothing in it.
    if (registered.isEmpty()) {
        registry = full_registry();
    } else {
        for (const QString& m : registered) registry.register_(spec(m));
    }
    const Destination& d = *destination(key);
    const QList<MenuRow> rows = peek_rows(d, registry);
    // One row more than the entries, for the closing "more" row. The size is checked first because
    // the loop indexes by the expected list.
    QCOMPARE(rows.size(), mnemonics.size() + 1);
    for (qsizetype i = 0; i < mnemonics.size(); ++i) {
        const MenuRow& r = rows[i];
        QCOMPARE(r.kind, RowKind::entry);
        QCOMPARE(*r.entry->mnemonic, mnemonics[i]);
        QCOMPARE(r.label, r.entry->label);
        QCOMPARE(r.destination, &d);
        QVERIFY(r.live);
        // Drawer rows carry no number, unlike the rows of the main menu and of a page.
        QVERIFY(!r.number.has_value());
        QCOMPARE(r.hint, QString());
    }
    const MenuRow& last = rows.last();
    QCOMPARE(last.kind, RowKind::more);
    QCOMPARE(last.label, more);
    QCOMPARE(last.destination, &d);
    QVERIFY(!last.number.has_value());

    // A larger limit never reorders, it only unfolds more.
    const QList<MenuRow> wide = peek_rows(d, registry, 100);
    // Entries are compared by address, so two repeats of one mnemonic that changed places would be
    // noticed.
    for (qsizetype i = 0; i < mnemonics.size(); ++i) QCOMPARE(wide[i].entry, rows[i].entry);
    // The count covers the live entries of the destination and does not depend on how many are
    // shown.
    QCOMPARE(wide.last().label, more);
}

void TestMenuTree::page_numbering_and_split()
{
    const MnemonicRegistry registry = full_registry();
    const Columns page = page_rows(dest("EQUITIES"), registry);

    // Numbers run 1..57 through the left column and on through the right; a gap separates
    // consecutive groups within a column and takes no number.
    int next = 1;
    for (const auto& column : page) {
        for (qsizetype i = 0; i < column.size(); ++i) {
            const MenuRow& r = column[i];
            if (r.kind == RowKind::gap) {
                QVERIFY(!r.number.has_value());
                // The index test comes first, so a column opening with a gap fails here. A gap is
                // also expected to have a group heading after it, which is why the next row is
                // read without a bounds check.
                QVERIFY(i > 0 && column[i + 1].kind == RowKind::group);
                continue;
            }
            QCOMPARE(r.number, std::optional<int>(next++));
        }
        QCOMPARE(column.first().kind, RowKind::group);
    }
    // The counter stands one past the last number given; 57 is 7 group headings plus 50 entries.
    QCOMPARE(next - 1, 57);
    // The split falls between two groups, so the right column opens with a heading and goes on
    // from 27 to 28.
    QCOMPARE(page[1].first().label, QStringLiteral("Charting"));
    QCOMPARE(page[1].first().number, std::optional<int>(28));
    QCOMPARE(page[0].last().number, std::optional<int>(27));

    // A single-group page keeps everything left.
    const Columns weather = page_rows(dest("WEATHER"), registry);
    // The heading is row 1 and the three entries are rows 2 to 4.
    QCOMPARE(sketch(weather[0]), numbered(1, 4));
    QVERIFY(weather[1].isEmpty());
    // Index 2 is the second entry, as the heading takes index 0.
    QCOMPARE(weather[0][2].entry->command_for(registry), QStringLiteral("WETR CLIMATE"));

    // A destination without a page has no page rows.
    const Columns help = page_rows(dest("HELP"), registry);
    QVERIFY(help[0].isEmpty() && help[1].isEmpty());
}

void TestMenuTree::page_rows_follow_registry()
{
    MnemonicRegistry registry;
    registry.register_(spec(QStringLiteral("PORT")));
    const Destination& portfolio = dest("PORTFOLIO");
    const Columns before = page_rows(portfolio, registry);
    // PORT is the one live entry of 27, so 26 are waiting. Planned entries and functions not yet
    // registered are counted together there.
    QCOMPARE(page_counts(portfolio, registry).functions, 1);
    QCOMPARE(page_counts(portfolio, registry).awaiting, 26);

    // Registering a function is the whole change: the same rows light up, numbers stay put.
    registry.register_(spec(QStringLiteral("PRSK")));
    const Columns after = page_rows(portfolio, registry);
    for (int c = 0; c < 2; ++c) {
        // Equal sizes are checked before the loop, because `before` is read with the same index.
        QCOMPARE(after[c].size(), before[c].size());
        for (qsizetype i = 0; i < after[c].size(); ++i) {
            const MenuRow& r = after[c][i];
            QCOMPARE(r.number, before[c][i].number);
            // Group headings and gaps are compared by number alone; the state below belongs to
            // entries.
            if (r.kind != RowKind::entry) continue;
            QCOMPARE(r.live, r.entry->is_live(registry));
            QCOMPARE(r.hint, r.live ? QString() : QStringLiteral("awaiting data"));
            if (r.entry->mnemonic == QStringLiteral("PRSK")) {
                QVERIFY(r.live);
                // `before` was built ahead of the second registration and still reads as dim. A
                // row stores its state when it is built, so a view has to build its rows again
                // after the registry changes.
                QVERIFY(!before[c][i].live);
            }
        }
    }
    QCOMPARE(page_counts(portfolio, registry).functions, 2);

    const PageCounts full = page_counts(portfolio, full_registry());
    // With every function registered just the planned entries wait: 8 + 19 = 27.
    QCOMPARE(full.functions, 8);
    QCOMPARE(full.awaiting, 19);
}

void TestMenuTree::rows_are_translated_when_drawn()
{
    const MnemonicRegistry empty;
    // Texts are translated while the rows are built, so both calls have to stand between the two
    // switches of language. English is set again before the first comparison, because a failing
    // QCOMPARE leaves the slot at once and would leave the following tests in Norwegian.
    translation::activate(QStringLiteral("nb"));
    const Columns columns = main_menu_columns(empty);
    // LOGIN and LOGOUT are live without any registration, which gives the count of 2 expected
    // below.
    const QList<MenuRow> drawer = peek_rows(dest("SETTINGS"), empty);
    translation::activate(QStringLiteral("en"));

    const MenuRow* funds = row_for(columns, QStringLiteral("FUNDS"));
    QCOMPARE(funds->hint, QStringLiteral("avventer data"));
    QCOMPARE(columns[0].first().label, QStringLiteral("MARKEDER"));
    // The key and the records stay English.
    QCOMPARE(drawer.last().label, QStringLiteral("alle 2 i SETTINGS \u203a"));
    QCOMPARE(funds->destination->label, QStringLiteral("ETFs & Funds"));
    // Drawn again in English, the same tree reads English.
    QCOMPARE(row_for(main_menu_columns(empty), QStringLiteral("FUNDS"))->hint,
             QStringLiteral("awaiting data"));
}

void TestMenuTree::catalogue_covers_tree()
{
    // Gathers the texts of the tree that are shown to the user. Keys are left out, as they appear
    // untranslated.
    QStringList texts = SECTIONS;
    texts << AWAITING_DATA << MORE_LABEL;
    for (const Destination& d : MENU) {
        texts << d.label;
        for (const Group& g : d.groups) texts << g.label;
        for (const Entry* e : d.entries()) texts << e->label;
    }
    // Labels may repeat within the tree, and a missing one should be reported once.
    texts.removeDuplicates();
    const translation::Catalogue nb = translation::catalogue_for(QStringLiteral("nb"));
    QStringList missing;
    for (const QString& text : texts)
        if (!nb.contains(text)) missing << text;
    // Tells a catalogue without any destination label, which skips the test, from one that is
    // partly filled. As soon as one such label is translated, every text gathered above has to be
    // there.
    if (std::none_of(MENU.begin(), MENU.end(),
                     [&](const Destination& d) { return nb.contains(d.label); }))
        QSKIP("the Norwegian catalogue holds none of the tree's labels yet");
    // The missing texts are collected first and reported in one message, so a single run shows the
    // whole list.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestMenuTree)
#include "test_menu_tree.moc"
