// WPE against the real stand-in: the index P/E route (its checks, and its figure against the
// members' own metric snapshots), the reader and the card's texts over served and malformed
// shapes, a load of S&P 500, an index without membership data, a panel without a security,
// and the stand-in's faults.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "core/api_client.h"
#include "functions/markets/wpe_panel.h"
#include "payloads/index_member_payloads.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/formatters.h"
#include "core/wire.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// Whether the panel's last load has answered: its status line has left "loading…" without an
// error (an answer with members leaves it empty).
bool answered(const WpePanel& wpe)
{
    // The colour test turns away a load that ended in an error, so a wait that polls this runs to
    // its timeout instead of going on to compare card texts after a failure.
    return load_settled(wpe.status_label()) && !PanelFixture::error_coloured(wpe.status_label());
}

}  // namespace

class TestWpePanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // A failing check returns from its test at once, which can skip the clear at the end of
    // server_faults; this one still runs then.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_data();
    void route_checks();
    void route_weighs_member_snapshots();
    void card_texts_data();
    void card_texts();
    void loads_an_index();
    void empty_index_and_no_security();
    void server_faults_data();
    void server_faults();

private:
    // A status other than 200 gives a null Json and no failed check, so callers must notice it
    // through what they compare. A 200 body that is not JSON throws from parse.
    Json get(const QString& path)
    {
        const ServerProcess::Reply r = fx_.server().call("GET", path, {}, fx_.token());
        return r.status == 200 ? Json::parse(r.body.toStdString()) : Json();
    }
    PanelFixture fx_;
};

// An index without membership is still an index, so 9009 answers 200 while the stock 2001 answers
// 404. The twenty-digit id is past the range of a 64-bit integer and has to end in the same 404,
// not in a server error.
void TestWpePanel::route_checks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("an index") << "/v1/indices/9001/pe" << 200;
    QTest::newRow("no membership kept") << "/v1/indices/9009/pe" << 200;
    QTest::newRow("a stock") << "/v1/indices/2001/pe" << 404;
    QTest::newRow("not an id") << "/v1/indices/abc/pe" << 404;
    QTest::newRow("unknown id") << "/v1/indices/99999999999999999999/pe" << 404;
}

void TestWpePanel::route_checks()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QCOMPARE(fx_.server().call("GET", path, {}, fx_.token()).status, status);
    // The same path without a token gives 401 on every row, also where the id alone would give
    // 404, so an unsigned caller can't learn which ids exist.
    QCOMPARE(fx_.server().call("GET", path).status, 401);
}

void TestWpePanel::route_weighs_member_snapshots()
{
    // The members that enter are those whose metric snapshot has a trailing P/E; a weighted
    // harmonic mean of them lies between their lowest and highest, as does their median.
    const Json served = get(QStringLiteral("/v1/indices/9001/pe"));
    QVERIFY(index_pe_readable(served));
    const IndexPePayload pe = read_index_pe(served);
    QCOMPARE(pe.members, 27);
    std::vector<double> members_pe;
    // The loop may run over a member of the returned temporary, because binding to that data
    // member keeps the whole payload alive until the loop ends. An accessor returning a reference
    // would not do so.
    for (const IndexMemberRow& m : read_index_member_returns(get(QStringLiteral("/v1/indices/9001/returns"))).returns) {
        const Json metrics = get(QStringLiteral("/v1/securities/%1/metrics").arg(*m.security_id));
        if (const Json* values = wire::object(metrics, "metrics"))
            if (const auto v = wire::number(*values, "pe_ttm")) members_pe.push_back(*v);
    }
    // Ties the served coverage to a count made independently from the snapshots: a member without
    // a numeric pe_ttm adds nothing to either side.
    QCOMPARE(pe.with_pe, static_cast<qint64>(members_pe.size()));
    // Must come before the bounds: on an empty vector minmax_element returns end iterators, which
    // may not be dereferenced.
    QVERIFY(members_pe.size() > 5);
    const auto [low, high] = std::minmax_element(members_pe.begin(), members_pe.end());
    // Each bound has 3% of slack: with a lowest P/E of 10 and a highest of 40, the figure may lie
    // from 9.7 to 41.2. The optional is tested first, so a missing figure fails the check before
    // it is dereferenced.
    QVERIFY(pe.pe_ttm && *pe.pe_ttm >= *low * 0.97 && *pe.pe_ttm <= *high * 1.03);
    QVERIFY(pe.pe_ttm_median && *pe.pe_ttm_median >= *low * 0.97 && *pe.pe_ttm_median <= *high * 1.03);
    QVERIFY(pe.market_cap_usd && *pe.market_cap_usd > 1e12);
    QCOMPARE(pe.asof, read_index_member_returns(get(QStringLiteral("/v1/indices/9001/returns"))).end);
    // A repeated request must give an equal answer, including the order of its keys, since
    // ordered_json compares objects in order.
    QCOMPARE(get(QStringLiteral("/v1/indices/9001/pe")), served);

    // A member outside the stored markets counts as a member without a P/E.
    const IndexPePayload osebx = read_index_pe(get(QStringLiteral("/v1/indices/9004/pe")));
    QCOMPARE(osebx.members, 28);
    QVERIFY(osebx.with_pe && *osebx.with_pe < 28);
    const IndexPePayload none = read_index_pe(get(QStringLiteral("/v1/indices/9009/pe")));
    QVERIFY(!none.pe_ttm && !none.pe_ttm_median && !none.market_cap_usd);
    QCOMPARE(none.members, 0);
    QCOMPARE(wpe_status(none), QStringLiteral("no membership data for this index"));
}

// Each row pairs an answer with all it leads to. Readability, card texts and status are listed
// apart because they vary independently: an unreadable answer still has a card, and a readable one
// may still have a status message.
void TestWpePanel::card_texts_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("card");  // figure, median, market cap, coverage, as of
    QTest::addColumn<QString>("status");
    const QString none = QStringLiteral("no membership data for this index");
    // Numbers may come as JSON numbers or as strings: 18.42 becomes 18.4x and "16.96" rounds to
    // 17.0x. The market cap is shown in trillions, 41.5e12 as 41.50T.
    QTest::newRow("served") << R"({"pe_ttm": 18.42, "pe_ttm_median": "16.96", "market_cap_usd": 41.5e12,
                                   "coverage": {"with_pe": 24, "members": 27}, "asof": "2026-12-24"})"
                            << true << QStringList{"18.4x", "17.0x", "41.50T", "24/27 members with P/E", "2026-12-24"} << "";
    // The status follows the member count and not the figure: 30 members without a P/E leave it
    // empty, though the card shows only dashes.
    QTest::newRow("no P/E") << R"({"pe_ttm": null, "coverage": {"with_pe": 0, "members": 30}})" << true
                            << QStringList{"—", "—", "—", "0/30 members with P/E", "—"} << "";
    // The reverse case: a figure is there, but absent coverage counts as zero members, so the
    // message appears beside 12.0x. Absent fields do not make an answer unreadable.
    QTest::newRow("no coverage") << R"({"pe_ttm": "12.04", "asof": "2026-12-24"})" << true
                                 << QStringList{"12.0x", "—", "—", "0/0 members with P/E", "2026-12-24"} << none;
    QTest::newRow("zero members") << R"({"coverage": {"with_pe": 0, "members": 0}})" << true
                                  << QStringList{"—", "—", "—", "0/0 members with P/E", "—"} << none;
    // Text that parses to no finite double counts as missing, not as mistyped: 1e999 is beyond the
    // largest double, about 1.8e308. The counts "3" and 3.0 both read as 3.
    QTest::newRow("non-finite") << R"({"pe_ttm": "inf", "pe_ttm_median": "nan", "market_cap_usd": "1e999",
                                       "coverage": {"with_pe": "3", "members": 3.0}})"
                                << true << QStringList{"—", "—", "—", "3/3 members with P/E", "—"} << "";
    // A P/E of 0 is a value and prints 0.0x, not a dash. Counts that are no numbers make the
    // answer unreadable and read as 0.
    QTest::newRow("mistyped counts") << R"({"pe_ttm": 0, "coverage": {"with_pe": "not a number", "members": "not a number"}})"
                                     << false << QStringList{"0.0x", "—", "—", "0/0 members with P/E", "—"} << none;
    // One bad field does not spoil the others: the day is dropped, while the 5 members are still
    // read and keep the status empty.
    QTest::newRow("mistyped day") << R"({"asof": 0, "coverage": {"members": 5}})" << false
                                  << QStringList{"—", "—", "—", "0/5 members with P/E", "—"} << "";
    QTest::newRow("mistyped coverage") << R"({"coverage": [1, 2]})" << false
                                       << QStringList{"—", "—", "—", "0/0 members with P/E", "—"} << none;
    QTest::newRow("no object") << R"([1, 2])" << false << QStringList{"—", "—", "—", "0/0 members with P/E", "—"} << none;
}

void TestWpePanel::card_texts()
{
    QFETCH(QString, answer);
    QFETCH(bool, readable);
    QFETCH(QStringList, card);
    QFETCH(QString, status);
    const Json json = Json::parse(answer.toStdString());
    QCOMPARE(index_pe_readable(json), readable);
    // Runs for unreadable answers too, so the reader must fall back to empty fields on any shape,
    // even an array, and not throw.
    const IndexPePayload pe = read_index_pe(json);
    const WpeCard c = wpe_card(pe);
    // The outer parentheses keep the braced list one macro argument; without them the preprocessor
    // would split it at its commas.
    QCOMPARE((QStringList{c.figure, c.median, c.market_cap, c.coverage, c.asof}), card);
    QCOMPARE(wpe_status(pe), status);
}

void TestWpePanel::loads_an_index()
{
    auto wpe = fx_.open<WpePanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1500, 900}});
    QVERIFY(wpe);
    QCOMPARE(wpe->MNEMONIC(), QStringLiteral("WPE"));
    QVERIFY(fx_.wait_painted(*wpe, [&] { return answered(*wpe); }));
    // The expected texts pass through the same reader and formatter as the panel's, so this test
    // checks what reaches the labels; the formats themselves are pinned in card_texts.
    const WpeCard served = wpe_card(read_index_pe(get(QStringLiteral("/v1/indices/9001/pe"))));
    QCOMPARE(find_named<QLabel>(*wpe, "wpeFigure")->text(), served.figure);
    // Rules out a match of two dashes, which the comparison above would accept.
    QVERIFY(find_named<QLabel>(*wpe, "wpeFigure")->text().endsWith(QLatin1Char('x')));
    QCOMPARE(kv_value(*wpe, QStringLiteral("median member P/E")), served.median);
    QCOMPARE(kv_value(*wpe, QStringLiteral("index market cap (USD)")), served.market_cap);
    QCOMPARE(kv_value(*wpe, QStringLiteral("coverage")), served.coverage);
    QCOMPARE(kv_value(*wpe, QStringLiteral("as of")), served.asof);
    QCOMPARE(find_named<QLabel>(*wpe, "title_label")->text(), QStringLiteral("WPE — S&P 500 P/E"));
    QCOMPARE(wpe->status_label()->text(), QString());
    QCOMPARE(wpe->display_title(), QStringLiteral("WPE ") + wpe->security()->symbol());
    // A card holds no table: nothing to export.
    QVERIFY(!wpe->export_content());
    // Comes after the check for an empty status line, because the export writes its message there.
    wpe->export_csv();
    QCOMPARE(wpe->status_label()->text(), QStringLiteral("nothing to export"));
    QVERIFY(fx_.grab_to_artifact(*wpe, QStringLiteral("wpe_gspc")));
}

void TestWpePanel::empty_index_and_no_security()
{
    auto wpe = fx_.open<WpePanel>(QStringLiteral("N225:INDX"), {});
    QVERIFY(wpe);
    // Waits for an answer and not for an empty status line: with no members the line keeps its
    // message, so a wait for empty text would time out.
    QTRY_VERIFY_WITH_TIMEOUT(answered(*wpe), 15000);
    QCOMPARE(wpe->status_label()->text(), QStringLiteral("no membership data for this index"));
    QVERIFY(!PanelFixture::error_coloured(wpe->status_label()));
    QCOMPARE(find_named<QLabel>(*wpe, "wpeFigure")->text(), MISSING_TEXT);
    QCOMPARE(kv_value(*wpe, QStringLiteral("coverage")), QStringLiteral("0/0 members with P/E"));

    // Without a security: no request, the construction title and an empty status line.
    WpePanel bare(fx_.api());
    // Nothing waits after this call, so the title, status and figure must be in place when it
    // returns.
    bare.set_context(std::nullopt, {});
    QCOMPARE(find_named<QLabel>(bare, "title_label")->text(), QStringLiteral("WPE — Index P/E"));
    QVERIFY(bare.status_label()->text().isEmpty());
    QCOMPARE(find_named<QLabel>(bare, "wpeFigure")->text(), MISSING_TEXT);
}

void TestWpePanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    add_fault_rows("", {.wrong_types = "malformed index P/E"});
}

// Runs good load, fault, reload, recovery on one panel. The order matters: only a card that was
// filled first can show that a failed reload leaves it alone.
void TestWpePanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A client of its own keeps the short timeouts away from the one the fixture shares with other
    // tests. They let a stalled request fail within the 15 s waits below.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    WpePanel wpe(api);
    QLabel* wpe_figure = find_named<QLabel>(wpe, "wpeFigure");
    wpe.resize(1500, 900);
    wpe.show();
    wpe.set_context(fx_.security(QStringLiteral("GSPC:INDX")), {});
    QTRY_VERIFY_WITH_TIMEOUT(answered(wpe), 15000);
    // Copies the texts before the fault is set, as the labels themselves are what the failed
    // reload could change.
    const QString figure = wpe_figure->text();
    const QString coverage = kv_value(wpe, QStringLiteral("coverage"));

    QVERIFY(fx_.fault(QStringLiteral("/v1/indices/"), kind));
    wpe.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(wpe.status_label()->text().contains(status), qPrintable(wpe.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(wpe.status_label()));
    QCOMPARE(wpe_figure->text(), figure);  // the card keeps what it showed
    QCOMPARE(kv_value(wpe, QStringLiteral("coverage")), coverage);
    // Looks up a button without a name, so it relies on the reload button being the first one
    // found; another button in the panel could change which is clicked.
    QPushButton* reload_button = wpe.findChild<QPushButton*>();
    QVERIFY(reload_button && reload_button->isEnabled());

    QVERIFY(fx_.clear_faults());
    // Clicks instead of calling reload(), so the button's connection is tested along with the
    // recovery.
    reload_button->click();
    QTRY_VERIFY2_WITH_TIMEOUT(wpe.status_label()->text().isEmpty(), qPrintable(wpe.status_label()->text()), 15000);
    QCOMPARE(wpe_figure->text(), figure);
}

// QTEST_MAIN supplies the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWpePanel)
#include "test_wpe_panel.moc"
