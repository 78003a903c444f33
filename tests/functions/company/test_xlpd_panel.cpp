// XLPD: the listings board (marks, formats, thresholds, tooltips), the rail, the ribbon, the
// chart and the status caveats on answers handed to it, the GP drill-down built only from
// fields that read as a symbol; then against the real stand-in on EQNR:OL (a family with a
// New York ADR): the board, selection, the grab, the window combo, every fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/stale_marks.h"
#include "functions/company/xlpd_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

// Expected wherever the board or a block has nothing to show, such as the premium of the primary
// or of a leg that is not par.
const QString DASH = QStringLiteral("\u2014");

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (!r.first->isHidden() && r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// Builds one listing of an answer. `close` and `age` are Json so that a test can pass a number or
// text; the third board row sends its close as "250". The remaining values are the same for each
// leg: close_base 300.25 is what "In NOK" shows, and turnover_share 0.8123 is what the share
// column shows as 81.2.
Json line(int id, const char* symbol, const char* exchange, const char* ccy, bool primary, bool same_venue, Json close, Json age,
          bool traded = true)
{
    return {{"security_id", id},        {"symbol", symbol},        {"exchange", exchange},   {"currency", ccy},
            {"is_primary", primary},    {"same_venue", same_venue}, {"close", close},       {"close_base", 300.25},
            {"last_day", "2025-12-24"}, {"traded_last", traded},   {"age_days", age},       {"adv_turnover_base", 2.5e9},
            {"turnover_share", 0.8123}};
}

// Builds the comparison of one leg with the primary. `par`, `premium` and `percentile` vary by
// test; a leg that is not par passes null as its premium. The median ratio 9.969 is shared by both
// pairs, so the board and the selected block print the same 9.9690x.
Json pair(int id, const char* symbol, Json par, Json premium, Json percentile)
{
    // The third history entry has a day that is no date and no premium_pct, so the chart is also
    // handed a point it cannot place. The tests count drawn lines, not points.
    return {{"security_id", id},         {"symbol", symbol},       {"par", par},            {"premium_pct", premium},
            {"ratio_median", 9.969},     {"relative_pct", -0.4},   {"band_p90", 1.23},      {"percentile", percentile},
            {"extreme_pct", 3.1},        {"extreme_day", "2024-03-01"}, {"shared_days", 480}, {"lag_days", 1},
            {"both_traded", true},
            {"history", Json::array({{{"day", "2025-12-23"}, {"relative_pct", 0.1}, {"premium_pct", 0.2}},
                                     {{"day", "2025-12-24"}, {"relative_pct", -0.4}, {"premium_pct", 0.1}},
                                     {{"day", "later"}, {"relative_pct", 9.0}}})}};
}

// The leg the selected-leg block shows.
QString selected_leg(const Panel& p)
{
    return kv(shown_pairs(find_named<SectionBox>(p, "selected_box")), QStringLiteral("Leg"));
}

// Whether the load has landed: the status line tells of the answer or its failure, no longer
// of "loading listings…".
bool landed(const Panel& p)
{
    // An empty line counts as still waiting. A failure counts as landed, so callers check
    // error_tone as well.
    const QString status = p.status_label()->text();
    return !status.isEmpty() && !status.startsWith(QLatin1String("loading"));
}

}  // namespace

class TestXlpdPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void listing_commands_data();
    void listing_commands();
    void board_rail_and_chart();
    void primary_only_family();
    void needs_a_symbol();
    void loads_eqnr_family();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<XlpdPanel> detached() { return detached_panel<XlpdPanel>(fx_, QStringLiteral("EQNR:OL")); }
    PanelFixture fx_;
};

// When a check fails in initTestCase, QtTest skips the test functions, so a fixture that did not
// start shows up as one failure here.
void TestXlpdPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

// QtTest calls this before each data row as well as before each plain test. A failed check returns
// from its slot early, so a fault set by one row could otherwise reach the next.
void TestXlpdPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestXlpdPanel::listing_commands_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("command");  // empty: none
    // The exchange suffix leaves the symbol and comes back after a colon. Just the last dot
    // separates it: BRK.B.US keeps BRK.B. With no exchange given, the suffix itself supplies it,
    // so EQNR.OL still becomes EQNR:OL.
    QTest::newRow("venue") << "SHEL.LSE" << "LSE" << "SHEL:LSE GP";
    QTest::newRow("class share keeps its dot") << "BRK.B.US" << "US" << "BRK.B:US GP";
    QTest::newRow("no exchange served") << "EQNR.OL" << "" << "EQNR:OL GP";
    // A blank or a semicolon would change how the command line is read, so such a symbol gives no
    // command at all instead of a shortened one.
    QTest::newRow("a blank in the ticker") << "AAPL DES.US" << "US" << "";
    QTest::newRow("another command smuggled") << "X;GP.US" << "US" << "";
    QTest::newRow("empty") << "" << "US" << "";
}

void TestXlpdPanel::listing_commands()
{
    QFETCH(QString, symbol);
    QFETCH(QString, exchange);
    QFETCH(QString, command);
    // value_or folds "no command" into an empty string, which lets the one text column describe
    // both outcomes.
    QCOMPARE(listing_command(symbol, exchange).value_or(QString()), command);
}

void TestXlpdPanel::board_rail_and_chart()
{
    auto p = detached();
    // Each leg covers different marks: 1001 is the primary, 2029 did not trade and is 6 days old,
    // 1027 shares the primary's venue and is 5 days old. The order of the pairs matters too,
    // because the first one becomes the selection.
    const Json a = {{"base_currency", "NOK"},
                    {"end", "2025-12-24"},
                    {"lines", Json::array({line(1001, "EQNR.OL", "OL", "NOK", true, false, 1234.5, 0),
                                           line(2029, "EQNR.US", "US", "USD", false, false, 0.5, 6, false),
                                           line(1027, "SCHB.OL", "OL", "NOK", false, true, "250", 5)})},
                    {"pairs", Json::array({pair(2029, "EQNR.US", true, -0.15, 90.0), pair(1027, "SCHB.OL", false, nullptr, 50)})}};
    // The answer is handled within this call, so the checks below need no wait.
    p->on_answer(a);
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("EQNR.OL*"));
    QCOMPARE(m->index(2, 0).data().toString(), QStringLiteral("SCHB.OL!"));
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("1,234.50"));
    // Small prices get four decimals and large ones two with a thousands separator: 0.5 reads
    // 0.5000, 1234.5 reads 1,234.50.
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("0.5000"));
    QCOMPARE(m->index(1, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("2025-12-24 \u00b7 this leg did not trade that session"));
    QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("81.2"));
    // These two rows pin the age limit from both sides: 6 days is red, 5 days is still white.
    QCOMPARE(m->index(1, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m->index(2, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(m->index(0, 5).data().toString(), DASH);  // the primary has no pair
    QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("-0.15"));
    QCOMPARE(m->index(2, 5).data().toString(), DASH);  // not par: no premium
    QCOMPARE(m->index(1, 6).data().toString(), QStringLiteral("9.9690x"));
    // A percentile of exactly 90 is already amber; 50 stays white.
    QCOMPARE(m->index(1, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER));
    QCOMPARE(m->index(2, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(find_named<SectionBox>(p.get(), "listings_box")->caption_label()->text(),
             QStringLiteral("NOK basis \u00b7 * = primary \u00b7 1 leg not par \u00b7 ! = the primary's own exchange"));

    // The first pair is selected: a par leg, both lines drawn.
    QCOMPARE(selected_leg(*p), QStringLiteral("EQNR.US"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "selected_box")), QStringLiteral("Premium")), QStringLiteral("-0.15%"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "selected_box")), QStringLiteral("Shared days")), QStringLiteral("480 \u00b7 1d behind"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "selected_box")), QStringLiteral("In NOK")), QStringLiteral("300.25"));
    // Venues counts distinct exchanges, not legs: three listings on OL and US make 2.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "family_box")), QStringLiteral("Venues")), QStringLiteral("2"));
    // No window was chosen, so the default of 730 days reads as 2Y; the date is the answer's
    // `end`.
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "family_box")), QStringLiteral("Window")), QStringLiteral("2Y to 2025-12-24"));
    QCOMPARE(int(find_named<DualAxisChart>(p.get(), "chart")->left_lines().size()), 2);
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(7).second, QStringLiteral("1"));  // stale legs: age 6 only
    // Cell 5 follows the selected leg: red for the par leg with its premium of -0.15, amber
    // further down once the leg that is not par is selected.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(5), DOWN_RED);
    QCOMPARE(p->status_label()->text(), QStringLiteral("3 listings \u00b7 NOK basis"));

    // A click on the not-par leg: the multiple in amber, only the deviation drawn.
    p->select_row(2);
    QCOMPARE(selected_leg(*p), QStringLiteral("SCHB.OL"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "selected_box")), QStringLiteral("Multiple")), QStringLiteral("9.9690x \u2014 not par"));
    QCOMPARE(int(find_named<DualAxisChart>(p.get(), "chart")->left_lines().size()), 1);
    QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(), QStringLiteral("SCHB.OL \u2014 not par, so only the deviation is drawn"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->value_colours().value(5), AMBER);
    p->select_row(0);  // the primary's row selects nothing
    QCOMPARE(selected_leg(*p), QStringLiteral("SCHB.OL"));

    // Double-clicks: the same-venue leg and the primary give plain commands.
    QSignalSpy spy(p.get(), &Panel::command_requested);
    // The board cells read "SCHB.OL!" and "EQNR.OL*", so the command has to come from the served
    // symbol and not from the cell text, or the marks would end up in it.
    p->drill_row(2);
    p->drill_row(0);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("SCHB:OL GP"));
    QCOMPARE(spy[1][0].toString(), QStringLiteral("EQNR:OL GP"));
}

void TestXlpdPanel::primary_only_family()
{
    auto p = detached();
    // The answer has no `end` and an empty pair list, so this also covers a board built without a
    // window date.
    p->on_answer(Json{{"base_currency", "USD"}, {"lines", Json::array({line(2001, "AAPL.US", "US", "USD", true, false, 190, 0)})},
                      {"pairs", Json::array()}});
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 1);
    QCOMPARE(p->status_label()->text(), QStringLiteral("no other listing of this company is stored"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "selected_box")), QStringLiteral("Selected")), DASH);
    QCOMPARE(find_named<QLabel>(p.get(), "chartNote")->text(), QStringLiteral("no other listing to compare against"));
    // A company with a single listing is a normal answer, so the note must not be drawn in the
    // error tone.
    QVERIFY(!error_tone(*p));
}

void TestXlpdPanel::needs_a_symbol()
{
    // Built directly, because detached() would already give it EQNR:OL.
    XlpdPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("XLPD needs a symbol \u2014 try \u201cSHEL:LSE XLPD\u201d"));
    QVERIFY(error_tone(p));
}

void TestXlpdPanel::loads_eqnr_family()
{
    auto p = fx_.open<XlpdPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    // The grab further down needs a painted panel, so this waits for the painting along with the
    // answer.
    QVERIFY(fx_.wait_painted(*p, [&] { return landed(*p); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 2);
    QVERIFY(selected_leg(*p) != DASH && selected_leg(*p) != QStringLiteral("<none>"));  // the first pair's leg
    QVERIFY(!find_named<DualAxisChart>(p.get(), "chart")->left_lines().empty());
    QCOMPARE(p->window_days(), 730);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("xlpd_eqnr_ol")));

    find_named<QComboBox>(p.get(), "window_box")->setCurrentIndex(0);
    // landed() alone could be satisfied by the first answer's status line; the 1Y label proves
    // that the board now shows the new window.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p) && kv(shown_pairs(find_named<SectionBox>(p.get(), "family_box")), QStringLiteral("Window")).startsWith(QStringLiteral("1Y to ")),
                             15000);
}

void TestXlpdPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The fault kinds come from a shared helper that other panel tests use too; the texts given
    // here are this panel's own wording for them.
    add_fault_rows("",
                   {.wrong_types = "listings unavailable (malformed answer)", .lead = "listings unavailable (",
                    .path = "/v1/", .close = ")"});
}

void TestXlpdPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<XlpdPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    // A good load has to come first: the fault path below is built from the resolved security's
    // id, and the failure then has rows to clear.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p) && !error_tone(*p), 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/listings").arg(*p->security()->id()), kind));
    // Index 2 is the 5Y window. Changing it sends a new request, which is the one that meets the
    // fault.
    find_named<QComboBox>(p.get(), "window_box")->setCurrentIndex(2);
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // The earlier rows must go, or the old window's figures would stand under an error message.
    // The combo and the reload button stay enabled as the ways to try again.
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QVERIFY(find_named<QComboBox>(p.get(), "window_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    // The fault has to be lifted before the click, or the reload would run into it again.
    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // This relies on the click replacing the failure text with the loading text at once, since a
    // failure line counts as landed too.
    QTRY_VERIFY_WITH_TIMEOUT(landed(*p), 15000);
    QVERIFY(!error_tone(*p));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 2);
    // The reload asks again for the window chosen when the request failed, not for the last one
    // that loaded.
    QVERIFY(kv(shown_pairs(find_named<SectionBox>(p.get(), "family_box")), QStringLiteral("Window")).startsWith(QStringLiteral("5Y to ")));
}

QTEST_MAIN(TestXlpdPanel)
#include "test_xlpd_panel.moc"
