// HDS: the holder cells and the coverage status on answers handed to it; then against the
// stand-in: AAPL's holders of both kinds agreeing with the holder history, a kind picked while
// an answer is out, an Oslo listing outside the coverage, no security, and every fault.
#include <QtTest>

#include <QComboBox>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include "core/palette.h"
#include "functions/company/hds_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"

using namespace functions::company;
using Json = nlohmann::ordered_json;

namespace {

const QString DASH = QStringLiteral("\u2014");

// Gives an invalid QColor when the cell sets no colour of its own, which is why the tests for a
// default colour compare with != against the named ones.
QColor colour(const BoardModel& m, int row, int column) { return m.index(row, column).data(Qt::ForegroundRole).value<QColor>(); }

}  // namespace

// The tests work at two levels. cells and status feed JSON straight into a detached panel or into
// hds_status, so they pin formats and wording without a load. The others open a panel through the
// shared fixture fx_, wait until it has painted, and then act on the combo box or the reload
// button as a user would. Because loads finish in the event loop, results are awaited with
// retries, and a condition that already held before the load proves nothing.
class TestHdsPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    // Runs before every test function and data row, so a fault left behind by a test that stopped
    // early cannot reach the next one.
    void init() { QVERIFY(fx_.clear_faults()); }

    void cells();
    void status_data();
    void status();
    void aapl_agrees_with_the_holder_history();
    void kind_picked_while_an_answer_is_out();
    void oslo_listing_is_not_covered();
    void silent_without_a_security();
    void server_faults_data();
    void server_faults();

private:
    PanelFixture fx_;
};

void TestHdsPanel::cells()
{
    auto p = detached_panel<HdsPanel>(fx_, QStringLiteral("AAPL:US"));
    // Three rows: one complete with numbers also sent as strings, one with a null and zeros, and
    // one with almost nothing, no name and an unusable change.
    p->accept({{"holders", Json::array({{{"name", "Alpha"}, {"kind", "institution"}, {"shares", "1234567"}, {"pct_out", 7.791},
                                         {"change", -2500}, {"change_pct", "-1.5"}, {"report_date", "2026-09-30"}},
                                        {{"name", "Beta"}, {"kind", "fund"}, {"shares", nullptr}, {"change", 0}, {"change_pct", 0}},
                                        {{"kind", "fund"}, {"change", "nan"}, {"report_date", ""}}})},
               {"coverage", {{"institutions", 1}, {"funds", 2}}},
               {"asof", "2026-12-21"}});
    const BoardModel& m = *find_named<BoardModel>(*p, "holders_model");
    QCOMPARE(m.rowCount(), 3);
    QCOMPARE(m.index(0, 2).data().toString(), QStringLiteral("1,234,567"));
    // pct_out is already a percentage: 7.791 shows as 7.79%, without a factor of 100.
    QCOMPARE(m.index(0, 3).data().toString(), QStringLiteral("7.79%"));
    QCOMPARE(m.index(0, 4).data().toString(), QStringLiteral("-2,500"));
    QCOMPARE(colour(m, 0, 4), QColor(DOWN_RED));
    QCOMPARE(colour(m, 0, 5), QColor(DOWN_RED));
    QCOMPARE(m.index(0, 6).data().toString(), QStringLiteral("2026-09-30"));
    // Zero is green; a missing or non-finite figure is a dash in the default colour.
    QCOMPARE(m.index(1, 4).data().toString(), QStringLiteral("0"));
    QCOMPARE(colour(m, 1, 4), QColor(UP_GREEN));
    QCOMPARE(m.index(1, 2).data().toString(), DASH);
    QVERIFY(colour(m, 1, 2) != QColor(WHITE));
    // The string "nan" must not pass as a number, or it would show as a figure and take the colour
    // of a gain or a loss.
    QCOMPARE(m.index(2, 4).data().toString(), DASH);
    QVERIFY(colour(m, 2, 4) != QColor(UP_GREEN) && colour(m, 2, 4) != QColor(DOWN_RED));
    // A missing name leaves its cell empty, while an empty report date becomes a dash.
    QCOMPARE(m.index(2, 0).data().toString(), QString());
    QCOMPARE(m.index(2, 6).data().toString(), DASH);
    // No row drills.
    QCOMPARE(m.command_at(0), QString());
    QCOMPARE(p->status_label()->text(), QStringLiteral("1 institutions \u00b7 2 funds \u00b7 asof 2026-12-21"));
}

void TestHdsPanel::status_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("status");
    const QString none = QStringLiteral("no holder data for this name (US coverage; fills with the fundamentals cycle)");
    QTest::newRow("no coverage") << Json{{"holders", Json::array()}} << none;
    // The coverage counts decide, not the rows: a holder is sent, but 0 and null count as no
    // coverage.
    QTest::newRow("zero counts, rows sent")
        << Json{{"holders", Json::array({{{"name", "A"}}})}, {"coverage", {{"institutions", 0}, {"funds", nullptr}}}} << none;
    // The reverse case: no rows, yet a stored count of 20 gives the normal status. The null count
    // reads as 0 and the absent date as a dash.
    QTest::newRow("counts as sent, no date")
        << Json{{"holders", Json::array()}, {"coverage", {{"institutions", 20}, {"funds", nullptr}}}}
        << QStringLiteral("20 institutions \u00b7 0 funds \u00b7 asof \u2014");
}

void TestHdsPanel::status()
{
    QFETCH(Json, answer);
    QFETCH(QString, status);
    const auto [text, error] = hds_status(answer);
    QCOMPARE(text, status);
    // Having no coverage is a normal answer, so the error flag stays off for every row of the
    // table.
    QVERIFY(!error);
}

void TestHdsPanel::aapl_agrees_with_the_holder_history()
{
    auto p = fx_.open<HdsPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "holders_model");
    // The kind box is untouched here, so both kinds show: 20 institutions and 20 funds make 40
    // rows.
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() == 40; }));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    // The text is compared only up to the first digits of the date, so the test does not depend on
    // the day the data carries.
    QVERIFY2(p->status_label()->text().startsWith(QStringLiteral("20 institutions \u00b7 20 funds \u00b7 asof 20")),
             qPrintable(p->status_label()->text()));
    QCOMPARE(find_named<QLabel>(*p, "panelTitle")->text(), QStringLiteral("HDS \u2014 %1 holders").arg(p->security()->name()));
    QCOMPARE(p->display_title(), QStringLiteral("HDS AAPL"));

    // The same holders, in the same order, as the holder history serves.
    const QString id = QString::number(*p->security()->id());
    // Asks the server directly rather than through the panel, which gives an independent list to
    // compare with.
    const auto reply = fx_.server().call("GET", QStringLiteral("/v1/securities/%1/holder-history").arg(id), {}, fx_.token());
    QCOMPARE(reply.status, 200);
    const Json history = Json::parse(reply.body.toStdString());
    QStringList expected;
    // Flattens the kinds in the order served. Institutions come first with 20 names, so index 20
    // is the first fund, which is used again below.
    for (const Json& g : history["kinds"])
        for (const Json& h : g["holders"]) expected << QString::fromStdString(h["name"].get<std::string>());
    QStringList shown;
    for (int r = 0; r < m->rowCount(); ++r) shown << m->index(r, 0).data().toString();
    QCOMPARE(shown, expected);

    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("funds"));
    // The row count shows that the table changed, and load_landed that the status belongs to a
    // finished load; the status is read afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(m->rowCount() == 20 && load_landed(p->status_label()), 15000);
    for (int r = 0; r < m->rowCount(); ++r) QCOMPARE(m->index(r, 1).data().toString(), QStringLiteral("fund"));
    QCOMPARE(m->index(0, 0).data().toString(), expected.at(20));
    // The counts are the stored ones whatever kind is shown.
    QVERIFY(p->status_label()->text().startsWith(QStringLiteral("20 institutions \u00b7 20 funds")));
}

void TestHdsPanel::kind_picked_while_an_answer_is_out()
{
    auto p = fx_.open<HdsPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "holders_model");
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() == 40; }));
    const QString path = QStringLiteral("/v1/securities/%1/holders").arg(*p->security()->id());
    // Set only after the first load has painted; earlier, that load would use up the single stall
    // instead of the institutions request below.
    QVERIFY(stall_once(fx_, path, 800));
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("institutions"));  // held back
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("funds"));
    QTRY_VERIFY_WITH_TIMEOUT(m->rowCount() == 20, 15000);
    // The wait is longer than the 800 ms stall, so a late answer that was wrongly accepted would
    // have replaced the table by now.
    QTest::qWait(1200);  // the held institutions answer has landed by now, and was dropped
    QCOMPARE(m->rowCount(), 20);
    // This is the check that decides: both kinds have 20 rows, so the row count alone could not
    // tell funds from institutions.
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("fund"));
}

void TestHdsPanel::oslo_listing_is_not_covered()
{
    auto p = fx_.open<HdsPanel>(QStringLiteral("EQNR:OL"), {});
    QVERIFY(p);
    // Waits for the load itself, because an empty table looks the same before and after the
    // answer.
    QVERIFY(fx_.wait_painted(*p, [&] { return load_landed(p->status_label()); }));
    QCOMPARE(p->status_label()->text(), QStringLiteral("no holder data for this name (US coverage; fills with the fundamentals cycle)"));
    QVERIFY(!PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(find_named<BoardModel>(*p, "holders_model")->rowCount(), 0);
}

void TestHdsPanel::silent_without_a_security()
{
    // Built directly on the fixture's client, since there is no symbol to open.
    HdsPanel p(fx_.api());
    p.set_context(std::nullopt);
    QCOMPARE(p.status_label()->text(), QString());
    QCOMPARE(find_named<QLabel>(p, "panelTitle")->text(), QStringLiteral("HDS \u2014 Top Holders"));
    // With no rows the export writes a message into the status, which was empty until now, and
    // colours it as an error.
    p.export_csv();
    QCOMPARE(p.status_label()->text(), QStringLiteral("nothing to export"));
    QVERIFY(PanelFixture::error_coloured(p.status_label()));
}

void TestHdsPanel::server_faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // Adds one row per fault, filling the two columns declared above. Answers with wrong types are
    // expected to end as "malformed answer".
    add_fault_rows("", {.wrong_types = "malformed answer", .path = "/v1/securities/"});
}

void TestHdsPanel::server_faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, status);
    auto p = fx_.open<HdsPanel>(QStringLiteral("AAPL:US"), {});
    QVERIFY(p);
    BoardModel* m = find_named<BoardModel>(*p, "holders_model");
    // The table has to be full before the fault is set; otherwise there would be nothing for the
    // failed reload to keep.
    QVERIFY(fx_.wait_painted(*p, [&] { return m->rowCount() == 40; }));
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/%1/holders").arg(*p->security()->id()), kind));
    find_named<QPushButton>(*p, "reload_button")->click();
    // Only the start of the message is compared, so the status may carry further detail after it.
    QTRY_VERIFY2_WITH_TIMEOUT(p->status_label()->text().startsWith(status), qPrintable(p->status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(p->status_label()));
    QCOMPARE(m->rowCount(), 40);  // the table keeps what it showed
    QVERIFY(find_named<QComboBox>(*p, "kind_box")->isEnabled());
    QVERIFY(fx_.clear_faults());
    // Recovery goes through the kind box, not the reload button: going from 40 to 20 rows proves
    // that a new answer arrived, and the error colour must go with it.
    find_named<QComboBox>(*p, "kind_box")->setCurrentText(QStringLiteral("institutions"));
    QTRY_VERIFY_WITH_TIMEOUT(m->rowCount() == 20 && !PanelFixture::error_coloured(p->status_label()), 15000);
}

QTEST_MAIN(TestHdsPanel)
#include "test_hds_panel.moc"
