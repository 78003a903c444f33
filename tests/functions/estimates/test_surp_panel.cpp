// SURP against the real stand-in: the season routes (counts that add up, rates over the scored
// reports, ALL counting a company once, refusals), the arguments picking season and scope,
// the colour rules, blocks, ribbon and status line on scorecards given to it, the rails'
// drill, and a failed index or season read through the stand-in's faults.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/api_client.h"
#include "functions/estimates/surp_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "core/formatters.h"

using namespace functions::estimates;
using Json = nlohmann::ordered_json;

namespace {

// Key, text and colour are joined into one string per entry, so a single QCOMPARE on the list
// checks wording, colour and order together. The three values go into one arg() call because that
// fills the places in a single pass; chained calls would scan a value such as "50.0%" again for
// place markers.
QStringList kv_texts(const KvEntries& entries)
{
    QStringList out;
    for (const KvEntry& e : entries) out << QStringLiteral("%1=%2|%3").arg(e.key, e.value.toString(), e.colour);
    return out;
}

// Some figures are numbers and some are numerals in quotes ("236", "30.5", "-0.0"), so the reader
// has to take both. The counts agree: 236 scored + 3 without an estimate + 1 with a zero estimate
// = 240 reports. EQNR's surprise follows from its row: (0.4 - 0.05) / 0.05 * 100 = 700. The trend
// runs oldest first, and the one miss has a ticker with a blank in it.
const char* const CARD = R"({
  "season": {"key": "2026Q2", "period_end_from": "2026-04-01", "period_end_to": "2026-06-30", "status": "filling",
             "days_to_settle": 21},
  "scope": "ALL",
  "summary": {"reports": 240, "scored": "236", "no_estimate": 3, "zero_estimate": 1, "beat_pct": 50.0, "miss_pct": "30.5",
              "median_surprise": "-0.0"},
  "coverage": {"securities": 1240, "exchanges": 4, "no_estimate": 3, "zero_estimate": 1, "with_sector": 220,
               "rail_excluded": 2, "future_dated": 3},
  "markets": [{"label": "US", "reports": 1500, "beat_pct": 62.5, "scored_pct": 89.9, "classified_pct": "90.0"}],
  "sectors": [{"label": "Energy", "beat_pct": 0.0, "median_surprise": 1.5}],
  "trend": [{"label": "2026Q1", "beat_pct": 55}, {"label": "2026Q2", "beat_pct": 50}],
  "beats": [{"ticker": "EQNR", "exchange": "OL", "eps_estimate": "0.05", "eps_actual": 0.4, "surprise_pct": 700}],
  "misses": [{"ticker": "BAD ONE", "exchange": "US", "surprise_pct": -3}],
  "report_weeks": [{"week": "2026-07-06", "reports": 4}, {"week": "2026-07-13", "reports": 9, "future": true}]
})";

// Whether the panel shows a scorecard: the season read has landed and the market board is filled.
bool shows_scorecard(const SurpPanel& p)
{
    // Both halves are needed: after a failed index read the board keeps its rows, so the row count
    // alone would not show that the last read succeeded.
    return load_landed(p.status_label()) && find_named<BoardModel>(p, "market_model")->rowCount() > 0;
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot with a _data partner once per
// row. All of them share one fixture, so a fault set on the server in one row would reach the next
// if init did not clear it.
class TestSurpPanel : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip all the tests, so none of them has to check that the
    // server is up.
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs before each data row. QVERIFY and QCOMPARE return from the slot on failure, so a row
    // that stops early never reaches its own clear_faults call.
    void init() { QVERIFY(fx_.clear_faults()); }
    // No init follows the last row, so a fault left behind by it is cleared here.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void routes_data();
    void routes();
    void scorecard_pieces();
    void status_lines_data();
    void status_lines();
    void colour_rules();
    void arguments_pick_season_and_scope_data();
    void arguments_pick_season_and_scope();
    void board_and_drill();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The refusals come in two kinds: a well-formed scope that is not stored gives 404, and a
// malformed one gives 422. Lower case counts as malformed on the route, although the panel itself
// accepts "us" as an argument.
void TestSurpPanel::routes_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("status");
    QTest::newRow("ALL") << "ALL" << 200;
    QTest::newRow("US") << "US" << 200;
    QTest::newRow("OL") << "OL" << 200;
    QTest::newRow("unknown exchange") << "XX" << 404;
    QTest::newRow("lower case") << "us" << 422;
    QTest::newRow("quote") << "U'S" << 422;
}

void TestSurpPanel::routes()
{
    QFETCH(QString, scope);
    QFETCH(int, status);
    const ServerProcess::Reply index = fx_.server().call("GET", QStringLiteral("/v1/earnings/seasons"), {}, fx_.token());
    QCOMPARE(index.status, 200);
    // The same request without the token must be refused.
    QCOMPARE(fx_.server().call("GET", QStringLiteral("/v1/earnings/seasons")).status, 401);
    const SeasonIndex ix = read_season_index(Json::parse(index.body.toStdString()));
    QCOMPARE(ix.seasons.size(), 8);
    // The list runs newest first, so the default season is the latest one.
    QCOMPARE(ix.default_key, ix.seasons.front());
    QVERIFY(ix.exchanges.contains(QStringLiteral("OL")));
    // The same split applies to the season key: "2026-Q2" has the wrong form, while "1999Q1" is
    // well formed but not stored.
    QCOMPARE(fx_.server().call("GET", QStringLiteral("/v1/earnings/seasons/2026-Q2?scope=ALL"), {}, fx_.token()).status, 422);
    QCOMPARE(fx_.server().call("GET", QStringLiteral("/v1/earnings/seasons/1999Q1?scope=ALL"), {}, fx_.token()).status, 404);

    // The scope is percent-encoded so that the quote in "U'S" travels as %27 and reaches the route
    // as part of the value. Both places are filled by one arg() call, which does not scan the
    // inserted text and so cannot take %27 for a place marker.
    const QString path = QStringLiteral("/v1/earnings/seasons/%1?scope=%2").arg(ix.default_key, QString::fromLatin1(QUrl::toPercentEncoding(scope)));
    const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
    QCOMPARE(reply.status, status);
    const Json a = Json::parse(reply.body.toStdString());
    // A refusal must still be a JSON object with a "detail" member. There is no scorecard in it,
    // so the row ends here.
    if (status != 200) {
        QVERIFY(a.contains("detail"));
        return;
    }
    const SeasonScorecard c = read_season_scorecard(a);
    QCOMPARE(c.key, ix.default_key);
    QCOMPARE(c.scope, scope);
    // A season without reports would let the sums below hold trivially at 0 = 0.
    QVERIFY(*c.reports > 0);
    // Each report falls into exactly one of three groups: scored, without an estimate, or with an
    // estimate of zero, which cannot be divided by.
    QCOMPARE(*c.scored + *c.no_estimate + *c.zero_estimate, *c.reports);
    double market_reports = 0;
    for (const SeasonGroupRow& m : c.markets) {
        market_reports += *m.reports;
        // Within a market the scored reports split into beat, miss and met with nothing left over.
        QCOMPARE(*m.beat + *m.miss + *m.met, *m.scored);
    }
    // The markets together account for all the reports. As the total is above 0, this also proves
    // that there is at least one market row for the label check at the end.
    QCOMPARE(market_reports, *c.reports);
    // The two shares may add up to less than 100, because a report that met its estimate counts in
    // neither. The 0.05 is the tolerance above 100.
    QVERIFY(*c.beat_pct >= 0 && *c.beat_pct + *c.miss_pct <= 100.05);
    QCOMPARE(c.trend.size(), 8);
    QCOMPARE(c.trend.back().label, c.key);
    // The beats run from the largest surprise down, and ties are allowed. Starting at 1 lets a
    // rail of no rows or one row pass.
    for (int i = 1; i < c.beats.size(); ++i) QVERIFY(*c.beats[i - 1].surprise_pct >= *c.beats[i].surprise_pct);
    for (const SurpriseRow& r : c.beats) {
        QVERIFY(*r.surprise_pct > 0);
        QVERIFY(std::abs(*r.eps_estimate) >= 0.005);  // a zero-printing estimate stays off the rails
        // Dividing by the absolute estimate keeps the sign meaningful when a loss was expected: an
        // estimate of -0.50 and an actual of -0.25 give 0.25 / 0.50 * 100 = +50, a beat. Dividing
        // by -0.50 would turn it into a miss.
        const double surprise = (*r.eps_actual - *r.eps_estimate) / std::abs(*r.eps_estimate) * 100.0;
        QVERIFY(std::abs(surprise - *r.surprise_pct) < 0.01);
    }
    for (const SurpriseRow& r : c.misses) QVERIFY(*r.surprise_pct < 0);
    // Under ALL the number of securities must equal the number of reports, so a company listed on
    // two exchanges cannot add two. Under a single exchange the market rows may carry no label but
    // that exchange's.
    if (scope == QLatin1String("ALL")) QCOMPARE(*c.securities, *c.reports);  // a company once
    else
        for (const SeasonGroupRow& m : c.markets) QCOMPARE(m.label, scope);
}

// Feeds CARD to the reader and the building functions directly, with no panel and no server, so
// each expected text can be traced to a member of that card. Entries are looked up by position, so
// adding one ahead of them in a block or in the ribbon shifts these checks.
void TestSurpPanel::scorecard_pieces()
{
    const SeasonScorecard c = read_season_scorecard(Json::parse(CARD));
    QCOMPARE(kv_texts(surp_season_block(c)),
             (QStringList{"Season=2026Q2|" + WHITE, "Period ends=2026-04-01 → 2026-06-30|" + WHITE,
                          "Status=filling|" + AMBER_DIM, "Reports=240|" + WHITE, "Scored=236|" + WHITE, "Beat=50.0%|" + WHITE}));
    const KvEntries coverage = surp_coverage_block(c);
    QCOMPARE(coverage.at(0).value.toString(), QStringLiteral("1,240"));
    QCOMPARE(coverage.at(6).value.toString(), QStringLiteral("3"));
    QCOMPARE(coverage.at(6).colour, DOWN_RED);
    const StatItems ribbon = surp_ribbon(c);
    // Cell 5 is the beat share. At exactly 50.0% it is neither good nor bad, hence white.
    QCOMPARE(ribbon.size(), 9);
    QCOMPARE(ribbon.at(5).value.toString(), QStringLiteral("50.0%"));
    QCOMPARE(ribbon.at(5).colour, WHITE);
    // The card sends "-0.0". Negative zero is not less than 0, so it must not be coloured as a
    // negative surprise.
    QCOMPARE(ribbon.at(7).colour, WHITE);  // a median surprise of zero
    // The card lists 2026Q1 before 2026Q2, and the rows come out reversed with the newest season
    // on top.
    const BoardEntries trend = surp_trend_rows(c);
    QCOMPARE(std::get<BoardRow>(trend.at(0)).value(QStringLiteral("label")).toString(), QStringLiteral("2026Q2"));
    const BoardEntries rail = surp_rail_rows(c.beats);
    QCOMPARE(std::get<BoardRow>(rail.at(0)).value(QStringLiteral("command")).toString(), QStringLiteral("EQNR:OL ERN"));
    // "BAD ONE" would split into two words inside a command, so the row is built without a command
    // at all rather than with a wrong one.
    QVERIFY(!std::get<BoardRow>(surp_rail_rows(c.misses).at(0)).contains(QStringLiteral("command")));

    // The footnote's figures are the scorecard's, never fixed ones.
    const QString foot = surp_footnote(c);
    // 236 is the scored count, and 700.0% is the larger of |700| and |-3| over both rails. The
    // card's Energy row has a median but no mean, so there is no gap between the two to report for
    // any sector.
    QVERIFY2(foot.contains(QStringLiteral("measured over 236 scored quarters of this season the largest absolute "
                                          "surprise on the rails runs 700.0%, and no sector reads yet")),
             qPrintable(foot));
    QVERIFY(foot.contains(QStringLiteral("— 1 quarters of this season carry one")));
    // EQNR's 0.05 is the only estimate on the rails, since the miss carries none, so the list
    // shrinks to one figure instead of being padded to three.
    QVERIFY(foot.contains(QStringLiteral("the three largest sat on estimates of 0.05 —")));
    QVERIFY(!foot.contains(QStringLiteral("61,807")));
    // Works on a copy with its own sectors, leaving the card's figures as they were.
    SeasonScorecard strays = c;
    strays.sectors.clear();
    // The gap is the distance between mean and median: Energy has |-59 - 3| = 62 and Banks |4 - 2|
    // = 2, so Energy is the sector named.
    for (const auto& [label, median, mean] : {std::tuple{"Energy", 3.0, -59.0}, std::tuple{"Banks", 2.0, 4.0}}) {
        SeasonGroupRow g;
        g.label = QString::fromLatin1(label);
        g.median_surprise = median;
        g.mean_surprise = mean;
        strays.sectors << g;
    }
    QVERIFY2(surp_footnote(strays).contains(
                 QStringLiteral("the widest gap, in Energy, puts the sector's mean at -59.0% against a +3.0% median")),
             qPrintable(surp_footnote(strays)));

    // Mistyped and missing members read as missing, absent lists as empty.
    const SeasonScorecard bare = read_season_scorecard(Json::parse(R"({"season": {"key": 5}, "summary": [1],
        "markets": {"label": "US"}, "trend": null, "beats": [{"ticker": "A", "exchange": "US", "surprise_pct": "inf"}]})"));
    // Here the key is a number, the summary a list, the markets an object and the trend null. None
    // of them raises an error; each reads as absent.
    QVERIFY(bare.key.isEmpty() && !bare.reports && bare.markets.isEmpty() && bare.trend.isEmpty());
    // "inf" is text that many number parsers accept. It must count as missing, or an infinite
    // surprise would reach the rails.
    QVERIFY(!bare.beats.at(0).surprise_pct);
    // Because reading tolerates a key of the wrong type and merely leaves it empty, this separate
    // check is what refuses such an answer.
    QVERIFY(!scorecard_readable(Json::parse(R"({"season": {"key": 5}})")));
    const SeasonIndex ix = read_season_index(Json::parse(R"({"seasons": [{"key": "2026Q2"}, {"label": "x"}, {"key": 7}, "2026Q1"],
        "exchanges": ["US", 3], "default": 9})"));
    // Of the four entries only the first survives: the second has no key, the third has a number
    // as its key, and the last is a bare string instead of an object.
    QCOMPARE(ix.seasons, QStringList{"2026Q2"});
    QCOMPARE(ix.exchanges, QStringList{"US"});
    QVERIFY(ix.default_key.isEmpty());
}

// Each row leaves out or zeroes something that changes the status line: parts with nothing to say
// are dropped, and missing names or dates are shown as a dash.
void TestSurpPanel::status_lines_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("status");
    // All the parts appear. 220 classified is fewer than the 236 scored, so that part is worth
    // showing.
    QTest::newRow("the documented example")
        << R"({"season": {"key": "2026Q2", "status": "filling", "days_to_settle": 21, "period_end_from": "2026-04-01",
               "period_end_to": "2026-06-30"}, "summary": {"reports": 240, "scored": 236, "no_estimate": 3, "zero_estimate": 1},
               "coverage": {"with_sector": 220}, "sectors": [{"label": "Energy"}]})"
        << "236/240 scored · 3 no est, 1 zero est · 220 classified · filling, 21d · 2026-04-01 → 2026-06-30";
    // With 0 reports a sentence replaces the whole line, so no "0/0 scored" is shown.
    QTest::newRow("no reports") << R"({"season": {"key": "2026Q2"}, "scope": "OL", "summary": {"reports": 0}})"
                                << "no reports stored for 2026Q2 on OL";
    QTest::newRow("nothing known") << R"({})" << "no reports stored for — on —";
    // Without sector rows the line says so, even though with_sector is 5000. A settled season
    // shows no state or days, and the absent no_estimate count drops out instead of reading "0 no
    // est".
    QTest::newRow("settled, no sectors, only zero estimates")
        << R"({"season": {"key": "2025Q4", "status": "settled", "period_end_to": "2025-12-31"},
               "summary": {"reports": 1234, "scored": 1200, "zero_estimate": 34}, "coverage": {"with_sector": 5000}})"
        << "1,200/1,234 scored · 34 zero est · no sector data · — → 2025-12-31";
    // All 10 scored reports are classified, so the classified part is dropped. Without
    // days_to_settle, "filling" stands alone.
    QTest::newRow("all classified, filling without days")
        << R"({"season": {"key": "2026Q3", "status": "filling"}, "summary": {"reports": 10, "scored": 10, "no_estimate": 2},
               "coverage": {"with_sector": 10}, "sectors": [{"label": "Energy"}]})"
        << "10/10 scored · 2 no est · filling · — → —";
}

void TestSurpPanel::status_lines()
{
    QFETCH(QString, card);
    QFETCH(QString, status);
    QCOMPARE(surp_status(read_season_scorecard(Json::parse(card.toStdString()))), status);
}

// Pins the thresholds on both sides. The second argument is the colour to use when there is no
// value, which is different from a value of 0.
void TestSurpPanel::colour_rules()
{
    QCOMPARE(beat_share_colour(50.0, MUTED), WHITE);
    QCOMPARE(beat_share_colour(50.1, MUTED), UP_GREEN);
    // A share of 0.0 is a real reading and turns red; only an absent one takes the fallback
    // colour.
    QCOMPARE(beat_share_colour(0.0, MUTED), DOWN_RED);
    QCOMPARE(beat_share_colour(std::nullopt, MUTED), MUTED);
    QCOMPARE(coverage_colour(89.9), AMBER_DIM);
    // The limit of 90 belongs to the good side: 89.9 is dimmed, 90.0 is not.
    QCOMPARE(coverage_colour(90.0), WHITE);
    QCOMPARE(coverage_colour(std::nullopt), MUTED);
    QCOMPARE(surprise_colour(0.0, MUTED), WHITE);
    QCOMPARE(surprise_colour(-0.01, MUTED), DOWN_RED);
}

void TestSurpPanel::arguments_pick_season_and_scope_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("season");  // index into the stored seasons
    QTest::addColumn<QString>("scope");
    // "@2" is replaced in the test by the third stored season, since the keys are not known until
    // the server has been asked.
    QTest::newRow("scope then an older season") << QStringList{"us", "@2"} << 2 << "US";
    QTest::newRow("unlisted season falls back to the default") << QStringList{"2099q1", "ol"} << 0 << "OL";
    QTest::newRow("later argument of a kind wins") << QStringList{"US", "OL"} << 0 << "OL";
    QTest::newRow("unknown scope falls to ALL") << QStringList{"NOPE"} << 0 << "ALL";
}

void TestSurpPanel::arguments_pick_season_and_scope()
{
    QFETCH(QStringList, args);
    QFETCH(int, season);
    QFETCH(QString, scope);
    const ServerProcess::Reply index = fx_.server().call("GET", QStringLiteral("/v1/earnings/seasons"), {}, fx_.token());
    const QStringList seasons = read_season_index(Json::parse(index.body.toStdString())).seasons;
    // Iterates by reference to change the list in place. The key is lowered to show that the panel
    // takes a season in either case.
    for (QString& a : args)
        if (a == QLatin1String("@2")) a = seasons.at(2).toLower();
    auto surp = fx_.open<SurpPanel>(QString(), {.args = args, .size = {1300, 800}});
    QVERIFY(surp);
    QTRY_VERIFY_WITH_TIMEOUT(shows_scorecard(*surp), 15000);
    // The boxes show what was selected, while the ribbon checks further down show what the loaded
    // scorecard says. Both are needed to catch a panel that selects one season and displays
    // another.
    QCOMPARE(find_named<QComboBox>(surp.get(), "season_box")->currentText(), seasons.at(season));
    QCOMPARE(find_named<QComboBox>(surp.get(), "scope_box")->currentText(), scope);
    // The scorecard shown is the one asked for.
    QCOMPARE(ribbon_value(*surp, QStringLiteral("season")), seasons.at(season));
    QCOMPARE(ribbon_value(*surp, QStringLiteral("scope")), scope);
    QCOMPARE(surp->scope_codes().front(), QStringLiteral("ALL"));
}

// Follows one panel from its first load through a double click on a rail to a change of scope, so
// the later steps rely on the state left by the earlier ones.
void TestSurpPanel::board_and_drill()
{
    auto surp = fx_.open<SurpPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(surp);
    QVERIFY(fx_.wait_painted(*surp, [&] { return shows_scorecard(*surp); }));
    QCOMPARE(surp->status_label()->text(), surp->status_text());
    QVERIFY(!PanelFixture::error_coloured(surp->status_label()));
    // A row for every market of the stand-in's scorecard.
    const ServerProcess::Reply card = fx_.server().call(
        "GET", QStringLiteral("/v1/earnings/seasons/%1?scope=ALL").arg(ribbon_value(*surp, QStringLiteral("season"))), {}, fx_.token());
    QCOMPARE(card.status, 200);
    QCOMPARE(find_named<BoardModel>(surp.get(), "market_model")->rowCount(),
             int(Json::parse(card.body.toStdString())["markets"].size()));
    QCOMPARE(find_named<StatRibbon>(surp.get(), "statRibbon")->cells().size(), 9);
    QVERIFY(find_named<SectionBox>(surp.get(), "weeks_block")->isVisibleTo(surp.get()));
    // The text to export begins with the market board's header line.
    QVERIFY(surp->export_content()->startsWith(QStringLiteral("Market,Reports")));
    QVERIFY(find_named<BoardModel>(surp.get(), "beats_model")->rowCount() > 0);
    QSignalSpy spy(surp.get(), &Panel::command_requested);
    // Emitting the view's signal directly avoids having to work out where the row lies on screen;
    // the index names the row.
    emit find_named<QTableView>(surp.get(), "beats_view")->doubleClicked(find_named<BoardModel>(surp.get(), "beats_model")->index(0, 0));
    QCOMPARE(spy.size(), 1);
    // The first cell already reads ticker:exchange, so the command is that text followed by the
    // function name.
    QCOMPARE(spy.at(0).at(0).toString(), find_named<BoardModel>(surp.get(), "beats_model")->index(0, 0).data().toString() + QStringLiteral(" ERN"));
    QVERIFY(fx_.grab_to_artifact(*surp, QStringLiteral("surp_panel")));

    // A scope change reads the season again and keeps the generation.
    const int generation = surp->generation();
    find_named<QComboBox>(surp.get(), "scope_box")->setCurrentText(QStringLiteral("OL"));
    // The scorecard for ALL may still be showing just after the change, so shows_scorecard alone
    // could be true too early. The scope in the ribbon tells the new answer from the old one.
    QTRY_VERIFY_WITH_TIMEOUT(shows_scorecard(*surp) && ribbon_value(*surp, QStringLiteral("scope")) == QLatin1String("OL"), 15000);
    QCOMPARE(surp->generation(), generation);
    // A single exchange leaves a single market row.
    QCOMPARE(find_named<BoardModel>(surp.get(), "market_model")->rowCount(), 1);
}

// The trailing slash separates the two reads: without it the fault hits the index, with it the
// scorecard of a season. The status is only the beginning of the expected text, which leaves room
// for the parser's own detail after "invalid JSON".
void TestSurpPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("index 500") << "/v1/earnings/seasons" << "500" << "500: injected fault";
    QTest::newRow("index stall") << "/v1/earnings/seasons" << "stall" << "network: timeout";
    // An index of the wrong types reads as one without seasons, so the panel gives the message for
    // an empty store.
    QTest::newRow("index wrong types") << "/v1/earnings/seasons" << "wrong_types"
                                       << "no earnings vintages stored — nothing to score";
    QTest::newRow("season 500") << "/v1/earnings/seasons/" << "500" << "scorecard unavailable (500: injected fault)";
    QTest::newRow("season truncated") << "/v1/earnings/seasons/" << "truncate" << "scorecard unavailable (network: invalid JSON";
    QTest::newRow("season wrong types") << "/v1/earnings/seasons/" << "wrong_types" << "scorecard unavailable (malformed scorecard)";
}

void TestSurpPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // This client is separate from the fixture's so that its timeouts can be shortened; a stalled
    // request then ends well inside the 15 second waits. It is declared before the panel, so it is
    // destroyed after it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    SurpPanel surp(api);
    surp.resize(1300, 800);
    surp.show();
    surp.set_context(std::nullopt, {});
    // A good load has to come first: the checks below tell what a failure clears from what it
    // keeps, and that needs something on display.
    QTRY_VERIFY_WITH_TIMEOUT(shows_scorecard(surp), 15000);

    QVERIFY(fx_.fault(path, kind));
    surp.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(surp.status_label()->text().startsWith(status), qPrintable(surp.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(surp.status_label()));
    // The selectors stay usable after a failure, so the user can choose another season or scope.
    QVERIFY(find_named<QComboBox>(&surp, "season_box")->isEnabled() && find_named<QComboBox>(&surp, "scope_box")->isEnabled());
    // True for the rows whose fault hit the season's scorecard.
    if (path.endsWith(QLatin1Char('/'))) {
        // A failed season empties the boards; the key-value blocks and the ribbon keep what they showed.
        QVERIFY(surp.status_text().isEmpty());  // no scorecard held
        QCOMPARE(find_named<BoardModel>(&surp, "market_model")->rowCount(), 0);
        QVERIFY(!surp.export_content());
        QVERIFY(shown_pairs(find_named<SectionBox>(&surp, "season_block")).at(0).second->text() != MISSING_TEXT);
    } else if (kind == QLatin1String("500")) {
        QVERIFY(!surp.status_text().isEmpty());  // the index failed: everything stays
        QVERIFY(find_named<BoardModel>(&surp, "market_model")->rowCount() > 0);
    }

    // With the fault gone, a plain reload must recover. The wait also compares the label with
    // status_text(), because after a failed index the board still has rows and would satisfy a
    // check on the rows alone.
    QVERIFY(fx_.clear_faults());
    surp.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(shows_scorecard(surp) && surp.status_label()->text() == surp.status_text(),
                              qPrintable(surp.status_label()->text()), 15000);
    QVERIFY(!PanelFixture::error_coloured(surp.status_label()));
}

// Supplies main() with an application object for the widgets. The .moc include after it is needed
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestSurpPanel)
#include "test_surp_panel.moc"
