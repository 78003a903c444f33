// The currency and commodity category in the payload fuzz harness: the energy board's reader
// of a line's observations and the arithmetic its rows run on what it keeps.
//
// The sources its readers reach, built into the harness:
// fuzz source: app/functions/fx/nrgy_rows.cpp
// fuzz source: app/functions/fx/catalogue_drill.cpp
// fuzz source: app/analytics/energy.cpp
// fuzz source: app/analytics/exact_sum.cpp
#include "fuzz/reader_checks.h"

#include "functions/fx/nrgy_rows.h"

namespace {

using namespace reader_checks;

// Every kept point has a date and a finite value, and the rows built from them hold no
// non-finite figure.
void check_energy(const Json& answer)
{
    using namespace functions::fx::nrgy;
    const Points points = read_points(answer, 0.001);
    for (const energy::Point& p : points)
        if (!p.date.isValid() || !std::isfinite(p.value)) finding();
    const energy::Band band = energy::seasonal_band(points);
    const QVariantMap row = level_fields(points, &band);
    for (const char* key : {"last", "chg", "chg_pct", "yoy", "avg5", "vs5", "rng"}) {
        const QVariant v = row.value(QString::fromLatin1(key));
        if (v.isValid() && !v.isNull() && !std::isfinite(v.toDouble())) finding();
    }
    (void)fmt_level(row.value(QStringLiteral("last")));
    (void)recent_rows(points, band);
    QHash<QString, Points> all;
    for (const Line& l : LINES()) all.insert(l.key, points);
    (void)report_rows(all, {});
    (void)derived_rows(all);
}

void run(const Json& answer)
{
    check_energy(answer);
}

const Registrar registrar("fx", run);

}  // namespace
