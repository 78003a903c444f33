// MOST against the real stand-in: the served board of an exchange's stored day (its route's
// checks too), the ribbon from served shapes, the market, "by" and "top" controls, drills,
// an exchange the metadata lacks, and the stand-in's faults on each part.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/markets/most_panel.h"
#include "support/client/api_probe.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "support/server_process.h"
#include "core/palette.h"
#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// ensurePolished applies any pending style first. A style sheet can set a label's palette as late
// as polishing, so reading the colour without it could return a default. The match with DOWN_RED
// is exact.
bool error_coloured(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(label->foregroundRole()) == QColor(DOWN_RED);
}

// Parses and reads in one step. The text must be valid JSON, as Json::parse throws otherwise; the
// malformed values under test are well-formed JSON of the wrong kind.
MostActivePayload most_of(const char* json) { return read_most_active(Json::parse(json)); }

// Flattens each item to "key=value", so that one list comparison checks the order, the number, the
// keys and the texts of the ribbon's cells together.
QStringList ribbon_values(const StatItems& items)
{
    QStringList out;
    for (const StatItem& i : items) out << i.key + QLatin1Char('=') + i.value.toString();
    return out;
}

}  // namespace

// The slots share one server process through fx_, and Qt Test runs them in the order they are
// declared. Faults and answer counts live in that server, so a test must clear the faults it sets
// and measure counts as differences.
class TestMostPanel : public QObject {
    Q_OBJECT
private slots:
    // Runs before the tests, and a failure here keeps them from running. The metadata is also kept
    // in meta_, because two tests build their own ApiClient and must hand it over themselves.
    void initTestCase()
    {
        QVERIFY(fx_.start());
        const ServerProcess::Reply meta = fx_.server().call("GET", QStringLiteral("/v1/meta"), {}, fx_.token());
        QCOMPARE(meta.status, 200);
        meta_ = Json::parse(meta.body.toStdString());
        fx_.api().set_meta(meta_);
    }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_its_query_data();
    void route_checks_its_query();
    void reader_and_rows();
    void ribbon_data();
    void ribbon();
    void loads_an_exchange();
    void controls_reload_all_parts();
    void unknown_exchange_is_read();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
    Json meta_;
};

void TestMostPanel::route_checks_its_query_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // The body check for status 200 expects five rows falling by volume, so another row with
    // status 200 would need the same by and limit.
    QTest::newRow("plain") << "/v1/markets/OL/active?by=volume&limit=5" << 200;
    QTest::newRow("unknown ranking") << "/v1/markets/OL/active?by=price" << 422;
    QTest::newRow("limit 0") << "/v1/markets/OL/active?limit=0" << 422;
    QTest::newRow("limit too large") << "/v1/markets/OL/active?limit=100000" << 422;
    // 1e999 has the form of a number but exceeds the range of a double, so a lenient parser would
    // turn it into infinity. The route has to answer 422 for it.
    QTest::newRow("closes_days text") << "/v1/markets/OL/active?closes_days=1e999" << 422;
    // The route takes the code as written and does not raise its case; it is the panel that turns
    // "ol" into "OL", as loads_an_exchange shows.
    QTest::newRow("lower-case code") << "/v1/markets/ol/active" << 422;
    // %27 is an encoded apostrophe. The code has the wrong form, hence 422, whereas XX below is
    // well formed but has no listings, hence 404.
    QTest::newRow("code with a quote") << "/v1/markets/O%27L/active" << 422;
    QTest::newRow("no listings") << "/v1/markets/XX/active" << 404;
}

void TestMostPanel::route_checks_its_query()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
    QCOMPARE(reply.status, status);
    if (status == 422) QVERIFY(Json::parse(reply.body.toStdString()).contains("detail"));
    if (status == 200) {
        const Json a = Json::parse(reply.body.toStdString());
        QCOMPARE(a["rows"].size(), std::size_t(5));
        const MostActivePayload p = read_most_active(a);
        // Comparing neighbours is enough to prove the order of the whole list, and equal volumes
        // pass. Each row must have a volume, since the optionals are dereferenced directly.
        for (int i = 1; i < p.rows.size(); ++i) QVERIFY(*p.rows[i - 1].volume >= *p.rows[i].volume);
    }
    // The path itself is valid, so the 401 can come from nothing but the missing token.
    QCOMPARE(fx_.server().call("GET", QStringLiteral("/v1/markets/OL/active")).status, 401);
}

void TestMostPanel::reader_and_rows()
{
    // Each row mixes usable and unusable values: a decimal as text, text that is not finite, a
    // null, a ticker with a blank and fields of the wrong type. The reader must drop the value and
    // keep the row, so three rows remain.
    const MostActivePayload p = most_of(R"({"exchange": "US", "date": "2024-05-10", "by": "gainers", "rows": [
        {"ticker": "BRK.B", "last": "401.5", "change_pct": "inf", "volume": "1e999", "turnover": null,
         "closes": [1, null, "2", "x", 3]},
        {"ticker": "BAD TICKER", "last": 1, "change_pct": 2},
        {"ticker": 7, "last": [1]}
    ]})");
    QCOMPARE(p.rows.size(), 3);
    QCOMPARE(*p.rows[0].last, 401.5);
    QVERIFY(!p.rows[0].change_pct && !p.rows[0].volume && !p.rows[0].turnover);
    // The null and "x" are skipped while "2" is read as a number, which leaves 1, 2, 3 in order.
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(p.rows[0].closes, (std::vector<double>{1, 2, 3}));
    QVERIFY(!p.rows[2].last);
    const BoardEntries rows = most_rows(p);
    // The exchange comes from the top of the payload, not from the row. The dot of a class share
    // stays in the ticker.
    QCOMPARE(std::get<BoardRow>(rows[0]).value(QStringLiteral("command")).toString(), QStringLiteral("BRK.B:US DES"));
    // The key has to be absent, not merely blank. A ticker with a space and the numeric ticker 7
    // both give a row that is shown but leads nowhere.
    QVERIFY(!std::get<BoardRow>(rows[1]).contains(QStringLiteral("command")));
    QVERIFY(!std::get<BoardRow>(rows[2]).contains(QStringLiteral("command")));
}

void TestMostPanel::ribbon_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("gainers");
    QTest::addColumn<QString>("market");
    QTest::addColumn<QStringList>("cells");
    // A rises, B falls and C is unchanged, so breadth is 1 / 1 / 1; D has no change and counts
    // among the names alone. Up-volume is 300 of 300 + 100, or 75%, without D's 500. Turnover adds
    // 1000 and 2000 to 3.00K and carries no currency, because NOK and USD are mixed.
    const QString two_ccy = QStringLiteral(R"({"date": "2024-05-10", "rows": [
        {"ticker": "A", "currency": "NOK", "change_pct": 1, "volume": 300, "turnover": 1000},
        {"ticker": "B", "currency": "USD", "change_pct": -1, "volume": 100, "turnover": "2000"},
        {"ticker": "C", "currency": "NOK", "change_pct": 0, "volume": 0, "turnover": 0},
        {"ticker": "D", "change_pct": null, "volume": 500}]})");
    // N stands first but has no change, so the best cell has to name G.
    const QString gainers = QStringLiteral(R"({"rows": [{"ticker": "N", "change_pct": null}, {"ticker": "G", "change_pct": 3.5}]})");
    // The market NO picks OSEBX and OBX and leaves out SPX, whose country is US. OBX has no last
    // value, so its cell stays but shows a dash.
    QTest::newRow("two currencies, index cells")
        << two_ccy << gainers << "NO"
        << QStringList{"session=2024-05-10", "names=4", "breadth=1 adv / 1 dec / 1", "up-volume=75%",
                       "top 25 turnover=3.00K", "best 1D=G +3.50%", "worst 1D=—", "OSEBX=1,400.00 +0.50%", "OBX=—"};
    // With nothing to add up, the share and the turnover are dashes, not zeros, while the counts
    // are a plain 0. Without a market there are no index cells, which leaves the seven fixed ones.
    QTest::newRow("no rows, no market")
        << R"({"date": "2024-05-10", "rows": []})" << "" << ""
        << QStringList{"session=2024-05-10", "names=0", "breadth=0 adv / 0 dec / 0", "up-volume=—", "top 25 turnover=—",
                       "best 1D=—", "worst 1D=—"};
    // B has no currency, and that does not count as a second one: 1.5 and 0.5 million add up to
    // 2.00M and keep NOK. The missing date gives a dash for the session.
    QTest::newRow("one currency")
        << R"({"rows": [{"ticker": "A", "currency": "NOK", "turnover": 1500000}, {"ticker": "B", "turnover": 500000}]})"
        << "" << "" << QStringList{"session=—", "names=2", "breadth=0 adv / 0 dec / 0", "up-volume=—",
                                   "top 25 turnover=2.00M NOK", "best 1D=—", "worst 1D=—"};
}

void TestMostPanel::ribbon()
{
    QFETCH(QString, active);
    QFETCH(QString, gainers);
    QFETCH(QString, market);
    QFETCH(QStringList, cells);
    const MostActivePayload a = read_most_active(Json::parse(active.toStdString()));
    // An empty column stands for a part that has not arrived: it becomes nullopt here and a null
    // pointer in the call below.
    const std::optional<MostActivePayload> g =
        gainers.isEmpty() ? std::nullopt : std::optional(read_most_active(Json::parse(gainers.toStdString())));
    const IndexReturns indices = read_index_returns(Json::parse(R"({"indices": [
        {"code": "SPX", "country": "US", "last": 5000, "returns": {"1d": 1}},
        {"code": "OSEBX", "country": "NO", "last": 1400, "returns": {"1d": 0.5}},
        {"code": "OBX", "country": "NO", "last": null, "returns": {}}]})"));
    const std::optional<QString> m = market.isEmpty() ? std::nullopt : std::optional(market);
    // The third pointer is null for each data row, and each row accordingly expects a dash for
    // "worst 1D". The last argument supplies the 25 in the turnover key.
    QCOMPARE(ribbon_values(most_ribbon(&a, g ? &*g : nullptr, nullptr, &indices, m, QStringLiteral("25"))), cells);
}

void TestMostPanel::loads_an_exchange()
{
    auto most = fx_.open<MostPanel>(QString(), {.args = {QStringLiteral("ol")}, .size = {1500, 900}});
    QVERIFY(most);
    BoardModel* active_model = find_named<BoardModel>(*most, "active_model");
    BoardModel* gainers_model = find_named<BoardModel>(*most, "gainers_model");
    BoardModel* losers_model = find_named<BoardModel>(*most, "losers_model");
    // Seven ribbon cells are fixed, so more than seven means that the index returns have landed
    // too. Waiting for the boards alone could let the ribbon checks below run too early.
    QVERIFY(fx_.wait_painted(*most, [&] {
        return active_model->rowCount() > 0 && gainers_model->rowCount() > 0 &&
               losers_model->rowCount() > 0 && find_named<StatRibbon>(*most, "statRibbon")->cells().size() > 7;
    }));
    QCOMPARE(find_named<QComboBox>(*most, "market_box")->currentText(), QStringLiteral("OL"));
    QCOMPARE(most->display_title(), QStringLiteral("MOST OL"));
    QCOMPARE(find_named<SectionBox>(*most, "active_block")->title_text(), QStringLiteral("BY TURNOVER"));
    const QString status = most->status_label()->text();
    // The pattern is anchored at both ends, so an error appended to the status would fail it as
    // well.
    QVERIFY2(status.contains(QRegularExpression(QStringLiteral(R"(^OL · \d{4}-\d\d-\d\d · by turnover · top 25$)"))),
             qPrintable(status));
    QVERIFY(!error_coloured(most->status_label()));
    // Gainers from the top, losers from the bottom; every mover has its sparkline.
    const auto chg = [](BoardModel* m, int r) { return m->index(r, 2).data(Qt::UserRole).toDouble(); };
    // Qt::UserRole gives the raw number instead of the formatted text, so the comparison is
    // numeric.
    QVERIFY(chg(gainers_model, 0) >= chg(gainers_model, 1));
    QVERIFY(chg(losers_model, 0) <= chg(losers_model, 1));
    QCOMPARE(gainers_model->index(0, 3).data(Qt::UserRole).toList().size(), MOST_SPARK_DAYS);
    // The market's own indices close the ribbon (Oslo: two).
    const auto cells = find_named<StatRibbon>(*most, "statRibbon")->cells();
    QCOMPARE(cells.size(), 9);
    // most_ribbon spells this key in lower case; the widget's cells give it in capitals.
    QCOMPARE(cells.at(4).first, QStringLiteral("TOP 25 TURNOVER"));
    QVERIFY(cells.at(4).second.endsWith(QLatin1String(" NOK")));

    // The spy has to exist before the double click, since it records just the signals emitted
    // after its creation.
    QSignalSpy spy(most.get(), &Panel::command_requested);
    QTableView* view = find_named<QTableView>(*most, "active_view");
    emit view->doubleClicked(active_model->index(0, 0));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), active_model->index(0, 0).data().toString() + QStringLiteral(":OL DES"));
    QVERIFY(fx_.grab_to_artifact(*most, QStringLiteral("most_panel")));
}

void TestMostPanel::controls_reload_all_parts()
{
    auto most = fx_.open<MostPanel>(QString(), {.args = {QStringLiteral("OL")}, .size = {1500, 900}});
    QVERIFY(most);
    // The first load must finish before the generation is read, so that the later checks concern
    // the control changes alone. 25 is the panel's starting "top" value.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<BoardModel>(*most, "active_model")->rowCount() == 25 && find_named<BoardModel>(*most, "gainers_model")->rowCount() > 0, 15000);
    const int generation = most->generation();
    find_named<QComboBox>(*most, "by_box")->setCurrentText(QStringLiteral("volume"));
    // The combo's signal is handled before setCurrentText returns, so the generation can be
    // compared at once. Exactly one step means that one change starts one load.
    QCOMPARE(most->generation(), generation + 1);
    QCOMPARE(find_named<SectionBox>(*most, "active_block")->title_text(), QStringLiteral("BY VOLUME"));
    // The title above changes at once, but the status has to wait for the answer. The gainers and
    // the index cells are checked too, though "by" ranks neither of them.
    QTRY_VERIFY_WITH_TIMEOUT(most->status_label()->text().contains(QLatin1String("by volume")) &&
                                 find_named<BoardModel>(*most, "gainers_model")->rowCount() > 0 &&
                                 find_named<StatRibbon>(*most, "statRibbon")->cells().size() > 7,
                             15000);
    find_named<QComboBox>(*most, "top_box")->setCurrentText(QStringLiteral("50"));
    QTRY_VERIFY_WITH_TIMEOUT(most->status_label()->text().endsWith(QLatin1String("top 50")), 15000);
    // More than 25 rows show that the larger limit reached the server and did not just change the
    // label.
    QVERIFY(find_named<BoardModel>(*most, "active_model")->rowCount() > 25);  // Oslo lists more than 25 lines
    find_named<QComboBox>(*most, "market_box")->setCurrentText(QStringLiteral("US"));
    QCOMPARE(most->display_title(), QStringLiteral("MOST US"));
    QTRY_VERIFY2_WITH_TIMEOUT(most->status_label()->text().startsWith(QStringLiteral("US · ")),
                              qPrintable(most->status_label()->text()), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(find_named<StatRibbon>(*most, "statRibbon")->cells().size(), 10, 15000);  // three US indices
}

void TestMostPanel::unknown_exchange_is_read()
{
    // The count runs on over the whole server process, so earlier tests have already raised it. It
    // is taken before the panel opens, and the wait below looks for a rise above it.
    const int indices_before = fx_.server().answered("GET", QStringLiteral("/v1/indices/returns"));
    auto most = fx_.open<MostPanel>(QString(), {.args = {QStringLiteral("XX")}, .size = {1000, 700}});
    QVERIFY(most);
    QComboBox* market_box = find_named<QComboBox>(*most, "market_box");
    QCOMPARE(market_box->currentText(), QStringLiteral("XX"));
    // The unlisted code is added behind the metadata's exchanges and selected, so the user sees
    // what was asked for.
    QCOMPARE(market_box->itemText(market_box->count() - 1), QStringLiteral("XX"));
    QTRY_VERIFY_WITH_TIMEOUT(most->status_label()->text().startsWith(QLatin1String("404: ")), 15000);
    QVERIFY(error_coloured(most->status_label()));
    // Once the index returns have reached the panel, the ribbon still has no index cell.
    QTRY_VERIFY_WITH_TIMEOUT(fx_.server().answered("GET", QStringLiteral("/v1/indices/returns")) > indices_before, 15000);
    // The server's count can rise before the client has handled the reply. The probe goes through
    // the same client in between, as seven cells would also be found if the index returns were
    // still on their way.
    QVERIFY(probe_answered(fx_.api()));
    QCOMPARE(find_named<StatRibbon>(*most, "statRibbon")->cells().size(), 7);  // the metadata does not name XX: no index cells

    // Without metadata there is no market to read; the metadata's arrival fills the combo.
    ApiClient bare(fx_.server().base_url(), fx_.token());
    // This needs a client of its own, because the fixture's was given metadata in initTestCase.
    MostPanel empty(bare);
    empty.set_context(std::nullopt, {});
    QCOMPARE(empty.status_label()->text(), QStringLiteral("no markets in /v1/meta yet — reload later"));
    // Having no metadata yet is a notice and not a failure, so the text must not be red.
    QVERIFY(!error_coloured(empty.status_label()));
    QCOMPARE(empty.display_title(), QStringLiteral("MOST"));
    bare.set_meta(meta_);
    QCOMPARE(find_named<QComboBox>(empty, "market_box")->currentText(), QStringLiteral("OL"));
    QCOMPARE(empty.status_label()->text(), QStringLiteral("no markets in /v1/meta yet — reload later"));  // no reload
}

void TestMostPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");  // a piece of the status text
    // "/v1/markets/" is the common start of the board paths for all exchanges. The text for wrong
    // types is passed in because it is this panel's own.
    add_fault_rows("boards", {.wrong_types = "malformed most-active board"}, "/v1/markets/");
    // The leading separator shows that the index error is appended to the status of the boards and
    // does not replace it.
    QTest::newRow("indices 500") << "/v1/indices/returns" << "500" << " · indices: 500: injected fault";
    QTest::newRow("indices wrong types") << "/v1/indices/returns" << "wrong_types" << " · indices: malformed index board";
}

void TestMostPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // Set on this test's own client, which leaves the timeouts of the fixture's client alone.
    api.set_timeouts_for_testing(3.0, 2.0);
    api.set_meta(meta_);
    MostPanel most(api);
    BoardModel* active_model = find_named<BoardModel>(most, "active_model");
    most.resize(1500, 900);
    most.show();
    most.set_context(std::nullopt, {QStringLiteral("OL")});
    // A complete load comes first, so that an empty board after the fault shows rows being removed
    // and not a board that was never filled.
    QTRY_VERIFY_WITH_TIMEOUT(active_model->rowCount() > 0 && find_named<StatRibbon>(most, "statRibbon")->cells().size() > 7, 15000);

    QVERIFY(fx_.fault(path, kind));
    most.reload();
    QTRY_VERIFY_WITH_TIMEOUT(most.status_label()->text().contains(status), 15000);
    QVERIFY(error_coloured(most.status_label()));
    // A failed board request empties the boards, so that old rows do not stand under an error. A
    // fault on the index returns is expected to show in the status alone.
    if (path.startsWith(QLatin1String("/v1/markets/"))) {
        QCOMPARE(active_model->rowCount(), 0);
        QCOMPARE(find_named<BoardModel>(most, "gainers_model")->rowCount(), 0);
    }
    // The controls must stay usable after a failure, since changing one is the way back that is
    // tried next.
    QVERIFY(find_named<QComboBox>(most, "by_box")->isEnabled() && find_named<QComboBox>(most, "market_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    // The value has to differ from the starting "turnover", because choosing the current entry
    // again emits no change and would load nothing.
    find_named<QComboBox>(most, "by_box")->setCurrentText(QStringLiteral("volume"));  // a control change loads again
    // Matching the end of the status also proves that no index error is left behind it.
    QTRY_VERIFY2_WITH_TIMEOUT(most.status_label()->text().endsWith(QStringLiteral("by volume · top 25")) &&
                                  find_named<StatRibbon>(most, "statRibbon")->cells().size() > 7,
                              qPrintable(most.status_label()->text()), 15000);
    QVERIFY(!error_coloured(most.status_label()));
    QVERIFY(active_model->rowCount() > 0);
}

QTEST_MAIN(TestMostPanel)
#include "test_most_panel.moc"
