// NT against the real stand-in: the trend route's checks and its agreement with the archive,
// the panel's chart, board, rails, ribbon and status, its range argument, a name without
// stored news, and the stand-in's faults on either part.
#include <QtTest>

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "core/app_clock.h"
#include "functions/news/nt_panel.h"
#include "support/client/find_named.h"
#include "support/client/panel_fixture.h"
#include "support/event_loop.h"
#include "support/fault_rows.h"
#include "core/formatters.h"
#include "core/palette.h"
#include "widgets/board_model.h"
#include "widgets/dual_axis_chart.h"
#include "widgets/plot/plot_items.h"

using namespace functions::news;
using Json = nlohmann::ordered_json;

namespace {

QString ribbon_value(StatRibbon* ribbon, const QString& key)
{
    for (const auto& [k, v] : ribbon->cells())
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return QStringLiteral("<none>");
}

// Counts back from the day of app_clock, and a negative count goes forward: day_back(-3) is three
// days from now. The ISO form matters, since the tests compare days as strings and yyyy-MM-dd
// sorts in date order.
QString day_back(int days) { return app_clock::today().addDays(-days).toString(Qt::ISODate); }

// Whether both parts have landed without a failure: the status line tells the trend, then
// "{n} closes".
bool both_in(const NtPanel& nt)
{
    // The separator is asked for as well as the ending, so a line that holds nothing but the
    // closes, with no trend piece before them, does not count as both parts.
    const QString status = nt.status_label()->text();
    return status.contains(QStringLiteral(" · ")) && status.endsWith(QLatin1String(" closes"));
}

// The closes the status line counts; 0 before the price part has landed.
int closes_counted(const NtPanel& nt)
{
    // Drops the seven characters of " closes" and then all that is not a digit, so that a grouped
    // "1,234 closes" reads as 1234.
    for (const QString& piece : nt.status_label()->text().split(QStringLiteral(" · ")))
        if (piece.endsWith(QLatin1String(" closes"))) return piece.chopped(7).remove(QRegularExpression(QStringLiteral("\\D"))).toInt();
    return 0;
}

// The board's days (its Date column), oldest first.
QStringList board_days(const NtPanel& nt)
{
    // The days are sorted here because the board itself runs newest first. Callers make sure the
    // board has rows before they take front().
    const BoardModel* board = find_named<BoardModel>(nt, "board_model");
    QStringList days;
    for (int r = 0; r < board->rowCount(); ++r) days << board->index(r, 0).data().toString();
    std::sort(days.begin(), days.end());
    return days;
}

// The days of the closes drawn on the price axis, as the chart's x (seconds); none without it.
std::vector<double> close_xs(const NtPanel& nt)
{
    const DualAxisChart* chart = find_named<DualAxisChart>(nt, "chart");
    // An empty axis has no front item, so the count is asked first; without one the result is an
    // empty vector, which closes_within takes as not loaded.
    return chart->right_item_count() > 0 ? chart->right_items().front()->xs() : std::vector<double>{};
}

// Turns an ISO day into the chart's x, to compare with close_xs; a day that cannot be read gives
// 0.
double x_of(const QString& day) { return iso_to_epoch(day).value_or(0); }

// The weekdays from `from` to today, both counted: no window from `from` holds more closes.
int weekdays_since(const QString& from)
{
    // An upper bound, as exchange holidays are counted too. From a Friday to the Monday after it
    // the loop sees four days and counts two. It needs a valid ISO day to start from, as day_back
    // gives.
    int n = 0;
    for (QDate d = QDate::fromString(from, Qt::ISODate); d <= app_clock::today(); d = d.addDays(1))
        n += d.dayOfWeek() <= 5;
    return n;
}

// Whether the price part covers the window from `from` and nothing before it: its closes on the
// status line, no more than the window's weekdays, and none drawn before its first day.
bool closes_within(const NtPanel& nt, const QString& from)
{
    // The upper bound tells a longer window from the one asked for: a year of closes, about 250,
    // is more than the 129 or so weekdays in 180 days. The lower bound then looks at what is
    // drawn.
    const int counted = closes_counted(nt);
    const std::vector<double> xs = close_xs(nt);
    // The order of the terms matters: min_element is dereferenced, so the empty check has to come
    // before it.
    return counted > 0 && counted <= weekdays_since(from) && !xs.empty() &&
           *std::min_element(xs.begin(), xs.end()) >= x_of(from);
}

}  // namespace

// Slots ending in _data fill the rows of the slot they are named after, which then runs once per
// row. The route tests talk to the server directly, the rule tests feed literal JSON to the
// readers and row builders, and the rest drive a panel and wait on its status line.
class TestNtPanel : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the whole class, so no test has to check again that the
    // server runs.
    void initTestCase() { QVERIFY(fx_.start()); }
    // Runs once after the last test and not between tests, which is why the tests that inject a
    // fault also clear it themselves.
    void cleanupTestCase() { QVERIFY(fx_.clear_faults()); }

    void route_checks_its_query_data();
    void route_checks_its_query();
    void route_agrees_with_the_archive_data();
    void route_agrees_with_the_archive();
    void coverage_and_ribbon_rules_data();
    void coverage_and_ribbon_rules();
    void board_and_rails();
    void loads_both_parts();
    void range_argument_data();
    void range_argument();
    void without_symbol_or_news();
    void server_faults_data();
    void server_faults();
    void both_parts_fail_once_each();

private:
    // Fetches with the fixture's token. Only a 200 is parsed; another status gives a null Json.
    Json get(const QString& path, int* status = nullptr)
    {
        const ServerProcess::Reply reply = fx_.server().call("GET", path, {}, fx_.token());
        if (status) *status = reply.status;
        return reply.status == 200 ? Json::parse(reply.body.toStdString()) : Json();
    }

    // One server and one client for the whole class, so a fault set in one test is still there for
    // the next until it is cleared.
    PanelFixture fx_;
};

void TestNtPanel::route_checks_its_query_data()
{
    // A query names exactly one of symbol and tag, and `from` may be left out. The refused rows
    // each break one rule, so a wrong status points at the rule that failed.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("symbol") << "/v1/news/trend?symbol=EQNR.OL&from=" + day_back(90) << 200;
    QTest::newRow("display symbol") << "/v1/news/trend?symbol=AAPL" << 200;
    QTest::newRow("topic with a blank") << "/v1/news/trend?tag=price%20target&from=" + day_back(30) << 200;
    QTest::newRow("both") << "/v1/news/trend?symbol=EQNR.OL&tag=ai" << 422;
    QTest::newRow("neither") << "/v1/news/trend?from=" + day_back(30) << 422;
    // The negative count puts the start three days ahead of today.
    QTest::newRow("future from") << "/v1/news/trend?symbol=EQNR.OL&from=" + day_back(-3) << 422;
    QTest::newRow("from not a day") << "/v1/news/trend?symbol=EQNR.OL&from=2026-13-01" << 422;
    // 4100 days are a little over eleven years, well past the 1825 days of the panel's longest
    // range tested here.
    QTest::newRow("from eleven years back") << "/v1/news/trend?symbol=EQNR.OL&from=" + day_back(4100) << 422;
    QTest::newRow("symbol with a quote") << "/v1/news/trend?symbol=EQNR.OL'--" << 422;
    QTest::newRow("upper-case topic") << "/v1/news/trend?tag=AI" << 422;
}

void TestNtPanel::route_checks_its_query()
{
    QFETCH(QString, path);
    QTEST(fx_.server().call("GET", path, {}, fx_.token()).status, "status");
    // The same path without a token gives 401 even for the rows expected to give 422, so the token
    // is checked before the query.
    QCOMPARE(fx_.server().call("GET", path, {}, QString()).status, 401);
}

void TestNtPanel::route_agrees_with_the_archive_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("tag");
    // The symbol is what the route is asked for, the tag is what the archive files the stories
    // under. They are equal for Oslo, while AAPL has to be found under AAPL.US.
    QTest::newRow("Oslo tag") << "EQNR.OL" << "EQNR.OL";
    QTest::newRow("display symbol") << "AAPL" << "AAPL.US";
}

void TestNtPanel::route_agrees_with_the_archive()
{
    QFETCH(QString, symbol);
    QFETCH(QString, tag);
    const QString from = day_back(60);
    const Json answer = get(QStringLiteral("/v1/news/trend?symbol=%1&from=%2").arg(symbol, from));
    const NewsTrendPayload trend = read_news_trend(answer);
    // The answer repeats the symbol as it was asked, not the tag it was resolved to.
    QCOMPARE(trend.symbol, symbol);
    QVERIFY(!trend.series.isEmpty());

    // Consecutive days from the range start on, counts that add up to the totals.
    qint64 articles = 0, covered = 0, busiest = 0, quietest = 1 << 30;
    // Empty until the first day has been seen, so the check for consecutive days starts with the
    // second.
    QString previous;
    for (const NewsTrendDay& d : trend.series) {
        QVERIFY2(d.date >= from, qPrintable(d.date));
        if (!previous.isEmpty())
            QCOMPARE(QDate::fromString(previous, Qt::ISODate).addDays(1), QDate::fromString(d.date, Qt::ISODate));
        previous = d.date;
        // The three counts are optionals and are dereferenced below, so they have to be present
        // first.
        QVERIFY(d.articles && d.scored && d.negative);
        // The counts are nested: scored stories are some of the articles, and negative ones some
        // of the scored.
        QVERIFY(*d.scored <= *d.articles && *d.negative <= *d.scored);
        // A day has a tone exactly when something was scored. A day with articles but no score
        // must leave it out, not report 0.
        QCOMPARE(d.avg_polarity.has_value(), *d.scored > 0);
        articles += *d.articles;
        covered += *d.articles > 0;
        busiest = std::max(busiest, *d.articles);
        // Weekends are left out of the minimum, so a weekend lull alone cannot pass for daily
        // variation. Without any weekday in the series the start value stays and the check below
        // fails.
        if (QDate::fromString(d.date, Qt::ISODate).dayOfWeek() <= 5) quietest = std::min(quietest, *d.articles);
    }
    QCOMPARE(trend.totals.articles, std::optional<qint64>(articles));
    QCOMPARE(trend.totals.days_covered, std::optional<qint64>(covered));
    QCOMPARE(trend.totals.days_in_series, std::optional<qint64>(trend.series.size()));
    // The gap has to be at least three: with a quietest weekday of 3 the busiest day needs 6.
    QVERIFY2(busiest > quietest + 2, "the daily counts vary");

    // The count is the archive's: the same stories the news list holds for the tag.
    const Json listed = get(QStringLiteral("/v1/news?symbols=%1&since=%2&limit=500").arg(tag, from));
    // The list is cut at 500 stories, so this comparison holds only while the 60 days carry no
    // more than that for the tag.
    QCOMPARE(qint64(listed["articles"].size()), articles);

    // The vendor's coverage is ours over theirs on the shared days.
    QVERIFY(trend.vendor.available);
    QVERIFY(trend.vendor.our_articles_shared && trend.vendor.vendor_articles_shared && trend.vendor.coverage);
    // The tolerance leaves room for a ratio rounded to four decimals, which is off by at most
    // 0.00005. For example 47 of ours over 50 of theirs is 0.94.
    QVERIFY(qAbs(*trend.vendor.coverage - double(*trend.vendor.our_articles_shared) / double(*trend.vendor.vendor_articles_shared)) < 1e-4);
    // The baseline has to rest on more scored stories than this symbol has articles, so it cannot
    // be the symbol's own average.
    QVERIFY(trend.baseline.avg_polarity && trend.baseline.scored && *trend.baseline.scored > articles);
}

void TestNtPanel::coverage_and_ribbon_rules_data()
{
    QTest::addColumn<double>("coverage");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("verdict");
    // The rows sit on both sides of each limit: 0.95 and 1.05 still count as agreement, 0.94 falls
    // below the band and 1.06 above it.
    QTest::newRow("0.94") << 0.94 << "94%" << "Tone/Neg rest on that share";
    QTest::newRow("0.95") << 0.95 << "95%" << "the two samples agree";
    QTest::newRow("1.05") << 1.05 << "105%" << "the two samples agree";
    QTest::newRow("1.06") << 1.06 << "106%" << "we tag more than it counts";
    QTest::newRow("1.29") << 1.29 << "129%" << "we tag more than it counts";
}

void TestNtPanel::coverage_and_ribbon_rules()
{
    QFETCH(double, coverage);
    QFETCH(QString, percent);
    QFETCH(QString, verdict);
    // Values are left out or null on purpose: the totals lack the number of days, the vendor lacks
    // its last day and its articles. Each gap has to print in its own way below.
    const Json answer = {{"symbol", "EQNR.OL"},
                         {"totals", {{"articles", 5}, {"scored", 4}, {"negative", 0}, {"avg_polarity", 0.5}}},
                         {"baseline", {{"avg_polarity", 0.5}}},
                         {"vendor",
                          {{"available", true}, {"days", 1200}, {"first_day", "2025-01-02"}, {"last_day", nullptr},
                           {"articles", nullptr}, {"coverage", coverage}, {"avg_score", 0.8}}}};
    const NewsTrendPayload trend = read_news_trend(answer);
    const QStringList lines = nt_coverage_lines(trend.vendor);
    // The lines are checked by position, so a line added or moved in nt_coverage_lines shifts the
    // indexes used here.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("vendor days   1,200"));
    // An open end of the span prints as a dash, and the known first day stays.
    QCOMPARE(lines[1], QStringLiteral("vendor span   2025-01-02 → —"));
    QCOMPARE(lines[2], QStringLiteral("vendor arts   0"));  // a count left out prints as 0
    QCOMPARE(lines[5], QStringLiteral("coverage      ") + percent);
    QCOMPARE(lines[6], QStringLiteral("vendor tone   +0.80"));
    QCOMPARE(lines[8], verdict);

    // The ribbon is built from the same trend, so its coverage cell has to show the same
    // percentage as the coverage line.
    const StatItems ribbon = nt_ribbon(trend);
    QCOMPARE(ribbon.size(), 8);
    QCOMPARE(ribbon[4].value.toString(), QStringLiteral("+0.50"));
    QCOMPARE(ribbon[4].colour, UP_GREEN);  // a tone equal to the corpus tone
    QCOMPARE(ribbon[2].value.toString(), QStringLiteral("—"));  // no days in the series
    // No negative story out of four scored is a real result and prints as "0 of 4", unlike the
    // missing day count, which prints as a dash.
    QCOMPARE(ribbon[6].value.toString(), QStringLiteral("0 of 4"));
    QCOMPARE(ribbon[7].value.toString(), percent);
    // Only a JSON true makes the vendor available. The text "yes" does not, so no lines come out
    // even though a number of days is given.
    QVERIFY(nt_coverage_lines(read_news_trend(Json{{"vendor", {{"available", "yes"}, {"days", 3}}}}).vendor).isEmpty());
}

void TestNtPanel::board_and_rails()
{
    // Unscored busy day, a quiet day, mistyped and non-finite members, and a close outside the series.
    const Json answer = Json::parse(R"({"symbol":"X.OL","baseline":{"avg_polarity":0.6},
        "series":[{"date":"2026-03-02","articles":4,"scored":4,"negative":2,"avg_polarity":-0.2,"vendor_articles":5,"vendor_score":-0.1},
                  {"date":"2026-03-03","articles":0,"scored":0,"negative":0,"avg_polarity":null},
                  {"date":"2026-03-04","articles":9,"scored":0,"negative":0,"avg_polarity":null,"vendor_articles":"x"},
                  {"date":"2026-03-05","articles":"1e999","scored":1,"negative":0,"avg_polarity":"inf"},
                  {"date":5,"articles":2,"scored":2,"negative":0,"avg_polarity":0.9}]})");
    const NewsTrendPayload trend = read_news_trend(answer);
    // Members that cannot be read cost a day its values but not its place, so all five entries
    // survive.
    QCOMPARE(trend.series.size(), 5);
    // Closes are joined by day. The one of 2026-02-27 matches no day of the series and must not
    // add a row. The rows come out in reverse, so the last entry of the series is at the front.
    const BoardEntries board = nt_board_rows(trend, {{QStringLiteral("2026-03-02"), 101.5}, {QStringLiteral("2026-02-27"), 99.0}});
    QCOMPARE(board.size(), 5);
    const BoardRow newest = std::get<BoardRow>(board.front());
    QCOMPARE(newest.value("date").toString(), QString());  // the unreadable day stays on the board
    QVERIFY(!newest.value("close").isValid());
    const BoardRow oldest = std::get<BoardRow>(board.back());
    QCOMPARE(oldest.value("close").toDouble(), 101.5);
    // The tone less the baseline: -0.2 - 0.6 = -0.8, compared with a tolerance because neither
    // input is exact in binary.
    QVERIFY(qAbs(oldest.value("vs_baseline").toDouble() + 0.8) < 1e-9);
    const BoardRow non_finite = std::get<BoardRow>(board[1]);
    // This is the row of 2026-03-05, whose "1e999" and "inf" are texts and must become no value,
    // neither 0 nor infinity.
    QVERIFY(!non_finite.value("articles").isValid() && !non_finite.value("avg_polarity").isValid());

    // Ranks the days that have articles: 9 on 2026-03-04, 4 on 2026-03-02 and 2 on the day without
    // a date.
    const BoardEntries busiest = nt_busiest_rows(board, NtPanel::RAIL_ROWS);
    QCOMPARE(busiest.size(), 3);  // the quiet day and the missing count are not covered
    QCOMPARE(std::get<BoardRow>(busiest[0]).value("date").toString(), QStringLiteral("2026-03-04"));
    // Needs a tone, which leaves -0.2 on 2026-03-02 and 0.9 on the undated day. A positive tone is
    // therefore not shut out, it only comes later.
    const BoardEntries negative = nt_most_negative_rows(board, NtPanel::RAIL_ROWS);
    QCOMPARE(negative.size(), 2);  // the unscored busy day has no tone and stays out
    QCOMPARE(std::get<BoardRow>(negative[0]).value("date").toString(), QStringLiteral("2026-03-02"));

    // This panel is never given a symbol; it is here for the columns of its board model, which
    // format the rows set by hand.
    NtPanel panel(fx_.api());
    find_named<BoardModel>(panel, "board_model")->set_rows(board);
    BoardModel* m = find_named<BoardModel>(panel, "board_model");
    // Rows count from the newest: row 2 is 2026-03-04, with nine articles and no score, and row 4
    // is 2026-03-02.
    QCOMPARE(m->data(m->index(2, 5)).toString(), QStringLiteral("—"));  // Tone of the unscored day
    QCOMPARE(m->data(m->index(2, 7)).toString(), QStringLiteral("—"));
    QCOMPARE(m->data(m->index(4, 5)).toString(), QStringLiteral("-0.20"));
    QCOMPARE(m->data(m->index(4, 7)).toString(), QStringLiteral("-0.80"));
    QCOMPARE(m->data(m->index(4, 4), Qt::ForegroundRole).value<QColor>(), QColor(DOWN_RED));
    QCOMPARE(m->data(m->index(4, 8)).toString(), QStringLiteral("101.50"));
}

void TestNtPanel::loads_both_parts()
{
    // The command form has a colon, EQNR:OL, while the title and the ribbon below show the symbol
    // with a dot.
    auto nt = fx_.open<NtPanel>(QStringLiteral("EQNR:OL"), {.args = {}, .size = {1500, 900}});
    QVERIFY(nt);
    BoardModel* board_model = find_named<BoardModel>(*nt, "board_model");
    QVERIFY(fx_.wait_painted(*nt, [&] { return both_in(*nt); }));
    const QString status = nt->status_label()->text();
    QVERIFY2(status.contains(QLatin1String(" articles 20")) && status.contains(QStringLiteral(" → ")) &&
                 status.endsWith(QLatin1String(" closes")),
             qPrintable(status));
    QVERIFY(!PanelFixture::error_coloured(nt->status_label()));
    QCOMPARE(nt->display_title(), QStringLiteral("NT EQNR.OL"));
    QVERIFY(board_model->rowCount() > 0);
    // ISO days compare as text, so a greater string in row 0 means the newest day is on top.
    QVERIFY(board_model->data(board_model->index(0, 0)).toString() >
            board_model->data(board_model->index(1, 0)).toString());
    QCOMPARE(ribbon_value(find_named<StatRibbon>(*nt, "statRibbon"), "symbol"), QStringLiteral("EQNR.OL"));
    QVERIFY(!find_named<QWidget>(*nt, "railContent")->isHidden());
    QCOMPARE(find_named<QLabel>(*nt, "ntCoverage")->text().split(QLatin1Char('\n')).size(), 9);
    // The default range of a year has enough covered and scored days to fill both rails, so a
    // shorter rail means rows were lost.
    QCOMPARE(find_named<BoardModel>(*nt, "busiest_model")->rowCount(), NtPanel::RAIL_ROWS);
    QCOMPARE(find_named<BoardModel>(*nt, "negative_model")->rowCount(), NtPanel::RAIL_ROWS);

    // Bars for every day, the vendor line, and closes only on the days of the series.
    DualAxisChart* chart = find_named<DualAxisChart>(*nt, "chart");
    QCOMPARE(chart->left_bar_count(), 1);
    QCOMPARE(int(chart->left_bars().front()->size()), board_model->rowCount());  // one bar per day of the series
    QCOMPARE(chart->left_lines().size(), std::size_t(1));
    QCOMPARE(chart->right_item_count(), 1);
    // The floor of 100 shows that a year's closes were matched to the days, not just a few. The
    // next check is "at most" because closes on days outside the series are counted but not drawn.
    QVERIFY(chart->right_items().front()->size() > 100);
    QVERIFY(int(chart->right_items().front()->size()) <= closes_counted(*nt));
    // A missing export becomes an empty string, which fails the prefix check instead of being
    // dereferenced.
    QVERIFY(nt->export_content().value_or(QString()).startsWith(QLatin1String("Date,Articles,Vendor")));
}

void TestNtPanel::range_argument_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("days");
    // The ranges are calendar days, so 5Y is 5 × 365 = 1825 with no leap days. A word that is not
    // a range falls back to the default and is no error.
    QTest::newRow("default") << QStringList{} << "1Y" << 365;
    QTest::newRow("3M") << QStringList{"3M"} << "3M" << 90;
    QTest::newRow("5Y") << QStringList{"5Y"} << "5Y" << 1825;
    QTest::newRow("unknown word") << QStringList{"7Y"} << "1Y" << 365;
}

void TestNtPanel::range_argument()
{
    QFETCH(QStringList, args);
    QFETCH(int, days);
    auto nt = fx_.open<NtPanel>(QStringLiteral("AAPL"), {.args = args});
    QVERIFY(nt);
    QTEST(find_named<QComboBox>(*nt, "range_box")->currentText(), "range");
    QCOMPARE(find_named<QComboBox>(*nt, "range_box")->currentData().toInt(), days);
    QVERIFY(fx_.wait_painted(*nt, [&] { return both_in(*nt); }));
    // Keeps the front() on the next line from running on an empty list.
    QVERIFY(!board_days(*nt).isEmpty());
    QVERIFY(board_days(*nt).front() >= day_back(days));
    QVERIFY2(closes_within(*nt, day_back(days)), qPrintable(nt->status_label()->text()));

    // A range change is a new load of both parts over the new window.
    find_named<QComboBox>(*nt, "range_box")->setCurrentText(QStringLiteral("6M"));
    // both_in alone may still be true from the first load. Coming from 1Y or 5Y, the bounds on the
    // days and the closes are what tell the new window from the old one.
    QTRY_VERIFY_WITH_TIMEOUT(both_in(*nt) && !board_days(*nt).isEmpty() && board_days(*nt).front() >= day_back(180) &&
                                 closes_within(*nt, day_back(180)),
                             15000);
}

void TestNtPanel::without_symbol_or_news()
{
    NtPanel bare(fx_.api());
    // No wait follows, as the message has to be there as soon as set_context returns; without a
    // symbol there is nothing to load.
    bare.set_context(std::nullopt, {});
    QCOMPARE(bare.status_label()->text(), QStringLiteral("NT needs a symbol — try “EQNR:OL NT”"));
    QVERIFY(PanelFixture::error_coloured(bare.status_label()));
    QCOMPARE(bare.display_title(), QStringLiteral("NT"));

    // An index carries no stored story and the vendor has no leg for it.
    auto nt = fx_.open<NtPanel>(QStringLiteral("GSPC:INDX"), {.args = {QStringLiteral("3M")}});
    QVERIFY(nt);
    // Having no stories is a finished load and not a failure, so the status still has two pieces
    // and ends in the closes.
    QVERIFY(fx_.wait_painted(*nt, [&] { return both_in(*nt); }));
    QVERIFY2(nt->status_label()->text().startsWith(QStringLiteral("no stored article tagged %1 in this range · ").arg(nt->security()->symbol())),
             qPrintable(nt->status_label()->text()));
    QVERIFY(find_named<QWidget>(*nt, "railContent")->isHidden());
    QCOMPARE(find_named<BoardModel>(*nt, "board_model")->rowCount(), 0);
    QCOMPARE(find_named<DualAxisChart>(*nt, "chart")->right_item_count(), 1);  // with an empty series every close is drawn
    QCOMPARE(int(find_named<DualAxisChart>(*nt, "chart")->right_items().front()->size()), closes_counted(*nt));
    // The export follows the board and not the chart: with no rows there is nothing to export,
    // though closes are drawn.
    QVERIFY(!nt->export_content());
}

void TestNtPanel::server_faults_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    // The shared fault rows are applied to the trend route, their messages led by "news: ". The
    // columns have to exist before this call, since it adds rows to them.
    add_fault_rows("news", {.wrong_types = "news: malformed news trend", .lead = "news: "}, "/v1/news/trend");
    QTest::newRow("price 500") << "/v1/securities/" << "500" << "price: 500: injected fault";
    QTest::newRow("price wrong types") << "/v1/securities/" << "wrong_types" << "price: malformed price answer";
}

void TestNtPanel::server_faults()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    // A client of its own, so that the short timeouts, which keep a stalled request inside the 15
    // second waits, do not reach the other tests through fx_.api(). It is declared before the
    // panel and so outlives it.
    ApiClient api(fx_.server().base_url(), fx_.token());
    api.set_timeouts_for_testing(3.0, 2.0);
    NtPanel nt(api);
    BoardModel* board_model = find_named<BoardModel>(nt, "board_model");
    nt.resize(1500, 900);
    nt.show();
    const std::optional<SecuritySummary> eqnr = fx_.security(QStringLiteral("EQNR:OL"));
    QVERIFY(eqnr);
    nt.set_context(eqnr, {QStringLiteral("3M")});
    // A good load has to come first: the row count taken next is the proof that a failed reload
    // keeps the earlier answer.
    QTRY_VERIFY_WITH_TIMEOUT(both_in(nt), 15000);
    const int rows = board_model->rowCount();

    // The fault is set only now, after the security lookup and the first load have used the
    // server.
    QVERIFY(fx_.fault(path, kind));
    nt.reload();
    QTRY_VERIFY2_WITH_TIMEOUT(nt.status_label()->text().contains(status), qPrintable(nt.status_label()->text()), 15000);
    QVERIFY(PanelFixture::error_coloured(nt.status_label()));
    QCOMPARE(board_model->rowCount(), rows);  // the earlier answer stays on screen
    // The range box must remain usable after a failure, since the recovery below goes through it.
    QVERIFY(find_named<QComboBox>(nt, "range_box")->isEnabled());

    QVERIFY(fx_.clear_faults());
    find_named<QComboBox>(nt, "range_box")->setCurrentText(QStringLiteral("6M"));
    // The old rows are still on the board, so their presence proves nothing. Six months hold more
    // days than three, and a greater row count shows that the new answer has arrived.
    QTRY_VERIFY2_WITH_TIMEOUT(both_in(nt) && board_model->rowCount() > rows && board_days(nt).front() >= day_back(180),
                              qPrintable(nt.status_label()->text()), 15000);
    QVERIFY(!PanelFixture::error_coloured(nt.status_label()));
}

void TestNtPanel::both_parts_fail_once_each()
{
    // Loads without faults first, so that the reload below is the request in which both parts
    // fail.
    auto nt = fx_.open<NtPanel>(QStringLiteral("EQNR:OL"), {.args = {QStringLiteral("3M")}});
    QVERIFY(nt);
    QVERIFY(fx_.fault(QStringLiteral("/v1/news/trend"), QStringLiteral("500")));
    QVERIFY(fx_.fault(QStringLiteral("/v1/securities/"), QStringLiteral("500")));
    nt->reload();
    QTRY_VERIFY_WITH_TIMEOUT(nt->status_label()->text().contains(QLatin1String("news: ")) &&
                                 nt->status_label()->text().contains(QLatin1String("price: ")),
                             15000);
    // Lets work that is still queued run before the text is read, so a message added a second time
    // would be in it and the counts of one would catch it.
    QVERIFY(run_deferred_work());
    const QString text = nt->status_label()->text();
    QCOMPARE(text.count(QLatin1String("news: ")), 1);
    QCOMPARE(text.count(QLatin1String("price: ")), 1);
    QVERIFY(PanelFixture::error_coloured(nt->status_label()));
    QVERIFY(fx_.clear_faults());
}

// Supplies main with a QApplication, which the widgets need. The moc file is included because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestNtPanel)
#include "test_nt_panel.moc"
