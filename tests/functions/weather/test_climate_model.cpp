// The climate view's model: what a history answer reads as (a model, a body that is not JSON,
// a malformed answer), the columns and trend it derives, and the thinning of a daily series to
// pixel columns that keeps every column's extremes.
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "functions/weather/climate_model.h"

using namespace functions::weather;

class TestClimateModel : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("rows");
        using O = ClimateRead::Outcome;
        QTest::newRow("rows") << QByteArray("{\"location\":{\"key\":\"bergen\"},\"observations\":["
                                            "{\"date\":\"2020-01-01\",\"temp_max\":\"4.5\",\"temp_min\":1},"
                                            "{\"date\":null,\"temp_max\":3}]}")
                              << int(O::Ok) << 2;
        QTest::newRow("no rows") << QByteArray("{\"location\":{\"key\":\"bodo\"},\"observations\":[]}") << int(O::Ok) << 0;
        QTest::newRow("truncated") << QByteArray("{\"observations\":[{\"date\":\"2020-01") << int(O::InvalidJson) << 0;
        QTest::newRow("empty body") << QByteArray() << int(O::Malformed) << 0;
        QTest::newRow("an array") << QByteArray("[]") << int(O::Malformed) << 0;
        QTest::newRow("a date of numbers") << QByteArray("{\"observations\":[{\"date\":20200101}]}") << int(O::Malformed) << 0;
    }

    void outcomes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(int, rows);
        const ClimateRead read = read_climate_archive(body);
        QCOMPARE(int(read.outcome), outcome);
        QCOMPARE(read.model != nullptr, outcome == int(ClimateRead::Outcome::Ok));
        if (!read.model) return;
        const ClimateModel& m = *read.model;
        QCOMPARE(int(m.size()), rows);
        if (rows == 0) return;
        QCOMPARE(m.key, QStringLiteral("bergen"));
        // Decimal text reads as a number; a missing value is NaN, never 0; a row without a
        // date keeps its values but plots nowhere.
        QCOMPARE(m.values[F_TEMP_MAX][0], 4.5);
        QCOMPARE(m.values[F_TEMP_MIN][0], 1.0);
        QVERIFY(std::isnan(m.values[F_TEMP_MIN][1]));
        QCOMPARE(m.values[F_TEMP_MAX][1], 3.0);
        QCOMPARE(m.points[F_TEMP_MAX].ys, std::vector<double>{4.5});
        QVERIFY(m.points[F_PRECIP].xs.empty());
    }

    void trend_leaves_out_a_short_year()
    {
        // Twelve whole years of a rising mean, then five days of the current one.
        QByteArray body = "{\"observations\":[";
        QDate day(2010, 1, 1);
        const QDate end(2022, 1, 6);
        for (bool first = true; day < end; day = day.addDays(1), first = false)
            body += QStringLiteral("%1{\"date\":\"%2\",\"temp_mean\":%3,\"precipitation_mm\":1}")
                        .arg(first ? QString() : QStringLiteral(","), day.toString(Qt::ISODate))
                        .arg(day.year() - 2000)
                        .toUtf8();
        body += "]}";
        const ClimateRead read = read_climate_archive(body);
        QVERIFY(read.model);
        const auto& mean = read.model->trends[F_TEMP_MEAN];
        // 2010 … 2021 are whole: three 10-year means, 2022's five days are no year.
        QCOMPARE(int(mean.size()), 3);
        QCOMPARE(mean.back().first, 2021);
        QCOMPARE(mean.back().second, 16.5);
        // Precipitation trends as a yearly sum: 365 or 366 mm.
        const auto& precip = read.model->trends[F_PRECIP];
        QCOMPARE(int(precip.size()), 3);
        QVERIFY(precip.front().second > 365.0 && precip.front().second < 366.0);
        QCOMPARE(read.model->decades.back().decade, 2020);
        QCOMPARE(read.model->decades.back().days, 366 + 365 + 5);
    }

    void thinning_keeps_every_columns_extremes_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("bucket");
        QTest::addColumn<bool>("thinned");
        QTest::newRow("decades of days on 1000 columns") << 31776 << 31776.0 / 1000 << true;
        QTest::newRow("a year wider than its days") << 366 << 0.5 << false;
        QTest::newRow("no scale") << 500 << 0.0 << false;
    }

    void thinning_keeps_every_columns_extremes()
    {
        QFETCH(int, points);
        QFETCH(double, bucket);
        QFETCH(bool, thinned);
        std::vector<double> xs, ys;
        for (int i = 0; i < points; ++i) {
            xs.push_back(i);
            // A wave with a lone spike up and one down that a stride would step over.
            ys.push_back(std::sin(i * 0.37) * 10 + (i == 12345 % points ? 80 : 0) - (i == 23456 % points ? 90 : 0));
        }
        const SeriesPoints out = decimate_min_max(xs, ys, bucket);
        QCOMPARE(out.xs.size(), out.ys.size());
        QCOMPARE(out.xs.front(), xs.front());
        QCOMPARE(out.xs.back(), xs.back());
        QVERIFY(std::is_sorted(out.xs.begin(), out.xs.end()));
        if (!thinned) {
            QCOMPARE(out.ys, ys);
            return;
        }
        const double columns = std::ceil((xs.back() - xs.front()) / bucket);
        QVERIFY2(double(out.xs.size()) <= 2 * columns + 2, qPrintable(QString::number(out.xs.size())));
        // Every column's highest and lowest value is drawn, at its own day.
        for (double c = 0; c < columns; ++c) {
            double lo = INFINITY, hi = -INFINITY, drawn_lo = INFINITY, drawn_hi = -INFINITY;
            for (std::size_t i = 0; i < xs.size(); ++i)
                if (std::floor(xs[i] / bucket) == c) lo = std::min(lo, ys[i]), hi = std::max(hi, ys[i]);
            for (std::size_t i = 0; i < out.xs.size(); ++i)
                if (std::floor(out.xs[i] / bucket) == c) {
                    QCOMPARE(out.ys[i], ys[std::size_t(out.xs[i])]);
                    drawn_lo = std::min(drawn_lo, out.ys[i]), drawn_hi = std::max(drawn_hi, out.ys[i]);
                }
            if (std::isinf(lo)) continue;
            QCOMPARE(drawn_lo, lo);
            QCOMPARE(drawn_hi, hi);
        }
        QCOMPARE(*std::max_element(out.ys.begin(), out.ys.end()), *std::max_element(ys.begin(), ys.end()));
        QCOMPARE(*std::min_element(out.ys.begin(), out.ys.end()), *std::min_element(ys.begin(), ys.end()));
    }
};

QTEST_MAIN(TestClimateModel)
#include "test_climate_model.moc"
