// The estimates and earnings panels on answers given to them: the analyst summary, the
// earnings result words and streak, the estimates table, the revision chart and the ratings
// charts. The panels against the stand-in are tested in test_estimates_commands.cpp.
#include <QtTest>

#include <QApplication>
#include <QColor>
#include <QComboBox>

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/api_client.h"
#include "shell/command/security_summary.h"
#include "functions/estimates/analyst_strip.h"
#include "functions/estimates/anr_panel.h"
#include "functions/estimates/ee_panel.h"
#include "functions/estimates/eeg_panel.h"
#include "functions/estimates/ern_panel.h"
#include "payloads/estimates_payloads.h"
#include "core/palette.h"
#include "widgets/theme.h"
#include "widgets/look.h"
#include "widgets/elided_label.h"
#include "widgets/multi_line_chart.h"

using namespace functions::estimates;

namespace {

using Json = nlohmann::ordered_json;

// Two spaces on each side of the dot, as between the pieces of the analyst strip. The earnings
// header line uses other widths, which its tests spell out.
const QString SEP = QStringLiteral("  \u00b7  ");

// Each quarter gets the same period end, so the streak tests rest on the order of the list and not
// on dates. Members that are not set here keep their defaults.
EarningsQuarter quarter(std::optional<double> actual, std::optional<double> estimate, std::optional<double> diff)
{
    EarningsQuarter q;
    q.period_end = QStringLiteral("2024-03-31");
    q.eps_actual = actual;
    q.eps_estimate = estimate;
    q.eps_difference = diff;
    return q;
}

}  // namespace

// The tests work at two levels. Readers and text functions are called on parsed JSON and their
// results compared; panels get the same kind of JSON through their on_… handlers, and then their
// models, labels and charts are read back. The handlers are called directly and the results
// compared at once, so no test here waits for a reply.
class TestEstimatesPanels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void analyst_strip_pieces_data();
    void analyst_strip_pieces();

    void classify_quarters_data();
    void classify_quarters();
    void streaks_data();
    void streaks();
    void header_lines_data();
    void header_lines();
    void ern_table_rows_and_colours();

    void ee_table_columns_and_rows();
    void eeg_lines_follow_the_measure();
    void anr_charts_from_snapshots();
    void without_a_symbol_nothing_is_asked();
    void readers_survive_malformed_answers_data();
    void readers_survive_malformed_answers();

private:
    // Panels take the client by reference. As a member it outlives the panels, which are local to
    // the slots.
    std::unique_ptr<ApiClient> api_;
};

void TestEstimatesPanels::initTestCase()
{
    // Qt Test runs initTestCase() ahead of the other slots, so the theme is in place before the
    // first panel is built.
    init_theme();
    // No server answers here: the panels are given their answers directly.
    api_ = std::make_unique<ApiClient>(QStringLiteral("http://127.0.0.1:9"), QString());
}

void TestEstimatesPanels::analyst_strip_pieces_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<QString>("strip");
    // 3.84 is cut to one decimal. The null sell count shows as 0 because a rating is there to
    // carry the counts, while the null WS target and forward P/E lose their pieces altogether.
    QTest::newRow("rating, target and date")
        << QByteArray(R"({"rating":3.84,"strong_buy":5,"buy":10,"hold":2,"sell":null,"strong_sell":0,"target_price":152.5,"wall_street_target":null,"forward_pe":null,"asof":"2026-05-01"})")
        << QStringLiteral("rating 3.8/5 (5/10/2/0/0)") + SEP + QStringLiteral("target 152.50") + SEP +
               QStringLiteral("asof 2026-05-01");
    // Rating, one count and the target come as text and read like numbers. 4.25 is exact in
    // binary, a true tie, and the expected text has it go to the even digit: 4.2, not 4.3.
    QTest::newRow("every piece")
        << QByteArray(R"({"rating":"4.25","strong_buy":"12","buy":9,"hold":6,"sell":1,"strong_sell":1,"target_price":"1234.5","wall_street_target":1200,"forward_pe":24.06,"asof":"2026-04-01"})")
        << QStringLiteral("rating 4.2/5 (12/9/6/1/1)") + SEP + QStringLiteral("target 1,234.50") + SEP +
               QStringLiteral("WS target 1,200.00") + SEP + QStringLiteral("fwd P/E 24.1") + SEP +
               QStringLiteral("asof 2026-04-01");
    // "n/a" does not read as a number. With no rating the counts are dropped too, nothing is left
    // to show, and the fallback text appears.
    QTest::newRow("counts without a rating are not shown")
        << QByteArray(R"({"rating":"n/a","strong_buy":5,"buy":3})") << QStringLiteral("no analyst coverage");
    QTest::newRow("every field null")
        << QByteArray(R"({"rating":null,"strong_buy":null,"target_price":null,"asof":null})")
        << QStringLiteral("no analyst coverage");
    // Both values are text that gives no finite double, so they count as missing and are not
    // printed as "inf".
    QTest::newRow("non-finite target") << QByteArray(R"({"target_price":"1e999","forward_pe":"inf"})")
                                       << QStringLiteral("no analyst coverage");
}

void TestEstimatesPanels::analyst_strip_pieces()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(QString, strip);
    QCOMPARE(analyst_strip(read_analyst_snapshot(Json::parse(snapshot.toStdString()))), strip);
    // No snapshot at all must give the same words as a snapshot with nothing in it.
    QCOMPARE(analyst_strip(std::nullopt), QStringLiteral("no analyst coverage"));
}

void TestEstimatesPanels::classify_quarters_data()
{
    using O = std::optional<double>;
    QTest::addColumn<O>("actual");
    QTest::addColumn<O>("estimate");
    QTest::addColumn<O>("difference");
    QTest::addColumn<QString>("result");  // empty: none
    // Only a difference of exactly 0 is tested as met; the cases below are decided by the sign.
    QTest::newRow("difference 0 is met") << O(1.0) << O(1.0) << O(0.0) << "MET";
    // Actual minus estimate would be 1.0 − 1.2 = −0.2, a miss. The given +0.05 takes precedence
    // and makes it a beat.
    QTest::newRow("the provider's difference wins") << O(1.0) << O(1.2) << O(0.05) << "BEAT";
    QTest::newRow("no difference: actual minus estimate") << O(1.10) << O(1.00) << O() << "BEAT";
    // The subtraction keeps the signs: −0.2 − (−0.3) = +0.1. Comparing magnitudes would call this
    // a miss.
    QTest::newRow("negative EPS, smaller loss is a beat") << O(-0.2) << O(-0.3) << O() << "BEAT";
    QTest::newRow("miss") << O(0.9) << O(1.0) << O() << "MISS";
    // With neither a difference nor both of its parts there is nothing to judge, so the quarter
    // has no result, which is not the same as met.
    QTest::newRow("no estimate, no result") << O(1.0) << O() << O() << "";
    QTest::newRow("no actual, no result") << O() << O(1.0) << O() << "";
}

void TestEstimatesPanels::classify_quarters()
{
    using O = std::optional<double>;
    QFETCH(O, actual);
    QFETCH(O, estimate);
    QFETCH(O, difference);
    QFETCH(QString, result);
    // classify() gives an optional. No result is turned into an empty string here, which matches
    // the empty text in the data rows.
    QCOMPARE(classify(quarter(actual, estimate, difference)).value_or(QString()), result);
}

void TestEstimatesPanels::streaks_data()
{
    QTest::addColumn<QString>("results");  // oldest first: B, M, E (met), - (none)
    QTest::addColumn<QString>("streak");   // "BEAT 2", or empty for none
    // Counted from the newest quarter, at the right end: B, B, then M ends the run, so 2 and not
    // the 3 beats in the list.
    QTest::newRow("beat, beat after a miss") << "BMBB" << "BEAT 2";
    // A quarter without a result ends the run and is not skipped over; skipping it would give 3.
    QTest::newRow("a gap stops the count") << "B-BB" << "BEAT 2";
    // The newest quarter decides whether there is a streak. It has no result here, so the two
    // beats before it do not count.
    QTest::newRow("newest without a result") << "BB-" << "";
    QTest::newRow("all met") << "EEE" << "MET 3";
    QTest::newRow("none") << "" << "";
}

void TestEstimatesPanels::streaks()
{
    QFETCH(QString, results);
    QFETCH(QString, streak);
    QList<EarningsQuarter> quarters;
    // Turns each letter into figures that classify() judges the same way: 1.1 against 1.0 beats,
    // 0.9 misses, a given difference of 0 is met, and a missing estimate gives no result.
    for (QChar c : results) {
        if (c == QLatin1Char('B')) quarters << quarter(1.1, 1.0, std::nullopt);
        if (c == QLatin1Char('M')) quarters << quarter(0.9, 1.0, std::nullopt);
        if (c == QLatin1Char('E')) quarters << quarter(1.0, 1.0, 0.0);
        if (c == QLatin1Char('-')) quarters << quarter(1.0, std::nullopt, std::nullopt);
    }
    // The full name is needed because QFETCH has declared a local variable called `streak`, which
    // hides the function.
    const auto s = functions::estimates::streak(quarters);
    QCOMPARE(s ? QStringLiteral("%1 %2").arg(s->first).arg(s->second) : QString(), streak);
}

void TestEstimatesPanels::header_lines_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("line");
    // No differences are given, so they are worked out: 1 − 1.2 is a miss, then 1.3 − 1.2 and 1.4
    // − 1.3 are beats, the last from text. That makes a streak of 2, written in lower case.
    QTest::newRow("date, timing and streak")
        << QByteArray(R"({"quarters":[{"eps_actual":1,"eps_estimate":1.2},{"eps_actual":1.3,"eps_estimate":1.2},{"eps_actual":"1.4","eps_estimate":"1.3"}],"next_report":{"date":"2026-07-24","timing":"after market close"}})")
        << QStringLiteral("next report 2026-07-24 \u00b7 after market close   \u00b7   beat streak: 2");
    // An empty timing takes its dot with it, and an empty list of quarters adds no streak.
    QTest::newRow("empty timing") << QByteArray(R"({"quarters":[],"next_report":{"date":"2026-07-24","timing":""}})")
                                  << QStringLiteral("next report 2026-07-24");
    QTest::newRow("next report null") << QByteArray(R"({"next_report":null})") << QStringLiteral("next report \u2014");
    // An object without a date reads like null: the dash stands for the date. Neither this answer
    // nor the one above has a list of quarters.
    QTest::newRow("empty object") << QByteArray(R"({"next_report":{}})") << QStringLiteral("next report \u2014");
}

void TestEstimatesPanels::header_lines()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, line);
    QCOMPARE(header_line(read_earnings(Json::parse(answer.toStdString()))), line);
}

void TestEstimatesPanels::ern_table_rows_and_colours()
{
    ErnPanel ern(*api_);
    // The quarters come oldest first and the table shows them newest first, so table row 0 is the
    // last element here. They mix numbers, text and null on purpose.
    ern.on_earnings(Json::parse(R"({"currency":"USD","next_report":null,"quarters":[
        {"period_end":"2023-12-31","report_date":"2024-01-30","eps_actual":2.18,"eps_estimate":2.1,"eps_difference":0.08,"surprise_pct":3.81},
        {"period_end":"2024-03-31","report_date":null,"eps_actual":"1.53","eps_estimate":null,"eps_difference":null,"surprise_pct":null},
        {"period_end":"2024-06-30","report_date":"2024-08-01","eps_actual":1.10,"eps_estimate":1.00,"eps_difference":null,"surprise_pct":10},
        {"period_end":"2024-09-30","report_date":"2024-10-31","eps_actual":"1234.5","eps_estimate":"1234.5","eps_difference":"0","surprise_pct":"0"}]})"));
    // The same pointer is read again after the second answer, so the panel has to refill its model
    // and not replace it.
    ErnModel* m = ern.model();
    QCOMPARE(m->rowCount(), 4);
    auto text = [m](int r, int c) { return m->index(r, c).data().toString(); };
    auto colour = [m](int r, int c) { return m->index(r, c).data(Qt::ForegroundRole).value<QColor>(); };
    // Newest first: a zero difference is MET in the dim accent.
    QCOMPARE(text(0, 0), QStringLiteral("2024-09-30"));
    QCOMPARE(text(0, 2), QStringLiteral("1,234.50"));
    // Zero carries a plus sign, as a positive difference does.
    QCOMPARE(text(0, 4), QStringLiteral("+0.00"));
    QCOMPARE(text(0, 6), QStringLiteral("MET"));
    // Diff, Surprise and Result, columns 4 to 6, share the colour of the result. The estimate in
    // column 3 has no colour of its own.
    for (int c = 4; c < 7; ++c) QCOMPARE(colour(0, c), QColor(AMBER_DIM));
    QVERIFY(!m->index(0, 3).data(Qt::ForegroundRole).isValid());
    // No provider difference, a result all the same.
    QCOMPARE(text(1, 4), QStringLiteral("\u2014"));
    QCOMPARE(text(1, 5), QStringLiteral("+10.0%"));
    // The result comes from 1.10 − 1.00, but that worked-out difference is not put in the Diff
    // cell, which keeps its dash.
    QCOMPARE(text(1, 6), QStringLiteral("BEAT"));
    QCOMPARE(colour(1, 6), QColor(UP_GREEN));
    // No estimate: no result, no colour.
    QCOMPARE(text(2, 1), QStringLiteral("\u2014"));
    // This is the 2024-03-31 quarter: it has an actual of 1.53, but that alone gives no result.
    QCOMPARE(text(2, 6), QStringLiteral("\u2014"));
    QVERIFY(!m->index(2, 6).data(Qt::ForegroundRole).isValid());
    QCOMPARE(text(3, 4), QStringLiteral("+0.08"));
    QCOMPARE(text(3, 5), QStringLiteral("+3.8%"));
    // The flag is tested as a bit because the alignment may also hold a vertical part.
    QVERIFY(m->index(3, 5).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // The newest quarter is met and the one before it a beat, so the run ends at 1.
    QCOMPARE(ern.header()->text(), QStringLiteral("next report \u2014   \u00b7   met streak: 1"));
    QCOMPARE(ern.status_label()->text(), QStringLiteral("4 quarters \u00b7 EPS in USD"));

    // The export is the table as shown, "—" cells empty.
    const QString csv = *ern.export_content();
    QVERIFY(csv.startsWith(QStringLiteral("Period end,Reported,EPS act,EPS est,Diff,Surprise,Result\r\n")));
    // The two commas in a row are the Diff cell, whose dash is exported as nothing. The other
    // cells keep their formatting, sign and percent included.
    QVERIFY2(csv.contains(QStringLiteral("2024-06-30,2024-08-01,1.10,1.00,,+10.0%,BEAT")), qPrintable(csv));

    // An answer without quarters empties the table; the header still names the next report.
    ern.on_earnings(Json::parse(R"({"next_report":{"date":"2026-07-24"}})"));
    // The answer has no "quarters" member at all, and the rows of the previous answer must still
    // go.
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(ern.header()->text(), QStringLiteral("next report 2026-07-24"));
    QCOMPARE(ern.status_label()->text(), QStringLiteral("no earnings history"));
    QVERIFY(ern.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN);
    // With no rows there is no export, not even a line of headings.
    QVERIFY(!ern.export_content());
}

void TestEstimatesPanels::ee_table_columns_and_rows()
{
    EePanel ee(*api_);
    // The answer lists +1y before 0q and the table must show 0q first, so the columns follow the
    // order of the horizons and not that of the JSON.
    ee.on_estimates(Json::parse(R"({"horizons":{
        "+1y":{"period_end":"2025-12-31","eps_avg":7.1,"eps_analysts":"12.0","revenue_avg":2.5e9,"eps_low":null},
        "0q":{"period_end":"2024-06-30","eps_avg":"1.5","eps_low":"1.41","eps_analysts":30.7,"eps_trend_30d":null}},
      "analyst":{"rating":4.1,"strong_buy":3,"buy":2,"hold":1,"asof":"2024-05-01"}})"));
    EeModel* m = ee.model();
    // One column for the row names and one for each of the two horizons.
    QCOMPARE(m->columnCount(), 3);
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("0q\n2024-06-30"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("+1y\n2025-12-31"));
    // A row stays when at least one horizon has a value: eps_low is null in +1y but 1.41 in 0q.
    // eps_trend_30d has no value anywhere and gets no row. The order is the table's own, since the
    // answer has revenue_avg before eps_low.
    QCOMPARE(m->row_keys(), (QStringList{"eps_avg", "eps_low", "eps_analysts", "revenue_avg"}));
    auto text = [m](int r, int c) { return m->index(r, c).data().toString(); };
    QCOMPARE(text(0, 0), QStringLiteral("EPS avg"));
    QCOMPARE(text(0, 1), QStringLiteral("1.50"));
    QCOMPARE(text(1, 2), QStringLiteral("\u2014"));  // held by one horizon only
    // An analyst count is a whole number of people, so 30.7 becomes 30.
    QCOMPARE(text(2, 1), QStringLiteral("30"));      // cut, not rounded
    QCOMPARE(text(2, 2), QStringLiteral("12"));
    QCOMPARE(text(3, 2), QStringLiteral("2.50B"));
    // The sell counts are absent from the answer and show as 0; the target, absent too, has no
    // piece.
    QCOMPARE(ee.analyst_line()->text(), QStringLiteral("rating 4.1/5 (3/2/1/0/0)") + SEP + QStringLiteral("asof 2024-05-01"));
    QCOMPARE(ee.status_label()->text(), QStringLiteral("2 horizons"));

    // Estimates and analyst summary are emptied separately, each with its own text, so nothing of
    // the first answer stays on screen.
    ee.on_estimates(Json::parse(R"({"horizons":{},"analyst":null})"));
    QCOMPARE(m->rowCount(), 0);
    QCOMPARE(ee.status_label()->text(), QStringLiteral("no estimate coverage"));
    QCOMPARE(ee.analyst_line()->text(), QStringLiteral("no analyst coverage"));
}

void TestEstimatesPanels::eeg_lines_follow_the_measure()
{
    EegPanel eeg(*api_);
    // The measure changed before any answer: nothing to draw.
    eeg.measure_box()->setCurrentIndex(1);
    QCOMPARE(eeg.status_label()->text(), QStringLiteral("no revision history yet"));
    // Back to the first measure, EPS, which the expectations after the answer count on.
    eeg.measure_box()->setCurrentIndex(0);

    // Each horizon tests one thing: +1y has a date with a time of day and an EPS sent as text, 0q
    // has a point whose date does not read, and 9z is a name the panel does not draw.
    eeg.on_history(Json::parse(R"({"horizons":{
        "+1y":[{"asof":"2024-01-02","eps_avg":7.0,"revenue_avg":null,"eps_analysts":10},{"asof":"2024-02-01T14:00:00Z","eps_avg":"7.2","eps_analysts":11}],
        "0q":[{"asof":"2024-01-05","eps_avg":1.5,"revenue_avg":9e10,"eps_analysts":20},{"asof":"not a day","eps_avg":1.6}],
        "0y":[{"asof":"2024-01-03","eps_avg":6.1,"revenue_avg":3.8e11,"eps_analysts":25}],
        "9z":[{"asof":"2024-01-03","eps_avg":1}]}})"));
    QCOMPARE(eeg.drawn(), (QStringList{"0q", "0y", "+1y"}));
    // One point for 0q, whose undated one is dropped, one for 0y and two for +1y.
    QCOMPARE(eeg.drawn_points(), 4);
    QCOMPARE(eeg.chart()->series_count(), 3);
    QCOMPARE(eeg.status_label()->text(), QStringLiteral("3 horizons \u00b7 4 revision points"));

    // Revenue: +1y has no revenue point left.
    eeg.measure_box()->setCurrentIndex(1);
    // The lines are redrawn from the stored answer, with no new one given. In +1y revenue is null
    // in one point and absent in the other, so the whole line goes, and the count falls to 2.
    QCOMPARE(eeg.drawn(), (QStringList{"0q", "0y"}));
    QCOMPARE(eeg.status_label()->text(), QStringLiteral("2 horizons \u00b7 2 revision points"));
    // There is no export even while lines are drawn.
    QVERIFY(!eeg.export_content());
}

void TestEstimatesPanels::anr_charts_from_snapshots()
{
    AnrPanel anr(*api_);
    // The nulls are placed so that some series have no value, some have one and some have a plain
    // 0, which decides the lines expected below.
    anr.on_ratings(Json::parse(R"({"ratings":[
        {"asof":"2024-01-01","rating":3.9,"strong_buy":null,"buy":3,"hold":0,"sell":1,"strong_sell":null,"target_price":150,"wall_street_target":null},
        {"asof":"2024-02-01","rating":"4.0","strong_buy":null,"buy":null,"hold":2,"sell":null,"strong_sell":null,"target_price":"155.5","wall_street_target":null},
        {"asof":"bad","rating":4.1,"target_price":160}]})"));
    // The count includes the snapshot whose date does not read, although a point without a date
    // has no place on a time axis.
    QCOMPARE(anr.status_label()->text(), QStringLiteral("3 snapshots"));
    // The newest snapshot's summary: its date does not read, so no asof piece is lost either.
    QCOMPARE(anr.summary()->text(), QStringLiteral("rating 4.1/5 (0/0/0/0/0)") + SEP + QStringLiteral("target 160.00") +
                                        SEP + QStringLiteral("asof bad"));
    // Wall Street target null everywhere: one line, in the first palette colour.
    QCOMPARE(anr.upper_lines(), QStringList{"target"});
    // The lower chart starts with the rating; the view box switches it to the counts.
    QCOMPARE(anr.lower_lines(), QStringList{QStringLiteral("rating (1\u20135)")});

    anr.view_box()->setCurrentText(QStringLiteral("counts"));
    // buy: only the first snapshot has a buy count; hold plots its 0; sell only the first.
    QCOMPARE(anr.lower_lines(), (QStringList{"buy", "hold", "sell"}));
    // The view changes the lower chart alone, so the target line above stays.
    QCOMPARE(anr.upper_lines(), QStringList{"target"});
    QVERIFY(!anr.export_content());

    anr.on_ratings(Json::parse(R"({"ratings":[]})"));
    // An empty answer must clear both charts, also in the counts view that is still selected.
    QVERIFY(anr.upper_lines().isEmpty() && anr.lower_lines().isEmpty());
    QCOMPARE(anr.upper()->series_count(), 0);
    QCOMPARE(anr.summary()->text(), QStringLiteral("no analyst coverage"));
    QCOMPARE(anr.status_label()->text(), QStringLiteral("no analyst coverage"));
}

void TestEstimatesPanels::without_a_symbol_nothing_is_asked()
{
    ErnPanel ern(*api_);
    EePanel ee(*api_);
    EegPanel eeg(*api_);
    AnrPanel anr(*api_);
    // An empty context stands for a panel opened without a security. The message is there right
    // after the call, shown in the error tone and led by the panel's own code.
    ern.set_context(std::nullopt);
    ee.set_context(std::nullopt);
    eeg.set_context(std::nullopt);
    anr.set_context(std::nullopt);
    QCOMPARE(ern.status_label()->text(), QStringLiteral("ERN needs a symbol"));
    QCOMPARE(ee.status_label()->text(), QStringLiteral("EE needs a symbol"));
    QCOMPARE(eeg.status_label()->text(), QStringLiteral("EEG needs a symbol"));
    QCOMPARE(anr.status_label()->text(), QStringLiteral("ANR needs a symbol"));
    QVERIFY(ern.status_label()->property(TONE_PROPERTY).toString() == TONE_DOWN);
    // Without a symbol the title is the bare code.
    QCOMPARE(ern.title_label()->text(), QStringLiteral("ERN"));
}

void TestEstimatesPanels::readers_survive_malformed_answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("a list") << QByteArray("[1,{}]");
    // A JSON string that happens to spell a member name is still not an object, so nothing may be
    // looked up in it.
    QTest::newRow("text") << QByteArray(R"("quarters")");
    // The member names are right but the values are of the wrong kind: an object where a list
    // belongs, a list for an object, a number for text.
    QTest::newRow("members of other kinds")
        << QByteArray(R"({"quarters":{"a":1},"next_report":[1],"currency":5,"horizons":[1,2],"ratings":{"x":{}}})");
    // Here the containers are right and the elements are bad. 1e308 is the exception: it lies
    // below the largest double, about 1.8e308, and is a valid estimate.
    QTest::newRow("elements of every kind")
        << QByteArray(R"({"quarters":[null,1,"x",[],{"eps_actual":"inf","eps_estimate":1e308,"surprise_pct":"nan","period_end":7}],
            "next_report":{"date":3,"timing":{}},"horizons":{"0q":[null,{"asof":5,"eps_avg":"1e999"}],"+1y":7},
            "ratings":[null,"x",{"asof":[],"rating":"inf","strong_buy":"1e400"}]})");
}

void TestEstimatesPanels::readers_survive_malformed_answers()
{
    QFETCH(QByteArray, answer);
    // Parsing with exceptions off turns a mistyped data row into a discarded value, which the next
    // line reports. A failure further down is then a matter of the readers.
    const Json j = Json::parse(answer.toStdString(), nullptr, false);
    QVERIFY(!j.is_discarded());
    // Nothing throws, and nothing that is not a finite number reads as one.
    const EarningsPayload e = read_earnings(j);
    for (const EarningsQuarter& q : e.quarters) {
        // The estimate is left out of this line because 1e308 may be kept; it is checked for being
        // finite instead.
        QVERIFY(!q.eps_actual && !q.eps_difference && !q.surprise_pct);
        QVERIFY(!q.eps_estimate || std::isfinite(*q.eps_estimate));
    }
    // The reader may drop a malformed next report or keep it with empty texts. Both are accepted,
    // but a date made from the number 3 is not.
    QVERIFY(!e.next_report || (e.next_report->date.isEmpty() && e.next_report->timing.isEmpty()));
    for (const auto& rows : read_estimates_history(j).horizons)
        for (const RevisionRow& r : rows) QVERIFY(!r.eps_avg && r.asof.isEmpty());
    for (const AnalystSnapshot& s : read_ratings(j)) QVERIFY(!s.rating && !s.strong_buy && s.asof.isEmpty());
    // The same answer then goes through each panel, which takes in the table, label and chart code
    // behind the readers. No comparison follows: getting to the end without an exception is the
    // result.
    ErnPanel ern(*api_);
    ern.on_earnings(j);
    EegPanel eeg(*api_);
    eeg.on_history(j);
    AnrPanel anr(*api_);
    anr.on_ratings(j);
    EePanel ee(*api_);
    ee.on_estimates(j);
}

QTEST_MAIN(TestEstimatesPanels)
#include "test_estimates_panels.moc"
