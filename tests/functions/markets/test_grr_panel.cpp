// GRR against the real stand-in: sector rows from the four windows (cap-weighted and plain
// means, counts, sectors seen in one window only, ranking and ties), the tinted cells, the
// drill to the member ranking, and the stand-in's faults (nothing drawn on a first load).
#include <QtTest>

#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "functions/markets/grr_panel.h"
#include "functions/markets/heat_tint.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "core/palette.h"

using namespace functions::markets;
using Json = nlohmann::ordered_json;

namespace {

// An answer of members "sector:return:cap" ("-" for none).
IndexMemberReturns answer_of(const QStringList& members)
{
    // Starts as an explicit array, so an empty member list is served as [] and not as null.
    Json rows = Json::array();
    for (const QString& m : members) {
        const QStringList p = m.split(QLatin1Char(':'));
        // The members all carry the same ticker, so the expected counts hold only while rows are
        // counted one by one and not merged by ticker. A text starting with a colon, like
        // ":0.5:-", gives an empty sector.
        Json r = {{"ticker", "T"}, {"sector", p.at(0).toStdString()}};
        // A "-" becomes null, not 0: a missing return must stay out of the mean, while a real 0
        // would pull it down.
        r["change_pct"] = p.at(1) == QLatin1String("-") ? Json(nullptr) : Json(p.at(1).toDouble());
        r["market_cap_usd"] = p.at(2) == QLatin1String("-") ? Json(nullptr) : Json(p.at(2).toDouble());
        rows.push_back(r);
    }
    // Goes through the panel's own reader, so the grouping is tested on what parsing really
    // yields.
    return read_index_member_returns(Json{{"returns", rows}});
}

// Reads the displayed text. Column 0 is the sector, 1 the members, and 2 to 5 are 1D, 1W, 1M and
// YTD.
QString text(const GrrModel& model, int row, int column) { return model.index(row, column).data().toString(); }

}  // namespace

class TestGrrPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void groups_sectors();
    void loads_an_index();
    void server_faults_data();
    void server_faults();

private:
    // One server serves all tests here, so a fault set through it stays in force until
    // clear_faults.
    PanelFixture fx_;
};

void TestGrrPanel::groups_sectors()
{
    // Energy: five members with returns, two capped (1:100 and 4:300) -> 3.25, 2/5.
    // Banks: no caps -> plain mean of its returns, 2 with a return of 3 members.
    // Tech: a cap of 0 is left out -> 5.0 from the other. "" -> "(no sector)".
    // Metals: only in the week answer. Retail ties Banks' 1D and comes after it.
    const QStringList day = {"Energy:1:100", "Energy:2:-", "Banks:1:-",  "Energy:3:0",  "Banks:2:-",
                             "Energy:4:300", "Banks:-:-",  "Energy:9:-", "Tech:-5:0",   "Tech:5:10",
                             ":0.5:-",       "Retail:1.5:-"};
    // The windows are looked up by key, and 1m is an answer without members. Metals appears in 1w
    // alone and must still get a row.
    const GrrAnswers answers = {{QStringLiteral("1w"), answer_of({"Metals:4:1", "Energy:1:1"})},
                                {QStringLiteral("1d"), answer_of(day)},
                                {QStringLiteral("ytd"), answer_of({"Banks:10:-", "Banks:20:-"})},
                                {QStringLiteral("1m"), answer_of({})}};
    const QList<GrrSectorRow> rows = group_returns(answers);
    GrrModel model;
    model.set_rows(rows);
    QStringList order;
    for (const GrrSectorRow& r : rows) order << r.sector;
    // Ranked by the 1D return, highest first: 5.00, 3.25, 1.50, 1.50, 0.50, and then Metals, which
    // has none.
    QCOMPARE(order, (QStringList{"Tech", "Energy", "Banks", "Retail", "(no sector)", "Metals"}));
    QCOMPARE(text(model, 0, 2), QStringLiteral("+5.00%"));
    QCOMPARE(text(model, 0, 1), QStringLiteral("1/2"));
    // The first number counts the members that enter the 1D mean, the second those in the 1D
    // answer. Once a sector has a usable cap, members without one are left out.
    QCOMPARE(text(model, 1, 1), QStringLiteral("2/5"));
    // (1 × 100 + 4 × 300) / 400 = 3.25. A plain mean of the five returns would give 3.80, so this
    // tells the two apart.
    QCOMPARE(text(model, 1, 2), QStringLiteral("+3.25%"));
    QCOMPARE(text(model, 1, 3), QStringLiteral("+1.00%"));
    QCOMPARE(text(model, 2, 1), QStringLiteral("2/3"));
    QCOMPARE(text(model, 2, 2), QStringLiteral("+1.50%"));
    QCOMPARE(text(model, 2, 5), QStringLiteral("+15.00%"));
    QCOMPARE(text(model, 4, 1), QStringLiteral("1/1"));
    // The member count comes from the 1D answer only, so Metals reads 0/0 while its 1W cell still
    // shows +4.00%.
    QCOMPARE(text(model, 5, 1), QStringLiteral("0/0"));
    QCOMPARE(text(model, 5, 2), QStringLiteral("\u2014"));
    QCOMPARE(text(model, 5, 3), QStringLiteral("+4.00%"));
    // A missing return on the panel ground in AMBER_DIM; a return on its tint in WHITE.
    QCOMPARE(model.index(5, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(PANEL_BG));
    QCOMPARE(model.index(5, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(AMBER_DIM));
    QCOMPARE(model.index(0, 2).data(Qt::BackgroundRole).value<QColor>(), cell_color(5.0));
    QCOMPARE(model.index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(WHITE));
    QVERIFY(!model.index(0, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("YTD"));
    QVERIFY(group_returns({}).isEmpty());
}

void TestGrrPanel::loads_an_index()
{
    auto grr = fx_.open<GrrPanel>(QStringLiteral("GSPC:INDX"), {.args = {}, .size = {1500, 900}});
    QVERIFY(grr);
    GrrModel* board_model = find_named<GrrModel>(*grr, "board_model");
    QVERIFY(fx_.wait_painted(*grr, [&] { return load_landed(grr->status_label()); }));
    const QString status = grr->status_label()->text();
    // The sector count is taken from the model, so the status and the board must agree. 27/27 is
    // fixed by the served membership and changes with it.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1 sectors · 27/27 members with data · EOD \\d{4}-\\d\\d-\\d\\d$")
                                    .arg(board_model->rowCount()))
                 .match(status).hasMatch(),
             qPrintable(status));
    // More than two rows are needed because the drill below clicks row 2.
    QVERIFY(board_model->rowCount() > 2);
    QCOMPARE(find_named<QLabel>(*grr, "title_label")->text(), QStringLiteral("GRR — S&P 500"));
    for (int r = 1; r < board_model->rowCount(); ++r)
        QVERIFY(board_model->rows().at(r - 1).returns.value(QStringLiteral("1d")) >=
                board_model->rows().at(r).returns.value(QStringLiteral("1d")));

    QSignalSpy spy(grr.get(), &Panel::command_requested);
    emit find_named<QTableView>(*grr, "board_view")->doubleClicked(board_model->index(2, 4));
    QCOMPARE(spy.size(), 1);
    // The command names the index and not the clicked sector, so the clicked row and column leave
    // no trace in it.
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("GSPC:INDX MRR"));
    // Without an export, value_or gives an empty text and the size check fails cleanly. Skipping
    // empty parts ignores a line end after the last row, leaving the header and one line for each
    // sector.
    const QStringList csv = grr->export_content().value_or(QString()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), board_model->rowCount() + 1);
    QCOMPARE(csv.front(), QStringLiteral("Sector,Members,1D,1W,1M,YTD"));
    QVERIFY(fx_.grab_to_artifact(*grr, QStringLiteral("grr_gspc")));

    // An index without kept members; no security: nothing asked.
    auto nikkei = fx_.open<GrrPanel>(QStringLiteral("N225:INDX"), {.args = {}, .size = {900, 600}});
    QVERIFY(nikkei);
    QTRY_COMPARE_WITH_TIMEOUT(nikkei->status_label()->text(), QStringLiteral("no membership data for this index"), 15000);
    QVERIFY(!PanelFixture::error_coloured(nikkei->status_label()));
    GrrPanel bare(fx_.api());
    bare.set_context(std::nullopt, {});
    // Checked without waiting: with no security the status stays empty, with neither a loading
    // text nor an error.
    QVERIFY(bare.status_label()->text().isEmpty());
}

void TestGrrPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The fault kinds and their usual texts come from the shared helper; only the wording for
    // wrong types is this panel's own.
    add_fault_rows("", {.wrong_types = "malformed member returns"});
}

void TestGrrPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    GrrPanel grr(api);
    grr.resize(1500, 900);
    grr.show();
    // A first load that fails: the error in red and no rows.
    QVERIFY(fx_.fault(QStringLiteral("/v1/indices/"), kind));
    grr.set_context(fx_.security(QStringLiteral("GSPC:INDX")), {});
    QTRY_VERIFY2_WITH_TIMEOUT(grr.status_label()->text().contains(status), qPrintable(grr.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(grr.status_label()));
    QCOMPARE(find_named<GrrModel>(grr, "board_model")->rowCount(), 0);

    QVERIFY(fx_.clear_faults());
    // Reloads the security already set; after the failed first load, this alone must fill the
    // board and take the error colour off the status.
    grr.reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_landed(grr.status_label()), 15000);
    QVERIFY(find_named<GrrModel>(grr, "board_model")->rowCount() > 0);
    QVERIFY2(grr.status_label()->text().contains(QStringLiteral(" members with data · EOD ")), qPrintable(grr.status_label()->text()));
    QVERIFY(!PanelFixture::error_coloured(grr.status_label()));
}

QTEST_MAIN(TestGrrPanel)
#include "test_grr_panel.moc"
