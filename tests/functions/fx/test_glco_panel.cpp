// GLCO: the board, its bands and the rail from answers handed over (groups that come back,
// a line without a group or a security, the returns joined by code, a window that failed),
// the render that waits for all four parts and draws every arrival after a failure, the
// ten-minute timer that stops with the panel; then against the real stand-in (also on a
// weekend in the first days of a year), and the fault switch on both paths.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "core/palette.h"
#include "functions/fx/glco_panel.h"
#include "support/client/detached_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/fault_rows.h"
#include "widgets/board_model.h"
#include "widgets/look.h"
#include "widgets/stat_ribbon.h"

using namespace functions::fx;
using Json = nlohmann::ordered_json;

namespace {

bool error_tone(const Panel& p) { return p.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN; }

QString cell(const QAbstractItemModel* m, int row, int column) { return m->index(row, column).data().toString(); }

Json line(const char* code, const Json& group, const Json& change_pct, const Json& date, const Json& id = 7)
{
    return Json{{"code", code},  {"name", std::string(code) + " spot"}, {"currency", "USD"}, {"unit", "oz"},
                {"group", group}, {"last", 100.5}, {"change", 1.25}, {"change_pct", change_pct}, {"date", date},
                {"security_id", id}};
}

// Energy, Metals, then Energy again; a line without a group; one without a security.
Json board()
{
    Json rows = Json::array();
    rows.push_back(line("WTI", "Energy", 1.5, "2027-01-08"));
    rows.push_back(line("NG", "Energy", -0.5, "2027-01-08"));
    rows.push_back(line("XAU", "Metals", 0.0, "2027-01-10"));
    rows.push_back(line("BRENT", "Energy", nullptr, "2027-01-08", nullptr));
    rows.push_back(line("COCOA", nullptr, nullptr, nullptr));
    return Json{{"commodities", rows}};
}

Json returns(const std::vector<std::pair<const char*, Json>>& rows, bool closes = false)
{
    Json list = Json::array();
    for (const auto& [code, pct] : rows) {
        Json r{{"code", code}, {"change_pct", pct}};
        if (closes) r["closes"] = Json::array({1.0, "2.5", "x", 3.0});
        list.push_back(r);
    }
    return Json{{"start", "2027-01-01"}, {"end", "2027-01-08"}, {"coverage", {{"with_data", 3}, {"entries", 5}}}, {"returns", list}};
}

}  // namespace

class TestGlcoPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(start_with_short_timeouts(fx_)); }
    void init() { QVERIFY(fx_.clear_faults()); }
    void board_bands_and_rail();
    void draws_every_arrival_after_a_failure();
    void timer_stops_when_detached();
    void loads_from_the_stand_in();
    void weekend_in_the_first_days_of_a_year();
    void server_faults_data();
    void server_faults();

private:
    std::unique_ptr<GlcoPanel> handed();
    PanelFixture fx_;
};

std::unique_ptr<GlcoPanel> TestGlcoPanel::handed()
{
    auto p = std::make_unique<GlcoPanel>(fx_.api());
    p->resize(1500, 900);
    p->show();
    p->set_context(std::nullopt, {});
    p->detach();
    return p;
}

void TestGlcoPanel::board_bands_and_rail()
{
    auto p = handed();
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    // Rank order in the returns, configuration order on the board; a code the board does not
    // carry is ignored, a line missing from a window shows "—" there.
    p->_returns_arrived(QStringLiteral("ytd"), returns({{"XAU", 12.0}, {"WTI", -3.0}, {"SOY", 5.0}}));
    p->_board_arrived(board());
    p->_returns_arrived(QStringLiteral("1w"), returns({{"NG", 2.0}, {"WTI", 1.0}}, true));
    QCOMPARE(m->rowCount(), 0);  // a load draws once, with all four parts
    p->_returns_arrived(QStringLiteral("1m"), returns({{"WTI", "0.25"}, {"XAU", "inf"}}));

    const QStringList expected{"ENERGY|2 lines +0.50%", "WTI spot (USD)", "NG spot (USD)", "Metals|1 line +0.00%",
                               "XAU spot (USD)", "Energy|1 line \u2014", "BRENT spot (USD)", "OTHER|1 line \u2014",
                               "COCOA spot (USD)"};
    QCOMPARE(m->rowCount(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        const QStringList parts = expected[r].split(QLatin1Char('|'));
        QCOMPARE(cell(m, r, 0).toUpper(), parts[0].toUpper());
        if (parts.size() == 2) QCOMPARE(cell(m, r, m->columnCount() - 1), parts[1]);
    }
    // Name, unit, last, chg, chg%, 1W, 1M, YTD, 30D, date.
    const QStringList wti{"WTI spot (USD)", "oz", "100.50", "+1.25", "+1.50%", "+1.00%", "+0.25%", "-3.00%"};
    for (int c = 0; c < wti.size(); ++c) QCOMPARE(cell(m, 1, c), wti[c]);
    QCOMPARE(cell(m, 2, 6), QStringLiteral("\u2014"));
    QCOMPARE(cell(m, 4, 6), QStringLiteral("\u2014"));  // a non-finite return reads as missing
    QCOMPARE(m->entry_at(1)->value(QStringLiteral("spark")).toList().size(), 3);
    QCOMPARE(m->index(4, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(UP_GREEN));  // a 0 change is green

    // Drills: a line with a security; never a band or a line without one.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    auto* view = find_named<QTableView>(p.get(), "board_view");
    for (int row : {0, 1, 6, 8}) emit view->doubleClicked(m->index(row, 0));
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("WTI:COMM GP"));
    QCOMPARE(commands.at(1).at(0).toString(), QStringLiteral("COCOA:COMM GP"));

    BoardModel* groups = find_named<BoardModel>(p.get(), "groups");
    QCOMPARE(groups->rowCount(), 4);
    QCOMPARE(cell(groups, 0, 1), QStringLiteral("2"));
    QCOMPARE(cell(groups, 0, 3), QStringLiteral("+1.50%"));
    QCOMPARE(cell(groups, 3, 2), QStringLiteral("\u2014"));
    BoardModel* fresh = find_named<BoardModel>(p.get(), "freshness");
    QCOMPARE(fresh->rowCount(), 3);
    QCOMPARE(cell(fresh, 0, 0) + QLatin1Char(' ') + cell(fresh, 0, 1), QStringLiteral("2027-01-10 1"));
    QCOMPARE(cell(fresh, 1, 0) + QLatin1Char(' ') + cell(fresh, 1, 1), QStringLiteral("2027-01-08 3"));
    QCOMPARE(cell(fresh, 2, 0), QStringLiteral("\u2014"));

    const QList<QPair<QString, QString>> ribbon = find_named<StatRibbon>(p.get(), "statRibbon")->cells();
    const QStringList values{"2027-01-10", "3/5 with data", "4", "1 up / 2 dn", "+0.33%", "+4.50%", "WTI +1.50%", "NG -0.50%"};
    QCOMPARE(ribbon.size(), values.size());
    for (int i = 0; i < values.size(); ++i) QCOMPARE(ribbon[i].second, values[i]);
    QCOMPARE(p->status_label()->text(), QStringLiteral("5/5 commodities with data \u00b7 2 sparklines (30d)"));
    QVERIFY(!error_tone(*p));
}

void TestGlcoPanel::draws_every_arrival_after_a_failure()
{
    auto p = handed();
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    const ApiError down{500, QStringLiteral("injected fault")};
    p->_part_failed(QStringLiteral("1m"), down);
    // Drawn at once from nothing: the empty board's ribbon and the failure.
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(p->status_label()->text(), QStringLiteral("0/0 commodities with data \u00b7 %1M: 500: injected fault"));
    QCOMPARE(find_named<StatRibbon>(p.get(), "statRibbon")->cells().value(3).second, QStringLiteral("0 up / 0 dn"));
    QVERIFY(error_tone(*p));
    // What arrives later is drawn as it comes.
    p->_board_arrived(board());
    QCOMPARE(m->rowCount(), 9);
    QCOMPARE(cell(m, 1, 5), QStringLiteral("\u2014"));
    p->_returns_arrived(QStringLiteral("1w"), returns({{"WTI", 1.0}}, true));
    QCOMPARE(cell(m, 1, 5), QStringLiteral("+1.00%"));
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("5/5 commodities with data \u00b7 1 sparklines (30d) \u00b7 %1M: 500: injected fault"));
    p->_part_failed(QStringLiteral("1m"), down);
    QCOMPARE(p->status_label()->text().count(QStringLiteral("%1M")), 1);
}

void TestGlcoPanel::timer_stops_when_detached()
{
    GlcoPanel p(fx_.api());
    auto* timer = find_named<QTimer>(&p, "refresh_timer");
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), GlcoPanel::REFRESH_MS);
    p.detach();
    QVERIFY(!timer->isActive());
}

void TestGlcoPanel::loads_from_the_stand_in()
{
    auto p = fx_.open<GlcoPanel>(QString(), {.args = {}, .size = {1500, 900}});
    QVERIFY(p);
    QVERIFY(fx_.wait_painted(*p, [&] { return p->complete(); }, 30000));
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    BoardModel* m = find_named<BoardModel>(p.get(), "board");
    const int lines = m->rowCount() - find_named<BoardModel>(p.get(), "groups")->rowCount();
    QVERIFY(lines >= 5);
    // A line whose security is not set up yet shows no price and has no drill; every other
    // line has its price, its drill and its 30-day line.
    int priced = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        const std::optional<BoardRow> row = m->entry_at(r);
        if (!row) continue;
        const bool has_price = cell(m, r, 2) != QStringLiteral("\u2014");
        QCOMPARE(!m->command_at(r).isEmpty(), has_price);
        priced += has_price ? 1 : 0;
    }
    QVERIFY(priced >= lines - 1);
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("%1/%2 commodities with data \u00b7 %1 sparklines (30d)").arg(priced).arg(lines));
    // Every close is on or before the stand-in's day, never on a day it has not reached.
    const QString today = fx_.server().now().date().toString(Qt::ISODate);
    BoardModel* fresh = find_named<BoardModel>(p.get(), "freshness");
    for (int r = 0; r < fresh->rowCount(); ++r)
        QVERIFY(cell(fresh, r, 0) == QStringLiteral("\u2014") || cell(fresh, r, 0) <= today);
    QVERIFY(fx_.grab_to_artifact(*p, QStringLiteral("glco")));
}

void TestGlcoPanel::weekend_in_the_first_days_of_a_year()
{
    // Saturday 2 January 2027: the newest closes are of the last session of 2026 or of the
    // Friday, never of the weekend; the year to date runs from the year's first close.
    PanelFixture early({QStringLiteral("--clock"), QStringLiteral("2027-01-02T12:00:00Z")});
    QVERIFY(early.start());
    auto p = early.open<GlcoPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
    BoardModel* fresh = find_named<BoardModel>(p.get(), "freshness");
    QVERIFY(fresh->rowCount() >= 1);
    for (int r = 0; r < fresh->rowCount(); ++r) {
        if (cell(fresh, r, 0) == QStringLiteral("\u2014")) continue;  // a line without a security
        const QDate d = QDate::fromString(cell(fresh, r, 0), Qt::ISODate);
        QVERIFY2(d.isValid() && d <= QDate(2027, 1, 1) && d >= QDate(2026, 12, 30), qPrintable(cell(fresh, r, 0)));
    }
    p.reset();
    app_clock::pin(fx_.server().now());
}

void TestGlcoPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("piece");
    // The board's prefix takes the returns with it; the returns alone fail window by window.
    add_fault_rows("board", {.wrong_types = "commodities: unexpected answer"}, "/v1/commodities");
    add_fault_rows("returns", {.wrong_types = "%1W: unexpected answer", .lead = "%1W: "}, "/v1/commodities/returns");
}

void TestGlcoPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, piece);
    QVERIFY(fx_.fault(path, kind));
    auto p = fx_.open<GlcoPanel>(QString(), {});
    QVERIFY(p);
    QTRY_VERIFY_WITH_TIMEOUT(p->settled(), 30000);
    const QString status = p->status_label()->text();
    QVERIFY2(status.contains(piece) && !status.contains(QStringLiteral("loading")), qPrintable(status));
    QVERIFY(error_tone(*p));
    QVERIFY(find_named<QPushButton>(p.get(), "reload_button")->isEnabled());

    QVERIFY(fx_.clear_faults());
    QTest::mouseClick(find_named<QPushButton>(p.get(), "reload_button"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(p->complete(), 30000);
    QVERIFY2(!error_tone(*p), qPrintable(p->status_label()->text()));
}

QTEST_MAIN(TestGlcoPanel)
#include "test_glco_panel.moc"
