/*
 * Builds the US labour board from a recipe: rows, columns, chart choices, rail boxes and a
 * footnote, which the constructor hands to UsDashboard. The overrides then add what is particular
 * to this board, chiefly the age in days of each print. Ages come by two routes that end in the
 * same ::macro::age_days: from a row's "date" cell for the table and the band stat, and from the
 * last stored point, through print_age, for the rail, the ribbon and the status. The small
 * formatters keep the table, the rail and the ribbon on the same rounding rules and the same text
 * for a missing value.
 */
#include "functions/macro/labr_panel.h"

#include <cmath>

#include "core/formatters.h"
#include "core/palette.h"
#include "payloads/macro_loader.h"

namespace functions::macro {
namespace {

using ::macro::SeriesSpec;

constexpr double MONTH = 30.44 * ::macro::DAY;
constexpr int SPARK = 156;

// These keys are for the code that reads a series by name: the chart choices, the rail and the
// ribbon. The section rows spell the same keys out again as literals, so a renamed series has to
// change in both places, or the rail would read another key than the table shows.
const QString MA4 = QStringLiteral("US.CLAIMS.INITIAL.MA4");
const QString CONTINUED = QStringLiteral("US.CLAIMS.CONTINUED");
const QString PAYROLLS = QStringLiteral("US.PAYROLLS");
const QString OPENINGS = QStringLiteral("US.JOLTS.OPENINGS");
const QString U3 = QStringLiteral("US.UNEMP");
const QString U6 = QStringLiteral("US.UNEMP.U6");
const QString PRIME = QStringLiteral("US.PARTICIPATION.PRIME");
const QString QUITS = QStringLiteral("US.JOLTS.QUITS.RATE");

UsDashRow weekly(const char* key, const char* label)
{
    // A year back on a weekly calendar is 52 prints: the lookback takes the print at or before
    // its target, and 365.25 days would land 1.25 days short of it.
    return {SeriesSpec{QString::fromLatin1(key), QString::fromUtf8(label), QStringLiteral("W"), 1.0, ::macro::WEEK, 52 * ::macro::WEEK},
            QStringLiteral("claims")};
}

UsDashRow monthly(const char* key, const char* label, const char* unit)
{
    // The unit comes from the caller because the monthly rows mix thousands, percent, weeks and
    // hours. The scale of 1.0 leaves values as stored, so "thousands" is the stored unit and not a
    // conversion made here.
    return {SeriesSpec{QString::fromLatin1(key), QString::fromUtf8(label), QStringLiteral("M"), 1.0, MONTH, ::macro::YEAR},
            QString::fromUtf8(unit)};
}

// The keys name the cells of a row map. "unit" and "age" are put there by add_cells, so a renamed
// key has to change there too. "age" has no formatter because add_cells already stores finished
// text, while "latest" and the two changes hold values for labr_level and labr_delta to round.
ColumnSpecs columns()
{
    const QString right = QStringLiteral("right");
    return {
        ColumnSpec{.key = QStringLiteral("name"), .title = QStringLiteral("Series")},
        ColumnSpec{.key = QStringLiteral("latest"), .title = QStringLiteral("Latest"), .align = right, .formatter = labr_level},
        ColumnSpec{.key = QStringLiteral("unit"), .title = QStringLiteral("Unit")},
        ColumnSpec{.key = QStringLiteral("dshort"), .title = QStringLiteral("\u0394prev"), .align = right, .formatter = labr_delta},
        ColumnSpec{.key = QStringLiteral("dlong"), .title = QStringLiteral("\u039412m"), .align = right, .formatter = labr_delta,
                   .updown = true},
        ColumnSpec{.key = QStringLiteral("spark"), .title = QStringLiteral("History"), .formatter = us_dash_spark_text},
        ColumnSpec{.key = QStringLiteral("date"), .title = QStringLiteral("As of")},
        ColumnSpec{.key = QStringLiteral("age"), .title = QStringLiteral("Age"), .align = right, .min_width = 54},
    };
}

// Sections, chart choices and rail boxes appear in the order written. The recipe is built afresh
// on each call and returned by value, so nothing is shared between two panels.
UsDashRecipe labr_recipe()
{
    UsDashRecipe r;
    r.title = QStringLiteral("LABR \u2014 US Labour Dashboard");
    r.chart_title = QStringLiteral("Labour charts");
    r.sections = {
        {QStringLiteral("CLAIMS \u2014 WEEKLY"),
         {weekly("US.CLAIMS.INITIAL", "Initial claims"), weekly("US.CLAIMS.INITIAL.MA4", "Initial claims, 4-week MA (published)"),
          weekly("US.CLAIMS.CONTINUED", "Continued claims (insured unemployment)")}},
        {QStringLiteral("JOLTS \u2014 MONTHLY, ~5 WEEKS IN ARREARS"),
         {monthly("US.JOLTS.OPENINGS", "Job openings (level)", "thousands"),
          monthly("US.JOLTS.OPENINGS.RATE", "Job openings rate", "%"), monthly("US.JOLTS.HIRES.RATE", "Hires rate", "%"),
          monthly("US.JOLTS.QUITS.RATE", "Quits rate", "%"),
          monthly("US.JOLTS.LAYOFFS.RATE", "Layoffs and discharges rate", "%")}},
        {QStringLiteral("PARTICIPATION & SLACK \u2014 MONTHLY"),
         {monthly("US.PARTICIPATION", "Participation rate", "%"),
          monthly("US.PARTICIPATION.PRIME", "Participation, 25\u201354", "%"),
          monthly("US.EMPRATIO", "Employment\u2013population ratio", "%"), monthly("US.UNEMP.U6", "U-6 underemployment", "%"),
          monthly("US.UNEMP.DURATION", "Median duration of unemployment", "weeks"),
          monthly("US.HOURS.WEEKLY", "Average weekly hours, private", "hours")}},
        {QStringLiteral("EMPLOYMENT REPORT \u2014 MONTHLY"),
         {monthly("US.PAYROLLS", "Nonfarm payrolls (level)", "thousands"), monthly("US.UNEMP", "Unemployment rate (U-3)", "%")}},
    };
    r.columns = columns();
    // Each choice is a title, its (key, legend) legs and a note. Every leg here is also a row of
    // the sections above, so a chart draws on series the board already lists; a series dropped
    // from the sections should leave its choice as well.
    r.presets = {
        {QStringLiteral("Initial claims vs the published 4-week average"),
         {{LabrPanel::INITIAL, QStringLiteral("Initial claims")}, {MA4, QStringLiteral("4-week MA (DOL)")}},
         QStringLiteral("the average is the DOL's own series, not a moving average computed here \u2014 one number, one source")},
        {QStringLiteral("Continued claims (insured unemployment)"),
         {{CONTINUED, QStringLiteral("Continued claims")}},
         QStringLiteral("lags initial claims by a week by construction \u2014 the two are never read off the same date")},
        {QStringLiteral("JOLTS rates \u2014 hires, quits, layoffs (%)"),
         {{QStringLiteral("US.JOLTS.HIRES.RATE"), QStringLiteral("Hires")},
          {QUITS, QStringLiteral("Quits")},
          {QStringLiteral("US.JOLTS.LAYOFFS.RATE"), QStringLiteral("Layoffs and discharges")}},
         QStringLiteral("quits are the workers' read of the market, layoffs the employers' \u2014 publishes ~5 weeks after "
                        "month end")},
        {QStringLiteral("Job openings (level, thousands)"),
         {{OPENINGS, QStringLiteral("Openings")}},
         QStringLiteral("the level is what the headline quotes; the rate beside it on the board is what survives a growing "
                        "labour force")},
        {QStringLiteral("Participation \u2014 headline vs prime age (%)"),
         {{QStringLiteral("US.PARTICIPATION"), QStringLiteral("16+")},
          {PRIME, QStringLiteral("25\u201354")},
          {QStringLiteral("US.EMPRATIO"), QStringLiteral("Employment\u2013population")}},
         QStringLiteral("the prime-age line strips the demographics out of the headline rate")},
        {QStringLiteral("Unemployment \u2014 U-3 vs U-6 (%)"),
         {{U3, QStringLiteral("U-3 (headline)")}, {U6, QStringLiteral("U-6 (underemployment)")}},
         QStringLiteral("the gap is part-time-for-economic-reasons plus the marginally attached")},
    };
    // fill_rail addresses these boxes by position: 0 is the releases, 1 the claims, 2 the slack.
    // Reordering them here without changing the indexes there would put the figures under the
    // wrong title. The 4 matches the four entries fill_rail gives each box.
    r.rail = {
        {QStringLiteral("release_box"), QStringLiteral("How current is each release"), 4,
         QStringLiteral("days since each series' newest stored print")},
        {QStringLiteral("claims_box"), QStringLiteral("Claims"), 4, QStringLiteral("the average is published, never computed here")},
        {QStringLiteral("slack_box"), QStringLiteral("Slack"), 4, QStringLiteral("the gap is part-time and marginally attached")},
    };
    r.footnote = QStringLiteral(
        "AGE is how many days old each print is, and it is the column this board exists for: claims run about a week "
        "behind, the employment report about six, and JOLTS about fourteen (it publishes ~5 weeks after the month it "
        "covers, which is why those five lines carry a 105-day freshness cadence instead of the monthly default) \u00b7 "
        "the 4-week average of initial claims is the DOL's published series, never a moving average computed here \u00b7 "
        "continued claims lag initial by a week by construction, so the two are never read off one date \u00b7 rates and "
        "levels both ship where both exist \u2014 a rate is comparable through a growing labour force, a level is what "
        "the headline quotes \u00b7 the board mixes units, so each row carries its own and nothing is averaged across it "
        "\u00b7 \u0394prev steps back one period on the series' own frequency and \u039412m one year, both anchored (a "
        "missing period yields \u2014 , never the nearest print) \u00b7 shaded bands are NBER recessions from the daily "
        "dating indicator \u00b7 stored catalog data, zero provider quota \u00b7 double-click a row for ECWB");
    r.spark = SPARK;
    r.count_recessions = false;
    return r;
}

// Goes through labr_level so that a figure in the rail or the ribbon reads exactly as in the
// "Latest" column: 221000 without decimals, 4.1 as 4.10.
QString level_of(std::optional<double> v) { return v ? labr_level(QVariant(*v)) : MISSING_TEXT; }

QString pct1(std::optional<double> v, const QString& unit)
{
    return v ? fmt_number(*v, 1) + unit : MISSING_TEXT;
}

}  // namespace

QString labr_level(const QVariant& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MISSING_TEXT;
    // The threshold looks at the value before rounding, so 999.996 still takes two decimals and
    // prints as 1,000.00.
    return fmt_number(*v, std::abs(*v) >= 1000.0 ? 0 : 2);
}

QString labr_delta(const QVariant& value)
{
    const std::optional<double> v = to_float(value);
    if (!v) return MISSING_TEXT;
    // The decimals follow the size of the change, not of the level it belongs to: a payroll level
    // of 159000 shows none, while its monthly change of 150 shows as +150.00.
    return fmt_signed(*v, std::abs(*v) >= 1000.0 ? 0 : 2);
}

// The missing case comes first because the later tests dereference the value. With the lags the
// footnote names, claims about a week old (7 days) come out green, the employment report at six
// weeks (42 days) amber and JOLTS at fourteen weeks (98 days) red, so red can be a release's
// ordinary lag.
QString labr_age_colour(std::optional<long long> days)
{
    if (!days) return AMBER_DIM;
    if (*days <= 14) return UP_GREEN;
    if (*days > 60) return DOWN_RED;
    return AMBER_DIM;
}

// The base is constructed first and receives `this` while the LabrPanel part does not exist yet. A
// virtual call made during that construction would not reach the overrides below.
LabrPanel::LabrPanel(ApiClient& api, QWidget* parent) : UsDashboard(this, api, labr_recipe(), parent) {}

std::optional<long long> LabrPanel::print_age(const QString& key) const
{
    // Takes the last point as the newest, so it relies on the series being in ascending date
    // order. The empty check must come first, since back() on an empty series is undefined. The
    // time goes through an ISO text so that the age is counted by the same function as the
    // table's.
    const Series p = points(key);
    if (p.empty()) return std::nullopt;
    return ::macro::age_days(::macro::epoch_to_iso(p.back().first));
}

void LabrPanel::add_cells(QVariantMap& row, const UsDashRow& spec) const
{
    row.insert(QStringLiteral("unit"), spec.unit);
    // Reads the "date" cell of the same row, so that cell must be filled before this runs. The
    // result is display text, which is why band_stat counts the age again from the date instead of
    // reading "age".
    row.insert(QStringLiteral("age"), ::macro::fmt_age(::macro::age_days(row.value(QStringLiteral("date")).toString())));
}

// A band is summed up by its freshest row: ages of 8 and 15 days give "8d". One lagging series
// therefore does not change the figure.
QString LabrPanel::band_stat(const QList<QVariantMap>& rows) const
{
    std::optional<long long> youngest;
    for (const QVariantMap& r : rows) {
        // The plain date: the stale mark comes after the cells.
        const std::optional<long long> age = ::macro::age_days(r.value(QStringLiteral("date")).toString());
        // `age` is tested for presence, not for its value, so a print dated today counts and gives
        // "0d". Rows without an age are passed over.
        if (age && (!youngest || *age < *youngest)) youngest = age;
    }
    return youngest ? QStringLiteral("%1d").arg(*youngest) : QStringLiteral("no data");
}

void LabrPanel::fill_rail(const QList<KvPairs>& blocks)
{
    // Looks the age up once and uses it for both text and colour, so the two cannot disagree
    // within an entry.
    const auto aged = [this](const QString& label, const QString& key) {
        const std::optional<long long> age = print_age(key);
        return KvEntry{label, ::macro::fmt_age(age), labr_age_colour(age)};
    };
    // The order of the three releases is written out here, not sorted by the ages found. value(0)
    // yields a default-constructed block if there are fewer boxes, where operator[] would be out
    // of range.
    fill_kv(blocks.value(0), {aged(QStringLiteral("Claims (weekly)"), INITIAL), aged(QStringLiteral("Employment report"), PAYROLLS),
                              aged(QStringLiteral("JOLTS"), OPENINGS), {QStringLiteral("Ranking"), QStringLiteral("timeliest first")}});
    fill_kv(blocks.value(1), {{QStringLiteral("Initial"), level_of(newest(INITIAL))},
                              {QStringLiteral("4-week MA (DOL)"), level_of(newest(MA4))},
                              {QStringLiteral("Continued"), level_of(newest(CONTINUED))},
                              {QStringLiteral("Continued lag"), QStringLiteral("one week, by construction")}});
    // The two rates are fetched separately and nothing here matches their dates. The gap needs
    // both and is a difference of percentages, hence "pp": 7.7 and 4.1 give +3.6 pp.
    const std::optional<double> u3 = newest(U3);
    const std::optional<double> u6 = newest(U6);
    fill_kv(blocks.value(2), {{QStringLiteral("U-3"), pct1(u3, QStringLiteral(" %"))},
                              {QStringLiteral("U-6"), pct1(u6, QStringLiteral(" %"))},
                              {QStringLiteral("U-6 \u2212 U-3"), u3 && u6 ? fmt_signed(*u6 - *u3, 1) + QStringLiteral(" pp") : MISSING_TEXT},
                              {QStringLiteral("Participation 25\u201354"), pct1(newest(PRIME), QStringLiteral(" %"))}});
}

StatItems LabrPanel::ribbon_items() const
{
    const auto level = [this](const QString& key) { return level_of(newest(key)); };
    // Kept apart from the `level` helper because this figure is shown abbreviated in the ribbon,
    // while the rail prints it in full.
    const std::optional<double> continued = newest(CONTINUED);
    // "as of" is the date of initial claims alone and does not date the monthly figures beside it;
    // the JOLTS age at the end covers the slowest release.
    return {
        {QStringLiteral("as of"), newest_date(INITIAL)},
        {QStringLiteral("initial"), level(INITIAL)},
        {QStringLiteral("4-week MA"), level(MA4)},
        {QStringLiteral("continued"), continued ? fmt_abbrev(*continued, 2) : MISSING_TEXT},
        {QStringLiteral("U-3"), pct1(newest(U3), QStringLiteral("%"))},
        {QStringLiteral("U-6"), pct1(newest(U6), QStringLiteral("%"))},
        {QStringLiteral("quits rate"), pct1(newest(QUITS), QStringLiteral("%"))},
        {QStringLiteral("JOLTS age"), ::macro::fmt_age(print_age(OPENINGS))},
    };
}

// Counts the keys that have at least one stored point, so the number falls below the board's row
// count while series are empty. The age quoted is that of initial claims.
QString LabrPanel::quiet_status() const
{
    int live = 0;
    for (const QString& key : keys())
        if (!points(key).empty()) ++live;
    return QStringLiteral("%1 series \u00b7 claims %2 old").arg(live).arg(::macro::fmt_age(print_age(INITIAL)));
}

}  // namespace functions::macro
