// The today board against the stand-in: its label and drill rules on hand-made values, the five
// reads of each horizon, the rows' drill-downs, and one or every read failing (the stand-in's
// faults) while the other boards stand.
#include <QtTest>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTableView>

#include <nlohmann/json.hpp>

#include <utility>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/dayb_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/client/panel_text.h"
#include "support/fault_rows.h"
#include "widgets/blocks.h"
#include "widgets/stat_ribbon.h"

using namespace functions::news;

namespace {

QString param(const QueryParams& params, const QString& key)
{
    for (const auto& [k, v] : params)
        if (k == key) return v.toString();
    return QStringLiteral("<none>");
}

QString day(int offset) { return app_clock::today().addDays(offset).toString(Qt::ISODate); }

QString ribbon_value(StatRibbon* ribbon, const QString& key)
{
    for (const auto& [k, v] : ribbon->cells())
        if (k == key) return v;
    return QStringLiteral("<none>");
}

// Clicks the real button, so its signals fire as for a user. A label that no button carries does
// nothing, and the parameter checks after the call then fail.
void click_horizon(DaybPanel* p, const QString& label)
{
    for (QAbstractButton* b : find_named<QButtonGroup>(*p, "horizon_group")->buttons())
        if (b->text() == label) b->click();
}

}  // namespace

class TestDaybPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs before every test function and every data row, so a row that stops early cannot hand
    // its fault to the next one.
    void init() { QVERIFY(fx_.clear_faults()); }
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void labels_data();
    void labels();
    void today_note();
    void horizons_and_rows();
    void failed_parts_data();
    void failed_parts();

private:
    PanelFixture fx_;
};

// The rule column picks the function. In the news rows an empty expected text stands for no
// command at all.
void TestDaybPanel::labels_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Against 2026-12-15, a Tuesday.
    QTest::newRow("day today") << "day" << "2026-12-15" << "TODAY";
    // Only the date part counts, so the time and zone are ignored.
    QTest::newRow("day with time") << "day" << "2026-12-16T00:00:00Z" << "TOMORROW";
    QTest::newRow("day later") << "day" << "2026-12-18" << "FRI 2026-12-18";
    // Text that is no date is passed through as it came, while an empty one becomes a dash.
    QTest::newRow("day garbage") << "day" << "next week" << "next week";
    QTest::newRow("day empty") << "day" << "" << "—";
    QTest::newRow("timing before") << "timing" << "BeforeMarket" << "BMO";
    // Case and surrounding space are ignored here, and the next row shows that a longer phrase is
    // enough. The EVTS reader takes exact words only.
    QTest::newRow("timing after lower") << "timing" << " afterMarket" << "AMC";
    QTest::newRow("timing longer") << "timing" << "before the open" << "BMO";
    QTest::newRow("timing empty") << "timing" << "" << "—";
    QTest::newRow("timing other") << "timing" << "DuringMarket" << "DuringMarket";
    QTest::newRow("news tag") << "news" << "EQNR.OL" << "EQNR:OL CN";
    // The market is what follows the last dot: BRK.B.US splits into BRK.B and US, not BRK and
    // B.US.
    QTest::newRow("news dotted ticker") << "news" << "BRK.B.US" << "BRK.B:US CN";
    // The same tag as two rows up, but flagged as unresolved: the text alone must not produce a
    // command.
    QTest::newRow("news unresolved") << "news-null" << "EQNR.OL" << "";
    QTest::newRow("news no dot") << "news" << "EQNR" << "";
    // A tag with a semicolon in it must give no command, since its text would become part of a
    // command line.
    QTest::newRow("news hostile") << "news" << "X;LOGOUT.OL" << "";
}

void TestDaybPanel::labels()
{
    QFETCH(QString, rule);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QString got;
    if (rule == QLatin1String("day")) got = dayb::day_label(input, QDate(2026, 12, 15));
    if (rule == QLatin1String("timing")) got = dayb::timing_label(input);
    // Takes both news rules; the second argument is true only for the exact name "news". value_or
    // turns the missing command into the empty text the rows expect.
    if (rule.startsWith(QLatin1String("news")))
        got = dayb::news_command(input, rule == QLatin1String("news")).value_or(QString());
    QCOMPARE(got, expected);
}

// The note depends on the date given, not on the clock, so the same calendar is asked about
// different days.
void TestDaybPanel::today_note()
{
    const QDate today(2026, 12, 24);
    const Json both = Json::parse(R"({"holidays": [{"date": "2026-12-24", "name": "Christmas Eve"}],
                                      "early_closes": [{"date": "2026-12-24", "name": "Half day"}]})");
    // With both on one day the holiday wins over the early close.
    QCOMPARE(dayb::today_note(both, today), QStringLiteral("holiday · Christmas Eve"));
    const Json early = Json::parse(R"({"holidays": [{"date": "2026-12-25", "name": "Christmas"}],
                                       "early_closes": [{"date": "2026-12-24"}]})");
    // The holiday of the 25th must not count for the 24th, and an early close without a name
    // leaves out the separator as well.
    QCOMPARE(dayb::today_note(early, today), QStringLiteral("early close"));
    QCOMPARE(dayb::today_note(early, today.addDays(3)), QStringLiteral("—"));
    // A list of the wrong type counts as no entries; the reader must not throw.
    QCOMPARE(dayb::today_note(Json::parse(R"({"holidays": "soon"})"), today), QStringLiteral("—"));
}

void TestDaybPanel::horizons_and_rows()
{
    auto p = fx_.open<DaybPanel>({}, {.args = {}, .size = {1500, 900}});
    StatRibbon* stat_ribbon = find_named<StatRibbon>(*p, "statRibbon");
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p->status_label()), qPrintable(p->status_label()->text()));
    // The four dated reads share one window and limit. News is left out because it is asked for by
    // hours back, as checked below.
    for (const char* part : {"earnings", "econ", "actions", "hours"}) {
        QCOMPARE(param(p->last_params()[part], QStringLiteral("from")), day(0));
        QCOMPARE(param(p->last_params()[part], QStringLiteral("to")), day(0));
        QCOMPARE(param(p->last_params()[part], QStringLiteral("limit")), QStringLiteral("2000"));
    }
    // Only earnings and corporate actions are narrowed to the watchlist. The releases must not
    // carry the key at all.
    QCOMPARE(param(p->last_params()["earnings"], QStringLiteral("watchlist_only")), QStringLiteral("true"));
    QCOMPARE(param(p->last_params()["actions"], QStringLiteral("watchlist_only")), QStringLiteral("true"));
    QCOMPARE(param(p->last_params()["econ"], QStringLiteral("watchlist_only")), QStringLiteral("<none>"));
    QCOMPARE(param(p->last_params()["news"], QStringLiteral("hours")), QStringLiteral("6"));
    QCOMPARE(param(p->last_params()["news"], QStringLiteral("limit")), QStringLiteral("12"));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("DATE")), day(0));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("THROUGH")), day(0));
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("HORIZON")), QStringLiteral("TODAY"));

    // A week holds releases, market rows and top news; every row drills to its function.
    click_horizon(p.get(), QStringLiteral("1W"));
    // The horizon counts today as its first day, so a week ends at day(6) and the two days further
    // down at day(1).
    QCOMPARE(param(p->last_params()["econ"], QStringLiteral("to")), day(6));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p->status_label()), qPrintable(p->status_label()->text()));
    BoardModel* econ = find_named<BoardModel>(*p, "econ_model");
    BoardModel* hours = find_named<BoardModel>(*p, "hours_model");
    QVERIFY(econ->rowCount() > 0);
    QVERIFY(hours->rowCount() > 5);
    for (int r = 0; r < econ->rowCount(); ++r)
        QCOMPARE(econ->command_at(r), QStringLiteral("ECO ") + econ->index(r, 1).data().toString());
    // Markets of unknown state are left out of the total: with 12 rows, 5 open and 1 unknown, the
    // ribbon reads "5 of 11".
    int open = 0, known = 0;
    for (int r = 0; r < hours->rowCount(); ++r) {
        QCOMPARE(hours->command_at(r), QStringLiteral("CDR ") + hours->index(r, 0).data().toString());
        const QString state = hours->index(r, 1).data().toString();
        QVERIFY(QStringList({"open", "closed", "unknown"}).contains(state));
        open += state == QLatin1String("open");
        known += state != QLatin1String("unknown");
    }
    QCOMPARE(ribbon_value(stat_ribbon, QStringLiteral("MARKETS OPEN")), QStringLiteral("%1 of %2").arg(open).arg(known));
    BoardModel* news = find_named<BoardModel>(*p, "news_model");
    QVERIFY(news->rowCount() > 0 && news->rowCount() <= 12);
    // A news row without a command is allowed, as its tag may give none; a command that exists
    // must be CN.
    for (int r = 0; r < news->rowCount(); ++r)
        if (!news->command_at(r).isEmpty()) QVERIFY(news->command_at(r).endsWith(QStringLiteral(" CN")));
    // These two tables may be empty for a week of watchlist names, so only the rows present are
    // checked, with no minimum.
    for (const auto& [board, drill] : {std::pair{"earnings_model", " ERN"}, std::pair{"actions_model", " DVD"}}) {
        BoardModel* model = find_named<BoardModel>(*p, board);
        for (int r = 0; r < model->rowCount(); ++r) QVERIFY(model->command_at(r).endsWith(QLatin1String(drill)));
    }
    const int e = find_named<BoardModel>(*p, "earnings_model")->rowCount(), a = find_named<BoardModel>(*p, "actions_model")->rowCount();
    QCOMPARE(p->status_label()->text(),
             QStringLiteral("%1 earnings · %2 releases · %3 ex-dates").arg(e).arg(econ->rowCount()).arg(a));
    // A double-click runs the row's command.
    QSignalSpy commands(p.get(), &Panel::command_requested);
    QTableView* econ_view = find_named<QTableView>(*p, "econ_view");
    // The signal is emitted directly, without a mouse position. Column 2 is not the one the
    // command is built from: the whole row must react.
    emit econ_view->doubleClicked(econ->index(0, 2));
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.front().front().toString(), econ->command_at(0));
    QCOMPARE(find_named<SectionBox>(*p, "econ_box")->title_text(), QStringLiteral("ECONOMIC RELEASES (%1)").arg(econ->rowCount()));
    QVERIFY(p->export_content().value_or(QString()).startsWith(QStringLiteral("Time (UTC)")));

    click_horizon(p.get(), QStringLiteral("2D"));
    QCOMPARE(param(p->last_params()["hours"], QStringLiteral("to")), day(1));
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p->status_label()), 15000);
    QCOMPARE(p->display_title(), QStringLiteral("DAYB"));
}

// The entry is the failed part's name and its error, as it must appear in the status text.
void TestDaybPanel::failed_parts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");
    add_fault_rows("econ", {.wrong_types = "econ: malformed answer", .lead = "econ: "}, "/v1/events/economic");
    QTest::newRow("hours wrong types") << "/v1/markets/calendar" << "wrong_types" << "hours: malformed answer";
    QTest::newRow("news wrong types") << "/v1/news/top" << "wrong_types" << "news: malformed answer";
    // The bare prefix makes all the reads fail together. The entry names one of them; the test
    // body counts the rest.
    QTest::newRow("every part") << "/v1/" << "500" << "hours: 500: injected fault";
}

void TestDaybPanel::failed_parts()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    ApiClient api(fx_.server().base_url(), fx_.token());
    // Short, so that a read that gets no answer fails well within the 15-second waits.
    api.set_timeouts_for_testing(3.0, 2.0);
    DaybPanel p(api);
    BoardModel* hours_model = find_named<BoardModel>(p, "hours_model");
    p.resize(1200, 700);
    p.show();
    // Given in lower case as an argument; the empty-board text below repeats it in this form.
    p.set_context(std::nullopt, {QStringLiteral("1w")});
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p.status_label()), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p.status_label()), qPrintable(p.status_label()->text()));
    const int hours = hours_model->rowCount();
    QVERIFY(hours > 0);

    QVERIFY(fx_.fault(path, kind));
    p.reload();
    // Waits only for the label to settle, then checks the text separately, so a wrong message
    // fails at once and not after the full wait.
    QTRY_VERIFY2_WITH_TIMEOUT(load_settled(p.status_label()), qPrintable(p.status_label()->text()), 15000);
    QVERIFY2(p.status_label()->text().contains(entry), qPrintable(p.status_label()->text()));
    QVERIFY(PanelFixture::error_coloured(p.status_label()));
    if (path == QLatin1String("/v1/")) {
        QVERIFY2(p.status_label()->text().startsWith(QStringLiteral("nothing dated in 1w — no watchlist earnings, "
                                                                    "releases or ex-dates · ")),
                 qPrintable(p.status_label()->text()));
        // One entry for each read: earnings, releases, actions, hours and news.
        QCOMPARE(p.status_label()->text().count(QStringLiteral(": 500: injected fault")), 5);
        // With no board filled there is nothing to export, so the optional must be empty rather
        // than hold a bare header.
        QVERIFY(!p.export_content());
    } else {
        // The failure's entry follows the counts, as the last piece.
        QVERIFY2(p.status_label()->text().split(QStringLiteral(" · ")).last().startsWith(entry),
                 qPrintable(p.status_label()->text()));
        if (path.contains(QLatin1String("economic"))) {
            // The failed board is emptied, unlike the single calendars, which keep their old rows
            // after a failed reload.
            QCOMPARE(find_named<BoardModel>(p, "econ_model")->rowCount(), 0);
            QCOMPARE(hours_model->rowCount(), hours);  // the other boards stand
        }
    }

    QVERIFY(fx_.clear_faults());
    p.reload();
    QTRY_VERIFY_WITH_TIMEOUT(load_settled(p.status_label()), 15000);
    QVERIFY2(!PanelFixture::error_coloured(p.status_label()), qPrintable(p.status_label()->text()));
    // The recovered board must match the count taken before the fault.
    QCOMPARE(hours_model->rowCount(), hours);
}

QTEST_MAIN(TestDaybPanel)
#include "test_dayb_panel.moc"
