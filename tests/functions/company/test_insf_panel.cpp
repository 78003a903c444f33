// INSF: the window board's measured zeros and signed flows, the rail and ribbon of the chosen
// window, the status pieces (no legs, future-dated legs, clusters, no buy in the window), a
// role missing from the window and an owner without a title, on answers handed to it; then
// against the stand-in: AAPL for every window of the selector (fetched again each time), a
// stock outside the sweep, the needs-a-symbol text, and every fault of the switch.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/palette.h"
#include "functions/company/insf_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/detached_panel.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/elided_label.h"
#include "widgets/look.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const QString DASH = QStringLiteral("\u2014");

// Reads the tone from the label's property, not from a painted colour, so it works on a panel that
// is not on screen.
bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

// Returns the colour name stored on the value label beside the first matching key. An absent key
// gives an empty string, so a comparison with a palette colour fails with a readable message
// instead of crashing.
QString kv_colour(const QWidget& block, const QString& key)
{
    for (const auto& [k, v] : kv_labels(block))
        if (k->text() == key) return v->property(KV_COLOUR_PROPERTY).toString();
    return {};
}

// Builds one window of the answer. The net and the ratio are taken as given, not worked out from
// the buys and sells: the 12M window used below buys 1.5M and sells 772M, yet is given a net of
// 1500000. Expected nets are therefore the sent figures, not a difference.
Json window(const char* label, int buys, Json net, Json ratio)
{
    // Non-zero buys carry their value as text and zero buys as a number, so both forms are
    // exercised. The roles list leaves out ten_percent on purpose of the rail test, which expects
    // a dash there.
    return {{"label", label}, {"start", "2026-08-19"}, {"end", "2026-11-18"},
            {"buys", {{"transactions", buys}, {"value", buys ? Json("1500000") : Json(0)}, {"owners", buys}}},
            {"sells", {{"transactions", 4}, {"value", 7.72e8}, {"owners", 2}}},
            {"other", {{"transactions", 9}, {"value", 1.23e9}}},
            {"net_value", net}, {"buy_sell_ratio", ratio},
            {"roles", Json::array({{{"role", "officer"}, {"net_value", -7.72e8}}, {{"role", "director"}, {"net_value", 0}}})}};
}

// Only the 1M and 12M windows exist in this answer: 1M has no buys, a zero net and a null ratio,
// 12M has two buys. Asking it for any other label, such as 6M, finds no window. Coverage and
// clusters are the parts that the status rows vary.
Json answer(Json coverage, Json clusters = Json::array())
{
    return {{"symbol", "AAPL"},
            {"windows", Json::array({window("1M", 0, 0, nullptr), window("12M", 2, "1500000", 0.0019)})},
            {"codes", Json::array({{{"code", "F"}, {"label", "Tax withholding"}, {"discretionary", false}, {"transactions", 3},
                                    {"acquired_shares", 0}, {"disposed_shares", "250000"}, {"value", 0}, {"priced", 3}}})},
            {"owners", Json::array({{{"name", "Big Holder LP"}, {"role", "ten_percent"}, {"net_value", 0}, {"last_transaction", "2026-10-01"}}})},
            {"clusters", clusters},
            {"coverage", coverage}};
}

}  // namespace

// The handed-in answers test the tables, rail and ribbon on a detached panel and the status on
// free functions. The remaining tests open panels through fx_ and wait for the server, apart from
// needs_a_symbol(), which has no security to ask about. The fixture is shared, so init() clears
// the faults before each function and each data row.
class TestInsfPanel : public QObject {
    Q_OBJECT
private slots:
    // If this fails, QtTest runs none of the test functions, since they all rely on fx_.
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }

    void board_rail_and_ribbon();
    void status_pieces_data();
    void status_pieces();
    void needs_a_symbol();
    void loads_every_window_of_aapl();
    void stock_outside_the_sweep();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

// Follows one answer through the three tables, the rail and the ribbon, then through a failure. In
// the windows table row 0 is 1M and row 1 is 12M.
void TestInsfPanel::board_rail_and_ribbon()
{
    auto p = detached_panel<InsfPanel>(fx_, QStringLiteral("AAPL:US"));
    p->accept(answer({{"transactions", 16}, {"owners", 5}, {"first", "2025-10-14"}, {"last", "2026-11-12"}, {"future_dated", 0}}));
    BoardModel* board = find_named<BoardModel>(*p, "windows_model");
    QCOMPARE(board->rowCount(), 2);  // every window of the answer, whatever the selector says
    // A measured zero of buys is 0 in WHITE; a count of them is green.
    QCOMPARE(board->index(0, 2).data().toString(), QStringLiteral("0"));
    // Colour depends on the count, not on the column: the same column is WHITE at zero and green
    // at two.
    QCOMPARE(board->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(board->index(1, 3).data().toString(), QStringLiteral("1.50M"));
    QCOMPARE(board->index(1, 5).data().toString(), QStringLiteral("772.00M"));
    // Sales are shown as a positive amount, 7.72e8 as 772.00M, and the red alone marks them as
    // outflow.
    QCOMPARE(board->index(1, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // Net zero reads 0.00 in WHITE, above zero with "+" in green; no ratio without sales reads "—".
    QCOMPARE(board->index(0, 6).data().toString(), QStringLiteral("0.00"));
    QCOMPARE(board->index(0, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QCOMPARE(board->index(1, 6).data().toString(), QStringLiteral("+1.50M"));
    QCOMPARE(board->index(1, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));
    QCOMPARE(board->index(0, 7).data().toString(), DASH);
    QCOMPARE(board->index(0, 1).data().toString(), QStringLiteral("2026-08-19 \u2192 2026-11-18"));
    QCOMPARE(board->index(0, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));

    BoardModel* codes = find_named<BoardModel>(*p, "codes_model");
    // The text comes from the discretionary flag being false, and such a code is muted so that it
    // does not read as a decision to buy or sell.
    QCOMPARE(codes->index(0, 2).data().toString(), QStringLiteral("not a trade"));
    QCOMPARE(codes->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(MUTED));
    QCOMPARE(codes->index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    // The 250000 disposed shares are the only non-zero share amount in this row; they arrive as
    // text and still have to be seen as above zero to turn red.
    QCOMPARE(codes->index(0, 6).data(Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    // isVisibleTo() asks whether the box would show if the panel did, so the answer does not
    // depend on the panel being on screen.
    QVERIFY(find_named<SectionBox>(*p, "codes_box")->isVisibleTo(p.get()));
    BoardModel* owners = find_named<BoardModel>(*p, "owners_model");
    QCOMPARE(owners->index(0, 1).data().toString(), QStringLiteral("10% owners"));

    // The rail, ribbon and status follow the selector's 12M.
    const SectionBox& open = *find_named<SectionBox>(*p, "open_market_box");
    QCOMPARE(kv_value(open, QStringLiteral("Window")), QStringLiteral("12M"));
    QCOMPARE(kv_value(open, QStringLiteral("Net")), QStringLiteral("+1.50M"));
    // A ratio of 0.0019 rounds to 0.00 at two decimals. That is a measured ratio, unlike the null
    // one of the 1M window, which reads as a dash.
    QCOMPARE(kv_value(open, QStringLiteral("Buy/sell")), QStringLiteral("0.00"));
    // Buyers counts the owners of the buys, which window() sets to the same number as the
    // transactions.
    QCOMPARE(kv_value(open, QStringLiteral("Buyers")), QStringLiteral("2"));
    const SectionBox& roles = *find_named<SectionBox>(*p, "roles_box");
    QCOMPARE(kv_value(roles, QStringLiteral("Officers")), QStringLiteral("-772.00M"));
    QCOMPARE(kv_colour(roles, QStringLiteral("Officers")), DOWN_RED);
    // The director role was sent with a net of zero, so it reads 0.00 in WHITE. The ten percent
    // role below was not sent at all and reads as a dash.
    QCOMPARE(kv_value(roles, QStringLiteral("Directors")), QStringLiteral("0.00"));
    QCOMPARE(kv_colour(roles, QStringLiteral("Directors")), WHITE);
    QCOMPARE(kv_value(roles, QStringLiteral("10% owners")), DASH);
    QCOMPARE(ribbon_value(*p, QStringLiteral("not a trade")), QStringLiteral("1.23B"));
    // An empty cluster list is a known count of none, so the ribbon says 0 and not a dash.
    QCOMPARE(ribbon_value(*p, QStringLiteral("clusters")), QStringLiteral("0"));
    QVERIFY(p->export_content().has_value());

    // A failure empties the three tables and keeps the rail.
    p->fail(QStringLiteral("500: injected fault"));
    // Row counts cannot be negative, so a sum of zero proves that each of the three tables is
    // empty.
    QCOMPARE(board->rowCount() + codes->rowCount() + owners->rowCount(), 0);
    QCOMPARE(kv_value(open, QStringLiteral("Window")), QStringLiteral("12M"));
    // With the tables emptied there is nothing to export, and the optional must say so.
    QVERIFY(!p->export_content());
}

// Each row gives a coverage, the clusters, the window to look up and the expected text with its
// error flag. The pieces keep a fixed order: future-dated legs, then clusters or the missing buy,
// then the leg count with its dates.
void TestInsfPanel::status_pieces_data()
{
    QTest::addColumn<Json>("coverage");
    QTest::addColumn<Json>("clusters");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    const Json two = Json::array({{{"buyers", 3}, {"start", "2026-03-02"}, {"end", "2026-03-04"}},
                                  {{"buyers", 4}, {"start", "2026-07-06"}, {"end", "2026-07-20"}}});
    // Zero legs override everything else: the two clusters are handed in as well, yet the text
    // must not mention them.
    QTest::newRow("no legs") << Json{{"transactions", 0}} << two << "12M"
                             << "no Form 4 legs \u2014 the sweep covers US watchlist names" << true;
    // Pins the singular "leg" in both pieces. The 12M window has buys, so no remark about missing
    // buys appears.
    QTest::newRow("one leg, one future") << Json{{"transactions", 1}, {"first", "2026-01-05"}, {"last", "2027-03-01"}, {"future_dated", 1}}
                                         << Json::array() << "12M"
                                         << "1 future-dated leg excluded \u00b7 1 leg, 2026-01-05 \u2192 2027-03-01" << false;
    // Each cluster gets a piece of its own, in the order sent, and missing coverage dates read as
    // dashes.
    QTest::newRow("two future, two clusters")
        << Json{{"transactions", 40}, {"future_dated", 2}} << two << "12M"
        << "2 future-dated legs excluded \u00b7 cluster buy: 3 insiders, 2026-03-02 \u2192 2026-03-04 \u00b7 cluster buy: 4 insiders, "
           "2026-07-06 \u2192 2026-07-20 \u00b7 40 legs, \u2014 \u2192 \u2014" << false;
    // The 1M window has no buys and there are no clusters, so the missing buy is named with its
    // window. An absent future_dated adds no piece.
    QTest::newRow("no buy in the window") << Json{{"transactions", 7}, {"first", "2026-01-05"}, {"last", "2026-11-02"}}
                                          << Json::array() << "1M"
                                          << "no open-market buy in 1M \u00b7 7 legs, 2026-01-05 \u2192 2026-11-02" << false;
    // A window that is not in the answer behaves like one without buys, and its label becomes a
    // dash.
    QTest::newRow("no such window") << Json{{"transactions", 7}} << Json::array() << "6M"
                                    << "no open-market buy in \u2014 \u00b7 7 legs, \u2014 \u2192 \u2014" << false;
}

void TestInsfPanel::status_pieces()
{
    QFETCH(Json, coverage);
    QFETCH(Json, clusters);
    QFETCH(QString, window);
    QFETCH(QString, status);
    QFETCH(bool, error);
    const Json a = answer(coverage, clusters);
    // These functions need no panel: insf_window() picks the window by its label, and
    // insf_status() builds the text and the error flag from it.
    const auto [text, red] = insf_status(a, insf_window(a, window));
    QCOMPARE(text, status);
    QCOMPARE(red, error);
    // Relies on clusters being the last ribbon cell; a cell added after it would be compared here
    // instead.
    QCOMPARE(insf_ribbon(a, insf_window(a, window)).back().value.toString(), QString::number(clusters.size()));
    const KvEntries cover = insf_coverage(a);
    // The last coverage entry turns red for any non-zero number of future-dated legs. A coverage
    // without that field counts as zero and stays WHITE.
    QCOMPARE(cover.back().colour, coverage.value("future_dated", 0) != 0 ? DOWN_RED : WHITE);
}

void TestInsfPanel::needs_a_symbol()
{
    InsfPanel p(fx_.api());
    // Without a security the panel asks for a symbol at once, in the error tone, and its title
    // carries the code alone.
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QStringLiteral("INSF needs a symbol \u2014 try \u201cGOOGL:US INSF\u201d"));
    QVERIFY(error_tone(p));
    QCOMPARE(p.display_title(), QStringLiteral("INSF"));
}

void TestInsfPanel::loads_every_window_of_aapl()
{
    auto p = fx_.open<InsfPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    const SectionBox& open = *find_named<SectionBox>(*p, "open_market_box");
    // Waits for the rail to name 12M, the window selected at the start, which shows that an answer
    // has been applied.
    QVERIFY(fx_.wait_painted(*p, [&] { return kv_value(open, QStringLiteral("Window")) == QLatin1String("12M"); }));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<BoardModel>(*p, "windows_model")->rowCount(), 4);
    QVERIFY(p->status_label()->text().contains(QRegularExpression(QStringLiteral("\\d+ legs?, \\d{4}-\\d\\d-\\d\\d \u2192 "))));
    QCOMPARE(p->display_title(), QStringLiteral("INSF AAPL"));
    auto* box = find_named<QComboBox>(*p, "window_box");
    const QString path = QStringLiteral("/v1/securities/%1/insider-flow").arg(*p->security()->id());
    // The selector starts at 12M, so each label here is a change. Setting a combo box to the entry
    // it already shows emits no change signal, and the pass would then wait for a request in vain.
    for (const QString& label : {QStringLiteral("1M"), QStringLiteral("3M"), QStringLiteral("6M")}) {
        // Read anew in each pass, so the check below counts the requests of one change only.
        const int before = fx_.server().answered("GET", path);
        box->setCurrentText(label);
        QTRY_VERIFY_WITH_TIMEOUT(kv_value(open, QStringLiteral("Window")) == label && load_landed(p->status_label()), 15000);
        // Exactly one more request: the window is neither taken from the earlier answer nor
        // fetched twice.
        QCOMPARE(fx_.server().answered("GET", path), before + 1);
        QCOMPARE(ribbon_value(*p, QStringLiteral("window")), label);
        QCOMPARE(find_named<BoardModel>(*p, "windows_model")->rowCount(), 4);
    }
}

void TestInsfPanel::stock_outside_the_sweep()
{
    auto p = fx_.open<InsfPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no Form 4 legs \u2014 the sweep covers US watchlist names"));
    // Having no legs is shown in the error tone, although the request itself succeeded.
    QVERIFY(error_tone(*p));
    QVERIFY(!find_named<SectionBox>(*p, "owners_box")->isVisibleTo(p.get()));
}

void TestInsfPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The lead and the closing bracket wrap the reason of the failure, so the expected texts have
    // the panel's own form.
    add_fault_rows("", {.wrong_types = "insider flow unavailable (malformed answer)", .lead = "insider flow unavailable (",
                        .path = "/v1/securities/", .close = ")"});
}

void TestInsfPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<InsfPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return find_named<BoardModel>(*p, "windows_model")->rowCount() == 4; }));
    // Set after a good load, so that the change of window below is the request that fails.
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/insider-flow").arg(*p->security()->id()), kind));
    find_named<QComboBox>(*p, "window_box")->setCurrentText(QStringLiteral("3M"));
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(error_tone(*p));
    // A failure empties the windows table, but the ribbon keeps the symbol, so the user still sees
    // which stock the error belongs to.
    QCOMPARE(find_named<BoardModel>(*p, "windows_model")->rowCount(), 0);
    QCOMPARE(ribbon_value(*p, QStringLiteral("symbol")), QStringLiteral("AAPL"));
    // The selector and the reload button must stay enabled, or there would be no way to try again.
    QVERIFY(find_named<QComboBox>(*p, "window_box")->isEnabled() && find_named<QPushButton>(*p, "reload_button")->isEnabled());
    QVERIFY(fx_.clear_faults());
    find_named<QPushButton>(*p, "reload_button")->click();
    // The table was emptied by the failure, so four rows can only come from the new answer.
    QTRY_VERIFY_WITH_TIMEOUT(find_named<BoardModel>(*p, "windows_model")->rowCount() == 4 && !error_tone(*p), 15000);
}

QTEST_MAIN(TestInsfPanel)
#include "test_insf_panel.moc"
