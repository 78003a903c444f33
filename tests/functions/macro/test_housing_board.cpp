// The recipe the Norwegian housing boards share, on histories made up to show each rule: the
// period labels, the calendar lookbacks that never slide to a neighbouring period, the step
// move across a gap, the sparkline window, the band stat, the drill-down's key check and the
// rebase month, which passes over a month where any series reads 0 and says so.
#include <QtTest>

#include <cmath>

#include <nlohmann/json.hpp>

#include "functions/macro/housing_board.h"

using namespace functions::macro;

// Feeds small in-memory histories to the shared housing functions and compares labels, moves,
// statistics and rebased series with values worked out by hand; no server or panel takes part.
// Registering the point list as a metatype lets it travel through test columns and `QFETCH`. Most
// histories come from `periods`, and optional cells are compared as text through `shown`. Rebasing
// is checked in its two steps: one month is chosen for all series together, then each series is
// scaled to its own value in that month.
Q_DECLARE_METATYPE(HousingPoints)

namespace {

// Points on the first day of each period, `step` months apart, ending at `last`; a NaN value
// leaves its period out.
HousingPoints periods(const QDate& last, int step, const std::vector<double>& values)
{
    HousingPoints out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Only the point is left out. Dates come from the index, so the values after a gap keep
        // their own periods.
        if (std::isnan(values[i])) continue;
        // Five values with a step of 3 ending at 2026-07-01: the first lies 3 × 4 = 12 months
        // back, at 2025-07-01, and the last at 2026-07-01 itself.
        out.emplace_back(last.addMonths(-step * int(values.size() - 1 - i)), values[i]);
    }
    return out;
}

// NaN does not equal even itself, which is why `periods` tests for it with `isnan`.
const double GAP = std::nan("");
// `qq` is the move from the previous stored point, however far back that is; `yy` and `y3` look
// back an exact number of months.
const HousingMoves QUARTERLY{QStringLiteral("qq"), {{QStringLiteral("yy"), 12}, {QStringLiteral("y3"), 36}}};
// No step move is named here: `qk` is a calendar lookback of three months, so a gap leaves it
// empty where `qq` would reach across.
const HousingMoves THREE_MONTHS{QString(), {{QStringLiteral("qk"), 3}, {QStringLiteral("yy"), 12}}};

// Turns an absent or null cell into a dash and rounds the rest to two decimals, so that
// floating-point residue in a percentage does not fail a comparison.
QString shown(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QStringLiteral("—");
    return QString::number(v.toDouble(), 'f', 2);
}

}  // namespace

// Holds no state between tests; each slot builds its own input, so they can be run singly or in
// any order.
class TestHousingBoard : public QObject {
    Q_OBJECT

private slots:
    void period_labels_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("quarter");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::newRow("second quarter") << "2026-04-01" << "2026K2" << "2026M04" << "2026";
        QTest::newRow("last month of a quarter") << "2026-12-01" << "2026K4" << "2026M12" << "2026";
        // Text that does not read as a calendar date comes back unchanged from all three label
        // functions.
        QTest::newRow("already a label") << "2026K3" << "2026K3" << "2026K3" << "2026K3";
        QTest::newRow("a date-time is no calendar date") << "2026-04-01T00:00:00Z" << "2026-04-01T00:00:00Z"
                                                          << "2026-04-01T00:00:00Z" << "2026-04-01T00:00:00Z";
        QTest::newRow("no such month") << "2026-13-01" << "2026-13-01" << "2026-13-01" << "2026-13-01";
        // Empty text is the exception to that pass-through and becomes a dash.
        QTest::newRow("empty") << "" << "—" << "—" << "—";
    }

    void period_labels()
    {
        QFETCH(QString, date);
        QFETCH(QString, quarter);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QCOMPARE(housing_quarter_label(date), quarter);
        QCOMPARE(housing_month_label(date), month);
        QCOMPARE(housing_year_label(date), year);
    }

    void moves_data()
    {
        QTest::addColumn<HousingPoints>("points");
        QTest::addColumn<bool>("quarterly");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        const QDate q(2026, 7, 1);
        // 5 quarters: the quarter a year back (2025K3) holds 100.
        QTest::newRow("year back") << periods(q, 3, {100, 101, 102, 104, 110}) << true << "yy" << "10.00";
        // The quarter a year back is missing; the one before it is not used in its place.
        QTest::newRow("year back missing") << periods(q, 3, {99, GAP, 101, 102, 104, 110}) << true << "yy" << "—";
        // The history covers only three months, so nothing stands 36 months back.
        QTest::newRow("three years back before the start") << periods(q, 3, {100, 110}) << true << "y3" << "—";
        // The previous stored point is nine months older, and the step still uses it: 120 / 100 −
        // 1 = 20%.
        QTest::newRow("step across a gap") << periods(q, 3, {100, GAP, GAP, 120}) << true << "qq" << "20.00";
        QTest::newRow("one point: no step") << periods(q, 3, {100}) << true << "qq" << "—";
        // The quarter a year back exists but holds 0, and a percentage change from 0 has no value.
        QTest::newRow("a zero base") << periods(q, 3, {0, 1, 1, 1, 5}) << true << "yy" << "—";
        // Monthly: three months back exactly, not the month before it.
        const QDate m(2026, 10, 1);
        // The values run from June to October, so July's 100 is the base: 110 / 100 − 1 = 10%.
        // June's 90 would give 22.22.
        QTest::newRow("three months back") << periods(m, 1, {90, 100, 101, 102, 110}) << false << "qk" << "10.00";
        QTest::newRow("three months back missing") << periods(m, 1, {90, GAP, 101, 102, 110}) << false << "qk" << "—";
        // A quarterly row under the three-month lookback: the previous quarter.
        QTest::newRow("quarterly three months back") << periods(q, 3, {100, 105}) << true << "qk" << "5.00";
    }

    void moves()
    {
        QFETCH(HousingPoints, points);
        QFETCH(bool, quarterly);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        // Only `THREE_MONTHS` defines `qk`; the other cells are read from `QUARTERLY`.
        const HousingMoves& moves = cell == QLatin1String("qk") ? THREE_MONTHS : QUARTERLY;
        const QVariantMap record = housing_moves(points, moves, quarterly ? QLatin1Char('Q') : QLatin1Char('M'));
        // `value` yields an invalid variant for a key that is not there, so a dash is accepted for
        // a missing cell as well as a null one.
        QCOMPARE(shown(record.value(cell)), expected);
        // The level is the latest value as given. `back` needs at least one point, which every row
        // supplies.
        QCOMPARE(record.value(QStringLiteral("idx")).toDouble(), points.back().second);
    }

    void two_points_in_one_month_the_later_counts()
    {
        // The lookback matches year and month, not the day. January 2025 holds both 50 and 100,
        // and the later day's 100 is taken.
        const HousingPoints points{{QDate(2025, 1, 1), 50}, {QDate(2025, 1, 15), 100}, {QDate(2026, 1, 1), 110}};
        QCOMPARE(housing_lookback(points, 12), std::optional<double>(100));
        QCOMPARE(housing_lookback({}, 12), std::nullopt);
    }

    void spark_window_and_label()
    {
        std::vector<double> values(50, 1.0);
        // Fifty quarters are cut to the latest 40 and, below, 130 months to 120: ten years in both
        // cases. The moves are the same in both calls, so the frequency letter alone sets the
        // window and the label style.
        const QVariantMap q = housing_moves(periods(QDate(2026, 7, 1), 3, values), QUARTERLY, QLatin1Char('Q'));
        QCOMPARE(q.value(QStringLiteral("spark")).toList().size(), 40);
        QCOMPARE(q.value(QStringLiteral("date")).toString(), QStringLiteral("2026K3"));
        std::vector<double> months(130, 1.0);
        const QVariantMap m = housing_moves(periods(QDate(2026, 10, 1), 1, months), QUARTERLY, QLatin1Char('M'));
        QCOMPARE(m.value(QStringLiteral("spark")).toList().size(), 120);
        QCOMPARE(m.value(QStringLiteral("date")).toString(), QStringLiteral("2026M10"));
        // An empty history gives an empty record, so callers find no cells rather than zeros.
        QVERIFY(housing_moves({}, QUARTERLY, QLatin1Char('Q')).isEmpty());
    }

    void band_stat()
    {
        const QVariantMap a{{QStringLiteral("yy"), 2.0}};
        const QVariantMap b{{QStringLiteral("yy"), -5.0}};
        const QVariantMap none{{QStringLiteral("yy"), QVariant()}};
        // The mean covers only the rows that have a value: (2 − 5) / 2 = −1.5. Counting the empty
        // row as 0 would give −1.00.
        QCOMPARE(housing_band_stat({a, b, none}), QStringLiteral("-1.50%"));
        // A null cell and an absent one are both passed over, which leaves nothing to average.
        QCOMPARE(housing_band_stat({none, QVariantMap{}}), QStringLiteral("no data"));
    }

    void drill_down_takes_one_plain_key_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("command");
        QTest::newRow("catalogue key") << "NO.POLICY_RATE" << "ECWB NO.POLICY_RATE";
        // A key with anything after it is refused whole, not cut at the separator; otherwise the
        // rest could reach the command line as input of its own.
        QTest::newRow("a second word") << "NO.HP.IDX US.CPI" << "";
        QTest::newRow("a command after it") << "NO.HP.IDX;LOGOUT" << "";
        QTest::newRow("a line break") << "NO.HP.IDX\nLOGOUT" << "";
        QTest::newRow("empty") << "" << "";
    }

    void drill_down_takes_one_plain_key()
    {
        QFETCH(QString, key);
        QFETCH(QString, command);
        QCOMPARE(housing_command(key), command);
    }

    void rebase_month_data()
    {
        QTest::addColumn<QList<HousingPoints>>("series");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("first_points");  // points of the first series once rebased
        const QDate m(2026, 10, 1);
        // The second series starts in September, so that is the first month both hold. August is
        // dropped from the first series, which leaves its September and October points.
        QTest::newRow("earliest common month") << QList<HousingPoints>{periods(m, 1, {50, 60, 70}), periods(m, 1, {80, 90})}
                                               << "rebased = 100 at 2026-09" << 2;
        // The first series reads 0 in the first common month: the next common month is used.
        QTest::newRow("zero base skipped") << QList<HousingPoints>{periods(m, 1, {0, 60, 70}), periods(m, 1, {80, 90, 95})}
                                           << "rebased = 100 at 2026-09 (zero base at 2026-08 skipped)" << 2;
        // September is 0 in both series and October is 0 in the first. The months do overlap, so
        // the note differs from the one for series that share no month.
        QTest::newRow("zero in every common month")
            << QList<HousingPoints>{periods(m, 1, {1, 0, 0}), periods(m, 1, {0, 1})}
            << "no overlapping month with a non-zero base to rebase on" << 0;
        QTest::newRow("no common month") << QList<HousingPoints>{periods(QDate(2020, 1, 1), 1, {1, 2}), periods(m, 1, {1, 2})}
                                         << "no overlapping months to rebase on" << 0;
        // A monthly line against a quarterly one starts at the first quarter month both hold.
        QTest::newRow("monthly against quarterly")
            << QList<HousingPoints>{periods(m, 1, {1, 2, 3, 4, 5, 6}), periods(m, 3, {7, 8})} << "rebased = 100 at 2026-07" << 4;
    }

    void rebase_month()
    {
        QFETCH(QList<HousingPoints>, series);
        QFETCH(QString, note);
        QFETCH(int, first_points);
        const HousingRebase rebase = housing_rebase_month(series);
        QCOMPARE(housing_rebase_note(rebase), note);
        // A count of 0 in the table marks the rows where no base month exists.
        QCOMPARE(rebase.month.has_value(), first_points > 0);
        // Reading an empty optional below would be undefined, and these rows have nothing to
        // rebase.
        if (!rebase.month) return;
        for (const HousingPoints& s : series) {
            const HousingPoints r = housing_rebased(s, *rebase.month);
            QVERIFY(!r.empty());
            // Points before the base month are dropped, so the base comes first, and a value
            // divided by itself gives exactly 100.
            QCOMPARE(r.front().second, 100.0);
            // Dividing by a zero base would show up here as an infinity or NaN.
            for (const auto& [d, v] : r) QVERIFY(std::isfinite(v));
        }
        QCOMPARE(int(housing_rebased(series.front(), *rebase.month).size()), first_points);
    }

    void a_series_without_a_base_is_not_rebased()
    {
        // A zero in the base month and a base month without a point both give an empty result; the
        // usable February value is not taken instead.
        const HousingPoints s{{QDate(2026, 1, 1), 0.0}, {QDate(2026, 2, 1), 5.0}};
        QVERIFY(housing_rebased(s, {2026, 1}).empty());
        QVERIFY(housing_rebased(s, {2025, 12}).empty());
    }

    void level_points_drop_what_does_not_read()
    {
        const Json answer = Json::parse(R"({"observations": [
            {"date": "2026-01-01", "value": 1.5}, {"date": "2026-02-01", "value": null},
            {"date": "2026-02-30", "value": 5}, {"date": "2026-02-01T00:00", "value": 6},
            {"date": "2026-03-01", "value": "2.25"}, {"date": "2026-04", "value": 3},
            {"date": 20260501, "value": 4}, {"date": "2026-06-01", "value": "n/a"}]})");
        const HousingPoints points = housing_level_points(answer);
        // Only 1 January and 1 March survive. The others fail on a null or non-numeric value, a
        // day that does not exist, a time after the date, a missing day, or a date given as a
        // number.
        QCOMPARE(int(points.size()), 2);
        // A number written as text is accepted as a value.
        QCOMPARE(points.back(), HousingPoint(QDate(2026, 3, 1), 2.25));
        // This reading does not depend on the date: the last value, "n/a", is passed over, and the
        // 4 before it counts although its date was rejected above.
        QCOMPARE(housing_yoy_reading(answer), std::optional<double>(4));
        QCOMPARE(housing_yoy_reading(Json::parse(R"({"observations": [{"date": "2026-01-01", "value": null}]})")), std::nullopt);
    }
};

QTEST_MAIN(TestHousingBoard)
#include "test_housing_board.moc"
