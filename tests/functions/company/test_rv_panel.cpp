// RV: the metric cells by kind, the board and status on answers handed to it (no peers, the
// sector scope, a row missing its exchange, the export as displayed), the shape check that
// tells a mistyped answer from a thin one; then against the real stand-in on AAPL: the subject
// first with its peers, the grab, and every fault of the switch keeping the previous board.
#include <QtTest>

#include <QFont>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/company/rv_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/export.h"
#include "widgets/look.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Builds a whole answer round the given peers. The subject's values arrive in three forms, a
// number, numeric text and null, and the order of the metric names sets the order of the board's
// columns after ticker and name. The last name is one the board has no heading for.
Json answer(Json peers, const char* scope = "industry")
{
    return {{"metrics", {"market_cap", "pe_ttm", "ebitda_margin", "odd_metric"}},
            {"security",
             {{"ticker", "AAPL"},
              {"exchange", "US"},
              {"name", "Apple Inc."},
              {"values", {{"market_cap", 3.1e12}, {"pe_ttm", "28.34"}, {"ebitda_margin", 0.3312}, {"odd_metric", nullptr}}},
              {"industry", "Consumer Electronics"},
              {"sector", "Technology"}}},
            {"peers", peers},
            {"scope", scope},
            {"currency", "USD"}};
}

// Exchange and cap are taken as Json so a caller can pass text, a number or null. The P/E of 1e999
// is too large for a double, so each peer also carries a value that has to be shown as missing.
Json peer(const char* ticker, Json exchange, Json cap)
{
    Json p = {{"id", 7}, {"ticker", ticker}, {"name", "Peer Corp"}, {"values", {{"market_cap", cap}, {"pe_ttm", "1e999"}}}};
    // A null exchange leaves the key out altogether, so the row tests an absent field and not one
    // that is present but null.
    if (!exchange.is_null()) p["exchange"] = exchange;
    return p;
}

}  // namespace

// Faults are cleared before each test function and data row, since the fixture and its server are
// shared. The board and shape tests hand over JSON directly; loads_aapl and server_faults go
// through the server, and the latter needs a good load before its fault.
class TestRvPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void metric_cells_data();
    void metric_cells();
    void board_from_answers();
    void answer_shape_data();
    void answer_shape();
    void without_a_symbol();
    void loads_aapl();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// The metric's name decides the format, not the size of the value: 0.2531 as a margin is 25.3%,
// 28.34 as a multiple is 28.3x and 812e6 as revenue is 812.00M. Money keeps two decimals and a
// unit letter, percentages and multiples one decimal.
void TestRvPanel::metric_cells_data()
{
    QTest::addColumn<QString>("metric");
    QTest::addColumn<double>("value");  // NaN: missing
    QTest::addColumn<QString>("text");
    QTest::newRow("margin as percent") << "ebitda_margin" << 0.2531 << "25.3%";
    QTest::newRow("multiple one decimal") << "pe_ttm" << 28.34 << "28.3x";
    QTest::newRow("market cap compact") << "market_cap" << 3.1e12 << "3.10T";
    QTest::newRow("ev compact") << "ev" << 45.6e9 << "45.60B";
    QTest::newRow("revenue compact") << "revenue_ttm" << 812e6 << "812.00M";
    QTest::newRow("yield as percent") << "dividend_yield" << 0.0051 << "0.5%";
    QTest::newRow("volatility as percent") << "volatility_30d" << 0.214 << "21.4%";
    QTest::newRow("missing") << "pe_ttm" << qQNaN() << "\u2014";
}

void TestRvPanel::metric_cells()
{
    QFETCH(QString, metric);
    QFETCH(double, value);
    QFETCH(QString, text);
    // The column holds plain doubles, so NaN stands for a missing value in the table and becomes
    // an empty optional here. It has to be tested with qIsNaN because NaN does not compare equal
    // even to itself.
    QCOMPARE(rv_metric_text(metric, qIsNaN(value) ? std::nullopt : std::optional<double>(value)), text);
}

void TestRvPanel::board_from_answers()
{
    // One panel takes three answers in turn, so each step also shows that the rows, colours and
    // status of the previous answer were replaced and not added to.
    auto p = detached_panel<RvPanel>(fx_, QStringLiteral("AAPL:US"));
    RvModel* m = find_named<RvModel>(p.get(), "model");

    // No peers: the subject alone.
    p->on_answer(answer(Json::array()));
    QCOMPARE(m->rowCount(), 1);
    // Ticker and name, then one column for each of the four metrics in the answer.
    QCOMPARE(m->columnCount(), 6);
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 peers by industry (Consumer Electronics) \u00b7 values USD"));
    QVERIFY(!error_tone(*p));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("MktCap"));
    QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("P/E"));
    QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("EBITDA%"));
    // A metric without a short heading shows its raw name, so a new one from the server still gets
    // a readable column.
    QCOMPARE(m->headerData(5, Qt::Horizontal).toString(), QStringLiteral("odd_metric"));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("AAPL:US"));
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("3.10T"));
    QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("28.3x"));
    QCOMPARE(m->index(0, 4).data().toString(), QStringLiteral("33.1%"));
    QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("\u2014"));
    // The alignment value may also hold a vertical flag, so only the right-align bit is compared.
    QCOMPARE(m->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
    // The subject row is amber in each column, including the one whose value is missing.
    for (int c = 0; c < m->columnCount(); ++c) QCOMPARE(m->index(0, c).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER));

    // The sector scope names the sector; a peer without an exchange prints it empty, a
    // non-finite value as missing; peers take the view's colours.
    p->on_answer(answer(Json::array({peer("SONY", "T", "5.5e10"), peer("BRK.B", nullptr, nullptr)}), "sector"));
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(p->status_label()->text(), QStringLiteral("2 peers by sector (Technology) \u00b7 values USD"));
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("SONY:T"));
    // The cap was sent as the text "5.5e10" and is read as a number before it is formatted, giving
    // 55.00B.
    QCOMPARE(m->index(1, 2).data().toString(), QStringLiteral("55.00B"));
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("\u2014"));
    QCOMPARE(m->index(2, 0).data().toString(), QStringLiteral("BRK.B:"));
    // An invalid variant means the model names no colour for a peer, which leaves the choice to
    // the view.
    QVERIFY(!m->index(1, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(m->index(0, 1).data(Qt::FontRole).value<QFont>().bold());

    const std::optional<QString> csv = p->export_content();
    QVERIFY(csv);
    // Rows end in a carriage return and line feed. Skipping empty parts drops the blank piece
    // after a final line ending, and value() below gives an empty string for a row that is not
    // there, so a short export fails the comparison instead of asserting.
    const QStringList lines = csv->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("Ticker,Name,MktCap,P/E,EBITDA%,odd_metric"));
    // Figures are exported as displayed, such as 3.10T, but a missing one is an empty field and
    // not the dash seen on screen; the closing comma marks the empty odd_metric.
    QCOMPARE(lines.value(1), QStringLiteral("AAPL:US,Apple Inc.,3.10T,28.3x,33.1%,"));
    QCOMPARE(lines.value(3), QStringLiteral("BRK.B:,Peer Corp,,,,"));

    // An answer without a subject or scope: an empty subject row, the industry by default.
    p->on_answer(Json{{"metrics", {"pe_ttm"}}});
    // The subject row is present even when the answer names no security, and it shows just the
    // colon that joins ticker and exchange. The currency in the status falls back to USD.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral(":"));
    QCOMPARE(p->status_label()->text(), QStringLiteral("0 peers by industry (\u2014) \u00b7 values USD"));
}

// The rule is that a field may be absent or null but may not have the wrong type. An empty object
// and a null ticker are therefore readable, while a ticker of 0, a peer given as a string or a
// list at the top level is refused.
void TestRvPanel::answer_shape_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("whole") << QByteArray(answer(Json::array({peer("X", "US", 1)})).dump().c_str()) << true;
    QTest::newRow("null ticker") << QByteArray(R"({"security":{"ticker":null}})") << true;
    QTest::newRow("a list") << QByteArray("[]") << false;
    QTest::newRow("numeric metric names") << QByteArray(R"({"metrics":[0,0]})") << false;
    QTest::newRow("numeric subject ticker") << QByteArray(R"({"security":{"ticker":0}})") << false;
    QTest::newRow("numeric peer exchange") << QByteArray(R"({"peers":[{"ticker":"A","exchange":0}]})") << false;
    QTest::newRow("peer not an object") << QByteArray(R"({"peers":["A"]})") << false;
}

void TestRvPanel::answer_shape()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    // Each body is valid JSON, so parsing succeeds and the result depends on the shape alone.
    QCOMPARE(peers_readable(Json::parse(body.toStdString())), readable);
}

// With no security the panel stays quiet: a bare title, an empty status, no rows and nothing to
// export.
void TestRvPanel::without_a_symbol()
{
    RvPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(find_named<QLabel>(&p, "panelTitle")->text(), QStringLiteral("RV"));
    QVERIFY(p.status_label()->text().isEmpty());
    QCOMPARE(find_named<RvModel>(&p, "model")->rowCount(), 0);
    QVERIFY(!p.export_content());
}

void TestRvPanel::loads_aapl()
{
    auto p = fx_.open<RvPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // The title is checked before the wait, as it comes from the chosen symbol and does not need
    // the answer.
    QCOMPARE(find_named<QLabel>(p.get(), "panelTitle")->text(), QStringLiteral("RV AAPL"));
    QVERIFY(fx_.wait_painted(*p, [&] { return p->peer_set().has_value(); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    // Four rows are the subject and at least three peers.
    QVERIFY(find_named<RvModel>(p.get(), "model")->rowCount() >= 4);
    QCOMPARE(find_named<RvModel>(p.get(), "model")->index(0, 0).data().toString(), QStringLiteral("AAPL:US"));
    QCOMPARE(find_named<RvModel>(p.get(), "model")->headerData(2, Qt::Horizontal).toString(), QStringLiteral("MktCap"));
    // The bracket closes the name of the group, so the test does not fix which industry or sector
    // the server reports.
    QVERIFY(p->status_label()->text().endsWith(QStringLiteral(") \u00b7 values USD")));
    // The first peer's market cap must end in B or T, which shows that a real figure was formatted
    // and not left as a dash.
    QVERIFY(find_named<RvModel>(p.get(), "model")->index(1, 2).data().toString().endsWith(QLatin1Char('B')) ||
            find_named<RvModel>(p.get(), "model")->index(1, 2).data().toString().endsWith(QLatin1Char('T')));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("rv_aapl")));
}

void TestRvPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/"});
}

void TestRvPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<RvPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->peer_set().has_value(), 15000);
    // The count is taken from the good load, before the fault, and compared twice: after the
    // failure, when the old board must still stand, and after recovery, when the same peers must
    // not have been added a second time.
    const int rows = find_named<RvModel>(p.get(), "model")->rowCount();
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/peers").arg(*p->security()->id()), kind));
    p->reload();
    // Only the start of the status is compared, and the text is printed if the wait runs out,
    // which tells a wrong message from one that never came.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<RvModel>(p.get(), "model")->rowCount(), rows);

    QVERIFY(fx_.clear_faults());
    p->reload();
    // Both conditions are waited for together, because the error tone may go before the new answer
    // has written its status.
    QTRY_VERIFY_WITH_TIMEOUT(!error_tone(*p) && p->status_label()->text().endsWith(QStringLiteral("values USD")), 15000);
    QCOMPARE(find_named<RvModel>(p.get(), "model")->rowCount(), rows);
}

// The moc output has to be included after the class, since its Q_OBJECT declaration is in this
// source file.
QTEST_MAIN(TestRvPanel)
#include "test_rv_panel.moc"
