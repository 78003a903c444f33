// COMP and TRA against the real stand-in: lines rebased at their own first day of the range,
// the legs that fail, the cap of six lines, the range buttons that only re-anchor, the pan
// that unchecks them, and the rebased CSV.
#include <QtTest>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "analytics/ranges.h"
#include "core/api_client.h"
#include "core/app_clock.h"
#include "shell/command/security_summary.h"
#include "functions/charting/comp_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "core/palette.h"
#include "widgets/multi_line_chart.h"
#include "widgets/panel_frame.h"
#include "widgets/plot/view_box.h"

using namespace functions::charting;
using Json = nlohmann::ordered_json;

namespace {

// Opens CompPanel under its COMP and TRA options against a server the fixture starts, and checks
// how lines load, rebase to 100, fail, and leave as CSV. A test opens a panel on a security with
// typed arguments, waits until the loaded lines and failed legs add up, then compares the status
// line, the drawn lines and the chart. Expected anchors are worked out here from the panel's raw
// points, so the rebasing is checked against a second calculation. The tests share one fixture and
// its server, so a fault set in one has to be cleared before the next loads anything.
constexpr double DAY = 86400.0;

// Turns an ISO day into seconds since 1970-01-01, the scale of the drawn x values: "1970-01-03" is
// 2 days, so 2 × 86400 = 172800. Text that is no date gives 0, because daysTo returns 0 for an
// invalid date.
double epoch_of(const QString& day)
{
    return double(QDate(1970, 1, 1).daysTo(QDate::fromString(day, Qt::ISODate))) * DAY;
}

// The first day of a line's points on or after the cut-off.
QString first_day_from(const CompLine& line, const QString& cut)
{
    // ISO dates sort as text in date order, so a plain string comparison is enough. The first hit
    // is the earliest day only while the points run oldest to newest; a line that ends before the
    // cut-off gives an empty string.
    for (const auto& p : line.points)
        if (p.first >= cut) return p.first;
    return {};
}

// Whether the status line's text is painted in the error colour, once styled.
bool error_coloured(QLabel* label)
{
    // A colour set through a style sheet reaches the palette when the widget is polished, so
    // without this call a label not yet shown could still report its default colour.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared here, and a function whose name
// ends in _data supplies the rows for the one without the suffix.
class TestCompPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void lines_rebase_at_their_own_first_day_data();
    void lines_rebase_at_their_own_first_day();
    void failed_legs_are_listed();
    void six_lines_at_most();
    void ranges_reanchor_and_a_pan_unchecks();
    void export_holds_the_range_rebased();
    void reset_and_missing_symbol();
    void server_faults_data();
    void server_faults();
    void grabs();

private:
    SecuritySummary security(const QString& ticker, const QString& exchange);
    std::unique_ptr<CompPanel> open(const QString& mnemonic, const SecuritySummary& s, const QStringList& args);

    // One server serves the whole class and its output keeps growing, so a test that counts
    // requests must compare two readings rather than expect a fixed total.
    PanelFixture fx_;
};

void TestCompPanel::initTestCase() { QVERIFY(fx_.start()); }

// Runs once, after the last test, not between tests. That is why server_faults clears its own
// fault in the middle of each row.
void TestCompPanel::cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

// A lookup that finds nothing becomes a blank summary instead of stopping here, so a bad ticker
// shows up later, as a failed comparison or a timeout in the calling test.
SecuritySummary TestCompPanel::security(const QString& ticker, const QString& exchange)
{
    return fx_.security(ticker + QLatin1Char(':') + exchange).value_or(SecuritySummary());
}

// Picks the options entry by its mnemonic and opens the panel on it with the typed arguments. An
// unknown mnemonic gives null, and callers use the result straight away, so pass only mnemonics
// that FUNCTIONS() holds.
std::unique_ptr<CompPanel> TestCompPanel::open(const QString& mnemonic, const SecuritySummary& s, const QStringList& args)
{
    for (const CompPanel::Options& o : CompPanel::FUNCTIONS())
        if (o.mnemonic == mnemonic) return fx_.open_on<CompPanel>(s, {.args = args, .size = {1300, 800}}, o);
    return nullptr;
}

void TestCompPanel::lines_rebase_at_their_own_first_day_data()
{
    QTest::addColumn<QString>("mnemonic");
    QTest::addColumn<QString>("ticker");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QString>("adjusted");
    // The arguments are what a user types, the symbols what the lines carry once resolved:
    // GSPC:INDX comes back as ^GSPC.
    QTest::newRow("AAPL COMP MSFT GSPC:INDX") << "COMP" << "AAPL" << "US" << QStringList{"MSFT", "GSPC:INDX"}
                                              << QStringList{"AAPL", "MSFT", "^GSPC"} << "split-adjusted";
    QTest::newRow("EQNR:OL TRA DNB:OL") << "TRA" << "EQNR" << "OL" << QStringList{"DNB:OL"}
                                        << QStringList{"EQNR.OL", "DNB.OL"} << "total-return";
    // Typing the panel's own security again must not draw it twice, so one argument still gives
    // one line.
    QTest::newRow("own security draws one line") << "COMP" << "AAPL" << "US" << QStringList{"AAPL"}
                                                 << QStringList{"AAPL"} << "split-adjusted";
}

void TestCompPanel::lines_rebase_at_their_own_first_day()
{
    QFETCH(QString, mnemonic);
    QFETCH(QString, ticker);
    QFETCH(QString, exchange);
    QFETCH(QStringList, args);
    QFETCH(QStringList, symbols);
    QFETCH(QString, adjusted);
    auto comp = open(mnemonic, security(ticker, exchange), args);
    // Expected legs are the arguments plus the own security, less one when the sole argument
    // repeats it: 2 + 1 = 3 for the first row, 1 + 1 = 2 for TRA, 1 + 1 - 1 = 1 for the last.
    // Failed legs count too, so a leg that fails ends the wait at once and is reported by the
    // check on failed() below.
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size() + comp->failed().size()), int(args.size() + 1 - (args == QStringList{"AAPL"})), 15000);
    // Lines arrive in any order; each is keyed by its resolved symbol.
    QStringList got;
    for (const CompLine& l : comp->lines()) got << l.symbol;
    got.sort();
    symbols.sort();
    QCOMPARE(got, symbols);
    QVERIFY(comp->failed().isEmpty());
    QCOMPARE(find_named<QLabel>(comp.get(), "panelTitle")->text(), QStringLiteral("%1 %2").arg(comp->security()->symbol(), mnemonic));
    QCOMPARE(comp->status_label()->text(),
             QStringLiteral("%1 series · rebased to 100 at 1Y start · %2").arg(symbols.size()).arg(adjusted));
    QVERIFY(!error_coloured(comp->status_label()));
    QCOMPARE(find_named<MultiLineChart>(comp.get(), "chart")->series_count(), int(symbols.size()));

    // Each line is 100 on its own first trading day on or after today minus 366 days; older
    // history stays on the chart.
    const QString cut = app_clock::today().addDays(-366).toString(Qt::ISODate);
    for (const CompDrawnLine& d : comp->drawn()) {
        // Drawn lines hold the rebased values and lines() the raw points, so the two are matched
        // by symbol before the anchor is worked out from the raw side.
        const auto line = std::find_if(comp->lines().begin(), comp->lines().end(),
                                       [&](const CompLine& l) { return l.symbol == d.symbol; });
        const QString anchor = first_day_from(*line, cut);
        QCOMPARE(d.start_x, epoch_of(anchor));
        // Exact equality is meant here: the anchor has to be one of the line's own x values, not a
        // point between two days. Its index then finds the y value that must be 100.
        const auto at = std::find(d.xs.begin(), d.xs.end(), d.start_x);
        QVERIFY(at != d.xs.end());
        QCOMPARE(d.ys[std::size_t(at - d.xs.begin())], 100.0);
        QVERIFY(d.xs.front() < d.start_x);
    }
    // The window runs from the earliest anchor to the newest day.
    QVERIFY(find_named<MultiLineChart>(comp.get(), "chart")->applied_window());
}

// Three legs go out, the own security and two arguments, and two come back. The missing one must
// not hold up the others: it is named in the status line, which turns red, while the chart keeps
// the two good lines.
void TestCompPanel::failed_legs_are_listed()
{
    auto comp = open(QStringLiteral("COMP"), security("AAPL", "US"), {"QQQQQQ", "MSFT"});
    QTRY_VERIFY_WITH_TIMEOUT(comp->lines().size() == 2 && comp->failed().size() == 1, 15000);
    QCOMPARE(comp->failed(), QStringList{"QQQQQQ"});
    QCOMPARE(comp->status_label()->text(),
             QStringLiteral("2 series · rebased to 100 at 1Y start · split-adjusted · no match: QQQQQQ"));
    QVERIFY(error_coloured(comp->status_label()));
    QCOMPARE(find_named<MultiLineChart>(comp.get(), "chart")->series_count(), 2);

    // Text that is no symbol never becomes an argument.
    comp->add_symbol(QStringLiteral("BRK B"));
    QCOMPARE(comp->status_label()->text(), QStringLiteral("not a symbol: BRK B"));
    // The refused text leaves the arguments as they were, and QQQQQQ stays among them although it
    // failed to load.
    QCOMPARE(comp->args(), (QStringList{"QQQQQQ", "MSFT"}));
}

void TestCompPanel::six_lines_at_most()
{
    // Seven extra symbols: only the first five load; all seven stay in the arguments.
    const QStringList seven{"MSFT", "AMZN", "GOOGL", "META", "NVDA", "TSLA", "JPM"};
    auto comp = open(QStringLiteral("COMP"), security("AAPL", "US"), seven);
    // The own security takes one of the six places, so 1 + 5 arguments are loaded and TSLA and JPM
    // are left out.
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size()), 6, 15000);
    QCOMPARE(comp->args(), seven);

    // Five arguments and the own security make six legs, but ZZZZZZ fails, which leaves five lines
    // and room for one more. The cap therefore counts loaded lines, not arguments.
    auto five = open(QStringLiteral("COMP"), security("AAPL", "US"), {"MSFT", "AMZN", "GOOGL", "META", "ZZZZZZ"});
    QTRY_VERIFY_WITH_TIMEOUT(five->lines().size() == 5 && five->failed().size() == 1, 15000);
    // One of the five failed: one more may be added, then the cap refuses.
    find_named<QLineEdit>(five.get(), "symbol_box")->setText(QStringLiteral(" nvda "));
    // The Return key and the add button are two ways to the same action; this addition uses the
    // key and the next one the button. The typed " nvda " must arrive trimmed and in capitals.
    QTest::keyClick(find_named<QLineEdit>(five.get(), "symbol_box"), Qt::Key_Return);
    QVERIFY(find_named<QLineEdit>(five.get(), "symbol_box")->text().isEmpty());
    QCOMPARE(five->args().back(), QStringLiteral("NVDA"));
    QTRY_COMPARE_WITH_TIMEOUT(int(five->lines().size()), 6, 15000);
    find_named<QLineEdit>(five.get(), "symbol_box")->setText(QStringLiteral("TSLA"));
    find_named<QPushButton>(five.get(), "add_button")->click();
    QCOMPARE(five->status_label()->text(), QStringLiteral("comparison capped at 6 series"));
    QVERIFY(error_coloured(five->status_label()));
    QVERIFY(find_named<QLineEdit>(five.get(), "symbol_box")->text().isEmpty());
    // The five first arguments plus NVDA make six; the refused TSLA was not kept. With the own
    // security that is seven legs, one of them failed, hence six lines.
    QCOMPARE(five->args().size(), 6);
    QCOMPARE(int(five->lines().size()), 6);
    // Blank input adds no argument.
    find_named<QLineEdit>(five.get(), "symbol_box")->setText(QStringLiteral("   "));
    find_named<QPushButton>(five.get(), "add_button")->click();
    QCOMPARE(five->args().size(), 6);
}

void TestCompPanel::ranges_reanchor_and_a_pan_unchecks()
{
    auto comp = open(QStringLiteral("TRA"), security("EQNR", "OL"), {"DNB:OL"});
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size()), 2, 15000);
    const QString path = QStringLiteral("/v1/securities/");
    // The server's output serves as a request log. It is read after both lines have loaded, so any
    // later rise in the number of securities paths would come from the range button or the pan.
    const QByteArray before = fx_.server().output();
    const int requests_before = int(before.count(path.toUtf8()));

    find_labelled<ElidedButton>(comp.get(), "range_group", QStringLiteral("3Y"))->click();
    QCOMPARE(comp->range_label(), QStringLiteral("3Y"));
    // The 3Y range reaches back 1096 days, which is 3 × 365 + 1, just as 1Y above reaches back
    // 366.
    const QString cut = app_clock::today().addDays(-1096).toString(Qt::ISODate);
    for (const CompDrawnLine& d : comp->drawn()) {
        const auto line = std::find_if(comp->lines().begin(), comp->lines().end(),
                                       [&](const CompLine& l) { return l.symbol == d.symbol; });
        QCOMPARE(d.start_x, epoch_of(first_day_from(*line, cut)));
    }
    QVERIFY(comp->status_label()->text().contains(QStringLiteral("rebased to 100 at 3Y start")));

    // A pan away from the window unchecks the buttons and leaves every anchor where it was.
    const std::vector<CompDrawnLine> anchored = comp->drawn();
    plot::ViewBox* vb = find_named<MultiLineChart>(comp.get(), "chart")->view_box();
    const plot::Range r = vb->x_range();
    // The spy has to exist before the window moves, or the signal could be missed.
    QSignalSpy diverged(find_named<MultiLineChart>(comp.get(), "chart"), &MultiLineChart::window_diverged);
    // Both ends move by the same 60 days, so the width stays and the change is a pure pan, not a
    // zoom.
    vb->set_x_range(r.lo - 60 * DAY, r.hi - 60 * DAY);
    QTRY_COMPARE_WITH_TIMEOUT(diverged.count(), 1, 2000);
    QVERIFY(!find_named<QButtonGroup>(comp.get(), "range_group")->checkedButton());
    QCOMPARE(comp->drawn().front().start_x, anchored.front().start_x);
    // The label keeps the range the lines are anchored to, even though no button is checked any
    // more.
    QCOMPARE(comp->range_label(), QStringLiteral("3Y"));
    // Nothing was requested for the range or the pan.
    QCOMPARE(int(fx_.server().output().count(path.toUtf8())), requests_before);
}

void TestCompPanel::export_holds_the_range_rebased()
{
    auto comp = open(QStringLiteral("COMP"), security("AAPL", "US"), {"MSFT"});
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size()), 2, 15000);
    find_labelled<ElidedButton>(comp.get(), "range_group", QStringLiteral("YTD"))->click();
    const std::optional<QString> csv = comp->export_content();
    QVERIFY(csv);
    // Skipping empty parts drops the piece left after a final line break, so rows[0] is the header
    // and rows[1] the first day.
    const QStringList rows = csv->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList header = rows.front().split(QLatin1Char(','));
    QCOMPARE(header.takeFirst(), QStringLiteral("date"));
    // The column order is not fixed, since lines arrive in any order. The date column is taken off
    // first and the rest sorted before comparing.
    header.sort();
    QCOMPARE(header, (QStringList{"AAPL", "MSFT"}));
    const QString jan1 = QDate(app_clock::today().year(), 1, 1).toString(Qt::ISODate);
    QVERIFY2(rows[1].left(10) >= jan1, qPrintable(rows[1]));
    // The first row of the year is 100 for both lines (both trade on the US calendar).
    QCOMPARE(rows[1].split(QLatin1Char(',')).mid(1), (QStringList{"100.0", "100.0"}));
}

void TestCompPanel::reset_and_missing_symbol()
{
    auto comp = open(QStringLiteral("COMP"), security("AAPL", "US"), {"MSFT"});
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size()), 2, 15000);
    // Reset must raise the generation by exactly one, drop the typed arguments and load the own
    // security again, which leaves a single line.
    const int generation = comp->generation();
    find_named<QPushButton>(comp.get(), "reset_button")->click();
    QCOMPARE(comp->generation(), generation + 1);
    QVERIFY(comp->args().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(int(comp->lines().size()), 1, 15000);
    QCOMPARE(comp->status_label()->text(), QStringLiteral("1 series · rebased to 100 at 1Y start · split-adjusted"));

    auto bare = open(QStringLiteral("TRA"), SecuritySummary(), {});
    // The panel was opened on a blank summary, so the context is now cleared outright to bring up
    // the message for a missing symbol.
    bare->set_context(std::nullopt);
    QCOMPARE(bare->status_label()->text(), QStringLiteral("TRA needs a symbol"));
    QVERIFY(error_coloured(bare->status_label()));
    QVERIFY(bare->lines().empty());
}

void TestCompPanel::server_faults_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QString>("reading");  // how the status names the legs; never "no match"
    // A fragment without braces; each row adds its kind and closes the object, as in {"path":
    // "/v1/securities/<arg>/eod", "kind": "500"}.
    const QByteArray eod = R"("path": "/v1/securities/<arg>/eod")";
    QTest::newRow("500") << "{" + eod + R"(, "kind": "500"})" << QStringList{"AAPL", "MSFT"} << "not loaded: ";
    QTest::newRow("stall") << "{" + eod + R"(, "kind": "stall"})" << QStringList{"AAPL", "MSFT"} << "not loaded: ";
    QTest::newRow("truncated JSON") << "{" + eod + R"(, "kind": "truncate"})" << QStringList{"AAPL", "MSFT"} << "not loaded: ";
    // Here the request itself succeeds but yields no usable history, so the status says "no
    // history" instead of "not loaded".
    QTest::newRow("wrong member types") << "{" + eod + R"(, "kind": "wrong_types"})" << QStringList{"AAPL", "MSFT"}
                                        << "no history: ";
    // Only the typed MSFT has to be searched for. AAPL is handed over already resolved, so it
    // still loads and one leg fails instead of two.
    QTest::newRow("search fails") << QByteArray(R"({"path": "/v1/securities", "kind": "500"})") << QStringList{"MSFT"}
                                  << "not loaded: MSFT";
}

void TestCompPanel::server_faults()
{
    QFETCH(QByteArray, fault);
    QFETCH(QStringList, failed);
    // The test has its own client, so the short timeouts, which let a stalled answer fail within
    // the 15 s wait, do not touch the fixture's. The client is declared before the panel that uses
    // it and so outlives it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 1.0);
    CompPanel comp(api, CompPanel::FUNCTIONS().front());
    comp.resize(1200, 700);
    comp.show();
    // Looked up before the fault is set; in the row where the search fails, a later lookup would
    // fail as well.
    const SecuritySummary aapl = security("AAPL", "US");
    QCOMPARE(fx_.server().call("POST", QStringLiteral("/test/faults"), fault).status, 201);
    comp.set_context(aapl, {"MSFT"});
    // The sum reaches 2 whether both legs fail (0 + 2) or just MSFT does (1 + 1), so one wait fits
    // every row.
    QTRY_COMPARE_WITH_TIMEOUT(int(comp.lines().size() + comp.failed().size()), 2, 15000);
    QStringList got = comp.failed();
    got.sort();
    QCOMPARE(got, failed);
    QFETCH(QString, reading);
    QVERIFY2(comp.status_label()->text().contains(reading), qPrintable(comp.status_label()->text()));
    QVERIFY(!comp.status_label()->text().contains(QStringLiteral("no match")));
    QVERIFY(error_coloured(comp.status_label()));
    QVERIFY(find_named<QLineEdit>(&comp, "symbol_box")->isEnabled() && find_named<QPushButton>(&comp, "add_button")->isEnabled() && find_labelled<ElidedButton>(&comp, "range_group", "3M")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // With the fault gone, a reload must fetch the failed legs again from the kept arguments and
    // take the error colour away.
    comp.reload();
    QTRY_COMPARE_WITH_TIMEOUT(int(comp.lines().size()), 2, 15000);
    QVERIFY(comp.failed().isEmpty());
    QVERIFY(!error_coloured(comp.status_label()));
}

void TestCompPanel::grabs()
{
    auto comp = open(QStringLiteral("COMP"), security("AAPL", "US"), {"MSFT", "GSPC:INDX"});
    // The picture is taken once the three lines, AAPL, MSFT and the index, are drawn, so it never
    // shows a half-loaded chart.
    QVERIFY(fx_.wait_painted(*comp, [&] { return comp->drawn().size() == 3; }));
    QVERIFY(fx_.grab_to_artifact(*comp, QStringLiteral("comp_aapl")));
}

QTEST_MAIN(TestCompPanel)
#include "test_comp_panel.moc"
