/*
 * Sets up a board of US recession signals and turns the stored series into its verdicts. A fixed
 * recipe lists the rows, columns, chart presets and rail boxes and goes to the UsDashboard base at
 * construction; the overrides then supply what is particular to this panel. They read the series
 * through the inherited points(), newest() and loader(), and keep no state of their own. The
 * recipe and the overrides are tied by cell keys and by the position of the rail boxes, so the two
 * have to change together.
 */
#include "functions/macro/rec_panel.h"

#include <cmath>

#include "core/formatters.h"
#include "core/palette.h"
#include "payloads/macro_loader.h"

namespace functions::macro {
namespace {

using ::macro::SeriesSpec;

// The mean month of 30.44 days (365.25 / 12), because the short step of a monthly row is a span of
// time and not a calendar month.
constexpr double MONTH = 30.44 * ::macro::DAY;
constexpr int SPARK = 180;

// Shared by the chart presets and by the rail or ribbon. The board rows in rec_recipe() spell the
// same keys as literals, so a renamed key has to change in both places.
const QString SAHM = QStringLiteral("US.SAHM");
const QString SAHM_RT = QStringLiteral("US.SAHM.REALTIME");
const QString RECPROB = QStringLiteral("US.RECPROB");
const QString GDPNOW = QStringLiteral("US.GDPNOW");

// Each row gets its own short step in `back`, while the long step is one year throughout. The
// label is read as UTF-8 because one of them holds an en dash; the key and the frequency are plain
// ASCII.
UsDashRow spec(const char* key, const char* label, const char* freq, double back, const char* unit)
{
    return {SeriesSpec{QString::fromLatin1(key), QString::fromUtf8(label), QString::fromLatin1(freq), 1.0, back, ::macro::YEAR},
            QString::fromUtf8(unit)};
}

// Levels and changes print with two decimals whatever the row measures, so percentages and
// thousands look alike and the unit column has to tell them apart.
QString level(const QVariant& v) { return fmt_number(v, 2); }
QString delta(const QVariant& v) { return fmt_signed(v, 2); }

// Each key names a cell of the row map. add_cells() below writes "unit" and "age", and band_stat()
// looks for "latest", so renaming one of these here alone would separate the column from its cell.
ColumnSpecs columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series")},
        ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("Latest"), .align = right, .formatter = level},
        ColumnSpec{.key = QStringLiteral("unit"), .title = QStringLiteral("Unit")},
        ColumnSpec{.key = QStringLiteral("dshort"), .title = QStringLiteral("\u0394prev"), .align = right, .formatter = delta},
        ColumnSpec{.key = QStringLiteral("dlong"), .title = QStringLiteral("\u039412m"), .align = right, .formatter = delta,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("History"), .formatter = us_dash_spark_text},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of")},
        ColumnSpec{.key = QStringLiteral("age"), .title = QStringLiteral("Age"), .align = right},
    };
}

// Gathers the whole layout in one value. Nothing in it depends on loaded data, so it can be built
// before the panel exists.
UsDashRecipe rec_recipe()
{
    UsDashRecipe r;
    r.title = QStringLiteral("REC \u2014 US Recession Dashboard");
    r.chart_title = QStringLiteral("Recession charts");
    // The short step follows the frequency of the row: a mean month for monthly series, 91 days
    // (13 weeks) for the quarterly nowcast, and 7 days for the daily spreads, which lands on the
    // same weekday.
    r.sections = {
        {QStringLiteral("RECESSION SIGNALS"),
         {spec("US.SAHM", "Sahm rule (current data)", "M", MONTH, "pp"),
          spec("US.SAHM.REALTIME", "Sahm rule (real time)", "M", MONTH, "pp"),
          spec("US.RECPROB", "Recession probability (Chauvet\u2013Piger)", "M", MONTH, "%"),
          spec("US.RECESSION", "NBER indicator (monthly)", "M", MONTH, "0/1")}},
        {QStringLiteral("YIELD-CURVE SPREADS"),
         {spec("US.SPREAD.10Y3M", "10-year minus 3-month", "D", 7 * ::macro::DAY, "%"),
          spec("US.SPREAD.10Y2Y", "10-year minus 2-year", "D", 7 * ::macro::DAY, "%")}},
        {QStringLiteral("ACTIVITY"),
         {spec("US.GDPNOW", "GDPNow nowcast", "Q", 91 * ::macro::DAY, "% saar"),
          spec("US.PERMITS", "Building permits", "M", MONTH, "thousands"),
          spec("US.PAYROLLS", "Nonfarm payrolls", "M", MONTH, "thousands")}},
    };
    r.columns = columns();
    // The last number is given just where a level decides the reading: 0.0 for an inverted curve
    // and 0.50 for the Sahm rule. That 0.50 is written out separately from SAHM_THRESHOLD and from
    // the rail's "0.50 pp" text, so a new trigger means changing all three.
    r.presets = {
        {QStringLiteral("Yield-curve spreads \u2014 10Y\u22123M and 10Y\u22122Y (%)"),
         {{RecPanel::SPREAD_10Y3M, QStringLiteral("10Y \u2212 3M")}, {RecPanel::SPREAD_10Y2Y, QStringLiteral("10Y \u2212 2Y")}},
         QStringLiteral("below zero is an inversion; the 10Y\u22123M leg is the one the literature dates from"),
         0.0},
        {QStringLiteral("Sahm rule vs its 0.50 trigger (pp)"),
         {{SAHM, QStringLiteral("Sahm rule (current data)")}, {SAHM_RT, QStringLiteral("Sahm rule (real time)")}},
         QStringLiteral("3-month average unemployment minus its prior 12-month low \u2014 the real-time line uses the vintage "
                        "available at the time"),
         0.50},
        {QStringLiteral("Smoothed recession probability (Chauvet\u2013Piger, %)"),
         {{RECPROB, QStringLiteral("Probability")}},
         QStringLiteral("publishes two months behind (cadence 105) \u2014 a lagging read of where the economy already was")},
        {QStringLiteral("GDPNow nowcast (% SAAR)"),
         {{GDPNOW, QStringLiteral("GDPNow")}},
         QStringLiteral("revised inside the current quarter only \u2014 a moving number under a fixed date, never a rewritten "
                        "history")},
        {QStringLiteral("Building permits (thousands, SAAR)"),
         {{QStringLiteral("US.PERMITS"), QStringLiteral("Permits")}},
         QStringLiteral("the housing leg turns earliest and is the noisiest")},
    };
    // fill_rail() addresses these boxes by position, 0 to 2, so their order is binding. The number
    // in each is the most entries fill_rail() puts there: five for the NBER box, four for each of
    // the others.
    r.rail = {
        {QStringLiteral("nber_box"), QStringLiteral("NBER dating"), 5,
         QStringLiteral("the period following the peak, through the trough")},
        {QStringLiteral("sahm_box"), QStringLiteral("Sahm rule"), 4, QStringLiteral("3m average unemployment vs its prior 12m low")},
        {QStringLiteral("inversion_box"), QStringLiteral("Curve inversion"), 4,
         QStringLiteral("prints below zero, on the series' own business days")},
    };
    // Fixed text: the observation count and the first date in it do not follow the loaded series,
    // whereas the rail reads its "Dating from" entry off the indicator.
    r.footnote = QStringLiteral(
        "shaded bands are NBER recessions from the daily dating indicator \u2014 62,713 observations back to 1854-12-01, "
        "dating the period FOLLOWING the peak through the trough (the other two datings of the same fact are deliberately "
        "not cataloged) \u00b7 a 0 on either NBER line means \"not in recession\" and is a real print, never a gap \u00b7 "
        "the board mixes units by construction, so each row carries its own and nothing is averaged across it \u00b7 the "
        "Sahm trigger of 0.50pp is the rule's own, not a house choice; the real-time line uses the unemployment vintage "
        "available at the time and is what the rule was designed on \u00b7 GDPNow is revised inside the current quarter "
        "only (the value moves, the date does not) \u00b7 the Chauvet\u2013Piger probability publishes ~2 months in "
        "arrears \u00b7 \u0394prev steps back one period on the series' own frequency and \u039412m one year, both "
        "anchored \u2014 a missing period yields \u2014 , never the nearest print \u00b7 stored catalog data, zero "
        "provider quota \u00b7 double-click a row for ECWB");
    r.spark = SPARK;
    r.count_recessions = true;
    return r;
}

// A missing value prints the placeholder alone, without a unit. The caller decides the spacing, as
// `unit` is appended as it stands: " pp" in the rail, "pp" in the tighter ribbon.
QString signed_unit(std::optional<double> v, int decimals, const QString& unit)
{
    return v ? fmt_signed(*v, decimals) + unit : MISSING_TEXT;
}

}  // namespace

// The window hangs on the newest print, not on today, so a series that has stopped updating keeps
// its count. Points must be ascending by date, since the last one is taken as the newest.
int inverted_prints(const Series& points, double window)
{
    if (points.empty()) return 0;
    // With prints on days 0, 200 and 400 and a window of 365 days, the cut is day 35: day 0 drops
    // out and the other two count if they are negative.
    const double from = points.back().first - window;
    int n = 0;
    for (const auto& [x, y] : points)
        if (x >= from && y < 0.0) ++n;
    return n;
}

std::optional<QString> inversion_start(const Series& points)
{
    if (points.empty() || points.back().second >= 0.0) return std::nullopt;
    // The index is unsigned, so the loop has to test i > 0 before it reads i - 1. When every print
    // is negative it stops at the first stored one, and the episode may then be older than the
    // date returned.
    std::size_t i = points.size() - 1;
    while (i > 0 && points[i - 1].second < 0.0) --i;
    return ::macro::epoch_to_iso(points[i].first);
}

// While the base constructor runs, virtual calls do not yet reach the overrides below, so the base
// needs everything it uses at that stage from the recipe.
RecPanel::RecPanel(ApiClient& api, QWidget* parent) : UsDashboard(this, api, rec_recipe(), parent) {}

// The result counts stored prints, so days on which the series has none, such as weekends, add
// nothing to it.
int RecPanel::inverted_days(const QString& key, double window) const { return inverted_prints(points(key), window); }

std::optional<QString> RecPanel::inversion_start(const QString& key) const
{
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function and takes a key instead of points.
    return functions::macro::inversion_start(points(key));
}

// The age is worked out from the "date" cell already in the row, so that cell has to be filled
// before this is called.
void RecPanel::add_cells(QVariantMap& row, const UsDashRow& spec) const
{
    row.insert(QStringLiteral("unit"), spec.unit);
    row.insert(QStringLiteral("age"), ::macro::fmt_age(::macro::age_days(row.value(QStringLiteral("date")).toString())));
}

// Gives the rows with data over all rows: three of four filled reads "3/4". What counts is that
// the "latest" cell exists, not what it holds.
QString RecPanel::band_stat(const QList<QVariantMap>& rows) const
{
    int live = 0;
    for (const QVariantMap& r : rows)
        if (r.contains(QStringLiteral("latest"))) ++live;
    return QStringLiteral("%1/%2").arg(live).arg(rows.size());
}

// Fills the three boxes in recipe order. blocks.value(i) gives a default-constructed block when
// the list is shorter, where indexing would run past its end.
void RecPanel::fill_rail(const QList<KvPairs>& blocks)
{
    const ::macro::MacroLoader& l = loader();
    const std::optional<bool> in = l.in_recession();
    const auto spans = l.recession_spans();
    const Series indicator = points(::macro::RECESSION_KEY);
    KvEntries nber;
    // Three states: `!in` asks whether the state is known at all and `*in` what it is, so the
    // unknown case must come first. It shows dimmed and is not passed off as an expansion.
    if (!in) nber.push_back({QStringLiteral("NBER state"), MISSING_TEXT, AMBER_DIM});
    else if (*in) nber.push_back({QStringLiteral("NBER state"), QStringLiteral("IN RECESSION"), DOWN_RED});
    else nber.push_back({QStringLiteral("NBER state"), QStringLiteral("expansion"), UP_GREEN});
    // Both conditions are needed: the months run from the end of the last recession to the newest
    // indicator print, not to today, and back() on an empty series is undefined.
    if (const std::optional<QString> end = l.last_recession_end(); end && !indicator.empty()) {
        nber.push_back({QStringLiteral("Last one ended"), *end});
        const auto days = ::macro::age_days(*end, QDate::fromString(::macro::epoch_to_iso(indicator.back().first), Qt::ISODate));
        // Months of 30 days, rounded down on both sides of zero: 95 days give 3, and -1 gives -((1
        // + 29) / 30) = -1, where plain integer division would give 0. An unknown day count gives
        // 0.
        const long long months = days ? (*days >= 0 ? *days / 30 : -((-*days + 29) / 30)) : 0;
        nber.push_back({QStringLiteral("Months since"), QString::number(months)});
    }
    nber.push_back({QStringLiteral("Recessions stored"), QString::number(spans.size())});
    if (!indicator.empty()) nber.push_back({QStringLiteral("Dating from"), ::macro::epoch_to_iso(indicator.front().first)});
    fill_kv(blocks.value(0), nber);

    const std::optional<double> sahm = newest(SAHM);
    // Starts as unknown, so a missing Sahm value leaves a dimmed placeholder and not a green "no".
    // The verdict uses the current-data series, not the real-time one, and a value of exactly 0.50
    // counts as triggered.
    KvEntry triggered{QStringLiteral("Triggered"), MISSING_TEXT, AMBER_DIM};
    if (sahm)
        triggered = *sahm >= SAHM_THRESHOLD ? KvEntry{QStringLiteral("Triggered"), QStringLiteral("yes"), DOWN_RED}
                                            : KvEntry{QStringLiteral("Triggered"), QStringLiteral("no"), UP_GREEN};
    fill_kv(blocks.value(1), {{QStringLiteral("Current data"), signed_unit(sahm, 2, QStringLiteral(" pp"))},
                              {QStringLiteral("Real time"), signed_unit(newest(SAHM_RT), 2, QStringLiteral(" pp"))},
                              {QStringLiteral("Trigger"), QStringLiteral("0.50 pp")},
                              triggered});

    const std::optional<double> s3m = newest(SPREAD_10Y3M);
    const std::optional<double> s2y = newest(SPREAD_10Y2Y);
    // The episode start and the print count below both use the default key, the 10Y−3M spread; the
    // 10Y−2Y spread shows its level only. No start means a newest print at 0 or above, or no
    // points, and both read "not inverted".
    const std::optional<QString> start = inversion_start();
    fill_kv(blocks.value(2), {{QStringLiteral("10Y \u2212 3M"), signed_unit(s3m, 2, QStringLiteral(" %")), sign_colour(s3m)},
                              {QStringLiteral("10Y \u2212 2Y"), signed_unit(s2y, 2, QStringLiteral(" %")), sign_colour(s2y)},
                              {QStringLiteral("Inverted prints, 12m"), QString::number(inverted_days())},
                              {QStringLiteral("Current episode from"), start.value_or(QStringLiteral("not inverted"))}});
}

StatItems RecPanel::ribbon_items() const
{
    const std::optional<bool> in = loader().in_recession();
    const std::optional<double> sahm = newest(SAHM);
    const std::optional<double> s3m = newest(SPREAD_10Y3M);
    const std::optional<double> prob = newest(RECPROB);
    // The "as of" date belongs to the daily 10Y−3M spread alone. The monthly and quarterly figures
    // beside it can be older.
    return {
        {QStringLiteral("as of"), newest_date(SPREAD_10Y3M), WHITE},
        {QStringLiteral("NBER"), !in ? MISSING_TEXT : *in ? QStringLiteral("recession") : QStringLiteral("expansion"),
         !in ? AMBER_DIM : *in ? DOWN_RED : UP_GREEN},
        {QStringLiteral("Sahm"), signed_unit(sahm, 2, QStringLiteral("pp")), sahm && *sahm >= SAHM_THRESHOLD ? DOWN_RED : UP_GREEN},
        {QStringLiteral("prob"), prob ? fmt_number(*prob, 1) + QLatin1Char('%') : MISSING_TEXT, WHITE},
        {QStringLiteral("10Y\u22123M"), signed_unit(s3m, 2, QStringLiteral("%")), sign_colour(s3m)},
        {QStringLiteral("inverted 12m"), QStringLiteral("%1 prints").arg(inverted_days()), WHITE},
        {QStringLiteral("GDPNow"), signed_unit(newest(GDPNOW), 1, QStringLiteral("%")), WHITE},
        {QStringLiteral("recessions"), QString::number(loader().recession_spans().size()), WHITE},
    };
}

}  // namespace functions::macro
