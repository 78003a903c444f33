// EQRV: the board's units and formats, the basis gap and its text, the status caveats on
// answers handed to it; then against the real stand-in on AAPL: the board with its ranks and
// peers, the grab, both combos, every fault of the switch (the board emptied, the ribbon and
// Coverage marked stale, the controls working) and an older window's slower answer that
// never paints over the current window.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/company/eqrv_panel.h"
#include "functions/company/stale_marks.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/client/shown_pairs.h"
#include "support/fault_rows.h"
#include "core/palette.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const QString DASH = QStringLiteral("\u2014");

// The tone is read from the property set on the status label, so the check does not depend on the
// wording of the message.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString kv(const KvPairs& rows, const QString& key)
{
    for (const KvPair& r : rows)
        if (r.first->text() == key) return r.second->text();
    return QStringLiteral("<none>");
}

// Whether the panel shows the valuation context of `years` years: the board filled, the
// ribbon's window on it and the load no longer out.
bool shows_window(const Panel& p, int years)
{
    // All three conditions are needed: a failed load also settles but leaves the board empty, and
    // a filled board alone does not say which window it belongs to.
    return load_settled(p.status_label()) && find_named<BoardModel>(p, "model")->rowCount() > 0 &&
           ribbon_value(p, QStringLiteral("window")) == QStringLiteral("%1Y").arg(years);
}

// A count as the ribbon shows it ("1,234"), or -1.
int shown_count(const Panel& p, const char* key)
{
    // The thousands separator is removed before parsing, so "1,234" gives 1234. A dash or a
    // missing cell does not parse and gives -1, which fails the lower-bound checks that use this.
    bool ok = false;
    const int n = ribbon_value(p, QString::fromLatin1(key)).remove(QLatin1Char(',')).toInt(&ok);
    return ok ? n : -1;
}

// Builds one multiple as the server sends it. The values are Json so that a test can pass a
// number, a numeric string or null. Median, minimum and maximum all equal current, so the columns
// taken from them must show the same text.
Json row(const char* key, Json current, Json snapshot, bool sufficient = true, Json percentile = 0.5)
{
    return {{"key", key},
            {"current", current},
            {"snapshot", snapshot},
            {"history",
             {{"distribution", {{"median", current}, {"min", current}, {"max", current}, {"n", 260}}},
              {"percentile", sufficient ? percentile : Json(nullptr)},
              {"z", 1.254},
              {"verdict", sufficient ? "rich" : Json(nullptr)},
              {"sufficient", sufficient}}},
            {"peers",
             {{"distribution", {{"median", current}, {"n", 8}}}, {"percentile", 0.9}, {"verdict", "cheap"}, {"sufficient", true}}}};
}

Json answer(Json rows, int peers = 8, int weeks = 260)
{
    // The names list and the count are both taken from peers, so they agree, and weeks becomes the
    // number of observations in the window.
    Json names = Json::array();
    for (int i = 0; i < peers; ++i) names.push_back({{"symbol", "P" + std::to_string(i)}, {"name", "Peer"}});
    return {{"symbol", "AAPL"},
            {"rows", rows},
            {"window", {{"years", 5}, {"observations", weeks}, {"first_observation", "2021-01-08"}, {"last_observation", "2025-12-26"}}},
            {"peers", {{"names", names}, {"count", peers}, {"scope", "industry"}}}};
}

}  // namespace

class TestEqrvPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest calls this before each test and each data row, so a fault left switched on by a
    // failed case does not reach the next one.
    void init();
    void board_units_and_formats();
    void basis_data();
    void basis();
    void status_caveats();
    void needs_a_symbol();
    void loads_aapl_and_both_combos();
    void server_faults_data();
    void server_faults();
    void slower_older_window_never_paints();

private:
    // For the tests that hand over their answer through on_answer. Those that need the server open
    // their panel through the fixture instead.
    std::unique_ptr<EqrvPanel> detached() { return detached_panel<EqrvPanel>(fx_, QStringLiteral("AAPL:US")); }
    PanelFixture fx_;
};

// The time-outs are short so that the fault cases which wait for an answer end quickly. The last
// test has to widen them for its delayed answer.
void TestEqrvPanel::initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }

void TestEqrvPanel::init() { QVERIFY(fx_.clear_faults()); }

void TestEqrvPanel::board_units_and_formats()
{
    auto p = detached();
    p->on_answer(answer(Json::array({row("dividend_yield", 0.043, 0.043), row("pe_ttm", 1234.6, "1234.6"),
                                     row("pb", "12.346", 12.346, true, "0.9"), row("ev_ebit", "inf", nullptr)})));
    BoardModel* m = find_named<BoardModel>(p.get(), "model");
    QCOMPARE(m->rowCount(), 4);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Div yield %"));
    // Today's value, the snapshot and the distribution all hold 0.043, so each of these columns
    // must read 0.043 * 100 = 4.30. A column that missed the percent scaling would stand out.
    for (int c : {1, 2, 3, 4, 9}) QCOMPARE(m->index(0, c).data().toString(), QStringLiteral("4.30"));
    QCOMPARE(m->index(0, 10).data().toString(), QStringLiteral("90"));
    // Large multiples lose their decimals and gain a separator, so 1234.6 becomes 1,235, while
    // 12.346 in the next row keeps two decimals.
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("1,235"));
    QCOMPARE(m->index(2, 1).data().toString(), QStringLiteral("12.35"));
    QCOMPARE(m->index(2, 5).data().toString(), QStringLiteral("90"));
    QCOMPARE(m->index(2, 6).data().toString(), QStringLiteral("+1.25"));
    QCOMPARE(m->index(2, 8).data().toString(), QStringLiteral("rich"));
    // Rich is red and cheap is green. Column 8 judges against the multiple's own history and
    // column 12 against the peers.
    QCOMPARE(m->index(2, 8).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m->index(2, 12).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(m->index(3, 1).data().toString(), DASH);  // non-finite reads as missing
    QVERIFY(!find_named<SectionBox>(p.get(), "peer_box")->isHidden());
    QCOMPARE(find_named<BoardModel>(p.get(), "peer_model")->rowCount(), 8);
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Peers")), QStringLiteral("8 by industry"));
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Covered")), QStringLiteral("2021-01-08 \u2192 2025-12-26"));
    // The row whose current value is "inf" counts as missing, which leaves 3 of the 4 rows usable.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(3).second, QStringLiteral("3 of 4"));
    // All four rows carry the verdict "rich", including the one without a readable current value,
    // so this count is 4 and not 3.
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(6).second, QStringLiteral("4"));  // rich vs own
    QVERIFY(p->export_content()->startsWith(QStringLiteral("Multiple,Today")));
}

void TestEqrvPanel::basis_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("snapshot");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on_status");
    QTest::newRow("6% differs") << 10.0 << 10.6 << "differ 6% on P/E TTM" << true;
    // The gap is measured against the current value: 0.5 / 10.0 is 5.0%, where dividing by the
    // snapshot would give 4.8%. Exactly 5% still agrees, while the 6% above is over the limit and
    // is reported.
    QTest::newRow("5% agrees") << 10.0 << 10.5 << "agree (max 5.0%)" << false;
    // A negative multiple cannot be compared as a ratio, so the row is left out. With no other row
    // there is no basis to judge, and the status stays silent.
    QTest::newRow("negative rows only") << -10.0 << 10.6 << "history only" << false;
}

void TestEqrvPanel::basis()
{
    QFETCH(double, current);
    QFETCH(double, snapshot);
    QFETCH(QString, text);
    QFETCH(bool, on_status);
    auto p = detached();
    p->on_answer(answer(Json::array({row("pe_ttm", current, snapshot)})));
    QCOMPARE(p->basis_text(), text);
    QCOMPARE(kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Bases")), text);
    // Compares against the flag in both directions: a gap must lead the status line, and an
    // agreement must not appear there.
    QCOMPARE(p->status_label()->text().startsWith(QStringLiteral("bases ") + text), on_status);
}

void TestEqrvPanel::status_caveats()
{
    auto p = detached();
    Json rows = Json::array({row("pe_ttm", 10.0, 10.0, false), row("pb", 3.0, 3.0)});
    // The row helper marks its peers as sufficient, so the thin peer group has to be set by hand
    // to match the count of 3.
    for (Json& r : rows) r["peers"]["sufficient"] = false;
    p->on_answer(answer(rows, 3));
    // The caveats are joined in a fixed order: rows with too little history, then the peer group,
    // then the extent of the window.
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("too thin to rank: P/E TTM \u00b7 3 peers is under the 5-name floor \u2014 peer ranks withheld \u00b7 "
                            "260 weeks to 2025-12-26"));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->index(0, 5).data().toString(), DASH);
    // With no peers and no weeks the messages change from "too thin" to "none", although this row
    // still claims sufficient peers. The status therefore goes by the peer count.
    p->on_answer(answer(Json::array({row("pb", 3.0, 3.0)}), 0, 0));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no peers resolved \u2014 cross-section columns are blank \u00b7 "
                                                       "no stored ratio history in this window"));
    QVERIFY(find_named<SectionBox>(p.get(), "peer_box")->isHidden());
    // Caveats describe a valid answer, so they must not take the error colour.
    QVERIFY(!error_tone(*p));
}

void TestEqrvPanel::needs_a_symbol()
{
    EqrvPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("EQRV needs a symbol \u2014 try \u201cEQNR:OL EQRV\u201d"));
    QVERIFY(error_tone(p));
    QCOMPARE(p.display_title(), QStringLiteral("EQRV"));
    // Without a symbol nothing is loaded, so there is no export at all, not even a header line.
    QVERIFY(!p.export_content());
}

void TestEqrvPanel::loads_aapl_and_both_combos()
{
    auto p = fx_.open<EqrvPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return shows_window(*p, 5); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 6);
    // Five years of weekly values are about 260. The lower bound leaves room for gaps in the data.
    QVERIFY(shown_count(*p, "weeks") > 200);
    QVERIFY(p->status_label()->text().contains(QStringLiteral(" weeks to ")));
    QVERIFY(find_named<BoardModel>(p.get(), "peer_model")->rowCount() > 0);
    QCOMPARE(p->display_title(), QStringLiteral("EQRV AAPL"));
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("eqrv_aapl")));

    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("10Y"));
    QTRY_VERIFY_WITH_TIMEOUT(shows_window(*p, 10), 15000);
    find_named<QComboBox>(p.get(), "peers_box")->setCurrentText(QStringLiteral("20"));
    // The ribbon may count more peers than the table lists, but not fewer. The Coverage line must
    // still say 10Y, since changing the peer limit must not reset the window.
    QTRY_VERIFY_WITH_TIMEOUT(shown_count(*p, "peers") >= find_named<BoardModel>(p.get(), "peer_model")->rowCount() &&
                                 kv(shown_pairs(find_named<SectionBox>(p.get(), "coverage_box")), QStringLiteral("Window")) == QStringLiteral("10Y weekly"),
                             15000);
}

void TestEqrvPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("",
                   {.wrong_types = "valuation context unavailable (malformed answer)",
                    .lead = "valuation context unavailable (", .path = "/v1/", .close = ")"});
}

void TestEqrvPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<EqrvPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    // A good load comes first, so that the failure has a filled board to empty and a Coverage
    // block to mark as stale.
    QTRY_VERIFY_WITH_TIMEOUT(shows_window(*p, 5), 15000);
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/valuation-context").arg(*p->security()->id()), kind));
    // Changing the window sends the request that meets the fault. The choice of 3Y also stays
    // selected for the retry below.
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("3Y"));
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 0);
    QCOMPARE(find_named<BoardModel>(p.get(), "peer_model")->rowCount(), 0);
    // Coverage keeps its last content and is captioned as stale, whereas both tables are emptied.
    QCOMPARE(find_named<SectionBox>(p.get(), "coverage_box")->caption_label()->text(), STALE_CAPTION);
    QVERIFY(find_named<QComboBox>(p.get(), "window_box")->isEnabled() && find_named<QComboBox>(p.get(), "peers_box")->isEnabled() && find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    // Reload uses the window chosen during the failure, so recovery shows 3Y and not the 5Y that
    // was loaded last.
    QTRY_VERIFY_WITH_TIMEOUT(shows_window(*p, 3), 15000);
    QVERIFY(!error_tone(*p));
    QVERIFY(find_named<SectionBox>(p.get(), "coverage_box")->caption_label()->text().isEmpty());
    QCOMPARE(find_named<BoardModel>(p.get(), "model")->rowCount(), 6);
}

void TestEqrvPanel::slower_older_window_never_paints()
{
    // The held answer outlasts the short read time-out of the fault cases; give it room here.
    fx_.api().set_timeouts_for_testing(3.0, 5.0);
    // The fixture is shared by all tests, and a failing QVERIFY returns early. The guard puts the
    // short time-outs back on either path.
    const auto restore = qScopeGuard([this] { fx_.api().set_timeouts_for_testing(3.0, 1.0); });
    auto p = fx_.open<EqrvPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(shows_window(*p, 5), 15000);
    const QString path = QStringLiteral("/v1/securities/%1/valuation-context").arg(*p->security()->id());
    const QByteArray logged = (path + QStringLiteral(" 200")).toUtf8();
    // Answers already logged for this path are counted first, so that the wait below looks only
    // for the two requests made here.
    const int served = int(fx_.server().output().count(logged));
    // Holds one answer for 1500 ms. The 3Y request goes out first and takes the delay, so the 10Y
    // answer overtakes it.
    QVERIFY(stall_once(fx_, path, 1500));
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("3Y"));
    find_named<QComboBox>(p.get(), "window_box")->setCurrentText(QStringLiteral("10Y"));
    QTRY_VERIFY_WITH_TIMEOUT(shows_window(*p, 10), 15000);
    // Seeing 10Y is not enough, because the late 3Y answer may still be out. The test waits until
    // the server has logged both.
    QTRY_VERIFY_WITH_TIMEOUT(int(fx_.server().output().count(logged)) >= served + 2, 15000);
    Panel probe(fx_.api());
    bool answered = false;
    // The log shows that the server sent the answer, not that the client has handled it. A further
    // round trip gives the event loop time to deliver the late answer before the final check.
    fx_.api().get(probe, QStringLiteral("/v1/auth/me"), [&](const Json&) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    QVERIFY(shows_window(*p, 10));
}

QTEST_MAIN(TestEqrvPanel)
#include "test_eqrv_panel.moc"
